// Small text shapes of the console: file names, permission texts, line ends,
// version suffixes, indents and backslashes.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Every character other than a-z, A-Z, 0-9 and '-' becomes '_'; '.' stays
// when `allowDot`.
std::string SanitizeFileName(const std::string& text, BOOL allowDot);

// "-rwxr-x---" gives "750": the first character is ignored, any character
// other than '-' counts as set. A text of another length than 10 gives
// "0660".
std::string PermissionTextToOctal(const std::string& text);

// Lines split at '\n', one '\r' dropped at each line's end, empty lines left
// out, every remaining line followed by '\n'.
std::string NormalizeLineEnds(const std::string& text);

// "name-v3.2" gives 3 and 2; both 0 when the text has no second item starting
// with 'v' and digits.
void ParseVersionSuffix(const std::string& text, UINT* major, UINT* minor);

// 3 x level blanks (none for a negative level).
std::string IndentText(int level);

// With `doubleThem` every backslash doubled, otherwise every pair made one.
std::string DoubleBackslashes(const std::string& text, BOOL doubleThem);
