/*
 * Common base of the dialogs: it routes the OK and Cancel buttons to virtual methods, initialises
 * and sizes the dialog before it appears, and closes it in modal or modeless use. Derived classes
 * fill their controls during initialisation and override OnOK to check and store the input, ending
 * with EndDialog. Messages pass through m_showMessage, which can be replaced. The helpers that
 * work by control id do nothing, or return an empty value, when the control is missing or of
 * another kind.
 */
#include "console/ui/harbixdialog.h"

#include "console/ui/toolkitlanguage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

int ShowDialogMessageBox(wxWindow* parent, const CDialogMessage& message) {
  long style = message.buttons == CDialogMessage::YesNo ? wxYES_NO : wxOK;
  // The default-button choice matters for Yes/No boxes alone; a box with just OK ignores it.
  if (message.buttons == CDialogMessage::YesNo && message.noByDefault) style |= wxNO_DEFAULT;
  switch (message.icon) {
    case CDialogMessage::Information: style |= wxICON_INFORMATION; break;
    case CDialogMessage::Warning: style |= wxICON_WARNING; break;
    case CDialogMessage::Error: style |= wxICON_ERROR; break;
    case CDialogMessage::Question: style |= wxICON_QUESTION; break;
    case CDialogMessage::None: break;
  }
  switch (ShowToolkitMessageBox(wxString::FromUTF8(message.text), wxString::FromUTF8(message.caption), style, parent)) {
    case wxYES: return IDYES;
    case wxNO: return IDNO;
    case wxCANCEL: return IDCANCEL;
    // Any other answer, including that of a plain OK box, counts as IDOK.
    default: return IDOK;
  }
}

void SizeByInsideBeforeShow(wxTopLevelWindow& window) {
  if (window.IsShown()) return;
  // Its buttons' texts as wide as they are drawn.
  LabelStockButtons(window);
  window.SetClientSize(window.GetClientSize());
}

CHarbixDialog::CHarbixDialog(wxWindow* parent, const std::string& caption, long style)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize, style) {
  m_showMessage = ShowDialogMessageBox;
  SetAffirmativeId(IDOK);
  SetEscapeId(IDCANCEL);
  // The handlers do not skip the event, so the toolkit's own closing on OK and Cancel does not
  // run. The dialog stays open until OnOK or OnCancel calls EndDialog.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, IDOK);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, IDCANCEL);
}

bool CHarbixDialog::Show(bool show) {
  // Hiding, or showing a dialog already in view, must not refill its controls, so both go straight
  // to the toolkit.
  if (!show || IsShown()) return wxDialog::Show(show);
  // Initialising comes before sizing, because the handlers set labels and hide items that change
  // the size needed.
  InitDialog();
  SizeByInsideBeforeShow(*this);
  // The toolkit's show initialises the dialog once more: that call passes.
  m_initialisedForShow = true;
  const bool changed = wxDialog::Show(true);
  m_initialisedForShow = false;
  return changed;
}

void CHarbixDialog::InitDialog() {
  // Ignored while Show has the flag set, so the handlers run once per showing and not a second
  // time over controls already filled and sized.
  if (!m_initialisedForShow) wxDialog::InitDialog();
}

void CHarbixDialog::EndDialog(int code) {
  // EndModal is valid only in a modal loop; otherwise the code is stored and the window hidden.
  // Neither way destroys the dialog, so its members can still be read.
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

int CHarbixDialog::Message(const CDialogMessage& message) {
  // With no message function set, nothing is shown and the caller gets IDOK.
  if (m_showMessage) return m_showMessage(this, message);
  return IDOK;
}

std::string CHarbixDialog::Label(UINT labelId) { return label_text::Label(labelId); }

void CHarbixDialog::SetItemLabels(const std::vector<DialogItemLabel>& rows) {
  SetDialogItemLabels(
      [this](int id, const std::string& text) {
        if (wxWindow* control = FindWindow(id)) control->SetLabel(wxString::FromUTF8(text));
      },
      rows.data(), static_cast<int>(rows.size()));
}

wxSizer* CHarbixDialog::CreateOkCancelRow(bool withCancel) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, IDOK, wxString::FromUTF8(Label(238)));
  ok->SetDefault();
  row->AddStretchSpacer();
  row->Add(ok, 0, wxALL, 5);
  if (withCancel) row->Add(new wxButton(this, IDCANCEL, wxString::FromUTF8(Label(239))), 0, wxALL, 5);
  return row;
}

// The standard sizer puts the buttons in the platform's usual order; Realize does that and must
// follow the setting of both buttons.
wxSizer* CHarbixDialog::CreateStdButtonRow() {
  auto* row = new wxStdDialogButtonSizer();
  row->SetAffirmativeButton(new wxButton(this, IDOK, wxString::FromUTF8(Label(238))));
  row->SetCancelButton(new wxButton(this, IDCANCEL, wxString::FromUTF8(Label(239))));
  row->Realize();
  return row;
}

// Null when the dialog has no OK button, which EnableOk tolerates.
wxButton* CHarbixDialog::OkButton() const { return dynamic_cast<wxButton*>(FindWindow(IDOK)); }

void CHarbixDialog::EnableOk(bool enable) {
  if (wxButton* ok = OkButton()) ok->Enable(enable);
}

void CHarbixDialog::KeepTitleVisible() {
  // The frame's title bar uses a bold font of about the dialog's size; its
  // buttons take about as much as this margin.
  constexpr int kFrameButtons = 96;
  wxFont font = GetFont();
  font.MakeBold();
  int width = 0;
  GetTextExtent(GetTitle(), &width, nullptr, nullptr, nullptr, &font);
  // A title 300 pixels wide needs 300 + 96 = 396: a dialog of 340 grows to 396, while one of 400
  // stays as it is.
  const int wanted = width + kFrameButtons;
  if (GetSize().x >= wanted) return;
  // The minimum is raised too, so the user cannot shrink the dialog below its title. Refit clears
  // this minimum, so a call to it belongs before this method.
  SetMinSize(wxSize(wanted, GetMinSize().y));
  SetSize(wxSize(wanted, GetSize().y));
}

void CHarbixDialog::Refit() {
  if (!GetSizer()) return;
  // The old minimum is dropped first; otherwise a dialog whose items were hidden could not become
  // smaller.
  SetMinSize(wxDefaultSize);
  Layout();
  GetSizer()->SetSizeHints(this);
}

std::string CHarbixDialog::Text(int id) const {
  // An empty result can mean an empty field or no text field with this id.
  if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(id))) return t->GetValue().utf8_string();
  return std::string();
}

void CHarbixDialog::SetText(int id, const std::string& text) {
  // Sends no text event, so a caller whose OK button depends on the text has to update it
  // afterwards.
  if (auto* t = dynamic_cast<wxTextCtrl*>(FindWindow(id))) t->ChangeValue(wxString::FromUTF8(text));
}

int CHarbixDialog::Checked(int id) const {
  wxWindow* w = FindWindow(id);
  if (auto* c = dynamic_cast<wxCheckBox*>(w)) return c->GetValue() ? 1 : 0;
  if (auto* r = dynamic_cast<wxRadioButton*>(w)) return r->GetValue() ? 1 : 0;
  return 0;
}

void CHarbixDialog::SetChecked(int id, int checked) {
  wxWindow* w = FindWindow(id);
  if (auto* c = dynamic_cast<wxCheckBox*>(w)) c->SetValue(checked != 0);
  if (auto* r = dynamic_cast<wxRadioButton*>(w)) r->SetValue(checked != 0);
}

void CHarbixDialog::ShowItem(int id, bool show) {
  if (wxWindow* w = FindWindow(id)) w->Show(show);
}

void CHarbixDialog::EnableItem(int id, bool enable) {
  if (wxWindow* w = FindWindow(id)) w->Enable(enable);
}

bool CHarbixDialog::IsItemShown(int id) const {
  wxWindow* w = FindWindow(id);
  return w != nullptr && w->IsShown();
}

// The default accepts without any check; an override that returns without EndDialog keeps the
// dialog open.
void CHarbixDialog::OnOK() { EndDialog(IDOK); }

void CHarbixDialog::OnCancel() { EndDialog(IDCANCEL); }
