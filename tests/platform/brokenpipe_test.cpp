// SIGPIPE made harmless: a write to a broken pipe fails with EPIPE and the
// process goes on, while the programs it starts get the default action.
// Each case runs in a child process, so this process keeps its own state.
#include "platform/brokenpipe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace HARBIX_TEST_FILE {

namespace {

// Runs `body` in a child with SIGPIPE at its default action first; the
// child's exit status, or 200 + the signal that ended it.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

int WriteToAPipeWithoutReader() {
  int fds[2];
  if (pipe(fds) != 0) return 10;
  close(fds[0]);
  errno = 0;
  const ssize_t n = write(fds[1], "x", 1);
  return n == -1 && errno == EPIPE ? 0 : 11;
}

TEST(BrokenPipe, AWriteFailsWithEpipeAndTheProgramLives) {
  // Without the call the write ends the program.
  EXPECT_EQ(InChild(WriteToAPipeWithoutReader), 200 + SIGPIPE);
  EXPECT_EQ(InChild([] {
              IgnoreBrokenPipeSignal();
              IgnoreBrokenPipeSignal();  // once more changes nothing
              return WriteToAPipeWithoutReader();
            }),
            0);
}

TEST(BrokenPipe, StartedProgramsGetTheDefaultAction) {
  EXPECT_EQ(InChild([] {
              IgnoreBrokenPipeSignal();
              execl("/bin/sh", "sh", "-c", "kill -PIPE $$; exit 3", static_cast<char*>(nullptr));
              return 12;
            }),
            200 + SIGPIPE);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
