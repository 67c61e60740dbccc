// Named loggers and the one process-wide log factory `g_LogFactory`.
//
// A module keeps the CLogger* that GetLogger gave it (never freed; valid for
// the life of the process), tests the level before building a message, and
// calls an entry point of that level:
//
//   static CLogger* s_log = g_LogFactory.GetLogger("net.trevalo.common.FileText");
//   if (s_log && s_log->IsEnabledFor(LOG_LEVEL_DEBUG)) s_log->DebugFormat("read %d bytes", n);
//
// GetLogger and every change of the factory's lists are guarded by the
// factory's lock, so worker threads may ask for loggers at any time. A
// logger's appender list has its own lock; Log holds it shared while it
// dispatches.
#pragma once

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "logging/appender.h"
#include "logging/layout.h"
#include "logging/loglevel.h"
#include "platform/wintypes.h"

class CLogger {
 public:
  // Empty name, INFO, additive.
  CLogger();
  CLogger(const char* name, int level, BOOL additivity);
  // A copy of `from` (level, additivity and appender list) under a new name.
  CLogger(const char* name, const CLogger& from);
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;
  virtual ~CLogger();

  // Dispatches one event to every active appender whose threshold (and the
  // logger's level) admit it; forced events (9998 and above) pass every
  // threshold. Always TRUE.
  BOOL Log(int level, const char* text);
  BOOL Fatal(const char* text) { return Log(LOG_LEVEL_FATAL, text); }
  BOOL Error(const char* text) { return Log(LOG_LEVEL_ERROR, text); }
  BOOL Warn(const char* text) { return Log(LOG_LEVEL_WARN, text); }
  BOOL Notice(const char* text) { return Log(LOG_LEVEL_NOTICE, text); }
  BOOL Info(const char* text) { return Log(LOG_LEVEL_INFO, text); }
  BOOL Debug(const char* text) { return Log(LOG_LEVEL_DEBUG, text); }
  BOOL Trace(const char* text) { return Log(LOG_LEVEL_TRACE, text); }
  BOOL Force(const char* text) { return Log(LOG_LEVEL_FORCE, text); }

  // printf-style entry points: the text is formatted whole (no length limit)
  // and logged at the entry point's level. A level that the logger does not
  // pass is not formatted at all.
  BOOL FatalFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL ErrorFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL WarnFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL NoticeFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL InfoFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL DebugFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL TraceFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL ForceFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL LogFormat(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  BOOL LogFormatV(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

  // Hex dump: a header line, an optional MD5 line, then 16 bytes per line.
  BOOL Dump(int level, const char* title, const void* data, unsigned size);
  // The same bytes as a C array initialiser.
  BOOL DumpAsCArray(int level, const char* title, const unsigned char* data, unsigned size);

  int GetLevel() const { return m_level.load(std::memory_order_relaxed); }
  void SetLevel(int level) { m_level.store(level, std::memory_order_relaxed); }
  // TRUE when an event of `level` passes the logger's own level (forced
  // events always do).
  BOOL IsEnabledFor(int level) const { return (level <= GetLevel() || level >= LOG_LEVEL_FORCE) ? TRUE : FALSE; }
  std::string GetLevelName() const;
  BOOL GetAdditivity() const { return m_additivity.load(); }
  void SetAdditivity(BOOL additivity) { m_additivity.store(additivity ? TRUE : FALSE); }
  const char* GetName() const { return m_name.c_str(); }
  // Case-insensitive comparison with the logger's name.
  BOOL HasName(const char* name) const;
  DWORD GetStartTick() const { return m_startTick; }

  // The appender is not owned; no duplicate check.
  BOOL AddAppender(CAppenderSkeleton* appender);
  int GetAppenderCount() const;
  // Null when out of range.
  CAppenderSkeleton* GetAppender(int index) const;
  const char* GetAppenderName(int index) const;
  const char* GetAppenderClass(int index) const;
  // "[NoLayout]" when the appender has no layout; null when out of range.
  const char* GetAppenderLayoutClass(int index) const;
  std::string GetAppenderParams(int index) const;

 private:
  friend class CLogFactory;
  void SetName(const char* name) { m_name = name ? name : ""; }

  DWORD m_startTick;
  std::atomic<int> m_level;
  std::atomic<BOOL> m_additivity;
  std::string m_name;
  std::vector<CAppenderSkeleton*> m_appenders;
  mutable std::shared_mutex m_appendersLock;
};

// Null-safe forms for a logger that may be missing (null): whether it
// logs at `level`, and a printf-style message at `level`, formatted only
// when the logger logs at that level. The arguments are evaluated in any
// case, so a message that is costly to build stays behind LogEnabled.
bool LogEnabled(const CLogger* log, int level);
void LogIf(CLogger* log, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The process-wide switch of the MD5 line of CLogger::Dump (off at start).
void SetLogDumpDigest(BOOL on);
BOOL GetLogDumpDigest();

// Makers of appenders and layouts by class name.
using LogAppenderMaker = std::unique_ptr<CAppenderSkeleton> (*)(const char* name, int threshold);
using LogLayoutMaker = std::unique_ptr<CLayoutSkeleton> (*)();

// Registers a class name (compared case-insensitively) for
// CLogFactory::CreateAppender / CreateLayout; a later registration of the same
// name replaces the earlier one. The framework's own classes are registered
// by RegisterStandardLogClasses before the first creation.
void RegisterLogAppenderClass(const char* className, LogAppenderMaker maker);
void RegisterLogLayoutClass(const char* className, LogLayoutMaker maker);
// Lists every class of the framework; called once, automatically.
void RegisterStandardLogClasses();

class CLogFactory {
 public:
  CLogFactory();
  CLogFactory(const CLogFactory&) = delete;
  CLogFactory& operator=(const CLogFactory&) = delete;
  virtual ~CLogFactory();

  // The logger of that name, created on first request as a copy of its
  // nearest listed ancestor (or of the root logger). Never null.
  CLogger* GetLogger(const char* name);
  CLogger* ResolveLogger(const char* name, const char* lookupName);
  // Null (and the last error text set) when not listed.
  CLogger* FindLogger(const char* name);
  // Takes the logger out of the list; the object itself lives on until the
  // factory is destroyed, so pointers that modules keep stay valid.
  BOOL RemoveLogger(const char* name);
  // Takes ownership; returns the logger.
  CLogger* AddLogger(std::unique_ptr<CLogger> logger);
  // The root logger when out of range.
  CLogger* GetLoggerAt(int index);
  int GetLoggerCount();
  CLogger* GetRootLogger() { return &m_root; }
  BOOL IsRootLogger(CLogger* logger);
  // The listed logger of that name unchanged, or a new one with these values.
  CLogger* CreateLogger(const char* name, int level, BOOL additivity);

  // Null when not listed.
  CAppenderSkeleton* FindAppender(const char* name);
  // The placeholder appender when nothing matches.
  CAppenderSkeleton* GetAppender(int index);
  CAppenderSkeleton* GetAppender(const char* name);
  int GetAppenderCount();
  // Lists an appender that the program owns itself (not deleted by the
  // factory). When one of that name is listed already, that one is returned
  // and nothing is added; otherwise `appender` is listed (and started when
  // `start` is set) and returned.
  CAppenderSkeleton* AddAppender(CAppenderSkeleton* appender, BOOL start);
  // Removes the appender from the list (the factory keeps the ones it made
  // alive until it is destroyed).
  BOOL RemoveAppender(CAppenderSkeleton* appender);
  // The listed appender of that name whatever its class, or a new one of the
  // registered class, owned by the factory; null (and the last error text
  // "Appender class '%s' not supported") for an unknown class.
  CAppenderSkeleton* CreateAppender(const char* className, const char* name, int threshold);
  // A new layout of the registered class, owned by the factory; null (and
  // "Layout class '%s' not supported") for an unknown class.
  CLayoutSkeleton* CreateLayout(const char* className);

  // Start every AutoStart appender / stop every appender; failures are
  // listed in `errors` one per line; TRUE when there was none.
  BOOL StartAppenders(std::string& errors);
  BOOL StopAppenders(std::string& errors);
  // Every listed logger whose name begins with `prefix` (case-insensitive)
  // gets `level`; the root logger is not touched.
  void SetLevelByPrefix(const char* prefix, int level, int ignored);

  void SetError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  std::string GetErrorText();
  std::string GetConfigurationReport();
  void SetConfigurationReport(const std::string& report);
  std::string GetConfigurationFile();
  void SetConfigurationFile(const std::string& file);
  std::string GetFactoryReport();
  std::string GetLoggersReport();

 private:
  std::vector<CAppenderSkeleton*> SnapshotAppenders();

  std::recursive_mutex m_lock;
  std::string m_errorText;
  std::string m_configurationFile;
  std::string m_configurationReport;
  CLogger m_root;
  CAppenderSkeleton m_placeholder;
  std::vector<std::unique_ptr<CLogger>> m_loggers;
  // Removed loggers stay alive until the factory dies: a module may still
  // hold the pointer.
  std::vector<std::unique_ptr<CLogger>> m_removedLoggers;
  std::vector<CAppenderSkeleton*> m_appenders;
  std::vector<std::unique_ptr<CAppenderSkeleton>> m_ownedAppenders;
  std::vector<std::unique_ptr<CLayoutSkeleton>> m_layouts;
};

extern CLogFactory g_LogFactory;
