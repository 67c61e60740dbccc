// Starting the programs a test needs (stand-in peers, certificate scripts)
// by an argument vector, never through a shell line, and reading what they
// wrote.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

// Starts args[0] (a full path) with this process's environment: its process
// id, or -1 when it could not start. `alone`: in a process group of its own
// (a Ctrl+C typed at the terminal reaches its starter only, which ends it)
// and with no signal blocked (the starter may block those it waits for).
inline pid_t SpawnProgram(const std::vector<std::string>& args, bool alone = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (alone) {
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  return started == 0 ? pid : -1;
}

// Whether the started program has ended, left for a later waitpid to
// collect.
inline bool ProgramEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Runs the program to its end: its exit status, or -1 when it could not
// start or did not exit by itself.
inline int RunProgram(const std::vector<std::string>& args) {
  pid_t pid = SpawnProgram(args);
  if (pid <= 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program to its end with its standard output going to the file
// `outputFile` (created or truncated), and its standard error to
// `errorFile` when one is given: its exit status, or -1.
inline int RunProgramToFile(const std::vector<std::string>& args, const std::string& outputFile,
                            const std::string& errorFile = std::string()) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!errorFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0 || pid <= 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text as one single-quoted shell word.
inline std::string ShellWord(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
  return q + "'";
}

// Writes the shell script `folder`/`name` (0755) that records how it was
// started and ends at once: its arguments, one per line, then a line "--"
// appended to `logFile`. With `output`, it also prints that text. Put the
// folder first on PATH and the programs a test asks for are recorded,
// never really started.
inline bool WriteRecordingProgram(const std::string& folder, const std::string& name, const std::string& logFile,
                                  const std::string& output = std::string()) {
  const auto quoted = ShellWord;
  const std::string path = folder + "/" + name;
  std::ofstream script(path, std::ios::binary | std::ios::trunc);
  script << "#!/bin/sh\n"
         << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " << quoted(logFile) << "\n"
         << "echo -- >> " << quoted(logFile) << "\n";
  if (!output.empty()) script << "printf '%s\\n' " << quoted(output) << "\n";
  script.close();
  return script.good() && ::chmod(path.c_str(), 0755) == 0;
}

// The runs a recording program's log holds: each run's arguments.
inline std::vector<std::vector<std::string>> ReadRecordedRuns(const std::string& logFile) {
  std::vector<std::vector<std::string>> runs;
  std::ifstream in(logFile, std::ios::binary);
  std::vector<std::string> current;
  std::string line;
  while (std::getline(in, line)) {
    if (line == "--") {
      runs.push_back(current);
      current.clear();
    } else {
      current.push_back(line);
    }
  }
  return runs;
}

// A whole file as text; empty when it cannot be read.
inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace test_support
