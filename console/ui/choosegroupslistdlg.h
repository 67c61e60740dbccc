// The groups chooser (dialog 189): a configuration template and any number
// of groups to import it into, or, in exclusion mode, only the groups to
// leave out of the reassignment of terminals by IP address.
//
// The caller fills the members, runs the dialog and reads the results after
// IDOK; on Cancel the results stay as they were.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <string>

#include "commonlib/stringlist.h"
#include "console/ui/checktreectrl.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/rules/choosegroupsrules.h"
#include "console/ui/rules/choosetemplaterules.h"

class CChooseGroupsListDlg : public CHarbixDialog {
 public:
  enum {
    IDC_GROUPS_TREE = 1167,
    IDC_TEMPLATE_LABEL = 1395,
    IDC_GROUPS_LABEL = 1396,
    IDC_TEMPLATES = 1473,
    IDC_REBOOT = 1474,
    IDC_SELECT_ALL = 1477,
    IDC_UNSELECT_ALL = 1478,
    IDC_NO_SUB_GROUPS = 1741,
    IDC_EXCLUSION_NOTE = 1751,
  };

  explicit CChooseGroupsListDlg(wxWindow* parent);

  // In.
  CStringArray m_astrTemplates;  // template entries ("text|id")
  CFleetGroupArray m_aGroups;    // the fleet's groups in pre-order, paths joined by tabs
  int m_bGroupsOnly = 0;         // non-zero: exclusion mode (groups only)
  // Out.
  std::string m_strTemplateId;         // "%06u"
  int m_bReboot = 0;                   // check box 1474
  CFleetGroupArray m_aSelectedGroups;  // the checked groups, paths joined by "/"

  // The shown state, for the tests and the screenshot.
  const CGroupsChoice& Choice() const { return m_choice; }
  CCheckTreeCtrl* Tree() const { return m_tree; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnOK() override;
  void OnToggle(int item);
  void OnSelectAll(bool checked);

  CGroupsChoice m_choice;
  CTemplateChoice m_templates;
  wxStaticText* m_templateLabel;
  wxChoice* m_templateList;
  CCheckTreeCtrl* m_tree;
  wxCheckBox* m_noSubGroups;
  wxCheckBox* m_reboot;
  wxStaticText* m_note;
};
