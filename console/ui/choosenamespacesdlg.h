// The namespace chooser (dialog 187): the namespaces and variables of a
// terminal's configuration, and its configuration files, that go into a new
// template, with an optional type and OS filter.
//
// The caller fills the members, runs the dialog and reads the results after
// IDOK; on Cancel the members stay as they were.
#pragma once

#include <wx/checkbox.h>
#include <wx/stattext.h>

#include <string>

#include "commonlib/stringlist.h"
#include "console/model/configtree.h"
#include "console/ui/checktreectrl.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/rules/choosenamespacesrules.h"

class CChooseNamespacesDlg : public CHarbixDialog {
 public:
  enum {
    IDC_FILTER_BOX = 1251,
    IDC_CONFIG_TREE = 1471,
    IDC_CONFIG_TITLE = 1472,
    IDC_FILES_TREE = 1473,
    IDC_FILES_TITLE = 1474,
    IDC_CONFIG_SELECT_ALL = 1499,
    IDC_CONFIG_UNSELECT_ALL = 1500,
    IDC_FILES_SELECT_ALL = 1501,
    IDC_FILES_UNSELECT_ALL = 1502,
    IDC_REFRESH_OK = 1645,  // posted after every change of a check
    IDC_TYPE_FILTER = 1654,
    IDC_OS_FILTER = 1655,
  };

  explicit CChooseNamespacesDlg(wxWindow* parent);

  // In and out.
  CConfigTreeItem m_treeConfig;  // in: the terminal's configuration; out: the chosen part
  CStringArray m_astrFiles;      // in: the file entries; out: the checked ones
  // In.
  std::string m_strTermType;
  std::string m_strOSMajor, m_strOSMinor;
  std::string m_strConfigTitle, m_strFilesTitle;
  // Out: 1 when a namespace of that name was taken.
  int m_bHasIcewm = 0, m_bHasIca = 0, m_bHasOpenVPN = 0;

  const CNamespaceChoice& Choice() const { return m_choice; }
  CCheckTreeCtrl* ConfigTree() const { return m_configTree; }
  CCheckTreeCtrl* FilesTree() const { return m_filesTree; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnOK() override;
  void OnRefreshOK(wxCommandEvent& event);
  void PostRefresh();
  void ShowChecks();

  CNamespaceChoice m_choice;
  wxStaticText* m_configTitle;
  wxStaticText* m_filesTitle;
  CCheckTreeCtrl* m_configTree;
  CCheckTreeCtrl* m_filesTree;
  wxCheckBox* m_typeFilter;
  wxCheckBox* m_osFilter;
};
