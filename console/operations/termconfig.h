// Reading a Linux terminal's configuration (with its side files and package
// list) into its configuration tree, and sending an edited configuration
// back with its side files and the restarts of the changed services.
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"

class CConfigurationTerminal;
struct CGetConfigParams;
class COperationContext;

// Runs on the caller's thread; takes no operation slot of its own. Linux
// terminals only ("Not a linux terminal" otherwise). The optional side files
// (a virtual terminal's background image, the launch files of remote
// connections) do not fail the read when ForceLoadTerminalConfigOnError or
// the terminal's Alt-held flag (m_tolerantRead) is set: the flag is left as
// the caller set it, no key is sampled here. A virtual terminal runs its
// folder's hook script "events/OnGetTerminalConfig.cmd" (with /bin/sh) and
// makes its load or reload pause first.
BOOL GetTerminalConfig(COperationContext& context, CConfigurationTerminal& terminal, int skipSideFiles,
                       std::string* errorText);
// mode 0: plain send; 1: send from the template update (the queued files
// m_queuedFiles, with m_chmodCommands as the folder commands before them and
// m_chownCommands as the permission commands after them). The file names
// that side files take from the configuration must be plain terminal paths
// (java/key_store a bare name in "/config/cert/java"); others are refused.
BOOL SendTerminalConfig(COperationContext& context, CConfigurationTerminal& terminal, int templateUpdate,
                        std::string* errorText);
// The ";"-joined restart commands of the settings that changed.
std::string BuildRestartCommands(const CConfigurationTerminal& terminal);

// The workers of the two operations. The read posts the block's command to
// its window (PostWindowCommand, operationshost.h) when it failed on a MAC
// mismatch; the send reboots the terminal afterwards (on a worker of its
// own) when the restart-after flag is still set.
void ThreadGetConfig(COperationContext& context, std::unique_ptr<CGetConfigParams> params);
void ThreadSendConfig(COperationContext& context, CConfigurationTerminal& terminal);
