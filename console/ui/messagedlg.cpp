/*
 * Carries m_strMessage into a single text field when the dialog opens and back out on OK. The
 * caller sets it before showing the dialog; only OnOK writes it here, so leaving another way keeps
 * the caller's text.
 */
#include "console/ui/messagedlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CMessageDlg::CMessageDlg(wxWindow* parent) : CHarbixDialog(parent, Label(926)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, IDC_MESSAGE_LABEL, wxString()), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  m_text = new wxTextCtrl(this, IDC_MESSAGE_TEXT, wxString(), wxDefaultPosition, wxSize(380, -1));
  top->Add(m_text, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

void CMessageDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(Label(926)));
  SetItemLabels({{IDC_MESSAGE_LABEL, 927, 0}});
  m_text->ChangeValue(wxString::FromUTF8(m_strMessage));
  // The constructor fitted the dialog around an empty label, so it is measured again.
  Layout();
  Fit();
}

void CMessageDlg::OnOK() {
  m_strMessage = m_text->GetValue().utf8_string();
  EndDialog(IDOK);
}
