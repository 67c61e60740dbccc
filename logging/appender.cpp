/*
 * Provides the common behaviour of log appenders: starting and stopping a destination, turning an
 * event into text and handing the text to Write. Start and Stop wrap the virtual Open and Close
 * and keep the started flag, without which DoAppend refuses events. Write does nothing here, so a
 * derived class supplies the output. The lock is recursive, so overrides called under it may take
 * it again.
 */
#include "logging/appender.h"

#include "commonlib/base/cstringex.h"
#include "logging/loghelpers.h"

CAppenderSkeleton::CAppenderSkeleton()
    : CAppenderSkeleton("[NoAppenderName]", LOG_LEVEL_NOTSET, APPENDER_KIND_SKELETON) {}

CAppenderSkeleton::CAppenderSkeleton(const char* name, int threshold, int kind)
    : m_name(name ? name : ""), m_threshold(threshold), m_kind(kind) {}

CAppenderSkeleton::~CAppenderSkeleton() = default;

std::string CAppenderSkeleton::GetAppenderParams() { return "[GetAppenderParams not overloaded]"; }

// TRUE means the parameter was taken; FALSE lets a derived class try its own names.
BOOL CAppenderSkeleton::SetParam(const char* name, const char* value) {
  if (name == nullptr) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (cstr::EqualsNoCase(name, "Threshold")) {
    int level = LogLevelFromName(value);
    // An unknown level name leaves the old threshold in place.
    if (level == LOG_LEVEL_UNDEFINED) return FALSE;
    m_threshold.store(level);
    return TRUE;
  }
  if (cstr::EqualsNoCase(name, "Active")) {
    m_active.store(TextToBool(value));
    return TRUE;
  }
  if (cstr::EqualsNoCase(name, "AutoStart")) {
    m_autoStart.store(TextToBool(value));
    return TRUE;
  }
  return FALSE;
}

std::string CAppenderSkeleton::GetParam(const char*) { return std::string(); }

// The header goes straight to Write, because DoAppend would refuse it before the started flag is
// set. Having no layout or no header is not a failure.
BOOL CAppenderSkeleton::Open(std::string&) {
  std::string header;
  if (GetLayoutHeader(header)) Write(header, nullptr);
  return TRUE;
}

BOOL CAppenderSkeleton::Close(std::string&) {
  std::string footer;
  if (GetLayoutFooter(footer)) Write(footer, nullptr);
  return TRUE;
}

void CAppenderSkeleton::Write(const std::string&, CLoggingEvent*) {}

void CAppenderSkeleton::Flush() {}

// FALSE means not started or not formatted. The threshold and the active flag are not tested here.
BOOL CAppenderSkeleton::DoAppend(CLoggingEvent* event) {
  if (!m_started.load()) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string text;
  if (!FormatEvent(event, text)) return FALSE;
  Write(text, event);
  return TRUE;
}

BOOL CAppenderSkeleton::Start(std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  BOOL ok = Open(error) ? TRUE : FALSE;
  // A failed Open also clears the flag of an appender that was started before.
  m_started.store(ok);
  return ok;
}

BOOL CAppenderSkeleton::Stop(std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  BOOL ok = Close(error) ? TRUE : FALSE;
  // A failed Close leaves a started appender started (and a stopped one
  // stopped).
  if (ok) m_started.store(FALSE);
  return ok;
}

void CAppenderSkeleton::SetLayout(CLayoutSkeleton* layout) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_layout.store(layout);
}

// Without a layout, "disk full" becomes "disk full\n", while at the bare level it stays as it is.
// When RequiresLayout answers TRUE and no layout is set, the event is refused and nothing is
// written.
BOOL CAppenderSkeleton::FormatEvent(CLoggingEvent* event, std::string& out) {
  if (event->level == LOG_LEVEL_BARE) {
    out = event->message;
    return TRUE;
  }
  if (CLayoutSkeleton* layout = m_layout.load()) return layout->Format(event, out);
  if (RequiresLayout()) return FALSE;
  out = event->message + "\n";
  return TRUE;
}

BOOL CAppenderSkeleton::GetLayoutHeader(std::string& out) {
  CLayoutSkeleton* layout = m_layout.load();
  if (layout == nullptr) return FALSE;
  return layout->GetHeader(out, GetClassName(), GetName());
}

BOOL CAppenderSkeleton::GetLayoutFooter(std::string& out) {
  CLayoutSkeleton* layout = m_layout.load();
  if (layout == nullptr) return FALSE;
  return layout->GetFooter(out, GetClassName(), GetName());
}
