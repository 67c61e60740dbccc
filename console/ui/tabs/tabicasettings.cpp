/*
 * Builds a settings page with a store address and logo, four editable lists and four radio groups,
 * and runs the dialogs that change the lists. Between a load and a store the entries live in the
 * list controls themselves: FormToControls replaces them and GetForm reads them back. An add or
 * edit handler checks CanEdit, runs a modal dialog, changes the list on OK and ends in
 * EnableControls, which refreshes the control states and notifies. Choosing a logo differs, as it
 * also copies a file and marks the terminal directly.
 */
#include "console/ui/tabs/tabicasettings.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/clientdrivedlg.h"
#include "console/ui/comportdlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/icausbdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/tabs/tabedits.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/wfclientparamdlg.h"
#include "logging/logfactory.h"

namespace {

// Descriptions and patterns alternate between the bars. The second pair admits any file, so
// OnBrowseLogo still puts the choice to IsChosenImageTaken.
constexpr char kImageFilter[] = "Image files|*.bmp;*.jpg;*.png;*.tif|All files|*.*||";

// The radio buttons of the four switches, {control, name}.
struct Click {
  int id;
  // Handed to EnableControls on a click, and from there to the change notification.
  const char* name;
};
// A radio button without a row here would change the form but neither refresh the states nor
// notify. The hidden m_noLogoff has none, since it cannot be clicked.
constexpr Click kRadios[] = {
    {IDC_ICA_APPLIANCE_ON, "RadioDesktopApplianceOn"},
    {IDC_ICA_APPLIANCE_OFF, "RadioDesktopApplianceOff"},
    {IDC_ICA_HDX_ON, "RadioHdxRtmeOn"},
    {IDC_ICA_HDX_OFF, "RadioHdxRtmeOff"},
    {IDC_ICA_FULL_SCREEN, "RadioFullScreen"},
    {IDC_ICA_WINDOWED, "RadioWindowed"},
    {IDC_ICA_LOGOFF_NONE, "RadioLogoffNone"},
    {IDC_ICA_LOGOFF_POWEROFF, "RadioLogoffPoweroff"},
    {IDC_ICA_LOGOFF_REBOOT, "RadioLogoffReboot"},
};
// GetForm and FormToControls both go through this array to read and set the logoff choice, so one
// order serves both directions and must not change on its own.
constexpr int kLogoffIds[] = {IDC_ICA_LOGOFF_NONE, IDC_ICA_LOGOFF_POWEROFF, IDC_ICA_LOGOFF_REBOOT};

wxButton* Button(wxWindow* parent, int id, const char* text = "") {
  return new wxButton(parent, id, wxString::FromUTF8(text), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
}

// Add, edit and delete buttons in a row.
wxBoxSizer* ButtonRow(wxWindow* parent, int add, int edit, int remove) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(Button(parent, add), 0, wxRIGHT, 4);
  row->Add(Button(parent, edit), 0, wxRIGHT, 4);
  row->Add(Button(parent, remove));
  return row;
}

// A pair (or three) of radio buttons in a group of their own.
wxStaticBoxSizer* RadioGroup(wxWindow* parent, int groupId, std::initializer_list<int> ids) {
  // wxRB_GROUP on the first button alone makes the buttons exclude one another within this box
  // without touching the other switches. With the style on each of them, every button would be a
  // group of one.
  auto* group = new wxStaticBoxSizer(new wxStaticBox(parent, groupId, wxString()), wxVERTICAL);
  bool first = true;
  for (int id : ids) {
    group->Add(new wxRadioButton(group->GetStaticBox(), id, wxString(), wxDefaultPosition, wxDefaultSize,
                                 first ? wxRB_GROUP : 0),
               0, wxALL, 3);
    first = false;
  }
  return group;
}

// The delete handlers take a result below 0 as no selection. With several rows selected the edit
// and move handlers work on this one, while a delete covers the whole selection.
int FirstSelected(const CListSelection& list) { return list.GetSelectedItem(); }

}  // namespace

// The control pointers are set in CreateControls; until then a null m_drives makes GetForm,
// GetSelection and UpdateControlStates return early.
CTabICASettings::CTabICASettings() = default;
CTabICASettings::~CTabICASettings() = default;

// The order matters: captions need the windows, the group widths need the captions, and the lists
// need their columns before rows arrive. The first values and states come last.
void CTabICASettings::CreateControls() {
  m_area = CreateScrolledArea();
  wxWindow* area = m_area;
  const int gap = 6;
  // The lists share the width the page gets, down to these sizes.
  const wxSize listSize(300, 120);

  // ---- store URL and logo ----
  auto* store = new wxFlexGridSizer(4, wxSize(8, 4));
  store->AddGrowableCol(1, 1);
  store->Add(new wxStaticText(area, IDC_ICA_STORE_URL_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  store->Add(new wxTextCtrl(area, IDC_ICA_STORE_URL, wxString(), wxDefaultPosition, wxSize(260, -1)), 1, wxEXPAND);
  // The grid has four columns, so label, edit and two empty cells complete the first row and the
  // logo label starts the second. Leaving a spacer out would shift the cells after it.
  store->AddSpacer(0);
  store->AddSpacer(0);
  store->Add(new wxStaticText(area, IDC_ICA_STORE_LOGO_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  // Read-only, so the logo changes through a load or OnBrowseLogo, which also copies the image,
  // and not by typing a path.
  store->Add(new wxTextCtrl(area, IDC_ICA_STORE_LOGO, wxString(), wxDefaultPosition, wxSize(260, -1), wxTE_READONLY), 1,
             wxEXPAND);
  store->Add(Button(area, IDC_ICA_BROWSE_LOGO, "..."), 0, wxALIGN_CENTER_VERTICAL);
  store->AddSpacer(0);

  // ---- left column: client drives and COM ports ----
  auto* left = new wxBoxSizer(wxVERTICAL);
  auto* drives = new wxStaticBoxSizer(new wxStaticBox(area, IDC_ICA_DRIVES_GROUP, wxString()), wxVERTICAL);
  wxWindow* box = drives->GetStaticBox();
  drives->Add(new wxCheckBox(box, IDC_ICA_CLIENT_DRIVE, wxString()), 0, wxALL, 4);
  m_drives = new CListCtrlClientDrives(box, IDC_ICA_DRIVES, wxDefaultPosition, listSize);
  drives->Add(m_drives, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
  drives->Add(ButtonRow(box, IDC_ICA_ADD_DRIVE, IDC_ICA_EDIT_DRIVE, IDC_ICA_DELETE_DRIVE), 0, wxALL, 4);
  left->Add(drives, 0, wxEXPAND | wxBOTTOM, gap);
  left->Add(new wxStaticText(area, IDC_ICA_PORTS_LABEL, wxString()), 0, wxBOTTOM, 2);
  m_ports = new CListCtrlComPorts(area, IDC_ICA_PORTS, wxDefaultPosition, wxSize(listSize.x, 96));
  left->Add(m_ports, 0, wxEXPAND);
  left->Add(ButtonRow(area, IDC_ICA_ADD_PORT, IDC_ICA_EDIT_PORT, IDC_ICA_DELETE_PORT), 0, wxTOP, 4);

  // ---- right column: USB rules and client parameters ----
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(new wxStaticText(area, IDC_ICA_USB_LABEL, wxString()), 0, wxBOTTOM, 2);
  auto* usb = new wxBoxSizer(wxHORIZONTAL);
  m_usb = new CListCtrlICAUsb(area, IDC_ICA_USB_RULES, wxDefaultPosition, wxSize(260, listSize.y + 26));
  usb->Add(m_usb, 1, wxEXPAND | wxRIGHT, 4);
  auto* moves = new wxBoxSizer(wxVERTICAL);
  moves->Add(Button(area, IDC_ICA_RULE_UP, "^"), 0, wxBOTTOM, 4);
  moves->Add(Button(area, IDC_ICA_RULE_DOWN, "v"));
  usb->Add(moves, 0, wxALIGN_CENTER_VERTICAL);
  right->Add(usb, 0, wxEXPAND);
  right->Add(ButtonRow(area, IDC_ICA_ADD_RULE, IDC_ICA_EDIT_RULE, IDC_ICA_DELETE_RULE), 0, wxTOP | wxBOTTOM, 4);
  right->AddSpacer(gap);
  right->Add(new wxStaticText(area, IDC_ICA_PARAMETERS_LABEL, wxString()), 0, wxBOTTOM, 2);
  m_parameters = new CListCtrlClientParameters(area, IDC_ICA_PARAMETERS, wxDefaultPosition, wxSize(280, 96));
  right->Add(m_parameters, 0, wxEXPAND);
  right->Add(ButtonRow(area, IDC_ICA_ADD_PARAMETER, IDC_ICA_EDIT_PARAMETER, IDC_ICA_DELETE_PARAMETER), 0, wxTOP, 4);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  columns->Add(left, 1, wxEXPAND | wxRIGHT, 2 * gap);
  columns->Add(right, 1, wxEXPAND);

  // ---- the four switches ----
  auto* switches = new wxBoxSizer(wxHORIZONTAL);
  switches->Add(RadioGroup(area, IDC_ICA_APPLIANCE_LABEL, {IDC_ICA_APPLIANCE_ON, IDC_ICA_APPLIANCE_OFF}), 0,
                wxEXPAND | wxRIGHT, gap);
  switches->Add(RadioGroup(area, IDC_ICA_HDX_LABEL, {IDC_ICA_HDX_ON, IDC_ICA_HDX_OFF}), 0, wxEXPAND | wxRIGHT, gap);
  switches->Add(RadioGroup(area, IDC_ICA_DISPLAY_LABEL, {IDC_ICA_FULL_SCREEN, IDC_ICA_WINDOWED}), 0, wxEXPAND | wxRIGHT,
                gap);
  wxStaticBoxSizer* logoff =
      RadioGroup(area, IDC_ICA_LOGOFF_LABEL, {IDC_ICA_LOGOFF_NONE, IDC_ICA_LOGOFF_POWEROFF, IDC_ICA_LOGOFF_REBOOT});
  // Made right after the three logoff buttons, in the same box and without wxRB_GROUP, so it joins
  // their group. Checking it clears the visible three, which is how a logoff value matching none
  // of them is shown. It is in no sizer and takes no room.
  m_noLogoff = new wxRadioButton(logoff->GetStaticBox(), wxID_ANY, wxString());
  m_noLogoff->Hide();
  switches->Add(logoff, 0, wxEXPAND);

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(store, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  page->Add(columns, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  page->Add(switches, 0, wxALL, 2 * gap);
  m_area->SetSizer(page);

  // ---- captions and lists ----
  const WORD language = GetInterfaceLanguage();
  for (const DialogItemLabel& row : CTabICASettingsRules::CaptionRows()) {
    // A caption row whose id has no control here is skipped.
    if (auto* control = dynamic_cast<wxControl*>(FindControl(row.controlId)))
      control->SetLabelText(wxString::FromUTF8(GetLabelText(language, 0, row.labelId)));
  }
  // A group is at least as wide as its title (and no wider: the four fit
  // the page's width side by side).
  for (int id : {IDC_ICA_APPLIANCE_LABEL, IDC_ICA_HDX_LABEL, IDC_ICA_DISPLAY_LABEL, IDC_ICA_LOGOFF_LABEL}) {
    wxWindow* group = FindControl(id);
    // The title has to be set already, as the width is measured from it: a title 90 pixels wide
    // gives a least width of 110. The height of -1 leaves that side to the sizer.
    group->SetMinSize(wxSize(group->GetTextExtent(group->GetLabel()).x + 20, -1));
  }
  m_drives->InitColumns();
  m_usb->InitColumns();
  m_ports->InitColumns();
  m_parameters->InitColumns();

  // ---- handlers ----
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { CallAfter([this] { OnStoreUrlText(); }); }, IDC_ICA_STORE_URL);
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableControls("CheckClientDrive"); }, IDC_ICA_CLIENT_DRIVE);
  for (const Click& c : kRadios) {
    // Copied out of the row, as the handler outlives the loop variable.
    const char* name = c.name;
    Bind(
        wxEVT_RADIOBUTTON, [this, name](wxCommandEvent&) { EnableControls(name); }, c.id);
  }
  // Pairs a button with a handler that takes no arguments. The two move buttons are bound
  // separately below, because OnMoveRule needs a direction.
  struct Action {
    int id;
    void (CTabICASettings::*handler)();
  };
  for (const Action& a :
       {Action{IDC_ICA_BROWSE_LOGO, &CTabICASettings::OnBrowseLogo},
        Action{IDC_ICA_ADD_DRIVE, &CTabICASettings::OnAddDrive},
        Action{IDC_ICA_EDIT_DRIVE, &CTabICASettings::OnEditDrive},
        Action{IDC_ICA_DELETE_DRIVE, &CTabICASettings::OnDeleteDrives},
        Action{IDC_ICA_ADD_RULE, &CTabICASettings::OnAddRule}, Action{IDC_ICA_EDIT_RULE, &CTabICASettings::OnEditRule},
        Action{IDC_ICA_DELETE_RULE, &CTabICASettings::OnDeleteRules},
        Action{IDC_ICA_ADD_PORT, &CTabICASettings::OnAddPort}, Action{IDC_ICA_EDIT_PORT, &CTabICASettings::OnEditPort},
        Action{IDC_ICA_DELETE_PORT, &CTabICASettings::OnDeletePorts},
        Action{IDC_ICA_ADD_PARAMETER, &CTabICASettings::OnAddParameter},
        Action{IDC_ICA_EDIT_PARAMETER, &CTabICASettings::OnEditParameter},
        Action{IDC_ICA_DELETE_PARAMETER, &CTabICASettings::OnDeleteParameters}}) {
    const auto handler = a.handler;
    Bind(
        wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); }, a.id);
  }
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveRule(-1); }, IDC_ICA_RULE_UP);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveRule(1); }, IDC_ICA_RULE_DOWN);
  // A selection changes no value: only the enabling follows it.
  for (CListCtrlEx* list : std::initializer_list<CListCtrlEx*>{m_drives, m_usb, m_ports, m_parameters}) {
    list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
      event.Skip();
      // One click can deselect a row and select another, which are separate events. The deferred
      // call reads the selection after the list has finished with the current event, and Skip lets
      // the list do its own handling too.
      CallAfter([this] { UpdateControlStates(); });
    });
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
      event.Skip();
      CallAfter([this] { UpdateControlStates(); });
    });
  }
  // A double click or Enter on a row acts like the Edit button. These events do not depend on that
  // button being enabled, so the edit handlers check CanEdit themselves.
  m_drives->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditDrive(); });
  m_usb->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditRule(); });
  m_ports->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditPort(); });
  m_parameters->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { OnEditParameter(); });

  ResetAllValues();
  UpdateControlStates();
  Relayout();
}

void CTabICASettings::Relayout() { RelayoutArea(m_area); }

// ---- form <-> controls ----

CTabICASettingsForm CTabICASettings::GetForm() const {
  CTabICASettingsForm f;
  if (m_drives == nullptr) return f;
  f.storeUrl = GetControlText(IDC_ICA_STORE_URL);
  f.storeLogo = GetControlText(IDC_ICA_STORE_LOGO);
  f.clientDrive = GetCheckState(IDC_ICA_CLIENT_DRIVE) > 0;
  f.drives = m_drives->Rows();
  f.usbRules = m_usb->Rows();
  // No control shows this flag, so it is carried beside the list; otherwise a form read back would
  // no longer say that the rules were cut short.
  f.usbRulesTruncated = m_usbTruncated;
  f.comPorts = m_ports->Rows();
  f.parameters = m_parameters->Rows();
  // The On button alone decides; Off is not read, so anything but a checked On gives false.
  f.applianceMode = IsRadioChecked(IDC_ICA_APPLIANCE_ON);
  f.hdxRtme = IsRadioChecked(IDC_ICA_HDX_ON);
  f.fullScreen = IsRadioChecked(IDC_ICA_FULL_SCREEN);
  // kLogoffOther is the answer when none of the three is checked, that is while m_noLogoff holds
  // the group's check.
  f.logoff = CheckedRadioIndex(kLogoffIds, kLogoffOther);
  return f;
}

void CTabICASettings::FormToControls(const CTabICASettingsForm& f) {
  // ChangeValue everywhere: filling the controls is not an edit.
  SetControlText(IDC_ICA_STORE_URL, f.storeUrl);
  // The starting point for the filter in OnStoreUrlText. If it kept the previous terminal's
  // address, the first key typed would be judged against the wrong text.
  m_storeUrlText = wxString::FromUTF8(f.storeUrl).ToStdWstring();
  SetControlText(IDC_ICA_STORE_LOGO, f.storeLogo);
  SetCheckState(IDC_ICA_CLIENT_DRIVE, f.clientDrive);
  m_drives->SetRows(f.drives);
  m_usb->SetRows(f.usbRules);
  m_usbTruncated = f.usbRulesTruncated;
  m_ports->SetRows(f.comPorts);
  m_parameters->SetRows(f.parameters);
  // SetValue raises no event and clears the partner button through the group. AsRadio's result is
  // used untested, so the controls must exist.
  AsRadio(FindControl(f.applianceMode ? IDC_ICA_APPLIANCE_ON : IDC_ICA_APPLIANCE_OFF))->SetValue(true);
  AsRadio(FindControl(f.hdxRtme ? IDC_ICA_HDX_ON : IDC_ICA_HDX_OFF))->SetValue(true);
  AsRadio(FindControl(f.fullScreen ? IDC_ICA_FULL_SCREEN : IDC_ICA_WINDOWED))->SetValue(true);
  CheckRadioIndex(kLogoffIds, f.logoff, m_noLogoff);
}

CTabICASelection CTabICASettings::GetSelection() const {
  CTabICASelection s;
  if (m_drives == nullptr) return s;
  s.drive = FirstSelected(*m_drives);
  s.usbRule = FirstSelected(*m_usb);
  s.comPort = FirstSelected(*m_ports);
  s.parameter = FirstSelected(*m_parameters);
  return s;
}

// ---- load and store ----

void CTabICASettings::LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) {
  if (terminal == nullptr) return;
  // Cleared first, or a warning left from an earlier terminal would appear again for this one.
  m_tooManyRules.clear();
  // AfterFormShown may set m_tooManyRules during this call. The warning waits until the entry has
  // finished, because a modal box handles events while it is open and would do so with the page
  // half loaded.
  RunFormEntry(terminal, direction);
  if (!m_tooManyRules.empty()) {
    LogIf(Logger(), LOG_LEVEL_WARN, "%s: %s", GetTabName(), m_tooManyRules.c_str());
    ShowMessage({m_tooManyRules, GetLabelText(GetInterfaceLanguage(), 0, 123), CDialogMessage::Warning});
  }
}

void CTabICASettings::AfterFormShown(const CTabICASettingsForm& form, const CConfigurationTerminal& terminal) {
  Relayout();
  if (form.usbRulesTruncated) m_tooManyRules = CICADeviceRedirRules::TooManyRulesMessage(terminal.GetName());
}

// ---- enabling ----

void CTabICASettings::UpdateControlStates() {
  if (m_drives == nullptr) return;
  // The area stays enabled, so that a greyed page still scrolls.
  m_area->Enable(true);
  const bool editable = IsEditable() != 0 && m_linux;
  // The states follow from the form, the selected rows and whether the page can be edited, so they
  // are worked out afresh on every call.
  for (const auto& [id, enabled] : CTabICASettingsRules::Enabling(GetForm(), GetSelection(), editable)) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
  // Labels and group boxes follow editability alone, not the selection. A disabled group box also
  // greys the controls that are its children, whatever their own state is.
  for (int id : {IDC_ICA_STORE_URL_LABEL, IDC_ICA_STORE_LOGO_LABEL, IDC_ICA_USB_LABEL, IDC_ICA_PORTS_LABEL,
                 IDC_ICA_PARAMETERS_LABEL, IDC_ICA_DRIVES_GROUP, IDC_ICA_APPLIANCE_LABEL, IDC_ICA_HDX_LABEL,
                 IDC_ICA_DISPLAY_LABEL, IDC_ICA_LOGOFF_LABEL}) {
    if (wxWindow* control = FindControl(id)) control->Enable(editable);
  }
}

void CTabICASettings::EnableControls(const char* controlName) {
  // Meant for changes of value. A new selection calls UpdateControlStates alone, so it does not
  // count as a change of the configuration.
  UpdateControlStates();
  NotifyConfigChanged(controlName);
}

// Repeats the condition of UpdateControlStates for the handlers, which can also be reached by
// activating a list row.
bool CTabICASettings::CanEdit() const { return IsEditable() != 0 && m_linux; }

int CTabICASettings::ShowMessage(const CDialogMessage& message) {
  // A function set in m_message takes the place of the box and supplies the answer, so its result
  // must be a button id such as the IDYES that ConfirmDelete looks for.
  if (m_message) return m_message(this, message);
  return ShowDialogMessageBox(this, message);
}

bool CTabICASettings::ConfirmDelete(UINT textLabel) {
  // Any answer other than Yes, such as closing the box, keeps the rows.
  return ShowMessage(DeleteRowsQuestion(GetInterfaceLanguage(), textLabel)) == IDYES;
}

void CTabICASettings::OnStoreUrlText() {
  auto* edit = dynamic_cast<wxTextCtrl*>(FindControl(IDC_ICA_STORE_URL));
  if (edit == nullptr) return;
  // Runs deferred from the text event, once the edit has taken in the typed text and the caret has
  // moved. When FilterTypedEdit returns false there is no change to report.
  if (!FilterTypedEdit(*edit, m_storeUrlText,
                       [](const std::wstring& before, const std::wstring& after, long caret, EditFilterResult* result) {
                         return CTabICASettingsRules::FilterTyped(IDC_ICA_STORE_URL, before, after, caret, result);
                       }))
    return;
  EnableControls("EditStoreURL");
}

// ---- the store logo ----

void CTabICASettings::OnBrowseLogo() {
  // Null when the page cannot be edited or has no terminal; both end the handler before a dialog
  // opens.
  CConfigurationTerminal* terminal = CanEdit() ? GetEditedTerminal() : nullptr;
  if (terminal == nullptr) return;
  const std::string chosen = ChooseFileToOpen(this, kImageFilter, m_chooseFile);
  if (chosen.empty()) return;
  // The dialog is modal: the selection may have changed under it.
  if (terminal != GetEditedTerminal()) return;

  const bool isLinux = terminal->GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  // The plan is made and the image checked before anything is written, so a refusal at either step
  // leaves the file copy, the field and the terminal as they were.
  const CStoreLogoPlan plan = CTabICASettingsRules::PlanStoreLogo(*terminal, isLinux, chosen);
  if (!plan.ok) {
    ShowMessage({plan.message, "Error", CDialogMessage::Error});
    return;
  }
  std::string error;
  if (!IsChosenImageTaken(chosen, &error)) {
    ShowMessage({error, "Error", CDialogMessage::Error});
    return;
  }
  if (!CopyChosenImageIntoMirror(*terminal, chosen, plan.localCopy, &error)) {
    ShowMessage({error, "Error", CDialogMessage::Error});
    EnableControls("ButtonStoreLogo");
    return;
  }
  // Set after the copy has succeeded and before the notification, so whoever is notified finds the
  // flag in place. It goes straight onto the terminal, as the form has no field for it.
  terminal->m_storeLogoPending = 1;
  SetControlText(IDC_ICA_STORE_LOGO, plan.value);
  EnableControls("ButtonStoreLogo");
}

// ---- client drives ----

void CTabICASettings::OnAddDrive() {
  // Adding also needs the client drive box to be checked, as editing does.
  if (!CanEdit() || GetCheckState(IDC_ICA_CLIENT_DRIVE) <= 0) return;
  CClientDriveDlg dialog(this);
  // Messages of the dialog go through this page's ShowMessage, so a function set in m_message
  // receives them too. The dialogs opened below do the same.
  dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) { return ShowMessage(m); };
  dialog.m_bEnabled = 1;
  dialog.m_nReadAccess = 0;
  dialog.m_nWriteAccess = 0;
  // Tells the dialog which letters the list already holds.
  dialog.m_astrUsedLetters = m_drives->GetDriveLetters();
  if (dialog.DoModal() != IDOK) return;
  m_drives->AddDrive(
      {dialog.m_strLetter, dialog.m_strPath, dialog.m_bEnabled != 0, dialog.m_nReadAccess, dialog.m_nWriteAccess});
  EnableControls("ButtonAddDrive");
}

void CTabICASettings::OnEditDrive() {
  CICAClientDrive drive;
  const int row = FirstSelected(*m_drives);
  // GetDrive comes last and ends the handler when it has no drive to give for the row, so the row
  // number needs no test of its own.
  if (!CanEdit() || GetCheckState(IDC_ICA_CLIENT_DRIVE) <= 0 || !m_drives->GetDrive(row, &drive)) return;
  CClientDriveDlg dialog(this);
  dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) { return ShowMessage(m); };
  dialog.m_strLetter = drive.letter;
  dialog.m_strPath = drive.path;
  dialog.m_bEnabled = drive.enabled ? 1 : 0;
  dialog.m_nReadAccess = drive.read;
  dialog.m_nWriteAccess = drive.write;
  if (dialog.DoModal() != IDOK) return;
  // The letter comes from the row and not from the dialog, so an edit cannot change it; that is
  // why no used letters are handed over here.
  m_drives->SetDriveTexts(
      row, {drive.letter, dialog.m_strPath, dialog.m_bEnabled != 0, dialog.m_nReadAccess, dialog.m_nWriteAccess});
  EnableControls("ButtonEditDrive");
}

void CTabICASettings::OnDeleteDrives() {
  // Tested from left to right, so the question appears only when the page can be edited and at
  // least one row is selected.
  if (!CanEdit() || FirstSelected(*m_drives) < 0 || !ConfirmDelete(214)) return;
  m_drives->DeleteSelectedRows();
  EnableControls("ButtonDeleteDrive");
}

// ---- USB rules ----

void CTabICASettings::OnAddRule() {
  if (!CanEdit()) return;
  CICAUsbDlg dialog(this);
  dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) { return ShowMessage(m); };
  if (dialog.DoModal() != IDOK) return;
  // The bottom row is rule 1: the new rule takes number 1 at the next store.
  m_usb->InsertRule(static_cast<int>(m_usb->Rows().size()), dialog.m_rule);
  EnableControls("ButtonAddIcaUsb");
}

void CTabICASettings::OnEditRule() {
  CICAUsbRule rule;
  const int row = FirstSelected(*m_usb);
  if (!CanEdit() || !m_usb->GetRule(row, &rule)) return;
  CICAUsbDlg dialog(this);
  dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) { return ShowMessage(m); };
  dialog.m_rule = rule;
  if (dialog.DoModal() != IDOK) return;
  // Written back into the same row, so the rule keeps its place and with it its number.
  m_usb->SetRowTexts(row, dialog.m_rule);
  EnableControls("ButtonEditIcaUsb");
}

void CTabICASettings::OnDeleteRules() {
  if (!CanEdit() || FirstSelected(*m_usb) < 0 || !ConfirmDelete(215)) return;
  m_usb->DeleteSelectedRows();
  EnableControls("ButtonDeleteIcaUsb");
}

// Moves the selected rule one row, -1 up and 1 down, by taking it out and putting it back. With
// rows A, B, C, moving C up deletes row 2 and inserts at 1, giving A, C, B. Moving A down deletes
// row 0, leaving B, C, and inserting at 1 gives B, A, C. As the bottom row is rule 1, a move up
// raises the rule's number.
void CTabICASettings::OnMoveRule(int delta) {
  CICAUsbRule rule;
  const int row = FirstSelected(*m_usb);
  const int count = static_cast<int>(m_usb->Rows().size());
  // The limits are checked with the count before the deletion, and the rule is copied out first,
  // since DeleteRow discards the only copy on the page.
  if (!CanEdit() || !CICADeviceRedirRules::CanMove(row, delta, count) || !m_usb->GetRule(row, &rule)) return;
  m_usb->DeleteRow(row);
  const int at = m_usb->InsertRule(row + delta, rule);
  // Clears a selection of several rows, so the moved rule ends up as the one selected and a
  // further click moves it again.
  for (int i = 0; i < count; ++i) m_usb->SetItemSelected(i, false);
  m_usb->SelectItem(at);
  EnableControls(delta < 0 ? "ButtonIcaUsbUp" : "ButtonIcaUsbDown");
}

// ---- COM ports ----

void CTabICASettings::OnAddPort() {
  if (!CanEdit()) return;
  CComPortDlg dialog(this);
  dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) { return ShowMessage(m); };
  // Tells the dialog which port numbers the list already holds.
  dialog.m_anUsedPorts = m_ports->GetPortNumbers();
  if (dialog.DoModal() != IDOK) return;
  m_ports->AddPort(dialog.m_nPort, dialog.m_strDevice);
  EnableControls("ButtonAddComPort");
}

void CTabICASettings::OnEditPort() {
  CICAComPort port;
  const int row = FirstSelected(*m_ports);
  if (!CanEdit() || !m_ports->GetPort(row, &port)) return;
  CComPortDlg dialog(this);
  dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) { return ShowMessage(m); };
  dialog.m_nPort = port.port;
  dialog.m_strDevice = port.device;
  if (dialog.DoModal() != IDOK) return;
  // Only the device is written back; the row keeps its port number whatever the dialog holds.
  m_ports->SetDevice(row, dialog.m_strDevice);
  EnableControls("ButtonEditComPort");
}

void CTabICASettings::OnDeletePorts() {
  if (!CanEdit() || FirstSelected(*m_ports) < 0 || !ConfirmDelete(216)) return;
  m_ports->DeleteSelectedRows();
  EnableControls("ButtonDeleteComPort");
}

// ---- client parameters ----

void CTabICASettings::OnAddParameter() {
  if (!CanEdit()) return;
  CWFClientParamDlg dialog(this);
  dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) { return ShowMessage(m); };
  if (dialog.DoModal() != IDOK) return;
  // Cancel returned above, so the list is touched and the change reported for a confirmed entry
  // alone.
  m_parameters->AddParameter(dialog.m_strName, dialog.m_strValue);
  EnableControls("ButtonAddClientParameter");
}

void CTabICASettings::OnEditParameter() {
  CICAClientParameter parameter;
  const int row = FirstSelected(*m_parameters);
  if (!CanEdit() || !m_parameters->GetParameter(row, &parameter)) return;
  CWFClientParamDlg dialog(this);
  dialog.m_showMessage = [this](wxWindow*, const CDialogMessage& m) { return ShowMessage(m); };
  dialog.m_strName = parameter.name;
  dialog.m_strValue = parameter.value;
  if (dialog.DoModal() != IDOK) return;
  // Both texts are taken from the dialog, so a parameter can be renamed here, unlike a drive's
  // letter or a port's number.
  m_parameters->SetParameterTexts(row, dialog.m_strName, dialog.m_strValue);
  EnableControls("ButtonEditClientParameter");
}

void CTabICASettings::OnDeleteParameters() {
  // The selected row is needed only as proof that there is something to delete; DeleteSelectedRows
  // then works from the list's own selection.
  if (!CanEdit() || FirstSelected(*m_parameters) < 0 || !ConfirmDelete(217)) return;
  m_parameters->DeleteSelectedRows();
  EnableControls("ButtonDeleteClientParameter");
}
