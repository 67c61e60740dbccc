// What the terminal model and the terminal operations share to report: the
// terminal logger and the error text of a routine's out-parameter.
#pragma once

#include <string>

class CLogger;

// The terminal logger "net.trevalo.Harbix.Client.TerminalObject".
CLogger* TerminalOperationsLogger();

// Sets *errorText to the text when the caller asked for it (not null).
void SetErrorText(std::string* errorText, const std::string& text);
// The same, and the text as an Error line of the terminal logger.
void SetAndLogErrorText(std::string* errorText, const std::string& text);
