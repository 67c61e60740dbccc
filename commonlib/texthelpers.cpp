/*
 * Formats local times as stamps and searches or rewrites plain byte texts. GetDateStamp and
 * GetDateTimeStamp read the clock once and hand the result to the formatting functions, so all
 * fields belong to one moment. Searching and replacing decide a match through the same comparison
 * and therefore agree on case.
 */
#include "commonlib/texthelpers.h"

#include <strings.h>

#include <cstring>

#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"

namespace {

SYSTEMTIME Now() {
  SYSTEMTIME st;
  GetLocalSystemTime(st);
  return st;
}

// A length of 0 matches anywhere, which is why ReplaceSubString turns an empty search away first.
bool Matches(const char* at, const char* pattern, size_t length, BOOL ignoreCase) {
  return ignoreCase ? strncasecmp(at, pattern, length) == 0 : std::strncmp(at, pattern, length) == 0;
}

constexpr size_t kWorkArea = 500;

}  // namespace

std::string FormatDateStamp(const SYSTEMTIME& t, BOOL separators) {
  return StrFormat(separators ? "%04d-%02d-%02d" : "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
}

std::string FormatDateTimeStamp(const SYSTEMTIME& t, BOOL separators, BOOL milliseconds) {
  if (separators && milliseconds)
    return StrFormat("%04d-%02d-%02d_%02d-%02d-%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                     t.wMilliseconds);
  if (separators)
    return StrFormat("%04d-%02d-%02d_%02d-%02d-%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  if (milliseconds)
    return StrFormat("%04d%02d%02d%02d%02d%02d%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                     t.wMilliseconds);
  return StrFormat("%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

std::string GetDateStamp(BOOL separators) { return FormatDateStamp(Now(), separators); }

std::string GetDateTimeStamp(BOOL separators, BOOL milliseconds) {
  return FormatDateTimeStamp(Now(), separators, milliseconds);
}

std::string GetTimeStamp(const SYSTEMTIME* time, BOOL milliseconds) {
  SYSTEMTIME t = time != nullptr ? *time : Now();
  if (milliseconds)
    return StrFormat("%04d/%02d/%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                     t.wMilliseconds);
  return StrFormat("%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

std::string FormatInt(int number) { return StrFormat("%d", number); }

const char* FindSubString(const char* text, const char* pattern, BOOL ignoreCase) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  size_t textLength = std::strlen(text);
  size_t length = std::strlen(pattern);
  if (textLength < length) return nullptr;
  // The subtraction is unsigned; the length test above, and the stop as soon as too little text is
  // left, keep it from wrapping.
  for (size_t i = 0; textLength - i >= length; ++i)
    if (Matches(text + i, pattern, length, ignoreCase)) return text + i;
  return nullptr;
}

const char* FindSubStringCase(const char* text, const char* pattern) { return FindSubString(text, pattern, FALSE); }

const char* FindSubStringNoCase(const char* text, const char* pattern) { return FindSubString(text, pattern, TRUE); }

int ReplaceSubString(std::string& text, const char* search, const char* replacement, BOOL ignoreCase) {
  // An empty search would match without moving on, and the loop below would not end. This return
  // leaves the text untouched, without the cut to 499 characters.
  if (search == nullptr || *search == '\0') return 0;
  const size_t length = std::strlen(search);
  const std::string with = replacement != nullptr ? replacement : "";
  std::string work;
  int count = 0;
  size_t i = 0;
  if (text.size() >= length) {
    for (; text.size() - i >= length;) {
      if (Matches(text.c_str() + i, search, length, ignoreCase)) {
        work += with;
        // Going on after the match keeps matches from overlapping, and the replacement is not
        // searched again: "aaa" with "aa" replaced by "b" gives "ba" and a count of 1.
        i += length;
        ++count;
      } else {
        work.push_back(text[i]);
        ++i;
      }
    }
  }
  // Adds the tail too short to hold a match, or the whole text when it is shorter than `search`.
  work.append(text, i, std::string::npos);
  // The cut comes after all replacing, so the count includes replacements that fell beyond it.
  if (work.size() > kWorkArea - 1) work.resize(kWorkArea - 1);
  text = work;
  return count;
}
