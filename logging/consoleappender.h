// Appenders that write to the process's own streams: the console appender
// (standard output), the slow resource appender (the console appender
// slowed down by fixed sleeps) and the debugger appender (standard error,
// in place of the debugger's output).
#pragma once

#include <atomic>
#include <string>

#include "logging/appender.h"

class CConsoleAppender : public CAppenderSkeleton {
 public:
  CConsoleAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold, APPENDER_KIND_CONSOLE) {}
  const char* GetClassName() const override { return "ConsoleAppender"; }
  std::string GetAppenderParams() override { return std::string(); }
  void Write(const std::string& text, CLoggingEvent* event) override;
};

class CSlowResAppender : public CConsoleAppender {
 public:
  CSlowResAppender(const char* name, int threshold) : CConsoleAppender(name, threshold) {}
  const char* GetClassName() const override { return "SlowResourceAppender"; }
  std::string GetAppenderParams() override;
  // "TimeOut": milliseconds of each event (half before, half after the
  // write); a negative value counts as 0.
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  // Sleeps TimeOut / 2, writes, sleeps TimeOut / 2, all under the lock.
  BOOL DoAppend(CLoggingEvent* event) override;

  int GetTimeOut() const { return m_timeOut.load(); }

 private:
  std::atomic<int> m_timeOut{100};
};

class CWin32DebugAppender : public CAppenderSkeleton {
 public:
  CWin32DebugAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold, APPENDER_KIND_DEBUGGER) {}
  const char* GetClassName() const override { return "Win32DebugAppender"; }
  std::string GetAppenderParams() override { return std::string(); }
  void Write(const std::string& text, CLoggingEvent* event) override;
};
