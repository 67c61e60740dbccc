// Starting the programs a test needs (stand-in peers, certificate scripts)
// by an argument vector, never through a shell line, and reading what they
// wrote.
#pragma once

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

// Starts args[0] (a full path) with this process's environment: its process
// id, or -1 when it could not start.
inline pid_t SpawnProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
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

// A whole file as text; empty when it cannot be read.
inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace test_support
