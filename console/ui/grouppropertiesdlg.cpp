/*
 * Edits one folder name. Prepare fills the caption and the field, DoModal calls it before showing,
 * and OnOK stores the name once CheckFolderName accepts it. Code that shows the dialog without
 * DoModal has to call Prepare itself.
 */
#include "console/ui/grouppropertiesdlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/ui/rules/tabmenusrules.h"

namespace {
using label_text::Label;
}  // namespace

CGroupPropertiesDlg::CGroupPropertiesDlg(wxWindow* parent) : CHarbixDialog(parent, Label(885), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(this, IDC_FOLDER_NAME_LABEL, wxString::FromUTF8(Label(886))), 0,
           wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  row->Add(new wxTextCtrl(this, IDC_FOLDER_NAME, wxString(), wxDefaultPosition, wxSize(FromDIP(260), -1)), 1, wxEXPAND);
  top->Add(row, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);
}

void CGroupPropertiesDlg::Prepare() {
  // An empty caption keeps the title set in the constructor.
  if (!m_strCaption.empty()) SetTitle(wxString::FromUTF8(m_strCaption));
  SetText(IDC_FOLDER_NAME, m_strName);
}

int CGroupPropertiesDlg::DoModal() {
  Prepare();
  return ShowModal();
}

void CGroupPropertiesDlg::OnOK() {
  const std::string name = Text(IDC_FOLDER_NAME);
  // The check returns the text of its objection; an empty string means the name is accepted.
  const std::string refused = CheckFolderName(name, GetInterfaceLanguage());
  if (!refused.empty()) {
    CDialogMessage error;
    error.text = refused;
    error.caption = Label(1);
    error.icon = CDialogMessage::Error;
    // The replaceable message function goes first, and the standard box stands in when it is
    // empty, so a refusal is still shown.
    if (m_showMessage)
      m_showMessage(this, error);
    else
      ShowDialogMessageBox(this, error);
    return;
  }
  m_strName = name;
  EndDialog(IDOK);
}
