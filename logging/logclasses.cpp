// The appender and layout classes that a logging configuration can name.
#include "logging/fileappender.h"
#include "logging/layout.h"
#include "logging/logfactory.h"

namespace {

template <typename T>
std::unique_ptr<CAppenderSkeleton> MakeAppender(const char* name, int threshold) {
  return std::make_unique<T>(name, threshold);
}

template <typename T>
std::unique_ptr<CLayoutSkeleton> MakeLayout() {
  return std::make_unique<T>();
}

}  // namespace

void RegisterStandardLogClasses() {
  RegisterLogAppenderClass("DailyFileAppender", &MakeAppender<CDailyFileAppender>);
  RegisterLogAppenderClass("DailyRollingFileAppender", &MakeAppender<CDailyRollingFileAppender>);
  RegisterLogAppenderClass("FileAppender", &MakeAppender<CFileAppender>);
  RegisterLogAppenderClass("RollingFileAppender", &MakeAppender<CRollingFileAppender>);

  RegisterLogLayoutClass("BasicLayout", &MakeLayout<CBasicLayout>);
  RegisterLogLayoutClass("CSVLayout", &MakeLayout<CCSVLayout>);
  RegisterLogLayoutClass("HTMLLayout", &MakeLayout<CHTMLLayout>);
  RegisterLogLayoutClass("NullLayout", &MakeLayout<CNullLayout>);
  RegisterLogLayoutClass("PatternLayout", &MakeLayout<CPatternLayout>);
  RegisterLogLayoutClass("SimpleLayout", &MakeLayout<CSimpleLayout>);
}
