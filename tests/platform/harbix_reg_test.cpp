#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testpaths.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "otheruser.h"
#include "platform/registry.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test has its own store folder. The tool runs from a copy in a folder
// of the suite that every user can enter, so that it also runs as the user
// 65534 wherever the build tree lies.
class HarbixReg : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    toolDir_ = MakeOtherUserFolder("harbixreg-tool", &unreachable_);
    program_ = toolDir_.empty() ? std::string() : CopyProgramTo(HARBIX_REG_PATH, toolDir_);
    if (program_.empty()) {
      program_ = HARBIX_REG_PATH;
      if (unreachable_.empty()) unreachable_ = "the tool could not be copied into a folder every user can enter";
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!toolDir_.empty()) fs::remove_all(toolDir_, ec);
  }

  void SetUp() override {
    std::string why;
    dir_ = MakeOtherUserFolder("harbixreg", &why);
    ASSERT_FALSE(dir_.empty());
    if (unreachable_.empty()) unreachable_ = why;
    store_ = dir_ + "/store";
    ASSERT_EQ(mkdir(store_.c_str(), 0755), 0);
    env_.Set("HARBIX_REGISTRY_DIR", store_);
  }
  void TearDown() override {
    env_.Restore();
    chmod(store_.c_str(), 0700);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the tool with `args`, `input` on its standard input; as the user
  // 65534 when `otherUser` is set (exit 122: the user could not be taken;
  // 123: that user may not run the tool).
  // With `watchdog` (seconds), a tool still running then is killed (exit
  // status -2): a hang, seen as a failure rather than a stuck suite.
  Result Run(const std::vector<std::string>& args, const std::string& input = "", bool otherUser = false,
             int watchdog = 0) {
    const std::string in = dir_ + "/in", out = dir_ + "/out", err = dir_ + "/err";
    std::ofstream(in) << input;
    const pid_t pid = fork();
    if (pid == 0) {
      const int fdIn = open(in.c_str(), O_RDONLY);
      const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(120);
      if (fchmod(fdOut, 0666) != 0 || fchmod(fdErr, 0666) != 0) _exit(121);
      dup2(fdIn, 0);
      dup2(fdOut, 1);
      dup2(fdErr, 2);
      if (otherUser && !BecomeOtherUser()) _exit(122);
      if (access(program_.c_str(), X_OK) != 0) _exit(123);
      std::vector<char*> argv;
      std::string program = program_;
      argv.push_back(program.data());
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    bool killed = false;
    if (watchdog > 0) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(watchdog);
      while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
          kill(pid, SIGKILL);
          killed = true;
          waitpid(pid, &status, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } else {
      waitpid(pid, &status, 0);
    }
    Result r;
    r.status = killed ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }

  // Why the tests as the user 65534 cannot run here; empty when they can.
  std::string OtherUserMissing(const Result& probe) const {
    if (probe.status == 122) return "cannot switch to the user 65534 here";
    if (probe.status == 123) return "the user 65534 may not run " + program_;
    return {};
  }

  static std::vector<BYTE> Bytes(HKEY root, const char* path, const char* name, DWORD* type) {
    HKEY key = nullptr;
    std::vector<BYTE> data(256);
    DWORD size = static_cast<DWORD>(data.size());
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    const LONG rc = RegQueryValueEx(key, name, nullptr, type, data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return {};
    data.resize(size);
    return data;
  }

  std::string dir_, store_;
  ScopedEnvironmentVariables env_;
  static std::string toolDir_, program_, unreachable_;
};

std::string HarbixReg::toolDir_;
std::string HarbixReg::program_;
std::string HarbixReg::unreachable_;

constexpr const char* kClient = "HKCU\\Software\\Trevalo\\Harbix\\HarbixClient";
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.\n";
constexpr const char* kDone = "The operation completed successfully.\n";

TEST_F(HarbixReg, QueryShowsAStoredSetting) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Software\\Trevalo\\Harbix\\HarbixClient", &key), ERROR_SUCCESS);
  const DWORD five = 5;
  ASSERT_EQ(RegSetValueEx(key, "MaxConcurrentTerms", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);

  const Result r = Run({"query", kClient, "/v", "MaxConcurrentTerms"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\nHKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\n"
            "    MaxConcurrentTerms    REG_DWORD    0x5\n\n");
  EXPECT_EQ(r.err, "");

  // Long root names and any case are accepted; the path shows as typed.
  EXPECT_EQ(
      Run({"QUERY", "hkey_current_user\\software\\trevalo\\harbix\\harbixclient", "/V", "MaxConcurrentTerms"}).out,
      "\nHKEY_CURRENT_USER\\software\\trevalo\\harbix\\harbixclient\n"
      "    MaxConcurrentTerms    REG_DWORD    0x5\n\n");
}

TEST_F(HarbixReg, AddStoresEachTypeAndQueryShowsIt) {
  struct Case {
    const char* type;
    const char* data;
    DWORD storedType;
    std::vector<BYTE> stored;
    const char* shown;
  } cases[] = {
      {"REG_SZ", "two words", REG_SZ, {'t', 'w', 'o', ' ', 'w', 'o', 'r', 'd', 's', 0}, "two words"},
      {"REG_EXPAND_SZ", "%TEMP%\\x", REG_EXPAND_SZ, {'%', 'T', 'E', 'M', 'P', '%', '\\', 'x', 0}, "%TEMP%\\x"},
      {"REG_MULTI_SZ", "a\\0bc", REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}, "a\\0bc"},
      {"REG_DWORD", "255", REG_DWORD, {0xFF, 0, 0, 0}, "0xff"},
      {"REG_DWORD", "0x10", REG_DWORD, {0x10, 0, 0, 0}, "0x10"},
      {"REG_QWORD", "4294967296", REG_QWORD, {0, 0, 0, 0, 1, 0, 0, 0}, "0x100000000"},
      {"REG_BINARY", "00ff1A", REG_BINARY, {0x00, 0xFF, 0x1A}, "00FF1A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.data);
    const Result add = Run({"add", "HKLM\\Software\\Types", "/v", "V", "/t", c.type, "/d", c.data, "/f"});
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(add.out, kDone);
    DWORD type = 0;
    EXPECT_EQ(Bytes(HKEY_LOCAL_MACHINE, "Software\\Types", "V", &type), c.stored);
    EXPECT_EQ(type, c.storedType);
    EXPECT_EQ(Run({"query", "HKLM\\Software\\Types", "/v", "V"}).out,
              std::string("\nHKEY_LOCAL_MACHINE\\Software\\Types\n    V    ") + c.type + "    " + c.shown + "\n\n");
  }

  // Data that does not fit the type is refused and nothing is written.
  for (const char* bad : {"0x1ffffffff", "12ab", "-1"}) {
    const Result r = Run({"add", "HKLM\\Software\\Types", "/v", "Bad", "/t", "REG_DWORD", "/d", bad, "/f"});
    EXPECT_EQ(r.status, 1) << bad;
    EXPECT_NE(r.err.find("ERROR:"), std::string::npos);
  }
  EXPECT_EQ(Run({"add", "HKLM\\Software\\Types", "/v", "Bad", "/t", "REG_BINARY", "/d", "abc"}).status, 1);
  EXPECT_EQ(Run({"add", "HKLM\\Software\\Types", "/v", "Bad", "/t", "REG_WHAT"}).status, 1);
  EXPECT_EQ(Run({"query", "HKLM\\Software\\Types", "/v", "Bad"}).err, kNotFound);
}

// Each run of the tool ends normally and leaves what it wrote in the store
// file itself, not only in the store's journal: a copy of the file alone
// (as a backup takes it) holds every value, in the user's store and in the
// machine's.
TEST_F(HarbixReg, ANormalEndLeavesEveryValueInTheStoreFile) {
  constexpr int kRuns = 5;
  const std::string copy = dir_ + "/copy";
  ASSERT_EQ(mkdir(copy.c_str(), 0700), 0);
  const std::string roots[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
  std::string listed;
  for (int i = 0; i < kRuns; ++i)
    listed += "    Value" + std::to_string(i) + "    REG_SZ    data " + std::to_string(i) + "\n";
  for (const std::string& root : roots) {
    for (int i = 0; i < kRuns; ++i) {
      const Result add =
          Run({"add", root + "\\Software\\Kept", "/v", "Value" + std::to_string(i), "/d", "data " + std::to_string(i)});
      ASSERT_EQ(add.status, 0) << root << ": " << add.err;
    }
    const std::string file = "/" + root + ".db";
    std::error_code ec;
    EXPECT_EQ(fs::file_size(store_ + file + "-wal", ec), 0u) << root << ": the journal still holds writes";
    fs::copy_file(store_ + file, copy + file, ec);
    ASSERT_FALSE(ec) << root << ": " << ec.message();
  }
  env_.Set("HARBIX_REGISTRY_DIR", copy);
  for (const std::string& root : roots) {
    const Result query = Run({"query", root + "\\Software\\Kept"});
    EXPECT_EQ(query.status, 0) << root << ": " << query.err;
    EXPECT_EQ(query.out, "\n" + root + "\\Software\\Kept\n" + listed + "\n");
  }
}

TEST_F(HarbixReg, QueryKeyListsValuesThenSubKeys) {
  ASSERT_EQ(Run({"add", kClient, "/v", "ServerHostName", "/d", "fleet"}).status, 0);
  ASSERT_EQ(Run({"add", kClient, "/ve", "/d", "dflt"}).status, 0);
  ASSERT_EQ(Run({"add", std::string(kClient) + "\\zeta"}).status, 0);
  ASSERT_EQ(Run({"add", std::string(kClient) + "\\Alpha", "/v", "n", "/t", "REG_DWORD", "/d", "1"}).status, 0);

  EXPECT_EQ(Run({"query", kClient}).out,
            "\nHKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\n"
            "    ServerHostName    REG_SZ    fleet\n"
            "    (Default)    REG_SZ    dflt\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\\Alpha\n"
            "HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\\zeta\n");
  EXPECT_EQ(Run({"query", "HKCU\\Software\\Trevalo\\Harbix", "/s"}).out,
            "\nHKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\n"
            "    ServerHostName    REG_SZ    fleet\n"
            "    (Default)    REG_SZ    dflt\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\\Alpha\n"
            "    n    REG_DWORD    0x1\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\\zeta\n"
            "\n");
  EXPECT_EQ(Run({"query", std::string(kClient) + "\\zeta", "/ve"}).out,
            "\nHKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\\zeta\n"
            "    (Default)    REG_SZ    (value not set)\n\n");
}

TEST_F(HarbixReg, ErrorsAndTheirTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"query", "HKCU\\Software\\Missing"}, kNotFound},
      {{"query", "HKCU", "/v", "Missing"}, kNotFound},
      {{"delete", "HKCU\\Software\\Missing", "/f"}, kNotFound},
      {{"delete", "HKCU", "/v", "Missing", "/f"}, kNotFound},
      {{"query", "HKXX\\Software"}, "ERROR: Invalid key name.\nType \"harbix-reg query /?\" for usage.\n"},
      // One backslash after the root: the path below it never starts
      // with one.
      {{"add", "HKCU\\\\Software\\X", "/f"}, "ERROR: Invalid key name.\nType \"harbix-reg add /?\" for usage.\n"},
      {{"query", "HKCU\\\\Software"}, "ERROR: Invalid key name.\nType \"harbix-reg query /?\" for usage.\n"},
      {{"delete", "\\\\.\\HKCU\\\\Software", "/f"},
       "ERROR: Invalid key name.\nType \"harbix-reg delete /?\" for usage.\n"},
      {{"query", "HKCU", "/bogus"}, "ERROR: Invalid syntax.\nType \"harbix-reg QUERY /?\" for usage.\n"},
      {{"add"}, "ERROR: Invalid syntax.\nType \"harbix-reg ADD /?\" for usage.\n"},
      {{"add", "HKCU\\X", "/v"}, "ERROR: Invalid syntax.\nType \"harbix-reg ADD /?\" for usage.\n"},
      {{"delete", "HKCU", "/f"}, "ERROR: Invalid key name.\n"},
      {{"query", "\\\\faraway\\HKLM\\Software"},
       "ERROR: The remote registry is not available: only this computer's registry can be used.\n"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args.size();
    EXPECT_EQ(r.out, "");
  }
}

// Its output going to a reader that is gone (a closed pipe), the tool ends
// with an error that says so rather than being killed by SIGPIPE; the change
// is made. Output larger than a buffer fails while the tool still writes.
TEST_F(HarbixReg, AClosedOutputIsAnErrorNotTheEnd) {
  ASSERT_EQ(Run({"add", "HKCU\\Software\\Large", "/v", "x", "/d", std::string(100000, 'v'), "/f"}).status, 0);
  const std::vector<std::vector<std::string>> runs = {
      {"add", "HKCU\\Software\\Pipe", "/v", "x", "/d", "1", "/f"},
      {"query", "HKCU\\Software\\Large", "/v", "x"},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0]);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string err = dir_ + "/err";
    std::vector<char*> argv = {const_cast<char*>(program_.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGPIPE, SIG_DFL);
      close(fds[0]);
      const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fdErr < 0) _exit(120);
      dup2(fds[1], 1);
      dup2(fdErr, 2);
      execv(program_.c_str(), argv.data());
      _exit(127);
    }
    close(fds[0]);
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadAll(err), "ERROR: The output could not be written (Broken pipe).\n");
  }
  EXPECT_EQ(Run({"query", "HKCU\\Software\\Pipe", "/v", "x"}).status, 0);
}

TEST_F(HarbixReg, AccessDeniedOnTheMachineStore) {
  ASSERT_EQ(Run({"add", "HKLM\\Software\\Trevalo\\Harbix", "/v", "NoLibSSH2", "/t", "REG_DWORD", "/d", "1"}).status, 0);
  const bool other = geteuid() == 0;
  if (other && !unreachable_.empty()) GTEST_SKIP() << unreachable_;
  if (!other) {
    chmod((store_ + "/HKEY_LOCAL_MACHINE.db").c_str(), 0444);
    chmod(store_.c_str(), 0555);
  }
  const Result read = Run({"query", "HKLM\\Software\\Trevalo\\Harbix", "/v", "NoLibSSH2"}, "", other);
  if (!OtherUserMissing(read).empty()) GTEST_SKIP() << OtherUserMissing(read);
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_NE(read.out.find("NoLibSSH2    REG_DWORD    0x1"), std::string::npos);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", "HKLM\\Software\\Trevalo\\Harbix", "/v", "NoLibSSH2", "/t", "REG_DWORD", "/d",
                                 "0", "/f"},
        std::vector<std::string>{"add", "HKLM\\Software\\New"},
        std::vector<std::string>{"delete", "HKLM\\Software\\Trevalo", "/f"}}) {
    const Result r = Run(args, "", other);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Access is denied.\n");
  }
  chmod(store_.c_str(), 0755);
  DWORD type = 0;
  EXPECT_EQ(Bytes(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix", "NoLibSSH2", &type),
            (std::vector<BYTE>{1, 0, 0, 0}));
}

// A store the user 65534 may not reach is refused (5), never read as an
// empty store: a folder, or a folder above it, that user may not enter. Only
// a store that truly is not there reads as empty. Each case asks for a secret
// and a shared value of the machine store and a value of the user's store
// (root's here, so refused wherever it is reached).
TEST_F(HarbixReg, AStoreTheUserMayNotReachIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  const std::string main = "HKLM\\Software\\Trevalo\\Harbix";
  const std::string own = "HKCU\\Software\\Trevalo\\Harbix";
  constexpr mode_t kAbsent = 0, kFile = 1;
  struct Case {
    const char* what;
    mode_t parent;             // of the folder above the store folder (kAbsent, kFile, or a mode)
    mode_t folder;             // of the store folder
    int secret, shared, user;  // what 65534 gets: 0 the value, 2 none, 5 refused
  };
  const Case cases[] = {
      {"folder 0755", 0755, 0755, 5, 0, 5},
      {"folder 0711", 0755, 0711, 5, 0, 5},
      {"folder 0700", 0755, 0700, 5, 5, 5},
      {"folder 0744 (read, no search)", 0755, 0744, 5, 5, 5},
      {"parent 0700", 0700, 0755, 5, 5, 5},
      {"folder absent", 0755, kAbsent, 2, 2, 2},
      {"parent absent", kAbsent, kAbsent, 2, 2, 2},
      {"a file in place of the folder", 0755, kFile, 5, 5, 5},
      {"a file in place of the parent", kFile, kAbsent, 5, 5, 5},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string parent = dir_ + "/case" + std::to_string(++n);
    const std::string folder = parent + "/registry";
    env_.Set("HARBIX_REGISTRY_DIR", folder);
    if (c.parent == kFile) {
      std::ofstream(parent) << "not a folder";
    } else if (c.parent != kAbsent) {
      ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
      if (c.folder == kFile) {
        std::ofstream(folder) << "not a folder";
      } else if (c.folder != kAbsent) {
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        for (const char* name : {"ExpertModePassword", "StoredValueDesKey"})
          ASSERT_EQ(Run({"add", main, "/v", name, "/d", std::string("root-") + name, "/f"}).status, 0);
        ASSERT_EQ(Run({"add", own, "/v", "ClientCertPassword", "/d", "root-own", "/f"}).status, 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folder), 0);
      }
      ASSERT_EQ(chmod(parent.c_str(), c.parent), 0);
    }
    const struct {
      const char* what;
      std::string key;
      const char* name;
      int wanted;
    } reads[] = {{"secret", main, "ExpertModePassword", c.secret},
                 {"shared", main, "StoredValueDesKey", c.shared},
                 {"user's", own, "ClientCertPassword", c.user}};
    for (const auto& read : reads) {
      SCOPED_TRACE(read.what);
      const Result r = Run({"query", read.key, "/v", read.name}, "", true);
      if (!OtherUserMissing(r).empty()) GTEST_SKIP() << OtherUserMissing(r);
      switch (read.wanted) {
        case 0:
          EXPECT_EQ(r.status, 0) << r.err;
          EXPECT_NE(r.out.find(std::string("REG_SZ    root-") + read.name), std::string::npos) << r.out;
          break;
        case 2:
          EXPECT_EQ(r.status, 1);
          EXPECT_EQ(r.err, kNotFound);
          break;
        default:
          EXPECT_EQ(r.status, 1);
          EXPECT_EQ(r.err, "ERROR: Access is denied.\n");
          EXPECT_EQ(r.out, "");
      }
    }
    // Nothing is made where the user may not reach, nor where they may not
    // make the store.
    const Result w = Run({"add", main, "/v", "Other", "/d", "x", "/f"}, "", true);
    EXPECT_EQ(w.status, 1) << w.out;
    EXPECT_EQ(w.err, "ERROR: Access is denied.\n");
    if (c.parent != kFile && c.parent != kAbsent) chmod(parent.c_str(), 0755);
    if (c.folder != kFile && c.folder != kAbsent) chmod(folder.c_str(), 0755);
  }
  env_.Set("HARBIX_REGISTRY_DIR", store_);
}

TEST_F(HarbixReg, OverwriteAndDeleteAskUnlessForced) {
  ASSERT_EQ(Run({"add", kClient, "/v", "LastLogin", "/d", "first"}).status, 0);
  Result r = Run({"add", kClient, "/v", "LastLogin", "/d", "second"}, "n\n");
  EXPECT_EQ(r.out, "Value LastLogin exists, overwrite (Yes/No)? The operation was canceled by the user.\n");
  EXPECT_EQ(r.status, 1);
  r = Run({"add", kClient, "/v", "LastLogin", "/d", "second"}, "yes\n");
  EXPECT_EQ(r.status, 0);
  DWORD type = 0;
  EXPECT_EQ(Bytes(HKEY_CURRENT_USER, "Software\\Trevalo\\Harbix\\HarbixClient", "LastLogin", &type).size(), 7u);

  r = Run({"delete", kClient, "/v", "LastLogin"}, "no\n");
  EXPECT_EQ(r.out, "Delete the registry value LastLogin (Yes/No)? The operation was canceled by the user.\n");
  EXPECT_FALSE(Bytes(HKEY_CURRENT_USER, "Software\\Trevalo\\Harbix\\HarbixClient", "LastLogin", &type).empty());
  r = Run({"delete", kClient, "/v", "LastLogin"}, "y\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Bytes(HKEY_CURRENT_USER, "Software\\Trevalo\\Harbix\\HarbixClient", "LastLogin", &type).empty());

  // /va empties the key and keeps its sub-keys; a key is deleted with its tree.
  ASSERT_EQ(Run({"add", kClient, "/v", "a", "/d", "1"}).status, 0);
  ASSERT_EQ(Run({"add", kClient, "/v", "b", "/d", "2"}).status, 0);
  ASSERT_EQ(Run({"add", std::string(kClient) + "\\Sub\\Deeper", "/v", "c", "/d", "3"}).status, 0);
  EXPECT_EQ(Run({"delete", kClient, "/va", "/f"}).out, kDone);
  EXPECT_EQ(Run({"query", kClient}).out, "\nHKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient\\Sub\n");
  r = Run({"delete", "HKCU\\Software\\Trevalo\\Harbix"}, "y\n");
  EXPECT_EQ(r.out, "Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix (Yes/No)? " +
                       std::string(kDone));
  EXPECT_EQ(Run({"query", "HKCU\\Software\\Trevalo"}).out, "\n");
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A store file whose values table is damaged: the keys still list, every
// read of a value fails. A query of a key reports the damage and fails; a
// query of the whole tree (/s) says so before it lists anything.
TEST_F(HarbixReg, ADamagedStoreIsReported) {
  ASSERT_EQ(Run({"add", "HKLM\\Software\\Damaged\\A", "/v", "one", "/d", "1"}).status, 0);
  ASSERT_EQ(Run({"add", "HKLM\\Software\\Damaged\\B", "/v", "two", "/d", "2"}).status, 0);
  const std::string file = store_ + "/HKEY_LOCAL_MACHINE.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master "
                               "WHERE name='vals'",
                               -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  const long page = sqlite3_column_int64(st, 0), pageSize = sqlite3_column_int64(st, 1);
  sqlite3_finalize(st);
  sqlite3_close(db);
  ASSERT_GT(page, 1);
  const std::string garbage(static_cast<std::size_t>(pageSize), '\xFF');
  const int fd = open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, garbage.data(), garbage.size(), (page - 1) * pageSize), pageSize);
  close(fd);

  const std::string damaged = "ERROR: The registry store is damaged.\n";
  // The listing of a whole tree checks the store's structure first: it
  // shows none of a store it cannot trust.
  Result r = Run({"query", "HKLM\\Software\\Damaged", "/s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, damaged);
  EXPECT_EQ(r.out, "");
  r = Run({"query", "HKLM\\Software\\Damaged\\A"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, damaged);
  r = Run({"delete", "HKLM\\Software\\Damaged\\A", "/va", "/f"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, damaged);
}

// Runs `sql` on a store file with a connection of its own, as an older
// version of the store would have written it.
int ExecOnStore(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open(file.c_str(), &db);
  if (rc == SQLITE_OK) {
    // The store's name order; plain ASCII folding is enough for these names.
    sqlite3_create_collation(
        db, "REGNAME", SQLITE_UTF8, nullptr, [](void*, int n1, const void* a, int n2, const void* b) {
          const int c = strncasecmp(static_cast<const char*>(a), static_cast<const char*>(b), std::min(n1, n2));
          return c != 0 ? c : n1 - n2;
        });
    sqlite3_busy_timeout(db, 5000);
    rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
  return rc;
}

// Names up to the system's limits list whole, however many bytes they
// take; longer ones are refused when they would be created.
TEST_F(HarbixReg, LongNamesListAndDeleteWhole) {
  const std::string euro = "\xE2\x82\xAC";
  const std::string longValue = Repeat(euro, 16383), longKey = Repeat(euro, 255);
  const std::string key = "HKCU\\Software\\Long";
  ASSERT_EQ(Run({"add", key, "/v", longValue, "/d", "x"}).status, 0);
  ASSERT_EQ(Run({"add", key, "/v", "after", "/d", "y"}).status, 0);
  ASSERT_EQ(Run({"add", key + "\\" + longKey, "/v", longValue, "/d", "z"}).status, 0);
  ASSERT_EQ(Run({"add", key + "\\zz"}).status, 0);

  Result r = Run({"query", key, "/s"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\nHKEY_CURRENT_USER\\Software\\Long\n"
            "    " +
                longValue +
                "    REG_SZ    x\n"
                "    after    REG_SZ    y\n"
                "\n"
                "HKEY_CURRENT_USER\\Software\\Long\\zz\n"
                "\n"
                "HKEY_CURRENT_USER\\Software\\Long\\" +
                longKey +
                "\n"
                "    " +
                longValue +
                "    REG_SZ    z\n"
                "\n");

  r = Run({"delete", key, "/va", "/f"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = Run({"query", key});
  EXPECT_EQ(r.out, "\nHKEY_CURRENT_USER\\Software\\Long\\zz\nHKEY_CURRENT_USER\\Software\\Long\\" + longKey + "\n");
  r = Run({"delete", key, "/f"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Run({"query", key}).err, kNotFound);

  // Names beyond the limits, from a store written before they were checked.
  ASSERT_EQ(Run({"add", key}).status, 0);
  const std::string tooLongKey = Repeat("K", 1100), tooLongValue = Repeat("V", 20000);
  ASSERT_EQ(ExecOnStore(store_ + "/HKEY_CURRENT_USER.db",
                        "INSERT INTO keys(parent, name) SELECT id, '" + tooLongKey +
                            "' FROM keys WHERE name='Long';"
                            "INSERT INTO keys(parent, name) SELECT id, 'leaf' FROM keys WHERE name='" +
                            tooLongKey +
                            "';"
                            "INSERT INTO vals(key, name, type, data) SELECT id, '" +
                            tooLongValue + "', 3, CAST('w' AS BLOB) FROM keys WHERE name='" + tooLongKey + "';"),
            SQLITE_OK);
  r = Run({"query", key, "/s"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\nHKEY_CURRENT_USER\\Software\\Long\n\n"
            "HKEY_CURRENT_USER\\Software\\Long\\" +
                tooLongKey +
                "\n"
                "    " +
                tooLongValue +
                "    REG_BINARY    77\n"
                "\n"
                "HKEY_CURRENT_USER\\Software\\Long\\" +
                tooLongKey +
                "\\leaf\n"
                "\n");
  r = Run({"delete", key, "/f"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kDone);
  EXPECT_EQ(Run({"query", key}).err, kNotFound);

  const std::string refused = "ERROR: The parameter is incorrect.\n";
  r = Run({"add", key + "\\" + Repeat("k", 256)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, refused);
  r = Run({"add", key, "/v", Repeat("v", 16384), "/d", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, refused);
}

// The marks of the settings catalogue, as a program holding it leaves them
// in the machine store.
void MarkDatabasePasswordsSecret() {
  RegMarkSecretValues(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix\\HarbixSvc", "HarbixDB.*.Pwd");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix\\HarbixSvc", &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// The tool follows the marks the store keeps, as well as the catalogue's.
TEST_F(HarbixReg, SecretValuesFollowTheStoredMarks) {
  MarkDatabasePasswordsSecret();
  const std::string svc = "HKLM\\Software\\Trevalo\\Harbix\\HarbixSvc";
  ASSERT_EQ(Run({"add", svc, "/v", "HarbixDB.prod.User", "/d", "svc"}).status, 0);
  ASSERT_EQ(Run({"add", svc, "/v", "HarbixDB.prod.Pwd", "/d", "pw-Q4x9"}).status, 0);
  EXPECT_EQ(Run({"query", svc, "/v", "HarbixDB.prod.Pwd"}).out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Trevalo\\Harbix\\HarbixSvc\n"
            "    HarbixDB.prod.Pwd    REG_SZ    pw-Q4x9\n\n");
  const std::string clear = ReadAll(store_ + "/HKEY_LOCAL_MACHINE.db") + ReadAll(store_ + "/HKEY_LOCAL_MACHINE.db-wal");
  EXPECT_EQ(clear.find("pw-Q4x9"), std::string::npos);
  EXPECT_NE(clear.find("HarbixDB.prod.Pwd"), std::string::npos);
  const std::string secrets = store_ + "/HKEY_LOCAL_MACHINE.secrets.db";
  EXPECT_NE((ReadAll(secrets) + ReadAll(secrets + "-wal")).find("pw-Q4x9"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(secrets.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The values the settings catalogue keeps secret, written by the tool on a
// fresh machine store that no console has opened: each is secret from its
// first write. The plaintext reaches neither the store every user reads nor
// its journal, only the secrets file; the owner reads it, another user is
// refused. Under HKCU the value stays in the user's private store.
TEST_F(HarbixReg, CatalogueSecretsAreSecretFromTheFirstWrite) {
  struct Case {
    const char* key;
    const char* name;
    const char* data;
  };
  const Case cases[] = {
      {"HKLM\\Software\\Trevalo\\Harbix", "ClientCertPassword", "cert-phrase-Xk3"},
      {"HKLM\\Software\\Trevalo\\Harbix", "ExpertModePassword", "expert-Pw-7Zq"},
      {"HKLM\\Software\\Trevalo\\Harbix", "TerminalDefaultRootPassword", "root-Pw-2Lm"},
      {"HKLM\\Software\\Trevalo\\Harbix\\HarbixClient", "ProxyPassword", "proxy-Pw-9Rt"},
      {"HKLM\\Software\\Trevalo\\Harbix\\HarbixSvc", "HarbixDBPwd", "db-Pw-4Hs"},
      {"HKLM\\Software\\Trevalo\\Harbix\\HarbixSvc", "HarbixDB.prod.Pwd", "named-db-Pw-8Wc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Run({"add", c.key, "/v", c.name, "/d", c.data, "/f"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string full = std::string("HKEY_LOCAL_MACHINE") + (c.key + 4);
    EXPECT_EQ(Run({"query", c.key, "/v", c.name}).out,
              "\n" + full + "\n    " + c.name + "    REG_SZ    " + c.data + "\n\n");
  }
  const std::string db = store_ + "/HKEY_LOCAL_MACHINE.db", secrets = store_ + "/HKEY_LOCAL_MACHINE.secrets.db";
  const std::string shared = ReadAll(db) + ReadAll(db + "-wal");
  const std::string kept = ReadAll(secrets) + ReadAll(secrets + "-wal");
  for (const Case& c : cases) {
    EXPECT_EQ(shared.find(c.data), std::string::npos) << c.name;
    EXPECT_NE(kept.find(c.data), std::string::npos) << c.name;
  }
  ASSERT_EQ(Run({"add", "HKCU\\Software\\Trevalo\\Harbix", "/v", "ClientCertPassword", "/d", "user-phrase-5Tn"}).status,
            0);
  struct stat st;
  ASSERT_EQ(stat((store_ + "/HKEY_CURRENT_USER.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Run({"query", c.key, "/v", c.name}, "", true);
    if (!OtherUserMissing(r).empty()) GTEST_SKIP() << OtherUserMissing(r);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: Access is denied.\n");
    EXPECT_EQ(r.out, "");
  }
  Result r = Run({"query", "HKCU\\Software\\Trevalo\\Harbix", "/v", "ClientCertPassword"}, "", true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: Access is denied.\n");
}

// A store file that lost its end: the owner's writes are refused with the
// damage named, and leave the file as it is.
TEST_F(HarbixReg, AWriteToACutStoreFails) {
  ASSERT_EQ(Run({"add", "HKLM\\Software\\Cut", "/v", "one", "/d", "1"}).status, 0);
  const std::string file = store_ + "/HKEY_LOCAL_MACHINE.db";
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  ASSERT_GT(st.st_size, 100);
  ASSERT_EQ(truncate(file.c_str(), st.st_size - 100), 0);

  const std::string damaged = "ERROR: The registry store is damaged.\n";
  const std::vector<std::vector<std::string>> writes = {
      {"add", "HKLM\\Software\\Cut", "/v", "two", "/d", "2", "/f"},
      {"add", "HKLM\\Software\\Cut", "/v", "one", "/d", "3", "/f"},
      {"add", "HKLM\\Software\\Cut\\New"},
      {"delete", "HKLM\\Software\\Cut", "/v", "one", "/f"},
      {"delete", "HKLM\\Software\\Cut", "/f"},
  };
  for (const auto& args : writes) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, damaged);
    EXPECT_EQ(r.out, "");
  }
  struct stat after;
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, st.st_size - 100);
}

// A store file whose header names a version or format that SQLite never
// writes (the version that may write it or read it above 2, the schema
// format above 4) is damaged like any other header damage: every read
// (owner and the user 65534) and every write says so, and the file stays
// as it is.
TEST_F(HarbixReg, AnUnknownVersionInTheHeaderIsDamage) {
  const struct {
    const char* what;
    long at;
    unsigned char to;
  } cases[] = {
      {"write version 3", 18, 3},
      {"read version 3", 19, 3},
      {"schema format 5", 47, 5},
  };
  ASSERT_EQ(Run({"add", "HKLM\\Software\\Header", "/v", "one", "/d", "1"}).status, 0);
  const std::string file = store_ + "/HKEY_LOCAL_MACHINE.db";
  const std::string whole = ReadAll(file);
  ASSERT_GT(whole.size(), 100u);
  ASSERT_EQ(ReadAll(file + "-wal"), "");
  const std::string damaged = "ERROR: The registry store is damaged.\n";
  const std::vector<std::pair<std::vector<std::string>, bool>> runs = {
      {{"query", "HKLM\\Software\\Header"}, false},
      {{"query", "HKLM\\Software\\Header"}, true},
      {{"add", "HKLM\\Software\\Header", "/v", "two", "/d", "2", "/f"}, false},
      {{"add", "HKLM\\Software\\Header\\New"}, false},
      {{"delete", "HKLM\\Software\\Header", "/v", "one", "/f"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = whole;
    bytes[static_cast<std::size_t>(c.at)] = static_cast<char>(c.to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    for (const auto& [args, otherUser] : runs) {
      std::string line = otherUser ? "(65534) " : "";
      for (const std::string& a : args) line += a + " ";
      SCOPED_TRACE(line);
      const Result r = Run(args, "", otherUser);
      if (otherUser && !OtherUserMissing(r).empty()) continue;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, damaged);
    }
    EXPECT_TRUE(ReadAll(file) == bytes) << "the file changed";
    EXPECT_EQ(ReadAll(file + "-wal"), "");
  }
}

// The pages of the b-tree `name` of a store file whose header says `type`
// ("leaf" or "internal"), in their order in the file.
std::vector<long> PagesOf(const std::string& file, const char* name, const char* type) {
  std::vector<long> pages;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name=?1 AND pagetype=?2 ORDER BY pageno", -1, &st,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 2, type, -1, SQLITE_STATIC);
      while (sqlite3_step(st) == SQLITE_ROW) pages.push_back(static_cast<long>(sqlite3_column_int64(st, 0)));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return pages;
}

// A store of 400 values in one key, damaged in one of several ways that a
// read of the key meets: every query of it, as the owner and as another
// user, says that the store is damaged and fails; every write in the key
// (a value added, one deleted, a sub-key made), each by a fresh process
// that has not read the damage, fails the same way and leaves the file as
// it was.
TEST_F(HarbixReg, ADamagedStoreTakesNoWrite) {
  const std::string key = "HKLM\\Software\\Damage";
  {
    HKEY hk = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Damage", &hk), ERROR_SUCCESS);
    for (int i = 0; i < 400; ++i) {
      const std::string name = "value" + std::to_string(1000 + i), data = "data-" + name + "-" + Repeat("x", 40);
      ASSERT_EQ(RegSetValueEx(hk, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              static_cast<DWORD>(data.size() + 1)),
                ERROR_SUCCESS);
    }
    RegCloseKey(hk);
    ASSERT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  }
  // The tool's first opening keeps the catalogue's marks in the store.
  ASSERT_EQ(Run({"query", key, "/v", "value1000"}).status, 0);
  const std::string file = store_ + "/HKEY_LOCAL_MACHINE.db";
  const long pageSize = 4096;
  const std::vector<long> leaves = PagesOf(file, "vals", "leaf"), inner = PagesOf(file, "vals", "internal");
  ASSERT_GE(leaves.size(), 6u);
  ASSERT_FALSE(inner.empty());
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  ASSERT_EQ(st.st_size % pageSize, 0);
  const std::string saved = dir_ + "/saved";
  fs::copy(store_, saved);

  enum How { kFlip, kZero, kCut };
  struct Damage {
    std::string what;
    How how;
    off_t at;  // the byte flipped, the page zeroed, the new end
  };
  const long mid = leaves[leaves.size() / 2], last = leaves.back();
  const std::vector<Damage> damages = {
      {"page type of a leaf of values", kFlip, (mid - 1) * pageSize},
      {"cell count of a leaf of values", kFlip, (leaves[1] - 1) * pageSize + 3},
      {"page type of an inner page of values", kFlip, (inner[0] - 1) * pageSize},
      {"a leaf of values zeroed", kZero, (mid - 1) * pageSize},
      {"cut at the page boundary before the last leaf of values", kCut, (last - 1) * pageSize},
      {"cut inside the rows of the last leaf of values", kCut, last * pageSize - 300},
      {"cut 100 bytes short", kCut, st.st_size - 100},
  };
  const std::string damaged = "ERROR: The registry store is damaged.\n";
  // The listing of the key by its owner, and the walk of every key and
  // value below it by another user.
  const std::vector<std::pair<std::vector<std::string>, bool>> reads = {
      {{"query", key}, false},
      {{"query", "HKLM\\Software", "/s"}, true},
  };
  const std::vector<std::vector<std::string>> writes = {
      {"add", key, "/v", "new", "/d", "x", "/f"},
      {"delete", key, "/v", "value1000", "/f"},
      {"add", key + "\\Sub"},
  };
  const bool asOther = geteuid() == 0 && unreachable_.empty();
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    fs::remove_all(store_);
    fs::copy(saved, store_);
    ASSERT_EQ(chmod(store_.c_str(), 0755), 0);
    const int fd = open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    if (d.how == kFlip) {
      unsigned char b = 0;
      ASSERT_EQ(pread(fd, &b, 1, d.at), 1);
      b ^= 0x81;
      ASSERT_EQ(pwrite(fd, &b, 1, d.at), 1);
    } else if (d.how == kZero) {
      const std::string zeros(static_cast<std::size_t>(pageSize), '\0');
      ASSERT_EQ(pwrite(fd, zeros.data(), zeros.size(), d.at), pageSize);
    } else {
      ASSERT_EQ(ftruncate(fd, d.at), 0);
    }
    close(fd);
    const std::string before = ReadAll(file);
    auto line = [](const std::vector<std::string>& args) {
      std::string out;
      for (const std::string& a : args) out += a + " ";
      return out;
    };
    for (const auto& [args, other] : reads) {
      SCOPED_TRACE(line(args) + (other ? "as another user" : "as the owner"));
      if (other && !asOther) continue;
      const Result r = Run(args, "", other);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(damaged), std::string::npos) << r.err;
    }
    for (const auto& args : writes) {
      SCOPED_TRACE(line(args));
      const Result r = Run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, damaged);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(ReadAll(file) == before) << "the file changed";
      EXPECT_EQ(ReadAll(file + "-wal"), "");
    }
  }
}

// The bytes of an SQLite record of integers (positive) and texts, as an
// index cell holds it.
std::string Record(const std::vector<std::pair<long, std::string>>& fields) {
  std::string header, body;
  for (const auto& [number, text] : fields) {
    if (number < 0) {
      header += static_cast<char>(13 + 2 * text.size());
      body += text;
    } else if (number <= 127) {
      header += '\x01';
      body += static_cast<char>(number);
    } else {
      header += '\x02';
      body += static_cast<char>(number >> 8);
      body += static_cast<char>(number & 255);
    }
  }
  return static_cast<char>(header.size() + 1) + header + body;
}

// Opens a store file with SQLite alone, its names compared without regard
// to case (ASCII names only).
sqlite3* OpenStoreFile(const std::string& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_create_collation(db, "REGNAME", SQLITE_UTF8, nullptr,
                           [](void*, int n1, const void* a, int n2, const void* b) {
                             const int n = strncasecmp(static_cast<const char*>(a), static_cast<const char*>(b),
                                                       static_cast<std::size_t>(std::min(n1, n2)));
                             return n != 0 ? n : n1 - n2;
                           });
  return db;
}

// One integer of a store file read with SQLite (-1 when it is not there).
long StoreNumber(const std::string& file, const std::string& sql) {
  long out = -1;
  sqlite3* db = OpenStoreFile(file);
  if (db != nullptr) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      out = static_cast<long>(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// A store of 400 values in four keys, made in turns, whose indexes lead a
// read to another row than the one asked for, or whose pages lost a row
// (one damage at a time, each on a fresh copy of the store file): every
// listing of a key, each by a fresh process, either shows its 100 values
// as they were made and ends 0, or says that the store is damaged and ends
// 1; it never shows a value with another value's data. Every write in K1
// (whose index entries the edits change) or K3 (a value added, one
// deleted, a sub-key made, each by a fresh process on a fresh copy) fails
// the same way and leaves the file as it is, whether the key's own listing
// met the damage or not: a write checks the whole store's structure first.
TEST_F(HarbixReg, AReadThroughADamagedIndexNeverShowsOrChangesAnotherValue) {
  const int kKeys = 4, kValues = 100;
  auto keyPath = [](int k) { return "Software\\D\\K" + std::to_string(k); };
  auto valueName = [](int i) {
    char name[8];
    std::snprintf(name, sizeof name, "v%03d", i);
    return std::string(name);
  };
  auto dataOf = [&](int k, int i) {
    return "data of K" + std::to_string(k) + " " + valueName(i) + " " + Repeat("x", 80);
  };
  {
    std::vector<HKEY> keys(kKeys);
    for (int k = 0; k < kKeys; ++k) ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, keyPath(k).c_str(), &keys[k]), 0);
    for (int i = 0; i < kValues; ++i) {
      for (int k = 0; k < kKeys; ++k) {
        const std::string data = dataOf(k, i);
        ASSERT_EQ(RegSetValueEx(keys[k], valueName(i).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
      }
    }
    for (HKEY key : keys) RegCloseKey(key);
    ASSERT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  }
  ASSERT_EQ(Run({"query", "HKLM\\" + keyPath(0), "/v", "v000"}).status, 0);
  const std::string file = store_ + "/HKEY_LOCAL_MACHINE.db";
  const long pageSize = 4096;
  auto keyId = [&](int k) { return StoreNumber(file, "SELECT id FROM keys WHERE name='K" + std::to_string(k) + "'"); };
  auto valueId = [&](int k, int i) {
    return StoreNumber(
        file, "SELECT id FROM vals WHERE key=" + std::to_string(keyId(k)) + " AND name='" + valueName(i) + "'");
  };
  const long parent = StoreNumber(file, "SELECT id FROM keys WHERE name='D'");
  const long k1 = keyId(1), k2 = keyId(2), v1 = valueId(1, 50), v2 = valueId(2, 50);
  ASSERT_GT(parent, 0);
  ASSERT_GT(v1, 127);  // two-byte ids: an edit keeps each cell's size
  const std::vector<long> valueLeaves = PagesOf(file, "vals", "leaf");
  const std::vector<long> byKey = PagesOf(file, "vals_by_key", "leaf");
  const std::vector<long> byName = PagesOf(file, "sqlite_autoindex_vals_1", "leaf");
  const std::vector<long> keysIndex = PagesOf(file, "sqlite_autoindex_keys_1", "leaf");
  ASSERT_FALSE(valueLeaves.empty());
  ASSERT_EQ(keysIndex.size(), 1u);
  ASSERT_FALSE(byKey.empty());
  ASSERT_FALSE(byName.empty());
  const std::string saved = dir_ + "/saved";
  fs::copy(store_, saved);
  const std::string image = ReadAll(file);

  struct Damage {
    std::string what;
    std::string from, to;  // an index cell's record, replaced
    long page = 0;         // or the cell count of this page, one lower
    // The key whose entry the index of keys lost: it reads as missing, and
    // a write that would make it again is refused, the file left as it is.
    int lostKey = -1;
  };
  const std::string v050 = valueName(50);
  const std::vector<Damage> damages = {
      {"an entry of the index by key and name leads to another key's value", Record({{k1, ""}, {-1, v050}, {v1, ""}}),
       Record({{k1, ""}, {-1, v050}, {v2, ""}})},
      {"an entry of the index by key and name leads to no row", Record({{k1, ""}, {-1, v050}, {v1, ""}}),
       Record({{k1, ""}, {-1, v050}, {16000, ""}})},
      {"an entry of the index by key leads to another key's value", Record({{k1, ""}, {v1, ""}}),
       Record({{k1, ""}, {v2, ""}})},
      {"an entry of the index of keys leads to another key", Record({{parent, ""}, {-1, "K1"}, {k1, ""}}),
       Record({{parent, ""}, {-1, "K1"}, {k2, ""}})},
      {"a leaf of values lost its last row", "", "", valueLeaves[valueLeaves.size() / 2]},
      {"the index by key lost its last entry", "", "", byKey.back()},
      {"the index by key and name lost an entry", "", "", byName.front()},
      {"the index of keys lost its last entry", "", "", keysIndex.front(), 3},
      {"an entry of the index of keys moved under another parent", Record({{parent, ""}, {-1, "K1"}, {k1, ""}}),
       Record({{100, ""}, {-1, "K1"}, {k1, ""}}), 0, 1},
  };
  const std::string damaged = "ERROR: The registry store is damaged.\n";
  auto expected = [&](int k) {
    std::string out = "\nHKEY_LOCAL_MACHINE\\" + keyPath(k) + "\n";
    for (int i = 0; i < kValues; ++i) out += "    " + valueName(i) + "    REG_SZ    " + dataOf(k, i) + "\n";
    return out + "\n";
  };
  auto damage = [&](const Damage& d) {
    fs::remove_all(store_);
    fs::copy(saved, store_);
    ASSERT_EQ(chmod(store_.c_str(), 0755), 0);
    std::string bytes = image;
    if (d.page == 0) {
      const std::size_t at = bytes.find(d.from);
      ASSERT_NE(at, std::string::npos);
      ASSERT_EQ(bytes.find(d.from, at + 1), std::string::npos);
      bytes.replace(at, d.to.size(), d.to);
    } else {
      const std::size_t at = static_cast<std::size_t>((d.page - 1) * pageSize + 3);
      const int count = static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
      ASSERT_GT(count, 1);
      bytes[at] = static_cast<char>((count - 1) >> 8);
      bytes[at + 1] = static_cast<char>((count - 1) & 255);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  };
  const std::vector<std::vector<std::string>> writes = {
      {"add", "", "/v", "new", "/d", "1", "/f"},
      {"delete", "", "/v", v050, "/f"},
      {"add", "\\Sub"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    damage(d);
    std::vector<bool> saidDamaged(kKeys);
    int damagedReads = 0;
    for (int k = 0; k < kKeys; ++k) {
      SCOPED_TRACE("query K" + std::to_string(k));
      const Result r = Run({"query", "HKLM\\" + keyPath(k)});
      saidDamaged[k] = r.status == 1 && r.err == damaged;
      damagedReads += saidDamaged[k] ? 1 : 0;
      if (k == d.lostKey) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kNotFound);
      } else if (!saidDamaged[k]) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected(k));
      }
      // No value shown with another's data.
      for (int i = 0; i < kValues; ++i) {
        const std::size_t at = r.out.find("    " + valueName(i) + "    ");
        if (at == std::string::npos) continue;
        EXPECT_EQ(r.out.substr(at, r.out.find('\n', at) - at), "    " + valueName(i) + "    REG_SZ    " + dataOf(k, i));
      }
    }
    if (d.lostKey < 0) {
      EXPECT_GT(damagedReads, 0);
    }
    for (int k : {1, 3}) {
      for (std::vector<std::string> args : writes) {
        args[1] = "HKLM\\" + keyPath(k) + args[1];
        std::string line;
        for (const std::string& a : args) line += a + " ";
        SCOPED_TRACE(line);
        damage(d);
        const std::string before = ReadAll(file);
        const Result r = Run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, damaged);
        EXPECT_TRUE(ReadAll(file) == before) << "the file changed";
        EXPECT_EQ(ReadAll(file + "-wal"), "");
      }
    }
    if (d.lostKey >= 0) {
      // Nor does a rename to the lost key's name (by the store's calls, in
      // a process of its own: harbix-reg renames nothing).
      damage(d);
      const std::string before = ReadAll(file);
      const std::string from = "K" + std::to_string(d.lostKey == 0 ? 1 : 0), to = "K" + std::to_string(d.lostKey);
      const pid_t pid = fork();
      if (pid == 0) {
        HKEY h = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\D", 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) _exit(3);
        const LONG rc = RegRenameKey(h, from.c_str(), to.c_str());
        _exit(rc == ERROR_REGISTRY_CORRUPT ? 0 : rc == ERROR_SUCCESS ? 1 : 2);
      }
      int status = -1;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "rename " << from << " to " << to << ": " << status;
      EXPECT_TRUE(ReadAll(file) == before) << "the file changed";
      EXPECT_EQ(ReadAll(file + "-wal"), "");
    }
  }
}

// Runs the secret mover (see secretmover/secret_mover.cpp) with `args`,
// killed at its `killAt`-th sync (0: never). True when it was killed, false
// when it ran to its end; `status` is its exit status then.
bool RunSecretMover(const std::vector<std::string>& args, int killAt, int* status) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HARBIX_TEST_KILL_AT_SYNC", std::to_string(killAt).c_str(), 1);
    std::string program = SECRET_MOVER_PATH;
    std::vector<std::string> copy = args;
    std::vector<char*> argv = {program.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL;
}

// A move of values out of the clear, killed at each moment it makes its
// writes durable (every sync, one run each), loses no value, and leaves no
// plaintext behind once the owner opened the store: after any kill and one
// query by the owner every value reads whole, and the secrets are gone from
// the store every user reads and from its journal. The values are
// catalogue secrets that an older version wrote in the clear, moved by a
// process that holds the catalogue's marks as harbix-reg does: the query
// has nothing left to move, only what the killed move left to finish.
TEST_F(HarbixReg, AMoveKilledAtAnySyncLosesNoValue) {
  const std::string key = "HKLM\\Software\\Trevalo\\Harbix";
  struct Value {
    std::string name, data;
    bool secret;
  };
  const std::vector<Value> values = {
      {"ClientCertPassword", "first-Secret-Q1", true},
      {"Plain", "in-the-clear", false},
      {"ExpertModePassword", "long-Secret-" + Repeat("Zq8", 2000), true},
      {"TerminalDefaultRootPassword", "root-Secret-W5", true},
  };
  // Written in the clear by this process, which holds no mark for them.
  HKEY hk = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix", &hk), ERROR_SUCCESS);
  for (const Value& v : values)
    ASSERT_EQ(RegSetValueEx(hk, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.data.c_str()),
                            static_cast<DWORD>(v.data.size() + 1)),
              ERROR_SUCCESS);
  RegCloseKey(hk);
  ASSERT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  int status = -1;
  const std::string db = store_ + "/HKEY_LOCAL_MACHINE.db";
  // Where the plaintext of a secret is still found in the shared files.
  auto leftIn = [&](const std::string& shared) {
    std::string found;
    for (const Value& v : values)
      if (v.secret && shared.find(v.data.substr(0, 40)) != std::string::npos) found += v.name + " ";
    return found;
  };
  ASSERT_EQ(leftIn(ReadAll(db) + ReadAll(db + "-wal")),
            "ClientCertPassword ExpertModePassword TerminalDefaultRootPassword ");
  // The store as it stands, brought back before each run.
  const std::string saved = dir_ + "/saved";
  fs::copy(store_, saved);
  std::string listing = "\nHKEY_LOCAL_MACHINE\\Software\\Trevalo\\Harbix\n";
  for (const Value& v : values) listing += "    " + v.name + "    REG_SZ    " + v.data + "\n";
  listing += "\n";

  int killAt = 1;
  for (;; ++killAt) {
    SCOPED_TRACE("killed at sync " + std::to_string(killAt));
    fs::remove_all(store_);
    fs::copy(saved, store_);
    ASSERT_EQ(chmod(store_.c_str(), 0755), 0);
    const bool killed = RunSecretMover({"Software\\Trevalo\\Harbix", "--catalogue"}, killAt, &status);
    const Result r = Run({"query", key});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Value& v : values)
      EXPECT_NE(r.out.find("    " + v.name + "    REG_SZ    " + v.data + "\n"), std::string::npos)
          << v.name << " is lost";
    EXPECT_TRUE(r.out == listing);
    const std::string shared = ReadAll(db) + ReadAll(db + "-wal");
    EXPECT_EQ(leftIn(shared), "") << "left in the clear";
    EXPECT_NE(shared.find("in-the-clear"), std::string::npos);
    if (!killed) {
      ASSERT_EQ(status, 0);
      break;
    }
    ASSERT_LT(killAt, 100) << "the mover never ran to its end";
  }
  EXPECT_GT(killAt, 1);
}

// A writer killed at its first syncs leaves the journal begun anew, its
// header only, and no connection to mend the -shm file. A reader who may
// write neither the folder nor those files then reads the committed values
// soon (SQLite alone would try again for seconds at every read, and the
// tool hung for minutes), and the owner reads them all the same.
TEST_F(HarbixReg, AReaderAfterAWriterKilledAtItsFirstSyncsReadsSoon) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  const std::string key = "HKLM\\Software\\Trevalo\\Harbix";
  // Written by the tool (no connection of this process holds the store
  // open); the mover then moves "MoveMe" out of the clear.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"MoveMe", "move-Secret-R7"}, {"Plain", "in-the-clear"}, {"Other", "x"}};
  for (const auto& v : values) ASSERT_EQ(Run({"add", key, "/v", v.first, "/d", v.second, "/f"}).status, 0);
  const std::string db = store_ + "/HKEY_LOCAL_MACHINE.db";
  const std::string saved = dir_ + "/saved";
  fs::copy(store_, saved);
  for (int killAt : {1, 2}) {
    SCOPED_TRACE("killed at sync " + std::to_string(killAt));
    fs::remove_all(store_);
    fs::copy(saved, store_);
    ASSERT_EQ(chmod(store_.c_str(), 0755), 0);
    int status = -1;
    ASSERT_TRUE(RunSecretMover({"Software\\Trevalo\\Harbix", "MoveMe"}, killAt, &status));
    struct stat wal;
    ASSERT_EQ(stat((db + "-wal").c_str(), &wal), 0);
    EXPECT_EQ(wal.st_size, 32) << "the journal holds more than its header";
    ASSERT_EQ(access((db + "-shm").c_str(), F_OK), 0);
    const Result r = Run({"query", key}, "", true, 60);
    if (!OtherUserMissing(r).empty()) GTEST_SKIP() << OtherUserMissing(r);
    ASSERT_NE(r.status, -2) << "the reader hung";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("    Plain    REG_SZ    in-the-clear\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    Other    REG_SZ    x\n"), std::string::npos) << r.out;
    // The owner's opening ends the state; it reads every value.
    const Result owner = Run({"query", key}, "", false, 60);
    ASSERT_NE(owner.status, -2) << "the owner hung";
    EXPECT_EQ(owner.status, 0) << owner.err;
    for (const auto& v : values)
      EXPECT_NE(owner.out.find("    " + v.first + "    REG_SZ    " + v.second + "\n"), std::string::npos) << owner.out;
  }
}

TEST_F(HarbixReg, AnotherUserIsRefusedASecretValue) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  MarkDatabasePasswordsSecret();
  const std::string svc = "HKLM\\Software\\Trevalo\\Harbix\\HarbixSvc";
  ASSERT_EQ(Run({"add", svc, "/v", "HarbixDB.prod.User", "/d", "svc"}).status, 0);
  ASSERT_EQ(Run({"add", svc, "/v", "HarbixDB.prod.Pwd", "/d", "pw-Q4x9"}).status, 0);

  Result r = Run({"query", svc, "/v", "HarbixDB.prod.Pwd"}, "", true);
  if (!OtherUserMissing(r).empty()) GTEST_SKIP() << OtherUserMissing(r);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: Access is denied.\n");
  EXPECT_EQ(r.out, "");
  // The key lists its other values, and says what it could not read.
  r = Run({"query", svc}, "", true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Trevalo\\Harbix\\HarbixSvc\n"
            "    HarbixDB.prod.User    REG_SZ    svc\n\n");
  EXPECT_EQ(r.err, "ERROR: Access is denied.\n");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
