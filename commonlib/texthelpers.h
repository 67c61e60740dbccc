// Local time stamps as text, number formatting, and searching and replacing
// sub-strings with or without regard to case.
#pragma once

#include <string>

#include "platform/wintypes.h"

// "%04d%02d%02d", or "%04d-%02d-%02d" with separators, of the local date.
std::string GetDateStamp(BOOL separators);
// The local date and time: "%04d%02d%02d%02d%02d%02d", with separators
// "%04d-%02d-%02d_%02d-%02d-%02d", milliseconds appended as "%03d" (after a
// "." when separators are on).
std::string GetDateTimeStamp(BOOL separators, BOOL milliseconds);
// "%04d/%02d/%02d %02d:%02d:%02d" (".%03d" with milliseconds) of the given
// time, or of the local time now when `time` is null.
std::string GetTimeStamp(const SYSTEMTIME* time, BOOL milliseconds);

// The two stamp forms above for a given time.
std::string FormatDateStamp(const SYSTEMTIME& time, BOOL separators);
std::string FormatDateTimeStamp(const SYSTEMTIME& time, BOOL separators, BOOL milliseconds);

// The number as signed decimal text.
std::string FormatInt(int number);

// The first place in `text` where `pattern` occurs, or null. An empty
// pattern matches at the start of the text. Case is compared for ASCII
// letters; other bytes must match exactly.
const char* FindSubString(const char* text, const char* pattern, BOOL ignoreCase);
const char* FindSubStringCase(const char* text, const char* pattern);
const char* FindSubStringNoCase(const char* text, const char* pattern);

// Replaces every occurrence of `search` (not empty) in `text` by
// `replacement` and returns the count. The text is built as in the fixed
// 500-byte buffer of the callers: at most 499 characters are kept.
int ReplaceSubString(std::string& text, const char* search, const char* replacement, BOOL ignoreCase);
