/*
 * Turns the cron keys of a configuration into a list of tasks and back, and supplies the texts,
 * captions and columns of the task dialogs. Load and Store walk the same table of variable names
 * and members, so what one reads the other writes. Store empties the namespace before it writes,
 * so a task that is not in the given list is lost, including one that Load left out for having no
 * command. RowTexts and FromRowTexts share a second table, in column order.
 */
#include "console/ui/rules/scheduledtaskrules.h"

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/rules/numberedkeys.h"

namespace {

constexpr char kCron[] = "cron";

// The variables of a task namespace in the order a store writes them.
struct TaskField {
  const char* variable;
  std::string CScheduledTask::*member;
};
// The names are the keys in the stored configuration, so changing one makes Load miss the values
// stored before.
constexpr TaskField kFields[] = {
    {"description", &CScheduledTask::description},
    {"min", &CScheduledTask::minute},
    {"hour", &CScheduledTask::hour},
    {"dom", &CScheduledTask::dayOfMonth},
    {"month", &CScheduledTask::month},
    {"dow", &CScheduledTask::dayOfWeek},
    {"command", &CScheduledTask::command},
};

// The row's columns: description, the five time fields, the command.
constexpr std::string CScheduledTask::*kColumns[] = {
    &CScheduledTask::description, &CScheduledTask::minute,    &CScheduledTask::hour,   &CScheduledTask::dayOfMonth,
    &CScheduledTask::month,       &CScheduledTask::dayOfWeek, &CScheduledTask::command};

}  // namespace

CScheduledTasks CScheduledTaskRules::Load(const CConfigurationObject& object) {
  CScheduledTasks tasks;
  for (const CNumberedKey& key : FindNumberedKeys(object.GetConfigTree().FindNamespace(kCron), "command", true)) {
    // The name is used as found, not rebuilt from its number, so the values come from the very
    // namespace the search returned.
    const std::string ns = std::string(kCron) + "/" + key.name;
    CScheduledTask task;
    for (const TaskField& field : kFields)
      task.*field.member = UnquoteValue(GetConfigValue(object, ns, field.variable, 0));
    if (!task.command.empty()) tasks.push_back(std::move(task));
  }
  return tasks;
}

void CScheduledTaskRules::Store(CConfigurationObject& object, const CScheduledTasks& tasks) {
  // Emptied where it stands, so that the configuration keeps its order.
  CConfigTreeItem& tree = object.GetConfigTree();
  if (tree.FindNamespace(kCron) != nullptr)
    tree.ClearNamespace(kCron);
  else
    tree.FindOrCreateNamespace(kCron, 1);
  // Numbers are given without gaps: tasks read from command2 and command5 go back as command1 and
  // command2.
  unsigned number = 1;
  for (const CScheduledTask& task : tasks) {
    const std::string ns = StrFormat("%s/command%u", kCron, number++);
    for (const TaskField& field : kFields)
      SetConfigValue(object, ns, field.variable, ToConfigValue(task.*field.member));
  }
}

CScheduledTask CScheduledTaskRules::NewTask() { return {"Task description", "*", "*", "*", "*", "*", "/task/command"}; }

CScheduledTask CScheduledTaskRules::CopyOf(const CScheduledTask& task) {
  CScheduledTask copy = task;
  copy.description = "Copy of " + task.description;
  return copy;
}

bool CScheduledTaskRules::OkEnabled(const CScheduledTask& task) {
  return !task.minute.empty() && !task.hour.empty() && !task.dayOfMonth.empty() && !task.month.empty() &&
         !task.dayOfWeek.empty() && !task.command.empty();
}

std::string CScheduledTaskRules::RemoveQuestion(const CScheduledTask& task) {
  return StrFormat("Are you sure you want to delete the command '%s' ?\n%s", task.command.c_str(),
                   task.description.c_str());
}

const std::vector<DialogItemLabel>& CScheduledTaskRules::CaptionRows() {
  static const std::vector<DialogItemLabel> rows = {
      {1, 238, 0},
      {2, 239, 0},
      {IDC_TASK_DESCRIPTION_LABEL, 871, 0},
      {IDC_TASK_MINUTE_LABEL, 872, 0},
      {IDC_TASK_HOUR_LABEL, 873, 0},
      {IDC_TASK_DAY_OF_MONTH_LABEL, 874, 0},
      {IDC_TASK_MONTH_LABEL, 875, 0},
      {IDC_TASK_DAY_OF_WEEK_LABEL, 876, 0},
      {IDC_TASK_COMMAND_LABEL, 877, 0},
  };
  return rows;
}

// The order must match kColumns, because RowTexts fills a row by position.
const std::vector<CScheduledTaskRules::Column>& CScheduledTaskRules::Columns() {
  static const std::vector<Column> columns = {
      {878, false, 120}, {879, true, 50}, {880, true, 50},   {881, true, 50},
      {882, true, 50},   {883, true, 50}, {884, false, 300},
  };
  return columns;
}

std::vector<std::string> CScheduledTaskRules::RowTexts(const CScheduledTask& task) {
  std::vector<std::string> texts;
  for (auto member : kColumns) texts.push_back(task.*member);
  return texts;
}

CScheduledTask CScheduledTaskRules::FromRowTexts(const std::vector<std::string>& texts) {
  CScheduledTask task;
  // A short row leaves the remaining members empty and surplus texts are ignored: three texts set
  // the description, minute and hour only.
  for (size_t i = 0; i < std::size(kColumns) && i < texts.size(); ++i) task.*kColumns[i] = texts[i];
  return task;
}
