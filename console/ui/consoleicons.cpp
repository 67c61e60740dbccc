#include "console/ui/consoleicons.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

namespace {

// The background that becomes transparent.
const wxColour kMaskColour(255, 0, 255);

void DrawFolder(wxDC& dc, int s, const wxColour& body, const wxColour& edge) {
  dc.SetPen(wxPen(edge));
  dc.SetBrush(wxBrush(edge));
  dc.DrawRectangle(s / 16, 3 * s / 16, 6 * s / 16, 3 * s / 16);
  dc.SetBrush(wxBrush(body));
  dc.DrawRectangle(s / 16, 5 * s / 16, 14 * s / 16, 9 * s / 16);
}

void DrawDocument(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(90, 90, 90)));
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(3 * s / 16, s / 16, 10 * s / 16, 14 * s / 16);
  dc.SetPen(wxPen(wxColour(40, 90, 200)));
  for (int y = 4; y <= 12; y += 3) dc.DrawLine(5 * s / 16, y * s / 16, 11 * s / 16, y * s / 16);
}

void DrawVariable(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(30, 70, 160)));
  dc.SetBrush(wxBrush(wxColour(110, 160, 235)));
  dc.DrawRoundedRectangle(2 * s / 16, 4 * s / 16, 12 * s / 16, 8 * s / 16, 2);
  dc.SetPen(wxPen(*wxWHITE, 1));
  dc.DrawLine(5 * s / 16, 7 * s / 16, 11 * s / 16, 7 * s / 16);
  dc.DrawLine(5 * s / 16, 9 * s / 16, 11 * s / 16, 9 * s / 16);
}

// A monitor whose screen shows the terminal's state.
void DrawTerminal(wxDC& dc, int s, const wxColour& screen, int mark) {
  dc.SetPen(wxPen(wxColour(50, 50, 50)));
  dc.SetBrush(wxBrush(wxColour(70, 70, 70)));
  dc.DrawRectangle(s / 16, s / 16, 14 * s / 16, 10 * s / 16);
  dc.DrawRectangle(6 * s / 16, 11 * s / 16, 4 * s / 16, 2 * s / 16);
  dc.DrawRectangle(3 * s / 16, 13 * s / 16, 10 * s / 16, 2 * s / 16);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(screen));
  dc.DrawRectangle(2 * s / 16, 2 * s / 16, 12 * s / 16, 8 * s / 16);
  dc.SetPen(wxPen(*wxWHITE, s >= 32 ? 2 : 1));
  const int cx = 8 * s / 16, cy = 6 * s / 16;
  switch (mark) {
    case 1:  // up: an arrow
      dc.DrawLine(cx, cy - 3, cx, cy + 3);
      dc.DrawLine(cx - 3, cy, cx, cy - 3);
      dc.DrawLine(cx + 3, cy, cx, cy - 3);
      break;
    case 2:  // error: a cross
      dc.DrawLine(cx - 3, cy - 3, cx + 4, cy + 4);
      dc.DrawLine(cx + 3, cy - 3, cx - 4, cy + 4);
      break;
    case 3:  // new: a star
      dc.DrawLine(cx - 3, cy, cx + 4, cy);
      dc.DrawLine(cx, cy - 3, cx, cy + 4);
      dc.DrawLine(cx - 2, cy - 2, cx + 3, cy + 3);
      dc.DrawLine(cx + 2, cy - 2, cx - 3, cy + 3);
      break;
    case 4:  // busy: an hourglass
      dc.DrawLine(cx - 3, cy - 3, cx + 4, cy - 3);
      dc.DrawLine(cx - 3, cy + 3, cx + 4, cy + 3);
      dc.DrawLine(cx - 3, cy - 3, cx + 3, cy + 3);
      dc.DrawLine(cx + 3, cy - 3, cx - 3, cy + 3);
      break;
    case 5:  // modified: a pencil stroke
      dc.DrawLine(cx - 4, cy + 3, cx + 4, cy - 3);
      break;
    case 6:  // ping: a wave
      dc.DrawArc(cx + 3, cy + 2, cx - 3, cy + 2, cx, cy + 2);
      break;
    default: break;
  }
}

void DrawApplication(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(20, 60, 130)));
  dc.SetBrush(wxBrush(wxColour(40, 100, 190)));
  dc.DrawRoundedRectangle(1, 1, s - 2, s - 2, s / 6);
  wxFont font(wxFontInfo(s / 2).Bold());
  dc.SetFont(font);
  dc.SetTextForeground(*wxWHITE);
  const wxSize text = dc.GetTextExtent("H");
  dc.DrawText("H", (s - text.x) / 2, (s - text.y) / 2);
}

}  // namespace

wxBitmap LoadConsoleIcon(int resourceId, int size) {
  wxBitmap bitmap(size, size, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(kMaskColour));
    dc.Clear();
    switch (resourceId) {
      case IDI_APPLICATION_ICON: DrawApplication(dc, size); break;
      case IDI_GROUP: DrawFolder(dc, size, wxColour(245, 200, 80), wxColour(190, 140, 30)); break;
      case IDI_NAMESPACE: DrawFolder(dc, size, wxColour(140, 190, 240), wxColour(60, 110, 180)); break;
      case IDI_TEMPLATE: DrawDocument(dc, size); break;
      case IDI_VARIABLE: DrawVariable(dc, size); break;
      case IDI_TERMINAL_CONFIG_AVAILABLE: DrawTerminal(dc, size, wxColour(40, 160, 60), 0); break;
      case IDI_TERMINAL_CONFIG_UNAVAILABLE: DrawTerminal(dc, size, wxColour(150, 150, 150), 0); break;
      case IDI_TERMINAL_NEW: DrawTerminal(dc, size, wxColour(220, 170, 0), 3); break;
      case IDI_TERMINAL_BUSY: DrawTerminal(dc, size, wxColour(230, 120, 20), 4); break;
      case IDI_TERMINAL_MODIFIED: DrawTerminal(dc, size, wxColour(40, 90, 200), 5); break;
      case IDI_TERMINAL_UP: DrawTerminal(dc, size, wxColour(20, 140, 40), 1); break;
      case IDI_TERMINAL_ERROR: DrawTerminal(dc, size, wxColour(200, 30, 30), 2); break;
      case IDI_TERMINAL_PING: DrawTerminal(dc, size, wxColour(0, 160, 170), 6); break;
      default:
        dc.SetBrush(*wxGREY_BRUSH);
        dc.DrawRectangle(2, 2, size - 4, size - 4);
        break;
    }
  }
  bitmap.SetMask(new wxMask(bitmap, kMaskColour));
  return bitmap;
}

std::unique_ptr<wxImageList> MakeConsoleImageList(std::initializer_list<int> resourceIds) {
  auto images = std::make_unique<wxImageList>(16, 16, true, static_cast<int>(resourceIds.size()));
  for (int id : resourceIds) images->Add(LoadConsoleIcon(id, 16));
  return images;
}
