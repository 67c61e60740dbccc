/*
 * Writes log text to standard output or standard error. Two of the classes only supply Write and
 * leave formatting and locking to the base, while CSlowResAppender wraps the inherited DoAppend in
 * two sleeps set by its "TimeOut" parameter.
 */
#include "logging/consoleappender.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "logging/loghelpers.h"

void CConsoleAppender::Write(const std::string& text, CLoggingEvent*) { std::fputs(text.c_str(), stdout); }

std::string CSlowResAppender::GetAppenderParams() {
  return StrFormat("TimeOut:%u", static_cast<unsigned>(m_timeOut.load()));
}

BOOL CSlowResAppender::SetParam(const char* name, const char* value) {
  if (CConsoleAppender::SetParam(name, value)) return TRUE;
  if (name == nullptr) return FALSE;
  if (cstr::EqualsNoCase(name, "TimeOut")) {
    long long ms = LogAtoi(value);
    // Clamped to the range of int: -5 becomes 0 and 3000000000 becomes 2147483647.
    m_timeOut.store(ms < 0 ? 0 : ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms));
    return TRUE;
  }
  return FALSE;
}

std::string CSlowResAppender::GetParam(const char* name) {
  std::string answer = CConsoleAppender::GetParam(name);
  if (!answer.empty() || name == nullptr) return answer;
  if (cstr::EqualsNoCase(name, "TimeOut")) return StrFormat("%u", static_cast<unsigned>(m_timeOut.load()));
  return std::string();
}

BOOL CSlowResAppender::DoAppend(CLoggingEvent* event) {
  if (!IsStarted()) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Read once, so both sleeps are equal even if the parameter changes meanwhile. The division
  // drops the remainder: 101 gives 50 and 50.
  const auto half = std::chrono::milliseconds(m_timeOut.load() / 2);
  std::this_thread::sleep_for(half);
  // Takes the recursive lock a second time. Its result does not affect the TRUE returned below.
  CConsoleAppender::DoAppend(event);
  std::this_thread::sleep_for(half);
  return TRUE;
}

void CWin32DebugAppender::Write(const std::string& text, CLoggingEvent*) { std::fputs(text.c_str(), stderr); }
