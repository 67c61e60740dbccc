/*
 * Shows application menus and application templates as list controls with a small icon per row.
 * Both lists fill their image list from the same icon array, so an image index is a position in
 * that array. The data stays in the row and template objects, and the controls mirror it row by
 * row, which is why deletions and refills must keep both sides in step. InitList has to run before
 * rows are added, as it creates the columns and images.
 */
#include "console/ui/listctrlappmenus.h"

#include "commonlib/labeltext.h"
#include "console/ui/consoleicons.h"

namespace {

// Icons of the rows: separator, folder, other application, then the types.
const int kIcons[] = {150, 147, 148, 180, 179, 199, 209, 210, 214, 216, 217, 231, 232, 155};

// Icon 180, for example, is at position 3. An icon that is not in the array gets position 2, the
// picture of icon 148.
int IndexOfIcon(int icon) {
  for (int i = 0; i < static_cast<int>(std::size(kIcons)); ++i)
    if (kIcons[i] == icon) return i;
  return 2;
}

void AddIcons(wxImageList& images) {
  images.Create(16, 16, true);
  // The images must be added in array order, because IndexOfIcon returns array positions as image
  // indexes.
  for (int icon : kIcons) images.Add(LoadConsoleIcon(icon, 16));
}

}  // namespace

void AddMenuItemIcons(wxImageList& images) { AddIcons(images); }

int MenuItemIconIndex(const CMenuItem& item) {
  // Separators and folders are settled by their kind before the application type is asked for.
  if (item.Kind == kMenuItemSeparator) return IndexOfIcon(150);
  if (item.Kind == kMenuItemFolder) return IndexOfIcon(147);
  return IndexOfIcon(AppTypeIcon(GetMenuAppType(item)));
}

// A number returned here must also be in kIcons, or the row falls back to the picture of icon 148.
int AppTypeIcon(int type) {
  switch (type) {
    case 1:
    case 9: return 180;
    case 2: return 179;
    case 4: return 199;
    case 5: return 155;
    case 6: return 209;
    case 7: return 210;
    case 10: return 214;
    case 11: return 216;
    case 12: return 217;
    case 13: return 231;
    case 14: return 232;
    default: return 148;
  }
}

CListCtrlAppMenus::CListCtrlAppMenus(wxWindow* parent, wxWindowID id, CMenuModel& model)
    : CListCtrlExLight(parent, id), m_rows(std::make_unique<CAppMenuRows>(model)), m_model(model) {}

void CListCtrlAppMenus::InitList(int mode) {
  m_rows = std::make_unique<CAppMenuRows>(m_model, mode ? CAppMenuRows::kViewer : CAppMenuRows::kOwner);
  SetSingleStyle(wxLC_NO_HEADER, false);
  AddIcons(m_imageList);
  // SetImageList leaves ownership with the caller, so m_imageList must live as long as the control
  // uses it.
  SetImageList(&m_imageList, wxIMAGE_LIST_SMALL);
  const WORD language = GetInterfaceLanguage();
  // Removes the columns as well as the rows, so a repeated InitList does not double them.
  ClearAll();
  AppendColumn(wxString::FromUTF8(::GetLabelText(language, 0, 812)), wxLIST_FORMAT_LEFT, FromDIP(mode ? 300 : 180));
  // These five headings follow the order of the marks that RefreshRow writes into columns 1 to 5;
  // change both together.
  for (UINT label : {814u, 815u, 816u, 813u, 817u}) {
    const wxString heading = wxString::FromUTF8(::GetLabelText(language, 0, label));
    AppendColumn(heading, wxLIST_FORMAT_LEFT, ColumnWidthForHeading(*this, heading, FromDIP(25)));
  }
}

int CListCtrlAppMenus::ImageFor(const CMenuItem& item) const { return MenuItemIconIndex(item); }

void CListCtrlAppMenus::Refill() {
  Freeze();
  DeleteAllItems();
  for (int row = 0; row < m_rows->Count(); ++row) {
    CListCtrlExLight::InsertItem(row, m_rows->GetMenuItem(row)->Title, ImageFor(*m_rows->GetMenuItem(row)), 0);
    RefreshRow(row);
  }
  Thaw();
}

void CListCtrlAppMenus::RefreshRow(int row) {
  const CMenuItem* item = m_rows->GetMenuItem(row);
  // Covers a row that the data has but the control does not show yet, as well as one without an
  // item.
  if (item == nullptr || row >= GetItemCount()) return;
  SetItem(row, 0, wxString::FromUTF8(item->Title), ImageFor(*item));
  const auto marks = m_rows->Marks(row);
  for (int col = 0; col < 5; ++col) SetItem(row, col + 1, wxString::FromUTF8(marks[col]));
}

bool CListCtrlAppMenus::DeleteItem(int row) {
  if (!m_rows->DeleteItem(row)) return false;
  // The data row went first, so a refused deletion leaves the list untouched. The base class is
  // named because an unqualified call would enter this method again.
  wxListCtrl::DeleteItem(row);
  return true;
}

void CListCtrlAppMenus::ListRemoteConnections() {
  m_rows->ListRemoteConnections();
  Refill();
}

CListCtrlAppTemplate::CListCtrlAppTemplate(wxWindow* parent, wxWindowID id) : CListCtrlExLight(parent, id) {}

void CListCtrlAppTemplate::InitList() {
  SetSingleStyle(wxLC_NO_HEADER, false);
  AddIcons(m_imageList);
  SetImageList(&m_imageList, wxIMAGE_LIST_SMALL);
  ClearAll();
  AppendColumn(wxString::FromUTF8(::GetLabelText(GetInterfaceLanguage(), 0, 818)), wxLIST_FORMAT_LEFT, FromDIP(250));
}

void CListCtrlAppTemplate::FillTemplates(bool newMenu) {
  Freeze();
  // Taken before the fill, so that only templates beyond the previous count get new rows and the
  // existing ones are not shown twice.
  const int first = m_templates.Count();
  m_templates.FillTemplates(newMenu, GetInterfaceLanguage());
  AddRows(first);
  Thaw();
}

void CListCtrlAppTemplate::Refill() {
  Freeze();
  DeleteAllItems();
  AddRows(0);
  Thaw();
}

void CListCtrlAppTemplate::AddRows(int first) {
  for (int row = first; row < m_templates.Count(); ++row)
    CListCtrlExLight::InsertItem(10000, m_templates.RowText(row),
                                 IndexOfIcon(AppTypeIcon(GetMenuAppType(*m_templates.GetTemplate(row)))), 0);
}

void CListCtrlAppTemplate::DeleteAllTemplates() {
  m_templates.DeleteAllTemplates();
  // The rows must go together with the templates, since AddRows later adds rows only from the
  // count it is given.
  DeleteAllItems();
}
