/*
 * Keeps one key agent process running for its owner and hands out the path of the socket link
 * through which tools reach it. StartPageant reuses the child while it runs with the same key
 * list; otherwise it stops it, checks the inputs, forks a new one and polls until the link leads
 * to a socket. The process id, key list and start time share one mutex, which the methods ending
 * in Locked expect to be held. A start can hold it for seconds, and ProcessId and Stop then wait
 * as long.
 */
#include "console/operations/pageantagent.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/operations/termconnection.h"
#include "logging/logfactory.h"

namespace {

constexpr auto kStartInterval = std::chrono::seconds(10);
constexpr auto kSocketWait = std::chrono::seconds(5);
constexpr auto kStopWait = std::chrono::seconds(3);

// Waits (bounded, off the CPU) for the child to end; true when it did.
bool WaitForEnd(pid_t pid, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to reap, which counts as ended; after other errors
    // the loop tries again until the deadline.
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

CPageantAgent::CPageantAgent(std::string program, std::string folder)
    : m_program(program.empty() ? std::string("/usr/bin/pageant") : std::move(program)), m_folder(std::move(folder)) {}

CPageantAgent::~CPageantAgent() { Stop(); }

pid_t CPageantAgent::ProcessId() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_pid;
}

bool CPageantAgent::RunningLocked() {
  if (m_pid <= 0) return false;
  int status = 0;
  // Zero means the child still runs. Otherwise it has just been reaped or is no longer a child,
  // and its id is dropped because the system may reuse it.
  if (::waitpid(m_pid, &status, WNOHANG) == 0) return true;
  m_pid = -1;
  return false;
}

std::string CPageantAgent::StartPageant(const std::vector<std::string>& keyFiles, std::string* error) {
  std::lock_guard<std::mutex> hold(m_lock);
  const std::string link = MakePath(m_folder, "agent.sock");
  auto fail = [&](const std::string& reason) {
    if (error) *error = StrFormat("Unable to start Pageant (%s)", reason.c_str());
    CLogger* log = TerminalOperationsLogger();
    if (log && log->IsEnabledFor(LOG_LEVEL_ERROR)) log->ErrorFormat("Unable to start Pageant (%s)", reason.c_str());
    return std::string();
  };
  if (RunningLocked()) {
    if (keyFiles == m_keys) return link;
    // The keys are program arguments, so another list needs a new process. StopLocked also clears
    // m_started, which lets this restart pass the interval check below.
    StopLocked();
  }
  const auto now = std::chrono::steady_clock::now();
  // If the agent started at second 0 and ended at second 4, a call at second 6 is refused and one
  // at second 10 goes through.
  if (m_started && now - m_lastStart < kStartInterval)
    return fail("the agent ended less than 10 seconds after its last start");
  // A path beginning with '/' can't be taken for an option by the agent.
  for (const std::string& key : keyFiles)
    if (key.empty() || key[0] != '/') return fail(StrFormat("'%s' is not a key file path", key.c_str()));
  if (::access(m_program.c_str(), X_OK) != 0)
    return fail(StrFormat("'%s' is not installed: install the Debian package putty", m_program.c_str()));
  std::string folderError;
  if (!EnsurePrivateFolder(m_folder, &folderError, "agent folder")) return fail(folderError);
  ::unlink(link.c_str());

  std::vector<std::string> argv = {m_program, "--debug", "--symlink", link};
  argv.insert(argv.end(), keyFiles.begin(), keyFiles.end());
  // These pointers refer into argv, which must stay unchanged until execv. Both are built before
  // the fork, because the child of a threaded process should not allocate memory.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // Set before the fork, so a failed fork or an early exit also counts as a start; the refusals
  // above do not.
  m_started = true;
  m_lastStart = now;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return fail(strerror(errno));
  if (pid == 0) {
    // The agent never outlives the console.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would come.
    if (::getppid() != parent) ::_exit(1);
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    ::close_range(3, ~0U, 0);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  m_pid = pid;
  m_keys = keyFiles;
  const auto deadline = std::chrono::steady_clock::now() + kSocketWait;
  for (;;) {
    struct stat info {};
    // stat follows the link, so a link without its socket doesn't end the wait.
    if (::stat(link.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) break;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      m_pid = -1;
      // 127 comes from a failed execv; -1 stands for an end by signal.
      return fail(StrFormat("it ended with exit code %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      StopLocked();
      return fail("its socket did not appear in time");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  CLogger* log = TerminalOperationsLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Pageant started (process %d, %u key(s))", static_cast<int>(pid),
                    static_cast<unsigned>(keyFiles.size()));
  return link;
}

// SIGTERM gets three seconds, then SIGKILL follows with up to three more, so a stop is bounded at
// about six.
void CPageantAgent::StopLocked() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    if (!WaitForEnd(m_pid, kStopWait)) {
      ::kill(m_pid, SIGKILL);
      WaitForEnd(m_pid, kStopWait);
    }
    m_pid = -1;
  }
  m_started = false;  // stopped on purpose: the next call may start at once
  m_keys.clear();
  ::unlink(MakePath(m_folder, "agent.sock").c_str());
}

void CPageantAgent::Stop() {
  std::lock_guard<std::mutex> hold(m_lock);
  StopLocked();
}
