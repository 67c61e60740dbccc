/*
 * Shows menu items as rows of one column, each with its title and an icon index into m_images.
 * InitList comes before the rows, since it attaches those images.
 */
#include "console/ui/menuctrls.h"

#include "commonlib/labeltext.h"
#include "console/ui/listctrlappmenus.h"

CListCtrlQuickLaunch::CListCtrlQuickLaunch(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : CListCtrlExLight(parent, id, pos, size) {}

void CListCtrlQuickLaunch::InitList() {
  SetSingleStyle(wxLC_NO_HEADER, false);
  AddMenuItemIcons(m_images);
  // SetImageList leaves the ownership here, so m_images has to live as long as the list uses it.
  SetImageList(&m_images, wxIMAGE_LIST_SMALL);
  wxListItem column;
  column.SetText(wxString::FromUTF8(::GetLabelText(GetInterfaceLanguage(), 0, 818)));
  column.SetWidth(FromDIP(160));
  SetColumn(0, column);
}

void CListCtrlQuickLaunch::SetLayout(bool newMenu) {
  wxListItem header;
  header.SetText(wxString::FromUTF8(::GetLabelText(GetInterfaceLanguage(), 0, newMenu ? 819 : 818)));
  SetColumn(0, header);
}

void CListCtrlQuickLaunch::ShowItems(const std::vector<CMenuItem*>& items) {
  DeleteAllItems();
  // Each pointer is dereferenced unchecked, so the vector must hold no null.
  for (const CMenuItem* item : items) InsertItem(10000, item->Title, MenuItemIconIndex(*item), 0);
}
