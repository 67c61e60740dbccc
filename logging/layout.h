// Layouts: turn one log event into the text an appender writes, with an
// optional header (written when the appender opens) and footer (when it
// closes). Layouts are created by class name through the log factory and
// configured with SetParam (names case-insensitive).
#pragma once

#include <string>

#include "logging/loglevel.h"
#include "platform/wintypes.h"

class CLayoutSkeleton {
 public:
  CLayoutSkeleton() = default;
  CLayoutSkeleton(const CLayoutSkeleton&) = delete;
  CLayoutSkeleton& operator=(const CLayoutSkeleton&) = delete;
  virtual ~CLayoutSkeleton() = default;

  virtual const char* GetClassName() const { return "SkeletonLayout"; }
  virtual BOOL SetParam(const char* name, const char* value);
  virtual std::string GetParam(const char* name);
  // `out` receives the header; FALSE when there is none.
  virtual BOOL GetHeader(std::string& out, const char* appenderClass, const char* appenderName);
  virtual BOOL GetFooter(std::string& out, const char* appenderClass, const char* appenderName);
  // FALSE when the event cannot be formatted (the appender then writes nothing).
  virtual BOOL Format(CLoggingEvent* event, std::string& out);
};

// Message + "\r\n".
class CBasicLayout : public CLayoutSkeleton {
 public:
  const char* GetClassName() const override { return "BasicLayout"; }
  BOOL Format(CLoggingEvent* event, std::string& out) override;
};

// Level name + " - " + message + "\r\n".
class CSimpleLayout : public CLayoutSkeleton {
 public:
  const char* GetClassName() const override { return "SimpleLayout"; }
  BOOL Format(CLoggingEvent* event, std::string& out) override;
};

// The empty text for every event.
class CNullLayout : public CLayoutSkeleton {
 public:
  const char* GetClassName() const override { return "NullLayout"; }
  BOOL Format(CLoggingEvent* event, std::string& out) override;
};

// printf-like conversion pattern: %d{datepattern} %p %c{n} %m %n %N %t %r %a
// %b %M %O %u %R, "%%", with "-width" / "width" modifiers; "\n", "\N" and
// "\\" escapes.
class CPatternLayout : public CLayoutSkeleton {
 public:
  static constexpr const char* kDefaultPattern = "%-5p - %m%n";

  CPatternLayout() : m_pattern(kDefaultPattern) {}
  explicit CPatternLayout(const char* pattern) : m_pattern(pattern ? pattern : "") {}

  const char* GetClassName() const override { return "PatternLayout"; }
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  BOOL Format(CLoggingEvent* event, std::string& out) override;

 protected:
  std::string m_pattern;
};

// A pattern layout whose header is the "Header" line.
class CCSVLayout : public CPatternLayout {
 public:
  const char* GetClassName() const override { return "CSVLayout"; }
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  BOOL GetHeader(std::string& out, const char* appenderClass, const char* appenderName) override;

 private:
  std::string m_header;
};

// A whole HTML page: the head as header, one table row per event, the page
// end as footer. Category and message are HTML-escaped.
class CHTMLLayout : public CLayoutSkeleton {
 public:
  static constexpr const char* kDefaultTitle = "Log4Cpp logging report";

  const char* GetClassName() const override { return "HTMLLayout"; }
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  BOOL GetHeader(std::string& out, const char* appenderClass, const char* appenderName) override;
  BOOL GetFooter(std::string& out, const char* appenderClass, const char* appenderName) override;
  BOOL Format(CLoggingEvent* event, std::string& out) override;

 private:
  std::string m_title = kDefaultTitle;
};
