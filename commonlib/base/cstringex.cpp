/*
 * Wraps the standard string searches, sub-strings, trims and ASCII case mapping in functions that
 * take int positions and counts. Arguments out of range are clamped or answered early, before a
 * negative int could turn into a huge size_t or substr could throw. Results are new strings,
 * except that Replace edits its argument in place.
 */
#include "commonlib/base/cstringex.h"

#include <algorithm>

namespace cstr {
namespace {

constexpr std::string_view kWhite = " \t\r\n\v\f";

// Plain ASCII ranges instead of tolower, so the result does not depend on the locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int ToInt(size_t pos) { return pos == std::string_view::npos ? -1 : static_cast<int>(pos); }

}  // namespace

int Find(std::string_view s, std::string_view what, int start) {
  if (start < 0) start = 0;
  // A start equal to the length is let through, because empty text can be found there: Find("abc",
  // "", 3) gives 3.
  if (static_cast<size_t>(start) > s.size()) return -1;
  return ToInt(s.find(what, static_cast<size_t>(start)));
}

int Find(std::string_view s, char c, int start) {
  if (start < 0) start = 0;
  if (static_cast<size_t>(start) >= s.size()) return -1;
  return ToInt(s.find(c, static_cast<size_t>(start)));
}

int ReverseFind(std::string_view s, char c) { return ToInt(s.rfind(c)); }

int FindOneOf(std::string_view s, std::string_view set) { return ToInt(s.find_first_of(set)); }

std::string Mid(std::string_view s, int first) {
  if (first < 0) first = 0;
  if (static_cast<size_t>(first) >= s.size()) return std::string();
  return std::string(s.substr(static_cast<size_t>(first)));
}

std::string Mid(std::string_view s, int first, int count) {
  // The part before the text uses up some of the count: Mid("abcdef", -2, 5) becomes first 0 and
  // count 3, giving "abc".
  if (first < 0) {
    count += first;
    first = 0;
  }
  if (count <= 0 || static_cast<size_t>(first) >= s.size()) return std::string();
  return std::string(s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

std::string Left(std::string_view s, int count) {
  if (count <= 0) return std::string();
  return std::string(s.substr(0, static_cast<size_t>(count)));
}

std::string Right(std::string_view s, int count) {
  if (count <= 0) return std::string();
  // Without the minimum, Right("abc", 10) would make the subtraction below wrap around; with it, n
  // is 3 and the whole text returns.
  size_t n = std::min(s.size(), static_cast<size_t>(count));
  return std::string(s.substr(s.size() - n));
}

std::string MakeUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}

std::string MakeLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, so bytes from 0x80 up sort after ASCII whether or not plain char is signed.
    unsigned char x = static_cast<unsigned char>(Lower(a[i]));
    unsigned char y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part the shorter text sorts first: "ab" against "ABC" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareNoCase(a, b) == 0; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && CompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

std::string TrimLeft(std::string_view s, std::string_view chars) {
  size_t p = s.find_first_not_of(chars);
  return p == std::string_view::npos ? std::string() : std::string(s.substr(p));
}

std::string TrimRight(std::string_view s, std::string_view chars) {
  size_t p = s.find_last_not_of(chars);
  // p is the last character to keep, hence the + 1; text made up of nothing but `chars` becomes
  // empty.
  return p == std::string_view::npos ? std::string() : std::string(s.substr(0, p + 1));
}

std::string TrimLeft(std::string_view s) { return TrimLeft(s, kWhite); }
std::string TrimRight(std::string_view s) { return TrimRight(s, kWhite); }
std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s, kWhite), kWhite); }

int Replace(std::string& s, std::string_view from, std::string_view to) {
  // Empty text matches at every position, so the loop below would never finish.
  if (from.empty()) return 0;
  int count = 0;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Steps over the inserted text so that it is not searched again: replacing "a" by "aa" in
    // "aba" gives "aabaa" and a count of 2.
    pos += to.size();
    ++count;
  }
  return count;
}

}  // namespace cstr
