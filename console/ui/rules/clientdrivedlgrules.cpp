/*
 * Supplies the client drive dialog with its captions, the letters on offer, its edit and OK
 * conditions and the message for a full alphabet. An empty m_strLetter marks a new drive, and both
 * the letter list and the edit condition depend on it.
 */
#include "console/ui/rules/clientdrivedlgrules.h"

#include "commonlib/base/cstringex.h"
#include "commonlib/labeltext.h"

std::vector<DialogItemLabel> CClientDriveRules::CaptionRows() {
  return {{1, 238, 0},
          {2, 239, 0},
          {IDC_DRIVE_LETTER_LABEL, 286, 0},
          {IDC_DRIVE_ENABLED, 290, 0},
          {IDC_DRIVE_PATH_LABEL, 287, 0},
          {IDC_DRIVE_READ_LABEL, 288, 0},
          {IDC_DRIVE_WRITE_LABEL, 289, 0}};
}

std::vector<std::string> CClientDriveRules::AvailableLetters(const CClientDriveValues& values) {
  std::vector<std::string> letters;
  for (char c = 'A'; c <= 'Z'; ++c) {
    const std::string letter(1, c);
    bool used = false;
    for (const std::string& u : values.m_astrUsedLetters) used = used || cstr::EqualsNoCase(u, letter);
    // With "C" and "D" used and m_strLetter "D", "C" is left out and "D" stays; a new drive's
    // empty letter matches nothing.
    if (!used || cstr::EqualsNoCase(values.m_strLetter, letter)) letters.push_back(letter);
  }
  return letters;
}

bool CClientDriveRules::LetterEditable(const CClientDriveValues& values) { return values.m_strLetter.empty(); }

bool CClientDriveRules::OkEnabled(const std::string& path, const std::string& selectedLetter) {
  return !path.empty() && !selectedLetter.empty();
}

CDialogMessage CClientDriveRules::NoDrivesLeftMessage(WORD language) {
  return {GetLabelText(language, 0, 303), GetLabelText(language, 0, 121), CDialogMessage::Warning};
}
