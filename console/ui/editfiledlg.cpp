/*
 * Loads a text into a multi-line field, lets the rules object decide when OK is enabled, and on OK
 * puts the edited bytes back into m_strText. The caller sets caption and text before the dialog is
 * initialised, since they are read there.
 */
#include "console/ui/editfiledlg.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

CEditFileDlg::CEditFileDlg(wxWindow* parent) : CHarbixDialog(parent, std::string()) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  m_text = new wxTextCtrl(this, IDC_EDITFILE_TEXT, wxString(), wxDefaultPosition, wxSize(640, 440),
                          wxTE_MULTILINE | wxTE_NOHIDESEL | wxTE_DONTWRAP | wxHSCROLL);
  top->Add(m_text, 1, wxEXPAND | wxALL, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  SetSizerAndFit(top);
  Bind(
      wxEVT_TEXT,
      [this](wxCommandEvent&) {
        m_rules.OnChange();
        EnableOk(m_rules.CanConfirm());
      },
      IDC_EDITFILE_TEXT);
  // The caret is put back once more after the dialog gave the field its
  // focus (which selects the whole text).
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { ResetCaret(); }, IDC_EDITFILE_RESET_CARET);
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
}

void CEditFileDlg::OnInitDialog() {
  SetTitle(wxString::FromUTF8(m_strCaption));
  wxString text = wxString::FromUTF8(m_strText);
  // FromUTF8 gives an empty string for invalid UTF-8, so bytes without a result mean another
  // encoding; ISO 8859-1 maps every byte to a character.
  m_latin1 = text.empty() && !m_strText.empty();
  if (m_latin1) text = wxString(m_strText.data(), wxConvISO8859_1, m_strText.size());
  // ChangeValue raises no text event, so loading does not count as the user's change.
  m_text->ChangeValue(text);
  ResetCaret();
  m_rules.OnOpen();
  EnableOk(m_rules.CanConfirm());
  GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_BUTTON, IDC_EDITFILE_RESET_CARET));
}

void CEditFileDlg::ResetCaret() {
  long caret = m_text->GetInsertionPoint();
  m_text->SetSelection(caret, caret);
  m_text->ShowPosition(caret);
}

void CEditFileDlg::OnOK() {
  if (!m_rules.CanConfirm()) return;
  wxString text = m_text->GetValue();
  std::string bytes;
  if (m_latin1) {
    wxCharBuffer buffer = text.mb_str(wxConvISO8859_1);
    // A character outside ISO 8859-1, such as the euro sign, makes the conversion fail with an
    // empty buffer; the whole text then goes out as UTF-8 below.
    if (buffer.length() > 0 || text.empty()) bytes.assign(buffer.data(), buffer.length());
  }
  if (bytes.empty()) bytes = text.utf8_string();
  m_strText = bytes;
  EndDialog(IDOK);
}
