/*
 * Checks the helpers that split and quote command lines, run programs and turn a tool's output
 * into one line. Several run tests use the test binary as its own child: the fixture puts a dump
 * file's name into the environment, and in the child a global object's constructor finds it,
 * writes down what arrived and exits before a test can start. The parent then reads the dump back
 * and compares. The variable has to be set after the parent's own globals are built, which setting
 * it in SetUp ensures.
 */
#include "commonlib/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/winerror.h"
#include "scratchfolder.h"
#include "toolkitdiagnostics.h"

namespace HARBIX_TEST_FILE {

namespace {

// When started with HARBIX_TEST_ARGDUMP set, this test program acts as the
// child of RunCommandLine: it writes its arguments (after the program name)
// NUL-separated to that file, its folder to the file plus ".cwd", and exits
// with the code in HARBIX_TEST_ARGDUMP_EXIT.
struct ArgDumpChild {
  ArgDumpChild() {
    const char* out = std::getenv("HARBIX_TEST_ARGDUMP");
    if (out == nullptr) return;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // The kernel ends each argument with a NUL, so what follows the first one is the argument list
    // without the program name. If there is no NUL at all, npos + 1 wraps to 0 and the whole text
    // is written.
    size_t first = all.find('\0');
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. That matters because _exit below runs no destructors.
    std::ofstream(out, std::ios::binary) << all.substr(first + 1);
    char cwd[PATH_MAX] = {};
    // Created only after the argument dump is closed, so once this file is there the dump is
    // complete.
    if (getcwd(cwd, sizeof cwd) != nullptr) std::ofstream(std::string(out) + ".cwd") << cwd;
    const char* code = std::getenv("HARBIX_TEST_ARGDUMP_EXIT");
    _exit(code ? std::atoi(code) : 0);
  }
} g_argDumpChild;

// readlink adds no terminating NUL, so the text is cut by the returned length. A failure gives an
// empty string.
std::string SelfPath() {
  char buf[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A NUL ends an item rather than separating two, so an empty argument comes back as an empty
// string. Bytes after the last NUL are dropped.
std::vector<std::string> ReadArgs(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string item;
  for (char c : all) {
    if (c == '\0') {
      args.push_back(item);
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  return args;
}

class ProcessRun : public ScratchFolderTest {
 protected:
  ProcessRun() : ScratchFolderTest("harbix-process") {}
  // The exit code variable is cleared so that the child ends with 0 unless a test asks for another
  // code.
  void SetUp() override {
    ScratchFolderTest::SetUp();
    dir_ = root_;
    dump_ = dir_ / "args";
    Env().SetEnv("HARBIX_TEST_ARGDUMP", dump_.string());
    Env().UnsetEnv("HARBIX_TEST_ARGDUMP_EXIT");
  }
  // The quotes keep a path with blanks together as one word.
  std::string Self() const { return "\"" + SelfPath() + "\""; }

  std::filesystem::path dir_;
  std::filesystem::path dump_;
};

// Backslashes are plain text unless a quote follows. Then each pair gives one backslash, and an
// odd one left over makes the quote plain text: two and a quote give one backslash and open a
// quoted part, three and a quote give a backslash and a quote. Inside quotes, a doubled quote
// stands for one.
TEST(ProcessSplit, WindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog   a\t\tb  ", {"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" \"b c\"", {"C:\\Program Files\\x.exe", "b c"}},
      {"p a\\\\b", {"p", "a\\\\b"}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p \"\"", {"p", ""}},
      {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
      {"p ab\"c d\"e", {"p", "abc de"}},
      {"p \"unclosed rest", {"p", "unclosed rest"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST_F(ProcessRun, ArgumentsWithBlanksAndQuotesArriveWhole) {
  // Starts at a value the child does not return, so the 0 below shows that the call wrote it.
  DWORD code = 77;
  std::string line = Self() + " plain \"with blank\" \"quote\\\"inside\" \"tab\there\" end\\\\";
  ASSERT_TRUE(RunCommandLine(line, nullptr, TRUE, SW_HIDE, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadArgs(dump_),
            (std::vector<std::string>{"plain", "with blank", "quote\"inside", "tab\there", "end\\\\"}));
}

// The child runs in dir_, so a touch that a shell did carry out would leave its file where the
// last loop looks. The star must arrive as a star, not as a list of file names.
TEST_F(ProcessRun, NeverPassesThroughAShell) {
  const std::vector<std::string> hostile = {"$(touch x1)", "; touch x2",  "`touch x3`",
                                            "| touch x4",  "&& touch x5", "*"};
  std::string line = Self();
  for (const std::string& h : hostile) line += " \"" + h + "\"";
  DWORD code = 99;
  ASSERT_TRUE(RunCommandLine(line, dir_.c_str(), TRUE, SW_HIDE, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadArgs(dump_), hostile);
  for (const char* name : {"x1", "x2", "x3", "x4", "x5"}) EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
}

TEST_F(ProcessRun, ExitCodeAndFolder) {
  Env().SetEnv("HARBIX_TEST_ARGDUMP_EXIT", "3");
  DWORD code = 0;
  ASSERT_TRUE(RunCommandLine(Self(), dir_.c_str(), TRUE, SW_HIDE, &code));
  EXPECT_EQ(code, 3u);
  std::ifstream cwd(dump_.string() + ".cwd");
  std::string folder;
  std::getline(cwd, folder);
  // getcwd gives a path with links resolved, so both sides are made canonical before they are
  // compared.
  EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical(dir_));
}

TEST_F(ProcessRun, WithoutWaitTheCodeIsUntouched) {
  DWORD code = 12345;
  ASSERT_TRUE(RunCommandLine(Self() + " x", nullptr, FALSE, SW_SHOWNORMAL, &code));
  // The call returns without an exit code to report, so the caller's value stays. The loop below
  // then gives the child up to 2000 times 10 ms, or 20 seconds, to finish.
  EXPECT_EQ(code, 12345u);
  // The program still runs to its end.
  for (int i = 0; i < 2000 && !std::filesystem::exists(dump_.string() + ".cwd"); ++i) usleep(10000);
  EXPECT_TRUE(std::filesystem::exists(dump_.string() + ".cwd"));
}

TEST_F(ProcessRun, MissingProgramOrFolderFails) {
  DWORD code = 5;
  // Cleared first, so that the code read below comes from the call under test.
  SetLastError(0);
  EXPECT_FALSE(RunCommandLine("/nonexistent/harbix-no-such-program a", nullptr, TRUE, 0, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(code, 5u);
  EXPECT_FALSE(RunCommandLine("harbix-no-such-program-on-path", nullptr, TRUE, 0, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(RunCommandLine(Self(), (dir_ / "missing").c_str(), TRUE, 0, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  // A line of blanks holds no program word, so there is nothing to start.
  EXPECT_FALSE(RunCommandLine("   ", nullptr, TRUE, 0, &code));
}

TEST_F(ProcessRun, ProgramFoundOnPathAndItsBackslashes) {
  DWORD code = 1;
  ASSERT_TRUE(RunCommandLine("true", nullptr, TRUE, 0, &code));
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(RunCommandLine("false", nullptr, TRUE, 0, &code));
  EXPECT_EQ(code, 1u);
  // Backslashes in the program's own path act as folder separators, while in the arguments they
  // stay as they are.
  ASSERT_TRUE(RunCommandLine("\\bin\\true", nullptr, TRUE, 0, &code));
}

// A waited-for tool's standard error is caught for the caller, on one line,
// and never reaches the program's own standard error.
TEST_F(ProcessRun, ToolMessagesAreCaughtNotPassedOn) {
  test_support::StandardErrorToFile standardError((dir_ / "stderr.txt").string());
  DWORD code = 0;
  // The old text shows that a run replaces the string and does not append to it.
  std::string messages = "earlier";
  ASSERT_TRUE(RunCommandLine("/bin/sh -c \"echo one >&2; echo >&2; echo '  two  ' >&2; exit 3\"", nullptr, TRUE, 0,
                             &code, &messages));
  EXPECT_EQ(code, 3u);
  // The empty line is dropped, the blanks around "two" are trimmed, and the rest is joined with a
  // semicolon and a blank.
  EXPECT_EQ(messages, "one; two");
  ASSERT_TRUE(RunProgram({"/bin/true"}, nullptr, TRUE, &code, &messages));
  EXPECT_EQ(messages, "");
  EXPECT_EQ(standardError.Stop(), "");
}

// A waited-for tool whose messages are caught reads nothing: a question it
// asks meets the end of its input, never an answer waiting on the
// program's own standard input.
TEST_F(ProcessRun, ToolsReadNothing) {
  int answers[2];
  ASSERT_EQ(pipe(answers), 0);
  // The answer lies ready in the pipe before the tool starts. With the writing end closed, a tool
  // that did inherit this input would read "y" at once instead of blocking.
  ASSERT_EQ(write(answers[1], "y\n", 2), 2);
  close(answers[1]);
  const int ownInput = dup(0);
  ASSERT_GE(ownInput, 0);
  ASSERT_EQ(dup2(answers[0], 0), 0);
  close(answers[0]);
  DWORD code = 1;
  std::string messages;
  const BOOL ran = RunCommandLine(
      "/bin/sh -c \"if read answer; then echo \"\"read '$answer'\"\" >&2; else echo nothing read >&2; fi\"", nullptr,
      TRUE, 0, &code, &messages);
  // Put back before the first check on the result, because a failing ASSERT leaves the function
  // and would keep the pipe as standard input for later tests.
  dup2(ownInput, 0);
  close(ownInput);
  ASSERT_TRUE(ran);
  EXPECT_EQ(messages, "nothing read");
  EXPECT_EQ(code, 0u);
}

// In the last case the two-byte character fills bytes 1000 and 1001. The line ends before it, at
// 999, so no half character is left.
TEST(ProcessToolMessages, OneLine) {
  const struct Case {
    std::string output, line;
  } cases[] = {
      {"", ""},
      {"\n \n\t\n", ""},
      {"puttygen: unable to load file `k.ppk': not a recognised key file format\n",
       "puttygen: unable to load file `k.ppk': not a recognised key file format"},
      {"error loading\r\n\r\nunable to load file\r\n", "error loading; unable to load file"},
      {std::string(999, 'x') + "\xC3\xA9 more", std::string(999, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(ToolMessagesLine(c.output), c.line) << c.output;
  EXPECT_EQ(WithToolMessages("Unable to convert 'k'", ""), "Unable to convert 'k'");
  EXPECT_EQ(WithToolMessages("Unable to convert 'k'", "bad key"), "Unable to convert 'k' (bad key)");
}

TEST(ProcessRunning, FindsItself) {
  EXPECT_TRUE(IsProcessRunning(SelfPath()));
  EXPECT_FALSE(IsProcessRunning("/nonexistent/harbix-program"));
}

}  // namespace

namespace {

// Quoting and then splitting must give back the same text. The words on both sides show that an
// argument neither breaks apart nor swallows its neighbour, as one ending in a backslash would if
// that backslash escaped its closing quote. The empty argument must still count as a word.
TEST(ProcessCommandLine, QuotedArgumentsSplitBackExactly) {
  const char* cases[] = {
      "",          "plain", "two words", "a\"quote", "trailing\\", "\\\\server\\share\\", "back\\\"slash-quote",
      "tab\there", "\"\"",  "end\\\\\""};
  for (const char* arg : cases) {
    std::vector<std::string> words = SplitCommandLine("prog " + QuoteCommandLineArgument(arg) + " next");
    ASSERT_EQ(words.size(), 3u) << arg;
    EXPECT_EQ(words[1], arg);
    EXPECT_EQ(words[2], "next");
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
