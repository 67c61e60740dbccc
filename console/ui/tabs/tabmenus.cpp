/*
 * Builds a page for editing a terminal's applications, its menu tree and its quick launch list,
 * and connects the controls to handlers. The data belongs to the rules object from GetRules(); the
 * lists and the tree display it and are filled again after an edit. A typical edit checks that
 * there is a terminal and that the page is editable, alters the rules' data, redraws the views
 * concerned and ends in Changed, which marks the lists and reports the change. Tree nodes and
 * quick launch entries refer to application items by pointer, so views must be redrawn once an
 * item is deleted. Functions in m_hooks can stand in for the dialogs.
 */
#include "console/ui/tabs/tabmenus.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>
#include <wx/wrapsizer.h>

#include <fstream>
#include <sstream>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/operations/mirrorfiles.h"
#include "console/ui/applicationdlg.h"
#include "console/ui/editfiledlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/grouppropertiesdlg.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/menuctrls.h"
#include "console/ui/tabs/tabremoteconnections.h"
#include "console/ui/thinappicadlg.h"
#include "console/ui/thinapprdpdlg.h"
#include "console/ui/thinappvmwareviewdlg.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/treectrlmenus.h"
#include "logging/logfactory.h"

namespace {

using label_text::Label;

}  // namespace

CTabMenus::CTabMenus() = default;
CTabMenus::~CTabMenus() = default;

void CTabMenus::CreateControls() {
  // The application list works on the container's menu model when the container offers one.
  // Otherwise the page makes its own and keeps it in m_ownModel, so that it outlives this method.
  CMenuModel* model = nullptr;
  if (auto* owner = dynamic_cast<CMenuModelOwner*>(GetTabContainer())) model = &owner->GetMenuModel();
  if (model == nullptr) {
    m_ownModel = std::make_unique<CMenuModel>();
    model = m_ownModel.get();
  }
  auto* page = new wxBoxSizer(wxVERTICAL);
  auto* zero = new wxBoxSizer(wxHORIZONTAL);
  zero->Add(new wxCheckBox(this, IDC_MENUS_ZERO_CLIENT, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_kiosk = new wxChoice(this, IDC_MENUS_ZERO_CLIENT_APP);
  m_kiosk->SetMinSize(wxSize(FromDIP(220), -1));
  zero->Add(m_kiosk, 0, wxALIGN_CENTER_VERTICAL);
  page->Add(zero, 0, wxALL, 8);

  auto button = [this](int id) {
    return new wxButton(this, id, wxString(), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  };
  // Builds one column: a label, a list that takes the spare height and a row of buttons that wraps
  // when the column is narrow. The list must already exist, but the buttons are created here from
  // their ids.
  auto column = [&](int labelId, wxWindow* list, std::initializer_list<int> buttons) {
    auto* col = new wxBoxSizer(wxVERTICAL);
    col->Add(new wxStaticText(this, labelId, wxString()), 0, wxBOTTOM, 4);
    list->SetMinSize(wxSize(FromDIP(120), FromDIP(80)));
    col->Add(list, 1, wxEXPAND);
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    for (int id : buttons) row->Add(button(id), 0, wxTOP | wxRIGHT, 4);
    col->Add(row, 0, wxEXPAND);
    return col;
  };
  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  m_templates = new CListCtrlAppTemplate(this, IDC_MENUS_TEMPLATES);
  m_templates->InitList();
  m_apps = new CListCtrlAppMenus(this, IDC_MENUS_APPS, *model);
  m_apps->InitList(0);
  // The rules are given the templates and rows that the two lists hold, so both lists must be
  // created first. Later code changes the data through GetRules() and then calls Refill to show
  // it.
  GetRules().UseLists(m_templates->Templates(), m_apps->Rows());
  // The templates' names are the longest texts of the four lists.
  lists->Add(column(IDC_MENUS_TEMPLATES_LABEL, m_templates, {IDC_MENUS_ADD_TEMPLATE}), 3, wxEXPAND | wxRIGHT, 8);
  lists->Add(column(IDC_MENUS_APPS_LABEL, m_apps,
                    {IDC_MENUS_DELETE_APP, IDC_MENUS_COPY_APP, IDC_MENUS_EDIT_APP, IDC_MENUS_ADVANCED}),
             2, wxEXPAND | wxRIGHT, 8);
  m_tree = new CTreeCtrlMenus(this, IDC_MENUS_TREE);
  m_tree->Init();
  lists->Add(column(IDC_MENUS_TREE_LABEL, m_tree,
                    {IDC_MENUS_NODE_UP, IDC_MENUS_NODE_DOWN, IDC_MENUS_NODE_DELETE, IDC_MENUS_NODE_RENAME,
                     IDC_MENUS_DEFAULT_MENU}),
             2, wxEXPAND | wxRIGHT, 8);
  m_quick = new CListCtrlQuickLaunch(this, IDC_MENUS_QUICK);
  m_quick->InitList();
  lists->Add(column(IDC_MENUS_QUICK_LABEL, m_quick, {IDC_MENUS_QUICK_UP, IDC_MENUS_QUICK_DOWN, IDC_MENUS_QUICK_DELETE}),
             2, wxEXPAND);
  page->Add(lists, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
  page->Add(new wxCheckBox(this, IDC_MENUS_DUPLICATE_ICONS, wxString()), 0, wxALL, 8);
  // This text is in no sizer and is hidden at once. ShowZeroClient names its id among the
  // exceptions, so switching the mode does not bring it up.
  auto* help = new wxStaticText(this, IDC_MENUS_HELP, wxString::FromUTF8(Label(466)));
  help->Hide();
  SetSizer(page);

  // Captions are set by control id, so this loop has to follow the creation of the controls. A row
  // whose control does not exist is skipped.
  for (const DialogItemLabel& row : TabMenusCaptionRows())
    if (wxWindow* control = FindControl(row.controlId)) control->SetLabel(wxString::FromUTF8(Label(row.labelId)));
  m_kiosk->Hide();

  // Button clicks are command events, which travel up from the button to its parent, so one
  // binding on the page with the button's id is enough.
  auto onButton = [this](int id, std::function<void()> handler) {
    Bind(
        wxEVT_BUTTON, [handler](wxCommandEvent&) { handler(); }, id);
  };
  onButton(IDC_MENUS_ADD_TEMPLATE, [this] { AddFromTemplate(SelectedRow(m_templates)); });
  onButton(IDC_MENUS_DELETE_APP, [this] { DeleteApplication(SelectedRow(m_apps)); });
  onButton(IDC_MENUS_COPY_APP, [this] { CopyApplication(SelectedRow(m_apps)); });
  onButton(IDC_MENUS_EDIT_APP, [this] { EditApplication(SelectedRow(m_apps)); });
  onButton(IDC_MENUS_ADVANCED, [this] { EditApplication(SelectedRow(m_apps), false, true); });
  Bind(
      wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { EditApplication(static_cast<int>(e.GetIndex())); },
      IDC_MENUS_APPS);
  onButton(IDC_MENUS_NODE_UP, [this] { MoveMenuNode(true); });
  onButton(IDC_MENUS_NODE_DOWN, [this] { MoveMenuNode(false); });
  onButton(IDC_MENUS_NODE_DELETE, [this] { DeleteMenuNode(); });
  // Only a folder can be renamed here; for an application node, or with no selection, the click
  // does nothing. The false says that the folder is not new, so a cancel keeps it.
  onButton(IDC_MENUS_NODE_RENAME, [this] {
    if (CMenuTreeNode* node = SelectedNode(); node && node->Kind == kMenuItemFolder) EditFolder(node, false);
  });
  onButton(IDC_MENUS_DEFAULT_MENU, [this] { GenerateDefaultMenu(); });
  onButton(IDC_MENUS_QUICK_UP, [this] { MoveQuickLaunch(true); });
  onButton(IDC_MENUS_QUICK_DOWN, [this] { MoveQuickLaunch(false); });
  onButton(IDC_MENUS_QUICK_DELETE, [this] { DeleteQuickLaunch(); });
  // The layout is switched first, then EnableControls refreshes the states and reports the change
  // under the name given.
  Bind(
      wxEVT_CHECKBOX,
      [this](wxCommandEvent&) {
        ShowZeroClient(GetCheckState(IDC_MENUS_ZERO_CLIENT) == 1);
        EnableControls("ZeroClient");
      },
      IDC_MENUS_ZERO_CLIENT);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("DuplicateIcons"); }, IDC_MENUS_DUPLICATE_ICONS);
  // Reports the change directly, because EnableControls with a null name would refresh the states
  // without reporting anything.
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { NotifyConfigChanged(nullptr); }, IDC_MENUS_ZERO_CLIENT_APP);
  Bind(
      wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { AddFromTemplate(static_cast<int>(e.GetIndex())); },
      IDC_MENUS_TEMPLATES);
  // Going from one row to another can raise a deselect and then a select. CallAfter puts the
  // refresh off until the current event is done, so the button states come from the settled
  // selection. Skip lets the list's own handling go on.
  for (auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED})
    Bind(type, [this](wxListEvent& e) {
      e.Skip();
      CallAfter([this] { EnableControls(nullptr); });
    });
  // The dragged row becomes the sole selection because CanDropOn and DropAt look up the row
  // through SelectedRow, not through the event. Capturing the mouse brings motion and button
  // release to the page even when the cursor is over another control; the HasCapture test prevents
  // a second capture.
  for (wxWindow* list : {static_cast<wxWindow*>(m_templates), static_cast<wxWindow*>(m_apps)})
    list->Bind(wxEVT_LIST_BEGIN_DRAG, [this, list](wxListEvent& e) {
      static_cast<CListCtrlExLight*>(list)->SelectOnly(static_cast<int>(e.GetIndex()));
      StartDrag(list);
      if (!HasCapture()) CaptureMouse();
    });
  Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
    e.Skip();
    if (!m_dragSource) return;
    // The event's position is relative to the page, while DropTargetAt and the tree's hit test
    // start from screen coordinates.
    const wxPoint at = ClientToScreen(e.GetPosition());
    wxWindow* target = DropTargetAt(at);
    if (target == m_tree && m_dragSource == m_apps) {
      // The node under the cursor is where the application would go.
      int flags = 0;
      const wxTreeItemId hit = m_tree->HitTest(m_tree->ScreenToClient(at), flags);
      if (hit.IsOk()) m_tree->SelectItem(hit);
    }
    SetCursor(CanDropOn(target) ? wxCursor(wxCURSOR_ARROW) : wxCursor(wxCURSOR_NO_ENTRY));
  });
  // The capture and the cursor are given back before DropAt, because a drop may open a modal
  // dialog, which needs the mouse. Without a drag in progress the event is passed on untouched.
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
    if (!m_dragSource) return e.Skip();
    if (HasCapture()) ReleaseMouse();
    SetCursor(wxNullCursor);
    DropAt(ClientToScreen(e.GetPosition()));
  });
  // wxWidgets requires a window that captures the mouse to handle the loss of it. The capture is
  // already gone, so nothing is released here; clearing m_dragSource makes the motion and button
  // handlers ignore what follows.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragSource = nullptr; });
  Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
    e.Skip();
    EnableControls(nullptr);
  });
  // A drop on the root arrives in DropMenuNode as a null target. The Shift key is read at the
  // moment of the drop.
  m_tree->Bind(wxEVT_TVN_DD_DROP, [this](CTreeDDEvent& e) {
    DropMenuNode(m_tree->GetNode(e.GetItem()), e.IsTargetRoot() ? nullptr : m_tree->GetNode(e.GetTarget()),
                 wxGetKeyState(WXK_SHIFT));
  });
  Bind(
      wxEVT_TREE_ITEM_ACTIVATED,
      [this](wxTreeEvent& e) {
        const CMenuTreeNode* node = m_tree->GetNode(e.GetItem());
        if (node && node->Kind == kMenuItemApplication) EditApplicationOf(node->Item);
      },
      IDC_MENUS_TREE);
  // The event's row is checked against the rules' list before it is used as an index, so a row
  // outside that list opens nothing.
  Bind(
      wxEVT_LIST_ITEM_ACTIVATED,
      [this](wxListEvent& e) {
        const auto& rows = GetRules().QuickLaunch();
        const long row = e.GetIndex();
        if (row >= 0 && row < static_cast<long>(rows.size())) EditApplicationOf(rows[row]);
      },
      IDC_MENUS_QUICK);
  // The controls start disabled; UpdateControlStates enables them according to the page's state
  // and the selections.
  EnableAllControls(false);
}

// AfterFormShown leaves a limit message in m_limit. It is cleared before the load so that a
// message from an earlier terminal is not repeated, and it is shown last, so that the modal box
// does not hold up filling the page or refreshing the connections.
void CTabMenus::LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) {
  if (FindControl(IDC_MENUS_APPS_LABEL)) FindControl(IDC_MENUS_APPS_LABEL)->Hide();
  m_limit.clear();
  CTabFormPage::LoadConfigTerminalLinux(terminal, direction);
  if (m_remote) m_remote->RefreshConnections();
  if (!m_limit.empty()) {
    CDialogMessage warning;
    warning.text = m_limit;
    warning.caption = Label(123);
    warning.icon = CDialogMessage::Warning;
    Ask(warning);
  }
}

void CTabMenus::BeforeEntry(TabEntry /*entry*/, const CConfigurationTerminal& /*terminal*/, int /*direction*/) {
  GetRules().SetLoadInputs(GetInterfaceLanguage(), true);
}

// The titles are added before the selection is made, since SetStringSelection can only find
// entries that are there. A stored title missing from the list leaves nothing selected, and
// GetForm then reads it back as an empty title.
void CTabMenus::FormToControls(const CTabMenusForm& form) {
  m_kiosk->Clear();
  for (const std::string& title : GetRules().KioskTitles()) m_kiosk->Append(wxString::FromUTF8(title));
  if (!form.kioskTitle.empty()) m_kiosk->SetStringSelection(wxString::FromUTF8(form.kioskTitle));
  SetCheckState(IDC_MENUS_ZERO_CLIENT, form.zeroClient);
  SetCheckState(IDC_MENUS_DUPLICATE_ICONS, form.duplicateIcons);
  ShowZeroClient(form.zeroClient);
}

// Notes from the load go to the log, while the limit message is kept for LoadConfigTerminalLinux
// to show. The quick launch layout is set before ShowLists fills that list.
void CTabMenus::AfterFormShown(const CTabMenusForm& /*form*/, const CConfigurationTerminal& /*terminal*/) {
  for (const std::string& note : GetRules().LoadNotes()) LogIf(Logger(), LOG_LEVEL_WARN, "%s", note.c_str());
  m_limit = GetRules().LimitMessage();
  SetControlText(IDC_MENUS_QUICK_LABEL, Label(GetRules().NewMenu() ? 485 : 481));
  m_quick->SetLayout(GetRules().NewMenu());
  ShowLists();
}

// An empty notStored means that the applications were stored. Any other text is the reason for the
// refusal; it is logged and also set as the terminal's error.
void CTabMenus::AfterStore(CConfigurationTerminal& terminal, const CTabMenusForm& /*current*/,
                           const CTabStoreResult& result) {
  const std::string& refused = result.notStored;
  if (refused.empty()) return;
  LogIf(Logger(), LOG_LEVEL_ERROR, "TabMenus: the applications were not stored (%s)", refused.c_str());
  terminal.SetError("The applications were not stored", refused.c_str());
}

void CTabMenus::ResetAllValues() {
  CTabFormPage::ResetAllValues();
  // Without controls there are no lists to empty, so only the base class's reset runs.
  if (!HasControls()) return;
  m_templates->DeleteAllItems();
  m_apps->DeleteAllItems();
  m_tree->DeleteAllItems();
  m_quick->DeleteAllItems();
}

// The form carries the two check boxes and the kiosk title, not the contents of the lists. Edits
// to those are made known to the rules by MarkListsChanged, which Changed calls.
CTabMenusForm CTabMenus::GetForm() const {
  CTabMenusForm form;
  form.zeroClient = GetCheckState(IDC_MENUS_ZERO_CLIENT) == 1;
  form.duplicateIcons = GetCheckState(IDC_MENUS_DUPLICATE_ICONS) == 1;
  if (m_kiosk->GetSelection() != wxNOT_FOUND) form.kioskTitle = m_kiosk->GetStringSelection().utf8_string();
  return form;
}

// Turning the mode on hides the page's other controls and shows the kiosk choice; turning it off
// does the reverse. The listed ids are left as they are: the check box must stay reachable to
// switch back, and the applications label is hidden by LoadConfigTerminalLinux. Layout then shares
// out the space again.
void CTabMenus::ShowZeroClient(bool on) {
  ShowControlsExcept(!on, {IDC_MENUS_ZERO_CLIENT, IDC_MENUS_ZERO_CLIENT_APP, IDC_MENUS_HELP, IDC_MENUS_APPS_LABEL});
  m_kiosk->Show(on);
  Layout();
}

// A null name only refreshes the states, as after a change of selection. A name also reports a
// configuration change, so pass one only when something was really edited.
void CTabMenus::EnableControls(const char* controlName) {
  UpdateControlStates();
  if (controlName) NotifyConfigChanged(controlName);
}

void CTabMenus::UpdateControlStates() {
  if (!HasControls()) return;
  const bool editable = IsEditable() != 0;
  // Each state is combined with the page's editable flag, so a page that is not editable has these
  // controls disabled whatever is selected.
  auto enable = [&](int id, bool on) {
    if (wxWindow* w = FindControl(id)) w->Enable(editable && on);
  };
  for (int id : {IDC_MENUS_ZERO_CLIENT, IDC_MENUS_ZERO_CLIENT_APP, IDC_MENUS_DUPLICATE_ICONS, IDC_MENUS_TEMPLATES,
                 IDC_MENUS_APPS, IDC_MENUS_TREE, IDC_MENUS_QUICK})
    enable(id, true);
  const CMenuItem* app = m_apps->GetMenuItem(SelectedRow(m_apps));
  const bool isApp = app && app->Kind == kMenuItemApplication;
  // Type 0 stands for no application here. The buttons below also test isApp, so the 0 does not
  // enable anything.
  const int type = isApp ? GetMenuAppType(*app) : 0;
  enable(IDC_MENUS_ADD_TEMPLATE, SelectedRow(m_templates) >= 0);
  enable(IDC_MENUS_DELETE_APP, isApp);
  // Types 2, 8 and 9 can be opened through Advanced only, with copy and edit disabled. Types 1 and
  // 4 have all three buttons, and another type, such as 3, has copy and edit but not Advanced.
  enable(IDC_MENUS_COPY_APP, isApp && type != 2 && type != 9 && type != 8);
  enable(IDC_MENUS_EDIT_APP, isApp && type != 2 && type != 9 && type != 8);
  enable(IDC_MENUS_ADVANCED, isApp && (type == 2 || type == 9 || type == 8 || type == 1 || type == 4));
  const CMenuTreeNode* node = SelectedNode();
  const int at = node ? node->IndexInParent() : -1;
  // ShownSibling gives the index of the nearest visible neighbour, or a negative number when there
  // is none. A node whose only earlier siblings are not shown therefore cannot be moved up.
  enable(IDC_MENUS_NODE_UP, node && at > 0 && node->ShownSibling(-1) >= 0);
  enable(IDC_MENUS_NODE_DOWN, node && node->ShownSibling(1) >= 0);
  enable(IDC_MENUS_NODE_DELETE, node != nullptr);
  enable(IDC_MENUS_NODE_RENAME, node && node->Kind == kMenuItemFolder);
  enable(IDC_MENUS_DEFAULT_MENU, GetRules().Templates().Count() > 0);
  const int quick = SelectedRow(m_quick);
  enable(IDC_MENUS_QUICK_UP, quick > 0);
  // With three entries, row 2 cannot go down because 2 + 1 is not less than 3, and row 0 cannot go
  // up. Without a selection the row is -1 and all three buttons are off.
  enable(IDC_MENUS_QUICK_DOWN, quick >= 0 && quick + 1 < m_quick->GetItemCount());
  enable(IDC_MENUS_QUICK_DELETE, quick >= 0);
}

// The closing step of an edit to the lists. They are marked first, so that whoever is notified by
// EnableControls already finds the rules aware of the change.
void CTabMenus::Changed(const char* control) {
  GetRules().MarkListsChanged();
  EnableControls(control);
}

// A missing list gives -1, the same value that callers treat as no selection.
int CTabMenus::SelectedRow(const CListCtrlExLight* list) const { return list ? list->GetSelectedItem() : -1; }

CMenuTreeNode* CTabMenus::SelectedNode() const { return m_tree->GetSelectedNode(); }

CConfigurationTerminal* CTabMenus::ActingTerminal() const { return GetEditedTerminal(); }

// No is the default button, so pressing Enter does not confirm a deletion. Any answer other than
// IDYES counts as a refusal.
bool CTabMenus::Confirm(const std::string& text) {
  CDialogMessage question;
  question.text = text;
  question.caption = Label(122);
  question.icon = CDialogMessage::Question;
  question.buttons = CDialogMessage::YesNo;
  question.noByDefault = true;
  return Ask(question) == IDYES;
}

// The page's own messages and those of the editors it opens come through here, so setting
// m_hooks.message answers them without a box on the screen.
int CTabMenus::Ask(const CDialogMessage& message) {
  if (m_hooks.message) return m_hooks.message(message);
  return ShowDialogMessageBox(this, message);
}

void CTabMenus::ShowLists() {
  m_templates->DeleteAllItems();
  m_templates->Refill();
  m_apps->Refill();
  ShowTree();
  ShowQuickLaunch();
  EnableControls(nullptr);
}

// The selected node is read from the tree and passed back in, so the selection survives the
// redraw. Code that deletes the selected node must call Unselect first, or a pointer to a deleted
// node would be passed.
void CTabMenus::ShowTree() { m_tree->ShowMenu(GetRules().Tree(), SelectedNode()); }

void CTabMenus::ShowQuickLaunch() { m_quick->ShowItems(GetRules().QuickLaunch()); }

// The application is added before its editor opens, because the editor works on a row of the list.
// The true given to EditApplication marks the row as new, so a cancel removes it again and the
// result is -1; otherwise the new row is returned.
int CTabMenus::AddFromTemplate(int templateRow) {
  if (!ActingTerminal() || !IsEditable()) return -1;
  const CMenuItem* templ = GetRules().Templates().GetTemplate(templateRow);
  if (templ == nullptr) return -1;
  const int row = GetRules().AddFromTemplate(*templ, true, GetInterfaceLanguage());
  m_apps->Refill();
  m_apps->SelectOnly(row);
  if (!EditApplication(row, true)) return -1;
  return row;
}

void CTabMenus::DeleteApplication(int row) {
  const CMenuItem* item = m_apps->GetMenuItem(row);
  if (!ActingTerminal() || !IsEditable() || item == nullptr || item->Kind != kMenuItemApplication) return;
  if (!Confirm(StrFormat(Label(44).c_str(), item->Title.c_str()))) return;
  PostDeleteAppMenu(item);
}

// Deletes without asking; DeleteApplication asks first, and AddConnection calls this to take back
// a connection whose editor was not accepted. An item that is not in the list is ignored.
void CTabMenus::PostDeleteAppMenu(const CMenuItem* item) {
  CConfigurationTerminal* terminal = ActingTerminal();
  const int row = GetRules().Apps().IndexOf(item);
  if (terminal == nullptr || row < 0) return;
  // The connections page is told while the item still exists. After the rules' DeleteApplication
  // the pointer must not be used.
  if (m_remote) m_remote->RemoveConnection(item);
  // A non-empty result names the connection file whose mirror copy is to be removed as well.
  const std::string connection = GetRules().DeleteApplication(row);
  if (!connection.empty()) {
    const std::string mirror = terminal->GetMirrorFilePath(connection);
    if (!mirror.empty()) std::remove(mirror.c_str());  // a failure is of no consequence
  }
  ShowLists();
  Changed("PostDeleteAppMenu");
}

// Copies the connection file first and adds the new row afterwards, so a failed copy leaves the
// application list as it was. The result tells whether the copy was made, not how its editor was
// closed.
bool CTabMenus::CopyApplication(int row) {
  CConfigurationTerminal* terminal = ActingTerminal();
  const CMenuItem* item = m_apps->GetMenuItem(row);
  if (!terminal || !IsEditable() || item == nullptr || item->Kind != kMenuItemApplication) return false;
  CApplicationCopy copy = MakeApplicationCopy(GetRules().Apps(), *item);
  if (!copy.connectionFrom.empty()) {
    const std::string from = terminal->GetMirrorFilePath(copy.connectionFrom);
    const std::string to = terminal->GetMirrorFilePath(copy.connectionTo);
    std::ifstream in(from, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The tests run from left to right, so nothing is written unless both paths are known and the
    // source was opened. An empty source file is still copied: inserting no characters sets the
    // fail bit on text, which is not tested, and not on in.
    if (from.empty() || to.empty() || !in || !WriteMirrorFileText(*terminal, copy.connectionTo, text.str())) {
      ShowError(StrFormat("Unable to copy '%s' to '%s' (%s)", from.c_str(), to.c_str(),
                          in ? "write failed" : "cannot read the file"));
      return false;
    }
  }
  const int added = GetRules().Apps().AddItem(std::move(copy.item));
  m_apps->Refill();
  m_apps->SelectOnly(added);
  if (m_remote) m_remote->RefreshConnections();
  Changed("CopyApplication");
  // The copy's editor opens at once, as for an existing row: a cancel
  // keeps the copy.
  EditApplication(added);
  return true;
}

// Places the application in the tree relative to the selected node, so callers set the selection
// first, as DropAt does. When the rules return a folder, EditFolder asks for its name and takes
// over: it reports the change on OK and removes the node on cancel.
void CTabMenus::AddStartupMenu(int appRow) {
  if (!ActingTerminal() || !IsEditable()) return;
  CMenuItem* item = m_apps->GetMenuItem(appRow);
  if (item == nullptr) return;
  CMenuTreeNode* node = GetRules().AddStartupMenu(SelectedNode(), item);
  m_tree->ShowMenu(GetRules().Tree(), node);
  if (node->Kind == kMenuItemFolder) {
    EditFolder(node, true);
    return;
  }
  Changed("AddStartupMenu");
}

bool CTabMenus::AddToQuickLaunch(int appRow) {
  if (!ActingTerminal() || !IsEditable()) return false;
  // The rules may refuse the item; then nothing is redrawn or reported.
  if (!GetRules().AddToQuickLaunch(m_apps->GetMenuItem(appRow))) return false;
  ShowQuickLaunch();
  Changed("AddToQuickLaunch");
  return true;
}

// The leading :: calls the free function of the same name; without it the call would resolve to
// this method. It is given the applications as well as the tree, so both are shown again
// afterwards.
void CTabMenus::GenerateDefaultMenu() {
  if (!ActingTerminal() || !IsEditable()) return;
  ::GenerateDefaultMenu(GetRules().Tree(), GetRules().Templates(), GetRules().Apps(), GetInterfaceLanguage());
  m_apps->Refill();
  ShowTree();
  Changed("GenerateDefaultMenu");
}

void CTabMenus::MoveMenuNode(bool up) {
  CMenuTreeNode* node = SelectedNode();
  if (!ActingTerminal() || !IsEditable() || node == nullptr) return;
  // Past the neighbour that shows; stored words the tree does not show
  // keep their places.
  const int sibling = node->ShownSibling(up ? -1 : 1);
  if (sibling < 0) return;
  // Moving down passes the place just after the neighbour. A node at index 1 whose next shown
  // sibling is at 3, with a hidden one at 2, goes to 3 + 1 = 4; a node whose previous shown
  // sibling is at 0 goes up to 0.
  GetRules().Tree().MoveNode(node, node->Parent, up ? sibling : sibling + 1);
  ShowTree();
  Changed(up ? "MenuItemUp" : "MenuItemDown");
}

// A drop that the tree refuses changes and reports nothing. After an accepted one the dragged node
// is passed to ShowMenu, in place of the current selection.
bool CTabMenus::DropMenuNode(CMenuTreeNode* dragged, CMenuTreeNode* target, bool shift) {
  if (!ActingTerminal() || !IsEditable() || dragged == nullptr) return false;
  if (!GetRules().Tree().DropNode(dragged, target, shift)) return false;
  m_tree->ShowMenu(GetRules().Tree(), dragged);
  Changed("DropMenuItem");
  return true;
}

// Turns an item pointer from the tree or the quick launch list into its row among the
// applications. The row is selected and scrolled into view so that the list shows what is being
// edited.
bool CTabMenus::EditApplicationOf(const CMenuItem* item) {
  const int row = GetRules().Apps().IndexOf(item);
  if (row < 0) return false;
  m_apps->SelectOnly(row);
  m_apps->EnsureVisible(row);
  return EditApplication(row);
}

void CTabMenus::DeleteMenuNode() {
  CMenuTreeNode* node = SelectedNode();
  if (!ActingTerminal() || !IsEditable() || node == nullptr) return;
  if (!Confirm(Label(45))) return;
  // ShowTree reads the selected node again, so the selection must be dropped before the node is
  // deleted.
  m_tree->Unselect();
  GetRules().Tree().DeleteNode(node);
  ShowTree();
  Changed("DelMenuItem");
}

void CTabMenus::MoveQuickLaunch(bool up) {
  const int row = SelectedRow(m_quick);
  auto& rows = GetRules().QuickLaunch();
  const int to = up ? row - 1 : row + 1;
  // Both the row and its destination must lie in the list: row 0 moved up gives -1, and row 2 of
  // three moved down gives 3, and both are refused.
  if (!ActingTerminal() || !IsEditable() || row < 0 || to < 0 || to >= static_cast<int>(rows.size())) return;
  std::swap(rows[row], rows[to]);
  ShowQuickLaunch();
  // The selection follows the moved entry, so repeated clicks go on moving the same one.
  m_quick->SelectOnly(to);
  Changed(up ? "QuickLaunchUp" : "QuickLaunchDown");
}

// Removes the entry from quick launch only; the application it points to stays in the list and in
// the tree.
void CTabMenus::DeleteQuickLaunch() {
  const int row = SelectedRow(m_quick);
  auto& rows = GetRules().QuickLaunch();
  if (!ActingTerminal() || !IsEditable() || row < 0 || row >= static_cast<int>(rows.size())) return;
  if (!Confirm(Label(45))) return;
  rows.erase(rows.begin() + row);
  ShowQuickLaunch();
  Changed("DelQuickLaunch");
}

// Called after an editor was accepted. The title is passed to the rules whether or not it differs,
// and then the list, the tree and quick launch are all redrawn, since each can show the
// application.
void CTabMenus::ApplicationChanged(const CMenuItem* item) {
  if (item) GetRules().RenameApplication(item, item->Title);
  m_apps->Refill();
  ShowTree();
  ShowQuickLaunch();
  if (m_remote) m_remote->RefreshConnections();
  Changed("EditApplication");
}

void CTabMenus::ShowError(const std::string& text) {
  CDialogMessage error;
  error.text = text;
  error.caption = Label(120);
  error.icon = CDialogMessage::Error;
  Ask(error);
}

// Chooses an editor from the application's type, runs it and applies the answer. False means that
// it was cancelled, refused or could not start. With isNew set, the row was added just before the
// call and a cancel takes it out again, so the caller must not use that row or its item after a
// false result.
bool CTabMenus::EditApplication(int row, bool isNew, bool advanced) {
  CConfigurationTerminal* terminal = ActingTerminal();
  CMenuItem* item = m_apps->GetMenuItem(row);
  if (!terminal || !IsEditable() || item == nullptr || item->Kind != kMenuItemApplication) return false;
  const bool newMenu = GetRules().NewMenu();
  const AppEditor editor = MenusPageEditor(newMenu, GetMenuAppType(*item), advanced);
  // For an existing row a cancel only refreshes the button states. For a new one it deletes the
  // row and also the mirror file written for it during this call, if there is one.
  auto cancel = [&](const std::string& writtenMirror) {
    if (isNew) {
      GetRules().Apps().DeleteItem(row);
      m_apps->Refill();
      if (!writtenMirror.empty()) std::remove(writtenMirror.c_str());
    }
    EnableControls(nullptr);
    return false;
  };
  std::string writtenMirror;
  if (editor == AppEditor::Ica || editor == AppEditor::IcaFile) {
    // A new application from a local ICA file carries that file's lines.
    if (isNew && item->Lines.empty()) {
      std::string path;
      if (m_hooks.openIcaFile) {
        path = m_hooks.openIcaFile();
      } else {
        CMyFileDialog open(this, true, "ICA files(*.ica)|*.ica|All files|*.*||");
        if (open.DoModal() == wxID_OK) path = open.GetPathName();
      }
      CStringArray lines;
      // No file chosen and a file that cannot be read both count as a cancel. Nothing has been
      // written to the mirror yet, hence the empty path.
      if (path.empty() || !LoadTextFileLines(path, lines)) return cancel(std::string());
      item->Lines.assign(lines.begin(), lines.end());
    }
    // The connection file the application carries goes to the mirror
    // first; the next send puts it on the terminal.
    std::string connection;
    // An application without lines or without a connection file skips the write. A failed write is
    // reported, but the editor still opens.
    if (!item->Lines.empty() && GetMenuConnectionFile(*item, connection) &&
        WriteMirrorFileLines(*terminal, writtenMirror, connection, item->Lines).empty())
      ShowError(Label(42));
  }
  if (editor == AppEditor::IcaFile) {
    // The file's text only: the application itself does not change.
    if (EditIcaFileText(row)) NotifyConfigChanged("EditApplication");
    // The result is true even when the text was left unsaved; only a saved text is reported as a
    // change.
    return true;
  }
  if (editor != AppEditor::General) {
    // Zero is a cancel and -1 a refusal; both are handled as a cancel here.
    if (RunRemoteEditor(editor, row, false) <= 0) return cancel(writtenMirror);
    ApplicationChanged(item);
    return true;
  }
  CApplicationEdit edit = ApplicationEditFor(GetRules().Apps(), row, newMenu, *terminal);
  CApplicationDlg dialog(&GetRules().Apps(), row, newMenu ? 1 : 0, this);
  // The casts copy just the CApplicationValues part into the dialog and back out of it. The row
  // itself is not written until ApplyApplicationEdit, so a cancelled dialog leaves it unchanged.
  static_cast<CApplicationValues&>(dialog) = edit.values;
  const int answer = m_hooks.applicationDialog ? m_hooks.applicationDialog(dialog) : dialog.ShowModal();
  if (answer != wxID_OK && answer != IDOK) return cancel(writtenMirror);
  edit.values = static_cast<const CApplicationValues&>(dialog);
  ApplyApplicationEdit(GetRules().Apps(), row, newMenu, edit, *terminal);
  ApplicationChanged(item);
  return true;
}

// Reads the connection file as the terminal object supplies it and writes the edited text to the
// mirror. The result is true only when the dialog was accepted and the write succeeded.
bool CTabMenus::EditIcaFileText(int row) {
  CConfigurationTerminal* terminal = ActingTerminal();
  const CMenuItem* item = m_apps->GetMenuItem(row);
  std::string connection;
  if (terminal == nullptr || item == nullptr || !GetMenuConnectionFile(*item, connection)) return false;
  CEditFileDlg dialog(this);
  dialog.m_strCaption = Label(43);
  dialog.m_strText = terminal->ReadLocalTerminalFile(connection);
  const int answer = m_hooks.editFileDialog ? m_hooks.editFileDialog(dialog) : dialog.DoModal();
  if (answer != IDOK && answer != wxID_OK) return false;
  return WriteMirrorFileText(*terminal, connection, dialog.m_strText);
}

// Runs the editor of a remote application. It returns 1 when the answer was applied to the row, 0
// when the user cancelled, and -1 when there is no terminal or item, the application could not be
// read or the editor is not one of the three handled here.
int CTabMenus::RunRemoteEditor(AppEditor editor, int row, bool fromConnections) {
  CConfigurationTerminal* terminal = ActingTerminal();
  CMenuItem* item = GetRules().Apps().GetMenuItem(row);
  if (terminal == nullptr || item == nullptr) return -1;
  // Every editor checks the identifier it gives against the whole
  // application list, not only the connections.
  const IAppUniqueIdList* list = &GetRules().Apps();
  const int newMenu = GetRules().NewMenu() ? 1 : 0;
  auto flag = [item](WORD bit) { return (item->Flags & bit) ? 1 : 0; };
  auto refused = [this](const std::string& error) {
    ShowError(StrFormat(Label(87).c_str(), error.c_str()));
    return -1;
  };
  auto ok = [](int answer) { return answer == IDOK || answer == wxID_OK; };
  const CHarbixDialog::MessageFunction showMessage = [this](wxWindow*, const CDialogMessage& m) { return Ask(m); };
  CRemoteAppAnswer answer;
  std::string error;
  // What every editor is given and gives back; `prepare` reads the
  // application into it before it opens.
  auto run = [&](auto& dialog, std::string& title, const auto& hook, const std::function<bool()>& prepare) {
    dialog.m_showMessage = showMessage;
    // The title comes in as a reference because the editors keep it in different members:
    // m_strLinkName for RDP and m_strTitle for the other two. After the dialog closes, the answer
    // is read through the same reference.
    title = item->Title;
    dialog.m_strCommandLine = item->Exec;
    dialog.m_bAutostart = flag(kMenuFlagAutostart);
    dialog.m_bAlwaysUp = flag(kMenuFlagAlwaysUp);
    // The command line is set above because prepare may parse it, as the VMware View editor does.
    // When prepare fails it leaves its reason in error, which is shown, and the dialog does not
    // open.
    if (!prepare()) return refused(error);
    if (!ok(hook ? hook(dialog) : dialog.DoModal())) return 0;
    answer = {title, dialog.m_strCommandLine, dialog.m_bAutostart, dialog.m_bAlwaysUp, 0, 0};
    return 1;
  };
  // The ICA and RDP editors also show power off and reboot.
  auto runWithPower = [&](auto& dialog, std::string& title, const auto& hook, const std::function<bool()>& prepare) {
    dialog.m_bPowerOff = flag(kMenuFlagShutdown);
    dialog.m_bReboot = flag(kMenuFlagReboot);
    dialog.m_bNewMenu = newMenu;
    const int result = run(dialog, title, hook, prepare);
    // These come after run, which replaces the whole answer and puts 0 in both fields. After a
    // cancel they are filled too, but the answer is then not used.
    answer.powerOff = dialog.m_bPowerOff;
    answer.reboot = dialog.m_bReboot;
    return result;
  };
  int result = -1;
  if (editor == AppEditor::Ica) {
    CThinAppICADlg dialog(list, row, *terminal, this);
    result = runWithPower(dialog, dialog.m_strTitle, m_hooks.icaDialog,
                          [&] { return dialog.SetFileAndRead(error, item->File); });
  } else if (editor == AppEditor::Rdp) {
    CThinAppRDPDlg dialog(list, row, terminal, this);
    result = runWithPower(dialog, dialog.m_strLinkName, m_hooks.rdpDialog,
                          [&] { return dialog.SetFileAndParse(error, item->File); });
  } else if (editor == AppEditor::VMwareView) {
    CThinAppVMWareViewDlg dialog(list, row, this);
    result = run(dialog, dialog.m_strTitle, m_hooks.vmwareDialog, [&] {
      std::string warning;
      if (!dialog.ParseCommandLine(error, &warning)) return false;
      if (!warning.empty()) ShowError(warning);
      return true;
    });
  }
  // The application is still untouched at this point, so a cancel or a refusal needs nothing
  // undone.
  if (result <= 0) return result;
  ApplyRemoteAppAnswer(GetRules().Apps(), row, editor, fromConnections, answer);
  return 1;
}

bool CTabMenus::EditConnection(CMenuItem* item) {
  const int row = GetRules().Apps().IndexOf(item);
  // The row is checked before the item is read, so a pointer that is not in the application list
  // is not followed.
  if (!ActingTerminal() || !IsEditable() || row < 0) return false;
  const int type = GetMenuAppType(*item);
  const AppEditor editor = ConnectionEditor(type);
  if (editor == AppEditor::Unsupported) {
    CDialogMessage warning;
    warning.text = StrFormat("Connection type '%u' not supported", static_cast<unsigned>(type));
    warning.caption = Label(123);
    warning.icon = CDialogMessage::Warning;
    Ask(warning);
    return false;
  }
  if (RunRemoteEditor(editor, row, true) <= 0) return false;
  ApplicationChanged(item);
  return true;
}

// Adds the connection to the application list first, since the editors work on a row, and then
// opens its editor. If that is not accepted, PostDeleteAppMenu removes the row again and the
// result is null. A type without a command adds nothing.
CMenuItem* CTabMenus::AddConnection(int type) {
  const std::string command = NewConnectionCommand(type);
  if (!ActingTerminal() || !IsEditable() || command.empty()) return nullptr;
  CAppMenuRows& apps = GetRules().Apps();
  const std::string file = apps.MakeUniqueFileName("confile");
  const int row = apps.AddApplication(0, "", "", "", command, nullptr, file, "", "", 0, 0, 0, 0, 0, 0, 0);
  CMenuItem* item = apps.GetMenuItem(row);
  m_apps->Refill();
  if (m_remote) m_remote->RefreshConnections();
  if (EditConnection(item)) return item;
  PostDeleteAppMenu(item);
  return nullptr;
}

bool CTabMenus::EditFolder(CMenuTreeNode* node, bool isNew) {
  if (node == nullptr || node->Kind != kMenuItemFolder) return false;
  CGroupPropertiesDlg dialog(this);
  dialog.m_strName = isNew ? std::string() : node->Caption;
  dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) { return Ask(m); };
  int answer = IDCANCEL;
  // A hook takes the place of DoModal, so Prepare is called explicitly before the dialog is handed
  // over.
  if (m_hooks.folderDialog) {
    dialog.Prepare();
    answer = m_hooks.folderDialog(dialog);
  } else {
    answer = dialog.DoModal();
  }
  if (answer != IDOK && answer != wxID_OK) {
    // A new folder is already in the tree when its dialog opens, so a cancel has to remove it. It
    // is unselected first because ShowTree asks for the selected node.
    if (isNew) {
      m_tree->Unselect();
      GetRules().Tree().DeleteNode(node);
      ShowTree();
    }
    EnableControls(nullptr);
    return false;
  }
  node->Caption = dialog.m_strName;
  ShowTree();
  Changed("EditFolder");
  return true;
}

// Only the template and application lists can start a drag; another source leaves no drag in
// progress.
void CTabMenus::StartDrag(wxWindow* source) {
  m_dragSource = (source == m_templates || source == m_apps) ? source : nullptr;
}

// The window under the cursor may be an inner window of a list, so its parent is compared as well.
// The template list is not among the targets, and a point elsewhere gives null.
wxWindow* CTabMenus::DropTargetAt(const wxPoint& screenPoint) const {
  wxWindow* under = wxFindWindowAtPoint(screenPoint);
  for (wxWindow* list :
       {static_cast<wxWindow*>(m_apps), static_cast<wxWindow*>(m_tree), static_cast<wxWindow*>(m_quick)})
    if (under != nullptr && (under == list || under->GetParent() == list)) return list;
  return nullptr;
}

// A template can go only to the application list. An application can go to the tree, or to quick
// launch if the rules accept it. Without a drag in progress the answer is false.
bool CTabMenus::CanDropOn(const wxWindow* target) const {
  if (target == nullptr) return false;
  if (m_dragSource == m_templates) return target == m_apps && SelectedRow(m_templates) >= 0;
  if (m_dragSource != m_apps || SelectedRow(m_apps) < 0) return false;
  if (target == m_tree) return true;
  return target == m_quick && GetRules().CanAddToQuickLaunch(m_apps->GetMenuItem(SelectedRow(m_apps)));
}

bool CTabMenus::DropAt(const wxPoint& screenPoint) {
  wxWindow* target = DropTargetAt(screenPoint);
  // This is settled before m_dragSource is cleared, because CanDropOn reads it. The drag is ended
  // before any dialog opens, so mouse events during the dialog are not taken as part of it.
  const bool allowed = CanDropOn(target);
  wxWindow* source = m_dragSource;
  m_dragSource = nullptr;
  if (!allowed || !ActingTerminal() || !IsEditable()) return false;
  if (source == m_templates) return AddFromTemplate(SelectedRow(m_templates)) >= 0;
  const int appRow = SelectedRow(m_apps);
  if (target == m_tree) {
    int flags = 0;
    const wxTreeItemId hit = m_tree->HitTest(m_tree->ScreenToClient(screenPoint), flags);
    // The tree's selection decides where AddStartupMenu puts the application. A drop on the empty
    // area clears it, so that an earlier selection does not determine the place.
    if (hit.IsOk())
      m_tree->SelectItem(hit);
    else
      m_tree->Unselect();
    AddStartupMenu(appRow);
    return true;
  }
  return AddToQuickLaunch(appRow);
}
