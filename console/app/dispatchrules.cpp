/*
 * Answers the dispatcher's questions from the arguments alone: nothing here touches a window or
 * keeps state between calls. Where a function returns a command number, 0 means that there is
 * nothing to do. The two double click functions belong together and must agree on Shift, and
 * CommandTargetSource relies on IsItemNotification for the commands that bring their own node.
 */
#include "console/app/dispatchrules.h"

#include <arpa/inet.h>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/ui/rules/commandtables.h"

TargetSource CommandTargetSource(int command, bool hasCommandItem) {
  if (command == kCmdSendConfig || command == kCmdSendConfigRestart) return TargetSource::Selection;
  if (IsItemNotification(command)) return TargetSource::Parameter;
  // With a command item set, adding a group falls through to that item; only without one does it
  // go to the home node.
  if (command == kCmdAddGroup && !hasCommandItem) return TargetSource::Home;
  return TargetSource::CommandItem;
}

bool IsAllowedAtEntry(int command, const CommandContext& context) {
  // These three skip IsCommandAllowedAtDispatch, so only the administrator right and, for kCmdScan
  // alone, the client-server mode can refuse them here. Cancelling a scan thus stays possible in
  // client-server mode.
  if (command == kCmdScan || command == kCmdCancelScan || command == kCmdDeployAgent) {
    if (CommandRequiresAdmin(command) && !context.adminRight) return false;
    return !(command == kCmdScan && context.clientServer);
  }
  return IsCommandAllowedAtDispatch(command, context);
}

// A command added to this list also makes CommandTargetSource read its node from the parameter, so
// its sender must pass one.
bool IsItemNotification(int command) {
  return command == kCmdSelectItem || command == kCmdConfigReadFailed || command == kCmdAgentLogArrived ||
         command == kCmdAgentUpdated;
}

int DoubleClickCommand(DispatchNode node, bool configChanged, bool shift, bool admin) {
  // Shift is decided first and never falls back to reading or sending: without the administrator
  // right, or on another kind of node, it gives 0.
  if (shift) return admin && node == DispatchNode::TerminalLinux ? kDoubleClickSsh : 0;
  if (!IsTerminalNode(node)) return 0;
  return configChanged ? kCmdSendConfig : kCmdLoadConfig;
}

// A plain double click on a Windows terminal still sends or reads, but stores no pages.
bool DoubleClickStoresPages(DispatchNode node, bool shift) { return !shift && node == DispatchNode::TerminalLinux; }

int DeleteKeyCommand(DispatchNode node) {
  switch (node) {
    case DispatchNode::Template: return kCmdDeleteTemplate;
    case DispatchNode::TerminalLinux:
    case DispatchNode::TerminalWindows: return kCmdRemoveTerminal;
    case DispatchNode::Group: return kCmdRemoveGroup;
    default: return 0;
  }
}

bool DropGoesToParent(DispatchNode node) { return IsTerminalNode(node) || node == DispatchNode::Template; }

ConfigReadFailedBox ConfigReadFailedMessage(bool otherTerminalHasAddress, const std::string& address, WORD language) {
  ConfigReadFailedBox box;
  // The address appears only in the other text; here it is not used.
  if (otherTerminalHasAddress) {
    box.label = 194;
    box.text = GetLabelText(language, 0, 194);
  } else {
    box.label = 193;
    box.text = ReplaceNamePlaceholder(GetLabelText(language, 0, 193), address);
  }
  return box;
}

std::string UsbDevicesText(const CStringArray& devices) {
  if (devices.empty()) return std::string();
  // The widths are minimums: a longer value is not cut and pushes the columns after it to the
  // right. Header and device lines share one format so that they line up.
  std::string text = StrFormat("%-20s | %-25s | %-10s | %-10s", "Manufacturer", "Product", "VendorID", "ProductID");
  text += "\r\n" + std::string(75, '-') + "\r\n";
  for (const std::string& device : devices) {
    // Fields are taken by position: "A,B,1,2" fills the four columns in order, and a comma inside
    // a name would shift the rest.
    CStringArraySplit fields(device, ',');
    text += StrFormat("%-20s | %-25s | %-10s | %-10s", fields.GetAt(0).c_str(), fields.GetAt(1).c_str(),
                      fields.GetAt(2).c_str(), fields.GetAt(3).c_str());
    text += "\r\n";
  }
  return text;
}

std::string TerminalNameOfLabel(const std::string& displayLabel) {
  // "pc1/x/y" gives "pc1"; a label without a slash is returned whole, and one that starts with a
  // slash gives an empty name.
  const size_t slash = displayLabel.find('/');
  return slash == std::string::npos ? displayLabel : displayLabel.substr(0, slash);
}

std::string OperationProgressText(const OperationProgressNotice& notice) {
  return StrFormat("%s '%s'...", TerminalOperationName(notice.operation), TerminalNameOfLabel(notice.terminal).c_str());
}

std::string OperationFinishedText(const OperationFinishedNotice& notice) {
  const std::string head =
      StrFormat("%s '%s'", TerminalOperationName(notice.operation), TerminalNameOfLabel(notice.terminal).c_str());
  if (notice.succeeded) return head + ": done";
  // A failure without an error text still reads "failed", and a detail follows after a dash, as in
  // "failed - no answer".
  std::string text = head + ": " + (notice.errorText.empty() ? std::string("failed") : notice.errorText);
  if (!notice.errorDetail.empty()) text += " - " + notice.errorDetail;
  return text;
}
