/*
 * Compares, converts, searches, formats, trims, splits and validates strings. The templates in the
 * unnamed namespace hold one algorithm for both 8-bit and 16-bit text, and the exported functions
 * mostly forward to them. Comparison and search both turn characters into numbers through
 * LowerChar or PlainChar, so they agree on what counts as equal. Narrow formatting goes through
 * StrFormatV, while the wide form grows its own buffer. The UTF-8 check and repair both rest on
 * Utf8CharLength.
 */
#include "commonlib/base/stdstring.h"

#include <cctype>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "commonlib/base/strformat.h"

namespace {

// The inner cast keeps the argument of tolower within 0 to 255, as a negative char is undefined
// behaviour there. The outer cast makes the result signed like PlainChar's, so bytes from 0x80 up
// count as negative and sort before ASCII.
int LowerChar(char c) { return static_cast<signed char>(std::tolower(static_cast<unsigned char>(c))); }
int LowerChar(char16_t c) { return static_cast<int>(std::towlower(static_cast<wint_t>(c))); }
int PlainChar(char c) { return static_cast<signed char>(c); }
int PlainChar(char16_t c) { return c; }

// The end tests come before the characters are read, so neither string is indexed past its size.
// Ignoring case, "B" against "a" gives 98 - 97 = 1. Callers may use the sign, but the magnitude
// varies with the characters.
template <typename S>
int Compare(const S& a, const S& b, BOOL ignoreCase) {
  size_t i = 0;
  for (;; ++i) {
    if (i == a.size()) return i == b.size() ? 0 : -1;
    if (i == b.size()) return 1;
    int ca = ignoreCase ? LowerChar(a[i]) : PlainChar(a[i]);
    int cb = ignoreCase ? LowerChar(b[i]) : PlainChar(b[i]);
    if (ca != cb) return ca - cb;
  }
}

template <typename C>
size_t Length(const C* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Tries each start from the left while the whole pattern still fits: in "abcd" with "cd" the last
// start is 2. An empty pattern has k equal to pl at once and returns text itself. The result
// points into the caller's text, so it lives no longer than that text.
template <typename C>
const C* FindSub(const C* text, const C* pattern, bool ignoreCase) {
  if (!text || !pattern) return nullptr;
  size_t tl = Length(text), pl = Length(pattern);
  if (tl < pl) return nullptr;
  for (size_t pos = 0; pos + pl <= tl; ++pos) {
    size_t k = 0;
    for (; k < pl; ++k) {
      int a = ignoreCase ? LowerChar(text[pos + k]) : PlainChar(text[pos + k]);
      int b = ignoreCase ? LowerChar(pattern[k]) : PlainChar(pattern[k]);
      if (a != b) break;
    }
    if (k == pl) return text + pos;
  }
  return nullptr;
}

template <typename S>
S& TrimLeft(S& s, const S& set) {
  // npos means that s holds nothing outside the set, so everything goes. An empty set removes
  // nothing, because the first character is already outside it.
  size_t n = s.find_first_not_of(set);
  s.erase(0, n == S::npos ? s.size() : n);
  return s;
}

template <typename S>
S& TrimRight(S& s, const S& set) {
  size_t n = s.find_last_not_of(set);
  // n is the last character to keep, so erasing starts one after it; with none to keep it starts
  // at 0.
  s.erase(n == S::npos ? 0 : n + 1);
  return s;
}

template <typename S>
S& MakeLower(S& s) {
  // Works on ASCII letters by value and ignores the locale, unlike LowerChar, so the two can
  // disagree on other characters.
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<typename S::value_type>(c - 'A' + 'a');
  return s;
}

template <typename S>
S ReplaceAll(const S& source, const S& what, const S& with) {
  // An empty pattern must leave here: find would match it at once and from would never advance.
  if (source.empty() || what.empty() || what == with) return source;
  S result;
  size_t from = 0;
  for (size_t at = source.find(what); at != S::npos; at = source.find(what, from)) {
    result.append(source, from, at - from);
    result += with;
    // The search goes on in source behind the match, so inserted text is not searched again: "a"
    // to "aa" ends, and "aaa" with "aa" to "b" gives "ba".
    from = at + what.size();
  }
  result.append(source, from, S::npos);
  return result;
}

template <typename S>
std::vector<S> Split(const S& source, const S& separator) {
  std::vector<S> pieces;
  if (separator.empty()) {
    if (!source.empty()) pieces.push_back(source);
    return pieces;
  }
  size_t from = 0;
  for (;;) {
    size_t at = source.find(separator, from);
    if (at == S::npos) {
      // A separator at the very end leaves from equal to the size, so no empty last piece is
      // added: "a,,b," gives "a", "" and "b".
      if (from < source.size()) pieces.push_back(source.substr(from));
      return pieces;
    }
    pieces.push_back(source.substr(from, at - from));
    from = at + separator.size();
  }
}

}  // namespace

int StdStringCompare(const std::string& a, const std::string& b, BOOL ignoreCase) { return Compare(a, b, ignoreCase); }
int StdWStringCompare(const std::u16string& a, const std::u16string& b, BOOL ignoreCase) {
  return Compare(a, b, ignoreCase);
}
int StdStringCompareNoCase(const std::string& a, const std::string& b) { return Compare(a, b, TRUE); }
int StdWStringCompareNoCase(const std::u16string& a, const std::u16string& b) { return Compare(a, b, TRUE); }
BOOL StdStringEquals(const std::string& a, const std::string& b, BOOL ignoreCase) {
  return Compare(a, b, ignoreCase) == 0;
}
BOOL StdWStringEquals(const std::u16string& a, const std::u16string& b, BOOL ignoreCase) {
  return Compare(a, b, ignoreCase) == 0;
}
BOOL StdStringEqualsNoCase(const std::string& a, const std::string& b) { return Compare(a, b, TRUE) == 0; }
BOOL StdWStringEqualsNoCase(const std::u16string& a, const std::u16string& b) { return Compare(a, b, TRUE) == 0; }

std::string StdStringCopy(const std::string& a) { return a; }

std::u16string StdStringToWString(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  // The signed step extends the sign: 0xE9 is -23 and becomes 0xFFE9. StdWStringToString takes the
  // low byte again, so narrow to wide and back restores the text.
  for (char c : text) out += static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
  return out;
}

std::string StdWStringToString(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) out += static_cast<char>(c & 0xFF);
  return out;
}

bool StdStringIsEqual(const std::string& a, const std::u16string& b) { return a == StdWStringToString(b); }

const char* StdFindSubString(const char* text, const char* pattern) { return FindSub(text, pattern, false); }
const char* StdFindSubStringNoCase(const char* text, const char* pattern) { return FindSub(text, pattern, true); }
const char16_t* StdFindSubStringW(const char16_t* text, const char16_t* pattern) {
  return FindSub(text, pattern, false);
}
const char16_t* StdFindSubStringNoCaseW(const char16_t* text, const char16_t* pattern) {
  return FindSub(text, pattern, true);
}

std::string StdStringFormat(const char* format, ...) {
  if (!format || !*format) return std::string();
  va_list args;
  va_start(args, format);
  std::string s = StrFormatV(format, args);
  va_end(args);
  return s;
}

std::u16string StdWStringFormat(const char16_t* format, ...) {
  if (!format || !*format) return std::u16string();
  std::wstring wideFormat;
  for (const char16_t* p = format; *p; ++p) wideFormat += static_cast<wchar_t>(*p);
  // A first guess of twice the format's length plus the ending zero; "%d" starts with 5 wide
  // characters.
  std::vector<wchar_t> buffer(wideFormat.size() * 2 + 1);
  for (;;) {
    va_list args;
    // The list is started afresh for each attempt, because vswprintf uses it up and a second pass
    // over the same list would be undefined.
    va_start(args, format);
    int n = std::vswprintf(buffer.data(), buffer.size(), wideFormat.c_str(), args);
    va_end(args);
    if (n >= 0) {
      std::u16string out;
      for (int i = 0; i < n; ++i) out += static_cast<char16_t>(buffer[i] & 0xFFFF);
      return out;
    }
    // vswprintf reports only that the output did not fit (or a bad format):
    // stop growing at a size no sane output reaches.
    if (buffer.size() > (64u << 20)) return std::u16string();
    // A negative result does not tell the needed length, so the size doubles until the text fits.
    buffer.resize(buffer.size() * 2);
  }
}

std::string& StdStringTrimLeft(std::string& s, const std::string& set) { return TrimLeft(s, set); }
std::string& StdStringTrimRight(std::string& s, const std::string& set) { return TrimRight(s, set); }
// Both helpers return the string they were given, so the right trim works on the result of the
// left one.
std::string& StdStringTrim(std::string& s, const std::string& set) { return TrimRight(TrimLeft(s, set), set); }
std::u16string& StdWStringTrimLeft(std::u16string& s, const std::u16string& set) { return TrimLeft(s, set); }
std::u16string& StdWStringTrimRight(std::u16string& s, const std::u16string& set) { return TrimRight(s, set); }
std::u16string& StdWStringTrim(std::u16string& s, const std::u16string& set) {
  return TrimRight(TrimLeft(s, set), set);
}
std::string& StdStringMakeLower(std::string& s) { return MakeLower(s); }
std::u16string& StdWStringMakeLower(std::u16string& s) { return MakeLower(s); }

std::string StdStringReplaceAll(const std::string& source, const std::string& what, const std::string& with) {
  return ReplaceAll(source, what, with);
}
std::u16string StdWStringReplaceAll(const std::u16string& source, const std::u16string& what,
                                    const std::u16string& with) {
  return ReplaceAll(source, what, with);
}

std::vector<std::string> StdStringSplit(const std::string& source, const std::string& separator) {
  return Split(source, separator);
}
std::vector<std::string> StdStringSplit(const std::string& source, char separator) {
  return Split(source, std::string(1, separator));
}
std::vector<std::u16string> StdWStringSplit(const std::u16string& source, const std::u16string& separator) {
  return Split(source, separator);
}
std::vector<std::u16string> StdWStringSplit(const std::u16string& source, char16_t separator) {
  return Split(source, std::u16string(1, separator));
}

// Decodes one character: the lead byte gives the length, the smallest value allowed for that
// length and the first bits, and each following byte adds six bits. For E2 82 AC, cp goes from 2
// to 130 to 0x20AC and the result is 3.
size_t Utf8CharLength(std::string_view s, size_t at) {
  if (at >= s.size()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[at]);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned min = 0;
  unsigned cp = 0;
  // C0 and C1 could start only over-long forms and F5 upwards only values above U+10FFFF, so these
  // leads fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  // Since at is below the size here, the subtraction cannot wrap, as at + n might for a huge at.
  if (n > s.size() - at) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[at + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Lead bytes alone do not rule out every bad value: E0 80 80 decodes to 0, below the minimum
  // 0x800, and ED A0 80 decodes to the surrogate 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8CharLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string ToValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8CharLength(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte, so that a good character right after a bad lead byte is kept. A cut
      // E2 82 therefore becomes two replacement characters, and the output can reach three times
      // the input's size.
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}
