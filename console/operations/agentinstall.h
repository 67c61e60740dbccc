// Putting the Windows agent on a machine that does not run it yet, from
// Linux: a generated POSIX shell script drives Debian's python3-impacket
// (its SMB client copies the agent program onto the administrative share,
// its psexec runs the agent's own -stop, -install, -start and -status
// switches). The script keeps its outcome files beside it in the work
// folder's "QelTermAgentUpdate": the log, the temporary output and the error
// file, into which the first failing step writes "INSTALL_ERROR: <what>"
// before the script ends.
//
// The Windows password never stands in an argument vector, a script file or
// a log: the console hands it to the script through a pipe on descriptor 3,
// the script keeps it in an unexported shell variable and gives it to each
// tool on its standard input (the tools run without a controlling terminal,
// so their password prompt reads it from there).
#pragma once

#include <cstdint>
#include <string>

struct CAgentInstallRequest {
  std::string address;          // IPv4 address or host name of the machine
  std::string folder;           // installation folder on the machine ("C:\Program Files\X")
  std::string user;             // "user" or "DOMAIN\user"
  std::string localAgentPath;   // the agent program here
  std::uint16_t smbPort = 445;  // the tools take 445 or 139
  // The tools: the package's example programs, run by the system's Python.
  std::string python = "/usr/bin/python3";
  std::string psexecTool = "/usr/share/doc/python3-impacket/examples/psexec.py";
  std::string smbClientTool = "/usr/share/doc/python3-impacket/examples/smbclient.py";
};

struct CAgentInstallFiles {
  std::string folder, script, temporary, log, error, smbCommands;
};

// The folder's files for the address ("<work folder>/QelTermAgentUpdate").
CAgentInstallFiles AgentInstallFiles(const std::string& workFolder, const std::string& address);
// "\C$\Program Files\X" of "C:\Program Files\X": the share and its path.
std::string AgentShareForm(const std::string& folder);

// The script; false with errorText when a value cannot go into it (an
// address that is not a host name or IPv4 address, a folder that is not
// "<drive>:\..." without control characters or quotes, a user name with
// '@', ':', '/', quotes or control characters).
bool BuildAgentInstallScript(const CAgentInstallRequest& request, const CAgentInstallFiles& files, std::string& script,
                             std::string* errorText);

// The outcome from the error file: true when it is missing or holds no
// "INSTALL_ERROR"; otherwise false with its whole text (the tools' lines
// included). An error file that exists but cannot be read is an error.
bool ParseAgentInstallOutcome(const std::string& errorFile, std::string* errorText);

// The whole installation on the calling thread (bounded: each tool call of
// the script is limited in time). A missing tool gives a text naming the
// Debian package python3-impacket.
bool InstallAgentWithoutAgent(const CAgentInstallRequest& request, const std::string& password, std::string* errorText);
