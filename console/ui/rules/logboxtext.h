// What the log box (console/ui/logbox.h) does with its texts, without a
// window: the line-end conversion of an append, the cut of a formatted text,
// the time stamp, the handle text and which typed keys it lets through.
#pragma once

#include <cstdint>
#include <string>

// The longest formatted text an append takes (longer ones are cut).
inline constexpr size_t kLogBoxFormatLimit = 1999;

// The addition of an append: with `convertLineEnds`, a "\r" before every
// "\n" (an existing "\r\n" becomes "\r\r\n"); otherwise the text itself.
std::string LogBoxAddition(const std::string& text, bool convertLineEnds);
// The first kLogBoxFormatLimit bytes of a formatted text.
std::string LogBoxCutFormatted(std::string text);
// The current local time as "YYYY/MM/DD hh:mm:ss".
std::string LogBoxTimeStamp();
// "LogBoxHandle:%08lX" of the handle's low 32 bits.
std::string LogBoxHandleText(std::uintptr_t handle);
// Whether a key's character event reaches the control: characters typed
// (anything with a character code, Enter, Backspace and Tab included) do
// not; keys without one (arrows, page keys, Home, End) keep the control's
// own handling.
bool LogBoxLetsCharThrough(int unicodeKey);
