// 8-bit Windows text (code page 1252) and UTF-8 in the forms the console
// calls them by.
#pragma once

#include <string>

// 8-bit Windows text (code page 1252) to UTF-8 and back; what the code page
// cannot hold becomes '?', bytes with no character U+FFFD. A length of -1
// means up to the source's terminating zero. The Buffer forms return the
// number of bytes written.
int AnsiToUtf8Buffer(std::string& destination, const char* source, int length = -1);
std::string AnsiToUtf8(const std::string& text);
int Utf8ToAnsiBuffer(std::string& destination, const char* source, int length = -1);
std::string Utf8ToAnsi(const std::string& text);
