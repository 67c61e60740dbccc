// The edit window appender: appends each event's text to a read-only text
// control of the program's own window.
//
// The appender never touches the window: under its lock it only hands the
// text to the edit-window sink, which the GUI installs and which passes it on
// to the GUI thread. So a worker that logs never waits for the window's
// thread (which may itself be waiting to log). Without a sink (no GUI) the
// text is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "logging/appender.h"

// Receives the texts for edit controls, on the logging thread; must not block.
class CEditWindowSink {
 public:
  virtual ~CEditWindowSink() = default;
  virtual void Post(std::intptr_t window, const std::string& text, int maxLines, BOOL autoScroll) = 0;
};

void SetEditWindowSink(std::shared_ptr<CEditWindowSink> sink);
std::shared_ptr<CEditWindowSink> GetEditWindowSink();

// The control's new text: when maxLines is above 0 and the control's line
// count (line ends + 1) has reached it, the first line (up to and including
// its "\n") is dropped; then `text` is appended with every "\n" written as
// "\r\n". A maxLines of -1, 0 or below means no limit.
std::string EditWindowAppendText(const std::string& current, const std::string& text, int maxLines);

class CEditWindowAppender : public CAppenderSkeleton {
 public:
  CEditWindowAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold, APPENDER_KIND_EDITWINDOW) {}
  const char* GetClassName() const override { return "EditWindowAppender"; }
  std::string GetAppenderParams() override;
  // "HWND" (the control's handle as a signed decimal number), "MaxLines"
  // (-1: no limit), "AutoScroll" (boolean).
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  // Nothing to open and no header.
  BOOL Open(std::string& error) override;
  void Write(const std::string& text, CLoggingEvent* event) override;

  std::intptr_t GetWindow() const { return m_window; }
  int GetMaxLines() const { return m_maxLines; }
  BOOL GetAutoScroll() const { return m_autoScroll; }

 private:
  std::intptr_t m_window = 0;
  BOOL m_autoScroll = TRUE;
  int m_maxLines = -1;
};
