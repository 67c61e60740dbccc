#include "console/ui/rules/textwrap.h"

#include <vector>

namespace {

// The offset just past the UTF-8 character starting at `at`.
size_t NextCharacter(std::string_view text, size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// Appends the lines of one line of the text (no line end in it).
void WrapLine(std::string_view line, int width, const std::function<int(std::string_view)>& measure,
              std::vector<std::string>& out) {
  std::string current;  // the line being filled
  bool broken = false;  // the line was broken before `current`
  size_t at = 0;
  while (at < line.size()) {
    const size_t wordStart = line.find_first_not_of(' ', at);
    const std::string_view gap =
        line.substr(at, wordStart == std::string_view::npos ? line.size() - at : wordStart - at);
    if (wordStart == std::string_view::npos) {
      // Blanks at the end, while they fit.
      if (measure(current + std::string(gap)) <= width) current += gap;
      break;
    }
    size_t end = line.find(' ', wordStart);
    if (end == std::string_view::npos) end = line.size();
    std::string_view word = line.substr(wordStart, end - wordStart);
    at = end;
    // The blanks before the word go with it, but not to the head of a line
    // that a break began.
    const std::string joined =
        current.empty() && broken ? std::string(word) : current + std::string(gap) + std::string(word);
    if (measure(joined) <= width) {
      current = joined;
      continue;
    }
    if (!current.empty()) {
      out.push_back(current);
      current.clear();
      broken = true;
    }
    // A word too wide alone: its longest head that fits (one character at
    // least), until the rest fits.
    while (measure(word) > width) {
      size_t cut = NextCharacter(word, 0);
      while (cut < word.size()) {
        const size_t next = NextCharacter(word, cut);
        if (measure(word.substr(0, next)) > width) break;
        cut = next;
      }
      if (cut >= word.size()) break;
      out.emplace_back(word.substr(0, cut));
      broken = true;
      word = word.substr(cut);
    }
    current = std::string(word);
  }
  out.push_back(current);
}

}  // namespace

std::string WrapTextLines(const std::string& text, int width, const std::function<int(std::string_view)>& measure) {
  std::vector<std::string> lines;
  const std::string_view all(text);
  size_t at = 0;
  while (true) {
    const size_t end = all.find('\n', at);
    WrapLine(all.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), width, measure, lines);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}
