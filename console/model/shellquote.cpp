/*
 * Prepares text for shell command lines in two ways: quoting, which accepts any text and rewrites
 * its single quotes, and checks, which only answer yes or no and change nothing. The character
 * tests compare ASCII ranges directly, so the locale has no influence on the result.
 */
#include "console/model/shellquote.h"

namespace {

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string QuoteForShell(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The quote closes the open word, adds a double-quoted "'" and opens the word again: a'b
    // becomes a'"'"'b.
    if (c == '\'')
      out += "'\"'\"'";
    else
      out += c;
  }
  return out;
}

std::string ShellQuote(std::string_view text) { return "'" + QuoteForShell(text) + "'"; }

bool IsSafeTerminalPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (char c : path) {
    if (!IsAsciiAlnum(c) && c != '.' && c != '_' && c != '/' && c != '+' && c != '-') return false;
  }
  // No ".." component anywhere.
  size_t start = 0;
  // Start may equal the size, where substr still gives an empty part; in "/a/.." the last round
  // has start 3 and end 5 and finds "..".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsSafeFileMode(std::string_view mode) {
  if (mode.size() != 3 && mode.size() != 4) return false;
  for (char c : mode) {
    if (c < '0' || c > '7') return false;
  }
  return true;
}

bool IsSafeAccountName(std::string_view name) {
  if (name.empty()) return false;
  char first = name.front();
  if (!((first >= 'a' && first <= 'z') || first == '_')) return false;
  for (char c : name.substr(1)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

bool IsBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; without it the literal would end before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsSafePackageName(std::string_view name) {
  // "." and ".." would name folders where a package name names a file.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (!IsAsciiAlnum(c) && c != '.' && c != '_' && c != '+' && c != '-') return false;
  }
  return true;
}
