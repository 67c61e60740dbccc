// The script transport to Linux terminals: commands and file copies through
// generated POSIX shell scripts that run Debian's PuTTY tools (plink, pscp)
// against the terminal's saved session (puttysession.h). The program hands
// one to the operations host (COperationsHostParts) when NoLibSSH2 selects
// the external tools.
//
// Each call writes its script, status and log files into the terminal's work
// folder (fixed names, or time-stamped ones with TimeStampScripts):
//   command  exec.cmd, LastExec.tmp, LastExec.out.log, LastExec.err.log,
//            global.exec.log
//   get      copy.get.cmd, copy.get.tmp, copy.get.out.log, copy.get.err.log,
//            global.copy.get.log
//   put      copy.put.cmd, copy.put.tmp, copy.put.out.log, copy.put.err.log,
//            copy.put.sts, global.copy.put.log
// Every tool run appends its exit code framed by underscores ("_0_") to the
// status file; the call succeeds only when every expected status line is
// there and "_0_" (a missing or short status file is a failure).
//
// What never stands in a script, an argument vector or a log: root's
// password (the tools read it from a descriptor of the script, -pwfile
// /dev/fd/3, backed by an anonymous memory file) and the proxy password (it
// goes, for one run, into a copy of the session in a private folder that is
// removed after the run). Commands and local paths are quoted for the shell;
// terminal paths must be plain terminal paths.
//
// Before the tools run, the terminal's host key is checked as the SSH
// library checks it (the pinned key of the known-hosts file, trust on first
// use, a changed key asked through the operations host), over the same
// proxy or gateway and within the connection bound of the SSH library; the
// tools are then pinned to that key (-hostkey with its SHA-256 fingerprint).
// Keys: a terminal's own key goes to the tools directly (-i, converted to
// the PuTTY form in a private folder when needed); the console's keys go
// through the transport's key agent (pageant, started by process id when a
// terminal first logs in by key and ended with the transport).
//
// Each tool run is bounded as an SSH library session is (SSHTimeouts): the
// connection up to "Access granted" within connectMs, then no output for
// commandMs (plink) or ioMs (pscp), and operationMs in all. A run that
// exceeds a bound is ended with all its processes, and its script and status
// files are removed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/operations/pageantagent.h"
#include "console/operations/termcommand.h"
#include "console/operations/termfiles.h"

struct CScriptTransportOptions {
  // The tools; empty: the console's tool in its work folder when it is
  // there, else /usr/bin/plink, /usr/bin/pscp, /usr/bin/pageant.
  std::string sshTool;
  std::string scpTool;
  std::string pageantTool;
  std::string keyTool;  // puttygen; empty: /usr/bin/puttygen
  // The console's keys in PuTTY form; empty: GetPrivKey2PpkPath() and
  // GetPrivKeyPpkPath() (the missing ones left out).
  std::vector<std::string> consoleKeyFiles;
  // The private folder of the key agent's socket; empty: "pageant" in the
  // work folder.
  std::string agentFolder;
};

class CScriptTransport : public ITerminalScriptTransport, public ITerminalScriptFileTransport {
 public:
  explicit CScriptTransport(CScriptTransportOptions options = {});
  ~CScriptTransport() override;
  CScriptTransport(const CScriptTransport&) = delete;
  CScriptTransport& operator=(const CScriptTransport&) = delete;

  int ExecuteCommand(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                     std::string& errorDetail, const char* command, CStringArray* outputLines) override;
  int GetFile(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
              std::string& errorDetail, const std::string& terminalPath, const std::string& localPath) override;
  int PutFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
               std::string& errorDetail, const CStringArray& localFiles, const CStringArray& terminalFiles,
               const std::string& unlockCommand, const std::string& lockCommand) override;

  // The key agent's process id while it runs, else -1.
  pid_t AgentProcessId() const { return m_agent.ProcessId(); }
  // Ends the key agent (also done by the destructor).
  void StopAgent() { m_agent.Stop(); }

 private:
  struct CRun;
  bool Prepare(COperationContext& context, CConfigurationTerminal& terminal, CRun& run, std::string& errorDetail);
  std::string SshTool() const;
  std::string ScpTool() const;

  CScriptTransportOptions m_options;
  CPageantAgent m_agent;
};

// The lines of a status file as the transport reads them: every line must
// be "_0_" and there must be `expected` of them.
bool StatusLinesSucceeded(const std::vector<std::string>& lines, size_t expected);
// The same for a status file's text, cut into lines at each line feed.
bool StatusTextSucceeded(const std::string& text, size_t expected);
// A script's output file: its first line the status, "_0_" for success,
// then the tool's standard output. True when the status is "_0_", with the
// output's lines (a carriage return stays in its line) when asked.
bool ScriptOutputSucceeded(const std::string& text, std::vector<std::string>* outputLines);
