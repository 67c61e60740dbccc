/*
 * Lists the remote connections among the terminal's applications and offers buttons to add, edit
 * and delete them. The list works on the menu model of the tab container when there is one.
 * Changes are not made here: they go through m_menus, the Menus page, and this page then updates
 * its selection and buttons. Without m_menus, an edited terminal or the right to edit, the actions
 * do nothing.
 */
#include "console/ui/tabs/tabremoteconnections.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "commonlib/labeltext.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/tabs/tabmenus.h"

CTabRemoteConnections::CTabRemoteConnections() = default;
CTabRemoteConnections::~CTabRemoteConnections() = default;

void CTabRemoteConnections::CreateControls() {
  CMenuModel* model = nullptr;
  // A container that owns a menu model shares it with this page. With any other container the page
  // makes its own and keeps it in m_ownModel, so that it outlives this call.
  if (auto* owner = dynamic_cast<CMenuModelOwner*>(GetTabContainer())) model = &owner->GetMenuModel();
  if (model == nullptr) {
    m_ownModel = std::make_unique<CMenuModel>();
    model = m_ownModel.get();
  }
  const WORD language = GetInterfaceLanguage();
  auto label = [&](UINT id) { return wxString::FromUTF8(GetLabelText(language, 0, id)); };
  auto* page = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBox(this, IDC_REMOTE_GROUP, label(262));
  auto* sizer = new wxStaticBoxSizer(box, wxHORIZONTAL);
  m_list = new CListCtrlAppMenus(box, IDC_REMOTE_LIST, *model);
  m_list->InitList(1);
  sizer->Add(m_list, 1, wxEXPAND | wxALL, 4);
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  // The first entry spells out std::pair so that the element type of the list can be deduced; the
  // others can then be plain braces.
  for (auto [id, text] : {std::pair{IDC_REMOTE_ADD_ICA, 263u},
                          {IDC_REMOTE_ADD_RDP, 264u},
                          {IDC_REMOTE_DELETE, 265u},
                          {IDC_REMOTE_EDIT, 266u}})
    buttons->Add(new wxButton(box, id, label(text)), 0, wxEXPAND | wxBOTTOM, 4);
  sizer->Add(buttons, 0, wxALL, 4);
  page->Add(sizer, 1, wxEXPAND | wxALL, 8);
  SetSizer(page);
  // The connection type, 2 for this button and 9 for the RDP one, is passed on unchanged to the
  // Menus page.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { AddConnection(2); }, IDC_REMOTE_ADD_ICA);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { AddConnection(9); }, IDC_REMOTE_ADD_RDP);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); }, IDC_REMOTE_DELETE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { EditSelected(); }, IDC_REMOTE_EDIT);
  Bind(
      wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { EditSelected(); }, IDC_REMOTE_LIST);
  for (auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED})
    Bind(type, [this](wxListEvent& e) {
      // Skip lets other handlers see the event too. Moving the selection sends one event for the
      // old row and one for the new, so the buttons are updated later, when the selected count has
      // settled.
      e.Skip();
      CallAfter([this] { UpdateButtons(); });
    });
  EnableAllControls(false);
}

void CTabRemoteConnections::LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) {
  RunLoadProtocol(
      TabEntry::Linux, terminal, direction, [&] { RefreshConnections(); }, nullptr);
}

void CTabRemoteConnections::ResetAllValues() {
  // Does nothing before CreateControls has made the list.
  if (m_list == nullptr) return;
  // The row records and the visible items are cleared together, because row numbers are used for
  // both.
  m_list->Rows().ClearRows();
  m_list->DeleteAllItems();
}

void CTabRemoteConnections::RefreshConnections() {
  if (m_list == nullptr) return;
  m_list->ListRemoteConnections();
  UpdateButtons();
}

void CTabRemoteConnections::RemoveConnection(const CMenuItem* item) {
  const int row = m_list ? m_list->Rows().IndexOf(item) : -1;
  // Covers a missing list as well as an item that has no row here.
  if (row < 0) return;
  m_list->DeleteItem(row);  // viewer: the record stays
  EnableControls(nullptr);
}

void CTabRemoteConnections::UpdateButtons() {
  // Edit and Delete act on a single row, so they are off with no selection and also with two or
  // more rows selected.
  const bool one = IsEditable() && m_list && m_list->GetSelectedItemCount() == 1;
  for (int id : {IDC_REMOTE_DELETE, IDC_REMOTE_EDIT})
    if (wxWindow* w = FindControl(id)) w->Enable(one);
  for (int id : {IDC_REMOTE_ADD_ICA, IDC_REMOTE_ADD_RDP})
    if (wxWindow* w = FindControl(id)) w->Enable(IsEditable() && m_menus != nullptr);
}

void CTabRemoteConnections::EnableControls(const char* /*controlName*/) {
  // The list goes first, then the buttons, and the change is reported once the page shows its new
  // state.
  if (m_list) m_list->Enable(IsEditable() != 0);
  UpdateButtons();
  NotifyConfigChanged(nullptr);
}

void CTabRemoteConnections::DeleteSelected() {
  if (!m_menus || !m_list || !GetEditedTerminal() || !IsEditable()) return;
  const CMenuItem* item = m_list->GetMenuItem(m_list->GetSelectedItem());
  if (item == nullptr) return;
  // A row number here counts connections only, while DeleteApplication expects a position among
  // all applications, so the item is looked up again in the full list.
  m_menus->DeleteApplication(m_menus->Rules().Apps().IndexOf(item));
}

void CTabRemoteConnections::EditSelected() {
  // Checked again here because activating a row in the list also leads to this method, without
  // regard to whether the Edit button is enabled.
  if (!m_menus || !m_list || !GetEditedTerminal() || !IsEditable()) return;
  CMenuItem* item = m_list->GetMenuItem(m_list->GetSelectedItem());
  if (item == nullptr) return;
  // Through the Menus page's list: an identifier is checked against every
  // application, not only the connections.
  m_menus->EditConnection(item);
  UpdateButtons();
}

// Returns the new item, or null when the page cannot add or the Menus page returns none.
CMenuItem* CTabRemoteConnections::AddConnection(int type) {
  if (!m_menus || !m_list || !GetEditedTerminal() || !IsEditable()) return nullptr;
  CMenuItem* item = m_menus->AddConnection(type);
  // Selects the new row alone, so that Edit and Delete apply to it straight away.
  if (item != nullptr) m_list->SelectOnly(m_list->Rows().IndexOf(item));
  UpdateButtons();
  return item;
}
