// Reading a Linux terminal's configuration (with its side files and package
// list) into its configuration tree, and sending an edited configuration
// back with its side files and the restarts of the changed services.
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"

class CConfigurationTerminal;
struct CGetConfigParams;

// Runs on the caller's thread; takes no operation slot of its own.
BOOL GetTerminalConfig(CConfigurationTerminal& terminal, int skipSideFiles, std::string* errorText);
// mode 0: plain send; 1: send from the template update (queued files).
BOOL SendTerminalConfig(CConfigurationTerminal& terminal, int templateUpdate, std::string* errorText);
// The ";"-joined restart commands of the settings that changed.
std::string BuildRestartCommands(const CConfigurationTerminal& terminal);

// The workers of the two operations.
void ThreadGetConfig(std::unique_ptr<CGetConfigParams> params);
void ThreadSendConfig(CConfigurationTerminal& terminal);
