// A Linux terminal's model and system version from the kernel line it
// reports ("4.19.88-lrp5001.6-amd64": the second '-' piece is the model's
// uname word, a dot and the major version).
#pragma once

#include <string>

#include "platform/wintypes.h"

// TRUE with the model id and the OS major (1 when the piece has no
// version). FALSE with "unable to determine terminal type (bad uname
// format)" for fewer than three pieces, or "unable to determine terminal
// type (unknown terminal type '<piece>')" for a word the model table does
// not know; the outputs are then left as they were.
BOOL TerminalTypeFromUname(const std::string& kernel, DWORD* modelId, int* osMajor, std::string* errorText);
