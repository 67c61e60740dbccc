/*
 * Edits one drive mapping held in the dialog's own CClientDriveValues base. DoModal first makes
 * sure a letter is available, the init event copies the values into the controls, and OnOK copies
 * them back. CClientDriveRules decides which letters are offered, whether the letter may change
 * and when OK is allowed, so the dialog itself only moves values and applies those answers.
 */
#include "console/ui/clientdrivedlg.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/base/cstringex.h"
#include "commonlib/labeltext.h"

// The "label" and "check" texts are placeholders until OnInit applies the caption rows.
CClientDriveDlg::CClientDriveDlg(wxWindow* parent) : CHarbixDialog(parent, Label(772), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, IDC_DRIVE_LETTER_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  auto* letterRow = new wxBoxSizer(wxHORIZONTAL);
  m_letter = new CComboListChoice(this, IDC_DRIVE_LETTER, true);
  letterRow->Add(m_letter, 0, wxRIGHT, 16);
  letterRow->Add(new wxCheckBox(this, IDC_DRIVE_ENABLED, "check"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(letterRow);
  grid->Add(new wxStaticText(this, IDC_DRIVE_PATH_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxTextCtrl(this, IDC_DRIVE_PATH, "", wxDefaultPosition, wxSize(300, -1)), 1, wxEXPAND);
  grid->Add(new wxStaticText(this, IDC_DRIVE_READ_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  m_cbRead = new CComboBoxDriveAccess(this, IDC_DRIVE_READ);
  grid->Add(m_cbRead);
  grid->Add(new wxStaticText(this, IDC_DRIVE_WRITE_LABEL, "label"), 0, wxALIGN_CENTER_VERTICAL);
  m_cbWrite = new CComboBoxDriveAccess(this, IDC_DRIVE_WRITE);
  grid->Add(m_cbWrite);
  top->Add(grid, 0, wxEXPAND | wxALL, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);

  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, IDC_DRIVE_PATH);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { UpdateOkButton(); }, IDC_DRIVE_LETTER);
  Bind(wxEVT_INIT_DIALOG, &CClientDriveDlg::OnInit, this);
}

int CClientDriveDlg::DoModal() {
  // The dialog is passed as its own value set, so the caller must have filled the members before
  // this call.
  if (CClientDriveRules::AvailableLetters(*this).empty()) {
    Message(CClientDriveRules::NoDrivesLeftMessage(GetInterfaceLanguage()));
    return 0;
  }
  return ShowModal();
}

void CClientDriveDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(CClientDriveRules::CaptionRows());
  const auto letters = CClientDriveRules::AvailableLetters(*this);
  if (letters.empty()) {
    // Shown without DoModal: the same message, and the dialog ends with 0.
    Message(CClientDriveRules::NoDrivesLeftMessage(GetInterfaceLanguage()));
    // The init event arrives while the dialog is still being shown, so the ending is put off until
    // the event loop runs.
    CallAfter([this] { EndDialog(0); });
    return;
  }
  m_letter->ResetContent();
  for (const std::string& letter : letters) m_letter->AddString(letter);
  // Matched without regard to case, so a stored "d" selects an entry "D". An empty letter, as for
  // a new drive, selects nothing here.
  for (int i = 0; i < m_letter->GetEntryCount(); ++i) {
    if (!m_strLetter.empty() && cstr::EqualsNoCase(m_letter->GetLBText(i), m_strLetter)) m_letter->SetCurSel(i);
  }
  EnableItem(IDC_DRIVE_LETTER, CClientDriveRules::LetterEditable(*this));
  // Each access box is emptied and given its value before Fill, so reopening shows the current
  // members.
  m_cbRead->ResetContent();
  m_cbRead->m_access = m_nReadAccess;
  m_cbRead->Fill();
  m_cbWrite->ResetContent();
  m_cbWrite->m_access = m_nWriteAccess;
  m_cbWrite->Fill();
  SetText(IDC_DRIVE_PATH, m_strPath);
  SetChecked(IDC_DRIVE_ENABLED, m_bEnabled);
  // Comes after the letter and path are set, because the rule reads both from the controls.
  UpdateOkButton();
  Fit();
}

// Runs after each change of path or letter and once at the end of OnInit.
void CClientDriveDlg::UpdateOkButton() {
  EnableItem(IDOK, CClientDriveRules::OkEnabled(Text(IDC_DRIVE_PATH), m_letter->GetSelectedText()));
}

void CClientDriveDlg::OnOK() {
  // The enabling rule holds for a keyboard Enter too.
  if (!CClientDriveRules::OkEnabled(Text(IDC_DRIVE_PATH), m_letter->GetSelectedText())) return;
  // Members change only past the check above, so a refused OK leaves them as they were.
  m_nReadAccess = m_cbRead->GetValue();
  m_nWriteAccess = m_cbWrite->GetValue();
  // The boxes are public, so their own m_access is kept equal to the dialog's members.
  m_cbRead->m_access = m_nReadAccess;
  m_cbWrite->m_access = m_nWriteAccess;
  m_strLetter = m_letter->GetSelectedText();
  m_strPath = Text(IDC_DRIVE_PATH);
  m_bEnabled = Checked(IDC_DRIVE_ENABLED);
  EndDialog(IDOK);
}
