/*
 * Asks for one line of text. OnInitDialog loads the caller's strings into the controls, and every
 * edit then re-evaluates the OK button. The button and OnOK use the same CanConfirm rule, so they
 * agree on what is acceptable; m_strText changes only on an accepted OK.
 */
#include "console/ui/gettextdlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "console/ui/rules/textentryrules.h"

CGetTextDlg::CGetTextDlg(wxWindow* parent) : CHarbixDialog(parent, std::string()) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  m_prompt = new wxStaticText(this, IDC_GETTEXT_PROMPT, wxString());
  top->Add(m_prompt, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  m_text = new wxTextCtrl(this, IDC_GETTEXT_TEXT, wxString(), wxDefaultPosition, wxSize(360, -1));
  top->Add(m_text, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, IDC_GETTEXT_TEXT);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

void CGetTextDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(m_strCaption));
  m_prompt->SetLabel(wxString::FromUTF8(m_strPrompt));
  m_text->ChangeValue(wxString::FromUTF8(m_strText));
  Layout();
  Fit();
  // ChangeValue above sends no text event, so the button's first state has to be set here.
  UpdateOkButton();
}

void CGetTextDlg::UpdateOkButton() {
  EnableOk(CGetTextRules::CanConfirm(m_text->GetValue().utf8_string(), m_bAllowEmpty));
}

void CGetTextDlg::OnOK() {
  std::string text = m_text->GetValue().utf8_string();
  if (!CGetTextRules::CanConfirm(text, m_bAllowEmpty)) return;
  m_strText = text;
  EndDialog(IDOK);
}
