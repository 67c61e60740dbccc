/*
 * Decides which of the console's commands the frame handles and how a terminal's pending changes
 * alter the one that runs.
 */
#include "console/frame/rules/framecommands.h"

#include <algorithm>

#include "console/ui/rules/commandtables.h"

const std::vector<int>& FrameConsoleCommands() {
  static const std::vector<int> commands = {kCmdLoadConfig, kCmdSendConfig,     kCmdRestart,        kCmdShutdown,
                                            kCmdWakeUp,     kCmdRemoveTerminal, kCmdRenameTerminal, kCmdPreferences};
  return commands;
}

bool IsFrameConsoleCommand(int command) {
  const std::vector<int>& commands = FrameConsoleCommands();
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

int FrameCommandToRun(int command, bool terminalChanged) {
  if (command == kCmdRestart && terminalChanged) return kCmdSendConfigRestart;
  if (command == kCmdSendConfig && !terminalChanged) return 0;
  return command;
}

unsigned FrameQuestionFirst(int command, bool terminalChanged) {
  // The second test matters when the command is already kCmdSendConfigRestart: it passes through
  // FrameCommandToRun unchanged but gets 0 here, not the restart question.
  return FrameCommandToRun(command, terminalChanged) == kCmdSendConfigRestart && command == kCmdRestart ? 180 : 0;
}
