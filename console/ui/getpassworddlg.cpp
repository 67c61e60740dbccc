/*
 * Shows a masked field for one password. OnInitDialog puts the caller's caption and preset into
 * the controls, and OnOK writes the field back to m_strPassword without checking it, so an empty
 * text is accepted. Cancel leaves the preset.
 */
#include "console/ui/getpassworddlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CGetPasswordDlg::CGetPasswordDlg(wxWindow* parent) : CHarbixDialog(parent, std::string()) {
  wxSizer* buttons = CreateOkCancelRow();
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, IDC_GETPASSWORD_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_password =
      new wxTextCtrl(this, IDC_GETPASSWORD_PASSWORD, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
  m_password->SetMinSize(wxSize(240, -1));
  row->Add(m_password, 1, wxEXPAND);
  top->Add(row, 0, wxEXPAND | wxALL, 12);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

void CGetPasswordDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(m_strCaption));
  SetItemLabels({{IDC_GETPASSWORD_LABEL, 450, 0}});
  m_password->ChangeValue(wxString::FromUTF8(m_strPassword));
  Layout();
  Fit();
  // Comes after Fit, since it widens the fitted size when the caption needs more room.
  KeepTitleVisible();
  m_password->SetFocus();
  // With everything selected, typing replaces the preset.
  m_password->SelectAll();
}

void CGetPasswordDlg::OnOK() {
  m_strPassword = m_password->GetValue().utf8_string();
  EndDialog(IDOK);
}
