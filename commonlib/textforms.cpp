/*
 * Reshapes short texts for the console, each function working from its arguments alone and keeping
 * no state. Only the version parser leans on another type, the splitter that keeps empty items.
 */
#include "commonlib/textforms.h"

#include <cstdio>

#include "commonlib/base/strformat.h"
#include "commonlib/stringlist.h"

std::string SanitizeFileName(const std::string& text, BOOL allowDot) {
  std::string out = text;
  for (char& c : out) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                (c == '.' && allowDot);
    if (!keep) c = '_';
  }
  return out;
}

std::string PermissionTextToOctal(const std::string& text) {
  if (text.size() != 10) return "0660";
  unsigned digits[3];
  for (int g = 0; g < 3; ++g) {
    const char* p = text.c_str() + 1 + 3 * g;
    digits[g] = (p[0] != '-' ? 4u : 0u) + (p[1] != '-' ? 2u : 0u) + (p[2] != '-' ? 1u : 0u);
  }
  return StrFormat("%u%u%u", digits[0], digits[1], digits[2]);
}

std::string NormalizeLineEnds(const std::string& text) {
  std::string out;
  size_t from = 0;
  // A last piece without '\n' is still taken and gets one: "a\r\n\nb" gives "a\nb\n".
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out += line + '\n';
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return out;
}

void ParseVersionSuffix(const std::string& text, UINT* major, UINT* minor) {
  UINT ma = 0, mi = 0;
  CStringArraySplit items(text, '-');
  // Only the item after the first '-' is read: "name-v3" gives 3 and 0, while "my-app-v3.2" gives
  // 0 and 0.
  if (items.GetSize() >= 2) std::sscanf(items.GetAt(1).c_str(), "v%u.%u", &ma, &mi);
  if (major) *major = ma;
  if (minor) *minor = mi;
}

std::string IndentText(int level) { return std::string(level > 0 ? 3 * static_cast<size_t>(level) : 0, ' '); }

std::string DoubleBackslashes(const std::string& text, BOOL doubleThem) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != '\\') continue;
    // Making pairs single skips the second of each pair, so three backslashes become two and a
    // lone one stays.
    if (doubleThem)
      out += '\\';
    else if (i + 1 < text.size() && text[i + 1] == '\\')
      ++i;
  }
  return out;
}
