/*
 * Builds the editor window of a scheduled task from one table that ties each label and edit to a
 * field of CScheduledTask. On opening, the table copies m_task into the edits; a text change
 * outside the description re-reads the edits and sets the OK button; OK writes them back, so a
 * cancelled dialog leaves m_task as the caller gave it.
 */
#include "console/ui/scheduledtaskdlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

struct TaskEdit {
  int label;
  int edit;
  std::string CScheduledTask::*member;
  int width;
};
// Creation, loading and reading all walk this table, so a row added here gets its controls and is
// carried both ways. Its order is the order on screen.
constexpr TaskEdit kTaskEdits[] = {
    {IDC_TASK_DESCRIPTION_LABEL, IDC_TASK_DESCRIPTION, &CScheduledTask::description, 360},
    {IDC_TASK_MINUTE_LABEL, IDC_TASK_MINUTE, &CScheduledTask::minute, 120},
    {IDC_TASK_HOUR_LABEL, IDC_TASK_HOUR, &CScheduledTask::hour, 120},
    {IDC_TASK_DAY_OF_MONTH_LABEL, IDC_TASK_DAY_OF_MONTH, &CScheduledTask::dayOfMonth, 120},
    {IDC_TASK_MONTH_LABEL, IDC_TASK_MONTH, &CScheduledTask::month, 120},
    {IDC_TASK_DAY_OF_WEEK_LABEL, IDC_TASK_DAY_OF_WEEK, &CScheduledTask::dayOfWeek, 120},
    {IDC_TASK_COMMAND_LABEL, IDC_TASK_COMMAND, &CScheduledTask::command, 360},
};

}  // namespace

CScheduledTaskDlg::CScheduledTaskDlg(wxWindow* parent) : CHarbixDialog(parent, Label(870), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
  grid->AddGrowableCol(1);
  for (const TaskEdit& e : kTaskEdits) {
    grid->Add(new wxStaticText(this, e.label, "label"), 0, wxALIGN_CENTER_VERTICAL);
    // Edits wider than 200 pixels (the 360 ones) fill the growable second column; the 120 ones
    // keep their width.
    grid->Add(new wxTextCtrl(this, e.edit, "", wxDefaultPosition, wxSize(e.width, -1)), e.width > 200 ? 1 : 0,
              e.width > 200 ? wxEXPAND : 0);
    // The description may stay empty: its changes do not touch OK.
    if (e.edit != IDC_TASK_DESCRIPTION)
      Bind(
          wxEVT_TEXT, [this](wxCommandEvent&) { UpdateOkButton(); }, e.edit);
  }
  top->Add(grid, 1, wxEXPAND | wxALL, 10);
  top->Add(CreateOkCancelRow(), 0, wxEXPAND | wxALL, 4);
  SetSizer(top);
  Bind(wxEVT_INIT_DIALOG, &CScheduledTaskDlg::OnInit, this);
}

void CScheduledTaskDlg::OnInit(wxInitDialogEvent&) {
  SetItemLabels(CScheduledTaskRules::CaptionRows());
  for (const TaskEdit& e : kTaskEdits) SetText(e.edit, m_task.*e.member);
  UpdateOkButton();
  Fit();
}

CScheduledTask CScheduledTaskDlg::ReadEdits() const {
  CScheduledTask task;
  for (const TaskEdit& e : kTaskEdits) task.*e.member = Text(e.edit);
  return task;
}

void CScheduledTaskDlg::UpdateOkButton() { EnableOk(CScheduledTaskRules::OkEnabled(ReadEdits())); }

void CScheduledTaskDlg::OnOK() {
  const CScheduledTask task = ReadEdits();
  // The rule is tested again rather than left to the button's state: when it fails, the dialog
  // stays open and m_task is untouched.
  if (!CScheduledTaskRules::OkEnabled(task)) return;
  m_task = task;
  EndDialog(IDOK);
}
