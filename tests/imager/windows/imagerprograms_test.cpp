// The two built programs started as a user starts them, options first on
// the command line, with a TEMP folder of the test's own: what their start-up
// writes into the log shows which options took effect. Each program is ended
// once its start lines are in the log (or its refusal, whose message box would
// wait for a click). Needs a display (the suite runs under Xvfb).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testpaths.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "imager_test_util.h"
#include "toolkitdiagnostics.h"
#include "windowclose.h"

extern char** environ;

namespace HARBIX_TEST_FILE {

namespace {

using imager_test::ReadFile;
using imager_test::TempFolder;

// A started program, ended (by its process id) when the object goes; its
// standard error goes to `errorFile` when one is named.
class StartedProgram {
 public:
  StartedProgram(const std::string& program, const std::vector<std::string>& options, const std::string& temp,
                 const std::string& errorFile = std::string()) {
    std::vector<std::string> args = {program};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"TEMP=" + temp};
    for (char** e = environ; *e; ++e)
      if (strncmp(*e, "TEMP=", 5) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~StartedProgram() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
  }
  bool Started() const { return m_pid > 0; }
  // Waits, off the CPU, for the program's end: its exit status, or -1 when
  // it was ended by a signal or still runs after a generous limit.
  int WaitExit() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (m_pid > 0 && std::chrono::steady_clock::now() < limit) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  // Whether the program is still there (it has not ended on its own).
  bool Running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }

 private:
  pid_t m_pid = -1;
};

// Waits, off the CPU, until the file holds `text` or the program ended; a
// generous safety limit only, no timing is asserted.
std::string WaitForLine(const std::string& path, const std::string& text, const StartedProgram& program) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  std::string content;
  while (std::chrono::steady_clock::now() < limit) {
    content = ReadFile(path);
    if (content.find(text) != std::string::npos || !program.Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ReadFile(path);
}

class ImagerPrograms : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "imager program tests skipped: needs a display";
  }
  // Starts `program` with `options` on a fresh TEMP and gives its log once
  // `line` is in it.
  std::string RunUntil(const std::string& program, const std::string& logName, const std::vector<std::string>& options,
                       const std::string& line) {
    const std::string temp = tmp / ("temp" + std::to_string(++runs));
    StartedProgram started(program, options, temp);
    EXPECT_TRUE(started.Started()) << program;
    if (!started.Started()) return "";
    // The first run makes the work folder and its log, private to the user.
    const std::string log = WaitForLine(temp + "/Pivoda/" + logName, line, started);
    struct stat st {};
    EXPECT_EQ(stat((temp + "/Pivoda").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    return log;
  }
  TempFolder tmp;
  int runs = 0;
};

TEST_F(ImagerPrograms, OptionsFirstOnTheCommandLineTakeEffect) {
  struct Case {
    const char* program;
    const char* logName;
    std::vector<std::string> options;
    std::vector<std::string> lines;  // each in the log
  } cases[] = {
      {IMAGER_FULL_PROGRAM,
       "PivodaImager.log",
       {"-v", "-e", "/x"},
       {std::string("CommandLineArguments: ") + IMAGER_FULL_PROGRAM + " -v -e /x\r\n",
        "[DEBUG ] Started in trace mode\r\n", "Max copy size limited to: 2150400000\r\n"}},
      {IMAGER_FULL_PROGRAM, "PivodaImager.log", {"-m", "1000"}, {"Max copy size limited to: 1000\r\n"}},
      {IMAGER_LITE_PROGRAM,
       "PivodaImagerLite.log",
       {"-m", "1000", "-v"},
       {"[DEBUG ] Started in trace mode\r\n", "Max copy size limited to: 1000\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.options[0]);
    const std::string log = RunUntil(c.program, c.logName, c.options, "Max copy size limited to: ");
    for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(ImagerPrograms, ASizeThatIsNoNumberIsRefused) {
  const std::string refusal =
      "[ERROR ] Invalid value 'abc' for '--maxcopysize': a byte count is expected (decimal digits, 0 for no limit)";
  for (const char* program : {IMAGER_FULL_PROGRAM, IMAGER_LITE_PROGRAM}) {
    SCOPED_TRACE(program);
    const std::string logName = std::string(strrchr(program, '/') + 1) + ".log";
    const std::string log = RunUntil(program, logName, {"-m", "abc"}, refusal);
    EXPECT_NE(log.find(refusal), std::string::npos) << log;
    EXPECT_EQ(log.find("Max copy size limited to:"), std::string::npos) << log;
  }
}

// Quit (here the close box, which takes the same way) is a normal end: exit
// status 0, and the full edition's last log line. From start to end the
// toolkit has nothing to complain about (a control laid out before its
// window had a size is one such complaint).
TEST_F(ImagerPrograms, ANormalQuitEndsWithStatusZero) {
  struct Case {
    const char* program;
    const char* logName;
    const char* title;
  } cases[] = {
      {IMAGER_FULL_PROGRAM, "PivodaImager.log", "PivodaImager [version 0.1.0011]"},
      {IMAGER_LITE_PROGRAM, "PivodaImagerLite.log", "PivodaImagerLite [version 0.1.0011]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string temp = tmp / ("temp" + std::to_string(++runs));
    const std::string errors = tmp / ("stderr" + std::to_string(runs));
    StartedProgram started(c.program, {}, temp, errors);
    ASSERT_TRUE(started.Started());
    WaitForLine(temp + "/Pivoda/" + c.logName, "Max copy size limited to: ", started);
    // The window is asked to close until it is there to take the request.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (started.Running() && !test_support::RequestWindowClose(c.title) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(started.WaitExit(), 0);
    EXPECT_EQ(test_support::ToolkitDiagnosticLines(ReadFile(errors)), std::vector<std::string>{});
    const std::string log = ReadFile(temp + "/Pivoda/" + c.logName);
    if (std::string(c.logName) == "PivodaImager.log") {
      EXPECT_NE(log.find("Exited from PivodaImager"), std::string::npos) << log;
    }
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
