// 8-bit Windows text (code page 1252) at the boundary of files written by
// older Windows installations. Inside the programs text is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "commonlib/base/stdstring.h"  // IsValidUtf8

// Bytes that have no character in the code page become U+FFFD.
std::string Cp1252ToUtf8(std::string_view text);
// Characters that the code page cannot hold become '?'; invalid UTF-8 bytes
// too.
std::string Utf8ToCp1252(std::string_view text);
// The text as it is when it is valid UTF-8, else converted from the code
// page: files of either generation read the same.
std::string TextFromFile(std::string_view bytes);
