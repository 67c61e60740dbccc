// The client drive dialog's rules: one client drive of the ICA client
// (letter, path, enabled, read and write access). GUI-free.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/dialogmessage.h"
#include "platform/wintypes.h"

enum ClientDriveDlgId {
  IDC_DRIVE_ENABLED = 1063,
  IDC_DRIVE_LETTER_LABEL = 1389,
  IDC_DRIVE_PATH_LABEL = 1390,
  IDC_DRIVE_READ_LABEL = 1391,
  IDC_DRIVE_WRITE_LABEL = 1392,
  IDC_DRIVE_LETTER = 1404,
  IDC_DRIVE_PATH = 1405,
  IDC_DRIVE_READ = 1408,
  IDC_DRIVE_WRITE = 1410,
};

// Drive access values (CComboBoxDriveAccess): 1 none, 0 authorized, 2 on demand.
struct CClientDriveValues {
  std::string m_strLetter;  // empty: a new drive
  std::string m_strPath;
  std::vector<std::string> m_astrUsedLetters;  // letters other drives use
  int m_bEnabled = 0;
  int m_nReadAccess = 0;
  int m_nWriteAccess = 0;
};

class CClientDriveRules {
 public:
  static std::vector<DialogItemLabel> CaptionRows();
  // "A" to "Z" without the used letters (case ignored). The letter of an
  // edited drive stays listed, so that it can be shown.
  static std::vector<std::string> AvailableLetters(const CClientDriveValues& values);
  // The letter cannot be changed when editing.
  static bool LetterEditable(const CClientDriveValues& values);
  // OK needs a path and a letter.
  static bool OkEnabled(const std::string& path, const std::string& selectedLetter);
  // Shown when no letter is left (label 303, caption label 121, warning icon).
  static CDialogMessage NoDrivesLeftMessage(WORD language);
};
