// printf-style formatting into std::string, with the compiler's format checks.
#pragma once

#include <cstdarg>
#include <string>

std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Formats into a buffer of `size` bytes as the fixed-buffer code did: at most
// size - 1 characters, a longer text is cut, the result always ends with 0.
// Returns the text as stored.
std::string StrFormatBounded(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
