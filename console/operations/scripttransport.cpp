/*
 * Runs commands and file copies on a terminal by writing a /bin/sh script around PuTTY's plink and
 * pscp, running it under a watchdog and judging the result from the files it leaves. Prepare comes
 * first in each call: it fills a CRun with the saved session, the checked host key and one kind of
 * credential, from which the tool lines are built. RunScript then forks the script and follows it
 * through the step file and the growth of its output files. Success is read from "_<rc>_" lines,
 * not from the script's exit code. The CRun must outlive the script, because its destructor
 * removes the run's secrets.
 */
#include "console/operations/scripttransport.h"

#include <fcntl.h>
#include <libssh2.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "commonlib/base/inetaddress.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/process.h"
#include "commonlib/workdir.h"
#include "console/model/configobjects.h"
#include "console/model/shellquote.h"
#include "console/operations/operationcontext.h"
#include "console/operations/puttysession.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/termconnection.h"
#include "console/settings/registrysettings.h"
#include "crypto/ssh/sshknownhosts.h"
#include "crypto/ssh/sshsession.h"
#include "logging/logfactory.h"
#include "net/sock.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps the result free of wall-clock changes. The unsigned value wraps after
// 2^32 ms, about 49.7 days.
unsigned ElapsedMs(Clock::time_point since) {
  return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A missing file and an empty one both give an empty text; *opened tells them apart for a caller
// that needs to know.
std::string ReadWhole(const std::string& path, bool* opened = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (opened) *opened = static_cast<bool>(in);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lines at each line feed; a carriage return stays in its line, a last line
// without line feed counts (as the SSH library's output is split).
std::vector<std::string> SplitLines(const std::string& text) {
  // "a\nb" and "a\nb\n" both give two lines, while "a\n\n" gives "a" and an empty line.
  // StatusTextSucceeded counts lines exactly, so the final line feed must not produce an extra
  // one.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The text of an error file: its lines joined by "\n", or "[No error
// detail]" when it cannot be read.
std::string ReadErrorDetailFile(const std::string& path) {
  bool opened = false;
  const std::string text = ReadWhole(path, &opened);
  if (!opened) return "[No error detail]";
  std::string joined;
  for (std::string line : SplitLines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The separator depends on joined being non-empty, so blank lines at the start of the file
    // disappear, while later ones are kept. A file that exists but is empty gives an empty detail.
    if (!joined.empty()) joined += "\n";
    joined += line;
  }
  return joined;
}

// The detail of a run that ran out of time. When the tools' output shows
// that they went through a proxy and never heard the terminal's SSH server,
// the proxy is the one that did not answer, and is named.
std::string TimedOutDetail(const std::string& reason, const std::string& toolOutputFile) {
  const std::string output = ReadWhole(toolOutputFile);
  // For "Connecting to HTTP proxy at gw1 port 3128" the groups are the kind "HTTP", the host "gw1"
  // and the port "3128". The matches point into output, which therefore has to stay a named string
  // until the message is built.
  static const std::regex kThroughProxy("Connecting to (.+) proxy at (\\S+) port ([0-9]+)");
  std::smatch last;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), kThroughProxy); it != std::sregex_iterator(); ++it)
    last = *it;
  // The trace collects the runs of a whole script, so the last proxy line belongs to the run that
  // hung. A "Remote version:" after that line means the SSH server did speak through the proxy,
  // and then the terminal is blamed instead; one from an earlier run stands before it and does not
  // count.
  if (!last.empty() && output.find("Remote version:", static_cast<size_t>(last.position(0))) == std::string::npos)
    return StrFormat("The proxy %s:%s (%s) did not open the connection to the terminal in time (%s)",
                     last.str(2).c_str(), last.str(3).c_str(), last.str(1).c_str(), reason.c_str());
  return StrFormat("The terminal did not answer in time (%s)", reason.c_str());
}

// A missing file gives -1, which RunScript clamps to 0 because its watched files appear only while
// the script runs.
long long FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The tool given, else the console's own in its work folder, else the
// Debian program.
std::string ChooseTool(const std::string& given, const std::string& console, const char* debian) {
  // A tool given in the options is taken without a check, so a wrong path shows up only when the
  // script runs it.
  if (!given.empty()) return given;
  // The path must be absolute because RunScript changes to the terminal's folder before the script
  // starts; a relative one would be looked up there.
  if (!console.empty() && console[0] == '/' && ::access(console.c_str(), X_OK) == 0) return console;
  return debian;
}

// A shell line of quoted words.
std::string ShellLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += ShellQuote(word);
  }
  return line;
}

// One line of text for a comment or a log: line breaks become blanks.
std::string OneLine(std::string text) {
  // A line break inside a "# ..." comment of the script would end the comment, and the shell would
  // run the rest as a command. WriteHeader relies on this for texts that hold a remote command.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string MakeStamp() {
  CDateTimeEx now;
  now.SetNowLocal();
  // The milliseconds of the steady clock tell apart two calls whose local time text is the same.
  // Two calls within one millisecond still get equal stamps.
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  return StrFormat("%s-%u", now.Format(11).c_str(), static_cast<unsigned>(ticks & 0xFFFFFFFFu));
}

// ---- running a script ----

enum class ScriptEnd { Ended, NotStarted, TimedOut };

// What RunScript needs for one script. The descriptor in passwordFd is borrowed: RunScript hands a
// copy to the child and leaves the original open, to be closed by the CRun that owns it.
struct CScriptProcess {
  std::string script;
  std::string folder;
  std::string stepFile;                 // "<n> ssh|scp" written before each tool run
  std::string errFile;                  // where the tools' -v traces go
  std::vector<std::string> watchFiles;  // their growth is the tools' progress
  // These values win over the inherited ones and over removedEnvironment: a name in both lists
  // loses its old value and gets the new one. Prepare uses this for SSH_AUTH_SOCK, which it drops
  // for each run and sets again only for the agent.
  std::vector<std::pair<std::string, std::string>> environment;
  std::vector<std::string> removedEnvironment;
  int passwordFd = -1;  // becomes descriptor 3 of the script
};

// Runs the script with /bin/sh in its own process group, bounded as an SSH
// library session; on a time-out every process of the group is ended.
ScriptEnd RunScript(const CScriptProcess& p, std::string* reason) {
  // The environment is built before the fork: the child only calls what is
  // safe after a fork in a threaded process.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const std::string& removed : p.removedEnvironment) drop = drop || name == removed;
    for (const auto& [set, value] : p.environment) drop = drop || name == set;
    if (!drop) env.push_back(entry);
  }
  for (const auto& [name, value] : p.environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so env must not be changed or resized from here
  // until execve.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh";
  std::string script = p.script;
  char* argv[] = {shell.data(), script.data(), nullptr};

  // Taken before the fork so that the child can notice a parent that died before PR_SET_PDEATHSIG
  // was set; the signal covers only later deaths, and getppid then no longer matches. Linux ties
  // the signal to the thread that forked, so the waiting below has to stay in this thread.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    if (reason) *reason = strerror(errno);
    return ScriptEnd::NotStarted;
  }
  // Child and parent both call setpgid, so the group exists whichever of them runs first. The kill
  // of -pid further down depends on it to reach the tools the shell started.
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(126);
    if (::chdir(p.folder.c_str()) != 0) ::_exit(126);
    // The script runs without a terminal and without input: nothing can wait for a typed answer,
    // and text not redirected by the script is lost.
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull < 0) ::_exit(126);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    // close_range shuts the descriptors the console had open, so that the script does not inherit
    // its sockets and files. It starts at 4 when the password sits on 3, else at 3.
    if (p.passwordFd >= 0) {
      // The memory file is close-on-exec. dup2 to another number yields a copy without that flag,
      // but dup2(3, 3) would do nothing and execve would close it, hence the fcntl. If /dev/null
      // was opened as 3 and the password is 4, 3 may be overwritten here, since 0 to 2 already
      // hold their own copies.
      if (p.passwordFd == 3)
        ::fcntl(3, F_SETFD, 0);
      else
        ::dup2(p.passwordFd, 3);
      ::close_range(4, ~0U, 0);
    } else {
      ::close_range(3, ~0U, 0);
    }
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);

  const SSHTimeouts bounds = GetSSHTimeouts();
  // Empty until the script writes its first marker. The time before that counts against the
  // connection bound, since connecting starts as true.
  std::string step;
  bool connecting = true;
  bool command = false;  // a plink run (else pscp)
  // errMark is where the trace of the current step begins. activity starts at -2, which no sum of
  // clamped sizes can equal, so the first pass records a change.
  long long errMark = 0, activity = -2;
  Clock::time_point stepStart = Clock::now(), lastActivity = stepStart;
  // Set to the message of the bound that ran out; it is used as a format, so each of these texts
  // needs exactly one %d for the limit.
  const char* exceeded = nullptr;
  int status = 0;
  for (;;) {
    // The script's end is seen without collecting it, so that its process
    // group stays ours until what it left behind is ended.
    siginfo_t info{};
    // With WNOHANG waitid also returns 0 when the script is still running, but then leaves si_pid
    // at 0. The check of si_pid is what tells the two cases apart.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Clock::time_point now = Clock::now();
    const std::string current = ReadWhole(p.stepFile);
    // The marker carries the step number as well as the tool, so two copies in a row ("2 scp",
    // then "3 scp") are seen as different steps. A new step starts its clocks afresh, and the
    // connection has to be made again because each tool run opens its own.
    if (current != step) {
      step = current;
      command = step.find("ssh") != std::string::npos;
      connecting = true;
      stepStart = lastActivity = now;
      // The error file is appended to by the runs of a put, so an "Access granted" of an earlier
      // run is still in it. Searching from this size keeps the old line from ending the new step's
      // connection phase.
      errMark = std::max(0LL, FileSize(p.errFile));
    }
    long long total = 0;
    // Any change of the summed sizes counts as activity, shrinking included, as when the script
    // removes its temporary file. Files that do not exist yet count as 0.
    for (const std::string& f : p.watchFiles) total += std::max(0LL, FileSize(f));
    if (total != activity) {
      activity = total;
      lastActivity = now;
    }
    // plink and pscp write this text under -v once the login has succeeded. From then on the quiet
    // time is measured instead of the time to connect.
    if (connecting && !step.empty()) {
      const std::string trace = ReadWhole(p.errFile);
      if (trace.size() > static_cast<size_t>(errMark) && trace.find("Access granted", errMark) != std::string::npos)
        connecting = false;
    }
    const auto inStep = std::chrono::duration_cast<std::chrono::milliseconds>(now - stepStart).count();
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity).count();
    // Three bounds apply to a step, not to the whole script: connectMs until login, then commandMs
    // or ioMs since the last sign of activity, and operationMs from the start of the step. A copy
    // that keeps growing thus passes the quiet bound but is still ended once operationMs is over.
    if (connecting && inStep > bounds.connectMs)
      exceeded = "no connection within %d ms";
    else if (!connecting && quiet > (command ? bounds.commandMs : bounds.ioMs))
      exceeded = "no answer within %d ms";
    else if (inStep > bounds.operationMs)
      exceeded = "not done within %d ms";
    // The group is killed first and then the shell by its own number, in case the group was not
    // set up. The shell has not been collected yet, so its number cannot have gone to another
    // process.
    if (exceeded) {
      const int limit = connecting && inStep > bounds.connectMs ? bounds.connectMs
                        : inStep > bounds.operationMs           ? bounds.operationMs
                        : command                               ? bounds.commandMs
                                                                : bounds.ioMs;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      // Collects the killed shell so that it does not remain as a zombie; a signal that interrupts
      // the wait just repeats it.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (reason) *reason = StrFormat(exceeded, limit);
      return ScriptEnd::TimedOut;
    }
  }
  // Nothing of the script may outlive it (a tool it left behind).
  ::kill(-pid, SIGKILL);
  // The exit status is collected but not passed on: Ended means only that the script is over, and
  // the callers read the files to learn whether it worked.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ScriptEnd::Ended;
}

// ---- the host key ----

// Checks the terminal's host key as the SSH library does (over the same
// proxy or gateway, within its connection bound); its SHA-256 fingerprint.
bool CheckTerminalHostKey(CLogger* logger, const CTerminalConnection& connection, std::string* fingerprint,
                          std::string* error) {
  // Opens a connection of its own, closed again before the tools start. Neither output pointer may
  // be null: *error is set on failure, and *fingerprint only when the key was accepted.
  const SSHTimeouts bounds = GetSSHTimeouts();
  CLibSSH2Session session;
  CSock socket("");
  bool ok = false;
  if (!session.Init(false)) {
    *error = session.GetErrorText();
    return false;
  }
  // One deadline covers the session work of this check, while the socket gets its own connect and
  // read limits below.
  session.SetDeadlineIn(bounds.connectMs);
  CInetAddressList addresses(connection.host.c_str());
  const unsigned short port = static_cast<unsigned short>(std::strtoul(connection.port.c_str(), nullptr, 10));
  socket.SetTimeouts(bounds.connectMs, bounds.ioMs);
  if (!socket.Connect(addresses, port, &connection.proxy)) {
    *error = SSHConnectErrorText(socket, connection.host, addresses.GetAddress(0, 0).ToText(), port);
  } else if (!session.Handshake(logger, socket)) {
    *error = StrFormat("Error on handshake (%s)", session.GetErrorText().c_str());
  } else {
    size_t length = 0;
    int type = 0;
    const char* key = libssh2_session_hostkey(session.GetSession(), &length, &type);
    // The key returned by libssh2 lies in the session's memory, so it is copied here, before
    // Shutdown ends the session.
    const std::string blob = key ? std::string(key, length) : std::string();
    if (!session.CheckHostKey(logger, connection.identity)) {
      *error = StrFormat("Host key verification failed (%s)", session.GetErrorText().c_str());
    } else {
      *fingerprint = SSHHostKeyFingerprint(blob);
      ok = true;
    }
  }
  socket.Close();
  session.Shutdown();
  return ok;
}

// ---- key files ----

bool IsPuttyKeyFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // 20 is the length of "PuTTY-User-Key-File-". The format number that follows is not read, so a
  // key of format 2 or 3 is accepted alike. A shorter or unreadable file is not taken for a PuTTY
  // key, and Prepare then tries to convert it.
  std::string head(20, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  return in.gcount() == 20 && head.rfind("PuTTY-User-Key-File-", 0) == 0;
}

// Runs a short program by argument vector (standard input and output
// /dev/null), bounded; its exit code, or -1. What it wrote on its standard
// error goes to *messages.
int RunBounded(const std::vector<std::string>& argv, std::chrono::milliseconds bound, std::string* messages) {
  messages->clear();
  // execv wants writable strings, hence the copy, and args is filled before the fork so that the
  // child allocates nothing. argv must not be empty, and its first word has to be a path, because
  // execv does not search PATH.
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  CToolMessages caught;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
    }
    ::dup2(caught.Descriptor(), 2);
    ::close_range(3, ~0U, 0);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  const auto deadline = Clock::now() + bound;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      *messages = caught.Text();
      // A program ended by a signal gives -1, like a time-out; one that could not be started gives
      // 127, the child's own exit code. *messages is filled only on this path, after the program
      // has ended.
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 && errno != EINTR) return -1;
    // The program is killed and collected before returning, so nothing of it is left running once
    // the bound has passed.
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// An anonymous memory file holding the text and a line feed (the tools'
// -pwfile reads one line); -1 on failure.
int MakeSecretDescriptor(const std::string& secret) {
  // The text lives in memory and is reached by descriptor, so the password appears neither in a
  // file on disk nor in a command line. MFD_CLOEXEC keeps other programs started meanwhile from
  // inheriting it; RunScript lifts the flag for its own child.
  const int fd = ::memfd_create("harbix-secret", MFD_CLOEXEC);
  if (fd < 0) return -1;
  const std::string line = secret + "\n";
  size_t done = 0;
  while (done < line.size()) {
    // write may take only part of the text, so the loop goes on from done. An interrupted call is
    // repeated, and any other failure closes the descriptor.
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  // The offset now stands at the end, yet no seek is needed: opening /dev/fd/3 on Linux opens the
  // file anew from its start. For the same reason each tool run of a put script can read the
  // password again.
  return fd;
}

// ---- the script text ----

class CScriptText {
 public:
  void Line(const std::string& text = std::string()) { m_text += text + "\n"; }
  // `echo '<text>' >>"$VAR"` (or > with `truncate`).
  void Echo(const std::string& text, const char* variable, bool truncate = false) {
    // The text is quoted and reaches the file literally. Lines whose $(now) or ${RC} the shell
    // must expand are written through Line instead.
    Line("echo " + ShellQuote(text) + (truncate ? " >\"$" : " >>\"$") + variable + "\"");
  }
  void Set(const char* variable, const std::string& value) { Line(std::string(variable) + "=" + ShellQuote(value)); }
  const std::string& Text() const { return m_text; }
  bool Write(const std::string& path, std::string* error) const {
    // O_NOFOLLOW makes the open fail when the path is a symbolic link. The mode given to open
    // applies to a new file only; fchmod brings a script left by an earlier call to 0600 as well.
    // That matters because the script holds the command unmasked.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (error) *error = strerror(errno);
      return false;
    }
    ::fchmod(fd, 0600);
    size_t done = 0;
    bool ok = true;
    while (done < m_text.size()) {
      const ssize_t n = ::write(fd, m_text.data() + done, m_text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (!ok && error) *error = strerror(errno);
    // A delayed write error can surface at close, so a failed close counts as a failed write. An
    // earlier error keeps its own message.
    if (::close(fd) != 0 && ok) {
      ok = false;
      if (error) *error = strerror(errno);
    }
    return ok;
  }

 private:
  std::string m_text;
};

// The opening lines every script shares: the variables and the removal of
// the files of an earlier run.
void WriteHeader(CScriptText& s, const std::string& comment,
                 const std::vector<std::pair<const char*, std::string>>& variables, const char* banner) {
  s.Line("#!/bin/sh");
  if (!comment.empty()) s.Line("# " + OneLine(comment));
  for (const auto& [name, value] : variables) s.Set(name, value);
  // Results of an earlier run must be gone before this one starts, or an old "_0_" could be read
  // as its success. LOG_GLOBAL is spared because it gathers the history of the calls. Since each
  // listed variable but that one is deleted, an input file must not be added to the list.
  std::string removal = "rm -f";
  for (const auto& [name, value] : variables)
    if (std::string(name) != "LOG_GLOBAL") removal += std::string(" \"$") + name + "\"";
  s.Line(removal);
  // A shell function, so that each $(now) in the later lines gives the time at which that line
  // runs, not the time the script was written.
  s.Line("now() { date '+%Y-%m-%d-%H:%M:%S'; }");
  s.Line();
  s.Line("SCRIPT_START_TIME=$(now)");
  s.Echo(banner, "LOG_GLOBAL");
}

// One tool run: its marker for the watch, the run with its output files, its
// exit code in RC and in the status lines.
void WriteToolRun(CScriptText& s, int step, bool command, const std::string& toolLine, const std::string& shownLine) {
  // shownLine is the masked form of toolLine, so secrets of a command stay out of the log, which
  // outlives the call.
  s.Echo("------- Exec " + OneLine(shownLine), "LOG_GLOBAL");
  s.Line("echo \"   ---- Exec-start: $(now)\" >>\"$LOG_GLOBAL\"");
  // Written before the tool starts and replaced at each step, so the file holds one marker such as
  // "1 ssh". RunScript reads it to restart its clocks and to choose between the command and the
  // copy bound.
  s.Line(StrFormat("echo '%d %s' >\"$STEP_FILE\"", step, command ? "ssh" : "scp"));
  // Standard output goes to a file that starts empty for each run, while the trace is appended, so
  // the error file of a put covers its steps in sequence.
  s.Line(toolLine + " >\"$TMP_FILE\" 2>>\"$ERR_FILE\"");
  // Must directly follow the tool: the echo below would replace $? with its own status. RC then
  // stays unchanged until the next tool run.
  s.Line("RC=$?");
  s.Line("echo \"   ---- Exec-end  : $(now)\" >>\"$LOG_GLOBAL\"");
}

void WriteTrailer(CScriptText& s, const std::string& scriptLine) {
  s.Line();
  s.Echo(scriptLine, "LOG_GLOBAL");
  s.Line("echo \"   ---- Script-start: $SCRIPT_START_TIME\" >>\"$LOG_GLOBAL\"");
  s.Line("echo \"   ---- Script-end  : $(now)\" >>\"$LOG_GLOBAL\"");
}

// The names of one call's files: fixed, or time-stamped.
struct CScriptFiles {
  // tmp takes the output of the running tool, out the status followed by that output, err the -v
  // trace, and step the marker for the watch. status is set for copies and stays empty for "exec";
  // global is appended to across calls.
  std::string script, tmp, out, err, status, step, global;
};

// The script of one run of one tool (a command, or a get): its status
// "_<rc>_" then its output go to the output file; a get also copies its
// output and errors into the global log.
void WriteOneRunScript(CScriptText& s, const CScriptFiles& f, const std::string& comment, const char* banner,
                       bool command, const std::string& toolLine, const std::string& shownLine) {
  WriteHeader(
      s, comment,
      {{"LOG_GLOBAL", f.global}, {"TMP_FILE", f.tmp}, {"LOG_FILE", f.out}, {"ERR_FILE", f.err}, {"STEP_FILE", f.step}},
      banner);
  s.Line("# command line");
  WriteToolRun(s, 1, command, toolLine, shownLine);
  s.Line();
  // The braces are needed: "$RC_" would name a different variable. The '>' starts the file, so a
  // tool that ends with 0 after printing "abc" leaves "_0_" and then "abc", the form
  // ScriptOutputSucceeded reads.
  s.Line("echo \"_${RC}_\" >\"$LOG_FILE\"");
  s.Line("cat \"$TMP_FILE\" >>\"$LOG_FILE\"");
  if (!command) {
    s.Echo("------ Result Out:", "LOG_GLOBAL");
    s.Line("cat \"$TMP_FILE\" >>\"$LOG_GLOBAL\"");
    s.Echo("------ Result Err:", "LOG_GLOBAL");
    s.Line("cat \"$ERR_FILE\" >>\"$LOG_GLOBAL\"");
  }
  s.Line("rm -f \"$TMP_FILE\"");
  WriteTrailer(s, "------- Script " + f.script);
}

// Without a stamp the names are fixed and the next call replaces the files, so calls on the same
// folder must not overlap. For kind "get" the script is "copy.get.cmd", or "<stamp>.copy.get.cmd"
// with a stamp. The global log and the status file keep one name in both cases.
CScriptFiles MakeFiles(const std::string& folder, const std::string& stamp, const char* kind) {
  CScriptFiles f;
  const std::string k = kind;
  if (k == "exec") {
    f.global = MakePath(folder, "global.exec.log");
    if (stamp.empty()) {
      f.script = MakePath(folder, "exec.cmd");
      f.tmp = MakePath(folder, "LastExec.tmp");
      f.out = MakePath(folder, "LastExec.out.log");
      f.err = MakePath(folder, "LastExec.err.log");
      f.step = MakePath(folder, "exec.step");
      return f;
    }
    const std::string base = MakePath(folder, stamp + ".exec");
    f.script = base + ".cmd";
    f.tmp = base + ".tmp";
    f.out = base + ".out.log";
    f.err = base + ".err.log";
    f.step = base + ".step";
    return f;
  }
  f.global = MakePath(folder, "global.copy." + k + ".log");
  f.status = MakePath(folder, "copy." + k + ".sts");
  const std::string base = stamp.empty() ? MakePath(folder, "copy." + k) : MakePath(folder, stamp + ".copy." + k);
  f.script = base + ".cmd";
  f.tmp = base + ".tmp";
  f.out = base + ".out.log";
  f.err = base + ".err.log";
  f.step = base + ".step";
  return f;
}

}  // namespace

bool StatusLinesSucceeded(const std::vector<std::string>& lines, size_t expected) {
  // The exact count matters as much as the values: a script that broke off leaves too few lines,
  // though each of them may be "_0_". Zero expected lines is a failure too, since nothing would
  // then prove success.
  if (lines.size() != expected || expected == 0) return false;
  for (const std::string& line : lines)
    if (line != "_0_") return false;
  return true;
}

bool StatusTextSucceeded(const std::string& text, size_t expected) {
  return StatusLinesSucceeded(SplitLines(text), expected);
}

bool ScriptOutputSucceeded(const std::string& text, std::vector<std::string>* outputLines) {
  // The first line must be exactly "_0_" and end with a line feed. "_0_\na\nb\n" gives true and
  // the lines "a" and "b"; "_1_\n..." or a bare "_0_" gives false and leaves *outputLines
  // untouched. On success the former content of *outputLines is replaced.
  const size_t firstEnd = text.find('\n');
  if (firstEnd == std::string::npos || text.compare(0, firstEnd, "_0_") != 0) return false;
  if (outputLines) *outputLines = SplitLines(text.substr(firstEnd + 1));
  return true;
}

// ---- one call ----

struct CScriptTransport::CRun {
  std::string label;
  std::string folder;
  // Empty when the TimeStampScripts setting is 0; MakeFiles then uses the fixed names.
  std::string stamp;
  std::string session;
  std::string host;  // the connection's address
  int port = 0;
  std::vector<std::string> authWords;  // -hostkey, -pwfile or -i, -agent or -noagent, -load
  CScriptProcess process;
  std::string runPuttyFolder;  // a private copy of the session for this run, removed after it
  std::string convertedKey;    // the terminal's key in PuTTY form for this run, removed after it
  int secretFd = -1;

  // CRun is a local variable of each call, so this cleanup runs on every way out, including a
  // Prepare that failed halfway. It must not run before RunScript has returned, as the tools read
  // these things while they work.
  ~CRun() {
    if (secretFd >= 0) ::close(secretFd);
    if (!convertedKey.empty()) ::unlink(convertedKey.c_str());
    if (!runPuttyFolder.empty()) RemoveDirectoryTree(runPuttyFolder);
  }
};

CScriptTransport::CScriptTransport(CScriptTransportOptions options)
    : m_options(std::move(options)),
      m_agent(m_options.pageantTool.empty() ? ChooseTool("", GetWinSshAgentToolPath(), "/usr/bin/pageant")
                                            : m_options.pageantTool,
              m_options.agentFolder.empty() ? MakePath(GetWorkDir(), "pageant") : m_options.agentFolder) {}

CScriptTransport::~CScriptTransport() { m_agent.Stop(); }

std::string CScriptTransport::SshTool() const {
  return ChooseTool(m_options.sshTool, GetSshToolPath(), "/usr/bin/plink");
}
std::string CScriptTransport::ScpTool() const {
  return ChooseTool(m_options.scpTool, GetScpToolPath(), "/usr/bin/pscp");
}

// Fills run in a fixed order: label, folder and stamp, the session, the host key, the credentials.
// On false, errorDetail says why, and what was already created goes with the CRun. MakeFiles needs
// run.folder and run.stamp, so it can be called only afterwards.
bool CScriptTransport::Prepare(COperationContext& context, CConfigurationTerminal& terminal, CRun& run,
                               std::string& errorDetail) {
  CLogger* log = TerminalOperationsLogger();
  run.label = terminal.GetDisplayLabel();
  run.folder = terminal.GetTerminalDir();
  std::string error;
  CreateDirectoryTree(run.folder, &error);
  if (CRegistrySettings::GetTimeStampScripts() != 0) run.stamp = MakeStamp();

  const CSessionProxy proxy = ChooseSessionProxy(terminal, GetSSHProxySettings());
  if (proxy.route == ProxyRoute::Unusable) {
    // The tools would go out directly, or without the proxy's account.
    if (LogEnabled(log, LOG_LEVEL_ERROR))
      log->ErrorFormat("Terminal '%s' - %s", run.label.c_str(), proxy.error.c_str());
    errorDetail = proxy.error;
    return false;
  }
  // The session, where the tools read it.
  if (!SaveSSHSession(terminal, run.session, "[NoTitle]", "", &error)) {
    errorDetail = StrFormat("Unable to save the SSH session '%s' (%s)", run.session.c_str(), error.c_str());
    return false;
  }
  std::string puttyFolder = PuttyFolder();
  if (proxy.InUse() && !proxy.password.empty()) {
    // The proxy password stands only in a copy of the session for this run.
    run.runPuttyFolder = MakePath(run.folder, run.stamp.empty() ? ".putty-run" : run.stamp + ".putty-run");
    // With a fixed folder name, a run that was cut off may have left its copy behind; it is
    // removed before the new one is written.
    RemoveDirectoryTree(run.runPuttyFolder);
    const CPuttySessionValues values = BuildSSHSessionValues(terminal, "[NoTitle]", proxy);
    if (!WritePuttySessionFile(run.runPuttyFolder, run.session, values, proxy.password, &error)) {
      errorDetail = StrFormat("Unable to save the SSH session '%s' (%s)", run.session.c_str(), error.c_str());
      return false;
    }
    // From here the tools are pointed to the private copy through PUTTYDIR; without a proxy
    // password they use the normal folder, where "ProxyPassword" is empty.
    puttyFolder = run.runPuttyFolder;
  }
  run.process.environment.push_back({"PUTTYDIR", puttyFolder});

  // The host key, checked as the SSH library checks it; the tools are
  // pinned to it.
  CTerminalConnection connection;
  if (!BuildTerminalConnection(context, terminal, connection, &errorDetail)) return false;
  // The address the connection will use replaces the one the caller had set, so later error texts
  // and pscp's "host:path" name it.
  run.host = connection.host;
  run.port = terminal.GetConfiguredPort();
  std::string fingerprint;
  if (!CheckTerminalHostKey(context.LibSSH2Logger(), connection, &fingerprint, &errorDetail)) return false;
  // The fingerprint comes from a connection already closed. With -hostkey the tools refuse a
  // server that shows a different key on theirs.
  run.authWords = {"-hostkey", fingerprint};

  // Root's credentials.
  run.process.removedEnvironment.push_back("SSH_AUTH_SOCK");
  // One kind of credential is chosen, in this sequence: the password when its flag is set, even if
  // a key file is configured too; then the terminal's own key; then the console's keys through the
  // agent. The user's own agent is out of reach in each case, because the inherited SSH_AUTH_SOCK
  // is dropped.
  if (terminal.m_useAuthentPassword) {
    run.secretFd = MakeSecretDescriptor(connection.password);
    if (run.secretFd < 0) {
      errorDetail = StrFormat("Unable to hand the password to the tools (%s)", strerror(errno));
      return false;
    }
    run.process.passwordFd = run.secretFd;
    // Descriptor 3 is where RunScript places the password, so the two places have to agree on the
    // number. -noagent keeps agent keys from being tried as well.
    run.authWords.insert(run.authWords.end(), {"-pwfile", "/dev/fd/3", "-noagent"});
  } else if (!terminal.m_privateKeyFile.empty()) {
    // The terminal's own key, the only one tried.
    std::string key = terminal.m_privateKeyFile;
    // The PuTTY tools want a key in PuTTY's own format, so another one, such as an OpenSSH key, is
    // converted for this run and the original left as it is.
    if (!IsPuttyKeyFile(key)) {
      const std::string keys = MakePath(run.folder, "keys");
      if (!EnsurePrivateFolder(keys, &error, "key folder")) {
        errorDetail = error;
        return false;
      }
      const std::string converted = MakePath(keys, run.stamp.empty() ? "terminal.ppk" : run.stamp + ".terminal.ppk");
      ::unlink(converted.c_str());
      // Noted before the conversion starts, so that a file written only in part is removed by
      // ~CRun too.
      run.convertedKey = converted;
      const std::string keyTool = m_options.keyTool.empty() ? "/usr/bin/puttygen" : m_options.keyTool;
      std::string messages;
      // An exit code of 0 is not enough; the converted file must also exist. A conversion still
      // running after 30 seconds is ended and reported as failed.
      if (RunBounded({keyTool, key, "-O", "private", "-o", converted}, std::chrono::seconds(30), &messages) != 0 ||
          !IsRegularFile(converted)) {
        errorDetail = WithToolMessages(
            StrFormat("Unable to convert the key file '%s' for the PuTTY tools", key.c_str()), messages);
        return false;
      }
      ::chmod(converted.c_str(), 0600);
      key = converted;
    }
    run.authWords.insert(run.authWords.end(), {"-i", key, "-noagent"});
  } else {
    std::vector<std::string> keys = m_options.consoleKeyFiles;
    // Key files from the options replace the console's defaults entirely. The defaults are added
    // only where the file exists, so the list can reach the agent empty.
    if (keys.empty()) {
      for (const std::string& k : {GetPrivKey2PpkPath(), GetPrivKeyPpkPath()})
        if (IsRegularFile(k)) keys.push_back(k);
    }
    const std::string socket = m_agent.StartPageant(keys, &error);
    if (socket.empty()) {
      errorDetail = error;
      return false;
    }
    run.process.environment.push_back({"SSH_AUTH_SOCK", socket});
    run.authWords.push_back("-agent");
  }
  // The saved session supplies plink with host, port, user and proxy; its command line names no
  // host. These words must therefore stand before the remote command, which the callers add last.
  run.authWords.insert(run.authWords.end(), {"-load", run.session});
  if (LogEnabled(log, LOG_LEVEL_DEBUG))
    log->DebugFormat("Terminal '%s' - host key %s, session %s", run.label.c_str(), fingerprint.c_str(),
                     run.session.c_str());
  return true;
}

int CScriptTransport::ExecuteCommand(COperationContext& context, CConfigurationTerminal& terminal,
                                     std::string& errorText, std::string& errorDetail, const char* command,
                                     CStringArray* outputLines) {
  CLogger* log = TerminalOperationsLogger();
  // A null command is treated as an empty one. cmd is what runs, while shown is the masked form
  // for the error text, the script's comment and the logged command line.
  const std::string cmd = command ? command : "";
  const std::string shown = MaskCommandSecrets(context, cmd);
  CRun run;
  // Captures run by reference, so the text names the address known at the time of failure.
  // errorDetail must be set before the call, since it is logged here.
  auto failConnection = [&]() {
    errorText = StrFormat("unable to execute command '%s' on %s:%d", ShortenText(shown).c_str(), run.host.c_str(),
                          static_cast<int>(terminal.GetConfiguredPort()));
    LogCommandFailure(log, cmd, errorText, errorDetail);
    return 0;
  };
  // Set ahead of Prepare so that a failure before the connection is built still names an address.
  run.host = terminal.GetConnectAddress();
  if (!Prepare(context, terminal, run, errorDetail)) return failConnection();
  const CScriptFiles f = MakeFiles(run.folder, run.stamp, "exec");

  std::vector<std::string> words = {SshTool(), "-v", "-batch"};
  words.insert(words.end(), run.authWords.begin(), run.authWords.end());
  words.push_back(cmd);
  const std::string toolLine = ShellLine(words);
  // The command is the last word, so replacing that one turns the real line into the line for the
  // logs. toolLine must be built before this.
  words.back() = shown;
  const std::string shownLine = ShellLine(words);

  CScriptText s;
  WriteOneRunScript(s, f, "remote command : " + shown,
                    "___________________________ New Exec _______________________________", true, toolLine, shownLine);

  std::string error;
  if (!s.Write(f.script, &error)) {
    errorText = StrFormat("unable to create file '%s' (%s)", f.script.c_str(), error.c_str());
    return 0;
  }
  if (LogEnabled(log, LOG_LEVEL_INFO)) {
    log->InfoFormat("Executing script '%s' for '%s'...", f.script.c_str(), run.label.c_str());
    log->InfoFormat("  Main command line is '%s'.", shownLine.c_str());
  }
  if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->DebugFormat("Executing command '\"%s\"'...", f.script.c_str());

  run.process.script = f.script;
  run.process.folder = run.folder;
  run.process.stepFile = f.step;
  run.process.errFile = f.err;
  // A long command stays alive as long as it prints something, because its output goes to f.tmp.
  // One that is silent for longer than commandMs is ended.
  run.process.watchFiles = {f.tmp, f.err};
  const auto started = Clock::now();
  std::string reason;
  const ScriptEnd end = RunScript(run.process, &reason);
  ::unlink(f.step.c_str());
  if (end == ScriptEnd::NotStarted) {
    errorText =
        StrFormat("unable to execute '\"%s\"' on %s:%d (%s)", f.script.c_str(), terminal.GetActiveIPAddress().c_str(),
                  static_cast<int>(terminal.GetConfiguredPort()), reason.c_str());
    return 0;
  }
  if (end == ScriptEnd::TimedOut) {
    // The detail is taken from the trace, which is not among the files deleted next and remains
    // for a later look.
    errorDetail = TimedOutDetail(reason, f.err);
    for (const std::string& file : {f.script, f.tmp, f.out}) ::unlink(file.c_str());
    return failConnection();
  }
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("'\"%s\"' (REM-EXEC) executed (%u ms).", f.script.c_str(), ElapsedMs(started));

  // The status line, then the command's standard output.
  std::vector<std::string> output;
  // plink passes on the exit code of the remote command, so a command that ran but ended with,
  // say, 2 lands here as well. Its output is then not handed to the caller; the detail comes from
  // the trace.
  if (!ScriptOutputSucceeded(ReadWhole(f.out), &output)) {
    errorText = "command execution error";
    errorDetail = ReadErrorDetailFile(f.err);
    LogCommandFailure(log, cmd, errorText, errorDetail);
    return 0;
  }
  const bool debug = LogEnabled(log, LOG_LEVEL_DEBUG);
  for (const std::string& line : output) {
    if (debug) log->DebugFormat("STDOUT:%s", line.c_str());
    // Lines are appended and outputLines is not cleared, so the count logged below includes what
    // the caller already had in it.
    if (outputLines) outputLines->push_back(line);
  }
  if (outputLines && debug) log->DebugFormat(" %u lines in STDOUT", static_cast<unsigned>(outputLines->size()));
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Script '%s' has been executed for '%s'.", f.script.c_str(), run.label.c_str());
  return 1;
}

int CScriptTransport::GetFile(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                              std::string& errorDetail, const std::string& terminalPath, const std::string& localPath) {
  CLogger* log = TerminalOperationsLogger();
  CRun run;
  run.host = terminal.GetConnectAddress();
  auto failConnection = [&]() {
    errorText = StrFormat("unable to get file '%s' from '%s' on %s:%d", localPath.c_str(), terminalPath.c_str(),
                          run.host.c_str(), static_cast<int>(terminal.GetConfiguredPort()));
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->ErrorFormat("%s - %s", errorText.c_str(), errorDetail.c_str());
    return 0;
  };
  // Refused before any connection is made, since the path becomes part of the pscp argument for
  // the terminal.
  if (!IsSafeTerminalPath(terminalPath)) {
    errorText = StrFormat("invalid terminal path '%s'", terminalPath.c_str());
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->Error(errorText.c_str());
    return 0;
  }
  if (!Prepare(context, terminal, run, errorDetail)) return failConnection();
  const CScriptFiles f = MakeFiles(run.folder, run.stamp, "get");

  // The file arrives beside the local copy and replaces it only when whole.
  std::string tempPath = localPath + ".part-XXXXXX";
  // mkstemp replaces the X's in tempPath and creates the file, which reserves the name. It lies in
  // the folder of localPath, so the rename at the end stays within one file system. The descriptor
  // is closed because pscp opens the file by name.
  const int tempFd = ::mkstemp(tempPath.data());
  if (tempFd < 0) {
    errorText = StrFormat("unable to create file '%s' (%s)", tempPath.c_str(), strerror(errno));
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->Error(errorText.c_str());
    return 0;
  }
  ::close(tempFd);

  // -scp makes pscp use the SCP protocol instead of trying SFTP first, and -batch makes it fail
  // rather than ask a question.
  std::vector<std::string> words = {ScpTool(), "-v", "-scp", "-batch"};
  words.insert(words.end(), run.authWords.begin(), run.authWords.end());
  words.push_back(run.host + ":" + terminalPath);
  words.push_back(tempPath);
  // One line serves for running and for logging: it holds no remote command, and a password is
  // present only as the name /dev/fd/3.
  const std::string toolLine = ShellLine(words);

  CScriptText s;
  WriteOneRunScript(s, f, "get remote file : " + terminalPath,
                    "___________________________ New copy (GET) _______________________________", false, toolLine,
                    toolLine);

  std::string error;
  if (!s.Write(f.script, &error)) {
    ::unlink(tempPath.c_str());
    errorText = StrFormat("unable to create file '%s' (%s)", f.script.c_str(), error.c_str());
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->Error(errorText.c_str());
    return 0;
  }
  if (LogEnabled(log, LOG_LEVEL_INFO)) {
    log->InfoFormat("Executing script '%s' for '%s'...", f.script.c_str(), run.label.c_str());
    log->InfoFormat("  Main command line is '%s'.", toolLine.c_str());
  }
  run.process.script = f.script;
  run.process.folder = run.folder;
  run.process.stepFile = f.step;
  run.process.errFile = f.err;
  // The arriving file is watched too, so a slow copy counts as active for as long as it grows.
  run.process.watchFiles = {f.tmp, f.err, tempPath};
  const auto started = Clock::now();
  std::string reason;
  const ScriptEnd end = RunScript(run.process, &reason);
  ::unlink(f.step.c_str());
  if (end == ScriptEnd::NotStarted) {
    ::unlink(tempPath.c_str());
    errorText =
        StrFormat("unable to execute '\"%s\"' on %s:%d (%s)", f.script.c_str(), terminal.GetActiveIPAddress().c_str(),
                  static_cast<int>(terminal.GetConfiguredPort()), reason.c_str());
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->Error(errorText.c_str());
    return 0;
  }
  if (end == ScriptEnd::TimedOut) {
    errorDetail = TimedOutDetail(reason, f.err);
    // The half-received file goes as well; localPath has not been touched at this point.
    for (const std::string& file : {f.script, f.tmp, f.out, tempPath}) ::unlink(file.c_str());
    return failConnection();
  }
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("'\"%s\"' (REM-GET) executed (%u ms).", f.script.c_str(), ElapsedMs(started));

  // Only the status line counts here; pscp's own output is of no use to the caller.
  if (!ScriptOutputSucceeded(ReadWhole(f.out), nullptr)) {
    ::unlink(tempPath.c_str());
    errorText = StrFormat("unable to get remote file '%s'", terminalPath.c_str());
    errorDetail = ReadErrorDetailFile(f.err);
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->ErrorFormat("%s - %s", errorText.c_str(), errorDetail.c_str());
    return 0;
  }
  // rename replaces an existing localPath in one step, so a reader sees the old file or the
  // complete new one. When it fails, the old file stays and the temporary one is removed.
  if (!IsRegularFile(tempPath) || ::rename(tempPath.c_str(), localPath.c_str()) != 0) {
    ::unlink(tempPath.c_str());
    errorText = StrFormat("unable to get file '%s' on %s:%d", terminalPath.c_str(),
                          terminal.GetActiveIPAddress().c_str(), static_cast<int>(terminal.GetConfiguredPort()));
    errorDetail = ReadErrorDetailFile(f.out);
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->ErrorFormat("%s - %s", errorText.c_str(), errorDetail.c_str());
    return 0;
  }
  return 1;
}

int CScriptTransport::PutFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string& errorText,
                               std::string& errorDetail, const CStringArray& localFiles,
                               const CStringArray& terminalFiles, const std::string& unlockCommand,
                               const std::string& lockCommand) {
  CLogger* log = TerminalOperationsLogger();
  CRun run;
  run.host = terminal.GetConnectAddress();
  const auto started = Clock::now();
  // The whole list is checked before the script is written, so one bad path stops the put before
  // the terminal is unlocked. The two lists belong together by index: terminalFiles must hold an
  // entry for each one of localFiles.
  for (const std::string& remote : terminalFiles) {
    if (!IsSafeTerminalPath(remote)) {
      errorText = StrFormat("invalid terminal path '%s'", remote.c_str());
      if (LogEnabled(log, LOG_LEVEL_ERROR))
        log->ErrorFormat("PutTerminalFile '%s' error: %s.", terminal.GetDisplayLabel().c_str(), errorText.c_str());
      return 0;
    }
  }
  if (!Prepare(context, terminal, run, errorDetail)) {
    errorText = StrFormat("unable to execute command '%s' on %s:%d",
                          ShortenText(MaskCommandSecrets(context, unlockCommand)).c_str(), run.host.c_str(),
                          static_cast<int>(terminal.GetConfiguredPort()));
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->ErrorFormat("%s - %s", errorText.c_str(), errorDetail.c_str());
    return 0;
  }
  const CScriptFiles f = MakeFiles(run.folder, run.stamp, "put");

  // With shown true the command is masked for logs and the script's own echo lines; with false it
  // is the line that runs.
  auto sshLine = [&](const std::string& command, bool shown) {
    std::vector<std::string> words = {SshTool(), "-v", "-batch"};
    words.insert(words.end(), run.authWords.begin(), run.authWords.end());
    words.push_back(shown ? MaskCommandSecrets(context, command) : command);
    return ShellLine(words);
  };
  std::string summary = StrFormat("%u file(s)", static_cast<unsigned>(localFiles.size()));
  for (const std::string& local : localFiles) summary += "," + GetPathPart(local, PATHPART_FILENAME);

  CScriptText s;
  WriteHeader(s, "put " + summary,
              {{"LOG_GLOBAL", f.global},
               {"TMP_FILE", f.tmp},
               {"LOG_FILE", f.out},
               {"STATUS_FILE", f.status},
               {"ERR_FILE", f.err},
               {"STEP_FILE", f.step}},
              "___________________________ New copy (PUT) _______________________________");
  // A step's status goes to the status and output files, its output and
  // errors to the running log. The error file keeps every step's errors.
  auto stepEnd = [&](const char* dashes) {
    // One line is appended per step, which is what the count at the end relies on. The status file
    // holds these lines alone, while the output file mixes them with the tools' output.
    s.Line("echo \"_${RC}_\" >>\"$STATUS_FILE\"");
    s.Line("echo \"_${RC}_\" >>\"$LOG_FILE\"");
    s.Line("cat \"$TMP_FILE\" >>\"$LOG_FILE\"");
    s.Echo(std::string(dashes) + " Result Out:", "LOG_GLOBAL");
    s.Line("cat \"$TMP_FILE\" >>\"$LOG_GLOBAL\"");
    s.Echo(std::string(dashes) + " Result Err:", "LOG_GLOBAL");
    s.Line("cat \"$ERR_FILE\" >>\"$LOG_GLOBAL\"");
    s.Line("rm -f \"$TMP_FILE\"");
  };
  int step = 1;
  s.Line("# Unlock filesystem and pre-put commands");
  s.Echo("_____________________________________", "ERR_FILE");
  s.Echo("Unlocking file system", "ERR_FILE");
  s.Echo("------- Unlocking file system", "LOG_GLOBAL");
  WriteToolRun(s, step++, true, sshLine(unlockCommand, false), sshLine(unlockCommand, true));
  stepEnd("------");
  // As through the SSH library: nothing is sent to a terminal that was not
  // unlocked, and no file after one that failed.
  s.Line("UNLOCKED=0; ALL_SENT=0");
  // RC still holds the code of the unlock run, as the lines of stepEnd do not set it. Both flags
  // become 1 only if it was 0.
  s.Line("[ \"$RC\" -eq 0 ] && UNLOCKED=1 && ALL_SENT=1");
  for (size_t i = 0; i < localFiles.size(); ++i) {
    const std::string& local = localFiles[i];
    const std::string& remote = terminalFiles[i];
    if (LogEnabled(log, LOG_LEVEL_INFO))
      log->InfoFormat("Terminal '%s', putting file %s --> %s", run.label.c_str(), local.c_str(), remote.c_str());
    // -p keeps the time and mode of the local file on the copy.
    std::vector<std::string> words = {ScpTool(), "-v", "-p", "-scp", "-batch"};
    words.insert(words.end(), run.authWords.begin(), run.authWords.end());
    words.push_back(local);
    // The file is sent under a temporary name beside its target; the lock step later moves it into
    // place.
    words.push_back(run.host + ":" + TerminalPartFilePath(remote));
    const std::string line = ShellLine(words);
    s.Line();
    s.Line("if [ \"$ALL_SENT\" = 1 ]; then");
    s.Echo("_____________________________________", "ERR_FILE");
    s.Echo("Putting file " + remote, "ERR_FILE");
    s.Line("# Putting file " + remote);
    s.Echo("------- Putting file " + remote, "LOG_GLOBAL");
    WriteToolRun(s, step++, false, line, line);
    stepEnd("------");
    // The first failed copy clears the flag, and the remaining files then take the else branch
    // without starting pscp.
    s.Line("[ \"$RC\" -eq 0 ] || ALL_SENT=0");
    s.Line("else");
    // A skipped step still writes its line, which keeps one line per step. As it is not "_0_", the
    // put as a whole counts as failed.
    s.Line("echo _skipped_ >>\"$STATUS_FILE\"");
    s.Line("fi");
  }
  // The files move into place in the lock step only when every one came
  // whole; otherwise their temporaries go and the terminal keeps its files.
  const std::string lockAll =
      MakePartFilesCommand(terminalFiles, true) + lockCommand + MakePartFilesCheck(terminalFiles, true);
  const std::string lockNone = MakePartFilesCommand(terminalFiles, false) + lockCommand;
  s.Line();
  s.Line("# Lock filesystem and post-put commands");
  // The lock command runs whenever the unlock succeeded, also after a failed copy, so that a
  // failed file does not leave the terminal unlocked. If the unlock failed, there is nothing to
  // undo and the step is skipped.
  s.Line("if [ \"$UNLOCKED\" = 1 ]; then");
  s.Echo("_____________________________________", "ERR_FILE");
  s.Echo("Lock filesystem and post-put commands", "ERR_FILE");
  s.Line("if [ \"$ALL_SENT\" = 1 ]; then");
  // Both branches use the same step number because just one of them runs. stepEnd follows after
  // the fi and records the RC of whichever it was.
  WriteToolRun(s, step, true, sshLine(lockAll, false), sshLine(lockAll, true));
  s.Line("else");
  WriteToolRun(s, step, true, sshLine(lockNone, false), sshLine(lockNone, true));
  s.Line("fi");
  stepEnd("-------");
  s.Line("else");
  s.Line("echo _skipped_ >>\"$STATUS_FILE\"");
  s.Line("fi");
  WriteTrailer(s, "------- Script " + f.script + " [" + summary + "]");
  s.Line("# end of script");

  std::string error;
  if (!s.Write(f.script, &error)) {
    errorText = StrFormat("unable to create file '%s' (%s)", f.script.c_str(), error.c_str());
    if (LogEnabled(log, LOG_LEVEL_ERROR))
      log->ErrorFormat("PutTerminalFile '%s' error: %s.", run.label.c_str(), errorText.c_str());
    return 0;
  }
  if (LogEnabled(log, LOG_LEVEL_INFO)) {
    log->InfoFormat("Executing script '%s' for '%s'...", f.script.c_str(), run.label.c_str());
    log->InfoFormat("  Main command line is '%s'.", sshLine(lockAll, true).c_str());
  }
  if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->DebugFormat("Executing '\"%s\"'...", f.script.c_str());
  run.process.script = f.script;
  run.process.folder = run.folder;
  run.process.stepFile = f.step;
  run.process.errFile = f.err;
  // The copies grow on the terminal, where they cannot be measured, so the tools' output and trace
  // have to stand for their progress.
  run.process.watchFiles = {f.tmp, f.err, f.out};
  const auto scriptStart = Clock::now();
  std::string reason;
  const ScriptEnd end = RunScript(run.process, &reason);
  ::unlink(f.step.c_str());
  if (end == ScriptEnd::NotStarted) {
    errorText =
        StrFormat("unable to execute '\"%s\"' on %s:%d (%s)", f.script.c_str(), terminal.GetActiveIPAddress().c_str(),
                  static_cast<int>(terminal.GetConfiguredPort()), reason.c_str());
    return 0;
  }
  if (end == ScriptEnd::TimedOut) {
    errorText = StrFormat("unable to put all remote files (please also see '%s' log file)", f.err.c_str());
    errorDetail = TimedOutDetail(reason, f.err);
    // The error file is kept, since errorText points the user to it.
    for (const std::string& file : {f.script, f.tmp, f.out, f.status}) ::unlink(file.c_str());
    if (LogEnabled(log, LOG_LEVEL_ERROR)) log->ErrorFormat("%s - %s", errorText.c_str(), errorDetail.c_str());
    return 0;
  }
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("'\"%s\"' (REM-PUT) executed (%u ms).", f.script.c_str(), ElapsedMs(scriptStart));

  // One line for the unlock, one per file and one for the lock: three files need five lines, each
  // "_0_". A put with no files still needs two.
  if (!StatusTextSucceeded(ReadWhole(f.status), localFiles.size() + 2)) {
    if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Dumping log file '%s'...", f.out.c_str());
    if (LogEnabled(log, LOG_LEVEL_WARN)) log->Warn(ReadWhole(f.out).c_str());
    errorText = StrFormat("unable to put all remote files (please also see '%s' log file)", f.err.c_str());
    if (LogEnabled(log, LOG_LEVEL_INFO)) log->InfoFormat("Dumping status file '%s'...", f.status.c_str());
    // The detail covers the whole trace, where the "Putting file ..." headings show which step an
    // error belongs to.
    errorDetail = ReadErrorDetailFile(f.err);
    return 0;
  }
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("Terminal '%s' - put (Total %u ms).", run.label.c_str(), ElapsedMs(started));
  return 1;
}
