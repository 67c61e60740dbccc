/*
 * Installs the Windows agent on a remote machine by generating a shell script, running it as a
 * child process and judging what it leaves behind. The request's address, folder, user and program
 * path are checked before they reach the script text; then the script is created in the work
 * folder and started with a pipe for the password. The script reports through its error file,
 * which is read once the child has ended, and the exit status counts only when that file names no
 * failure. The file names depend on the address, so two runs for one address share the same files
 * and must not overlap.
 */
#include "console/operations/agentinstall.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/workdir.h"
#include "console/model/shellquote.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"
#include "platform/brokenpipe.h"
#include "platform/writeall.h"

namespace {

// The lookup runs once, on the first call, and later calls return the same pointer.
CLogger* Logger() {
  static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.TerminalObject");
  return log;
}

// The cast keeps bytes of 0x80 and above from comparing as negative, so UTF-8 text passes, while
// tab, line feed, NUL and DEL are found.
bool HasControl(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

bool IsHostText(const std::string& address) {
  if (address.empty() || address.size() > 253) return false;
  for (char c : address)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  return address.front() != '-';
}

// "<drive>:\..." without quotes or control characters, no ".." component.
bool IsWindowsFolder(const std::string& folder) {
  // The size is tested first because folder[0] and folder[1] are read right after it.
  if (folder.size() < 2 || !std::isalpha(static_cast<unsigned char>(folder[0])) || folder[1] != ':') return false;
  if (HasControl(folder) || folder.find_first_of("\"'*?<>|/") != std::string::npos) return false;
  // Refuses a component that begins with two dots, so "C:\a\..\b" fails, and "C:\a\..b" fails with
  // it.
  return folder.find("\\..") == std::string::npos;
}

bool IsUserText(const std::string& user) {
  return !user.empty() && !HasControl(user) && user.find_first_of("@:/\"'") == std::string::npos && user.front() != '-';
}

// Makes one shell assignment. The value goes through ShellQuote because sh reads this text as
// code.
std::string Line(const char* name, const std::string& value) {
  return std::string(name) + "=" + ShellQuote(value) + "\n";
}

// Does nothing when there is no logger or the level is off, so callers need no test of their own.
void InstallLog(int level, const std::string& text) {
  CLogger* log = Logger();
  if (log && log->IsEnabledFor(level)) log->Log(level, text.c_str());
}

}  // namespace

CAgentInstallFiles AgentInstallFiles(const std::string& workFolder, const std::string& address) {
  CAgentInstallFiles f;
  f.folder = MakePath(workFolder, "QelTermAgentUpdate");
  const std::string base = f.folder + "/UpdateAgent_AgentLess-" + address;
  f.script = base + ".sh";
  f.temporary = base + ".tmp";
  f.log = base + ".log";
  f.error = base + ".err";
  f.smbCommands = base + ".smb";
  return f;
}

// "C:\Agent" becomes "\C$\Agent". The script uses this form in its messages; its SMB commands take
// the share and the path on it separately.
std::string AgentShareForm(const std::string& folder) {
  std::string out = "\\" + folder;
  for (char& c : out)
    if (c == ':') c = '$';
  return out;
}

// The output string is assigned at the very end, so a refused request leaves it as it was. The
// tool paths are not checked here: the script tests them when it runs, and reports a missing one
// as an INSTALL_ERROR.
bool BuildAgentInstallScript(const CAgentInstallRequest& request, const CAgentInstallFiles& files, std::string& script,
                             std::string* errorText) {
  if (!IsHostText(request.address)) {
    SetErrorText(errorText, StrFormat("invalid terminal address '%s'", request.address.c_str()));
    return false;
  }
  if (!IsWindowsFolder(request.folder)) {
    SetErrorText(errorText, StrFormat("invalid installation folder '%s'", request.folder.c_str()));
    return false;
  }
  if (!IsUserText(request.user)) {
    SetErrorText(errorText, StrFormat("invalid user name '%s'", request.user.c_str()));
    return false;
  }
  // This path ends up in the SMB command file, which holds one command per line; a line feed in it
  // would split the put command in two.
  if (request.localAgentPath.empty() || HasControl(request.localAgentPath)) {
    SetErrorText(errorText, StrFormat("invalid agent program '%s'", request.localAgentPath.c_str()));
    return false;
  }
  // Trailing backslashes go, but a drive root keeps its own: "C:\Agent\" becomes "C:\Agent", while
  // "C:\" has the size 3 and stays.
  std::string folder = request.folder;
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  // The share ("C$") and the folder's path on it, level by level.
  const std::string share = std::string(1, folder[0]) + "$";
  // "C:\Agent\Bin" gives "\Agent\Bin". A bare "C:" leaves nothing, and the root of the share
  // stands in for it.
  std::string sharePath = folder.substr(2);
  if (sharePath.empty()) sharePath = "\\";
  std::string user = request.user;  // impacket writes DOMAIN/user
  for (char& c : user)
    if (c == '\\') c = '/';
  // A drive root already ends in a backslash, so none is added. The put command stores the file
  // under its local name, so localAgentPath has to end in this same name for the agent's switches
  // to find the program.
  const std::string remotePath = folder + (folder.back() == '\\' ? "" : "\\") + "QelTermAgentSvc.exe";

  std::ostringstream s;
  s << "#!/bin/sh\n"
       "# Installs the Windows agent on a machine that does not run it yet.\n"
       "# The password comes on descriptor 3 and is never written anywhere.\n";
  // These names are assigned first because the rm and the redirections that follow use them.
  s << Line("TMP_FILE", files.temporary) << Line("LOG_FILE", files.log) << Line("ERR_FILE", files.error)
    << Line("SMB_COMMANDS", files.smbCommands);
  // The files of an earlier run must go before anything else: an old INSTALL_ERROR would make a
  // good run count as failed. The empty IFS and read -r keep outer spaces and backslashes of the
  // password, and descriptor 3 is closed so that no tool inherits it.
  s << "rm -f \"$TMP_FILE\" \"$LOG_FILE\" \"$ERR_FILE\" \"$SMB_COMMANDS\"\n"
       "QELTERM_PWD=\n"
       "IFS= read -r QELTERM_PWD <&3\n"
       "exec 3<&-\n\n"
       "echo _________________________________________ >>\"$LOG_FILE\"\n"
       "date >>\"$LOG_FILE\"\n\n";
  s << Line("PYTHON", request.python) << Line("PSEXEC_PATH", request.psexecTool)
    << Line("SMBCLIENT_PATH", request.smbClientTool) << Line("QELTERM_IP", request.address)
    << Line("QELTERM_USERNAME", user) << Line("QELTERM_AGENT_REMOTE_PATH", remotePath)
    << Line("QELTERM_AGENT_SHARE", share) << Line("QELTERM_AGENT_UNC_PATH", AgentShareForm(folder))
    << Line("QELTERM_AGENT_LOCAL_PATH", request.localAgentPath) << Line("SMB_PORT", std::to_string(request.smbPort))
    << "\n";
  // In run_tool the status is saved before another command can overwrite $?. A line starting with
  // "[-]", impacket's error mark, turns status 0 into 1, while a nonzero status, such as 124 from
  // timeout, is kept. setsid -w waits for the tool and passes its status on. error_occured ends
  // the script, so no later step runs after it. The smb function writes each of its arguments as
  // one line of the command file.
  s << "echo_log() { echo \"$*\"; echo \"$*\" >>\"$LOG_FILE\"; }\n"
       "error_occured() { echo \"INSTALL_ERROR: $*\" >>\"$ERR_FILE\"; exit 1; }\n"
       "# A tool with the password on its standard input and no controlling\n"
       "# terminal, bounded in time; it fails on its exit status or an error line.\n"
       "run_tool() {\n"
       "  printf '%s\\n' \"$QELTERM_PWD\" | setsid -w timeout 300 \"$@\" >\"$TMP_FILE\" 2>>\"$ERR_FILE\"\n"
       "  status=$?\n"
       "  cat \"$TMP_FILE\" >>\"$LOG_FILE\"\n"
       "  if grep -q '^\\[-\\]' \"$TMP_FILE\"; then\n"
       "    grep '^\\[-\\]' \"$TMP_FILE\" >>\"$ERR_FILE\"\n"
       "    [ \"$status\" -ne 0 ] || status=1\n"
       "  fi\n"
       "  rm -f \"$TMP_FILE\"\n"
       "  return $status\n"
       "}\n"
       "agent() { run_tool \"$PYTHON\" \"$PSEXEC_PATH\" -port \"$SMB_PORT\" \"$QELTERM_USERNAME@$QELTERM_IP\" "
       "\"\\\"$QELTERM_AGENT_REMOTE_PATH\\\" $1\"; }\n"
       "smb() {\n"
       "  printf '%s\\n' \"$@\" >\"$SMB_COMMANDS\"\n"
       "  run_tool \"$PYTHON\" \"$SMBCLIENT_PATH\" -port \"$SMB_PORT\" -file \"$SMB_COMMANDS\" "
       "\"$QELTERM_USERNAME@$QELTERM_IP\"\n"
       "}\n\n"
       "[ -x \"$PYTHON\" ] || error_occured \"the program '$PYTHON' is missing (Debian package python3)\"\n"
       "for tool in \"$PSEXEC_PATH\" \"$SMBCLIENT_PATH\"; do\n"
       "  [ -r \"$tool\" ] || error_occured \"the program '$tool' is missing (Debian package python3-impacket)\"\n"
       "done\n\n"
       "echo_log Starting agent installation...\n"
       "echo_log Parameters:\n"
       "echo_log -----------\n";
  // Only the names are written here and sh expands the values at run time. QELTERM_PWD is not in
  // the list, because whatever echo_log prints also goes into the log file.
  for (const char* name : {"PSEXEC_PATH", "QELTERM_IP", "QELTERM_USERNAME", "QELTERM_AGENT_REMOTE_PATH",
                           "QELTERM_AGENT_UNC_PATH", "QELTERM_AGENT_LOCAL_PATH"}) {
    std::string padded = name;
    // Lines the colons up. The longest name, QELTERM_AGENT_REMOTE_PATH, has exactly 25 characters;
    // a longer one would be cut here and name the wrong variable in the message.
    padded.resize(25, ' ');
    s << "echo_log \"" << padded << ": $" << name << "\"\n";
  }
  // Each smb call is a session of its own, hence the "use" in every one. This first call tries
  // address, user and password before anything is changed on the machine. The stop after it has no
  // error check, since it fails on a machine without the agent.
  s << "\necho_log \"Connecting to remote terminal on '$QELTERM_IP'...\"\n"
       "smb \"use $QELTERM_AGENT_SHARE\" \"ls\" || error_occured \"Connect to terminal error $?\"\n\n"
       "echo_log Stopping agent if already running in another directory...\n"
       "agent -stop\n\n";
  // Every level of the folder, made when it is missing.
  s << "echo_log \"Creating directory '$QELTERM_AGENT_UNC_PATH' on remote terminal...\"\n";
  std::string level;
  // Begins behind the leading backslash. "\Agent\Bin" yields the levels "\Agent" and "\Agent\Bin";
  // for the root alone the first part is empty and no directory is made.
  size_t start = 1;
  while (start <= sharePath.size()) {
    const size_t next = sharePath.find('\\', start);
    const std::string part = sharePath.substr(start, next == std::string::npos ? std::string::npos : next - start);
    // A doubled backslash in the folder gives an empty part, which adds no level.
    if (!part.empty()) {
      level += "\\" + part;
      const std::string quoted = ShellQuote(level);
      // The cd probes the level and mkdir runs only if the probe fails. The failed probe may leave
      // its lines in the error file, which does not fail the run, since ParseAgentInstallOutcome
      // looks for INSTALL_ERROR alone.
      s << "smb \"use $QELTERM_AGENT_SHARE\" " << ShellQuote("cd " + level) << " >/dev/null 2>&1 || smb \"use "
        << "$QELTERM_AGENT_SHARE\" " << ShellQuote("mkdir " + level) << " || error_occured \"Create directory '\""
        << quoted << "\"' error $?\"\n";
    }
    if (next == std::string::npos) break;
    start = next + 1;
  }
  // The order matters: the switches are run by the program at the remote path, so it has to be
  // copied before -install. The stop here is again unchecked, while -install, -start and -status
  // each end the script when they fail.
  s << "\necho_log \"Copying agent on remote directory '$QELTERM_AGENT_UNC_PATH'...\"\n"
       "smb \"use $QELTERM_AGENT_SHARE\" "
    << ShellQuote("cd " + sharePath)
    << " \"put $QELTERM_AGENT_LOCAL_PATH\" || error_occured \"Copy agent on remote directory "
       "'$QELTERM_AGENT_UNC_PATH' error $?\"\n\n"
       "echo_log Stopping agent if already running in the same directory...\n"
       "agent -stop\n\n"
       "echo_log Installing agent...\n"
       "agent -install || error_occured \"Install agent error $?\"\n\n"
       "echo_log Starting agent...\n"
       "agent -start || error_occured \"Start agent error $?\"\n\n"
       "echo_log Querying status for agent...\n"
       "agent -status || error_occured \"Status agent error $?\"\n\n"
       "rm -f \"$TMP_FILE\" \"$SMB_COMMANDS\"\n"
       "exit 0\n";
  script = s.str();
  return true;
}

bool ParseAgentInstallOutcome(const std::string& errorFile, std::string* errorText) {
  std::ifstream in(errorFile, std::ios::binary);
  if (!in) {
    // A missing file means that no step wrote an error. A failed stream open is not bound to leave
    // a useful errno, so access is asked as well.
    if (errno == ENOENT || access(errorFile.c_str(), F_OK) != 0) return true;
    SetErrorText(errorText, StrFormat("Unable to open err file '%s' (%s)", errorFile.c_str(), std::strerror(errno)));
    return false;
  }
  InstallLog(LOG_LEVEL_INFO, StrFormat("Err file '%s' exists.", errorFile.c_str()));
  std::string text, line;
  while (std::getline(in, line)) {
    // The cut comes before the test for '\r', so an overlong line may lose its '\r' with the cut.
    // All lines are joined again with CRLF.
    if (line.size() > 2047) line.resize(2047);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    text += line + "\r\n";
  }
  // The tools' standard error goes into this file too, so its having content is not yet a failure.
  if (text.find("INSTALL_ERROR") == std::string::npos) return true;
  InstallLog(LOG_LEVEL_ERROR, text);
  SetErrorText(errorText, text);
  return false;
}

// Blocks the calling thread until the script ends or 30 minutes are over. The script file stays in
// the folder afterwards; it holds the user name and the paths, but not the password.
bool InstallAgentWithoutAgent(const CAgentInstallRequest& request, const std::string& password,
                              std::string* errorText) {
  InstallLog(LOG_LEVEL_INFO, StrFormat("Installating QelTermAgent on '%s' in '%s' with user '%s'...",
                                       request.address.c_str(), request.folder.c_str(), request.user.c_str()));
  // The script takes the password with a single read, so a line break would cut it short, and a
  // shell variable cannot hold a NUL.
  if (password.find_first_of("\r\n") != std::string::npos || password.find('\0') != std::string::npos) {
    SetErrorText(errorText, "the password holds a line break");
    return false;
  }
  const CAgentInstallFiles files = AgentInstallFiles(GetWorkDir(), request.address);
  std::string script, error;
  if (!BuildAgentInstallScript(request, files, script, &error)) {
    InstallLog(LOG_LEVEL_ERROR,
               StrFormat("InstallQelTermAgent_AgentLess '%s' error: %s.", request.address.c_str(), error.c_str()));
    SetErrorText(errorText, error);
    return false;
  }
  if (!CreateDirectoryTree(files.folder, &error)) {
    SetErrorText(errorText, error);
    return false;
  }
  chmod(files.folder.c_str(), 0700);
  // O_EXCL refuses an existing path, so the script of an earlier run has to go first. Together
  // with O_NOFOLLOW it makes sure that the text goes into a newly created file and not through a
  // link.
  unlink(files.script.c_str());
  const int fd = open(files.script.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  const bool written = fd >= 0 && write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  // A failing close counts as well, because a late write error may show up only there. The text is
  // built before the second close, which could change errno; that close is skipped when the first
  // one was already tried.
  if (fd < 0 || !written || close(fd) != 0) {
    const std::string text = StrFormat("unable to create file '%s' (%s)", files.script.c_str(), std::strerror(errno));
    if (fd >= 0 && !written) close(fd);
    InstallLog(LOG_LEVEL_ERROR,
               StrFormat("InstallQelTermAgent_AgentLess '%s' error: %s.", request.address.c_str(), text.c_str()));
    SetErrorText(errorText, text);
    return false;
  }
  InstallLog(LOG_LEVEL_DEBUG, StrFormat("Executing %s...", files.script.c_str()));

  int secret[2];
  // Closing on exec keeps the write end out of the script, which otherwise could never see the end
  // of the pipe.
  if (pipe2(secret, O_CLOEXEC) != 0) {
    SetErrorText(errorText, StrFormat("unable to execute '%s' on %s (%s)", files.script.c_str(),
                                      request.address.c_str(), std::strerror(errno)));
    return false;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The password's pipe becomes descriptor 3 of the script, nothing else.
    if (dup2(secret[0], 3) < 0 || chdir(files.folder.c_str()) != 0) _exit(127);
    // Keeps the script from reading the console's own input; run_tool gives each tool a pipe
    // instead.
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    execl("/bin/sh", "sh", files.script.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. Unlike exit, _exit runs none of the exit handlers copied from
    // the parent and flushes none of its buffers; 127 reaches the parent as the script's status.
    _exit(127);
  }
  // With the parent's read end gone, a write after the script's end fails at once instead of
  // resting in a pipe that nobody reads.
  close(secret[0]);
  if (pid < 0) {
    close(secret[1]);
    SetErrorText(errorText, StrFormat("unable to execute '%s' on %s (%s)", files.script.c_str(),
                                      request.address.c_str(), std::strerror(errno)));
    return false;
  }
  // A script that ended before it read the password leaves a broken pipe:
  // the write fails (EPIPE) and the script's own outcome tells why.
  IgnoreBrokenPipeSignal();
  const std::string line = password + "\n";
  const bool sent = WriteAll(secret[1], line.data(), line.size());
  // Saved before close and the logging can change errno.
  const int sendError = errno;
  close(secret[1]);
  if (!sent)
    InstallLog(LOG_LEVEL_WARN,
               StrFormat("The password did not reach the installation script (%s).", std::strerror(sendError)));
  // Each tool call is bounded by the script; the whole run is bounded too.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(30);
  int status = 0;
  while (true) {
    // Polled every 100 ms and not waited for, so that the deadline can be tested in between. EINTR
    // means "try again"; another error ends the loop.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // The blocking wait reaps the killed shell, which would otherwise stay as a zombie. The
      // signal goes to the shell alone: a tool runs in its own session and is ended by its own
      // limit of 300 seconds.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      SetErrorText(errorText, StrFormat("the agent installation on %s did not end in time", request.address.c_str()));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  InstallLog(LOG_LEVEL_DEBUG, StrFormat("%s executed.", files.script.c_str()));
  // The error file is asked first because it names the step that failed. The status catches a
  // script that ended without writing there, such as 127 when sh could not be started; -1 in the
  // text stands for an end by a signal.
  if (!ParseAgentInstallOutcome(files.error, errorText)) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    SetErrorText(errorText, StrFormat("the agent installation script for %s failed (status %d)",
                                      request.address.c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return false;
  }
  return true;
}
