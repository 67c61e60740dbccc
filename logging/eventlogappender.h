// The event log appender: one system log entry per event, under an event
// source named as the appender. The entries go through a replaceable sink;
// the standard sink writes them to syslog.
#pragma once

#include <memory>
#include <string>

#include "logging/appender.h"

enum : unsigned short {
  EVENTLOG_ERROR_TYPE = 0x0001,
  EVENTLOG_WARNING_TYPE = 0x0002,
  EVENTLOG_INFORMATION_TYPE = 0x0004,
};

// Where event log entries go. Register gives a source handle (non-zero) or
// 0 when the source cannot be registered.
class CEventLogSink {
 public:
  virtual ~CEventLogSink() = default;
  virtual unsigned long Register(const std::string& source) = 0;
  virtual BOOL Deregister(unsigned long source) = 0;
  virtual BOOL Report(unsigned long source, unsigned short type, unsigned short category, unsigned long eventId,
                      const std::string& text) = 0;
};

// The sink of the appenders opened from now on; null restores the syslog one.
void SetEventLogSink(std::shared_ptr<CEventLogSink> sink);
std::shared_ptr<CEventLogSink> GetEventLogSink();

class CEventLogAppender : public CAppenderSkeleton {
 public:
  CEventLogAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold, APPENDER_KIND_EVENTLOG) {}
  ~CEventLogAppender() override;
  const char* GetClassName() const override { return "EventLogAppender"; }
  std::string GetAppenderParams() override { return std::string(); }
  BOOL Open(std::string& error) override;
  BOOL Close(std::string& error) override;
  void Write(const std::string& text, CLoggingEvent* event) override;

  // The entry type of a level: error up to 300, warning up to 599,
  // information above (and for a header or footer).
  static unsigned short EntryType(const CLoggingEvent* event);

 private:
  std::shared_ptr<CEventLogSink> m_sink;
  unsigned long m_source = 0;
};
