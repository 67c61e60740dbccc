// The appender and layout classes that a logging configuration can name.
#include "logging/consoleappender.h"
#include "logging/editwindowappender.h"
#include "logging/eventlogappender.h"
#include "logging/fileappender.h"
#include "logging/layout.h"
#include "logging/logfactory.h"
#include "logging/udpappender.h"

namespace {

// Each instantiation is one maker for the class table: T must derive from CAppenderSkeleton and
// have a constructor taking name and threshold. The caller receives ownership; nothing is listed
// or started here.
template <typename T>
std::unique_ptr<CAppenderSkeleton> MakeAppender(const char* name, int threshold) {
  return std::make_unique<T>(name, threshold);
}

// Layouts are made without a name or threshold, so T needs a constructor that can be called
// without arguments.
template <typename T>
std::unique_ptr<CLayoutSkeleton> MakeLayout() {
  return std::make_unique<T>();
}

}  // namespace

// EnsureStandardClasses calls this once, before the first lookup. Each string is what
// CreateAppender or CreateLayout is asked for, compared without case, and need not equal the C++
// name: "SlowResourceAppender" makes a CSlowResAppender.
void RegisterStandardLogClasses() {
  RegisterLogAppenderClass("DailyFileAppender", &MakeAppender<CDailyFileAppender>);
  RegisterLogAppenderClass("DailyRollingFileAppender", &MakeAppender<CDailyRollingFileAppender>);
  RegisterLogAppenderClass("FileAppender", &MakeAppender<CFileAppender>);
  RegisterLogAppenderClass("RollingFileAppender", &MakeAppender<CRollingFileAppender>);
  RegisterLogAppenderClass("ConsoleAppender", &MakeAppender<CConsoleAppender>);
  RegisterLogAppenderClass("SlowResourceAppender", &MakeAppender<CSlowResAppender>);
  RegisterLogAppenderClass("UDPConsoleAppender", &MakeAppender<CUDPConsoleAppender>);
  RegisterLogAppenderClass("UDPConsoleColorAppender", &MakeAppender<CUDPConsoleColorAppender>);
  RegisterLogAppenderClass("EventLogAppender", &MakeAppender<CEventLogAppender>);
  RegisterLogAppenderClass("EditWindowAppender", &MakeAppender<CEditWindowAppender>);
  RegisterLogAppenderClass("Win32DebugAppender", &MakeAppender<CWin32DebugAppender>);

  RegisterLogLayoutClass("BasicLayout", &MakeLayout<CBasicLayout>);
  RegisterLogLayoutClass("CSVLayout", &MakeLayout<CCSVLayout>);
  RegisterLogLayoutClass("HTMLLayout", &MakeLayout<CHTMLLayout>);
  RegisterLogLayoutClass("NullLayout", &MakeLayout<CNullLayout>);
  RegisterLogLayoutClass("PatternLayout", &MakeLayout<CPatternLayout>);
  RegisterLogLayoutClass("SimpleLayout", &MakeLayout<CSimpleLayout>);
}
