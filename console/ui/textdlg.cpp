#include "console/ui/textdlg.h"

#include <wx/button.h>
#include <wx/fontenum.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CTextDlg::CTextDlg(wxWindow* parent) : CHarbixDialog(parent, Label(530)) {
  // A fixed-pitch font of 12 pixels: "Courier New" where it is installed,
  // else the system's fixed-pitch face.
  wxFontInfo info(wxSize(0, 12));
  info.Family(wxFONTFAMILY_TELETYPE);
  if (wxFontEnumerator::IsValidFacename("Courier New")) info.FaceName("Courier New");
  m_fixedFont = wxFont(info);

  auto* top = new wxBoxSizer(wxVERTICAL);
  m_label = new wxStaticText(this, IDC_TEXT_LABEL, wxString());
  top->Add(m_label, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  m_body = new wxTextCtrl(this, IDC_TEXT_BODY, wxString(), wxDefaultPosition, wxSize(640, 420),
                          wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL | wxTE_DONTWRAP | wxHSCROLL);
  top->Add(m_body, 1, wxEXPAND | wxALL, 10);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* close = new wxButton(this, IDOK, wxString::FromUTF8(Label(15)));
  close->SetDefault();
  row->AddStretchSpacer();
  row->Add(close, 0, wxALL, 5);
  top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);
  // Close and Escape both end the dialog.
  SetEscapeId(IDOK);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

void CTextDlg::OnInitDialog() {
  m_label->SetLabelText(wxString::FromUTF8(m_strLabel));
  // A text that is not UTF-8 (an older terminal's file) is shown byte by
  // byte rather than not at all.
  wxString body = wxString::FromUTF8(m_strText);
  if (body.empty() && !m_strText.empty()) body = wxString(m_strText.data(), wxConvISO8859_1, m_strText.size());
  m_body->ChangeValue(body);
  // A long text opens at its top, also after the field took the focus.
  m_body->SetInsertionPoint(0);
  CallAfter([this] {
    m_body->SetInsertionPoint(0);
    m_body->ShowPosition(0);
  });
  if (!m_strCaption.empty()) SetTitle(wxString::FromUTF8(m_strCaption));
  if (m_bFixedFont) {
    m_body->SetFont(m_fixedFont);
    m_body->Refresh();
  }
  Layout();
}
