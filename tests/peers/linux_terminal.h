// The stand-in Linux terminal of the test suites.
//
// A real OpenSSH sshd on a free 127.0.0.1 port, run in user, mount, PID, UTS
// and IPC namespaces of its own (unshare; root of the terminal holds no
// capability over the host: it cannot set the clock, reboot, load modules or
// change the host's network) under a root made of read-only host folders and
// the fixture's folders: the terminal's /config, /mnt, /pkg, /tmp and root's
// home are folders of the fixture, its /etc/profile is the fixture's, its
// /dev a minimal one of its own. Its command folders hold only the recording
// commands (config, pkg, reboot, poweroff, tpktool, tpkinfo, uname, ip,
// ifconfig, xrandr, ...) and an allowlist of harmless host tools
// (linux-terminal/tools: shells, cat, sed, awk, scp, ...): any other command
// is not found (127), is recorded as refused whichever program asked for it
// (a shell, env, find -exec, xargs, awk's system(): linux-terminal/refuse.c,
// preloaded into every program of the terminal) and fails the running test
// unless the test takes it (TakeRefusedCommands). Every command a client
// sends passes sshd's ForceCommand gate, which records it (SentCommands).
// Each recording command answers what the test set (SetReply,
// SetReplyFor, SetDropsConnection); terminal_generations.h dresses the
// terminal as a whole model and OS version. Root logs in with the fixture's password (it
// exists only in the terminal's copy of the shadow file) or with an ed25519
// key; the terminal has its own ed25519 host key and its banner ends with the
// version addendum. Every process of the terminal ends with Stop(), and its
// mounts with them; the fixture folder is then removed. Reset() puts a
// started terminal back as Start left it, so the tests of one suite can share
// one terminal (SharedLinuxTerminal below).
//
// Use:
//   peers::LinuxTerminal term;
//   HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();       // in the test body
//   std::string error;
//   ASSERT_TRUE(term.Start(&error)) << error;
//   ... connect to 127.0.0.1:term.Port() as root with term.RootPassword()
//   or term.MakeClientKey("k1", true) ...
//   term.RecordedCommands();                    // what the terminal ran
//   term.SentCommands();                        // what the client sent
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testpaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Programs without GoogleTest (the benchmarks) define HARBIX_PEERS_NO_GTEST:
// refused commands are then reported on the standard error stream.
#ifndef HARBIX_PEERS_NO_GTEST
#include <gtest/gtest.h>
#endif

#include "tests/support/loopback.h"

#ifndef HARBIX_PEERS_DIR
#error "HARBIX_PEERS_DIR must name tests/peers"
#endif
#ifndef HARBIX_PEERS_REFUSE_LIB
#error "HARBIX_PEERS_REFUSE_LIB must name the built linux-terminal/refuse.c (target standin_refuse)"
#endif

extern char** environ;

namespace peers {

// Runs a program by argument vector (no shell); feeds `input` to its standard
// input and returns its exit code (-1 when it could not run), its standard
// output in *output when given.
inline int RunProgram(const std::vector<std::string>& argv, const std::string& input = {},
                      std::string* output = nullptr) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return -1;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return -1;
  }
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0 && output == nullptr) dup2(devnull, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (!input.empty()) {
    ssize_t n = write(in[1], input.data(), input.size());
    (void)n;
  }
  close(in[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using test_support::FreeLoopbackPort;

// A private temporary folder (0700) under TMPDIR or /tmp.
inline std::string MakeTempFolder(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline bool WriteWholeFile(const std::string& path, const std::string& data, mode_t mode = 0644) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  fchmod(fd, mode);
  return close(fd) == 0;
}

// Starts a program by argument vector with its output appended to `log`
// and standard input from /dev/null; the descriptors of `pass` become its
// descriptors 3, 4, ... It gets SIGKILL when this process ends (so a peer
// never outlives its test). The child's id, or -1.
inline pid_t SpawnWithLog(const std::vector<std::string>& argv, const std::string& log,
                          const std::vector<int>& pass = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devnull >= 0) dup2(devnull, 0);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  // Out of the way of the numbers they take first.
  std::vector<int> moved;
  for (int p : pass) moved.push_back(fcntl(p, F_DUPFD_CLOEXEC, 16));
  for (size_t i = 0; i < moved.size(); ++i) dup2(moved[i], 3 + static_cast<int>(i));
  execv(args[0], args.data());
  _exit(127);
}

// A descriptor that becomes readable when process `pid` ends (-1 when the
// kernel has none), so that waiting for it takes no CPU.
inline int OpenProcessHandle(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Waits up to `timeout` for every handle to report its process ended;
// false when one is still running then.
inline bool WaitForHandles(const std::vector<int>& handles, std::chrono::milliseconds timeout) {
  std::vector<pollfd> fds;
  for (int h : handles) fds.push_back({h, POLLIN, 0});
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fds.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int n = poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) return false;
    std::vector<pollfd> running;
    for (const pollfd& p : fds)
      if (p.revents == 0) running.push_back({p.fd, POLLIN, 0});
    fds.swap(running);
  }
  return true;
}

struct LinuxTerminalOptions {
  std::string versionAddendum = "Harbix-Terminal";
  // Terminal commands that record their calls, beside the standard ones:
  // the commands a test wants to see called and answer itself (date,
  // hwclock, xmessage, ...). A command neither recorded nor on the
  // terminal's allowlist is not found there.
  std::vector<std::string> extraCommands;
  // Further loopback addresses (127.0.0.x) sshd listens on, at the same
  // port: several terminals of the console served by one stand-in, told
  // apart by the address they reached ($SSH_CONNECTION on the terminal).
  // sshd takes at most 16 listen sockets in all.
  std::vector<std::string> extraListenAddresses = {};
  // How long a start waits for sshd's banner before it stops the terminal
  // and tries again on another port (start.sh makes a few hundred mounts:
  // many seconds on a loaded machine).
  std::chrono::milliseconds startDeadline = std::chrono::seconds(60);
  // The port sshd listens on; 0 takes a free one (another at each retry).
  int port = 0;
};

class LinuxTerminal {
 public:
  explicit LinuxTerminal(LinuxTerminalOptions options = {}) : m_options(std::move(options)) {
#ifndef HARBIX_PEERS_NO_GTEST
    RefusalCheck::Watch(this);
#endif
  }
  LinuxTerminal(const LinuxTerminal&) = delete;
  LinuxTerminal& operator=(const LinuxTerminal&) = delete;
  ~LinuxTerminal() {
#ifndef HARBIX_PEERS_NO_GTEST
    RefusalCheck::Forget(this);
#endif
    ReportRefused();
    Stop();
    for (const NamespaceId& ns : m_namespaces)
      if (ns.handle >= 0) close(ns.handle);
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
  }

  // Empty when the terminal can run on this machine, else why not.
  static std::string Unavailable() {
    if (geteuid() != 0) return "the stand-in Linux terminal needs root (mount namespaces, sshd)";
    for (const char* tool : {"/usr/sbin/sshd", "/usr/bin/unshare", "/usr/sbin/pivot_root", "/usr/bin/setpriv",
                             "/usr/bin/ssh-keygen", "/usr/bin/openssl", "/bin/bash"}) {
      if (access(tool, X_OK) != 0) return std::string("the stand-in Linux terminal needs ") + tool;
    }
    static const int namespacesWork = RunProgram(
        {"/usr/bin/unshare", "-U", "-r", "-m", "-p", "-u", "-i", "--fork", "--propagation", "private", "/bin/true"});
    if (namespacesWork != 0) return "unshare cannot make user, mount, PID, UTS and IPC namespaces here";
    return {};
  }

  // Makes the fixture folder (keys, password, records, the terminal's
  // folders) without starting the terminal, so that its files and answers
  // can be set before Start; Start does it when not done yet.
  bool PrepareFolder(std::string* error) { return !m_folder.empty() || Prepare(error); }

  // Makes the fixture folder (keys, password, records) and starts sshd.
  bool Start(std::string* error) {
    if (m_pid > 0) return true;
    if (!PrepareFolder(error)) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (m_options.port > 0)
        m_port = m_options.port;
      else if (m_port == 0 || attempt > 0)
        m_port = FreeLoopbackPort();
      if (m_port == 0) break;
      if (!WriteConfig()) break;
      if (Launch(error)) {
        RecordBindings();
        return true;
      }
    }
    if (error && error->empty()) *error = "unable to start the stand-in terminal";
    return false;
  }

  // Ends sshd and every process of the terminal (open sessions too), and
  // so its mounts, whatever it was doing: the first process of the
  // terminal's PID namespace gets SIGKILL (the only signal it cannot
  // ignore, even while it is still start.sh), and the kernel then ends every
  // other one before unshare sees it end.
  void Stop() {
    if (m_pid <= 0) return;
    bool sent = false;
#ifdef SYS_pidfd_send_signal
    if (m_init >= 0) sent = syscall(SYS_pidfd_send_signal, m_init, SIGKILL, nullptr, 0) == 0;
#endif
    if (!sent) {
      const pid_t init = FirstChild(m_pid);
      if (init > 0) kill(init, SIGKILL);
    }
    CloseInit();
    int status = 0;
    const int handle = OpenProcessHandle(m_pid);
    if (handle >= 0) {
      if (!WaitForHandles({handle}, std::chrono::seconds(5)))
        kill(m_pid, SIGKILL);  // its child then gets SIGKILL (parent-death signal)
      close(handle);
      while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
      }
    } else {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          kill(m_pid, SIGKILL);
          waitpid(m_pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    m_pid = -1;
    m_bindings.clear();
  }

  // The processes still alive of every start of this terminal (stopped,
  // failed or running): none once it is stopped.
  std::vector<pid_t> LiveProcesses() const {
    std::vector<pid_t> found;
    for (const NamespaceId& ns : m_namespaces) {
      const std::vector<pid_t> in = ProcessesInNamespace(ns, -1);
      found.insert(found.end(), in.begin(), in.end());
    }
    return found;
  }

  // Puts the terminal back as Start left it, for the next test of a suite
  // that shares it: every process of the terminal but sshd ends (open
  // sessions, stalled commands and copies), /config, /mnt, /pkg, /tmp and
  // root's home are emptied, every recording command records again with the
  // standard answers (no stall, no dropped connection), the command record,
  // sshd's log, the authorized keys and the client keys are emptied, the
  // profile is the default one and root's shadow entry the fixture's. Port,
  // host key and password stay. A terminal
  // that is not running, or whose folders or bound files were replaced
  // (their mounts would show the old ones), is started again.
  bool Reset(std::string* error) {
    if (m_folder.empty()) return Start(error);
    bool running = Running();
    if (running && !EndSessions()) running = false;
    const bool rebind = !running || BindingsChanged();
    std::error_code ec;
    for (const char* d : {"config", "mnt", "pkg", "tmp", "home"}) {
      const std::string folder = m_folder + "/" + d;
      std::filesystem::create_directories(folder, ec);
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove_all(entry.path(), ec);
    }
    chmod((m_folder + "/tmp").c_str(), 01777);
    chmod((m_folder + "/home").c_str(), 0700);
    std::filesystem::remove_all(m_folder + "/keys", ec);
    // The recording commands and the profile are seen through the
    // terminal's mounts: rewritten in place, never replaced.
    std::vector<std::string> commands = Commands();
    const std::string recorder = ReadWholeFile(std::string(HARBIX_PEERS_DIR) + "/linux-terminal/record.sh");
    for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/bin", ec)) {
      const std::string name = entry.path().filename().string();
      if (std::find(commands.begin(), commands.end(), name) == commands.end())
        std::filesystem::remove_all(entry.path(), ec);
    }
    for (const std::string& c : commands) WriteWholeFile(m_folder + "/bin/" + c, recorder, 0755);
    for (const auto& entry : std::filesystem::directory_iterator(PeerPath("replies"), ec))
      std::filesystem::remove_all(entry.path(), ec);
    SetStandardReplies();
    WriteWholeFile(PeerPath("commands.log"), "");
    WriteWholeFile(PeerPath("sent.log"), "");
    WriteWholeFile(PeerPath("refused.log"), "");
    m_refusedSeen = 0;
    WriteWholeFile(PeerPath("authorized_keys"), "", 0600);
    SetProfile(ProfileText());
    // The terminal's /etc/shadow is writable, as a terminal's is: root's
    // entry carries the fixture's password again.
    WriteWholeFile(PeerPath("shadow"), TerminalShadow(), 0600);
    if (!rebind) {
      WriteWholeFile(m_folder + "/sshd.log", "", 0600);
      m_connectionBase = 0;
      return true;
    }
    Stop();
    const bool started = Start(error);
    ResetConnectionCount();
    return started;
  }

  // Stops the terminal and starts it again on the same port, with a new
  // host key when asked (a terminal that was re-installed).
  bool Restart(bool newHostKey, std::string* error) {
    Stop();
    if (newHostKey) {
      std::filesystem::remove(PeerPath("host_ed25519"));
      std::filesystem::remove(PeerPath("host_ed25519.pub"));
      if (!MakeKey(PeerPath("host_ed25519"), "terminal-host")) {
        if (error) *error = "ssh-keygen failed";
        return false;
      }
    }
    return Start(error);
  }

  int Port() const { return m_port; }
  std::string PortText() const { return std::to_string(m_port); }
  const std::string& Folder() const { return m_folder; }
  const std::string& RootPassword() const { return m_password; }
  std::string Banner() const { return m_banner; }
  // The host folder behind a path of the terminal under /config, /mnt, /pkg,
  // /tmp or /root.
  std::string HostPath(const std::string& terminalPath) const {
    if (terminalPath.rfind("/root", 0) == 0) return m_folder + "/home" + terminalPath.substr(5);
    return m_folder + terminalPath;
  }
  // The permission bits of a terminal file, as `stat -c %a` shows them on
  // the terminal (0600, 0644, ...); -1 when the file is missing.
  int FileMode(const std::string& terminalPath) const {
    struct stat info {};
    if (::stat(HostPath(terminalPath).c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & 07777);
  }
  // The host key's public line ("ssh-ed25519 AAAA... comment").
  std::string HostPublicKey() const { return ReadWholeFile(PeerPath("host_ed25519.pub")); }

  // A new ed25519 client key in OpenSSH form, unencrypted unless a pass
  // phrase is given; with `authorize`, root accepts it. Returns the private
  // key's path (the public half is beside it with ".pub").
  std::string MakeClientKey(const std::string& name, bool authorize, const std::string& passPhrase = {}) {
    std::string path = m_folder + "/keys/" + name;
    std::filesystem::create_directories(m_folder + "/keys");
    if (!MakeKey(path, name, passPhrase)) return {};
    if (authorize) Authorize(path + ".pub");
    return path;
  }
  void Authorize(const std::string& publicKeyPath) {
    std::ofstream(PeerPath("authorized_keys"), std::ios::app) << ReadWholeFile(publicKeyPath);
  }

  // The calls of the recording commands, one line each: the name and the
  // arguments separated by tabs.
  std::vector<std::string> RecordedCommands() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(PeerPath("commands.log")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Every command clients sent the terminal (exec requests, scp's own
  // commands), whole and in order, as its gate saw them; "(shell)" for a
  // login shell without a command.
  std::vector<std::string> SentCommands() const {
    std::vector<std::string> commands;
    const std::string text = ReadWholeFile(PeerPath("sent.log"));
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\0', start);
      if (end == std::string::npos) end = text.size();
      commands.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return commands;
  }
  // The command names the terminal did not find since the last call (or
  // Reset), whichever of its programs asked for them. A name refused and
  // not taken by the test fails the running test when it ends.
  std::vector<std::string> TakeRefusedCommands() {
    std::vector<std::string> names = RefusedSince(m_refusedSeen);
    m_refusedSeen += names.size();
    return names;
  }
  // Fails the running test for every refused command it did not take.
  void ReportRefused() {
    if (m_folder.empty()) return;
    for (const std::string& name : TakeRefusedCommands()) {
      const std::string text = "the stand-in terminal has no command \"" + name +
                               "\": a harmless tool belongs on its allowlist (tests/peers/linux-terminal/tools), any"
                               " other one is a recording command (LinuxTerminalOptions::extraCommands)";
#ifndef HARBIX_PEERS_NO_GTEST
      ADD_FAILURE() << text;
#else
      std::fprintf(stderr, "%s\n", text.c_str());
#endif
    }
  }
  // What a recording command prints, how long it then stalls (seconds) and
  // its exit code, from now on.
  void SetReply(const std::string& command, const std::string& output, int exitCode = 0, int stallSeconds = 0) {
    WriteWholeFile(PeerPath("replies/" + command + ".out"), output);
    WriteWholeFile(PeerPath("replies/" + command + ".rc"), std::to_string(exitCode) + "\n");
    std::filesystem::remove(PeerPath("replies/" + command + ".sleep"));
    if (stallSeconds > 0)
      WriteWholeFile(PeerPath("replies/" + command + ".sleep"), std::to_string(stallSeconds) + "\n");
  }
  // The same for the calls whose last argument's base name (what follows
  // the last '/', trailing slashes ignored) is `lastArgument`'s: "uname -r"
  // answers the set for "-r", "tpktool -q /mnt/pkg/a.tpk" the one for
  // "a.tpk". Other calls keep the command's answer of SetReply.
  void SetReplyFor(const std::string& command, const std::string& lastArgument, const std::string& output,
                   int exitCode = 0, int stallSeconds = 0) {
    SetReply(command + "@" + ArgumentKey(lastArgument), output, exitCode, stallSeconds);
  }
  // Forgets every answer set for `command` (SetReply and SetReplyFor): it
  // prints nothing and succeeds.
  void ClearReplies(const std::string& command) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(PeerPath("replies"), ec)) {
      const std::string name = entry.path().filename().string();
      for (const char* ext : {".out", ".rc", ".sleep"}) {
        if (name == command + ext) std::filesystem::remove(entry.path(), ec);
      }
      if (name.rfind(command + "@", 0) == 0) std::filesystem::remove(entry.path(), ec);
    }
  }
  // From now on `command` ends the SSH session that runs it, after
  // recording itself, as a terminal going down does (reboot, poweroff): the
  // client sees its channel end without an exit status.
  void SetDropsConnection(const std::string& command, bool drops = true) {
    if (drops)
      WriteWholeFile(PeerPath("replies/" + command + ".drop"), "1\n");
    else
      std::filesystem::remove(PeerPath("replies/" + command + ".drop"));
  }
  // One call of `command` ends its SSH session, the one after `callsBefore`
  // calls that run as usual (a connection that drops once in the middle of
  // an operation); later calls run as before.
  void SetDropsConnectionOnce(const std::string& command, int callsBefore = 0) {
    WriteWholeFile(PeerPath("replies/" + command + ".droponce"), std::to_string(callsBefore) + "\n");
  }
  // How many SSH connections root logged in on since the terminal started or
  // since ResetConnectionCount (sshd's "Accepted ..." lines).
  int ConnectionCount() const { return AcceptedLines() - m_connectionBase; }
  void ResetConnectionCount() { m_connectionBase = AcceptedLines(); }
  // The terminal's /etc/profile, read by "source /etc/profile" (before or
  // after Start). The fixture's default only sets PATH (/usr/local/sbin, the
  // recording commands, first for root); ProfileText() gives it with the
  // variables exported after it.
  void SetProfile(const std::string& text) { WriteWholeFile(PeerPath("profile"), text); }
  static std::string ProfileText(const std::vector<std::pair<std::string, std::string>>& variables = {}) {
    std::string text =
        "# /etc/profile of the terminal\n"
        "if [ \"$(id -u)\" -eq 0 ]; then\n"
        "  PATH=\"/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\"\n"
        "else\n"
        "  PATH=\"/usr/local/bin:/usr/bin:/bin\"\n"
        "fi\n"
        "export PATH\n";
    for (const auto& [name, value] : variables) text += name + "=" + value + "\nexport " + name + "\n";
    return text;
  }
  // sshd's own log (its -e output, LogLevel VERBOSE), for failure messages
  // and the count of connections.
  std::string Log() const { return ReadWholeFile(m_folder + "/sshd.log"); }

  // The recording commands of every terminal (aplay lists the sound devices
  // a test sets, none by default). qelusb is also reached by its
  // full path /usr/bin/qelusb. uname answers "Linux", and for -r the host's
  // kernel release and for -n "harbix-terminal" until a test sets others;
  // the rest print nothing and succeed until told otherwise.
  static std::vector<std::string> StandardCommands() {
    return {"config", "pkg",   "reboot", "poweroff", "halt",  "shutdown", "tpktool",   "xrandr", "tpkinfo",
            "tpkdb",  "uname", "ip",     "ifconfig", "route", "qelinfo",  "dmidecode", "qelusb", "aplay"};
  }

 private:
  std::string PeerPath(const std::string& name) const { return m_folder + "/peer/" + name; }

  std::vector<std::string> RefusedSince(size_t seen) const {
    std::vector<std::string> names;
    std::istringstream in(ReadWholeFile(PeerPath("refused.log")));
    size_t index = 0;
    for (std::string line; std::getline(in, line); ++index)
      if (index >= seen) names.push_back(line);
    return names;
  }

#ifndef HARBIX_PEERS_NO_GTEST
  // Checks every terminal alive at the end of each test for refused
  // commands the test did not take (a terminal ending within the test
  // checks itself as it ends).
  class RefusalCheck : public ::testing::EmptyTestEventListener {
   public:
    static void Watch(LinuxTerminal* terminal) {
      static const bool installed = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new RefusalCheck);
        return true;
      }();
      (void)installed;
      std::lock_guard<std::mutex> lock(Mutex());
      Live().insert(terminal);
    }
    static void Forget(LinuxTerminal* terminal) {
      std::lock_guard<std::mutex> lock(Mutex());
      Live().erase(terminal);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
      std::lock_guard<std::mutex> lock(Mutex());
      for (LinuxTerminal* terminal : Live()) terminal->ReportRefused();
    }

   private:
    static std::mutex& Mutex() {
      static std::mutex mutex;
      return mutex;
    }
    static std::set<LinuxTerminal*>& Live() {
      static std::set<LinuxTerminal*> live;
      return live;
    }
  };
#endif

  // What record.sh keys per-argument answers on: the last path element.
  int AcceptedLines() const {
    std::istringstream in(Log());
    int count = 0;
    for (std::string line; std::getline(in, line);)
      if (line.find("Accepted ") != std::string::npos && line.find(" for root from ") != std::string::npos) ++count;
    return count;
  }

  static std::string ArgumentKey(std::string argument) {
    while (argument.size() > 1 && argument.back() == '/') argument.pop_back();
    size_t slash = argument.rfind('/');
    return slash == std::string::npos ? argument : argument.substr(slash + 1);
  }

  static bool MakeKey(const std::string& path, const std::string& comment, const std::string& passPhrase = {}) {
    return RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", passPhrase, "-C", comment, "-f", path}) == 0;
  }

  bool Prepare(std::string* error) {
    m_folder = MakeTempFolder("harbix-terminal");
    if (m_folder.empty()) {
      if (error) *error = "unable to create the fixture folder";
      return false;
    }
    for (const char* d : {"config", "mnt", "pkg", "tmp", "home", "bin", "etc", "peer", "peer/replies", "root"})
      std::filesystem::create_directories(m_folder + "/" + d);
    chmod((m_folder + "/tmp").c_str(), 01777);
    chmod((m_folder + "/home").c_str(), 0700);
    const std::string peerDir = std::string(HARBIX_PEERS_DIR) + "/linux-terminal/";
    std::string recorder = ReadWholeFile(peerDir + "record.sh");
    for (const std::string& c : Commands()) WriteWholeFile(m_folder + "/bin/" + c, recorder, 0755);
    WriteWholeFile(m_folder + "/tools", ReadWholeFile(peerDir + "tools"));
    WriteWholeFile(PeerPath("gate.sh"), ReadWholeFile(peerDir + "gate.sh"), 0755);
    WriteWholeFile(PeerPath("refuse.bash"), ReadWholeFile(peerDir + "refuse.bash"));
    // The refusal recorder every program of the terminal loads, and the
    // terminal's /etc/ld.so.preload that names it (start.sh lays etc/ over
    // the host's /etc).
    const std::string recorderLib = ReadWholeFile(HARBIX_PEERS_REFUSE_LIB);
    if (recorderLib.empty() || !WriteWholeFile(m_folder + "/refuse.so", recorderLib, 0644) ||
        !WriteWholeFile(m_folder + "/etc/ld.so.preload", "/run/harbix/refuse.so\n")) {
      if (error) *error = std::string("unable to copy the terminal's refusal recorder ") + HARBIX_PEERS_REFUSE_LIB;
      return false;
    }
    WriteWholeFile(PeerPath("commands.log"), "");
    WriteWholeFile(PeerPath("sent.log"), "");
    WriteWholeFile(PeerPath("refused.log"), "");
    SetProfile(ProfileText());
    RunProgram({"/usr/bin/uname", "-r"}, {}, &m_release);
    if (m_release.empty()) m_release = "6.1.0-harbix-amd64\n";
    SetStandardReplies();
    WriteWholeFile(PeerPath("authorized_keys"), "", 0600);
    if (!MakeKey(PeerPath("host_ed25519"), "terminal-host")) {
      if (error) *error = "ssh-keygen failed";
      return false;
    }
    // A password of this fixture alone; its hash goes into the terminal's
    // copy of the shadow file, never into the host's. 16 characters: the
    // longest root password the console's saved fleet keeps.
    std::string random;
    RunProgram({"/usr/bin/openssl", "rand", "-hex", "8"}, {}, &random);
    while (!random.empty() && (random.back() == '\n' || random.back() == '\r')) random.pop_back();
    m_password = "Tp-" + random.substr(0, 13);
    std::string hash;
    if (RunProgram({"/usr/bin/openssl", "passwd", "-6", "-stdin"}, m_password + "\n", &hash) != 0 || hash.size() < 10) {
      if (error) *error = "openssl passwd failed";
      return false;
    }
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    WriteWholeFile(PeerPath("root.hash"), hash, 0600);
    return true;
  }

  std::vector<std::string> Commands() const {
    std::vector<std::string> commands = StandardCommands();
    commands.insert(commands.end(), m_options.extraCommands.begin(), m_options.extraCommands.end());
    return commands;
  }

  // The answers every terminal starts with: uname answers "Linux", the
  // host's kernel release for -r and "harbix-terminal" for -n.
  void SetStandardReplies() {
    SetReply("uname", "Linux\n");
    SetReplyFor("uname", "-r", m_release);
    SetReplyFor("uname", "-n", "harbix-terminal\n");
  }

  // The host's shadow file with root's entry carrying the fixture's
  // password hash (what start.sh binds over the terminal's /etc/shadow).
  std::string TerminalShadow() const {
    const std::string hash = ReadWholeFile(PeerPath("root.hash"));
    std::istringstream in(ReadWholeFile("/etc/shadow"));
    std::string out;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("root:", 0) == 0) {
        const size_t end = line.find(':', 5);
        line = "root:" + hash + (end == std::string::npos ? std::string(":") : line.substr(end));
      }
      out += line + "\n";
    }
    return out;
  }

  // sshd and every process of the terminal still live.
  bool Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      CloseInit();
      return false;
    }
    return FirstChild(m_pid) > 0;
  }

  // What the terminal's mounts were made of (the host folders and the files
  // bound one by one), by inode, as Start left them.
  std::vector<std::pair<std::string, ino_t>> CurrentBindings() const {
    std::vector<std::pair<std::string, ino_t>> bindings;
    std::vector<std::string> paths;
    for (const char* d : {"config", "mnt", "pkg", "tmp", "home", "bin", "peer", "peer/profile", "peer/shadow"})
      paths.push_back(m_folder + "/" + d);
    for (const std::string& c : Commands()) paths.push_back(m_folder + "/bin/" + c);
    for (const std::string& p : paths) {
      struct stat st {};
      bindings.emplace_back(p, stat(p.c_str(), &st) == 0 ? st.st_ino : 0);
    }
    return bindings;
  }
  void RecordBindings() { m_bindings = CurrentBindings(); }
  bool BindingsChanged() const { return m_bindings.empty() || CurrentBindings() != m_bindings; }

  // A PID namespace, as the kernel names it (device and inode of its file).
  struct NamespaceId {
    dev_t device = 0;
    ino_t inode = 0;
    int handle = -1;  // an open descriptor of it, when held
  };
  static bool PidNamespaceOf(pid_t pid, NamespaceId* id) {
    struct stat st {};
    if (stat(("/proc/" + std::to_string(pid) + "/ns/pid").c_str(), &st) != 0) return false;
    id->device = st.st_dev;
    id->inode = st.st_ino;
    return true;
  }
  // The live processes of PID namespace `ns` but `except`; a process that
  // ended and waits to be collected by its parent is not counted.
  static std::vector<pid_t> ProcessesInNamespace(const NamespaceId& ns, pid_t except) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* e = readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (pid <= 0 || *end != '\0' || pid == except) continue;
      NamespaceId id;
      if (!PidNamespaceOf(static_cast<pid_t>(pid), &id) || id.inode != ns.inode || id.device != ns.device) continue;
      const std::string status = ReadWholeFile(std::string("/proc/") + e->d_name + "/stat");
      const size_t name = status.rfind(')');
      if (name != std::string::npos && name + 2 < status.size() && status[name + 2] == 'Z') continue;
      found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
  }

  // Ends every process of the terminal's PID namespace but sshd, the first
  // one, which serves the next sessions: rounds of SIGKILL until none is
  // left (a shell may start one more between two rounds), each round
  // waited for without polling. False when some would not end.
  bool EndSessions() {
    const pid_t sshd = FirstChild(m_pid);
    NamespaceId own;
    if (sshd <= 0 || !PidNamespaceOf(sshd, &own)) return false;
    for (int round = 0; round < 50; ++round) {
      const std::vector<pid_t> found = ProcessesInNamespace(own, sshd);
      if (found.empty()) return true;
      std::vector<int> handles;
      for (pid_t pid : found) {
        const int h = OpenProcessHandle(pid);
        if (h >= 0) {
#ifdef SYS_pidfd_send_signal
          if (syscall(SYS_pidfd_send_signal, h, SIGKILL, nullptr, 0) == 0) {
            handles.push_back(h);
            continue;
          }
#endif
          close(h);
        }
        kill(pid, SIGKILL);
      }
      const bool ended = WaitForHandles(handles, std::chrono::seconds(5));
      for (int h : handles) close(h);
      if (!ended) return false;
      if (handles.size() < found.size()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool WriteConfig() {
    std::ostringstream c;
    c << "ListenAddress 127.0.0.1:" << m_port << "\n";
    for (const std::string& address : m_options.extraListenAddresses)
      if (address.rfind("127.", 0) == 0) c << "ListenAddress " << address << ":" << m_port << "\n";
    c << "HostKey /peer/host_ed25519\n"
      << "PidFile none\n"
      << "UsePAM no\n"
      << "PermitRootLogin yes\n"
      << "PasswordAuthentication yes\n"
      << "PermitEmptyPasswords no\n"
      << "PubkeyAuthentication yes\n"
      << "KbdInteractiveAuthentication no\n"
      << "AuthorizedKeysFile /peer/authorized_keys\n"
      << "StrictModes no\n"
      << "PrintMotd no\n"
      << "PrintLastLog no\n"
      << "UseDNS no\n"
      << "MaxStartups 100\n"
      << "MaxAuthTries 10\n"
      << "LogLevel VERBOSE\n"
      << "VersionAddendum " << m_options.versionAddendum << "\n"
      << "Subsystem sftp /usr/lib/openssh/sftp-server\n"
      << "ForceCommand /peer/gate.sh\n";
    return WriteWholeFile(PeerPath("sshd_config"), c.str(), 0600);
  }

  // Starts start.sh in namespaces of its own. Its user namespace maps every
  // user and group to itself (written from here: no helper maps ranges),
  // so root there owns what root owns but has no capability outside: the
  // shell says when the namespace exists (descriptor 4) and waits for the
  // maps (descriptor 3).
  bool Launch(std::string* error) {
    std::string script = std::string(HARBIX_PEERS_DIR) + "/linux-terminal/start.sh";
    int go[2], ready[2];
    if (pipe2(go, O_CLOEXEC) != 0) return false;
    if (pipe2(ready, O_CLOEXEC) != 0) {
      close(go[0]);
      close(go[1]);
      return false;
    }
    pid_t pid = SpawnWithLog({"/usr/bin/unshare", "-U", "-m", "-p", "-u", "-i", "--fork", "--kill-child",
                              "--propagation", "private", "/bin/sh", "-c",
                              "echo >&4; exec 4>&-; read go <&3 || exit 1; "
                              "exec /usr/bin/setpriv --pdeathsig KILL /bin/sh \"$0\" \"$1\" 3<&-",
                              script, m_folder},
                             m_folder + "/sshd.log", {go[0], ready[1]});
    close(go[0]);
    close(ready[1]);
    if (pid < 0) {
      close(go[1]);
      close(ready[0]);
      return false;
    }
    m_pid = pid;
    char byte = 0;
    ssize_t got;
    while ((got = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    // The first process of the terminal's PID namespace (it has just
    // written), held by a handle so that Stop reaches it and no other.
    NamespaceId ns;
    bool ownNamespace = false;
    if (got == 1) {
      const pid_t init = FirstChild(pid);
      if (init > 0 && PidNamespaceOf(init, &ns)) {
        ownNamespace = true;
        CloseInit();
        m_init = OpenProcessHandle(init);
        // Held open, the namespace keeps its number after its processes
        // end: no later namespace of another terminal takes it.
        ns.handle = open(("/proc/" + std::to_string(init) + "/ns/pid").c_str(), O_RDONLY | O_CLOEXEC);
        m_namespaces.push_back(ns);
      }
    }
    const std::string proc = "/proc/" + std::to_string(pid) + "/";
    auto map = [&proc](const char* file) {
      const int fd = open((proc + file).c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return false;
      static const char kIdentity[] = "0 0 4294967295\n";
      const bool written = write(fd, kIdentity, sizeof kIdentity - 1) == static_cast<ssize_t>(sizeof kIdentity - 1);
      return close(fd) == 0 && written;
    };
    const bool mapped = got == 1 && map("uid_map") && map("gid_map");
    if (mapped) {
      ssize_t n = write(go[1], "1\n", 2);
      (void)n;
    }
    close(go[1]);
    if (!mapped) {
      Stop();
      if (error) *error = "unable to map the users of the terminal's user namespace: " + Log();
      return false;
    }
    auto deadline = std::chrono::steady_clock::now() + m_options.startDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      // Only the terminal's own listener is asked for its banner: another
      // program may have taken the port since it was picked, and a
      // connection to it would wait on it (and it, on the connection).
      const PortListener listener = ownNamespace ? ListenerOnPort(ns) : PortListener::Terminal;
      if (listener == PortListener::Other) {
        Stop();
        if (error) *error = "port " + std::to_string(m_port) + " is another program's";
        return false;
      }
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        CloseInit();
        if (error) *error = "sshd ended at start: " + Log();
        return false;
      }
      if (listener == PortListener::Terminal && ReadBanner()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    if (error) *error = "sshd did not answer in time: " + Log();
    return false;
  }

  // Who listens on 127.0.0.1 at the terminal's port: nobody yet, a process
  // of the terminal's PID namespace `ns` (its sshd), or another program.
  enum class PortListener { None, Terminal, Other };
  PortListener ListenerOnPort(const NamespaceId& ns) const {
    const ino_t socket = ListeningSocket(m_port);
    if (socket == 0) return PortListener::None;
    const std::string link = "socket:[" + std::to_string(socket) + "]";
    for (pid_t pid : ProcessesInNamespace(ns, -1)) {
      const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
      DIR* dir = opendir(fds.c_str());
      if (dir == nullptr) continue;
      bool held = false;
      while (dirent* e = readdir(dir)) {
        char target[64];
        const ssize_t n = readlink((fds + e->d_name).c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == link) held = true;
      }
      closedir(dir);
      if (held) return PortListener::Terminal;
    }
    return PortListener::Other;
  }
  // The inode of the socket listening on 127.0.0.1:port (the kernel's
  // table of this network namespace's TCP sockets); 0 when none does.
  static ino_t ListeningSocket(int port) {
    char local[32];
    std::snprintf(local, sizeof local, "%08X:%04X", htonl(INADDR_LOOPBACK), static_cast<unsigned>(port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      if (fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode &&
          address == local && state == "0A")  // TCP_LISTEN
        return static_cast<ino_t>(inode);
    }
    return 0;
  }

  bool ReadBanner() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(m_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Once sshd listens, one connection waits for its banner: every new
    // connection makes sshd start one more child, which a loaded machine
    // can least afford.
    timeval tv{10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    bool ok = false;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      char buf[256];
      ssize_t n = recv(s, buf, sizeof buf - 1, 0);
      if (n > 0) {
        buf[n] = '\0';
        m_banner = buf;
        while (!m_banner.empty() && (m_banner.back() == '\n' || m_banner.back() == '\r')) m_banner.pop_back();
        ok = m_banner.rfind("SSH-2.0-", 0) == 0;
      }
    }
    close(s);
    return ok;
  }

  void CloseInit() {
    if (m_init >= 0) close(m_init);
    m_init = -1;
  }

  static pid_t FirstChild(pid_t pid) {
    std::string children = ReadWholeFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    return static_cast<pid_t>(std::atoi(children.c_str()));
  }

  LinuxTerminalOptions m_options;
  std::string m_folder;
  std::string m_password;
  std::string m_banner;
  std::string m_release;
  std::vector<std::pair<std::string, ino_t>> m_bindings;
  int m_port = 0;
  int m_connectionBase = 0;
  size_t m_refusedSeen = 0;
  pid_t m_pid = -1;
  int m_init = -1;                        // handle of the first process of the terminal's PID namespace
  std::vector<NamespaceId> m_namespaces;  // of every start
};

// The terminal shared by the tests of one suite, for tests that leave no
// state behind that Reset does not undo: the suite's SetUpTestSuite calls
// Open, each test's SetUp calls Ready (the first starts the terminal, the
// others put it back as it started), TearDownTestSuite calls Close. A test
// that stops, restarts or re-keys the terminal, or dresses it before it
// starts, has a LinuxTerminal of its own. Such a suite runs as one ctest
// test (WHOLE_SUITES of harbix_add_test_suite), and one that cannot run
// here at all prints the line ctest takes as skipped.
class SharedLinuxTerminal {
 public:
  static void Open(LinuxTerminalOptions options = {}) {
    Slot() = std::make_unique<LinuxTerminal>(std::move(options));
    const std::string reason = LinuxTerminal::Unavailable();
    if (!reason.empty()) {
      std::printf("[ SUITE SKIPPED ] %s\n", reason.c_str());
      std::fflush(stdout);
    }
  }
  static void Close() { Slot().reset(); }
  static LinuxTerminal& Get() {
    if (!Slot()) Slot() = std::make_unique<LinuxTerminal>();
    return *Slot();
  }
  static bool Ready(std::string* error) { return Get().Reset(error); }

 private:
  static std::unique_ptr<LinuxTerminal>& Slot() {
    static std::unique_ptr<LinuxTerminal> slot;
    return slot;
  }
};

}  // namespace peers

// Skips the current test with the reason when the terminal cannot run here.
#define HARBIX_SKIP_WITHOUT_LINUX_TERMINAL()                              \
  do {                                                                    \
    std::string harbix_peer_reason = peers::LinuxTerminal::Unavailable(); \
    if (!harbix_peer_reason.empty()) GTEST_SKIP() << harbix_peer_reason;  \
  } while (0)
