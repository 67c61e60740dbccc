/*
 * Gives derived dialogs their buttons, texts and closing. The constructor routes the two buttons
 * to the virtual OnOK and OnCancel, which by default end in Finish; a dialog with checks overrides
 * OnOK and calls Finish once they pass. Controls are looked up by id at each call, so no pointers
 * are kept and an absent control is passed over. Strings are UTF-8 outside and are converted where
 * they meet the toolkit.
 */
#include "console/ui/labelleddialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"

void ShowDialogMessageBox(wxWindow* parent, const CDialogMessage& message) {
  // The box has just an OK button, so there is no answer to return; the icon None adds nothing to
  // the style.
  long style = wxOK;
  switch (message.icon) {
    case CDialogMessage::Information: style |= wxICON_INFORMATION; break;
    case CDialogMessage::Warning: style |= wxICON_WARNING; break;
    case CDialogMessage::Error: style |= wxICON_ERROR; break;
    case CDialogMessage::None: break;
  }
  wxMessageBox(wxString::FromUTF8(message.text), wxString::FromUTF8(message.caption), style, parent);
}

CLabelledDialog::CLabelledDialog(wxWindow* parent, const std::string& caption)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
  m_showMessage = ShowDialogMessageBox;
  SetAffirmativeId(kDialogIdOk);
  SetEscapeId(kDialogIdCancel);
  // The handlers do not skip the event, so the toolkit's own closing of the dialog does not run
  // and an override of OnOK can keep it open by not calling Finish.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, kDialogIdOk);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, kDialogIdCancel);
}

wxSizer* CLabelledDialog::MakeOkCancelRow(bool withCancel) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // The spacer takes the spare width and so pushes the buttons to the right.
  row->AddStretchSpacer();
  auto* ok = new wxButton(this, kDialogIdOk, "OK");
  ok->SetDefault();
  row->Add(ok, 0, wxALL, 4);
  if (withCancel) row->Add(new wxButton(this, kDialogIdCancel, "Cancel"), 0, wxALL, 4);
  return row;
}

void CLabelledDialog::SetItemLabels(const std::vector<std::pair<int, UINT>>& rows) {
  std::vector<DialogItemLabel> items;
  // The last member, the flag for a trailing " :", is 0 for every row.
  for (const auto& [id, label] : rows) items.push_back({id, static_cast<int>(label), 0});
  SetDialogItemLabels(
      [this](int id, const std::string& text) {
        if (wxWindow* w = FindWindow(id)) w->SetLabel(wxString::FromUTF8(text));
      },
      items.data(), static_cast<int>(items.size()));
}

std::string CLabelledDialog::Text(int id) const {
  // The cast also fails for a control of another type, so the id of a check box reads as empty
  // here.
  if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(id))) return t->GetValue().utf8_string();
  return std::string();
}

void CLabelledDialog::SetText(int id, const std::string& text) {
  if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(id))) t->ChangeValue(wxString::FromUTF8(text));
}

int CLabelledDialog::Checked(int id) const {
  wxWindow* w = FindWindow(id);
  if (auto* c = dynamic_cast<wxCheckBox*>(w)) return c->GetValue() ? 1 : 0;
  if (auto* r = dynamic_cast<wxRadioButton*>(w)) return r->GetValue() ? 1 : 0;
  return 0;
}

// At most one of the two casts succeeds. Checking a radio button also clears the others in its
// group.
void CLabelledDialog::SetChecked(int id, int checked) {
  wxWindow* w = FindWindow(id);
  if (auto* c = dynamic_cast<wxCheckBox*>(w)) c->SetValue(checked != 0);
  if (auto* r = dynamic_cast<wxRadioButton*>(w)) r->SetValue(checked != 0);
}

void CLabelledDialog::ShowItem(int id, bool show) {
  if (wxWindow* w = FindWindow(id)) w->Show(show);
}

void CLabelledDialog::EnableItem(int id, bool enable) {
  if (wxWindow* w = FindWindow(id)) w->Enable(enable);
}

bool CLabelledDialog::IsItemShown(int id) const {
  wxWindow* w = FindWindow(id);
  // Tells the control's own state: it can be true while the dialog itself is hidden.
  return w != nullptr && w->IsShown();
}

void CLabelledDialog::Message(const CDialogMessage& message) {
  // With an empty function the message is dropped.
  if (m_showMessage) m_showMessage(this, message);
}

// EndModal may only be called during a modal run. Otherwise the code is stored, to be read with
// GetReturnCode, and the dialog is hidden but not destroyed.
void CLabelledDialog::Finish(int code) {
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}
