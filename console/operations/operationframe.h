// The frame of a command run as an operation on a terminal: it waits for an
// operation slot (Queued, then Busy), records its failure on the terminal
// (error text and detail, Error bit) and frees the terminal and its slot on
// every path. The workers that run the operations are in
// operationworkers.h.
#pragma once

#include <memory>
#include <string>

#include "commonlib/stringlist.h"
#include "console/model/termoperations.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class COperationContext;

// Runs one command on a Linux terminal as a whole operation: takes a slot,
// puts the files queued before the command through the context's host (the
// list is emptied whatever happens; without a host such a command fails with
// "the file transfer is not available"), runs the command and records a
// failure on the terminal. A power command whose connection ends without an
// exit status (the terminal went down) records nothing but still gives
// FALSE. The caller must not hold a slot itself.
BOOL ThreadExecCommand(COperationContext& context, CConfigurationTerminal& terminal, const std::string& command,
                       CStringArray* outputLines, std::string* keyFileUsed);
