// The template chooser (dialog 188): one configuration template to apply to
// a terminal or a group, with the reboot and sub-groups options.
//
// The caller fills the members, runs the dialog and reads the results after
// IDOK; on Cancel the results stay as they were.
#pragma once

#include <wx/checkbox.h>
#include <wx/choice.h>

#include <string>

#include "commonlib/stringlist.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/rules/choosetemplaterules.h"

class CChooseTemplateDlg : public CHarbixDialog {
 public:
  enum {
    IDC_TEMPLATES_LABEL = 1394,
    IDC_TEMPLATES = 1473,
    IDC_REBOOT = 1474,
    IDC_SUB_GROUPS = 1475,
  };

  explicit CChooseTemplateDlg(wxWindow* parent);

  // In.
  CStringArray m_astrTemplates;  // template entries ("text|id")
  int m_bHideSubGroups = 0;      // hides the sub-groups box
  // In and out.
  int m_bSubGroups = 0;
  // Out.
  int m_bReboot = 0;  // set to 1 when the dialog opens
  std::string m_strTemplateId;

  wxChoice* TemplateList() const { return m_templateList; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnOK() override;

  CTemplateChoice m_templates;
  wxChoice* m_templateList;
  wxCheckBox* m_reboot;
  wxCheckBox* m_subGroups;
};
