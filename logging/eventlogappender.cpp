/*
 * Turns each log text into one system log entry through a sink shared by the process, which by
 * default writes to syslog. An appender takes the current sink when it opens, registers its name
 * there for a handle, and reports through that same sink until it closes. A non-zero handle marks
 * the appender as open, and texts written outside that span are dropped.
 */
#include "logging/eventlogappender.h"

#include <syslog.h>

#include <map>
#include <mutex>

#include "commonlib/base/strformat.h"
#include "logging/loghelpers.h"
#include "platform/winerror.h"

namespace {

// Entries go to syslog tagged with their source, at the priority of their
// type; the process's syslog identity is left as it is.
class CSyslogEventSink : public CEventLogSink {
 public:
  unsigned long Register(const std::string& source) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Counting up before use makes the first handle 1, so 0 stays free to mean failure; the same
    // name registered twice gets two independent handles.
    m_sources[++m_last] = source;
    return m_last;
  }
  BOOL Deregister(unsigned long source) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_sources.erase(source) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    return TRUE;
  }
  BOOL Report(unsigned long source, unsigned short type, unsigned short, unsigned long,
              const std::string& text) override {
    // The name is copied out so that the syslog call runs without the lock.
    std::string name;
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      auto it = m_sources.find(source);
      if (it == m_sources.end()) return FALSE;
      name = it->second;
    }
    int priority = type == EVENTLOG_ERROR_TYPE ? LOG_ERR : type == EVENTLOG_WARNING_TYPE ? LOG_WARNING : LOG_INFO;
    // The text goes in as an argument, so a "%" in a message is not read as a format.
    syslog(LOG_USER | priority, "[%s] %s", name.c_str(), text.c_str());
    return TRUE;
  }

 private:
  std::mutex m_mutex;
  std::map<unsigned long, std::string> m_sources;
  unsigned long m_last = 0;
};

std::mutex g_eventLogSinkMutex;
// Callers hold g_eventLogSinkMutex while they use the returned reference.
std::shared_ptr<CEventLogSink>& SinkSlot() {
  static std::shared_ptr<CEventLogSink> sink = std::make_shared<CSyslogEventSink>();
  return sink;
}

}  // namespace

void SetEventLogSink(std::shared_ptr<CEventLogSink> sink) {
  std::lock_guard<std::mutex> hold(g_eventLogSinkMutex);
  SinkSlot() = sink ? std::move(sink) : std::make_shared<CSyslogEventSink>();
}

std::shared_ptr<CEventLogSink> GetEventLogSink() {
  std::lock_guard<std::mutex> hold(g_eventLogSinkMutex);
  return SinkSlot();
}

CEventLogAppender::~CEventLogAppender() {
  std::string ignored;
  Close(ignored);
}

BOOL CEventLogAppender::Open(std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (m_source != 0) return TRUE;
  std::shared_ptr<CEventLogSink> sink = GetEventLogSink();
  // Cleared first, so that a sink that fails without setting an error does not get a stale one
  // reported.
  SetLastError(ERROR_SUCCESS);
  unsigned long source = sink->Register(GetName());
  if (source == 0) {
    error = StrFormat("unable to register event source:%s", GetLastSystemErrorText().c_str());
    return FALSE;
  }
  m_sink = std::move(sink);
  // Set before the header is written, because Write drops everything while the handle is 0. Write
  // takes m_lock again, which the recursive mutex allows.
  m_source = source;
  std::string header;
  if (GetLayoutHeader(header)) Write(header, nullptr);
  return TRUE;
}

BOOL CEventLogAppender::Close(std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (m_source == 0) return TRUE;
  std::string footer;
  // The footer must go out before the source is deregistered.
  if (GetLayoutFooter(footer)) Write(footer, nullptr);
  BOOL ok = m_sink->Deregister(m_source);
  if (!ok) error = StrFormat("unable to deregister event source:%s", GetLastSystemErrorText().c_str());
  // The handle is given up even when deregistering failed, so a second Close does nothing and
  // returns TRUE.
  m_source = 0;
  m_sink.reset();
  return ok;
}

unsigned short CEventLogAppender::EntryType(const CLoggingEvent* event) {
  if (event == nullptr) return EVENTLOG_INFORMATION_TYPE;
  // Lower levels are more severe: a level strictly between error and info is a warning, and info
  // itself is information.
  if (event->level <= LOG_LEVEL_ERROR) return EVENTLOG_ERROR_TYPE;
  if (event->level < LOG_LEVEL_INFO) return EVENTLOG_WARNING_TYPE;
  return EVENTLOG_INFORMATION_TYPE;
}

void CEventLogAppender::Write(const std::string& text, CLoggingEvent* event) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (m_source == 0) return;
  m_sink->Report(m_source, EntryType(event), 100, 0, text);
}
