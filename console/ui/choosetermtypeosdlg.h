// The type and OS chooser (dialog 221): an optional terminal type and OS
// version filter for a group operation, and whether it reaches sub-groups.
//
// The caller fills the lists, runs the dialog and reads the results after
// IDOK; on Cancel the results stay as they were.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>

#include <string>

#include "commonlib/stringlist.h"
#include "console/ui/harbixdialog.h"

class CChooseTermTypeOSDlg : public CHarbixDialog {
 public:
  enum {
    IDC_TYPE_LABEL = 1022,
    IDC_OS_LABEL = 1023,
    IDC_FILTER_BOX = 1655,
    IDC_TYPES = 1656,
    IDC_OS_VERSIONS = 1657,
    IDC_SUB_GROUPS = 1658,
  };

  explicit CChooseTermTypeOSDlg(wxWindow* parent);

  // In.
  CStringArray m_astrTypes;       // model names
  CStringArray m_astrOSVersions;  // "major.minor"
  // Out.
  std::string m_strTermType;               // empty for any
  std::string m_strOSMajor, m_strOSMinor;  // empty for any
  int m_bSubGroups = 0;                    // set to 1 when the dialog opens

  wxChoice* Types() const { return m_types; }
  wxChoice* OSVersions() const { return m_versions; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnOK() override;

  wxChoice* m_types;
  wxChoice* m_versions;
  wxCheckBox* m_subGroups;
};
