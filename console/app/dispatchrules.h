// The command dispatcher's decisions without a display: which node a
// command acts on, what the double click and the Delete key ask for, where
// a dropped item goes, the texts of a failed configuration read and of the
// USB device list, the addresses a server reply may set, and the status
// bar texts of the operations the window started.
#pragma once

#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "console/app/commands/configurationcommands.h"
#include "console/operations/operationnotices.h"
#include "platform/wintypes.h"

// The kinds of tree node the dispatcher tells apart.
enum class DispatchNode { None, Home, Group, Template, TerminalLinux, TerminalWindows };

inline bool IsTerminalNode(DispatchNode node) {
  return node == DispatchNode::TerminalLinux || node == DispatchNode::TerminalWindows;
}

// Where a command takes its node from.
enum class TargetSource {
  CommandItem,  // the command item (the selection when none is set)
  Selection,    // always the tree's selection (the send commands)
  Parameter,    // the tree item passed with the notification
  Home,         // 32779 without a command item
};
TargetSource CommandTargetSource(int command, bool hasCommandItem);

// The dispatcher's entry check (IsCommandAllowedAtDispatch), except that
// the scan commands (32818, 32819, 32849) keep the scanner's state to
// themselves: they say in a box that a scan runs. Their rights still hold.
struct CommandContext;
bool IsAllowedAtEntry(int command, const CommandContext& context);

// The notifications that carry a tree item (32827, 32852, 32855, 32856).
bool IsItemNotification(int command);

// What a double click on the node asks for: 32778 (send) when the terminal
// holds unsent changes, else 32773 (read); with Shift held, an SSH session
// (kDoubleClickSsh) for a Linux terminal with the administrator right;
// 0 for nothing.
constexpr int kDoubleClickSsh = -1;
int DoubleClickCommand(DispatchNode node, bool configChanged, bool shift, bool admin);
// Whether the double click stores the pages into the terminal first.
bool DoubleClickStoresPages(DispatchNode node, bool shift);

// The command the Delete key posts for the selected node: 32835 for a
// template, 32772 for a terminal, 32776 for a group; 0 otherwise.
int DeleteKeyCommand(DispatchNode node);

// A drop onto a terminal or a template goes to that node's parent.
bool DropGoesToParent(DispatchNode node);

// A failed configuration read (32852): label 194 "The terminal is not
// connected or switched off" when another known terminal has the address,
// else label 193 with the address.
struct ConfigReadFailedBox {
  UINT label = 0;
  std::string text;
};
ConfigReadFailedBox ConfigReadFailedMessage(bool otherTerminalHasAddress, const std::string& address, WORD language);

// The USB device list (32870): the header, a line of 75 '-', one line per
// device, each line ending in CR LF. Empty when there is no device. Each
// device text holds its fields separated by ','.
std::string UsbDevicesText(const CStringArray& devices);

// Status bar texts of the window's operations: "<operation> '<terminal>'..."
// while one runs; "<operation> '<terminal>': done" or
// "<operation> '<terminal>': <error> <detail>" when it ended.
std::string OperationProgressText(const OperationProgressNotice& notice);
std::string OperationFinishedText(const OperationFinishedNotice& notice);

// The terminal name of a display label ("name/address/MAC/model/OS").
std::string TerminalNameOfLabel(const std::string& displayLabel);
