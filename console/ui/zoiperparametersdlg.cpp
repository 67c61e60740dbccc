/*
 * Edits the user name, password and context of one account in a modal dialog. OnInitDialog copies
 * the public members into the fields, each text change rechecks the OK button, and OnOK copies the
 * fields back. CZoiperParametersRules::CanConfirm is the one test behind both the button and the
 * final acceptance. The members must be set before the dialog is shown.
 */
#include "console/ui/zoiperparametersdlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "console/ui/passwordfield.h"
#include "console/ui/rules/zoiperparametersrules.h"

CZoiperParametersDlg::CZoiperParametersDlg(wxWindow* parent) : CHarbixDialog(parent, Label(517)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1, 1);
  grid->Add(new wxStaticText(this, IDC_ZOIPER_USER_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  m_user = new wxTextCtrl(this, IDC_ZOIPER_USER, wxString(), wxDefaultPosition, wxSize(240, -1));
  grid->Add(m_user, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, IDC_ZOIPER_PASSWORD_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  m_password = new CPasswordField(this, IDC_ZOIPER_PASSWORD);
  grid->Add(m_password, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, IDC_ZOIPER_CONTEXT_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  m_context = new wxTextCtrl(this, IDC_ZOIPER_CONTEXT);
  grid->Add(m_context, 1, wxEXPAND);
  top->Add(grid, 1, wxEXPAND | wxALL, 12);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);
  // All three fields share one handler because the OK state depends on them together.
  for (int id : {IDC_ZOIPER_USER, IDC_ZOIPER_PASSWORD, IDC_ZOIPER_CONTEXT}) {
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, id);
  }
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

void CZoiperParametersDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(Label(517)));
  SetItemLabels(
      {{IDC_ZOIPER_USER_LABEL, 785, 0}, {IDC_ZOIPER_PASSWORD_LABEL, 446, 0}, {IDC_ZOIPER_CONTEXT_LABEL, 518, 0}});
  // ChangeValue sends no text event, so the button is brought up to date by the explicit call at
  // the end.
  m_user->ChangeValue(wxString::FromUTF8(m_strUser));
  m_password->ShowStored(m_strPassword);
  m_context->ChangeValue(wxString::FromUTF8(m_strContext));
  Layout();
  Fit();
  UpdateOkButton();
}

// Tests the password field's current text, whereas OnOK tests what Result makes of it and the
// stored password.
void CZoiperParametersDlg::UpdateOkButton() {
  EnableOk(CZoiperParametersRules::CanConfirm(m_user->GetValue().utf8_string(), m_password->GetText(),
                                              m_context->GetValue().utf8_string()));
}

// The values are gathered in locals and tested first. A refusal keeps the dialog open and leaves
// all three members unchanged, never a mix of old and new.
void CZoiperParametersDlg::OnOK() {
  std::string user = m_user->GetValue().utf8_string();
  std::string password = m_password->Result(m_strPassword);
  std::string context = m_context->GetValue().utf8_string();
  if (!CZoiperParametersRules::CanConfirm(user, password, context)) return;
  m_strUser = user;
  m_strPassword = password;
  m_strContext = context;
  EndDialog(IDOK);
}
