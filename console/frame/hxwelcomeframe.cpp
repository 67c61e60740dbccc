/*
 * Paints a gradient banner across the top of the panel and keeps the search tree sized to the
 * space below it. Both are computed from the current client area, and a resize repaints the whole
 * panel.
 */
#include "console/frame/hxwelcomeframe.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "console/ui/treectrltermsearch.h"

CHxWelcomeFrame::CHxWelcomeFrame(wxWindow* parent, int id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE) {
  // wxAutoBufferedPaintDC needs this style; the background is then not erased beforehand, so
  // OnPaint clears it itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  m_searchTree = new CTreeCtrlTermSearch(this, IDC_WELCOME_SEARCH_TREE);
  m_searchTree->Init();
  Bind(wxEVT_SIZE, &CHxWelcomeFrame::OnSize, this);
  Bind(wxEVT_PAINT, &CHxWelcomeFrame::OnPaint, this);
}

wxRect CHxWelcomeFrame::GetBannerRect() const {
  const wxSize client = GetClientSize();
  return wxRect(10, 10, std::max(0, client.GetWidth() - 20), 40);
}

void CHxWelcomeFrame::OnSize(wxSizeEvent& event) {
  event.Skip();
  const wxSize client = GetClientSize();
  // The tree starts 10 pixels below the banner and keeps 10 free at the other edges: a 400 by 300
  // client area gives it 380 by 230.
  m_searchTree->SetSize(10, 60, std::max(0, client.GetWidth() - 20), std::max(0, client.GetHeight() - 70));
  Refresh();
}

void CHxWelcomeFrame::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  const wxRect banner = GetBannerRect();
  if (banner.width <= 0) return;
  dc.GradientFillLinear(banner, wxColour(255, 192, 0), wxColour(192, 75, 0), wxEAST);
  // Darker on the top and left, lighter on the bottom and right.
  dc.SetPen(wxPen(wxColour(192, 75, 0)));
  dc.DrawLine(banner.GetLeft(), banner.GetTop(), banner.GetRight(), banner.GetTop());
  dc.DrawLine(banner.GetLeft(), banner.GetTop(), banner.GetLeft(), banner.GetBottom());
  dc.SetPen(wxPen(wxColour(255, 128, 0)));
  // DrawLine leaves out its end point, so the extra pixel here fills the bottom right corner,
  // which the right edge's line stops short of.
  dc.DrawLine(banner.GetLeft(), banner.GetBottom(), banner.GetRight() + 1, banner.GetBottom());
  dc.DrawLine(banner.GetRight(), banner.GetTop(), banner.GetRight(), banner.GetBottom());
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  dc.SetTextForeground(*wxBLACK);
  dc.SetBackgroundMode(wxTRANSPARENT);
  wxRect text = banner;
  text.Deflate(5);
  dc.DrawLabel("Welcome to Harbix", text, wxALIGN_LEFT | wxALIGN_TOP);
}
