// An X display of a chosen size for one test program, for window tests that
// must see how a window fits a screen smaller than the displays of
// scripts/with-displays (1280x1024): an Xvfb started as that script starts
// its own (-displayfd, no TCP, no reset), which ends with the program. A
// suite starts it before the toolkit and sets DISPLAY to it; the toolkit
// then lives on it until the program's end, so the server must outlive the
// suites (hold it in a function-local static).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {

class PrivateDisplay {
 public:
  // `screen` as Xvfb takes it: "1024x768x24".
  explicit PrivateDisplay(const std::string& screen) {
    if (access(kProgram, X_OK) != 0) {
      m_problem = std::string(kProgram) + " is not installed (scripts/install-deps installs xvfb)";
      return;
    }
    int ready[2];
    if (pipe(ready) != 0) {
      m_problem = "no pipe for the display's number";
      return;
    }
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
      // The server ends with the test program, however it ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(1);
      close(ready[0]);
      if (ready[1] != 3) {
        dup2(ready[1], 3);
        close(ready[1]);
      }
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) {
        dup2(quiet, 1);
        dup2(quiet, 2);
      }
      execl(kProgram, kProgram, "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    if (m_pid < 0) {
      close(ready[0]);
      m_problem = "could not start Xvfb";
      return;
    }
    // The server writes its number once it takes connections.
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
      m_problem = "Xvfb did not start";
      return;
    }
    m_name = ":" + number;
  }
  ~PrivateDisplay() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // ":<number>", empty when the display did not start.
  const std::string& Name() const { return m_name; }
  // Why it did not start.
  const std::string& Problem() const { return m_problem; }

 private:
  static constexpr const char* kProgram = "/usr/bin/Xvfb";
  pid_t m_pid = -1;
  std::string m_name;
  std::string m_problem;
};

}  // namespace test_support
