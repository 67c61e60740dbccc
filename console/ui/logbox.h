// CLogBox: a multi-line text control that shows log text as it is written.
// A program appends lines to it, plain or printf-style, with or without a
// time stamp ("YYYY/MM/DD hh:mm:ss "); appends put a "\r" before every "\n"
// and scroll to the last line. Typed characters do not reach the text; the
// navigation keys keep working. A program that wants the scroll delayed
// marks it pending with ScheduleScroll; the timer then scrolls once and
// stops. For the GUI thread only.
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <string>

class CLogBox : public wxTextCtrl {
 public:
  // Not created yet: every operation that needs the window does nothing.
  CLogBox();
  CLogBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
          long style = 0);
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0);
  ~CLogBox() override;

  // The whole text ("" without a window); replaces it.
  std::string GetText() const;
  void SetText(const char* text);
  void Clear() override { SetText(""); }
  // Appends the text (with `convertLineEnds`, "\r" before every "\n") and
  // scrolls to the last line; non-zero when it scrolled.
  int Append(const char* text, bool convertLineEnds);
  int AppendTimedLine(const char* text);
  // The formatted text (cut to its first 1999 bytes), appended with the
  // line-end conversion; the timed forms put the time stamp and a blank
  // first, the line forms a "\n" after.
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int PrintfTimed(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int PrintfLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int PrintfTimedLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // "LogBoxHandle:%08lX" of the control's window handle.
  std::string GetHandleText() const;

  // Marks a scroll to the end as pending and starts the timer that does it
  // after `milliseconds`.
  void ScheduleScroll(int milliseconds);
  bool IsScrollPending() const { return m_scrollPending; }

 private:
  void Init();
  int ScrollToEnd();
  void OnChar(wxKeyEvent& event);
  void OnTimer(wxTimerEvent& event);

  wxTimer m_timer;
  bool m_scrollPending = false;
};
