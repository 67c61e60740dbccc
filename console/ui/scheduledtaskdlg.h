// The editor of one scheduled task (dialog 194): a description, the five
// time fields and the command. The caller fills m_task before showing it
// and reads it after OK; OK is enabled only while the time fields and the
// command are filled (CScheduledTaskRules::OkEnabled).
#pragma once

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/scheduledtaskrules.h"

class CScheduledTaskDlg : public CHarbixDialog {
 public:
  explicit CScheduledTaskDlg(wxWindow* parent);

  CScheduledTask m_task;

  // The task the edits hold now.
  CScheduledTask ReadEdits() const;
  void UpdateOkButton();

 private:
  void OnInit(wxInitDialogEvent& event);
  void OnOK() override;
};
