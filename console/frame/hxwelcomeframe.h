// The child that the main frame opens at creation: a painted banner
// "Welcome to Harbix" over the tree of terminal searches that the frame's
// scans fill.
#pragma once

#include <wx/panel.h>

class CTreeCtrlTermSearch;

enum { IDC_WELCOME_SEARCH_TREE = 1166 };

class CHxWelcomeFrame : public wxPanel {
 public:
  explicit CHxWelcomeFrame(wxWindow* parent, int id = wxID_ANY);

  CTreeCtrlTermSearch* GetSearchTree() const { return m_searchTree; }
  // The banner's rectangle: 10 to 50 pixels from the top, 10 from the
  // left and right edges.
  wxRect GetBannerRect() const;

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);

  CTreeCtrlTermSearch* m_searchTree = nullptr;
};
