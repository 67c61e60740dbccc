// The fleet tree of the frame's Terminals pane: the console's fleet tree
// with a few answers of its own. It allows every selection change and takes
// the right click itself, so the pane that holds it hears neither; a tip it
// shows over another window is raised above it.
#pragma once

#include "console/ui/treectrlgroupterm.h"

enum { IDC_VIEW_TREE = 1000, IDC_TERM_LOAD_CONFIG_TREE = 32773 };

class CHxViewTree : public CTreeCtrlGroupTerm {
 public:
  CHxViewTree(wxWindow* parent, wxWindowID id = IDC_VIEW_TREE, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxCLIP_CHILDREN);

  // Puts the item tip window, when one shows, above the other windows.
  void RaiseItemTip();
};
