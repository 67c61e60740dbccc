// The string behaviours the system's code relies on (find returning -1,
// clamped sub-strings, case-insensitive compares, trims), written once over
// std::string.
#pragma once

#include <string>
#include <string_view>

namespace cstr {

// Position of `what` at or after `start`, or -1.
int Find(std::string_view s, std::string_view what, int start = 0);
int Find(std::string_view s, char c, int start = 0);
// Position of the last `c`, or -1.
int ReverseFind(std::string_view s, char c);
// Position of the first character of `set`, or -1.
int FindOneOf(std::string_view s, std::string_view set);

// Sub-strings with clamping: out-of-range positions and counts never throw.
std::string Mid(std::string_view s, int first);
std::string Mid(std::string_view s, int first, int count);
std::string Left(std::string_view s, int count);
std::string Right(std::string_view s, int count);

// ASCII case mapping and comparison (bytes >= 0x80 are left as they are).
std::string MakeUpper(std::string_view s);
std::string MakeLower(std::string_view s);
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// Trims white space (blank, tab, CR, LF, VT, FF), or the given characters.
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s, std::string_view chars);
std::string TrimRight(std::string_view s, std::string_view chars);

// Replaces every occurrence of `from` (non-empty) by `to`; returns the count.
int Replace(std::string& s, std::string_view from, std::string_view to);

}  // namespace cstr
