// A recording appender attached for the life of the process to one named
// logger (the logger keeps the pointer), for tests that read what a module
// logs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "logging/appender.h"
#include "logging/logfactory.h"

namespace test_support {

class LogRecorder : public CAppenderSkeleton {
 public:
  LogRecorder() : CAppenderSkeleton("record", 900, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "RecordingAppender"; }
  void Write(const std::string& text, CLoggingEvent*) override { lines.push_back(text); }
  std::string All() const {
    std::string all;
    for (const auto& l : lines) all += l;
    return all;
  }
  std::vector<std::string> lines;
};

// One recorder per logger name, created on first use; it lives until exit.
inline LogRecorder& RecorderFor(const char* loggerName, int level) {
  static std::map<std::string, LogRecorder> recorders;
  CLogger* logger = g_LogFactory.GetLogger(loggerName);
  logger->SetLevel(level);
  auto [it, fresh] = recorders.try_emplace(loggerName);
  if (fresh) {
    std::string error;
    it->second.Start(error);
    logger->AddAppender(&it->second);
  }
  return it->second;
}

}  // namespace test_support
