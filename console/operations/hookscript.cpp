#include "console/operations/hookscript.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "platform/winerror.h"

extern char** environ;

namespace {

std::string WithoutClosingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The process's environment without the variables the script gets, then
// those.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& variables) {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const std::string& variable : variables) {
      const std::string::size_type equals = variable.find('=');
      if (text.compare(0, equals + 1, variable, 0, equals + 1) == 0) replaced = true;
    }
    if (!replaced) result.push_back(text);
  }
  result.insert(result.end(), variables.begin(), variables.end());
  return result;
}

std::string ErrorText(DWORD code) {
  const char* text = GetSystemMessageText(code);
  return text != nullptr ? std::string(text) : StrFormat("error %u", static_cast<unsigned>(code));
}

bool Fail(DWORD code, std::string* error) {
  SetLastError(code);
  if (error != nullptr) *error = ErrorText(code);
  return false;
}

}  // namespace

std::string TerminalHookScriptName(const std::string& folder) {
  return MakePath(MakePath(WithoutClosingSeparators(folder), "events"), "OnLoadTree.cmd");
}

std::string TerminalHookScriptFile(const std::string& folder) {
  return MakePath(MakePath(WithoutClosingSeparators(folder), "events"), "OnLoadTree.sh");
}

bool HasTerminalHookScript(const std::string& folder) {
  if (folder.empty()) return false;
  struct stat info {};
  return stat(TerminalHookScriptFile(folder).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> TerminalHookVariables(const std::string& folder, unsigned index) {
  const std::string trimmed = WithoutClosingSeparators(folder);
  return {"CD=" + folder, "CDREL=" + GetPathPart(trimmed, PATHPART_FILENAME), StrFormat("TERM_INDEX=%02u", index)};
}

bool RunTerminalHookScript(const std::string& folder, unsigned index, std::string* error, DWORD* exitCode) {
  if (exitCode != nullptr) *exitCode = 0xFFFFFFFFu;
  // No folder names no script (not one below the current folder).
  if (folder.empty()) return Fail(ERROR_PATH_NOT_FOUND, error);
  std::string script = TerminalHookScriptFile(folder);
  struct stat info {};
  if (stat(script.c_str(), &info) != 0)
    return Fail(errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND, error);
  if (!S_ISREG(info.st_mode)) return Fail(ERROR_ACCESS_DENIED, error);
  // An absolute path: a relative one starting with '-' would read as an
  // option of the shell.
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(script, ignored);
  if (!absolute.empty()) script = absolute.string();

  std::vector<std::string> args = {"/bin/sh", script};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(TerminalHookVariables(folder, index));
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The script starts with default signal handling, whatever the console
  // ignores or blocks.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return Fail(Win32ErrorFromErrno(started), error);

  int status = 0;
  pid_t waited = -1;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (exitCode != nullptr && waited == pid) {
    if (WIFEXITED(status))
      *exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      *exitCode = static_cast<DWORD>(128 + WTERMSIG(status));
  }
  return true;
}
