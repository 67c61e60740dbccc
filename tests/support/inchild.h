// Runs a piece of a test in a forked process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

// Runs `child` in a forked process; its result is the exit status (100 plus
// the signal number when a signal ended it).
inline int InChild(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace
