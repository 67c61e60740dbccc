// Two small readers of a Linux terminal's state: its clock and its
// configured network name.
//
// Both block until the terminal answered: run them on a worker thread, never
// on the GUI thread.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CConfigurationTerminal;
class CDateTimeEx;
class COperationContext;

// The terminal's clock ("date '+%s'" run as a whole operation, so it waits
// for an operation slot and records a failure on the terminal). TRUE with
// `dateTime` set when the command succeeded and its first output line is a
// plain decimal count of seconds since 1970; otherwise FALSE and `dateTime`
// is left as it was.
BOOL ReadTerminalDate(COperationContext& context, CConfigurationTerminal& terminal, CDateTimeEx& dateTime);

// The terminal's network/name, read from its configuration (GetTerminalConfig
// with its side files, so the terminal's tree and mirror stay whole). A
// missing value gives the default objects' one. FALSE with the read's text
// in *errorText (when given) when the configuration could not be read;
// `name` is then left as it was. Takes no operation slot of its own.
BOOL ReadTerminalNetworkName(COperationContext& context, CConfigurationTerminal& terminal, std::string& name,
                             std::string* errorText);

// A line of seconds since 1970: only digits, blanks around them ignored,
// within the range of the date-time's seconds. FALSE otherwise (no partial
// reading of "12abc" or "-5").
BOOL ParseSecondsSince1970(const std::string& line, DWORD& seconds);
