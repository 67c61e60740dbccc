/*
 * Translates between level numbers and level names through two separate lists, a switch for number
 * to text and a table for text to number. A level added to one has to be added to the other as
 * well, or its name will not read back.
 */
#include "logging/loglevel.h"

#include "commonlib/base/cstringex.h"

const char* LogLevelToName(int level) {
  switch (level) {
    case LOG_LEVEL_UNDEFINED: return "UNDEFINED";
    case LOG_LEVEL_OFF: return "OFF";
    case LOG_LEVEL_FATAL: return "FATAL";
    case LOG_LEVEL_ALERT: return "ALERT";
    case LOG_LEVEL_CRITICAL: return "CRITICAL";
    case LOG_LEVEL_ERROR: return "ERROR";
    case LOG_LEVEL_WARN: return "WARN";
    case LOG_LEVEL_NOTICE: return "NOTICE";
    case LOG_LEVEL_INFO: return "INFO";
    case LOG_LEVEL_DEBUG: return "DEBUG";
    case LOG_LEVEL_TRACE: return "TRACE";
    case LOG_LEVEL_NOTSET: return "NOTSET";
    case LOG_LEVEL_ALL: return "ALL";
    case LOG_LEVEL_FORCE: return "";
    default: return "Unconditional";
  }
}

// Case does not matter, so the "WARN" that LogLevelToName gives matches "Warn" here. "Critic" and
// "Critical" lead to the same level. Null and any unlisted name, "Unconditional" included, yield
// LOG_LEVEL_UNDEFINED.
int LogLevelFromName(const char* name) {
  if (name == nullptr) return LOG_LEVEL_UNDEFINED;
  struct Entry {
    const char* name;
    int level;
  };
  static const Entry kNames[] = {
      {"Off", LOG_LEVEL_OFF},       {"Force", LOG_LEVEL_FORCE},     {"Fatal", LOG_LEVEL_FATAL},
      {"Alert", LOG_LEVEL_ALERT},   {"Critic", LOG_LEVEL_CRITICAL}, {"Critical", LOG_LEVEL_CRITICAL},
      {"Error", LOG_LEVEL_ERROR},   {"Warn", LOG_LEVEL_WARN},       {"Notice", LOG_LEVEL_NOTICE},
      {"Info", LOG_LEVEL_INFO},     {"Debug", LOG_LEVEL_DEBUG},     {"Trace", LOG_LEVEL_TRACE},
      {"NotSet", LOG_LEVEL_NOTSET}, {"All", LOG_LEVEL_ALL},
  };
  for (const Entry& e : kNames) {
    if (cstr::EqualsNoCase(name, e.name)) return e.level;
  }
  return LOG_LEVEL_UNDEFINED;
}

const char* GetLog4CppVersion() { return "0.4 Feb 19 2021-10:59:06"; }
