/*
 * Asks for a user name and password before a login. The constructor only lays out uncaptioned
 * controls and binds events; captions, preset values and focus wait for the init-dialog event, so
 * the caller can fill the public strings in between. From then on an edit copies both fields back
 * into those strings and recomputes the OK state, while the parameters button refreshes the title
 * from the login's host.
 */
#include "console/ui/userpassworddlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "console/ui/passwordfield.h"
#include "console/ui/serverparamsdlg.h"

CUserPasswordDlg::CUserPasswordDlg(wxWindow* parent)
    : CHarbixDialog(parent, std::string(), wxDEFAULT_DIALOG_STYLE), m_strServerHost(ConfiguredServerHostName()) {
  // The base class is built before m_strServerHost has a value, so it gets an empty title and the
  // real one follows here.
  SetTitle(wxString::FromUTF8(CUserPasswordRules::TitleFor(m_strServerHost)));
  m_runServerParams = [](CServerParamsDlg& dialog) { return dialog.DoModal(); };
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* fields = new wxFlexGridSizer(2, wxSize(8, 8));
  fields->AddGrowableCol(1, 1);
  fields->Add(new wxStaticText(this, IDC_USERPASSWORD_USER_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  m_user = new wxTextCtrl(this, IDC_USERPASSWORD_USER, wxString(), wxDefaultPosition, wxSize(240, -1));
  fields->Add(m_user, 1, wxEXPAND);
  fields->Add(new wxStaticText(this, IDC_USERPASSWORD_PASSWORD_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  // The password typed here is the administrator's own, kept hidden; the
  // field is not preset with a stored password, so no placeholder stands in
  // it.
  m_password = new CPasswordField(this, IDC_USERPASSWORD_PASSWORD, kPasswordNotChanged, wxSize(240, -1));
  fields->Add(m_password, 1, wxEXPAND);
  top->Add(fields, 0, wxEXPAND | wxALL, 12);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new wxButton(this, IDC_USERPASSWORD_PARAMETERS, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
  buttons->Add(CreateOkCancelRow(), 1, wxEXPAND);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);

  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { OnFieldChanged(); }, IDC_USERPASSWORD_USER);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { OnFieldChanged(); }, IDC_USERPASSWORD_PASSWORD);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnParameters(); }, IDC_USERPASSWORD_PARAMETERS);
}

void CUserPasswordDlg::UpdateTitle() {
  const wxString title = wxString::FromUTF8(CUserPasswordRules::TitleFor(m_strServerHost));
  SetTitle(title);
  // Wide enough for the title beside the frame's buttons, within reason.
  const int wanted = std::min(GetTextExtent(title).x + 160, 720);
  // A 300 pixel title asks for 460, a 600 pixel one for 760, which the limit cuts to 720. A dialog
  // already that wide is left as it is.
  if (GetSize().x < wanted) {
    // The minimum goes in before Fit, which measures the controls and not the title.
    SetMinSize(wxSize(wanted, -1));
    Fit();
  }
}

void CUserPasswordDlg::OnInitDialog() {
  UpdateTitle();
  SetItemLabels(CUserPasswordRules::CaptionRows());
  // The button text is derived from the label that SetItemLabels has just set, so this has to come
  // after it.
  if (wxWindow* parameters = FindWindow(IDC_USERPASSWORD_PARAMETERS))
    parameters->SetLabel(
        wxString::FromUTF8(CUserPasswordRules::ParametersButtonText(parameters->GetLabel().utf8_string())));
  // ChangeValue sends no text event. SetValue would run OnFieldChanged here, which would read the
  // still unfilled password field and overwrite the caller's m_strPassword.
  m_user->ChangeValue(wxString::FromUTF8(m_strUserName));
  m_password->ChangeValue(wxString::FromUTF8(m_strPassword));
  EnableOk(CUserPasswordRules::OkEnabled(m_strUserName, m_strPassword));
  // The constructor fitted the dialog around empty labels, so it is laid out and fitted again with
  // the real ones.
  Layout();
  Fit();
  if (CUserPasswordRules::FocusOnPassword(m_strUserName)) {
    m_password->SetFocus();
    m_password->SetInsertionPointEnd();
  } else {
    m_user->SetFocus();
  }
}

void CUserPasswordDlg::OnFieldChanged() {
  m_strUserName = m_user->GetValue().utf8_string();
  m_strPassword = m_password->GetText();
  EnableOk(CUserPasswordRules::OkEnabled(m_strUserName, m_strPassword));
}

void CUserPasswordDlg::OnParameters() {
  CServerParamsDlg dialog(this);
  LoadLoginServerParams(dialog, m_strServerHost);
  // Copies just the values part of the dialog, before the user edits it, so that the store call
  // gets old and new values side by side.
  const CServerParamsValues before = dialog;
  if (m_runServerParams(dialog) != IDOK) return;
  if (!StoreLoginServerParams(before, dialog, m_strServerHost))
    Message(CDialogMessage{"Enregistrement de la configuration impossible.", "Erreur", CDialogMessage::Error});
  UpdateTitle();
}

void CUserPasswordDlg::OnOK() {
  // Both strings are taken from the controls again, so the check below judges what the fields hold
  // now. If it fails, the dialog stays open.
  m_strUserName = m_user->GetValue().utf8_string();
  m_strPassword = m_password->GetText();
  // Enter in a field presses OK even while it is disabled.
  if (!CUserPasswordRules::OkEnabled(m_strUserName, m_strPassword)) return;
  EndDialog(IDOK);
}
