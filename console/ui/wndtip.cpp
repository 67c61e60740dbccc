/*
 * Shows a note in its own top-level frame and keeps the frame's size and place in step with its
 * settings. Text is split into m_lines, Measure sizes the lines and the frame, Position places it,
 * and Paint draws from the same m_lines. Settings may be given before Create, which applies them;
 * until then there is no window and nothing to lay out. Measure puts the frame above the anchor
 * and Position may then move it elsewhere, so Position has to come second.
 */
#include "console/ui/wndtip.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <memory>

CWndTip::CWndTip()
    : m_back(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK)),
      m_textColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT)),
      m_font(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {
  // The timer only hides the frame, which stays alive for a later Show.
  m_hideTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    m_hideTimer.Stop();
    Show(false);
  });
}

CWndTip::~CWndTip() {
  // Destroy may delete the frame only later, from the event loop, so the timer is stopped and the
  // alive flag lowered before the frame is let go. The frame has no parent that would delete it.
  m_hideTimer.Stop();
  *m_alive = false;
  if (m_window) {
    m_window->Hide();
    m_window->Destroy();
  }
}

// The anchor may be null, in which case only Position places the frame. The border is fixed by the
// style here, so SetNoBorder must be called before. The frame stays hidden until Show.
bool CWndTip::Create(wxWindow* anchor) {
  m_anchor = anchor;
  long style = wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW | wxFRAME_SHAPED |
               (m_noBorder ? wxBORDER_NONE : wxBORDER_SIMPLE);
  m_window = new wxFrame(nullptr, wxID_ANY, "WndTip Window", wxPoint(0, 0), wxSize(1, 1), style);
  // wxAutoBufferedPaintDC requires this style, and with it nothing erases the background before
  // Paint does.
  m_window->SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The window goes some time after the tip: a late paint finds it gone.
  std::weak_ptr<bool> alive = m_alive;
  wxFrame* window = m_window;
  m_window->Bind(wxEVT_PAINT, [this, alive, window](wxPaintEvent&) {
    auto live = alive.lock();
    if (live && *live) {
      Paint();
    } else {
      // A paint handler must create a wxPaintDC even when it draws nothing; otherwise Windows
      // keeps the area invalid and sends paint events again and again.
      wxPaintDC dc(window);
    }
  });
  m_lines = SplitTipLines(m_text);
  Measure();
  Position();
  return true;
}

bool CWndTip::IsShown() const { return m_window && m_window->IsShown(); }

void CWndTip::SetText(const std::string& text) {
  if (text == m_text) return;
  m_text = text;
  if (!m_window) return;
  m_lines = SplitTipLines(m_text);
  Measure();
  Position();
}

void CWndTip::SetMargins(int x, int y) {
  m_marginX = x;
  m_marginY = y;
  if (!m_window) return;
  Measure();
  Position();
  m_window->Refresh();
}

void CWndTip::SetPosition(int x, int y) {
  m_x = x;
  m_y = y;
  if (!m_window) return;
  Measure();
  Position();
  m_window->Refresh();
}

void CWndTip::SetPositionMode(int mode) {
  m_mode = mode;
  Position();
}

void CWndTip::SetAlignment(int alignment) {
  m_alignment = alignment;
  Measure();
}

// Copies text, look and placement, but not the anchor, the window or a running hide timer. The
// copied border setting shows only in a window created afterwards.
void CWndTip::CopyFrom(const CWndTip& other) {
  m_text = other.m_text;
  m_back = other.m_back;
  m_textColour = other.m_textColour;
  m_font = other.m_font;
  m_mode = other.m_mode;
  m_alignment = other.m_alignment;
  m_marginX = other.m_marginX;
  m_marginY = other.m_marginY;
  m_x = other.m_x;
  m_y = other.m_y;
  m_noBorder = other.m_noBorder;
  m_lineSpacing = other.m_lineSpacing;
  if (!m_window) return;
  m_lines = SplitTipLines(m_text);
  Measure();
  Position();
  m_window->Refresh();
}

void CWndTip::Measure() {
  if (!m_window) return;
  wxClientDC dc(m_window);
  dc.SetFont(m_font);
  for (TipLine& line : m_lines) {
    // An empty line is measured as one space so that it keeps its height, while its width counts
    // as 0.
    wxSize extent = dc.GetTextExtent(wxString::FromUTF8(line.text.empty() ? " " : line.text));
    line.width = line.text.empty() ? 0 : extent.x;
    line.textHeight = extent.y;
  }
  TipSize size = LayoutTipLines(m_lines, m_alignment, m_lineSpacing, m_marginX, m_marginY);
  m_window->SetClientSize(size.width, size.height);
  if (m_anchor) {
    wxRect anchor = m_anchor->GetScreenRect();
    // The size is read after SetClientSize and includes the border, so the frame's lower edge
    // meets the anchor's top. An anchor at y 500 and a frame 40 high give y 460.
    m_window->Move(anchor.x, anchor.y - m_window->GetSize().y);
  }
  m_window->Refresh();
}

void CWndTip::Position() {
  if (!m_window) return;
  wxRect screen = wxDisplay(static_cast<unsigned>(0)).GetGeometry();
  wxSize size = m_window->GetSize();
  int left = 0;
  int top = 0;
  // The result is relative to the first display, so that display's origin is added. When
  // TipPosition returns false, the frame stays where Measure put it.
  if (TipPosition(m_mode, screen.width, screen.height, size.x, size.y, m_x, m_y, &left, &top)) {
    m_window->Move(screen.x + left, screen.y + top);
  }
}

void CWndTip::Show(bool show, int delayMs) {
  if (!m_window) return;
  if (!show) {
    m_window->Hide();
    return;
  }
  m_window->ShowWithoutActivating();
  if (m_anchor) {
    wxRect anchor = m_anchor->GetScreenRect();
    m_window->Move(anchor.x, anchor.y - m_window->GetSize().y);
  }
  // Restarting replaces an earlier deadline; a delay of 0 leaves the timer untouched.
  if (delayMs != 0) {
    m_hideTimer.Stop();
    m_hideTimer.StartOnce(delayMs);
  }
  Measure();
  Position();
  m_window->Refresh();
  // Update paints at once, so the tip appears even if the caller goes on to block the event loop.
  m_window->Update();
}

// Relies on the offsets and heights of the last Measure, so m_lines must not be replaced without
// measuring again.
void CWndTip::Paint() {
  wxAutoBufferedPaintDC dc(m_window);
  dc.SetBackground(wxBrush(m_back));
  dc.Clear();
  dc.SetFont(m_font);
  dc.SetTextForeground(m_textColour);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  int y = m_marginY;
  for (const TipLine& line : m_lines) {
    dc.DrawText(wxString::FromUTF8(line.text), line.x + m_marginX + 2, y);
    y += line.height;
  }
}
