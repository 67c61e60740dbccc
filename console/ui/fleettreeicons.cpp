/*
 * Draws the tree pictures in memory, so no image files are loaded. FleetTreeIcon paints a 16 x 16
 * bitmap on a key-coloured background and then turns that colour into the transparency mask.
 * MakeFleetImageList calls it for a list of numbers, so an icon's index in the list is its
 * position in the caller's array. IsFleetTreeIcon repeats the case numbers of the drawing switch,
 * and the two lists must change together.
 */
#include "console/ui/fleettreeicons.h"

#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

namespace {

// Pixels of exactly this colour become transparent through the mask, so no picture may use it as a
// pen or brush colour.
const wxColour kTransparent(255, 0, 255);

// A small screen with a coloured face, the terminal's state.
void DrawTerminal(wxDC& dc, const wxColour& face) {
  // The pen and the last brush stay selected in the caller's dc, so a caller that draws more on
  // top sets its own first.
  dc.SetPen(wxPen(wxColour(60, 60, 60)));
  dc.SetBrush(wxBrush(face));
  dc.DrawRectangle(1, 2, 14, 10);
  dc.SetBrush(wxBrush(wxColour(90, 90, 90)));
  dc.DrawRectangle(6, 12, 4, 2);
  dc.DrawRectangle(4, 14, 8, 1);
}

}  // namespace

wxBitmap FleetTreeIcon(int resourceId) {
  wxBitmap bitmap(16, 16, 24);
  {
    // The inner block ends the dc's life before the mask is built, because a bitmap should not be
    // read or handed on while it is still selected into a memory dc.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(kTransparent));
    dc.Clear();
    switch (resourceId) {
      case 178: {  // Home: a house
        dc.SetPen(wxPen(wxColour(120, 40, 20)));
        dc.SetBrush(wxBrush(wxColour(200, 60, 40)));
        wxPoint roof[] = {{8, 1}, {15, 8}, {1, 8}};
        dc.DrawPolygon(3, roof);
        dc.SetPen(wxPen(wxColour(60, 60, 60)));
        dc.SetBrush(wxBrush(wxColour(240, 220, 170)));
        dc.DrawRectangle(3, 8, 10, 7);
        dc.SetBrush(wxBrush(wxColour(110, 70, 30)));
        dc.DrawRectangle(7, 10, 3, 5);
        break;
      }
      case 131:  // group: a folder
        dc.SetPen(wxPen(wxColour(150, 110, 20)));
        dc.SetBrush(wxBrush(wxColour(240, 200, 80)));
        // The tab covers rows 3 to 5 and the body starts at row 5, so the body is drawn second and
        // its top edge closes the tab.
        dc.DrawRectangle(1, 3, 6, 3);
        dc.DrawRectangle(1, 5, 14, 9);
        break;
      case 183:  // template: a page
        dc.SetPen(wxPen(wxColour(90, 90, 90)));
        dc.SetBrush(wxBrush(wxColour(250, 250, 250)));
        dc.DrawRectangle(3, 1, 10, 14);
        dc.DrawLine(5, 5, 11, 5);
        dc.DrawLine(5, 8, 11, 8);
        dc.DrawLine(5, 11, 9, 11);
        break;
      case 220: DrawTerminal(dc, wxColour(160, 230, 160)); break;  // answers ping
      case 174: DrawTerminal(dc, wxColour(30, 170, 60)); break;    // up
      case 135: DrawTerminal(dc, wxColour(250, 150, 20)); break;   // busy
      case 219: DrawTerminal(dc, wxColour(250, 220, 60)); break;   // queued
      case 151: DrawTerminal(dc, wxColour(220, 30, 30)); break;    // error
      case 161: DrawTerminal(dc, wxColour(220, 60, 200)); break;   // last configuration message
      case 133: DrawTerminal(dc, wxColour(190, 190, 190)); break;  // no status
      case 134:                                                    // new
        DrawTerminal(dc, wxColour(80, 140, 240));
        dc.SetPen(wxPen(*wxWHITE));
        dc.DrawLine(8, 4, 8, 10);
        dc.DrawLine(5, 7, 12, 7);
        break;
      case 132: DrawTerminal(dc, wxColour(40, 170, 190)); break;  // configuration loaded
      case 136:                                                   // configuration changed
        // Same face as 132, with a red dot on top: centre (12, 5) and radius 3 reach from x 9 to
        // 15, which still fits the 16 pixels.
        DrawTerminal(dc, wxColour(40, 170, 190));
        dc.SetPen(wxPen(wxColour(200, 0, 0)));
        dc.SetBrush(wxBrush(wxColour(230, 30, 30)));
        dc.DrawCircle(12, 5, 3);
        break;
      default:
        dc.SetPen(wxPen(wxColour(90, 90, 90)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(2, 2, 12, 12);
        break;
    }
  }
  bitmap.SetMask(new wxMask(bitmap, kTransparent));
  return bitmap;
}

bool IsFleetTreeIcon(int resourceId) {
  switch (resourceId) {
    case 178:
    case 131:
    case 183:
    case 220:
    case 174:
    case 135:
    case 219:
    case 151:
    case 161:
    case 133:
    case 134:
    case 132:
    case 136: return true;
    default: return false;
  }
}

std::unique_ptr<wxImageList> MakeFleetImageList(const int* resources, int count) {
  auto list = std::make_unique<wxImageList>(16, 16, true, 1);
  // A count of 0 gives an empty list; a number without a picture still adds the plain square, so
  // later indexes do not shift.
  for (int i = 0; i < count; ++i) list->Add(FleetTreeIcon(resources[i]));
  return list;
}
