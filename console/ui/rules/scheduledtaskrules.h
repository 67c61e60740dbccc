// The scheduled tasks of a Linux terminal without a window: the "cron"
// keys of its configuration (one namespace "cron/command<n>" per task,
// numbered from 1), the task editor's OK rule and the task list's columns.
// GUI-free, tested without a display.
//
// Every numbered task is read, whatever its number and however many there
// are; a store renumbers them 1, 2, 3 ... in list order.
#pragma once

#include <string>
#include <vector>

#include "commonlib/labeltext.h"

class CConfigurationObject;

// Dialog 194 and its controls.
enum ScheduledTaskDlgId {
  IDD_SCHEDULED_TASK = 194,
  IDC_TASK_DESCRIPTION_LABEL = 1364,
  IDC_TASK_DESCRIPTION = 1506,
  IDC_TASK_MINUTE = 1508,
  IDC_TASK_HOUR = 1509,
  IDC_TASK_DAY_OF_MONTH = 1510,
  IDC_TASK_MONTH = 1511,
  IDC_TASK_DAY_OF_WEEK = 1512,
  IDC_TASK_COMMAND = 1513,
  IDC_TASK_HOUR_LABEL = 1514,
  IDC_TASK_MINUTE_LABEL = 1515,
  IDC_TASK_DAY_OF_MONTH_LABEL = 1516,
  IDC_TASK_MONTH_LABEL = 1517,
  IDC_TASK_DAY_OF_WEEK_LABEL = 1518,
  IDC_TASK_COMMAND_LABEL = 1519,
};

// One task: a description, the five time fields and the command.
struct CScheduledTask {
  std::string description, minute, hour, dayOfMonth, month, dayOfWeek, command;
  bool operator==(const CScheduledTask&) const = default;
};
using CScheduledTasks = std::vector<CScheduledTask>;

class CScheduledTaskRules {
 public:
  // Every task namespace "cron/command<n>" with a command, in the order of
  // its number; values are shown without surrounding quotes.
  static CScheduledTasks Load(const CConfigurationObject& object);
  // Empties the namespace "cron" (everything under it goes) and writes the
  // tasks as command1, command2 ... (seven variables each, in the order
  // description, min, hour, dom, month, dow, command; texts unchanged).
  static void Store(CConfigurationObject& object, const CScheduledTasks& tasks);

  // The task a new one starts from: "Task description", "*" five times,
  // "/task/command".
  static CScheduledTask NewTask();
  // The copy of a task offered by the Copy button ("Copy of " before the
  // description).
  static CScheduledTask CopyOf(const CScheduledTask& task);
  // OK needs the five time fields and the command; the description may be
  // empty.
  static bool OkEnabled(const CScheduledTask& task);
  // The Remove button's question (the same text in both languages).
  static std::string RemoveQuestion(const CScheduledTask& task);

  // The editor's captions: {control, label, colon} (title label 870).
  static const std::vector<DialogItemLabel>& CaptionRows();
  // The list's columns: header label, centred, width.
  struct Column {
    unsigned label;
    bool centred;
    int width;
  };
  static const std::vector<Column>& Columns();
  // The texts of a row, in column order, and back.
  static std::vector<std::string> RowTexts(const CScheduledTask& task);
  static CScheduledTask FromRowTexts(const std::vector<std::string>& texts);
};
