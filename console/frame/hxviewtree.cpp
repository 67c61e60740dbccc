#include "console/frame/hxviewtree.h"

#include <wx/frame.h>

CHxViewTree::CHxViewTree(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : CTreeCtrlGroupTerm(parent, id, pos, size, style) {
  // Answered here: the selection may always change, and the right click
  // goes no further than the tree.
  Bind(wxEVT_TREE_SEL_CHANGING, [](wxTreeEvent& event) { event.Allow(); });
  Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [](wxTreeEvent&) {});
  // The load command of the ribbon does nothing when it reaches the tree.
  Bind(
      wxEVT_MENU, [](wxCommandEvent&) {}, IDC_TERM_LOAD_CONFIG_TREE);
  // The item tip follows the pointer; once it shows, it comes to the top.
  Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
    event.Skip();
    CallAfter([this] { RaiseItemTip(); });
  });
}

void CHxViewTree::RaiseItemTip() {
  const CWndTip& tip = GetItemTip();
  if (tip.IsShown() && tip.GetWindow() != nullptr) tip.GetWindow()->Raise();
}
