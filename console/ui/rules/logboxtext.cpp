/*
 * Prepares texts for the log box and decides which keys reach it, keeping no state between calls.
 */
#include "console/ui/rules/logboxtext.h"

#include "commonlib/base/strformat.h"
#include "commonlib/texthelpers.h"

std::string LogBoxAddition(const std::string& text, bool convertLineEnds) {
  if (!convertLineEnds) return text;
  std::string out;
  // The extra sixteenth is room for added "\r" characters; a text with more line ends simply grows
  // further.
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string LogBoxCutFormatted(std::string text) {
  if (text.size() > kLogBoxFormatLimit) text.resize(kLogBoxFormatLimit);
  return text;
}

std::string LogBoxTimeStamp() { return GetTimeStamp(nullptr, FALSE); }

std::string LogBoxHandleText(std::uintptr_t handle) {
  // The mask keeps the text at eight digits where unsigned long has 64 bits.
  return StrFormat("LogBoxHandle:%08lX", static_cast<unsigned long>(handle & 0xFFFFFFFFu));
}

bool LogBoxLetsCharThrough(int unicodeKey) { return unicodeKey == 0; }
