/*
 * Edits the settings for installing the agent on a terminal, keeping what is typed apart from the
 * caller's members until OK. OnInitDialog copies the members into the controls, and text changes
 * then run UpdateOkButton, which refreshes the m_typed strings through ReadFields and enables OK
 * by CAgentParametersRules. OnOK repeats that check and only then writes the public members, so a
 * cancelled dialog leaves them as they were.
 */
#include "console/ui/qeltermagentparameters.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "commonlib/base/paths.h"
#include "console/ui/filedialogs.h"
#include "console/ui/ipv4field.h"
#include "console/ui/passwordfield.h"
#include "console/ui/rules/agentparametersrules.h"
#include "console/ui/rules/ipv4text.h"

CQelTermAgentParameters::CQelTermAgentParameters(wxWindow* parent) : CHarbixDialog(parent, Label(334)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* box = new wxStaticBoxSizer(new wxStaticBox(this, IDC_AGENT_GROUP, wxString()), wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1, 1);
  // Fills the first cell of a grid row; exactly one control or sizer must be added after each
  // call, or the later rows shift by a column.
  auto label = [&](int id) { grid->Add(new wxStaticText(this, id, wxString()), 0, wxALIGN_CENTER_VERTICAL); };
  label(IDC_AGENT_ADDRESS_LABEL);
  m_address = new CIPv4Field(this, IDC_AGENT_ADDRESS);
  grid->Add(m_address, 0);
  label(IDC_AGENT_USER_LABEL);
  m_user = new wxTextCtrl(this, IDC_AGENT_USER);
  grid->Add(m_user, 1, wxEXPAND);
  label(IDC_AGENT_PASSWORD_LABEL);
  m_password = new CPasswordField(this, IDC_AGENT_PASSWORD);
  grid->Add(m_password, 1, wxEXPAND);
  label(IDC_AGENT_INSTALL_DIR_LABEL);
  m_installDir = new wxTextCtrl(this, IDC_AGENT_INSTALL_DIR, wxString(), wxDefaultPosition, wxSize(320, -1));
  grid->Add(m_installDir, 1, wxEXPAND);
  label(IDC_AGENT_FILE_LABEL);
  auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
  m_agentFile = new wxTextCtrl(this, IDC_AGENT_FILE);
  fileRow->Add(m_agentFile, 1, wxEXPAND);
  fileRow->Add(new wxButton(this, IDC_AGENT_BROWSE, "&...", wxDefaultPosition, wxSize(40, -1), wxBU_EXACTFIT), 0,
               wxLEFT, 4);
  grid->Add(fileRow, 1, wxEXPAND);
  box->Add(grid, 1, wxEXPAND | wxALL, 8);
  top->Add(box, 1, wxEXPAND | wxALL, 8);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);

  for (int id : {IDC_AGENT_ADDRESS, IDC_AGENT_USER, IDC_AGENT_PASSWORD, IDC_AGENT_INSTALL_DIR, IDC_AGENT_FILE}) {
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, id);
  }
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseAgentFile(); }, IDC_AGENT_BROWSE);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

// ChangeValue raises no wxEVT_TEXT, so the OK button is brought up to date by the explicit call at
// the end.
void CQelTermAgentParameters::OnInitDialog() {
  SetTitle(wxString::FromUTF8(Label(334)));
  SetItemLabels({{IDC_AGENT_GROUP, 335, 0},
                 {IDC_AGENT_ADDRESS_LABEL, 589, 0},
                 {IDC_AGENT_USER_LABEL, 336, 0},
                 {IDC_AGENT_PASSWORD_LABEL, 337, 0},
                 {IDC_AGENT_INSTALL_DIR_LABEL, 338, 0},
                 {IDC_AGENT_FILE_LABEL, 339, 0}});
  m_address->SetAddressText(m_strIPAddress);
  m_user->ChangeValue(wxString::FromUTF8(m_strUser));
  m_password->ShowStored(m_strPassword);
  m_installDir->ChangeValue(wxString::FromUTF8(m_strInstallDir));
  m_agentFile->ChangeValue(wxString::FromUTF8(m_strAgentFile));
  Layout();
  Fit();
  UpdateOkButton();
}

// The address and the password are left out: they are asked from their own controls when needed.
void CQelTermAgentParameters::ReadFields() {
  m_typedUser = Text(m_user->GetId());
  m_typedInstallDir = Text(m_installDir->GetId());
  m_typedAgentFile = Text(m_agentFile->GetId());
}

void CQelTermAgentParameters::UpdateOkButton() {
  ReadFields();
  // Neither the password nor the agent file is passed to the rule, so an empty one does not keep
  // OK disabled.
  EnableOk(CAgentParametersRules::CanConfirm(m_address->GetText(), m_typedUser, m_typedInstallDir));
}

void CQelTermAgentParameters::OnBrowseAgentFile() {
  ReadFields();
  std::string start = CAgentParametersRules::BrowseStartFolder(m_typedAgentFile, GetModuleFolder());
  std::string chosen;
  bool confirmed = false;
  // A chooser set by the caller replaces the file dialog altogether.
  if (m_chooseAgentFile) {
    confirmed = m_chooseAgentFile(start, &chosen);
  } else {
    CMyFileDialog dialog(this, true, CAgentParametersRules::kAgentFileFilter, ".exe", nullptr,
                         wxFD_OPEN | wxFD_OVERWRITE_PROMPT);
    dialog.m_initialFolder = start;
    confirmed = dialog.DoModal() == IDOK;
    if (confirmed) chosen = dialog.GetPathName();
  }
  // A cancelled choice or an empty path keeps the typed text. As ChangeValue raises no event,
  // UpdateOkButton follows to refresh m_typedAgentFile.
  if (confirmed && !chosen.empty()) m_agentFile->ChangeValue(wxString::FromUTF8(chosen));
  UpdateOkButton();
}

void CQelTermAgentParameters::OnOK() {
  // Rereads the fields, so that the check and the stored values below rest on the same current
  // text.
  UpdateOkButton();
  auto address = m_address->GetAddress();
  // OK is enabled only with a complete address; a press that comes anyway
  // (a default key) changes nothing.
  if (!address || !CAgentParametersRules::CanConfirm(m_address->GetText(), m_typedUser, m_typedInstallDir)) return;
  // The text is rebuilt from the parsed number, not copied from the field, so the member has one
  // uniform form.
  m_strIPAddress = IPv4TextFromHostOrder(*address);
  m_strUser = m_typedUser;
  // Result gets the stored password before the assignment replaces it, for a field that still
  // shows the stored one.
  m_strPassword = m_password->Result(m_strPassword);
  m_strInstallDir = m_typedInstallDir;
  m_strAgentFile = m_typedAgentFile;
  EndDialog(IDOK);
}
