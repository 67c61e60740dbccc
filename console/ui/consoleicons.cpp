#include "console/ui/consoleicons.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "console/ui/fleettreeicons.h"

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

void DrawVariable(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(30, 70, 160)));
  dc.SetBrush(wxBrush(wxColour(110, 160, 235)));
  dc.DrawRoundedRectangle(2 * s / 16, 4 * s / 16, 12 * s / 16, 8 * s / 16, 2);
  dc.SetPen(wxPen(*wxWHITE, 1));
  dc.DrawLine(5 * s / 16, 7 * s / 16, 11 * s / 16, 7 * s / 16);
  dc.DrawLine(5 * s / 16, 9 * s / 16, 11 * s / 16, 9 * s / 16);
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

// A sheet with lines and a red seal.
void DrawCertificate(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(110, 110, 110)));
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(s / 16, 2 * s / 16, 14 * s / 16, 10 * s / 16);
  dc.SetPen(wxPen(wxColour(120, 140, 170)));
  dc.DrawLine(3 * s / 16, 5 * s / 16, 13 * s / 16, 5 * s / 16);
  dc.DrawLine(3 * s / 16, 7 * s / 16, 9 * s / 16, 7 * s / 16);
  dc.SetPen(wxPen(wxColour(150, 20, 20)));
  dc.SetBrush(wxBrush(wxColour(210, 40, 40)));
  dc.DrawCircle(11 * s / 16, 11 * s / 16, 3 * s / 16);
}

// A globe.
void DrawWebSite(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(20, 80, 150)));
  dc.SetBrush(wxBrush(wxColour(90, 160, 230)));
  dc.DrawCircle(s / 2, s / 2, 7 * s / 16);
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawEllipse(5 * s / 16, s / 16, 6 * s / 16, 14 * s / 16);
  dc.DrawLine(s / 16, s / 2, 15 * s / 16, s / 2);
}

}  // namespace

wxBitmap LoadConsoleIcon(int resourceId, int size) {
  // The fleet tree's icons (groups, templates, terminal states) are drawn
  // once, by the fleet tree's module, at 16 pixels; other sizes scale them.
  if (IsFleetTreeIcon(resourceId)) {
    wxBitmap icon = FleetTreeIcon(resourceId);
    if (size == icon.GetWidth()) return icon;
    return wxBitmap(icon.ConvertToImage().Scale(size, size, wxIMAGE_QUALITY_NEAREST));
  }
  wxBitmap bitmap(size, size, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(kMaskColour));
    dc.Clear();
    switch (resourceId) {
      case IDI_APPLICATION_ICON: DrawApplication(dc, size); break;
      case IDI_NAMESPACE: DrawFolder(dc, size, wxColour(140, 190, 240), wxColour(60, 110, 180)); break;
      case IDI_VARIABLE: DrawVariable(dc, size); break;
      case IDI_CERTIFICATE: DrawCertificate(dc, size); break;
      case IDI_WEB_SITE: DrawWebSite(dc, size); break;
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
