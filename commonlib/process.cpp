/*
 * Starts programs from a command line or an argument list with posix_spawn, waits for them if
 * asked, and collects what they write to standard error. A command line is split by Windows-style
 * quoting rules and its program path adapted to this system, after which it takes the same route
 * as a ready argument list. When a waited run wants messages, the error stream goes to an
 * in-memory file, which is read once the program has ended and condensed to one short line.
 * Helpers quote arguments for the splitter, look for a running executable in /proc and pause the
 * console under an IDE.
 */
#include "commonlib/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "commonlib/base/cstringex.h"
#include "platform/winerror.h"

extern char** environ;

namespace {

// What is kept of a tool's messages.
constexpr size_t kToolMessagesKept = 1000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A program path written with '\\' by an older installation still works;
// a relative path is taken from the caller's folder, not from the folder the
// program starts in.
std::string ProgramPath(std::string program) {
  for (char& c : program)
    if (c == '\\') c = '/';
  // A bare name stays as it is, so that RunProgram can search PATH for it. With the current folder
  // /opt/a, tools\x becomes /opt/a/tools/x; if getcwd fails the path stays relative.
  if (program.find('/') != std::string::npos && program[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) program = std::string(cwd) + "/" + program;
  }
  return program;
}

DWORD ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  // Follows the shell convention: a program killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return static_cast<DWORD>(128 + WTERMSIG(status));
  return 0xFFFFFFFFu;
}

bool WaitFor(pid_t pid, int* status) {
  for (;;) {
    if (waitpid(pid, status, 0) == pid) return true;
    // A signal caught by this process only interrupts the wait; other errors, such as no such
    // child, end it.
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> args;
  size_t pos = 0;
  const size_t n = line.size();
  while (pos < n && IsBlank(line[pos])) ++pos;
  if (pos >= n) return args;

  // The program name: no escapes, quotes only group.
  std::string program;
  if (line[pos] == '"') {
    size_t close = line.find('"', pos + 1);
    size_t end = close == std::string_view::npos ? n : close;
    program.assign(line.substr(pos + 1, end - pos - 1));
    // Parsing resumes right after the closing quote, so in "ab"cd the program is ab and cd becomes
    // the first argument.
    pos = close == std::string_view::npos ? n : close + 1;
  } else {
    size_t start = pos;
    while (pos < n && !IsBlank(line[pos])) ++pos;
    program.assign(line.substr(start, pos - start));
  }
  args.push_back(std::move(program));

  for (;;) {
    while (pos < n && IsBlank(line[pos])) ++pos;
    if (pos >= n) break;
    std::string arg;
    bool inQuotes = false;
    while (pos < n && (inQuotes || !IsBlank(line[pos]))) {
      if (line[pos] == '\\') {
        size_t slashes = 0;
        while (pos < n && line[pos] == '\\') ++slashes, ++pos;
        // Backslashes are special only in a run directly before a quote: each pair gives one
        // backslash, and an odd one left over makes the quote literal. Three backslashes and a
        // quote thus give one backslash and a quote.
        if (pos < n && line[pos] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            arg.push_back('"');
            ++pos;
          }
          // an even count leaves the quote to the branch below
        } else {
          arg.append(slashes, '\\');
        }
      } else if (line[pos] == '"') {
        // Inside quotes a doubled quote is one literal quote and the quoted part goes on: "a""b"
        // gives a"b.
        if (inQuotes && pos + 1 < n && line[pos + 1] == '"') {
          arg.push_back('"');
          pos += 2;
        } else {
          inQuotes = !inQuotes;
          ++pos;
        }
      } else {
        arg.push_back(line[pos++]);
      }
    }
    // Also reached with nothing collected, so "" yields an empty argument instead of vanishing.
    args.push_back(std::move(arg));
  }
  return args;
}

BOOL RunCommandLine(const std::string& commandLine, const char* folder, BOOL wait, WORD /*showWindow*/, DWORD* exitCode,
                    std::string* messages) {
  std::vector<std::string> args = SplitCommandLine(commandLine);
  if (!args.empty() && !args[0].empty()) args[0] = ProgramPath(args[0]);
  return RunProgram(std::move(args), folder, wait, exitCode, messages);
}

// TRUE means that the program was started, not that it succeeded; the caller judges that by
// exitCode, which is written only when waiting.
BOOL RunProgram(std::vector<std::string> args, const char* folder, BOOL wait, DWORD* exitCode, std::string* messages) {
  if (messages != nullptr) messages->clear();
  if (args.empty() || args[0].empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (folder != nullptr && *folder != '\0') {
    struct stat st;
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
  }
  const std::string program = args[0];
  const bool searchPath = program.find('/') == std::string::npos;

  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // argv points into the strings of args, so args must not change until the spawn call has
  // returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::unique_ptr<CToolMessages> caught;
  if (wait && messages != nullptr) caught = std::make_unique<CToolMessages>();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (caught) {
    // A tool run for its result answers no question: it reads nothing.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Must precede the closing of descriptors from 3 up, which would take the message file away
    // before it is duplicated. Standard output is not caught.
    posix_spawn_file_actions_adddup2(&actions, caught->Descriptor(), 2);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Changes the folder in the child only. It happens before the program is executed, which is why
  // RunCommandLine makes relative program paths absolute first.
  if (folder != nullptr && *folder != '\0') posix_spawn_file_actions_addchdir_np(&actions, folder);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling, whatever the caller ignores.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A blocked-signal mask survives exec too, so the child gets an empty one.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawn returns its error code rather than setting errno.
    SetLastError(Win32ErrorFromErrno(rc));
    return FALSE;
  }

  if (wait) {
    int status = 0;
    bool waited = WaitFor(pid, &status);
    // If the wait itself fails the exit code is 0xFFFFFFFF, yet the call still returns TRUE.
    if (exitCode != nullptr) *exitCode = waited ? ExitCodeOf(status) : 0xFFFFFFFFu;
    if (caught) *messages = caught->Text();
  } else {
    // Nobody waits for the program: reap it when it ends.
    std::thread([pid] {
      int status = 0;
      WaitFor(pid, &status);
    }).detach();
  }
  return TRUE;
}

CToolMessages::CToolMessages() {
  // Unlike a pipe, a memory file needs no reader while the tool runs, so a tool with much output
  // cannot block on it. The /dev/null fallback is write-only: reading it fails and Text gives an
  // empty line.
  m_fd = memfd_create("tool-messages", MFD_CLOEXEC);
  if (m_fd < 0) m_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
}

CToolMessages::~CToolMessages() {
  if (m_fd >= 0) close(m_fd);
}

std::string CToolMessages::Text() const {
  std::string output;
  if (m_fd < 0) return output;
  char buffer[4096];
  off_t at = 0;
  for (;;) {
    // The child shares this descriptor's file offset, which its writes have moved to the end;
    // reading at an explicit position starts from 0 regardless.
    const ssize_t got = pread(m_fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || output.size() > kToolMessagesKept) break;
    output.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  return ToolMessagesLine(output);
}

// Joins the non-blank lines, trimmed, with "; ": "a\n\n b\n" becomes "a; b".
std::string ToolMessagesLine(std::string_view output) {
  std::string line;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view piece = output.substr(start, end - start);
    start = end + 1;
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.front()))) piece.remove_prefix(1);
    while (!piece.empty() && std::isspace(static_cast<unsigned char>(piece.back()))) piece.remove_suffix(1);
    if (piece.empty()) continue;
    if (!line.empty()) line += "; ";
    line += piece;
  }
  // The cut moves back while it would fall on a UTF-8 continuation byte: a two-byte character at
  // bytes 999 and 1000 is dropped whole, leaving 999 bytes.
  if (line.size() > kToolMessagesKept) {
    // Whole characters only.
    size_t keep = kToolMessagesKept;
    while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
    line.resize(keep);
  }
  return line;
}

std::string WithToolMessages(const std::string& error, const std::string& messages) {
  return messages.empty() ? error : error + " (" + messages + ")";
}

BOOL IsProcessRunning(const std::string& programPath) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return FALSE;
  BOOL found = FALSE;
  while (dirent* entry = readdir(proc)) {
    const char* name = entry->d_name;
    // Process folders are named by their number; other entries are skipped.
    if (*name < '0' || *name > '9') continue;
    std::string link = std::string("/proc/") + name + "/exe";
    char target[PATH_MAX];
    ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
    // Links that cannot be read, such as those of kernel threads or of other users' processes,
    // count as no match.
    if (len <= 0) continue;
    // readlink adds no terminator, hence the explicit length. The link holds a full path, so a
    // bare program name never matches.
    if (cstr::EqualsNoCase(std::string_view(target, static_cast<size_t>(len)), programPath)) {
      found = TRUE;
      break;
    }
  }
  closedir(proc);
  return found;
}

BOOL IsRunningUnderIde() {
  const char* value = std::getenv("VisualStudioDir");
  return value != nullptr && *value != '\0' ? TRUE : FALSE;
}

int PauseIfUnderIde() {
  if (!IsRunningUnderIde()) return FALSE;
  std::fputs("Hit any key to exit from this program", stdout);
  // The prompt has no line end, so it could otherwise stay in the buffer during the wait.
  std::fflush(stdout);
  return std::getchar();
}

// The inverse of SplitCommandLine for arguments after the program name, which knows no escapes.
// Quotes are added even when not needed, which keeps an empty argument alive.
std::string QuoteCommandLineArgument(std::string_view argument) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n+1 backslashes before a quote give n backslashes and the quote.
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Before the closing quote, 2n backslashes give n.
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}
