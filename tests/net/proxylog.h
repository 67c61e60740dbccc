// Records every line the socket and proxy loggers write, at every level, so
// that tests can look for what must never appear in a log.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "logging/appender.h"
#include "logging/logfactory.h"

namespace {

class SockLogRecorder : public CAppenderSkeleton {
 public:
  SockLogRecorder() : CAppenderSkeleton("sock-record", LOG_LEVEL_ALL, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "SockLogRecorder"; }
  void Write(const std::string& text, CLoggingEvent*) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text += text;
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text.clear();
  }

 private:
  std::mutex m_mutex;
  std::string m_text;
};

// The recorder, attached once to both loggers, which log everything from
// then on (the loggers keep the pointer for the life of the process).
[[maybe_unused]] SockLogRecorder& SockLog() {
  static SockLogRecorder* const recorder = [] {
    static SockLogRecorder r;
    std::string error;
    r.Start(error);
    for (const char* name : {"net.trevalo.common.socket.Sock", "net.trevalo.common.socket.ProxyConnection"}) {
      CLogger* logger = g_LogFactory.GetLogger(name);
      logger->SetLevel(LOG_LEVEL_ALL);
      logger->AddAppender(&r);
    }
    return &r;
  }();
  return *recorder;
}

}  // namespace
