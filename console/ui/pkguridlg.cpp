/*
 * Edits an address and a force flag held in public members: they are copied into the controls when
 * the dialog opens and read back on OK. The caller fills them before showing the dialog, and
 * leaving it without OK changes neither.
 */
#include "console/ui/pkguridlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CPkgURIDlg::CPkgURIDlg(wxWindow* parent) : CHarbixDialog(parent, Label(326)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, IDC_PKGURI_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  m_url = new wxTextCtrl(this, IDC_PKGURI_URL, wxString(), wxDefaultPosition, wxSize(380, -1));
  row->Add(m_url, 1, wxEXPAND);
  top->Add(row, 0, wxEXPAND | wxALL, 10);
  m_force = new wxCheckBox(this, IDC_PKGURI_FORCE, wxString());
  top->Add(m_force, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

void CPkgURIDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(Label(326)));
  SetItemLabels({{IDC_PKGURI_LABEL, 527, 0}, {IDC_PKGURI_FORCE, 327, 0}});
  m_url->ChangeValue(wxString::FromUTF8(m_strURL));
  // Any non-zero value ticks the box, while OK gives back exactly 1 or 0: a 5 comes back as 1.
  m_force->SetValue(m_bForce != 0);
  // The label and the check box had no text when the constructor fitted the dialog, so its size is
  // worked out again.
  Layout();
  Fit();
}

void CPkgURIDlg::OnOK() {
  m_strURL = m_url->GetValue().utf8_string();
  m_bForce = m_force->GetValue() ? 1 : 0;
  EndDialog(IDOK);
}
