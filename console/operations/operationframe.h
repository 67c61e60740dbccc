// The frame of the operations on terminals: each runs on a worker thread of
// its own, waits for an operation slot (Queued, then Busy), records its
// failure on the terminal (error text and detail, Error bit) and frees the
// terminal and its slot on every path.
#pragma once

#include <cstdint>
#include <string>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;

// Puts the "local|remote" files queued before a command, in one transfer;
// installed by the file-transfer module. Without one, a command with queued
// files fails with "the file transfer is not available".
using TerminalFilePutter = int (*)(CConfigurationTerminal& terminal, std::string& errorText,
                                   std::string& errorDetail, const CStringArray& localFiles,
                                   const CStringArray& remoteFiles);
void SetTerminalFilePutter(TerminalFilePutter putter);

// Hands a window command (the WM_COMMAND of the window that started an
// operation: the command id, and the block's value, such as the terminal's
// tree item, as its parameter) to the GUI thread; installed by the main
// window, which queues it as a menu event of that window. Workers call
// PostWindowCommand; without a poster installed the command is only logged.
using WindowCommandPoster = void (*)(void* window, int commandId, std::int64_t value);
void SetWindowCommandPoster(WindowCommandPoster poster);
void PostWindowCommand(void* window, int commandId, std::int64_t value);

// Runs one command on a Linux terminal as a whole operation: takes a slot,
// puts the files queued before the command (the list is emptied whatever
// happens), runs the command and records a failure on the terminal. A power
// command whose connection ends without an exit status (the terminal went
// down) records nothing but still gives FALSE. The caller must not hold a
// slot itself.
BOOL ThreadExecCommand(CConfigurationTerminal& terminal, const std::string& command, CStringArray* outputLines,
                       std::string* keyFileUsed);

// Installs the worker procedures behind the terminal objects' starters
// (once, at start; later calls do nothing more).
void InstallTerminalOperationWorkers();
