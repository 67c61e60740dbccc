// Helpers on the standard strings: comparisons with and without case,
// equality, conversion between 8-bit and 16-bit strings, sub-string search
// on character arrays, printf-style formatting, trimming by a character set,
// lower-casing, replacing every occurrence and splitting.
//
// Each narrow function has a 16-bit twin (StdWString... or a W ending) with
// the same rules; 16-bit strings are std::u16string.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commonlib/base/strformat.h"
#include "platform/wintypes.h"

// At the first position where the strings differ, the difference of the two
// characters (a's minus b's, both lower-cased when ignoring case); 1 when b
// ends first, -1 when a ends first, 0 for equal strings.
int StdStringCompare(const std::string& a, const std::string& b, BOOL ignoreCase);
int StdWStringCompare(const std::u16string& a, const std::u16string& b, BOOL ignoreCase);
int StdStringCompareNoCase(const std::string& a, const std::string& b);
int StdWStringCompareNoCase(const std::u16string& a, const std::u16string& b);
BOOL StdStringEquals(const std::string& a, const std::string& b, BOOL ignoreCase);
BOOL StdWStringEquals(const std::u16string& a, const std::u16string& b, BOOL ignoreCase);
BOOL StdStringEqualsNoCase(const std::string& a, const std::string& b);
BOOL StdWStringEqualsNoCase(const std::u16string& a, const std::u16string& b);

std::string StdStringCopy(const std::string& a);

// Every 8-bit character becomes the 16-bit value of its signed value (only
// ASCII converts faithfully: 0x80..0xFF become 0xFF80..0xFFFF).
std::u16string StdStringToWString(const std::string& text);
// The low 8 bits of every character.
std::string StdWStringToString(const std::u16string& text);

// Case-sensitive equality of a narrow string with a narrow or a wide one (the
// wide one narrowed first).
bool StdStringIsEqual(const std::string& a, const std::u16string& b);
inline bool operator==(const std::string& a, const std::u16string& b) { return StdStringIsEqual(a, b); }
inline bool operator!=(const std::string& a, const std::u16string& b) { return !StdStringIsEqual(a, b); }

// The first position of `text` where the pattern's characters match, or null
// (text shorter than the pattern, or no match); an empty pattern matches at
// the start.
const char* StdFindSubString(const char* text, const char* pattern);
const char* StdFindSubStringNoCase(const char* text, const char* pattern);
const char16_t* StdFindSubStringW(const char16_t* text, const char16_t* pattern);
const char16_t* StdFindSubStringNoCaseW(const char16_t* text, const char16_t* pattern);

// The printf-style result, whatever its length; an empty format gives the
// empty text.
std::string StdStringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the format in a standard string (no compile-time check).
template <typename S, typename... Args>
requires std::is_same_v<S, std::string> std::string StdStringFormat(const S& format, Args... args) {
  if (format.empty()) return std::string();
  return StrFormat(format.c_str(), args...);
}
// The wide form follows the C library's wide printf rules ("%ls" for a wide
// argument, "%s" for a narrow one); characters beyond 16 bits are cut to
// their low 16 bits.
std::u16string StdWStringFormat(const char16_t* format, ...);

// In place; each returns the string.
std::string& StdStringTrimLeft(std::string& s, const std::string& set);
std::string& StdStringTrimRight(std::string& s, const std::string& set);
std::string& StdStringTrim(std::string& s, const std::string& set);
std::u16string& StdWStringTrimLeft(std::u16string& s, const std::u16string& set);
std::u16string& StdWStringTrimRight(std::u16string& s, const std::u16string& set);
std::u16string& StdWStringTrim(std::u16string& s, const std::u16string& set);
// A to Z become a to z; everything else stays.
std::string& StdStringMakeLower(std::string& s);
std::u16string& StdWStringMakeLower(std::u16string& s);

// Every occurrence of `what`, from left to right without overlap, replaced by
// `with`; the source when it or `what` is empty.
std::string StdStringReplaceAll(const std::string& source, const std::string& what, const std::string& with);
std::u16string StdWStringReplaceAll(const std::u16string& source, const std::u16string& what,
                                    const std::u16string& with);

// The pieces between separators: a separator at the start gives an empty
// first piece, two adjacent ones an empty piece, one at the end no empty last
// piece, an empty source no piece. An empty separator gives the source as one
// piece (none when it is empty).
std::vector<std::string> StdStringSplit(const std::string& source, const std::string& separator);
std::vector<std::string> StdStringSplit(const std::string& source, char separator);
std::vector<std::u16string> StdWStringSplit(const std::u16string& source, const std::u16string& separator);
std::vector<std::u16string> StdWStringSplit(const std::u16string& source, char16_t separator);

// The length of the well-formed UTF-8 character at `at` (1 to 4), 0 when the
// bytes there are not one (a stray or cut sequence, an over-long form, a
// surrogate, a value above U+10FFFF) or `at` is past the end.
size_t Utf8CharLength(std::string_view text, size_t at);
bool IsValidUtf8(std::string_view text);
// The text with each byte that is not part of a well-formed character
// replaced by U+FFFD: valid UTF-8 whatever came in, the rest kept as it is.
std::string ToValidUtf8(std::string_view text);
