// Records every line the socket and proxy loggers write, at every level, so
// that tests can look for what must never appear in a log.
#pragma once

#include <initializer_list>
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

// Starts the recorder and attaches it to the named loggers, which log
// everything from then on (they keep the pointer for the life of the process).
[[maybe_unused]] SockLogRecorder* AttachLogRecorder(SockLogRecorder& r, std::initializer_list<const char*> names) {
  std::string error;
  r.Start(error);
  for (const char* name : names) {
    CLogger* logger = g_LogFactory.GetLogger(name);
    logger->SetLevel(LOG_LEVEL_ALL);
    logger->AddAppender(&r);
  }
  return &r;
}

// The recorder of the socket and proxy loggers, attached once.
[[maybe_unused]] SockLogRecorder& SockLog() {
  static SockLogRecorder r;
  static SockLogRecorder* const recorder =
      AttachLogRecorder(r, {"net.trevalo.common.socket.Sock", "net.trevalo.common.socket.ProxyConnection"});
  return *recorder;
}

}  // namespace
