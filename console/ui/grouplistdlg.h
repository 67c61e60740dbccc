// The destination group chooser (dialog 178): one group to move a terminal
// or a template to. The groups are listed by their tab-joined paths.
//
// The caller fills the groups, runs the dialog and reads the chosen path
// after IDOK; on Cancel it stays as it was.
#pragma once

#include <cstdint>
#include <string>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/choosegroupsrules.h"
#include "console/ui/treectrldragdrop.h"

class CGroupListDlg : public CHarbixDialog {
 public:
  enum {
    IDC_GROUPS_TREE = 1167,
    IDC_GROUPS_LABEL = 1365,
  };

  explicit CGroupListDlg(wxWindow* parent);

  // In.
  CFleetGroupArray m_aGroups;
  // Out: the chosen group's tab-joined path, and its fleet-tree item (which
  // finds a sub-group too, where a lookup by name among the top-level
  // groups would not).
  std::string m_strGroupPath;
  std::uintptr_t m_hGroupItem = 0;

  CTreeCtrlDragDrop* Tree() const { return m_tree; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnOK() override;
  void UpdateOK();

  CTreeCtrlDragDrop* m_tree;
};
