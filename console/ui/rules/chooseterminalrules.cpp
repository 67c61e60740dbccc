/*
 * Formats one terminal into a chooser row and carries its tree item along, which identifies it
 * when names repeat.
 */
#include "console/ui/rules/chooseterminalrules.h"

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"

CTerminalChoiceRow MakeTerminalChoiceRow(const CConfigurationTerminal& terminal) {
  CTerminalChoiceRow row;
  row.text = StrFormat("%s [LastHeartBeat:%s]", terminal.GetName().c_str(), terminal.m_lastHeartbeat.c_str());
  row.hItem = terminal.m_treeItem;
  return row;
}
