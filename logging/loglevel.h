// Log levels and the event record handed to appenders.
//
// A level is a signed number; a larger number means more detail. A logger at
// level N passes every event whose level is N or lower.
#pragma once

#include <string>

#include "platform/wintypes.h"

enum : int {
  LOG_LEVEL_UNDEFINED = -3,  // what LogLevelFromName gives for an unknown name
  LOG_LEVEL_OFF = -2,
  LOG_LEVEL_FATAL = 0,
  LOG_LEVEL_ALERT = 100,
  LOG_LEVEL_CRITICAL = 200,
  LOG_LEVEL_ERROR = 300,
  LOG_LEVEL_WARN = 400,
  LOG_LEVEL_NOTICE = 500,
  LOG_LEVEL_INFO = 600,
  LOG_LEVEL_DEBUG = 700,
  LOG_LEVEL_TRACE = 800,
  LOG_LEVEL_NOTSET = 900,
  LOG_LEVEL_ALL = 1000,
  LOG_LEVEL_FORCE = 9998,  // dispatched whatever the thresholds
  LOG_LEVEL_BARE = 9999,   // written as the bare message, without layout
};

// The name of a level: "FATAL" ... "ALL", "OFF", "UNDEFINED", the empty text
// for a forced event and "Unconditional" for any other number. Never null.
const char* LogLevelToName(int level);
// Case-insensitive; -3 for a text that is not a level name (numbers included).
int LogLevelFromName(const char* name);
// The framework's version text.
const char* GetLog4CppVersion();

// One log event, filled by CLogger::Log and handed to each appender.
class CLoggingEvent {
 public:
  CLoggingEvent() = default;
  virtual ~CLoggingEvent() = default;

  std::string message = "[MessageNotSet]";
  std::string category = "[CategoryNotSet]";
  std::string threadName = "[ThreadNameNotSet]";
  int level = LOG_LEVEL_NOTSET;
  DWORD elapsedMs = 0;
  std::string appenderName;
  std::string appenderClassName;
};
