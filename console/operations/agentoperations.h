// The operations on Windows terminals, through their agent (agentclient.h):
// reading and sending the configuration with its background image, the
// template update, the agent's log and update, the clock, and the agent
// commands (reboot, shutdown, remote command).
#pragma once

#include <memory>
#include <string>

#include "platform/wintypes.h"

class CConfigurationTerminal;
struct CNotifyParams;
class COperationContext;

// Run on the caller's thread; take no slot of their own. The read gathers
// the system information (into the terminal's information text and uptime
// text), fetches the configuration into "configuration.txt" of the local
// config folder and parses it, then fetches the background image it names
// (under its bare file name, in the local config folder). The send writes
// "configuration.new.txt", uploads the background image when it is marked
// for sending, then the configuration.
BOOL GetWinTerminalConfig(CConfigurationTerminal& terminal, std::string& errorText, std::string& errorDetail);
BOOL SendWinTerminalConfig(CConfigurationTerminal& terminal, std::string& errorText, std::string& errorDetail);

// The workers.
void ThreadGetWinConfig(CConfigurationTerminal& terminal);
void ThreadSendWinConfig(CConfigurationTerminal& terminal);
// Reads, merges the template tree, copies the side files it names from the
// template files folder, sends and reads back; reboots after when asked.
BOOL UpdateTerminalConfigWindows(CConfigurationTerminal& terminal);
// The terminal's command: "_reboot_", "_shutdown_" or a command run in
// "%temp%". A refused request is an error of the terminal.
void ThreadExecCommandWindows(CConfigurationTerminal& terminal);
// The agent's log into the terminal's log fields; posts the block's command
// to its window on success.
void ThreadGetLog(COperationContext& context, std::unique_ptr<CNotifyParams> params);
// Uploads the block's agent program, asks the agent to install it, waits
// QelTermAgentUpdateTimeOut seconds and fetches the update log into the
// terminal's folder; posts the block's command to its window on success.
void ThreadUpdateAgent(COperationContext& context, std::unique_ptr<CNotifyParams> params);

// Sets the terminal's clock to the console's UTC time, on the caller's
// thread without a slot; records a failure on the terminal.
int SetWindowsDateTime(CConfigurationTerminal& terminal, std::string* errorText);
// Starts the shutdown worker; always 1.
int ShutdownWindows(CConfigurationTerminal& terminal, std::string* errorText);
