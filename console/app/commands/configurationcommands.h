// Handlers of the most used commands on a terminal node: the configuration
// read (in client-server mode after the fleet server's record of the
// terminal's addresses), the send of the selected terminal's pages, the
// removal (in client-server mode by the fleet server first) and the agent
// update of a Windows terminal. They work through the window's command
// interface only: its tabs, its operations host, its fleet-server session
// and its posts.
#pragma once

#include <cstdint>
#include <string>

#include "console/app/commands/commandwindow.h"

struct CServerTerminalAddresses;

// kCmdLoadConfig: a terminal that holds changes asks first (No by
// default); Alt held makes the read go on past the optional side files it
// cannot get. A Linux terminal in client-server mode takes the server's
// addresses first (one request per node at a time).
bool RunLoadConfiguration(ICommandWindow& window, int command, CommandNode node);
// kCmdSendConfig and kCmdSendConfigRestart: the selected terminal's pages
// checked and stored, then, confirmed, its configuration sent (and the
// terminal restarted).
bool RunSendConfiguration(ICommandWindow& window, int command, CommandNode node);
// kCmdRemoveTerminal: refused while an operation runs on it; confirmed, the
// node goes (in client-server mode a Linux terminal goes from the fleet
// server first, its node with the server's answer).
bool RunRemoveTerminal(ICommandWindow& window, int command, CommandNode node);
// kCmdUpdateAgent on a Windows terminal: the agent file chosen, then the
// update, which tells the window with kAgentUpdatedCommand and the node.
bool RunUpdateAgent(ICommandWindow& window, int command, CommandNode node);

// The read of the node's terminal: its pages stored, the read started (a
// Linux terminal's failure posted back as kCmdConfigReadFailed with the
// node), the pages shown again when it is the selected one.
void StartConfigurationRead(ICommandWindow& window, CommandNode node, bool tolerant);
// The fleet server's addresses of the terminal stored into it when they
// are addresses and differ (the window then refreshes); otherwise kept.
void ApplyServerAddresses(ICommandWindow& window, CConfigurationTerminal& terminal,
                          const CServerTerminalAddresses& addresses);

// An address that a fleet server reply may store into a terminal: a dotted
// IPv4 address (empty too for the gateway, meaning none). Anything else is
// refused: it later becomes a program's argument and a file name.
bool IsAcceptableServerAddress(const std::string& text, bool emptyAllowed);

// ---- agent update ----

// The file dialog of the agent update: its filter and default extension.
inline constexpr const char* kAgentFileFilter = "QelTermAgent (QelAgentWin.exe)|QelAgentWin.exe|All files|*.*||";
inline constexpr const char* kAgentFileExtension = ".exe";
// The command the window is told with when the update ended.
inline constexpr int kAgentUpdatedCommand = 32856;
// Starts the agent update of a Windows terminal with the chosen file (which
// must be a readable regular file); the window is told with 32856 and
// `item` when it ended. False with errorText when refused or not started.
bool StartWindowsAgentUpdate(CConfigurationTerminal& terminal, const std::string& agentFile, OperationWindowId window,
                             std::int64_t item, std::string* errorText);
