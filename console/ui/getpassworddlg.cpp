#include "console/ui/getpassworddlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "console/ui/passwordfield.h"

CGetPasswordDlg::CGetPasswordDlg(wxWindow* parent) : CHarbixDialog(parent, std::string()) {
  wxSizer* buttons = CreateOkCancelRow();
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, IDC_GETPASSWORD_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_password = new CPasswordField(this, IDC_GETPASSWORD_PASSWORD);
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
  m_password->ShowStored(m_strPassword);
  Layout();
  Fit();
  KeepTitleVisible();
  // With a preset password the dialog opens with the focus on OK, so that
  // the placeholder stays until the field is entered; without one, on the
  // field.
  if (m_strPassword.empty()) {
    m_password->SetFocus();
  } else if (wxWindow* ok = OkButton()) {
    ok->SetFocus();
  }
}

void CGetPasswordDlg::OnOK() {
  m_strPassword = m_password->Result(m_strPassword);
  EndDialog(IDOK);
}
