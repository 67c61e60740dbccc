/*
 * Routes messages from loggers to appenders and keeps the factory that creates, finds and owns
 * these objects. A message must pass its logger's level and then the threshold of an active
 * appender; formatted messages and dumps all end in CLogger::Log. The factory builds a missing
 * logger as a copy of its nearest existing dotted parent, or of the root, and makes appenders and
 * layouts through tables of class names. Its m_lock is recursive because its methods call each
 * other while holding it. Where a logger's own appender lock is needed too, m_lock is taken first.
 */
#include "logging/logfactory.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/strformat.h"
#include "logging/logclock.h"

namespace {

std::atomic<BOOL> g_dumpDigest{FALSE};

std::string CurrentThreadName() { return StrFormat("%lu", static_cast<unsigned long>(gettid())); }

// --- class registry -------------------------------------------------------

template <typename Maker>
struct ClassTable {
  std::mutex lock;
  std::vector<std::pair<std::string, Maker>> entries;

  // A second registration under the same name, case ignored, replaces the maker instead of adding
  // an entry, so the latest one wins.
  void Add(const char* className, Maker maker) {
    std::lock_guard<std::mutex> hold(lock);
    for (auto& e : entries) {
      if (cstr::EqualsNoCase(e.first, className)) {
        e.second = maker;
        return;
      }
    }
    entries.emplace_back(className, maker);
  }

  Maker Find(const char* className) {
    std::lock_guard<std::mutex> hold(lock);
    for (auto& e : entries) {
      if (cstr::EqualsNoCase(e.first, className)) return e.second;
    }
    return nullptr;
  }
};

// A function-local static is built on first use, so a class may be registered during the static
// initialisation of another module.
ClassTable<LogAppenderMaker>& AppenderClasses() {
  static ClassTable<LogAppenderMaker> table;
  return table;
}

ClassTable<LogLayoutMaker>& LayoutClasses() {
  static ClassTable<LogLayoutMaker> table;
  return table;
}

// call_once makes concurrent first callers wait until the tables are filled. Because registering
// replaces, a class registered earlier under a standard name is overwritten here; one registered
// later stays.
void EnsureStandardClasses() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterStandardLogClasses(); });
}

}  // namespace

void SetLogDumpDigest(BOOL on) { g_dumpDigest.store(on ? TRUE : FALSE); }
BOOL GetLogDumpDigest() { return g_dumpDigest.load(); }

void RegisterLogAppenderClass(const char* className, LogAppenderMaker maker) {
  if (className && maker) AppenderClasses().Add(className, maker);
}

void RegisterLogLayoutClass(const char* className, LogLayoutMaker maker) {
  if (className && maker) LayoutClasses().Add(className, maker);
}

// ===========================================================================
// CLogger

CLogger::CLogger() : CLogger("", LOG_LEVEL_INFO, TRUE) {}

// The start tick is taken here, so the elapsed time in an event counts from the creation of this
// logger, not of the process.
CLogger::CLogger(const char* name, int level, BOOL additivity)
    : m_startTick(GetLogTickCount()),
      m_level(level),
      m_additivity(additivity ? TRUE : FALSE),
      m_name(name ? name : "") {}

// Takes the level, additivity and appender list as they are now. The appenders themselves are
// shared, but later changes to the source logger's level or list do not reach the copy.
CLogger::CLogger(const char* name, const CLogger& from)
    : m_startTick(GetLogTickCount()),
      m_level(from.GetLevel()),
      m_additivity(from.GetAdditivity()),
      m_name(name ? name : "") {
  std::shared_lock<std::shared_mutex> hold(from.m_appendersLock);
  m_appenders = from.m_appenders;
}

CLogger::~CLogger() = default;

BOOL CLogger::Log(int level, const char* text) {
  // An event the logger's level stops reaches no appender: none is made.
  if (!IsEnabledFor(level)) return TRUE;
  const int loggerLevel = GetLevel();
  // Filled in when the first appender accepts the event, so a message that no appender takes costs
  // no clock read and no thread name.
  std::optional<CLoggingEvent> made;
  // Held during every DoAppend: several threads may log at once, while AddAppender waits. An
  // appender that adds to this logger from inside DoAppend would block on itself.
  std::shared_lock<std::shared_mutex> hold(m_appendersLock);
  for (CAppenderSkeleton* appender : m_appenders) {
    if (!appender->IsActive()) continue;
    // Lower numbers pass more easily: with the logger at 4 and the appender at 3, an event of
    // level 3 is appended and one of level 4 is not. Events at LOG_LEVEL_FORCE or above skip this
    // comparison.
    if ((level <= loggerLevel && level <= appender->GetThreshold()) || level >= LOG_LEVEL_FORCE) {
      if (!made) {
        CLoggingEvent& event = made.emplace();
        event.message = text ? text : "";
        event.category = m_name;
        event.level = level;
        event.elapsedMs = GetLogTickCount() - m_startTick;
        event.threadName = CurrentThreadName();
      }
      CLoggingEvent& event = *made;
      // One event object serves all the appenders, so these two fields must be set anew before
      // each DoAppend.
      event.appenderName = appender->GetName();
      event.appenderClassName = appender->GetClassName();
      appender->DoAppend(&event);
    }
  }
  return TRUE;
}

BOOL CLogger::LogFormatV(int level, const char* format, va_list args) {
  // No appender can receive an event that the logger's own level stops, so
  // such a message is not formatted.
  if (!IsEnabledFor(level) || format == nullptr) return TRUE;
  // The measuring pass uses up the argument list it is given, so it runs on a copy and args stays
  // unread for the second pass.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) return TRUE;  // a format the C runtime refuses logs nothing
  // One extra byte for the terminator that vsnprintf writes: "abc" measures 3 and needs 4, and the
  // resize drops it again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  return Log(level, text.c_str());
}

// Each use defines one variadic method with a fixed level; the result is TRUE whether or not
// anything was logged.
#define HARBIX_LOG_FORMAT_ENTRY(Name, Level)    \
  BOOL CLogger::Name(const char* format, ...) { \
    va_list args;                               \
    va_start(args, format);                     \
    LogFormatV(Level, format, args);            \
    va_end(args);                               \
    return TRUE;                                \
  }
HARBIX_LOG_FORMAT_ENTRY(FatalFormat, LOG_LEVEL_FATAL)
HARBIX_LOG_FORMAT_ENTRY(ErrorFormat, LOG_LEVEL_ERROR)
HARBIX_LOG_FORMAT_ENTRY(WarnFormat, LOG_LEVEL_WARN)
HARBIX_LOG_FORMAT_ENTRY(NoticeFormat, LOG_LEVEL_NOTICE)
HARBIX_LOG_FORMAT_ENTRY(InfoFormat, LOG_LEVEL_INFO)
HARBIX_LOG_FORMAT_ENTRY(DebugFormat, LOG_LEVEL_DEBUG)
HARBIX_LOG_FORMAT_ENTRY(TraceFormat, LOG_LEVEL_TRACE)
HARBIX_LOG_FORMAT_ENTRY(ForceFormat, LOG_LEVEL_FORCE)
#undef HARBIX_LOG_FORMAT_ENTRY

BOOL CLogger::LogFormat(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogFormatV(level, format, args);
  va_end(args);
  return TRUE;
}

// A null logger counts as disabled, so LogIf may be called without a logger.
bool LogEnabled(const CLogger* log, int level) { return log != nullptr && log->IsEnabledFor(level); }

void LogIf(CLogger* log, int level, const char* format, ...) {
  if (!LogEnabled(log, level)) return;
  va_list args;
  va_start(args, format);
  log->LogFormatV(level, format, args);
  va_end(args);
}

namespace {

std::string DumpHeader(const char* title, unsigned size) {
  return StrFormat("---------  %s's dump (%u/%08lXh bytes) --------", title ? title : "", size,
                   static_cast<unsigned long>(size));
}

}  // namespace

// Writes a header, an optional MD5 line and one line per 16 bytes, each as a separate Log call, so
// lines of other threads may fall in between. data must hold size readable bytes; with size 0 no
// byte rows follow.
BOOL CLogger::Dump(int level, const char* title, const void* data, unsigned size) {
  // Nothing to lay out when the logger's level stops the dump's lines.
  if (!IsEnabledFor(level)) return TRUE;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  Log(level, DumpHeader(title, size).c_str());
  if (GetLogDumpDigest()) {
    BYTE d[16] = {};
    LogMD5Digest(bytes, static_cast<int>(size), d);
    Log(level, StrFormat(" MD5 %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X  %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", d[0],
                         d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15])
                   .c_str());
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  for (unsigned offset = 0; offset < size; offset += 16) {
    // "%04X " of the offset, then "%02X " of each byte.
    line.clear();
    // Takes one hex digit per step, highest first: offset 0x30 gives 0, 0, 3, 0.
    for (int shift = 12; shift >= 0; shift -= 4) line += kHex[(offset >> shift) & 0xFu];
    line += ' ';
    for (unsigned i = 0; i < 16; ++i) {
      if (i == 8) line += ' ';
      if (offset + i < size) {
        line += kHex[bytes[offset + i] >> 4];
        line += kHex[bytes[offset + i] & 0xFu];
        line += ' ';
      } else {
        // As wide as "4F ", so the text column of a short last row lines up: 20 bytes leave a
        // second row with 4 values and 12 blanks.
        line += "   ";
      }
    }
    line += " '";
    for (unsigned i = 0; i < 16; ++i) {
      if (i == 8) line += ' ';
      if (offset + i < size) {
        unsigned char c = bytes[offset + i];
        // Only printable ASCII (32 to 126) is shown as itself, so control characters cannot break
        // the log line.
        line += (c >= 32 && c <= 126) ? static_cast<char>(c) : '.';
      } else {
        line += ' ';
      }
    }
    line += "'";
    Log(level, line.c_str());
  }
  return TRUE;
}

// Unlike in Dump, the rows have no offset or text column, and no MD5 line is written whatever the
// digest switch says.
BOOL CLogger::DumpAsCArray(int level, const char* title, const unsigned char* data, unsigned size) {
  if (!IsEnabledFor(level)) return TRUE;
  Log(level, DumpHeader(title, size).c_str());
  for (unsigned offset = 0; offset < size; offset += 16) {
    std::string line;
    for (unsigned i = 0; i < 16; ++i) {
      if (i == 8) line += ' ';
      line += offset + i < size ? StrFormat("0x%02X, ", data[offset + i]) : std::string("   ");
    }
    Log(level, line.c_str());
  }
  return TRUE;
}

std::string CLogger::GetLevelName() const { return LogLevelToName(GetLevel()); }

BOOL CLogger::HasName(const char* name) const {
  return (name != nullptr && cstr::EqualsNoCase(m_name, name)) ? TRUE : FALSE;
}

// Stores the pointer without owning it or checking for duplicates: an appender added twice gets
// each event twice. It must not be null and must outlive its use by this logger.
BOOL CLogger::AddAppender(CAppenderSkeleton* appender) {
  std::unique_lock<std::shared_mutex> hold(m_appendersLock);
  m_appenders.push_back(appender);
  return TRUE;
}

int CLogger::GetAppenderCount() const {
  std::shared_lock<std::shared_mutex> hold(m_appendersLock);
  return static_cast<int>(m_appenders.size());
}

CAppenderSkeleton* CLogger::GetAppender(int index) const {
  std::shared_lock<std::shared_mutex> hold(m_appendersLock);
  if (index < 0 || index >= static_cast<int>(m_appenders.size())) return nullptr;
  return m_appenders[static_cast<size_t>(index)];
}

const char* CLogger::GetAppenderName(int index) const {
  CAppenderSkeleton* appender = GetAppender(index);
  return appender ? appender->GetName() : nullptr;
}

const char* CLogger::GetAppenderClass(int index) const {
  CAppenderSkeleton* appender = GetAppender(index);
  return appender ? appender->GetClassName() : nullptr;
}

// Null means that no appender has this index; "[NoLayout]" means that the appender exists but has
// no layout.
const char* CLogger::GetAppenderLayoutClass(int index) const {
  CAppenderSkeleton* appender = GetAppender(index);
  if (appender == nullptr) return nullptr;
  CLayoutSkeleton* layout = appender->GetLayout();
  return layout ? layout->GetClassName() : "[NoLayout]";
}

std::string CLogger::GetAppenderParams(int index) const {
  CAppenderSkeleton* appender = GetAppender(index);
  return appender ? appender->GetAppenderParams() : std::string();
}

// ===========================================================================
// CLogFactory

// Built before every other static object of the program (whatever the link
// order), so that modules may obtain their loggers during static
// initialisation and keep them.
__attribute__((init_priority(101))) CLogFactory g_LogFactory;

// The root is a member and not an entry of m_loggers, so name searches and GetLoggerCount pass
// over it. IsRootLogger compares against this name.
CLogFactory::CLogFactory() { m_root.SetName("Root"); }

// Stops the appenders while the loggers and layouts still exist, then frees loggers before
// appenders and appenders before layouts, because each of these refers to the next by raw pointer.
CLogFactory::~CLogFactory() {
  std::string errors;
  StopAppenders(errors);
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_loggers.clear();
  m_removedLoggers.clear();
  for (CAppenderSkeleton* appender : m_appenders) {
    std::string error;
    appender->Stop(error);
  }
  m_appenders.clear();
  m_ownedAppenders.clear();
  m_layouts.clear();
}

CLogger* CLogFactory::GetLogger(const char* name) { return ResolveLogger(name, name); }

// Looks for lookupName and cuts off its last dotted part until a logger matches. With only "A"
// present, a request for "A.B.C" tries A.B.C, A.B and A, then creates "A.B.C" as a copy of A;
// "A.B" is not created. The lock spans search and creation, so two threads asking for the same new
// name get the same logger.
CLogger* CLogFactory::ResolveLogger(const char* name, const char* lookupName) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string lookup = lookupName ? lookupName : "";
  for (const auto& logger : m_loggers) {
    if (!logger->HasName(lookup.c_str())) continue;
    if (cstr::EqualsNoCase(name ? name : "", lookup)) return logger.get();
    // The return has to follow at once, since AddLogger may reallocate m_loggers under this loop.
    return AddLogger(std::make_unique<CLogger>(name, *logger));
  }
  size_t dot = lookup.rfind('.');
  // With no dot left, or only a leading one, there is no parent name to try, so the root is the
  // model.
  if (dot == std::string::npos || dot == 0) return AddLogger(std::make_unique<CLogger>(name, m_root));
  std::string parent = lookup.substr(0, dot);
  return ResolveLogger(name, parent.c_str());
}

// Unlike GetLogger this never creates a logger; a miss leaves a message for GetErrorText.
CLogger* CLogFactory::FindLogger(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (const auto& logger : m_loggers) {
    if (logger->HasName(name)) return logger.get();
  }
  SetError("Logger '%s' not found in factory", name ? name : "");
  return nullptr;
}

BOOL CLogFactory::RemoveLogger(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (auto it = m_loggers.begin(); it != m_loggers.end(); ++it) {
    if ((*it)->HasName(name)) {
      // The object is kept until the factory is destroyed, because callers may still hold the
      // pointer from GetLogger. A later GetLogger with this name makes a new logger.
      m_removedLoggers.push_back(std::move(*it));
      m_loggers.erase(it);
      return TRUE;
    }
  }
  SetError("Logger '%s' not found in factory", name ? name : "");
  return FALSE;
}

// Does not check for a duplicate name; ResolveLogger and CreateLogger search before they call it.
CLogger* CLogFactory::AddLogger(std::unique_ptr<CLogger> logger) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CLogger* raw = logger.get();
  if (raw) m_loggers.push_back(std::move(logger));
  return raw;
}

// An index out of range gives the root, never null, so a loop has to end by GetLoggerCount.
CLogger* CLogFactory::GetLoggerAt(int index) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (index < 0 || index >= static_cast<int>(m_loggers.size())) return &m_root;
  return m_loggers[static_cast<size_t>(index)].get();
}

int CLogFactory::GetLoggerCount() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return static_cast<int>(m_loggers.size());
}

BOOL CLogFactory::IsRootLogger(CLogger* logger) {
  return (logger && cstr::EqualsNoCase(logger->GetName(), m_root.GetName())) ? TRUE : FALSE;
}

// An existing logger is returned unchanged, and level and additivity are then ignored. A new one
// starts without appenders, unlike one from GetLogger, which copies its parent's.
CLogger* CLogFactory::CreateLogger(const char* name, int level, BOOL additivity) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (const auto& logger : m_loggers) {
    if (logger->HasName(name)) return logger.get();
  }
  return AddLogger(std::make_unique<CLogger>(name, level, additivity));
}

CAppenderSkeleton* CLogFactory::FindAppender(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (CAppenderSkeleton* appender : m_appenders) {
    if (cstr::EqualsNoCase(appender->GetName(), name ? name : "")) return appender;
  }
  return nullptr;
}

// An index out of range yields the shared placeholder, never null; FindAppender is the call that
// tells whether a name is listed.
CAppenderSkeleton* CLogFactory::GetAppender(int index) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (index < 0 || index >= static_cast<int>(m_appenders.size())) return &m_placeholder;
  return m_appenders[static_cast<size_t>(index)];
}

CAppenderSkeleton* CLogFactory::GetAppender(const char* name) {
  CAppenderSkeleton* appender = FindAppender(name);
  return appender ? appender : &m_placeholder;
}

int CLogFactory::GetAppenderCount() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return static_cast<int>(m_appenders.size());
}

// Lists an appender without taking ownership. If its name is already listed, that appender is
// returned and the given one is neither listed nor started, so callers must go on with the return
// value.
CAppenderSkeleton* CLogFactory::AddAppender(CAppenderSkeleton* appender, BOOL start) {
  if (appender == nullptr) return nullptr;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (CAppenderSkeleton* listed = FindAppender(appender->GetName())) return listed;
    m_appenders.push_back(appender);
  }
  // Start runs after this method has released its lock, so a slow start need not hold up other
  // users of the factory.
  if (start) {
    std::string error;
    appender->Start(error);
  }
  return appender;
}

// Only takes the appender off the list. It is not stopped, loggers that refer to it keep doing so,
// and one made by CreateAppender stays owned by the factory.
BOOL CLogFactory::RemoveAppender(CAppenderSkeleton* appender) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (auto it = m_appenders.begin(); it != m_appenders.end(); ++it) {
    if (*it == appender) {
      m_appenders.erase(it);
      return TRUE;
    }
  }
  SetError("Appender '%s' not found in factory", appender ? appender->GetName() : "");
  return FALSE;
}

CAppenderSkeleton* CLogFactory::CreateAppender(const char* className, const char* name, int threshold) {
  EnsureStandardClasses();
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // A listed name wins over className: the existing appender is returned even if its class
  // differs.
  if (CAppenderSkeleton* listed = FindAppender(name)) return listed;
  LogAppenderMaker maker = AppenderClasses().Find(className ? className : "");
  std::unique_ptr<CAppenderSkeleton> appender = maker ? maker(name, threshold) : nullptr;
  if (!appender) {
    SetError("Appender class '%s' not supported", className ? className : "");
    return nullptr;
  }
  appender->SetOwnedByFactory(TRUE);
  CAppenderSkeleton* raw = appender.get();
  // m_ownedAppenders holds the lifetime, while m_appenders is what searches, start and stop go
  // through. The new appender is not started here.
  m_ownedAppenders.push_back(std::move(appender));
  m_appenders.push_back(raw);
  return raw;
}

// Layouts are not looked up by name, so each successful call creates a new one, which the factory
// keeps until its own end.
CLayoutSkeleton* CLogFactory::CreateLayout(const char* className) {
  EnsureStandardClasses();
  LogLayoutMaker maker = LayoutClasses().Find(className ? className : "");
  std::unique_ptr<CLayoutSkeleton> layout = maker ? maker() : nullptr;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (!layout) {
    SetError("Layout class '%s' not supported", className ? className : "");
    return nullptr;
  }
  CLayoutSkeleton* raw = layout.get();
  m_layouts.push_back(std::move(layout));
  return raw;
}

// Working on a copy lets Start and Stop run without this lock and lets the list change during
// their loops.
std::vector<CAppenderSkeleton*> CLogFactory::SnapshotAppenders() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_appenders;
}

// Goes on after a failure, so one bad appender does not keep the rest from starting; two failures
// give two lines in errors and the result FALSE.
BOOL CLogFactory::StartAppenders(std::string& errors) {
  errors.clear();
  for (CAppenderSkeleton* appender : SnapshotAppenders()) {
    if (!appender->IsAutoStart()) continue;
    std::string error;
    if (!appender->Start(error)) {
      if (!errors.empty()) errors += "\n";
      errors += StrFormat("Unable to start appender '%s' (%s)", appender->GetName(), error.c_str());
    }
  }
  return errors.empty() ? TRUE : FALSE;
}

// Ignores the auto-start flag, so appenders started by hand are stopped too.
BOOL CLogFactory::StopAppenders(std::string& errors) {
  errors.clear();
  for (CAppenderSkeleton* appender : SnapshotAppenders()) {
    std::string error;
    if (!appender->Stop(error)) {
      if (!errors.empty()) errors += "\n";
      errors += StrFormat("Unable to stop appender '%s' (%s)", appender->GetName(), error.c_str());
    }
  }
  return errors.empty() ? TRUE : FALSE;
}

// A plain text comparison: "A.B" also matches "A.Bc". The root is not in m_loggers and keeps its
// level.
void CLogFactory::SetLevelByPrefix(const char* prefix, int level, int) {
  std::string p = prefix ? prefix : "";
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (const auto& logger : m_loggers) {
    if (cstr::StartsWithNoCase(logger->GetName(), p) && logger->GetLevel() != level) logger->SetLevel(level);
  }
}

// Replaces the previous text, cut to 4999 characters. Successful calls do not clear it, so it says
// something only right after a failure.
void CLogFactory::SetError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = StrFormatV(format, args);
  va_end(args);
  if (text.size() > 4999) text.resize(4999);
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_errorText = std::move(text);
}

// Returns a copy, because another thread may replace the text once the lock is released.
std::string CLogFactory::GetErrorText() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_errorText;
}

std::string CLogFactory::GetConfigurationReport() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_configurationReport;
}

void CLogFactory::SetConfigurationReport(const std::string& report) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_configurationReport = report;
}

std::string CLogFactory::GetConfigurationFile() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_configurationFile;
}

void CLogFactory::SetConfigurationFile(const std::string& file) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_configurationFile = file;
}

namespace {

const char* LayoutClassOf(CAppenderSkeleton* appender) {
  CLayoutSkeleton* layout = appender->GetLayout();
  return layout ? layout->GetClassName() : "[NoLayout]";
}

}  // namespace

// Lists every registered appender, even one that no logger uses, and leaves out the root.
// GetLoggersReport instead begins with the root and shows appenders only under the loggers they
// are attached to.
std::string CLogFactory::GetFactoryReport() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string out = StrFormat("Loggers(%u):\r\n-----------\r\n", static_cast<unsigned>(m_loggers.size()));
  for (const auto& logger : m_loggers) {
    out += StrFormat("Logger: %s, threshold:%s, additivity:%s\r\n", logger->GetName(),
                     LogLevelToName(logger->GetLevel()), logger->GetAdditivity() ? "yes" : "no");
    for (int i = 0; i < logger->GetAppenderCount(); ++i) {
      out += StrFormat("      appender-ref: %s\r\n", logger->GetAppenderName(i));
    }
  }
  out += StrFormat("Appenders(%u):\r\n-------------\r\n", static_cast<unsigned>(m_appenders.size()));
  for (CAppenderSkeleton* appender : m_appenders) {
    out += StrFormat("Appender name: %s, class:%s, threshold:%s, layout:%s\r\n", appender->GetName(),
                     appender->GetClassName(), LogLevelToName(appender->GetThreshold()), LayoutClassOf(appender));
  }
  return out;
}

std::string CLogFactory::GetLoggersReport() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::vector<CLogger*> loggers{&m_root};
  for (const auto& logger : m_loggers) loggers.push_back(logger.get());
  std::string out;
  for (CLogger* logger : loggers) {
    out += StrFormat("Logger:%s, threshold:%s, additivity:%s\r\n", logger->GetName(),
                     LogLevelToName(logger->GetLevel()), logger->GetAdditivity() ? "yes" : "no");
    for (int i = 0; i < logger->GetAppenderCount(); ++i) {
      CAppenderSkeleton* appender = logger->GetAppender(i);
      if (appender == nullptr) continue;
      out += StrFormat("   Appender(%u):%s, class:%s, layout:%s, params:%s\r\n", static_cast<unsigned>(i + 1),
                       appender->GetName(), appender->GetClassName(), LayoutClassOf(appender),
                       appender->GetAppenderParams().c_str());
    }
  }
  return out;
}
