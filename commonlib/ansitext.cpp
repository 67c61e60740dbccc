/*
 * Converts text between code page 1252 and UTF-8 by handing it to the Cp1252 functions; the Buffer
 * forms first turn their pointer and length into a string.
 */
#include "commonlib/ansitext.h"

#include "commonlib/cp1252.h"

namespace {

// A null source counts as empty text. An explicit length keeps zeros inside the text, which the
// negative length would stop at.
std::string SourceText(const char* source, int length) {
  if (!source) return std::string();
  return length < 0 ? std::string(source) : std::string(source, static_cast<size_t>(length));
}

}  // namespace

int AnsiToUtf8Buffer(std::string& destination, const char* source, int length) {
  destination = Cp1252ToUtf8(SourceText(source, length));
  return static_cast<int>(destination.size());
}

std::string AnsiToUtf8(const std::string& text) { return Cp1252ToUtf8(text); }

int Utf8ToAnsiBuffer(std::string& destination, const char* source, int length) {
  destination = Utf8ToCp1252(SourceText(source, length));
  return static_cast<int>(destination.size());
}

std::string Utf8ToAnsi(const std::string& text) { return Utf8ToCp1252(text); }
