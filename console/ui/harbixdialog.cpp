#include "console/ui/harbixdialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

CHarbixDialog::CHarbixDialog(wxWindow* parent, const std::string& caption)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  SetAffirmativeId(IDC_DIALOG_OK);
  SetEscapeId(IDC_DIALOG_CANCEL);
}

void CHarbixDialog::EndDialog(int code) {
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

int CHarbixDialog::MessageBox(const std::string& text, const std::string& caption, long style) {
  if (m_messageBox) return m_messageBox(text, caption, style);
  return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style, this);
}

std::string CHarbixDialog::Label(UINT labelId) { return GetLabelText(GetInterfaceLanguage(), 0, labelId); }

void CHarbixDialog::SetItemLabels(const std::vector<DialogItemLabel>& rows) {
  SetDialogItemLabels(
      [this](int id, const std::string& text) {
        if (wxWindow* control = FindWindow(id)) control->SetLabel(wxString::FromUTF8(text));
      },
      rows.data(), static_cast<int>(rows.size()));
}

wxSizer* CHarbixDialog::CreateOkCancelRow() {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, IDC_DIALOG_OK, wxString::FromUTF8(Label(238)));
  auto* cancel = new wxButton(this, IDC_DIALOG_CANCEL, wxString::FromUTF8(Label(239)));
  ok->SetDefault();
  row->AddStretchSpacer();
  row->Add(ok, 0, wxALL, 5);
  row->Add(cancel, 0, wxALL, 5);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, IDC_DIALOG_OK);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, IDC_DIALOG_CANCEL);
  return row;
}

wxButton* CHarbixDialog::OkButton() const { return dynamic_cast<wxButton*>(FindWindow(IDC_DIALOG_OK)); }

void CHarbixDialog::EnableOk(bool enable) {
  if (wxButton* ok = OkButton()) ok->Enable(enable);
}

void CHarbixDialog::Refit() {
  if (!GetSizer()) return;
  SetMinSize(wxDefaultSize);
  Layout();
  GetSizer()->SetSizeHints(this);
}

void CHarbixDialog::OnOK() { EndDialog(wxID_OK); }

void CHarbixDialog::OnCancel() { EndDialog(wxID_CANCEL); }
