/*
 * Builds formatted strings on vsnprintf; StrFormat and StrFormatBounded collect their arguments
 * and hand them to StrFormatV.
 */
#include "commonlib/base/strformat.h"

#include <cstdio>
#include <vector>

std::string StrFormatV(const char* format, va_list args) {
  va_list copy;
  // The first pass uses up the copy, which leaves args fresh for a second pass when the text is
  // too long.
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the ending zero, so 511 characters fit and 512 need the big buffer.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  return std::string(big.data(), static_cast<size_t>(n));
}

std::string StrFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = StrFormatV(format, args);
  va_end(args);
  return s;
}

std::string StrFormatBounded(size_t size, const char* format, ...) {
  // Zero must leave first, as size - 1 would wrap.
  if (size == 0) return std::string();
  va_list args;
  va_start(args, format);
  std::string s = StrFormatV(format, args);
  va_end(args);
  if (s.size() > size - 1) s.resize(size - 1);
  return s;
}
