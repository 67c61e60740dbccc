/*
 * Sends each kind of append down one path: the printf-style methods format their text and hand it
 * to Append, which reads the whole text back, adds the new part, writes everything again and
 * scrolls to the end. The cost of an append therefore grows with the text already shown. Both
 * constructors go through Init, so the handlers are bound before a window exists. The timer serves
 * the scroll that ScheduleScroll marks.
 */
#include "console/ui/logbox.h"

#include <cstdarg>

#include "commonlib/base/strformat.h"
#include "console/ui/rules/logboxtext.h"

namespace {

// Declared apart from its definition because GCC takes no trailing attribute on a definition. The
// 0 says that the arguments are a va_list, so only the format itself is checked.
std::string Formatted(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
std::string Formatted(const char* format, va_list args) {
  return LogBoxCutFormatted(StrFormatV(format ? format : "", args));
}

}  // namespace

CLogBox::CLogBox() { Init(); }

CLogBox::CLogBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  Init();
  Create(parent, id, pos, size, style);
}

bool CLogBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  return wxTextCtrl::Create(parent, id, wxEmptyString, pos, size, style | wxTE_MULTILINE);
}

void CLogBox::Init() {
  m_timer.SetOwner(this);
  Bind(wxEVT_CHAR, &CLogBox::OnChar, this);
  Bind(wxEVT_TIMER, &CLogBox::OnTimer, this);
}

CLogBox::~CLogBox() { m_timer.Stop(); }

std::string CLogBox::GetText() const {
  if (!GetHandle()) return std::string();
  return GetValue().utf8_string();
}

void CLogBox::SetText(const char* text) {
  if (!GetHandle()) return;
  // ChangeValue, unlike SetValue, sends no text event, so log output does not look like an edit.
  ChangeValue(wxString::FromUTF8(text ? text : ""));
}

int CLogBox::ScrollToEnd() {
  if (!GetHandle()) return 0;
  const int lines = GetNumberOfLines();
  ShowPosition(GetLastPosition());
  return lines > 0 ? 1 : 0;
}

int CLogBox::Append(const char* text, bool convertLineEnds) {
  const std::string old = GetText();
  SetText((old + LogBoxAddition(text ? text : "", convertLineEnds)).c_str());
  return ScrollToEnd();
}

int CLogBox::AppendTimedLine(const char* text) {
  Printf("%s ", LogBoxTimeStamp().c_str());
  // The text goes in as an argument, never as the format: a "%d" in it is shown as it stands.
  Printf("%s", text ? text : "");
  return Printf("\n");
}

int CLogBox::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  return Append(text.c_str(), true);
}

int CLogBox::PrintfTimed(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The stamp is appended apart from this text, so it takes nothing from the length the text is
  // cut to.
  const std::string text = Formatted(format, args);
  va_end(args);
  Printf("%s ", LogBoxTimeStamp().c_str());
  return Append(text.c_str(), true);
}

int CLogBox::PrintfLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  Append(text.c_str(), true);
  return Printf("\n");
}

int CLogBox::PrintfTimedLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Formatted(format, args);
  va_end(args);
  Printf("%s ", LogBoxTimeStamp().c_str());
  Append(text.c_str(), true);
  return Printf("\n");
}

std::string CLogBox::GetHandleText() const { return LogBoxHandleText(reinterpret_cast<std::uintptr_t>(GetHandle())); }

void CLogBox::ScheduleScroll(int milliseconds) {
  m_scrollPending = true;
  // Starting a running timer restarts it: a second call before the tick postpones the one scroll.
  m_timer.StartOnce(milliseconds);
}

void CLogBox::OnChar(wxKeyEvent& event) {
  // Typed characters are swallowed; keys without a character (the
  // navigation keys) go on to the control.
  if (LogBoxLetsCharThrough(static_cast<int>(event.GetUnicodeKey()))) event.Skip();
}

void CLogBox::OnTimer(wxTimerEvent&) {
  if (m_scrollPending) {
    ScrollToEnd();
    m_scrollPending = false;
  }
  m_timer.Stop();
}
