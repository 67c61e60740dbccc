/*
 * Passes log text to an edit window through one sink shared by the whole process. The appender
 * keeps the window number, line limit and scroll flag, set by SetParam under its lock, and Write
 * hands them to the sink with the text. EditWindowAppendText is a separate helper that computes a
 * window's new content from the old.
 */
#include "logging/editwindowappender.h"

#include <algorithm>
#include <mutex>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "logging/loghelpers.h"

namespace {
std::mutex g_sinkMutex;
std::shared_ptr<CEditWindowSink> g_sink;
}  // namespace

void SetEditWindowSink(std::shared_ptr<CEditWindowSink> sink) {
  std::lock_guard<std::mutex> hold(g_sinkMutex);
  g_sink = std::move(sink);
}

std::shared_ptr<CEditWindowSink> GetEditWindowSink() {
  std::lock_guard<std::mutex> hold(g_sinkMutex);
  // Returns a shared copy, so the sink stays alive during a Post even if another is set meanwhile,
  // and the mutex is not held during that call.
  return g_sink;
}

// Drops at most the first line per call, and none when maxLines is 0 or less. With "a\r\nb\r\n"
// and a limit of 3, two newlines count as 3 lines, so "a\r\n" goes; adding "c\n" gives
// "b\r\nc\r\n".
std::string EditWindowAppendText(const std::string& current, const std::string& text, int maxLines) {
  std::string result = current;
  if (maxLines > 0) {
    long lines = std::count(current.begin(), current.end(), '\n') + 1;
    if (lines >= maxLines) {
      size_t end = current.find('\n');
      if (end != std::string::npos) result.erase(0, end + 1);
    }
  }
  std::string added = text;
  cstr::Replace(added, "\n", "\r\n");
  return result + added;
}

std::string CEditWindowAppender::GetAppenderParams() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return StrFormat("MaxLines:%u, AutoScroll:%s", static_cast<unsigned>(m_maxLines), BoolToText(m_autoScroll).c_str());
}

BOOL CEditWindowAppender::SetParam(const char* name, const char* value) {
  if (CAppenderSkeleton::SetParam(name, value)) return TRUE;
  if (name == nullptr) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (cstr::EqualsNoCase(name, "HWND")) {
    m_window = static_cast<std::intptr_t>(LogAtoi(value));
    return TRUE;
  }
  if (cstr::EqualsNoCase(name, "MaxLines")) {
    m_maxLines = static_cast<int>(LogAtoi(value));
    return TRUE;
  }
  if (cstr::EqualsNoCase(name, "AutoScroll")) {
    m_autoScroll = TextToBool(value);
    return TRUE;
  }
  return FALSE;
}

std::string CEditWindowAppender::GetParam(const char* name) {
  std::string answer = CAppenderSkeleton::GetParam(name);
  // An empty answer from the base means it has no value for this name, so the names of this class
  // are tried next.
  if (!answer.empty() || name == nullptr) return answer;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (cstr::EqualsNoCase(name, "MaxLines")) return StrFormat("%u", static_cast<unsigned>(m_maxLines));
  if (cstr::EqualsNoCase(name, "AutoScroll")) return BoolToText(m_autoScroll);
  return std::string();
}

// Replaces the base version, so no layout header is sent to the window.
BOOL CEditWindowAppender::Open(std::string&) { return TRUE; }

void CEditWindowAppender::Write(const std::string& text, CLoggingEvent*) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Window 0 means none is set. The text is then dropped without an error, as it is when no sink
  // is installed.
  if (m_window == 0) return;
  if (std::shared_ptr<CEditWindowSink> sink = GetEditWindowSink()) sink->Post(m_window, text, m_maxLines, m_autoScroll);
}
