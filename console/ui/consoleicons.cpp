/*
 * Draws the console's small pictures with device-context primitives, so that no image files are
 * loaded here. LoadConsoleIcon first asks the fleet tree's module for the number and otherwise
 * paints on a bitmap filled with one mask colour, picking a drawing helper by number. What the
 * helper leaves unpainted becomes transparent through the mask. MakeConsoleImageList repeats this
 * for a list of numbers at 16 pixels.
 */
#include "console/ui/consoleicons.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>

#include "console/ui/fleettreeicons.h"

namespace {

// The background that becomes transparent.
const wxColour kMaskColour(255, 0, 255);

// Positions are sixteenths of the size s, multiplied before the division so that sizes that are
// not multiples of 16 keep their proportions: at s = 24, 5 * s / 16 is 7, while 5 * (s / 16) would
// be 5. The tab goes first because the body, starting at row 5 for s = 16, covers the tab's last
// row.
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
  // Both strokes must come after the filled box, which would otherwise cover them.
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
  // The extent depends on the font selected into the DC, so it is measured after SetFont; half of
  // the space left over on each axis then centres the letter.
  const wxSize text = dc.GetTextExtent("H");
  dc.DrawText("H", (s - text.x) / 2, (s - text.y) / 2);
}

// A menu application: a rounded tile in the client's colour with its
// initial.
void DrawAppTile(wxDC& dc, int s, const wxColour& colour, const char* letter) {
  // A lightness below 100 darkens, so the outline is a darker shade of the tile's own colour and
  // the table needs one colour per tile.
  dc.SetPen(wxPen(colour.ChangeLightness(60)));
  dc.SetBrush(wxBrush(colour));
  dc.DrawRoundedRectangle(1, 1, s - 2, s - 2, s / 5);
  dc.SetFont(wxFont(wxFontInfo(s / 2).Bold()));
  dc.SetTextForeground(*wxWHITE);
  const wxSize text = dc.GetTextExtent(letter);
  dc.DrawText(letter, (s - text.x) / 2, (s - text.y) / 2);
}

void DrawMenuSeparator(wxDC& dc, int s) {
  // The pen is 2 pixels wide at every size; only the line's length and height follow s.
  dc.SetPen(wxPen(wxColour(90, 90, 90), 2));
  dc.DrawLine(2, s / 2, s - 2, s / 2);
}

// The menu applications' icons by resource number; false for another.
bool DrawMenuAppIcon(wxDC& dc, int s, int resourceId) {
  static const struct {
    int id;
    unsigned char r, g, b;
    const char* letter;
  } kTiles[] = {{148, 110, 120, 135, "A"}, {155, 110, 120, 135, "W"}, {179, 40, 130, 200, "C"},
                {180, 200, 60, 50, "R"},   {199, 60, 150, 80, "V"},   {209, 230, 110, 30, "F"},
                {210, 50, 120, 220, "G"},  {214, 120, 70, 170, "S"},  {216, 30, 140, 140, "K"},
                {217, 200, 90, 40, "J"},   {231, 20, 160, 200, "Z"},  {232, 170, 40, 100, "D"}};
  // The separator has no colour or letter and so stands outside the table.
  if (resourceId == 150) {
    DrawMenuSeparator(dc, s);
    return true;
  }
  for (const auto& tile : kTiles) {
    if (tile.id != resourceId) continue;
    DrawAppTile(dc, s, wxColour(tile.r, tile.g, tile.b), tile.letter);
    return true;
  }
  // Nothing has been drawn and no pen or brush changed at this point, so the caller can still
  // paint its own fallback.
  return false;
}

// A box with its lid: a package of the terminal.
void DrawPackage(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(120, 80, 30)));
  dc.SetBrush(wxBrush(wxColour(214, 160, 90)));
  dc.DrawRectangle(2 * s / 16, 5 * s / 16, 12 * s / 16, 9 * s / 16);
  dc.SetBrush(wxBrush(wxColour(236, 190, 120)));
  dc.DrawRectangle(1 * s / 16, 2 * s / 16, 14 * s / 16, 4 * s / 16);
  // The wider strip runs over both lid and box, from row 2 to row 14 at s = 16, and so is drawn
  // after them.
  dc.SetPen(wxPen(wxColour(120, 80, 30), 2));
  dc.DrawLine(8 * s / 16, 2 * s / 16, 8 * s / 16, 14 * s / 16);
}

// A printer (paper, body, tray) with a mark of its kind in the corner.
void DrawPrinter(wxDC& dc, int s, const wxColour& mark, char letter) {
  dc.SetPen(wxPen(wxColour(90, 90, 90)));
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(4 * s / 16, 1 * s / 16, 8 * s / 16, 6 * s / 16);
  dc.SetBrush(wxBrush(wxColour(170, 170, 175)));
  dc.DrawRoundedRectangle(1 * s / 16, 6 * s / 16, 14 * s / 16, 6 * s / 16, 1);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(4 * s / 16, 11 * s / 16, 8 * s / 16, 4 * s / 16);
  // The badge takes the lower right corner, columns 9 to 15 and rows 8 to 15 at s = 16. It is
  // painted last since it overlaps the body and the tray.
  dc.SetPen(wxPen(mark));
  dc.SetBrush(wxBrush(mark));
  dc.DrawRectangle(9 * s / 16, 8 * s / 16, 7 * s / 16, 8 * s / 16);
  if (letter != 0) {
    // The font is 6 points at s = 16 and 12 at s = 32; the lower bound of 5 takes effect for small
    // sizes, such as s = 12, where the formula gives 4.
    wxFont font(wxFontInfo(std::max(5, 6 * s / 16)).Bold());
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    const wxString text(letter);
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, 9 * s / 16 + (7 * s / 16 - extent.x) / 2, 8 * s / 16 + (8 * s / 16 - extent.y) / 2);
  }
}

// A disk drive: a grey box with a green light.
void DrawDrive(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(70, 70, 80)));
  dc.SetBrush(wxBrush(wxColour(190, 195, 205)));
  dc.DrawRoundedRectangle(s / 16, 5 * s / 16, 14 * s / 16, 7 * s / 16, 2);
  dc.SetPen(wxPen(wxColour(20, 120, 40)));
  dc.SetBrush(wxBrush(wxColour(40, 200, 70)));
  // The extra pixel keeps the light visible where s / 16 is 0; at 16 pixels it is 2 high, at 32 it
  // is 3.
  dc.DrawRectangle(11 * s / 16, 9 * s / 16, 2 * s / 16, s / 16 + 1);
}

// A serial connector: a trapezoid shell with two rows of pins.
void DrawComPort(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(40, 60, 100)));
  dc.SetBrush(wxBrush(wxColour(120, 150, 200)));
  const wxPoint shell[] = {
      {s / 16, 4 * s / 16}, {15 * s / 16, 4 * s / 16}, {13 * s / 16, 12 * s / 16}, {3 * s / 16, 12 * s / 16}};
  dc.DrawPolygon(4, shell);
  dc.SetPen(*wxWHITE_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  // Pins are single pixels at every size. The upper row stands at columns 4, 6, 8 and 10 of 16,
  // the lower at 5, 7 and 9, in the gaps.
  for (int i = 0; i < 4; ++i) dc.DrawRectangle((4 + 2 * i) * s / 16, 6 * s / 16, 1, 1);
  for (int i = 0; i < 3; ++i) dc.DrawRectangle((5 + 2 * i) * s / 16, 9 * s / 16, 1, 1);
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
  // At s = 16 the seal spans rows 8 to 14 and hangs over the sheet's lower edge at row 11, so it
  // follows the sheet.
  dc.DrawCircle(11 * s / 16, 11 * s / 16, 3 * s / 16);
}

// A globe.
void DrawWebSite(wxDC& dc, int s) {
  dc.SetPen(wxPen(wxColour(20, 80, 150)));
  dc.SetBrush(wxBrush(wxColour(90, 160, 230)));
  dc.DrawCircle(s / 2, s / 2, 7 * s / 16);
  // The meridian is an outline only, laid over the disc that is already filled.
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
    // Nearest-neighbour scaling only repeats or drops existing pixels, so no blended colours
    // appear along the edges.
    return wxBitmap(icon.ConvertToImage().Scale(size, size, wxIMAGE_QUALITY_NEAREST));
  }
  wxBitmap bitmap(size, size, 24);
  {
    // The inner block ends the DC's life before the mask is made: a bitmap must not be still
    // selected into a memory DC when it is used further.
    wxMemoryDC dc(bitmap);
    // Clear paints with the background brush, so the brush has to be set first.
    dc.SetBackground(wxBrush(kMaskColour));
    dc.Clear();
    switch (resourceId) {
      case IDI_APPLICATION_ICON: DrawApplication(dc, size); break;
      case IDI_NAMESPACE: DrawFolder(dc, size, wxColour(140, 190, 240), wxColour(60, 110, 180)); break;
      case IDI_VARIABLE: DrawVariable(dc, size); break;
      case IDI_PACKAGE: DrawPackage(dc, size); break;
      case IDI_PRINTER_LOCAL: DrawPrinter(dc, size, wxColour(60, 140, 60), 'L'); break;
      case IDI_PRINTER_REDIRECTED: DrawPrinter(dc, size, wxColour(150, 100, 20), 'R'); break;
      case IDI_PRINTER_NETWORK: DrawPrinter(dc, size, wxColour(40, 100, 190), 'N'); break;
      case IDI_PRINTER_ICA: DrawPrinter(dc, size, wxColour(190, 40, 40), 'I'); break;
      case IDI_PRINTER_WINDOWS: DrawPrinter(dc, size, wxColour(20, 130, 170), 'W'); break;
      case IDI_PRINTER_AS400: DrawPrinter(dc, size, wxColour(110, 60, 150), 'A'); break;
      case IDI_CLIENT_DRIVE: DrawDrive(dc, size); break;
      case IDI_COM_PORT: DrawComPort(dc, size); break;
      case IDI_CERTIFICATE: DrawCertificate(dc, size); break;
      case IDI_WEB_SITE: DrawWebSite(dc, size); break;
      default:
        // This runs only for numbers without a case above; a number the table does not know either
        // gets the grey square.
        if (DrawMenuAppIcon(dc, size, resourceId)) break;
        dc.SetBrush(*wxGREY_BRUSH);
        dc.DrawRectangle(2, 2, size - 4, size - 4);
        break;
    }
  }
  // The bitmap takes ownership of the mask. Pixels of exactly the mask colour turn transparent, so
  // no helper may draw with that colour.
  bitmap.SetMask(new wxMask(bitmap, kMaskColour));
  return bitmap;
}

// An icon's index in the list is its position in resourceIds. Unknown numbers still add a grey
// square, so they do not shift the icons after them.
std::unique_ptr<wxImageList> MakeConsoleImageList(std::initializer_list<int> resourceIds) {
  auto images = std::make_unique<wxImageList>(16, 16, true, static_cast<int>(resourceIds.size()));
  for (int id : resourceIds) images->Add(LoadConsoleIcon(id, 16));
  return images;
}
