// The quick-launch bar (older layout) or the desktop icons (newer layout) of
// a Linux terminal, as the Menus page and the window frame's menus view show
// them. It only shows what the rules hold (the quick-launch rows of
// CTabMenusRules); every edit goes through the rules, after which the owner
// shows them again.
#pragma once

#include <wx/imaglist.h>

#include <vector>

#include "console/ui/listctrlex.h"
#include "console/ui/rules/menutree.h"

// One row per application, with the icon of its kind.
class CListCtrlQuickLaunch : public CListCtrlExLight {
 public:
  CListCtrlQuickLaunch(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize);

  // The list's one column and its icons.
  void InitList();
  // The column's title for the layout ("Menu item" or "Desktop items").
  void SetLayout(bool newMenu);
  // Replaces the rows by the applications' titles, in order.
  void ShowItems(const std::vector<CMenuItem*>& items);

 private:
  wxImageList m_images;
};
