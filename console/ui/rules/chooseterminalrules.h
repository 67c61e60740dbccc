// The rows of the terminal chooser (dialog 212): one per terminal that a
// search found, each naming the terminal and its last heartbeat.
#pragma once

#include <cstdint>
#include <string>

class CConfigurationTerminal;

struct CTerminalChoiceRow {
  std::string text;          // "%s [LastHeartBeat:%s]"
  std::uintptr_t hItem = 0;  // the terminal's fleet-tree item
};

// The row of a terminal: its name and last-heartbeat text, and its item.
CTerminalChoiceRow MakeTerminalChoiceRow(const CConfigurationTerminal& terminal);
