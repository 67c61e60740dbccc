/*
 * Edits one application entry through the CApplicationValues members the dialog inherits. OnInit
 * copies the members into the controls, and StoreControls copies them back on OK. Which controls
 * are hidden, when OK is enabled and whether the entry is accepted is decided by
 * CApplicationRules; this class only passes values to it and shows the answers. The caller fills
 * the members before the dialog is shown, because OnInit reads them once.
 */
#include "console/ui/applicationdlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/ui/passwordfield.h"

CApplicationDlg::CApplicationDlg(const IAppUniqueIdList* list, int index, int newMenu, wxWindow* parent)
    : CHarbixDialog(parent, Label(913), wxDEFAULT_DIALOG_STYLE),
      m_pAppList(list),
      m_nIndex(index),
      m_bNewMenu(newMenu) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* fields = new wxFlexGridSizer(2, wxSize(8, 4));
  // The second column holds the edit fields and takes the spare width.
  fields->AddGrowableCol(1);
  auto addField = [&](int labelId, int editId, long style = 0) {
    fields->Add(new wxStaticText(this, labelId, "label"), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(new wxTextCtrl(this, editId, "", wxDefaultPosition, wxSize(320, -1), style), 1, wxEXPAND);
  };
  addField(IDC_APP_ALIAS_LABEL, IDC_APP_ALIAS);
  addField(IDC_APP_TITLE_LABEL, IDC_APP_TITLE);
  addField(IDC_APP_ICON_LABEL, IDC_APP_ICON);
  addField(IDC_APP_PROGRAM_LABEL, IDC_APP_PROGRAM);
  addField(IDC_APP_COMMENT_LABEL, IDC_APP_COMMENT);
  addField(IDC_APP_FILE_LABEL, IDC_APP_FILE);
  top->Add(fields, 0, wxEXPAND | wxALL, 8);

  auto* options = new wxStaticBoxSizer(new wxStaticBox(this, IDC_APP_OPTIONS_GROUP, "group"), wxVERTICAL);
  // The check boxes are children of the static box and not of the dialog, as wxWidgets advises for
  // controls placed inside one.
  wxWindow* o = options->GetStaticBox();
  auto* grid = new wxGridSizer(2, wxSize(12, 4));
  for (int id :
       {IDC_APP_STARTUP, IDC_APP_ALWAYS_UP, IDC_APP_POWER_OFF, IDC_APP_REBOOT, IDC_APP_KIOSK, IDC_APP_FALLBACK})
    grid->Add(new wxCheckBox(o, id, "check"));
  options->Add(grid, 0, wxALL, 4);
  top->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

  auto* extra = new wxFlexGridSizer(4, wxSize(8, 4));
  extra->Add(new wxStaticText(this, IDC_APP_ADMIN_LOGIN_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  auto* login = new CPasswordField(this, IDC_APP_ADMIN_LOGIN, kAdminLoginNotChanged, wxSize(160, -1));
  extra->Add(login);
  extra->Add(new wxStaticText(this, IDC_APP_ZOOM_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 12);
  m_zoom = new CComboListChoice(this, IDC_APP_ZOOM);
  extra->Add(m_zoom);
  top->Add(extra, 0, wxALL, 8);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  // An edit in one of these fields re-evaluates the OK button at once. The check boxes, the zoom
  // list and the login field are not bound, as OkAllowed does not read them.
  for (int id : {IDC_APP_ALIAS, IDC_APP_TITLE, IDC_APP_COMMENT, IDC_APP_ICON, IDC_APP_FILE, IDC_APP_PROGRAM})
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, id);
  Bind(wxEVT_INIT_DIALOG, &CApplicationDlg::OnInit, this);
}

void CApplicationDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(CApplicationRules::CaptionRows());
  // The rules look at the current values as well as the menu model, so the members must already be
  // filled here.
  for (int id : CApplicationRules::HiddenControls(*this, m_bNewMenu != 0)) ShowItem(id, false);
  EnableItem(IDC_APP_FILE, CApplicationRules::FileEditable(*this));
  m_zoom->ResetContent();
  for (unsigned level : CApplicationRules::ZoomLevels()) {
    // AddString returns the row it used, and the numeric level is attached to that row, so the
    // shown text and the level stay paired.
    int at = m_zoom->AddString(CApplicationRules::ZoomText(level));
    m_zoom->SetItemData(at, level);
  }
  // Selecting comes after the list is filled, because the row must exist. The stored text is
  // turned into a row here; OnOK makes the reverse step with ZoomValueFor.
  m_zoom->SetCurSel(CApplicationRules::ZoomRowFor(m_strZoomLevel));

  SetText(IDC_APP_ALIAS, m_strAlias);
  SetText(IDC_APP_TITLE, m_strTitle);
  SetText(IDC_APP_ICON, m_strIcon);
  SetText(IDC_APP_PROGRAM, m_strProgram);
  SetText(IDC_APP_COMMENT, m_strComment);
  SetText(IDC_APP_FILE, m_strFile);
  SetText(IDC_APP_ADMIN_LOGIN, m_strAdminLogin);
  SetChecked(IDC_APP_STARTUP, m_bStartup);
  SetChecked(IDC_APP_ALWAYS_UP, m_bAlwaysUp);
  SetChecked(IDC_APP_KIOSK, m_bKiosk);
  SetChecked(IDC_APP_FALLBACK, m_bFallback);
  SetChecked(IDC_APP_POWER_OFF, m_bPowerOff);
  SetChecked(IDC_APP_REBOOT, m_bReboot);
  // Sets the button's first state from the loaded values, whether or not filling the fields raised
  // text events.
  UpdateOkButton();
  Layout();
  Fit();
}

// Copies the text fields and check boxes to the members. The zoom level is left out: OnOK stores
// it separately, after the entry has been accepted.
void CApplicationDlg::StoreControls() {
  m_strAlias = Text(IDC_APP_ALIAS);
  m_strTitle = Text(IDC_APP_TITLE);
  m_strIcon = Text(IDC_APP_ICON);
  m_strProgram = Text(IDC_APP_PROGRAM);
  m_strComment = Text(IDC_APP_COMMENT);
  m_strFile = Text(IDC_APP_FILE);
  m_strAdminLogin = Text(IDC_APP_ADMIN_LOGIN);
  m_bStartup = Checked(IDC_APP_STARTUP);
  m_bAlwaysUp = Checked(IDC_APP_ALWAYS_UP);
  m_bKiosk = Checked(IDC_APP_KIOSK);
  m_bFallback = Checked(IDC_APP_FALLBACK);
  m_bPowerOff = Checked(IDC_APP_POWER_OFF);
  m_bReboot = Checked(IDC_APP_REBOOT);
}

// Collects the typed texts in a temporary CApplicationValues, so that asking on each keystroke
// leaves the dialog's members unchanged. Only the alias, title, icon and program are filled in; a
// rule that needs another value would have to have it copied here too.
bool CApplicationDlg::OkAllowed() const {
  CApplicationValues typed;
  typed.m_strAlias = Text(IDC_APP_ALIAS);
  typed.m_strTitle = Text(IDC_APP_TITLE);
  typed.m_strIcon = Text(IDC_APP_ICON);
  typed.m_strProgram = Text(IDC_APP_PROGRAM);
  return CApplicationRules::OkEnabled(typed, m_bNewMenu != 0);
}

void CApplicationDlg::UpdateOkButton() { EnableItem(IDOK, OkAllowed()); }

void CApplicationDlg::OnOK() {
  // The enabling rule holds for a keyboard Enter too.
  if (!OkAllowed()) return;
  // CheckOk examines the members, not the controls, so they must be brought up to date first.
  // After a refusal they keep the typed values while the dialog stays open, and the next OK
  // overwrites them.
  StoreControls();
  // The list and index are passed on for the check of the alias against the other entries. A
  // returned value is the message to show; an empty one means the entry is accepted.
  if (auto refusal = CApplicationRules::CheckOk(*this, m_bNewMenu != 0, m_pAppList, m_nIndex, GetInterfaceLanguage())) {
    Message(*refusal);
    return;
  }
  m_strZoomLevel = CApplicationRules::ZoomValueFor(m_zoom->GetCurSel());
  EndDialog(IDOK);
}
