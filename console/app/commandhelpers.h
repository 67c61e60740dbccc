// Small operations of the main window's commands, without a window: the
// template checks (the loading of a chosen template's configuration and the
// kind of terminal a template is for live beside the command handlers, in
// commands/templateload.h), the remote-desktop launch file, the agent
// update of a Windows terminal, opening the console's log files and the
// permanent ping.
//
// Programs are started through a launcher that the window may replace (the
// tests do): an argument vector, never a shell line. The Linux programs
// stand in for the Windows ones: xfreerdp for the remote desktop client,
// x-terminal-emulator running ping or tail -f, xdg-open for a document,
// Debian's PuTTY or the program registered for "ssh" links for an SSH
// session.
// Addresses that end up in an argument or a file name are checked to be an
// IPv4 or IPv6 address or a host name first; files are written in the
// console's private work folder, never through a link.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/app/commands/configurationcommands.h"
#include "console/app/commands/templateload.h"
#include "console/model/termoperations.h"
#include "platform/wintypes.h"

class CConfigTreeItem;
class CConfigurationTemplate;
class CConfigurationTerminal;
class CLogFactory;
class CLogger;

// ---- addresses ----

// An IPv4 address (dotted, four numbers), an IPv6 address, or a host name
// (labels of letters, digits and '-', not starting or ending with '-',
// joined by '.', 253 characters at most). Never empty, never starting with
// '-' (it would read as an option).
bool IsHostAddressText(const std::string& text);

// ---- starting programs ----

// Starts the program of argv[0] (looked up on PATH) with the arguments,
// without waiting; true when it started, else false with the error text.
using ProgramLauncher = std::function<bool(const std::vector<std::string>& argv, std::string* errorText)>;
// Whether the program is on PATH (or the path names an executable); when
// not, *errorText (when given) names it and its Debian package.
bool FindProgram(const std::string& program, std::string* errorText);
// The launcher of the console: posix_spawnp, the child collected when it
// ends. A missing program gives "The program '%s' is missing (Debian
// package '%s')" with the package that carries it, when known.
bool LaunchProgram(const std::vector<std::string>& argv, std::string* errorText);
// The Debian package of the external programs started here ("" unknown).
std::string PackageOfProgram(const std::string& program);

// ---- templates ----

// Always TRUE; the error text is left alone.
BOOL CheckTemplateNamespaces(const CConfigTreeItem& tree, std::string& errorText);

// ---- remote desktop launch file ----

// The desktop's work area, the frame sizes and the screen, in pixels.
struct CRdpGeometry {
  int workWidth = 0, workHeight = 0;  // W, H
  int frameWidth = 0;                 // F: twice the frame width
  int frameHeight = 0;                // G: twice the frame height plus the caption
  int screenWidth = 0, screenHeight = 0;
};
// min(W * 85 / 100, 1600) - F and min(H * 85 / 100, 1200) - G.
void ComputeRdpDesktopSize(const CRdpGeometry& geometry, int& width, int& height);
// The launch file's lines, each ending in CR LF. The address must pass
// IsHostAddressText; the alternate shell and its folder must hold no line
// end: otherwise false with errorText.
bool BuildRdpFileText(const std::string& address, const std::string& alternateShell, const std::string& workingFolder,
                      const CRdpGeometry& geometry, std::string& text, std::string* errorText);
// Writes "<address>.rdp" in the console's private work folder (0600; a new
// file renamed over an old one, never written through a link) and returns
// its path; empty with errorText ("Unable to create RDP file '%s' (%s)", or
// the refusal of the address or a value).
std::string WriteRdpFile(const std::string& address, const std::string& alternateShell,
                         const std::string& workingFolder, const CRdpGeometry& geometry, std::string* errorText);
// {"xfreerdp", file}.
std::vector<std::string> BuildRdpLaunchCommand(const std::string& rdpFile);

// ---- SSH sessions ----

// Percent-encodes every byte outside RFC 3986's unreserved set (letters,
// digits, '-', '.', '_', '~') as "%XX" (upper-case hex), so that nothing of
// the text can end the query value or add one.
std::string PercentEncodeUnreserved(const std::string& text);
// The session name of the "ssh" link: "PV-<MAC with '-'>_<address>_<item
// text>".
std::string SshLinkSessionName(const std::string& macForPath, const std::string& address, const std::string& itemText);
// "ssh://root@<address>:<port>/?sessionname=<encoded name>&geometry=120x32
// &position=50:25" (an IPv6 address in brackets); empty when the address
// fails IsHostAddressText.
std::string BuildSshLink(const std::string& address, unsigned port, const std::string& sessionName);
// {"putty", "-load", name}: Debian's PuTTY with the saved session.
std::vector<std::string> BuildPuttyLaunchCommand(const std::string& sessionName);

// The program registered for "ssh" links: the desktop file that
// `xdg-mime query default x-scheme-handler/ssh` names, found in the
// applications folders of $XDG_DATA_HOME (else ~/.local/share) and
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
struct CSshLinkHandler {
  bool registered = false;  // false: "SSH protocol not registered"
  std::string desktopFile;  // its path
  std::string execLine;     // its Exec value
};
// False with the error text when xdg-mime could not be run (a missing
// program names the package xdg-utils); true otherwise, `registered`
// telling whether a usable handler was found.
bool FindSshLinkHandler(CSshLinkHandler& handler, std::string* errorText);
// The Exec value of the "[Desktop Entry]" group of a desktop file's text
// (empty when none).
std::string DesktopEntryExecLine(const std::string& desktopFileText);
// The argument vector of an Exec value with the link as one argument: the
// value is split by the desktop entry rules (blanks, double quotes with
// backslash escapes), "%u", "%U", "%f" and "%F" give the link, "%%" a '%',
// the other field codes nothing; without a link field code the link comes
// last. Empty when the value is not well formed or names no program.
std::vector<std::string> BuildSshHandlerCommand(const std::string& execLine, const std::string& link);

// ---- permanent ping ----

// {"x-terminal-emulator", "-e", "ping", address}: Linux's ping goes on until
// it is stopped, as "ping -t" does. Empty when the address is not one.
std::vector<std::string> BuildPermanentPingCommand(const std::string& address);
// Starts it; false with "Unable to execute ping on '%s' (%s)" (the address,
// the reason).
bool StartPermanentPing(const std::string& address, const ProgramLauncher& launcher, std::string* errorText);

// ---- agent log ----

// Writes the agent log lines a Windows terminal holds into its agent log
// file (GetAgentLogFile; created or truncated, 0600, never through a link),
// making the terminal's work folder first; the file's path, or empty with
// errorText.
std::string WriteAgentLogFile(CConfigurationTerminal& terminal, std::string* errorText);
// The box text when the log's viewer cannot be started.
inline constexpr const char* kAgentLogViewerFailure =
    "Unable to execute associated appplication to log files extension (%s)";

// ---- log files ----

// The current files of the appenders "DefaultAppender" and then "Terminals"
// of the factory, those that exist and have a file name; then the day's
// file of "LibSSH2" when it was written (it holds errors only).
std::vector<std::string> CollectLogFilesToOpen(CLogFactory& factory);
// The terminal window that shows a log file: with `tail`
// {"x-terminal-emulator", "-e", "tail", "-f", file}; else the pager less
// read-only (LESSSECURE: no editor, no shell, no file written; no history
// file), so nothing is written beside the log.
std::vector<std::string> BuildLogViewerCommand(const std::string& file, bool tail);
// Opens a log file read-only in a terminal window. False with the text to
// show: "Unable to open tail program for '%s' (%s)." with `tail`, "Unable
// to open log file '%s' (%s)" without, each with the file and the reason (a
// missing program named with its Debian package).
bool OpenLogFileWith(const std::string& file, bool tail, const ProgramLauncher& launcher, std::string* errorText);
// Opens each log file (tail viewer when Alt or Shift is held); the errors,
// one per file that could not be opened.
std::vector<std::string> OpenLogFiles(CLogFactory& factory, bool tail, const ProgramLauncher& launcher);

// ---- virtual terminals ----

// How a command shows a message box: returns wxYES, wxNO or wxOK.
using CommandMessageBox = std::function<int(const std::string& text, const std::string& caption, long style)>;
// The script step of a virtual terminal's wake-up (command 32793): the
// question "Are you sure you want to execute '%s' ?" naming the hook's
// shell form in the terminal's folder, then the hook run to its end with
// /bin/sh and its own variables; a start failure is logged and shown
// ("Unable to execute '%s' (%s)"). False when the answer was No (nothing
// ran).
bool RunVirtualTerminalWakeUpScript(CConfigurationTerminal& terminal, const CommandMessageBox& show, CLogger* log);
