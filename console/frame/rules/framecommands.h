// The console's commands on the frame's ribbon. The ribbon's terminal
// buttons and its Preferences button carry the console's command ids; each
// runs through the console's command handler table on the tree's selected
// node, so the frame and the console's main window share one
// implementation of every command. The frame's other buttons (views,
// looks, scan, quit, recent terminals) are its own.
#pragma once

#include <vector>

// In ribbon order: load, send, restart, shutdown, wake up, remove, rename,
// preferences.
const std::vector<int>& FrameConsoleCommands();
bool IsFrameConsoleCommand(int command);
// What a ribbon command runs on the selected terminal: a restart of a
// terminal that holds changes sends them with the restart
// (kCmdSendConfigRestart); a send of one that holds none does nothing (0);
// otherwise the command itself.
int FrameCommandToRun(int command, bool terminalChanged);
// The question the frame asks before it runs that (a label id), when the
// command's own handler does not ask it: a restart that sends the changes
// is asked as a restart first (label 180), then as a send. 0 for none.
unsigned FrameQuestionFirst(int command, bool terminalChanged);
