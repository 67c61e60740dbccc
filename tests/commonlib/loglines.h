// Keeps the events of named loggers for a test to read.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "logging/appender.h"
#include "logging/logfactory.h"

namespace {

class LogLines : public CAppenderSkeleton {
 public:
  LogLines() : CAppenderSkeleton("TestLogLines", LOG_LEVEL_ALL, APPENDER_KIND_SKELETON) {}
  BOOL DoAppend(CLoggingEvent* event) override {
    std::lock_guard<std::mutex> hold(mu_);
    lines_.emplace_back(event->level, event->message);
    return TRUE;
  }
  // Attaches to the logger (once) and lets every level through.
  void Watch(const char* loggerName) {
    CLogger* logger = g_LogFactory.GetLogger(loggerName);
    logger->SetLevel(LOG_LEVEL_ALL);
    for (int i = 0; i < logger->GetAppenderCount(); ++i)
      if (logger->GetAppender(i) == this) return;
    logger->AddAppender(this);
  }
  std::vector<std::pair<int, std::string>> Take() {
    std::lock_guard<std::mutex> hold(mu_);
    return std::exchange(lines_, {});
  }
  // Whether a kept line equals `text` at `level`.
  bool Has(int level, const std::string& text) {
    std::lock_guard<std::mutex> hold(mu_);
    for (const auto& line : lines_)
      if (line.first == level && line.second == text) return true;
    return false;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<int, std::string>> lines_;
};

// One capture for the whole test program; it outlives every logger use.
LogLines& TestLogLines() {
  static LogLines* lines = new LogLines();
  return *lines;
}

}  // namespace
