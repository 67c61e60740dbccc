// The batch command line as a scheduled job runs it: no display, standard
// input from /dev/null, the real Harbix program started from a folder of the
// test's own (its batch logs go to logs/ beside it) with a fresh user's
// folders. First runs started together make one set of keys that every run
// uses; a start finds keys made in a folder it may not write, and completes
// what a killed first run left; a batch log that cannot be written is said
// on standard error, and the run's lines go to the log it names.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../fleetmap_test_util.h"
#include "bench/fleet/fleetmap.h"
#include "otheruser.h"
#include "commonlib/base/errortext.h"
#include "commonlib/registry.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"
#include "platform/winerror.h"
#include "programs.h"
#include "scopedenvironment.h"
#include "tests/peers/linux_terminal.h"
#include "tests/support/loopback.h"

namespace HARBIX_TEST_FILE {

namespace fs = std::filesystem;

namespace {

const std::string kHarbix = std::string(HARBIX_PROGRAM_DIR) + "/Harbix";
constexpr char kDeskMac[] = "00:11:22:33:44:03";
// How long a run may take before it is taken as hanging (a sanitizer build
// beside a full parallel test run starts slowly): a run that ends sooner
// ends the wait.
constexpr auto kPatience = std::chrono::minutes(5);

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a text, each with its line end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

// The public key ("type base64") that the program prints first, or "".
std::string PrintedPublicKey(const std::vector<std::string>& program, const std::string& outputFile) {
  if (test_support::RunProgramToFile(program, outputFile, "/dev/null") != 0) return "";
  const std::string out = ReadFile(outputFile);
  return out.substr(0, out.find_first_of(" \n", out.find(' ') + 1));
}

// The date part of a day's log name ("yyyy-mm-dd"), `days` after today.
std::string LogDate(int days) {
  const std::time_t when = std::time(nullptr) + days * 24 * 3600;
  std::tm local{};
  localtime_r(&when, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// The packets of `times` wake-ups of the terminal Desk.
std::multiset<std::string> DeskWoken(int times) {
  std::multiset<std::string> macs;
  for (int n = 0; n < times; ++n) macs.insert(kDeskMac);
  return macs;
}

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.emplace("harbix-batch");
    ASSERT_TRUE(env_->Made());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "HARBIX_MODE", "LOG4CPP_CONFIG_PATH", "USERPROFILE"})
      env_->UnsetEnv(name);
    env_->SetEnv("LC_ALL", "C");
    env_->UseRegistry();
    ASSERT_TRUE(app_test::WriteMapTerminal("Office", kDeskMac, "Desk", "192.0.2.12"));
    env_->SetEnv("HARBIX_WOL_TARGET", "127.0.0.1:" + receiver_.PortText());
    // The program in a folder of the test's own: its batch logs too.
    programFolder_ = env_->MakeFolder("program");
    program_ = programFolder_ + "/Harbix";
    if (link(kHarbix.c_str(), program_.c_str()) != 0) {
      std::error_code ec;
      fs::copy_file(kHarbix, program_, ec);
      ASSERT_FALSE(ec) << ec.message();
      ASSERT_EQ(chmod(program_.c_str(), 0755), 0);
    }
    UseFreshUser("user");
  }
  void TearDown() override {
    if (other_.empty()) return;
    std::error_code ec;
    fs::remove_all(other_, ec);
  }

  // A user's folders and the variables that name them.
  struct User {
    std::string home, data, temp;
    std::map<std::string, std::string> env;
  };
  // A new user's folders below `folder` (made 0700): home, configuration,
  // data, cache and TEMP, nothing in them; with `insideHome`, configuration,
  // data and cache at their usual places in the home folder.
  static User MakeUser(const std::string& folder, bool insideHome = false) {
    User user;
    user.home = folder + "/home";
    const std::string config = insideHome ? user.home + "/.config" : folder + "/config";
    user.data = insideHome ? user.home + "/.local/share" : folder + "/data";
    const std::string cache = insideHome ? user.home + "/.cache" : folder + "/cache";
    user.temp = folder + "/temp";
    for (const std::string& made : {user.home, config, user.data, cache, user.temp}) {
      std::error_code ec;
      fs::create_directories(made, ec);
      chmod(made.c_str(), 0700);
    }
    user.env = {{"HOME", user.home},
                {"XDG_CONFIG_HOME", config},
                {"XDG_DATA_HOME", user.data},
                {"XDG_CACHE_HOME", cache},
                {"TEMP", user.temp}};
    return user;
  }
  // A new user's folders below `name`, used by every run from now on.
  void UseFreshUser(const std::string& name) {
    const User user = MakeUser(env_->At(name));
    for (const auto& [variable, value] : user.env) env_->SetEnv(variable, value);
    temp_ = user.temp;
    data_ = user.data;
  }

  // Moves the program and the store (with the terminal Desk) into a folder
  // that the user 65534 reaches, removed at the end, and gives that user a
  // program (whose batch logs are theirs) and a store of their own:
  // otherProgram_, and otherEnv_ for their runs. "" when done, else why that
  // user cannot run the program here.
  std::string MoveWhereTheOtherUserReaches() {
    if (geteuid() != 0) return "needs root to run the program as another user, or with a read-only mount";
    std::string why;
    other_ = MakeOtherUserFolder("harbix-batch", &why);
    if (other_.empty()) return "no folder could be made for the user 65534";
    if (!why.empty()) return why;
    for (const bool theirs : {true, false}) {
      const std::string folder = other_ + (theirs ? "/program-other" : "/program");
      const std::string registry = other_ + (theirs ? "/registry-other" : "/registry");
      fs::create_directory(folder);
      fs::create_directory(registry);
      chmod(registry.c_str(), 0700);
      const std::string program = CopyProgramTo(kHarbix, folder);
      if (program.empty()) return "the program could not be copied";
      env_->SetEnv("HARBIX_REGISTRY_DIR", registry);
      if (!app_test::WriteMapTerminal("Office", kDeskMac, "Desk", "192.0.2.12"))
        return "the store could not be written";
      if (theirs) {
        GiveToOtherUser(folder);
        GiveToOtherUser(registry);
        otherProgram_ = program;
        otherEnv_ = {{"HARBIX_REGISTRY_DIR", registry}};
      } else {
        programFolder_ = folder;
        program_ = program;
      }
    }
    return "";
  }
  // Gives the file or folder, and all inside, to the user 65534.
  static void GiveToOtherUser(const std::string& path) {
    ASSERT_EQ(lchown(path.c_str(), kOtherUserId, kOtherGroupId), 0) << path;
    if (!fs::is_directory(fs::symlink_status(path))) return;
    for (const auto& entry : fs::recursive_directory_iterator(path))
      ASSERT_EQ(lchown(entry.path().c_str(), kOtherUserId, kOtherGroupId), 0) << entry.path();
  }

  // One run of RunTogether: the program's arguments, the variables it gets
  // in place of the test's, and how it starts.
  struct Run {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool otherUser = false;  // as the user 65534
    std::string readOnly;    // a folder mounted read-only for this run alone
  };

  std::vector<int> RunTogether(const std::vector<std::vector<std::string>>& commands, const std::string& tag) {
    std::vector<Run> runs;
    for (const auto& command : commands) runs.push_back({command, {}, false, ""});
    return RunTogether(runs, tag);
  }
  // Starts the runs at once, as scheduled jobs start them: each forked
  // child waits at a gate opened once all are forked, then becomes the
  // program, with standard input from /dev/null and its output in files
  // "<tag>-<n>.out" and ".err". Their exit statuses (128 + the signal that
  // ended one, -1: did not end in time; 122: could not become the user
  // 65534, 123: could not mount the folder read-only).
  std::vector<int> RunTogether(const std::vector<Run>& runs, const std::string& tag) {
    std::vector<std::vector<char*>> argvs, envps;
    std::vector<std::vector<std::string>> environments;
    std::vector<std::string> outs, errs;
    for (size_t n = 0; n < runs.size(); ++n) {
      argvs.emplace_back();
      for (const std::string& a : runs[n].args) argvs.back().push_back(const_cast<char*>(a.c_str()));
      argvs.back().push_back(nullptr);
      environments.emplace_back();
      for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (runs[n].env.count(entry.substr(0, entry.find('='))) == 0) environments.back().push_back(entry);
      }
      for (const auto& [variable, value] : runs[n].env) environments.back().push_back(variable + "=" + value);
      outs.push_back(OutputFile(tag, n, ".out"));
      errs.push_back(OutputFile(tag, n, ".err"));
    }
    for (auto& environment : environments) {
      envps.emplace_back();
      for (std::string& entry : environment) envps.back().push_back(entry.data());
      envps.back().push_back(nullptr);
    }
    const std::string filler = fullDisk_ + "/.filler";
    int gate[2];
    if (pipe(gate) != 0) return std::vector<int>(runs.size(), -1);
    std::vector<pid_t> children;
    for (size_t n = 0; n < runs.size(); ++n) {
      const pid_t child = fork();
      if (child == 0) {
        close(gate[1]);
        char c;
        while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outs[n].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errs[n].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(120);
        close(gate[0]);
        const char* readOnly = runs[n].readOnly.empty() ? nullptr : runs[n].readOnly.c_str();
        if (readOnly != nullptr &&
            (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             mount(readOnly, readOnly, nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
             mount(nullptr, readOnly, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
          _exit(123);
        if (runs[n].otherUser && !BecomeOtherUser()) _exit(122);
        if (!fullDisk_.empty() && !MountFullDisk(fullDisk_.c_str(), filler.c_str())) _exit(124);
        execve(argvs[n][0], argvs[n].data(), envps[n].data());
        _exit(127);
      }
      children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);  // opens the gate
    std::vector<int> statuses;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    for (const pid_t child : children) {
      int status = -1;
      if (child < 0) {
        statuses.push_back(-1);
        continue;
      }
      for (;;) {
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child) break;
        if (std::chrono::steady_clock::now() > until) {
          kill(child, SIGKILL);
          waitpid(child, &status, 0);
          status = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      statuses.push_back(status == -1          ? -1
                         : WIFEXITED(status)   ? WEXITSTATUS(status)
                         : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                               : -1);
    }
    return statuses;
  }

  // In a child about to become the program: a small file system (tmpfs) on
  // `folder` in a mount namespace of the child's own, every byte of it taken
  // by the file `filler`. False when it cannot be had.
  static bool MountFullDisk(const char* folder, const char* filler) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder, "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
      return false;
    const int fd = open(filler, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char chunk[4096] = {};
    ssize_t n = 0;
    for (const size_t size : {sizeof chunk, size_t{1}})
      while ((n = write(fd, chunk, size)) > 0) {
      }
    const bool full = n < 0 && errno == ENOSPC;
    close(fd);
    return full;
  }

  std::string OutputFile(const std::string& tag, size_t n, const char* extension) const {
    return env_->At(tag + "-" + std::to_string(n) + extension);
  }
  std::string Output(const std::string& tag, size_t n) const {
    return "standard output: " + ReadFile(OutputFile(tag, n, ".out")) +
           "\nstandard error: " + ReadFile(OutputFile(tag, n, ".err"));
  }

  // The MAC address of each magic packet waiting on the receiver.
  std::multiset<std::string> WaitingMacs() {
    std::multiset<std::string> macs;
    while (!receiver_.Empty()) {
      const auto packet = receiver_.Receive(0);
      if (!packet) break;
      const std::string mac = app_test::MagicPacketMac(packet->data(), packet->size());
      if (!mac.empty()) macs.insert(mac);
    }
    return macs;
  }

  // Both console keys of the present user and each of their forms in the
  // work folder hold one key pair: the public key each gives is the one of
  // the key's ".pub". Nothing is left under a name of a run's own.
  void ExpectEveryKeyPairMatches() { ExpectEveryKeyPairMatches(data_, temp_); }
  void ExpectEveryKeyPairMatches(const std::string& data, const std::string& temp) {
    const std::string keys = data + "/harbix/keys", work = temp + "/HarbixWorkDir";
    const std::string printed = env_->At("public.txt");
    for (int index = 1; index <= 2; ++index) {
      SCOPED_TRACE("key " + std::to_string(index));
      const std::string key = keys + "/console_key" + std::to_string(index);
      const std::string pub = ReadFile(key + ".pub");
      const std::string published = pub.substr(0, pub.find_first_of(" \n", pub.find(' ') + 1));
      ASSERT_EQ(published.rfind("ssh-ed25519 ", 0), 0u) << pub;
      EXPECT_EQ(PrintedPublicKey({"/usr/bin/ssh-keygen", "-y", "-f", key}, printed), published);
      const std::string openssh = work + (index == 1 ? "/_xpk" : "/_xpk2");
      EXPECT_EQ(PrintedPublicKey({"/usr/bin/ssh-keygen", "-y", "-f", openssh}, printed), published);
      EXPECT_EQ(PrintedPublicKey({"/usr/bin/puttygen", openssh + ".ppk", "-O", "public-openssh"}, printed), published);
    }
    for (const std::string& folder : {keys, work})
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << entry.path();
  }

  test_support::LoopbackUdpPeer receiver_;
  std::optional<ScopedTestEnvironment> env_;
  std::string programFolder_, program_, temp_, data_;
  // Not empty: every run gets a full file system of its own on this folder.
  std::string fullDisk_;
  // The folder the user 65534 reaches, when a test made one, their program
  // and the variables of their runs.
  std::string other_, otherProgram_;
  std::map<std::string, std::string> otherEnv_;
};

// Four first runs at once on a new installation, in a few rounds: each
// wakes its terminal and ends with its own status, and the keys and their
// converted forms are one set, made once, whichever run came first.
TEST_F(BatchRun, FirstRunsAtOnceMakeTheKeysOnce) {
  if (access("/usr/bin/puttygen", X_OK) != 0 || access("/usr/bin/ssh-keygen", X_OK) != 0)
    GTEST_SKIP() << "puttygen or ssh-keygen is missing";
  constexpr int kRounds = 3, kRuns = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    UseFreshUser("user-" + std::to_string(round));
    const std::string tag = "round-" + std::to_string(round);
    const std::vector<int> statuses = RunTogether(
        std::vector<std::vector<std::string>>(kRuns, {program_, "-WolTerminals", "-Terminals", "Desk"}), tag);
    for (size_t run = 0; run < statuses.size(); ++run) {
      EXPECT_EQ(statuses[run], 0) << Output(tag, run);
      EXPECT_EQ(ReadFile(OutputFile(tag, run, ".err")), "");
      EXPECT_EQ(ReadFile(OutputFile(tag, run, ".out")).rfind("'Wol' done (log '", 0), 0u) << Output(tag, run);
    }
    EXPECT_EQ(WaitingMacs(), DeskWoken(kRuns));
    ExpectEveryKeyPairMatches();
  }
}

// The batch log beside the program cannot be written: the run says so on
// standard error, naming the log that takes its lines instead (the start-up
// log), and its closing line names that log, which holds every line of the
// batch. The command itself is done: the run ends with 0.
TEST_F(BatchRun, ABatchLogThatCannotBeWrittenIsSaidAndItsLinesKept) {
  const std::string logs = programFolder_ + "/logs";
  const struct {
    const char* name;
    std::function<void()> spoil;
    std::string said;  // the start of the line on standard error
  } cases[] = {
      {"the day's file is a folder",
       [&] {
         // Around midnight too.
         for (int day = -1; day <= 1; ++day) fs::create_directories(logs + "/WolAllTerminals." + LogDate(day) + ".log");
       },
       "The batch log cannot be written (unable to open file '" + logs + "/WolAllTerminals."},
      {"the log folder is a file", [&] { std::ofstream(logs) << "not a folder\n"; },
       "The batch log cannot be written (The log folder '" + logs + "' is not a folder: refused): "},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseFreshUser("user-" + std::to_string(++n));
    std::error_code ec;
    fs::remove_all(logs, ec);
    c.spoil();
    const std::string tag = "case-" + std::to_string(n);
    const std::vector<int> statuses = RunTogether({{program_, "-WolTerminals", "-Terminals", "Desk"}}, tag);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], 0) << Output(tag, 0);
    EXPECT_EQ(WaitingMacs(), std::multiset<std::string>{kDeskMac});

    const std::string out = ReadFile(OutputFile(tag, 0, ".out"));
    const std::string said = "'Wol' done (log '";
    ASSERT_EQ(out.rfind(said, 0), 0u) << Output(tag, 0);
    const std::string log = out.substr(said.size(), out.find("')") - said.size());
    EXPECT_EQ(log.rfind(temp_ + "/HarbixLogDir/Harbix.", 0), 0u) << log;
    EXPECT_EQ(out, said + log + "')\n");
    const std::string err = ReadFile(OutputFile(tag, 0, ".err"));
    EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
    const std::string goesTo = "the log lines go to '" + log + "'\n";
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), goesTo.size())), goesTo) << err;

    const std::string text = ReadFile(log);
    for (const std::string& line :
         {std::string("The batch log cannot be written ("), std::string("Sending 'Wol' command to terminals..."),
          std::string("Sending 'Wol' to '"), said + log + "')", std::string("End of session")})
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// A full disk under the batch log (logs/ beside the program) or under the
// start-up log ($TEMP/HarbixLogDir), for a run that wakes its terminal and
// for a shutdown that fails on a stopped terminal (its port takes no
// connection): standard error says which log file cannot take its lines,
// and the closing line never names a log that lost lines of the run; the
// lines that name a failure are then on standard error. A batch log that
// took every line is named as ever.
TEST_F(BatchRun, AFullLogDiskIsSaidAndItsLogNeverNamedAsTheRecord) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system to fill (CI runs as root)";
  std::uint16_t stoppedPort = 0;
  const int stopped = test_support::ListenLoopback(&stoppedPort, -1);  // bound, never listening
  ASSERT_GE(stopped, 0);
  ASSERT_TRUE(app_test::WriteMapTerminal("Hall", "00:11:22:33:44:01", "Stopped", "127.0.0.1", "255.0.0.0"));
  {
    const std::string key = std::string(kConfigMapKey) + "\\Hall\\00:11:22:33:44:01";
    CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(reg.Open(FALSE));
    ASSERT_TRUE(reg.SetValue("TerminalPort", static_cast<DWORD>(stoppedPort)));
  }
  const std::string logs = programFolder_ + "/logs";
  const std::string sendError = "Error while sending 'Shutdown' command to 'Stopped";
  const std::string refused = "127.0.0.1:" + std::to_string(stoppedPort);
  // kNoBatchLog: the start-up log's folder full and logs/ a plain file, so
  // the batch's lines go to the full start-up log.
  enum Full { kBatchLog, kStartUpLog, kNoBatchLog };
  const struct {
    const char* name;
    Full full;
    bool wake;  // else the shutdown of Stopped
  } cases[] = {
      {"batch log full, wake", kBatchLog, true},
      {"batch log full, failed shutdown", kBatchLog, false},
      {"start-up log full, wake", kStartUpLog, true},
      {"start-up log full, failed shutdown", kStartUpLog, false},
      {"start-up log full and no batch log, wake", kNoBatchLog, true},
      {"start-up log full and no batch log, failed shutdown", kNoBatchLog, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseFreshUser("user-" + std::to_string(++n));
    std::error_code ec;
    fs::remove_all(logs, ec);
    if (c.full == kNoBatchLog) std::ofstream(logs) << "not a folder\n";
    fullDisk_ = c.full == kBatchLog ? logs : temp_ + "/HarbixLogDir";
    fs::create_directories(fullDisk_);
    ASSERT_EQ(chmod(fullDisk_.c_str(), 0700), 0);
    const std::string tag = "case-" + std::to_string(n);
    const std::vector<std::string> args =
        c.wake ? std::vector<std::string>{program_, "-WolTerminals", "-Terminals", "Desk"}
               : std::vector<std::string>{program_, "-ShutdownTerminals", "-Terminals", "Stopped"};
    const int status = RunTogether({args}, tag)[0];
    fullDisk_.clear();
    if (status == 124) GTEST_SKIP() << "cannot mount a small file system here";
    EXPECT_EQ(status, c.wake ? 0 : 3) << Output(tag, 0);
    EXPECT_EQ(WaitingMacs(), c.wake ? std::multiset<std::string>{kDeskMac} : std::multiset<std::string>{});
    const std::string out = ReadFile(OutputFile(tag, 0, ".out")), err = ReadFile(OutputFile(tag, 0, ".err"));

    // Standard error names the full log file, once, with the disk's reason.
    const std::string fullFile = c.full == kBatchLog ? logs + "/" + (c.wake ? "Wol" : "Shutdown") + "AllTerminals."
                                                     : temp_ + "/HarbixLogDir/Harbix.";
    const std::string said = "The log file '" + fullFile;
    const size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << err;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    EXPECT_NE(line.find(".log' cannot take its lines ("), std::string::npos) << line;
    EXPECT_NE(line.find(" [112]): they are lost until it can"), std::string::npos) << line;

    const std::vector<std::string> errLines = Lines(err);
    if (c.full == kNoBatchLog) {
      // Said as ever, and the log it names lost the lines: the closing line
      // names none, the failure is on standard error.
      EXPECT_NE(err.find("The batch log cannot be written (The log folder '" + logs +
                         "' is not a folder: refused): the log lines go to '" + temp_ + "/HarbixLogDir/Harbix."),
                std::string::npos)
          << err;
      EXPECT_EQ(out, c.wake ? "'Wol' done (its log could not take every line)\n" : "");
      if (!c.wake) {
        ASSERT_GE(errLines.size(), 3u) << err;
        EXPECT_EQ(errLines[errLines.size() - 2].rfind(sendError, 0), 0u) << err;
        EXPECT_NE(errLines[errLines.size() - 2].find("on " + refused), std::string::npos) << err;
        EXPECT_EQ(errLines.back(), "'Shutdown' failed on 1 terminal(s): no log file names them\n");
      }
      continue;
    }
    if (c.full == kBatchLog) {
      // The batch log lost the run's lines: no line names it as the record.
      EXPECT_EQ(out.find("(log '"), std::string::npos) << out;
      EXPECT_EQ(err.find("the log '"), std::string::npos) << err;
      if (c.wake) {
        EXPECT_EQ(out, "'Wol' done (its log could not take every line)\n");
        EXPECT_EQ(errLines.size(), 1u) << err;
      } else {
        EXPECT_EQ(out, "");
        ASSERT_EQ(errLines.size(), 3u) << err;
        EXPECT_EQ(errLines[1].rfind(sendError, 0), 0u) << errLines[1];
        EXPECT_NE(errLines[1].find("unable to execute command 'poweroff' on " + refused + " - "), std::string::npos)
            << errLines[1];
        EXPECT_EQ(errLines[2], "'Shutdown' failed on 1 terminal(s): no log file names them\n");
      }
      continue;
    }
    // The batch log took every line of the run: it is named, and holds them.
    std::string log;
    if (c.wake) {
      const std::string done = "'Wol' done (log '";
      ASSERT_EQ(out.rfind(done, 0), 0u) << Output(tag, 0);
      log = out.substr(done.size(), out.find("')") - done.size());
      EXPECT_EQ(out, done + log + "')\n");
      EXPECT_NE(ReadFile(log).find("Sending 'Wol' to '"), std::string::npos) << log;
    } else {
      EXPECT_EQ(out, "");
      const std::string failed = "'Shutdown' failed on 1 terminal(s): the log '";
      ASSERT_FALSE(errLines.empty());
      ASSERT_EQ(errLines.back().rfind(failed, 0), 0u) << err;
      log = errLines.back().substr(failed.size(), errLines.back().find("' names them") - failed.size());
      // Named on standard error with its reason too, as in the log.
      ASSERT_GE(errLines.size(), 2u) << err;
      const std::string named = errLines[errLines.size() - 2];
      EXPECT_EQ(named.rfind(sendError, 0), 0u) << err;
      EXPECT_NE(named.find("unable to execute command 'poweroff' on " + refused + " - "), std::string::npos) << named;
      EXPECT_NE(ReadFile(log).find(named.substr(0, named.size() - 1)), std::string::npos) << log;
    }
    EXPECT_EQ(log.rfind(logs + "/", 0), 0u) << log;
    // Every other line is a log file's that could not take its lines.
    for (size_t i = 0; i + (c.wake ? 0 : 2) < errLines.size(); ++i)
      EXPECT_EQ(errLines[i].rfind("The log file '" + temp_ + "/HarbixLogDir/", 0), 0u) << errLines[i];
  }
  close(stopped);
}

// The key files of a folder (name: content), the lock and the folder's
// other files aside.
std::map<std::string, std::string> KeyFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const char* name : {"console_key1", "console_key1.pub", "console_key2", "console_key2.pub"})
    if (fs::exists(folder + "/" + name)) files[name] = ReadFile(folder + "/" + name);
  return files;
}

// Keys made already serve a start that may write nothing in their folder: a
// key folder of mode 0500 (keys placed by an administrator or an older
// version, with or without the lock file) or a home mounted read-only. Such
// a start writes nothing there and ends as any other; one that would have
// to make a key says that the folder cannot be written, and a lock file
// that cannot be opened is said as it is. Each case's user has had a first
// run (all at once), which made the keys.
TEST_F(BatchRun, AStartThatWritesNothingInTheKeyFolderNeedsNoRightToWriteIt) {
  if (access("/usr/bin/puttygen", X_OK) != 0 || access("/usr/bin/ssh-keygen", X_OK) != 0)
    GTEST_SKIP() << "puttygen or ssh-keygen is missing";
  const std::string why = MoveWhereTheOtherUserReaches();
  if (!why.empty()) GTEST_SKIP() << why;

  enum { kRoot, kOtherUser, kReadOnlyHome };
  const std::function<void(const std::string&)> nothing = [](const std::string&) {};
  const auto mode = [](mode_t folderMode) {
    return [folderMode](const std::string& keys) { ASSERT_EQ(chmod(keys.c_str(), folderMode), 0); };
  };
  const auto noLock = [](mode_t folderMode) {
    return [folderMode](const std::string& keys) {
      ASSERT_TRUE(fs::remove(keys + "/.lock"));
      ASSERT_EQ(chmod(keys.c_str(), folderMode), 0);
    };
  };
  const auto noKeys = [](mode_t folderMode) {
    return [folderMode](const std::string& keys) {
      for (const auto& entry : fs::directory_iterator(keys)) fs::remove(entry.path());
      ASSERT_EQ(chmod(keys.c_str(), folderMode), 0);
    };
  };
  const std::string cannotMake =
      "The key folder '{keys}' cannot be written (Access is denied. (5/00000005h)): the console's SSH key "
      "'{keys}/console_key1' cannot be made).\n";
  const struct {
    const char* name;
    int who;
    std::function<void(const std::string& keys)> spoil;
    int status;
    std::string err;  // the end of standard error, "{keys}" for the key folder
  } cases[] = {
      {"key folder 0500", kOtherUser, mode(0500), 0, ""},
      {"key folder 0500 without its lock", kOtherUser, noLock(0500), 0, ""},
      {"key folder 0500, lock 0400", kOtherUser,
       [](const std::string& keys) {
         ASSERT_EQ(chmod((keys + "/.lock").c_str(), 0400), 0);
         ASSERT_EQ(chmod(keys.c_str(), 0500), 0);
       },
       0, ""},
      {"key folder 0700, lock 0400", kOtherUser,
       [](const std::string& keys) { ASSERT_EQ(chmod((keys + "/.lock").c_str(), 0400), 0); }, 0, ""},
      {"home read-only", kReadOnlyHome, nothing, 0, ""},
      {"home read-only, no lock", kReadOnlyHome, noLock(0700), 0, ""},
      {"home read-only as another user", kReadOnlyHome | kOtherUser, noLock(0700), 0, ""},
      // What the console uses is there: the half to deploy waits for a start
      // that may write (the log says so).
      {"home read-only, a public half missing", kReadOnlyHome,
       [](const std::string& keys) { ASSERT_TRUE(fs::remove(keys + "/console_key2.pub")); }, 0, ""},
      {"key folder 0500 without keys", kOtherUser, noKeys(0500), 2, cannotMake},
      {"home read-only without keys", kReadOnlyHome, noKeys(0700), 2, cannotMake},
      {"lock 0000", kOtherUser, [](const std::string& keys) { ASSERT_EQ(chmod((keys + "/.lock").c_str(), 0), 0); }, 2,
       "Unable to open file '{keys}/.lock' (Access is denied. (5/00000005h))).\n"},
      {"lock of another user", kOtherUser,
       [](const std::string& keys) { ASSERT_EQ(lchown((keys + "/.lock").c_str(), 0, 0), 0); }, 2,
       "Unable to open file '{keys}/.lock' (Access is denied. (5/00000005h))).\n"},
      {"lock a folder", kRoot,
       [](const std::string& keys) {
         fs::remove(keys + "/.lock");
         fs::create_directory(keys + "/.lock");
       },
       2, "Unable to open file '{keys}/.lock' (Access is denied. (5/00000005h))).\n"},
      {"lock a symbolic link", kRoot,
       [](const std::string& keys) {
         fs::remove(keys + "/.lock");
         fs::create_symlink("/tmp/elsewhere", keys + "/.lock");
       },
       2, "The lock file '{keys}/.lock' is a symbolic link: refused).\n"},
  };
  std::vector<User> users;
  std::vector<Run> firstRuns;
  for (const auto& c : cases) {
    users.push_back(MakeUser(other_ + "/user-" + std::to_string(users.size() + 1), (c.who & kReadOnlyHome) != 0));
    firstRuns.push_back({{program_, "-WolTerminals", "-Terminals", "Desk"}, users.back().env, false, ""});
  }
  const std::vector<int> firstStatuses = RunTogether(firstRuns, "first");
  for (size_t r = 0; r < firstRuns.size(); ++r) ASSERT_EQ(firstStatuses[r], 0) << Output("first", r);
  WaitingMacs();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool otherUser = (c.who & kOtherUser) != 0, readOnlyHome = (c.who & kReadOnlyHome) != 0;
    const User& user = users[static_cast<size_t>(n++)];
    const std::string keys = user.data + "/harbix/keys";
    ASSERT_EQ(KeyFiles(keys).size(), 4u);
    if (otherUser) GiveToOtherUser(other_ + "/user-" + std::to_string(n));
    c.spoil(keys);
    const auto before = KeyFiles(keys);
    const bool lockBefore = fs::exists(fs::symlink_status(keys + "/.lock"));

    const std::string tag = "case-" + std::to_string(n);
    Run run{{otherUser ? otherProgram_ : program_, "-WolTerminals", "-Terminals", "Desk"},
            user.env,
            otherUser,
            readOnlyHome ? user.home : ""};
    if (otherUser) run.env.insert(otherEnv_.begin(), otherEnv_.end());
    const int status = RunTogether({run}, tag)[0];
    if (status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
    if (status == 123) GTEST_SKIP() << "cannot mount a folder read-only here";
    EXPECT_EQ(status, c.status) << Output(tag, 0);
    std::string err = c.err;
    for (size_t at; (at = err.find("{keys}")) != std::string::npos;) err.replace(at, 6, keys);
    const std::string said = ReadFile(OutputFile(tag, 0, ".err"));
    if (err.empty()) {
      EXPECT_EQ(said, "");
      EXPECT_EQ(ReadFile(OutputFile(tag, 0, ".out")).rfind("'Wol' done (log '", 0), 0u) << Output(tag, 0);
      EXPECT_EQ(WaitingMacs(), std::multiset<std::string>{kDeskMac});
      if (fs::exists(keys + "/console_key2.pub")) ExpectEveryKeyPairMatches(user.data, user.temp);
    } else {
      EXPECT_EQ(said.rfind("Unable to extract all working resources (", 0), 0u) << said;
      EXPECT_EQ(said.substr(said.size() - std::min(said.size(), err.size())), err) << said;
      EXPECT_TRUE(WaitingMacs().empty());
    }
    EXPECT_EQ(KeyFiles(keys), before);
    EXPECT_EQ(fs::exists(fs::symlink_status(keys + "/.lock")), lockBefore);
  }
}

// A first run killed at any step of making the keys or their converted
// forms (a seam names the step), then the next start: both halves of each
// key are there and match, each form holds its key, nothing is left under a
// run's own name, and a key put in place before the kill is the one kept.
// The same where runs killed long ago left files under numbers that run now,
// and a key without its public half.
// Each case has a user of its own; the runs of a round start together.
TEST_F(BatchRun, AStartCompletesWhatAKilledFirstRunLeft) {
  if (access("/usr/bin/puttygen", X_OK) != 0 || access("/usr/bin/ssh-keygen", X_OK) != 0)
    GTEST_SKIP() << "puttygen or ssh-keygen is missing";
  struct Case {
    std::vector<std::string> killedAt;  // one killed run for each, in turn
    User user;
  };
  std::vector<Case> cases = {
      {{"key1-made"}, {}},         {{"key1-placed"}, {}},      {{"key1-placed", "key1-pub-made"}, {}},
      {{"key2-made"}, {}},         {{"key2-placed"}, {}},      {{"form1-ppk-made"}, {}},
      {{"form1-converted"}, {}},   {{"form1-ppk-placed"}, {}}, {{"form1-placed"}, {}},
      {{"form1-record-made"}, {}}, {{"form2-converted"}, {}},  {{}, {}},
  };
  for (size_t n = 0; n < cases.size(); ++n) cases[n].user = MakeUser(env_->At("user-" + std::to_string(n)));
  // Left by runs of other numbers: the process 1 runs now.
  Case& planted = cases.back();
  const std::string plantedKeys = planted.user.data + "/harbix/keys",
                    plantedWork = planted.user.temp + "/HarbixWorkDir";
  for (const std::string& folder : {planted.user.data + "/harbix", plantedKeys, plantedWork}) {
    fs::create_directories(folder);
    chmod(folder.c_str(), 0700);
  }
  // A key without its public half.
  ASSERT_EQ(test_support::RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "planted", "-f",
                                      plantedKeys + "/console_key2"}),
            0);
  ASSERT_TRUE(fs::remove(plantedKeys + "/console_key2.pub"));
  for (const std::string& file :
       {plantedKeys + "/console_key1.1.new", plantedKeys + "/console_key2.4194303.new.pub", plantedWork + "/_xpk.1.new",
        plantedWork + "/_xpk2.1.new.ppk", plantedWork + "/_xpk.ppk.digests.1.new", plantedKeys + "/console_key1.1.kept",
        plantedWork + "/_xpk.x1.kept"})
    std::ofstream(file) << "left\n";

  for (size_t round = 0; round < 3; ++round) {
    std::vector<Run> runs;
    std::vector<size_t> which;
    for (size_t n = 0; n < cases.size(); ++n) {
      if (round > cases[n].killedAt.size()) continue;
      Run run{{program_, "-WolTerminals", "-Terminals", "Desk"}, cases[n].user.env, false, ""};
      if (round < cases[n].killedAt.size()) run.env["HARBIX_KEYS_KILL_AT"] = cases[n].killedAt[round];
      runs.push_back(run);
      which.push_back(n);
    }
    if (runs.empty()) break;
    // The key each case has in place before the round.
    std::vector<std::map<std::string, std::string>> before;
    for (const size_t n : which) before.push_back(KeyFiles(cases[n].user.data + "/harbix/keys"));
    const std::string tag = "round-" + std::to_string(round);
    const std::vector<int> statuses = RunTogether(runs, tag);
    int woken = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
      const Case& c = cases[which[r]];
      const std::string trace = ::testing::PrintToString(c.killedAt) + ", round " + std::to_string(round);
      SCOPED_TRACE(trace);
      const std::string keys = c.user.data + "/harbix/keys";
      if (round < c.killedAt.size()) {
        // The seam ended it at that step.
        EXPECT_EQ(statuses[r], 128 + SIGKILL) << Output(tag, r);
        continue;
      }
      ++woken;
      EXPECT_EQ(statuses[r], 0) << Output(tag, r);
      EXPECT_EQ(ReadFile(OutputFile(tag, r, ".err")), "");
      ExpectEveryKeyPairMatches(c.user.data, c.user.temp);
      for (const auto& [name, content] : before[r]) {
        if (name.find(".pub") == std::string::npos) {
          EXPECT_EQ(ReadFile(keys + "/" + name), content) << name;
        }
      }
    }
    EXPECT_EQ(WaitingMacs().size(), static_cast<size_t>(woken));
  }
  EXPECT_TRUE(fs::exists(plantedKeys + "/console_key1.1.kept"));
  EXPECT_TRUE(fs::exists(plantedWork + "/_xpk.x1.kept"));
}

// The start-up log cannot be opened (its folder in TEMP is a plain file, or
// another user's private folder in a TEMP shared by all): the batch log
// opens at the batch's start all the same, holds the run's lines, and the
// closing line names it. When the batch log cannot be opened either,
// standard error says that no log file takes the lines and the closing line
// names no file.
TEST_F(BatchRun, TheBatchLogTakesTheLinesWhenTheStartUpLogCannotBeOpened) {
  const std::function<void(const std::string&)> fine = [](const std::string&) {};
  const auto logsAFile = [](const std::string& logs) { std::ofstream(logs) << "not a folder\n"; };
  const auto dayTaken = [](const std::string& logs) {
    for (int day = -1; day <= 1; ++day) fs::create_directories(logs + "/WolAllTerminals." + LogDate(day) + ".log");
  };
  const std::string noFile = "The batch log cannot be written (";
  const struct {
    const char* name;
    bool otherUser;  // with a TEMP shared by all (1777) that holds root's log folder (0700)
    std::function<void(const std::string& logs)> spoil;
    std::string terminals;
    int status;
    std::string errStart, errEnd;  // "{log}": the batch log
  } cases[] = {
      {"start-up log folder a file", false, fine, "Desk", 0, "", ""},
      {"another user's start-up log folder", true, fine, "Desk", 0, "", ""},
      {"a name that matches nothing", false, fine, "Desk,Nobody", 4, "No terminal",
       "'Wol' did nothing for 1 name(s) given: the log '{log}' names them\n"},
      {"and the batch log folder a file", false, logsAFile, "Desk", 0,
       noFile + "The log folder '{logs}' is not a folder: refused): no log file takes the lines\n", ""},
      {"and the batch log's day file a folder", false, dayTaken, "Desk", 0, noFile + "unable to open file '{logs}/",
       "): no log file takes the lines\n"},
      {"and the batch log folder a file, a name that matches nothing", false, logsAFile, "Desk,Nobody", 4, noFile,
       "'Wol' did nothing for 1 name(s) given: no log file names them\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    Run run{{program_, "-WolTerminals", "-Terminals", c.terminals}, {}, c.otherUser, ""};
    std::string temp;
    if (c.otherUser) {
      if (other_.empty()) {
        const std::string why = MoveWhereTheOtherUserReaches();
        if (!why.empty()) {
          std::cout << "[  SKIPPED ] " << c.name << ": " << why << "\n";
          continue;
        }
      }
      const User user = MakeUser(other_ + "/user-" + std::to_string(n));
      GiveToOtherUser(other_ + "/user-" + std::to_string(n));
      temp = other_ + "/shared-temp";
      fs::create_directory(temp);
      ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
      fs::create_directory(temp + "/HarbixLogDir");
      ASSERT_EQ(chmod((temp + "/HarbixLogDir").c_str(), 0700), 0);
      run.args[0] = otherProgram_;
      run.env = user.env;
      run.env["TEMP"] = temp;
      run.env.insert(otherEnv_.begin(), otherEnv_.end());
    } else {
      UseFreshUser("user-" + std::to_string(n));
      temp = temp_;
      std::ofstream(temp + "/HarbixLogDir") << "not a folder\n";
    }
    const std::string logs = fs::path(run.args[0]).parent_path().string() + "/logs";
    std::error_code ec;
    fs::remove_all(logs, ec);
    if (c.otherUser) {
      fs::create_directory(logs);
      GiveToOtherUser(logs);
    }
    c.spoil(logs);
    const std::string tag = "case-" + std::to_string(n);
    const int status = RunTogether({run}, tag)[0];
    if (status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
    EXPECT_EQ(status, c.status) << Output(tag, 0);
    EXPECT_EQ(WaitingMacs(), std::multiset<std::string>{kDeskMac});

    const std::string out = ReadFile(OutputFile(tag, 0, ".out")), err = ReadFile(OutputFile(tag, 0, ".err"));
    std::string log;
    const bool logged = c.errStart.rfind(noFile, 0) != 0;
    if (logged) {
      // The day's batch log: named by the closing line, it holds the run.
      const std::string prefix = logs + "/WolAllTerminals.";
      if (c.status == 0) {
        const std::string said = "'Wol' done (log '";
        ASSERT_EQ(out.rfind(said, 0), 0u) << Output(tag, 0);
        log = out.substr(said.size(), out.find("')") - said.size());
        EXPECT_EQ(out, said + log + "')\n");
      } else {
        for (int day = -1; day <= 1 && log.empty(); ++day)
          if (fs::exists(prefix + LogDate(day) + ".log")) log = prefix + LogDate(day) + ".log";
        EXPECT_EQ(out, "");
      }
      EXPECT_EQ(log.rfind(prefix, 0), 0u) << log;
      const std::string text = ReadFile(log);
      for (const std::string line : {"Sending 'Wol' command to terminals...", "Sending 'Wol' to '", "End of session"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
      if (c.status == 0) {
        EXPECT_NE(text.find(out.substr(0, out.size() - 1)), std::string::npos) << text;
      }
    } else {
      EXPECT_EQ(out, c.status == 0 ? "'Wol' done (no log file)\n" : "");
    }
    std::string errStart = c.errStart, errEnd = c.errEnd;
    for (std::string* text : {&errStart, &errEnd}) {
      for (size_t at; (at = text->find("{logs}")) != std::string::npos;) text->replace(at, 6, logs);
      for (size_t at; (at = text->find("{log}")) != std::string::npos;) text->replace(at, 5, log);
    }
    EXPECT_EQ(err.rfind(errStart, 0), 0u) << err;
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), errEnd.size())), errEnd) << err;
    if (errStart.empty() && errEnd.empty()) {
      EXPECT_EQ(err, "");
    }
  }
}

// The messages of each process in the log files (oldest first), by the
// process id the pattern writes for its main thread.
std::map<std::string, std::vector<std::string>> MessagesByProcess(const std::vector<std::string>& files) {
  const std::regex logLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[[A-Z ]{5}\] \[.+-\s*(\d+)\] (.*)\r)");
  std::map<std::string, std::vector<std::string>> messages;
  for (const std::string& file : files) {
    std::istringstream text(ReadFile(file));
    for (std::string line; std::getline(text, line);) {
      std::smatch m;
      if (std::regex_match(line, m, logLine)) messages[m[1]].push_back(m[2]);
    }
  }
  return messages;
}

// A log file and its numbered backups, the oldest first.
std::vector<std::string> RolledChain(const std::string& folder, const std::string& base) {
  std::vector<std::string> files;
  for (int n = 400; n >= 1; --n) {
    const std::string backup = folder + "/" + base + "." + std::to_string(n) + ".log";
    if (fs::exists(backup)) files.push_back(backup);
  }
  files.push_back(folder + "/" + base + ".log");
  return files;
}

// Eight batch runs at once whose DefaultAppender rolls over by size (the
// user's logging configuration): every run's batch lines are in the batch
// log and its backups, each once and in order, and none in the start-up
// log.
TEST_F(BatchRun, RunsAtOnceKeepEveryLineOfARollingBatchLog) {
  const std::string configFolder = env_->MakeFolder("logconfig");
  std::ofstream(configFolder + "/Harbix.log4cpp.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
         "<logger:configuration replace=\"true\">\n"
         "  <appender name=\"DefaultAppender\" class=\"RollingFileAppender\">\n"
         "    <param name=\"File\" value=\"%TEMP%\\HarbixLogDir\\Harbix.log\"/>\n"
         "    <param name=\"MaxFileSize\" value=\"8000\"/>\n"
         "    <param name=\"MaxBackupIndex\" value=\"400\"/>\n"
         "    <layout class=\"PatternLayout\">"
         "<param name=\"ConversionPattern\" value=\"%d [%-5p] [%-15c{1}-%8t] %m%n\"/></layout>\n"
         "  </appender>\n"
         "  <category name=\"net.trevalo.Harbix.Client\" additivity=\"false\">"
         "<priority value=\"Info\"/><appender-ref ref=\"DefaultAppender\"/></category>\n"
         "  <root><priority value=\"Info\"/><appender-ref ref=\"DefaultAppender\"/></root>\n"
         "</logger:configuration>\n";
  env_->SetEnv("LOG4CPP_CONFIG_PATH", configFolder);
  // A first run makes the keys of this installation.
  ASSERT_EQ(RunTogether({{program_, "-WolTerminals", "-Terminals", "Desk"}}, "first"), std::vector<int>{0})
      << Output("first", 0);
  WaitingMacs();

  constexpr int kRuns = 8, kNames = 30;
  const std::string noTerminal = "No terminal of the fleet map's groups has the name, address or MAC address '";
  auto name = [](int run, int n) { return "run" + std::to_string(run) + "-name" + std::to_string(n); };
  std::vector<std::vector<std::string>> commands;
  for (int run = 0; run < kRuns; ++run) {
    std::string names = "Desk";
    for (int n = 0; n < kNames; ++n) names += "," + name(run, n);
    commands.push_back({program_, "-WolTerminals", "-Terminals", names});
  }
  const std::vector<int> statuses = RunTogether(commands, "run");
  for (int run = 0; run < kRuns; ++run) EXPECT_EQ(statuses[static_cast<size_t>(run)], 4) << Output("run", run);
  EXPECT_EQ(WaitingMacs(), DeskWoken(kRuns));

  const std::vector<std::string> batchLog = RolledChain(programFolder_ + "/logs", "WolAllTerminals");
  EXPECT_GE(batchLog.size(), 5u);  // it rolled over under the runs
  const auto batch = MessagesByProcess(batchLog);
  const auto startUp = MessagesByProcess(RolledChain(temp_ + "/HarbixLogDir", "Harbix"));
  size_t withRuns = 0;
  for (const auto& [process, messages] : batch) {
    std::vector<std::string> unknown;
    for (const std::string& message : messages)
      if (message.rfind(noTerminal, 0) == 0) unknown.push_back(message.substr(noTerminal.size()));
    if (unknown.empty()) continue;  // the first run's
    ++withRuns;
    SCOPED_TRACE("process " + process);
    ASSERT_EQ(unknown.size(), static_cast<size_t>(kNames)) << ::testing::PrintToString(unknown);
    const std::string run = unknown[0].substr(0, unknown[0].find('-'));
    std::vector<std::string> expected;
    for (int n = 0; n < kNames; ++n) expected.push_back(run + "-name" + std::to_string(n) + "'");
    EXPECT_EQ(unknown, expected);
    EXPECT_EQ(messages.front(), "Sending 'Wol' command to terminals...");
    EXPECT_EQ(messages.back(), "End of session");
    // Nothing of the batch in the start-up log.
    const auto there = startUp.find(process);
    if (there != startUp.end()) {
      for (const std::string& message : there->second) EXPECT_EQ(message.find("'Wol'"), std::string::npos) << message;
    }
  }
  EXPECT_EQ(withRuns, static_cast<size_t>(kRuns));
}

// The bulk group's terminals: Desk-1 .. Desk-<count>, MAC keys
// 02:00:00:00:01:01 ... in hex.
std::string BulkMac(int n) {
  char text[18];
  std::snprintf(text, sizeof text, "02:00:00:00:01:%02X", n);
  return text;
}

class BatchTargets : public BatchRun {
 protected:
  void SetUp() override {
    BatchRun::SetUp();
    WriteBulk(6);
  }
  static void WriteBulk(int count) {
    for (int n = 1; n <= count; ++n)
      ASSERT_TRUE(app_test::WriteMapTerminal("Bulk", BulkMac(n), "Desk-" + std::to_string(n),
                                             "192.0.2." + std::to_string(20 + n)));
  }
  // The bulk terminals woken, all but those of `unwoken`.
  static std::multiset<std::string> BulkWoken(int count, const std::set<int>& unwoken) {
    std::multiset<std::string> macs;
    for (int n = 1; n <= count; ++n)
      if (unwoken.count(n) == 0) macs.insert(BulkMac(n));
    return macs;
  }
  // One run as a scheduled job runs it: its status; its output in `out`
  // and `err`.
  int RunJob(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::vector<std::string> command{program_};
    command.insert(command.end(), args.begin(), args.end());
    const std::string tag = "job-" + std::to_string(++jobs_);
    const std::vector<int> statuses = RunTogether({command}, tag);
    out = ReadFile(OutputFile(tag, 0, ".out"));
    err = ReadFile(OutputFile(tag, 0, ".err"));
    return statuses.empty() ? -1 : statuses[0];
  }
  // The batch logs of `command` beside the program, all days.
  std::string BatchLogs(const std::string& command = "Wol") const {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(programFolder_ + "/logs", ec))
      if (entry.path().filename().string().rfind(command + "AllTerminals.", 0) == 0) text += ReadFile(entry.path());
    return text;
  }
  int jobs_ = 0;
};

// A target that cannot be loaded from the fleet map (one of the four values
// every terminal has is missing, deleted with the store's own tool) is never
// left out without a word: standard error and the batch log name it with the
// value and the store's reason, the run fails with 3 and never says "done",
// and every other target gets its command. -Terminals tells a name that
// matches such a terminal from a name no terminal has.
TEST_F(BatchTargets, ATargetThatCannotBeLoadedIsNamedAndFails) {
  const std::string reason = " (" + std::string(FormatErrorText(ERROR_FILE_NOT_FOUND)) + ")";
  const std::string desk5 = BulkMac(5);
  const auto unloadable = [&](const std::string& terminal, const std::string& value) {
    return "The terminal '" + terminal + "' of the group 'Bulk' cannot be loaded: its value '" + value +
           "' cannot be read" + reason + "\n";
  };
  const std::string named = "Desk-5 (" + desk5 + ")";
  const std::string noTerminal = "No terminal of the fleet map's groups has the name, address or MAC address '";
  const struct {
    const char* value;  // deleted from Desk-5
    std::vector<std::string> args;
    int status;
    std::vector<std::string> err;  // the lines before the closing one
    std::multiset<std::string> woken;
  } cases[] = {
      {"TerminalTitle",
       {"-WolTerminals", "-Groups", "Bulk"},
       3,
       {unloadable(desk5, "TerminalTitle")},
       BulkWoken(6, {5})},
      {"TerminalIPAddr",
       {"-WolTerminals", "-Groups", "Bulk"},
       3,
       {unloadable(named, "TerminalIPAddr")},
       BulkWoken(6, {5})},
      {"TerminalPort", {"-WolTerminals", "-Groups", "Bulk"}, 3, {unloadable(named, "TerminalPort")}, BulkWoken(6, {5})},
      {"TerminalType", {"-WolTerminals", "-Groups", "Bulk"}, 3, {unloadable(named, "TerminalType")}, BulkWoken(6, {5})},
      {"TerminalType",
       {"-WolTerminals", "-Groups", "All"},
       3,
       {unloadable(named, "TerminalType")},
       [] {
         auto macs = BulkWoken(6, {5});
         macs.insert(kDeskMac);
         return macs;
       }()},
      // -Terminals: the name, the address or the MAC key of the terminal
      // that cannot be loaded chooses it; a name no terminal has is told
      // apart.
      {"TerminalType", {"-WolTerminals", "-Terminals", "Desk-5"}, 3, {unloadable(named, "TerminalType")}, {}},
      {"TerminalType",
       {"-WolTerminals", "-Terminals", "192.0.2.25,Desk-1"},
       3,
       {unloadable(named, "TerminalType")},
       {BulkMac(1)}},
      {"TerminalTitle", {"-WolTerminals", "-Terminals", desk5}, 3, {unloadable(desk5, "TerminalTitle")}, {}},
      {"TerminalType", {"-WolTerminals", "-Terminals", "Desk-9"}, 4, {noTerminal + "Desk-9'\n"}, {}},
      // Its name cannot be read: it may be the one named, so it fails.
      {"TerminalTitle",
       {"-WolTerminals", "-Terminals", "Desk-9"},
       3,
       {unloadable(desk5, "TerminalTitle"), noTerminal + "Desk-9'\n"},
       {}},
      {"TerminalType", {"-ShutdownTerminals", "-Terminals", "Desk-5"}, 3, {unloadable(named, "TerminalType")}, {}},
  };
  for (const auto& c : cases) {
    std::string trace = c.value;
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    WriteBulk(6);
    const std::string key = "HKCU\\" + std::string(kConfigMapKey) + "\\Bulk\\" + desk5;
    ASSERT_EQ(test_support::RunProgramToFile({HARBIX_REG_PATH, "delete", key, "/v", c.value, "/f"},
                                             env_->At("harbix-reg.out")),
              0);
    const std::string command = c.args[0] == "-WolTerminals" ? "Wol" : "Shutdown";
    const std::string logBefore = BatchLogs(command);
    std::string out, err;
    EXPECT_EQ(RunJob(c.args, out, err), c.status) << out << err;
    EXPECT_EQ(WaitingMacs(), c.woken);
    EXPECT_EQ(out, "");
    std::vector<std::string> lines = Lines(err);
    ASSERT_EQ(lines.size(), c.err.size() + 1) << err;
    const std::string closing = lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, c.err);
    const std::string ending = c.status == 3 ? "'" + command + "' failed on 1 terminal(s): the log '"
                                             : "'" + command + "' did nothing for 1 name(s) given: the log '";
    EXPECT_EQ(closing.rfind(ending, 0), 0u) << closing;
    // The batch log has each line once more.
    const std::string log = BatchLogs(command);
    for (std::string line : c.err) {
      line.pop_back();
      size_t before = 0, after = 0;
      for (size_t at = logBefore.find(line); at != std::string::npos; at = logBefore.find(line, at + 1)) ++before;
      for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++after;
      EXPECT_EQ(after, before + 1) << line;
    }
  }
}

// Every value a terminal key holds, stored in another type than the map
// gives it (the port as the store's own tool writes "22" without /t: a
// REG_SZ that was read as 12850): each such terminal is one that cannot be
// loaded,
// named on standard error and in the batch log with the value, the type
// found and the type expected; the run fails with 3 and the terminals
// beside them are woken. A Windows terminal does not read the values of
// Linux terminals. A shutdown of a terminal whose port is text goes to no
// port made of the text's bytes.
TEST_F(BatchTargets, AValueOfAnotherTypeMakesATargetThatCannotBeLoaded) {
  const struct {
    const char* value;
    bool number;
  } values[] = {
      {"TerminalTitle", false},         {"TerminalIPAddr", false},
      {"TerminalPort", true},           {"TerminalType", true},
      {"TerminalIPNetmask", false},     {"TerminalOSVersion", true},
      {"TerminalOSVersionMinor", true}, {"TerminalSerialNumber", false},
      {"TerminalPrivKeyFile", false},   {"TerminalUseAuthentPassword", true},
      {"TerminalRootPassword", false},  {"TerminalRootPasswordWhole", false},
  };
  // The wrong types of each kind of value, with their data.
  struct Stored {
    DWORD type;
    const char* name;
    std::vector<BYTE> data;
  };
  const Stored notText[] = {{REG_DWORD, "REG_DWORD", {5, 0, 0, 0}},
                            {REG_QWORD, "REG_QWORD", {5, 0, 0, 0, 0, 0, 0, 0}},
                            {REG_BINARY, "REG_BINARY", {5, 0, 0, 0}},
                            {REG_MULTI_SZ, "REG_MULTI_SZ", {'x', 0, 0}},
                            {REG_EXPAND_SZ, "REG_EXPAND_SZ", {'x', 0}}},
               notNumber[] = {{REG_SZ, "REG_SZ", {'2', '2', 0}},
                              {REG_EXPAND_SZ, "REG_EXPAND_SZ", {'2', '2', 0}},
                              {REG_MULTI_SZ, "REG_MULTI_SZ", {'2', '2', 0, 0}},
                              {REG_BINARY, "REG_BINARY", {22, 0, 0, 0}},
                              {REG_QWORD, "REG_QWORD", {22, 0, 0, 0, 0, 0, 0, 0}}};
  const auto mac = [](int n) {
    char text[18];
    std::snprintf(text, sizeof text, "02:00:00:00:02:%02X", n);
    return std::string(text);
  };
  const auto keyOf = [](const std::string& terminal) { return std::string(kConfigMapKey) + "\\Typed\\" + terminal; };
  const auto add = [&](const std::string& terminal, const char* value, const Stored& stored) {
    // The port as a text is written as the store's own tool writes a value
    // given without its type.
    if (std::string(value) == "TerminalPort" && stored.type == REG_SZ)
      return test_support::RunProgramToFile(
                 {HARBIX_REG_PATH, "add", "HKCU\\" + keyOf(terminal), "/v", value, "/d", "22", "/f"},
                 env_->At("harbix-reg.out")) == 0;
    CRegistry key(HKEY_CURRENT_USER, keyOf(terminal).c_str());
    return key.Open(FALSE) &&
           key.SetValue(value, stored.type, stored.data.data(), static_cast<DWORD>(stored.data.size()));
  };
  std::vector<std::string> expected;  // the lines before the closing one, in key order
  std::multiset<std::string> woken;
  std::string portAsText;  // a terminal whose port is the text "22"
  int n = 0;
  for (const auto& v : values) {
    for (const Stored& wrong : v.number ? std::vector(std::begin(notNumber), std::end(notNumber))
                                        : std::vector(std::begin(notText), std::end(notText))) {
      const std::string key = mac(++n), name = "Typed-" + std::to_string(n);
      ASSERT_TRUE(app_test::WriteMapTerminal("Typed", key, name, "192.0.2." + std::to_string(100 + n)));
      ASSERT_TRUE(add(key, v.value, wrong)) << v.value << " " << wrong.name;
      const std::string found = wrong.name;
      const std::string named = std::string(v.value) == "TerminalTitle" ? key : name + " (" + key + ")";
      expected.push_back("The terminal '" + named + "' of the group 'Typed' cannot be loaded: its value '" + v.value +
                         "' is of the type " + found + " where " + (v.number ? "REG_DWORD" : "REG_SZ") +
                         " is expected\n");
      if (std::string(v.value) == "TerminalPort" && found == "REG_SZ") portAsText = name;
    }
  }
  // Beside them: a terminal with its values as the map gives them, and a
  // Windows terminal whose serial number (read for Linux terminals only) is
  // a number.
  const std::string good = mac(++n), windows = mac(++n);
  ASSERT_TRUE(app_test::WriteMapTerminal("Typed", good, "Typed-good", "192.0.2.250"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Typed", windows, "Typed-win", "192.0.2.251", "255.255.255.0", 10001));
  ASSERT_TRUE(add(windows, "TerminalSerialNumber", notText[0]));
  woken = {good, windows};
  const int unloadable = static_cast<int>(expected.size());
  ASSERT_EQ(unloadable, 60);

  const struct {
    std::vector<std::string> args;
    std::vector<std::string> err;
    std::multiset<std::string> woken;
  } runs[] = {
      {{"-WolTerminals", "-Groups", "Typed"}, expected, woken},
      // The terminals whose name or address cannot be read may be the one
      // named: they fail too.
      {{"-WolTerminals", "-Terminals", portAsText}, {expected.begin(), expected.begin() + 11}, {}},
      {{"-ShutdownTerminals", "-Terminals", portAsText}, {expected.begin(), expected.begin() + 11}, {}},
  };
  ASSERT_EQ(portAsText, "Typed-11");
  for (const auto& run : runs) {
    std::string trace;
    for (const std::string& a : run.args) trace += " " + a;
    SCOPED_TRACE(trace);
    const std::string command = run.args[0] == "-WolTerminals" ? "Wol" : "Shutdown";
    const std::string logBefore = BatchLogs(command);
    std::string out, err;
    EXPECT_EQ(RunJob(run.args, out, err), 3) << out << err;
    EXPECT_EQ(WaitingMacs(), run.woken);
    EXPECT_EQ(out, "");
    std::vector<std::string> lines = Lines(err);
    ASSERT_FALSE(lines.empty());
    const std::string closing = lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, run.err);
    EXPECT_EQ(
        closing.rfind("'" + command + "' failed on " + std::to_string(run.err.size()) + " terminal(s): the log '", 0),
        0u)
        << closing;
    // The batch log has each line once more.
    const std::string log = BatchLogs(command);
    for (std::string line : run.err) {
      line.pop_back();
      size_t before = 0, after = 0;
      for (size_t at = logBefore.find(line); at != std::string::npos; at = logBefore.find(line, at + 1)) ++before;
      for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++after;
      EXPECT_EQ(after, before + 1) << line;
    }
  }
}

// The stand-in terminal on 127.0.0.1 as the terminal "Standin" of a group of
// its own, reached at its port; root accepts `clientKey` ("": the password).
bool WriteStandin(const std::string& group, const std::string& mac, const peers::LinuxTerminal& terminal,
                  const std::string& clientKey) {
  if (!app_test::WriteMapTerminal(group, mac, "Standin", "127.0.0.1", "255.0.0.0")) return false;
  CRegistry key(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\" + group + "\\" + mac).c_str());
  if (!key.Open(FALSE) || !key.SetValue("TerminalPort", static_cast<DWORD>(terminal.Port()))) return false;
  if (clientKey.empty()) return key.SetValue("TerminalUseAuthentPassword", static_cast<DWORD>(1)) != FALSE;
  return key.SetValue("TerminalPrivKeyFile", clientKey) != FALSE;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

size_t PowerOffs(const peers::LinuxTerminal& terminal) {
  const std::vector<std::string> recorded = terminal.RecordedCommands();
  return static_cast<size_t>(std::count(recorded.begin(), recorded.end(), "poweroff"));
}

// A value of the right type that the terminal cannot have (an address that
// is no dotted IPv4 address, a port beyond 16 bits, a model the console
// does not know, a key name that is no MAC address, a version beyond an
// int, a password flag other than 0 or 1) makes a terminal that cannot be
// loaded: named with the value and what it holds on standard error and in
// the batch log, the run fails with 3, nothing goes out (the stand-in
// listening on 127.0.0.1, where 0.0.0.0 and the port's low 16 bits would
// reach it, records no poweroff; no magic packet). The same terminal with
// its values in form is powered off.
TEST_F(BatchTargets, AValueOutsideItsFormMakesATargetThatCannotBeLoaded) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  const std::string clientKey = terminal.MakeClientKey("batch", true);
  ASSERT_FALSE(clientKey.empty());
  const std::string address = "a dotted IPv4 address (four numbers from 0 to 255, nothing else)";
  const std::string port = "a port from 1 to 65535", model = "the model number of a terminal model the console knows";
  const DWORD wrapped = static_cast<DWORD>(terminal.Port()) + 65536;
  const struct {
    const char* value;  // "" for the key's name
    std::optional<std::string> text;
    DWORD number;
    std::string command;
    std::string why;  // "": in form, powered off
  } rows[] = {
      {"TerminalIPAddr", "", 0, "Shutdown", "its value 'TerminalIPAddr' holds '', where " + address + " is expected"},
      {"TerminalIPAddr", "127.0.0.1 ", 0, "Shutdown",
       "its value 'TerminalIPAddr' holds '127.0.0.1 ', where " + address + " is expected"},
      {"TerminalIPAddr", " 127.0.0.1", 0, "Shutdown",
       "its value 'TerminalIPAddr' holds ' 127.0.0.1', where " + address + " is expected"},
      {"TerminalIPAddr", "localhost", 0, "Shutdown",
       "its value 'TerminalIPAddr' holds 'localhost', where " + address + " is expected"},
      {"TerminalIPAddr", "127.0.0.1:22", 0, "Shutdown",
       "its value 'TerminalIPAddr' holds '127.0.0.1:22', where " + address + " is expected"},
      {"TerminalIPAddr", "10.0.0.300", 0, "Shutdown",
       "its value 'TerminalIPAddr' holds '10.0.0.300', where " + address + " is expected"},
      {"TerminalIPAddr", "127.000.000.001", 0, "Shutdown",
       "its value 'TerminalIPAddr' holds '127.000.000.001', where " + address + " is expected"},
      {"TerminalIPAddr", "127.1", 0, "Shutdown",
       "its value 'TerminalIPAddr' holds '127.1', where " + address + " is expected"},
      {"TerminalIPAddr", "127.0.0.1 ", 0, "Wol",
       "its value 'TerminalIPAddr' holds '127.0.0.1 ', where " + address + " is expected"},
      {"TerminalPort", std::nullopt, wrapped, "Shutdown",
       "its value 'TerminalPort' holds " + std::to_string(wrapped) + ", where " + port + " is expected"},
      {"TerminalPort", std::nullopt, 0, "Shutdown", "its value 'TerminalPort' holds 0, where " + port + " is expected"},
      {"TerminalType", std::nullopt, 99999, "Shutdown",
       "its value 'TerminalType' holds 99999, where " + model + " is expected"},
      {"TerminalType", std::nullopt, 7, "Wol", "its value 'TerminalType' holds 7, where " + model + " is expected"},
      {"TerminalOSVersion", std::nullopt, 2147483648u, "Shutdown",
       "its value 'TerminalOSVersion' holds 2147483648, where a number from 0 to 2147483647 is expected"},
      {"TerminalUseAuthentPassword", std::nullopt, 2, "Shutdown",
       "its value 'TerminalUseAuthentPassword' holds 2, where 0 or 1 is expected"},
      {"", "02:00:00:00:05:GG", 0, "Shutdown",
       "its key name '02:00:00:00:05:GG' is no MAC address of six bytes (xx:xx:xx:xx:xx:xx)"},
      {"", "02:00:00:00:05-0B", 0, "Wol",
       "its key name '02:00:00:00:05-0B' is no MAC address of six bytes (xx:xx:xx:xx:xx:xx)"},
      // Keys holding a terminal's values whose names are no MAC address
      // the console writes: terminals all the same, never groups.
      {"", "02-AA-00-00-00-02", 0, "Shutdown",
       "its key name '02-AA-00-00-00-02' is no MAC address of six bytes (xx:xx:xx:xx:xx:xx)"},
      {"", "02AA00000002", 0, "Wol", "its key name '02AA00000002' is no MAC address of six bytes (xx:xx:xx:xx:xx:xx)"},
      {"", "02:AA:00:00:00:2", 0, "Shutdown",
       "its key name '02:AA:00:00:00:2' is no MAC address of six bytes (xx:xx:xx:xx:xx:xx)"},
      {"", "02:AA:00:00:00:02:00", 0, "Shutdown",
       "its key name '02:AA:00:00:00:02:00' is no MAC address of six bytes (xx:xx:xx:xx:xx:xx)"},
      // In form: the terminal the rows above spoil.
      {"TerminalType", std::nullopt, 0, "Shutdown", ""},
      {"TerminalIPAddr", "127.0.0.1", 0, "Shutdown", ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    const std::string group = "Forms-" + std::to_string(++n);
    char macText[18];
    std::snprintf(macText, sizeof macText, "02:00:00:00:05:%02X", n);
    const std::string mac = std::string(row.value).empty() ? *row.text : macText;
    SCOPED_TRACE(group + " " + row.value + " " + (row.text ? *row.text : std::to_string(row.number)));
    ASSERT_TRUE(WriteStandin(group, mac, terminal, clientKey));
    if (!std::string(row.value).empty()) {
      CRegistry key(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\" + group + "\\" + mac).c_str());
      ASSERT_TRUE(key.Open(FALSE));
      ASSERT_TRUE(row.text ? key.SetValue(row.value, *row.text) : key.SetValue(row.value, row.number));
    }
    const size_t poweredOff = PowerOffs(terminal);
    const std::string logBefore = BatchLogs(row.command);
    std::string out, err;
    const int status = RunJob({"-" + row.command + "Terminals", "-Groups", group}, out, err);
    if (row.why.empty()) {
      EXPECT_EQ(status, 0) << out << err;
      EXPECT_EQ(PowerOffs(terminal), poweredOff + 1) << err;
      continue;
    }
    EXPECT_EQ(status, 3) << out << err;
    EXPECT_EQ(PowerOffs(terminal), poweredOff);
    EXPECT_EQ(WaitingMacs(), std::multiset<std::string>{});
    const std::string line =
        "The terminal 'Standin (" + mac + ")' of the group '" + group + "' cannot be loaded: " + row.why;
    const std::vector<std::string> lines = Lines(err);
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_EQ(lines[0], line + "\n");
    EXPECT_EQ(lines[1].rfind("'" + row.command + "' failed on 1 terminal(s): the log '", 0), 0u) << lines[1];
    EXPECT_EQ(Occurrences(BatchLogs(row.command), line), Occurrences(logBefore, line) + 1);
  }
  // 0.0.0.0, which the console writes for a terminal listed without an
  // address, loads; its shutdown fails without a connection, which would
  // reach this machine (where the stand-in listens).
  const std::string unspecified = "02:00:00:00:05:FF";
  ASSERT_TRUE(WriteStandin("Unspecified", unspecified, terminal, clientKey));
  {
    CRegistry key(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\Unspecified\\" + unspecified).c_str());
    ASSERT_TRUE(key.Open(FALSE));
    ASSERT_TRUE(key.SetValue("TerminalIPAddr", std::string("0.0.0.0")));
  }
  const size_t poweredOff = PowerOffs(terminal);
  const std::string logBefore = BatchLogs("Shutdown");
  std::string out, err;
  EXPECT_EQ(RunJob({"-ShutdownTerminals", "-Groups", "Unspecified"}, out, err), 3) << out << err;
  EXPECT_EQ(PowerOffs(terminal), poweredOff);
  const std::string named = "The terminal has no address to be reached at (0.0.0.0 would reach this machine)";
  const auto lines = Lines(err);
  ASSERT_EQ(lines.size(), 2u) << err;
  EXPECT_NE(lines[0].find(named), std::string::npos) << err;
  EXPECT_EQ(lines[1].rfind("'Shutdown' failed on 1 terminal(s): the log '", 0), 0u) << err;
  EXPECT_GT(Occurrences(BatchLogs("Shutdown"), named), Occurrences(logBefore, named)) << BatchLogs("Shutdown");
}

// A stored root password that cannot be read (the map's form not 32 hex
// digits, or of other characters, with no whole form beside it; the whole
// form not a crypted value) fails its terminal's shutdown naming it: the
// default root password, which the stand-in would take, never stands in,
// no poweroff, status 3; the terminal's error set by the load does not hide
// the failure. The password the map holds in form powers it off.
TEST_F(BatchTargets, AStoredRootPasswordThatCannotBeReadFailsItsTerminal) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  ASSERT_TRUE(CRegistrySettings::SetUserTerminalDefaultRootPassword(terminal.RootPassword()));
  const std::string inForm = EncodeHexPassword(terminal.RootPassword());
  ASSERT_EQ(inForm.size(), 32u);
  const struct {
    const char* name;
    std::string hexForm, wholeForm;  // "": none
    std::string detail;              // "": it is read, powered off
  } rows[] = {
      {"30 hex digits", std::string(30, 'a'), "",
       "TerminalRootPassword: The stored value has 30 characters instead of 32 hex digits"},
      {"32 letters", std::string(32, 'z'), "",
       "TerminalRootPassword: The stored value holds characters that are not hex digits"},
      {"the whole form not crypted", inForm, "not-a-crypted-value",
       "TerminalRootPasswordWhole: The whole form is not a crypted value"},
      {"in form", inForm, "", ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string group = "Pw-" + std::to_string(++n);
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:00:00:06:%02X", n);
    ASSERT_TRUE(WriteStandin(group, mac, terminal, ""));
    {
      CRegistry key(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\" + group + "\\" + mac).c_str());
      ASSERT_TRUE(key.Open(FALSE));
      ASSERT_TRUE(key.SetValue("TerminalRootPassword", row.hexForm));
      if (!row.wholeForm.empty()) {
        ASSERT_TRUE(key.SetValue("TerminalRootPasswordWhole", row.wholeForm));
      }
    }
    const size_t poweredOff = PowerOffs(terminal);
    const std::string logBefore = BatchLogs("Shutdown");
    std::string out, err;
    const int status = RunJob({"-ShutdownTerminals", "-Groups", group}, out, err);
    if (row.detail.empty()) {
      EXPECT_EQ(status, 0) << out << err;
      EXPECT_EQ(PowerOffs(terminal), poweredOff + 1) << err;
      continue;
    }
    EXPECT_EQ(status, 3) << out << err;
    EXPECT_EQ(PowerOffs(terminal), poweredOff);
    // Standard error has the send error with its reason, then names the
    // log, which names the terminal and the value too.
    const std::string named = "The stored root password of terminal 'Standin' cannot be read (" + row.detail + ")";
    const auto lines = Lines(err);
    ASSERT_EQ(lines.size(), 2u) << err;
    EXPECT_NE(lines[0].find(named), std::string::npos) << err;
    EXPECT_EQ(lines[1].rfind("'Shutdown' failed on 1 terminal(s): the log '", 0), 0u) << err;
    const std::string sent = "Error while sending 'Shutdown' command to 'Standin/127.0.0.1/" + std::string(mac);
    const std::string log = BatchLogs("Shutdown");
    EXPECT_GT(Occurrences(log, named), Occurrences(logBefore, named)) << log;
    EXPECT_EQ(Occurrences(log, sent), Occurrences(logBefore, sent) + 1) << log;
  }
}

// A terminal chosen more than once in a run (a group named twice, in one
// list or in two, a group and a name of its terminal, the same terminal
// under its MAC key in two groups) gets one command; two terminals of one
// name are two terminals and both get it.
TEST_F(BatchTargets, ATerminalChosenTwiceGetsOneCommand) {
  const std::string linux1 = "02:00:00:00:03:AB", win = "02:00:00:00:03:0A";
  const std::string twinMixed = "02:00:00:00:03:01", twinAnnex = "02:00:00:00:03:02";
  ASSERT_TRUE(app_test::WriteMapTerminal("Mixed", linux1, "Linux1", "192.0.2.31"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Mixed", win, "WINTERM01", "192.0.2.32", "255.255.255.0", 10001));
  ASSERT_TRUE(app_test::WriteMapTerminal("Mixed", twinMixed, "Twin", "192.0.2.33"));
  // The same terminal in a second group, its key in small letters.
  ASSERT_TRUE(app_test::WriteMapTerminal("Annex", "02:00:00:00:03:ab", "Linux1", "192.0.2.31"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Annex", twinAnnex, "Twin", "192.0.2.34"));
  const std::multiset<std::string> mixed{linux1, win, twinMixed};
  std::multiset<std::string> all = BulkWoken(6, {});
  all.insert({kDeskMac, linux1, win, twinMixed, twinAnnex});
  const struct {
    std::vector<std::string> args;
    std::multiset<std::string> woken;
  } cases[] = {
      {{"-Groups", "Mixed,Mixed"}, mixed},
      {{"-Groups", "Mixed", "-Groups", "Mixed"}, mixed},
      {{"-Groups", "Mixed", "-Terminals", "Linux1"}, mixed},
      {{"-Terminals", "Linux1", "-Groups", "Mixed"}, mixed},
      {{"-Groups", "Mixed,mixed"}, mixed},
      {{"-Terminals", "Linux1,WINTERM01,Linux1"}, {linux1, win}},
      {{"-Terminals", "Linux1," + linux1 + ",192.0.2.31"}, {linux1}},
      {{"-Groups", "Mixed,Annex"}, {linux1, win, twinMixed, twinAnnex}},
      {{"-Terminals", "Twin"}, {twinMixed, twinAnnex}},
      {{"-Groups", "All"}, all},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-WolTerminals"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const std::string& a : args) trace += " " + a;
    SCOPED_TRACE(trace);
    std::string out, err;
    EXPECT_EQ(RunJob(args, out, err), 0) << out << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out.rfind("'Wol' done (log '", 0), 0u) << out;
    EXPECT_EQ(WaitingMacs(), c.woken);
  }
}

// "All" on a fleet map whose first-level groups hold no terminal the
// command acts on (no map, an empty group, terminals only at the root and
// in a sub-group, only Windows terminals for a shutdown) did nothing, as a
// named group that holds none: the run says so and ends with 4. On a fleet
// with terminals it is "done".
TEST_F(BatchTargets, AllThatActsOnNoTerminalSaysNothingWasDone) {
  const auto idleAll = [](const std::string& given) {
    return "Nothing was done for the group '" + given + "': it holds no terminal the command acts on\n";
  };
  const std::string idleAllTerminals =
      "Nothing was done for 'All' given to -Terminals: it names no terminal the command acts on\n";
  const auto emptyMap = [] {
    RegDeleteTree(HKEY_CURRENT_USER, kConfigMapKey);
    return true;
  };
  const auto emptyGroups = [&] {
    return emptyMap() && app_test::WriteMapGroup("Empty") &&
           app_test::WriteMapTerminal("", "02:00:00:00:04:01", "Loose", "192.0.2.41") &&
           app_test::WriteMapTerminal("Empty\\Deep", "02:00:00:00:04:02", "Deep", "192.0.2.42");
  };
  std::string leftAlone;
  const auto windowsOnly = [&] {
    if (!emptyMap() ||
        !app_test::WriteMapTerminal("Win", "02:00:00:00:04:0A", "WINALL01", "192.0.2.43", "255.255.255.0", 10001))
      return false;
    std::unique_ptr<CConfigurationTerminalLinux> linuxTerminal;
    std::unique_ptr<CConfigurationTerminalWindows> windowsTerminal;
    if (LoadTerminalFromConfigMap(linuxTerminal, windowsTerminal, "Win", "02:00:00:00:04:0A") == 0 || !windowsTerminal)
      return false;
    leftAlone = "Windows terminal '" + windowsTerminal->GetDisplayLabel() +
                "' left alone: -ShutdownTerminals does not shut down Windows terminals, nothing was sent\n";
    return true;
  };
  const auto fleet = [&] { return emptyMap() && app_test::WriteMapTerminal("Office", kDeskMac, "Desk", "192.0.2.12"); };
  const struct {
    const char* map;
    std::function<bool()> make;
    std::vector<std::string> args;
    int status;
    std::function<std::string()> err;  // the lines before the closing one
    std::multiset<std::string> woken;
  } cases[] = {
      {"no map", emptyMap, {"-WolTerminals", "-Groups", "All"}, 4, [&] { return idleAll("All"); }, {}},
      {"no map", emptyMap, {"-WolTerminals", "-Terminals", "All"}, 4, [&] { return idleAllTerminals; }, {}},
      {"empty groups", emptyGroups, {"-WolTerminals", "-Groups", "all"}, 4, [&] { return idleAll("all"); }, {}},
      {"empty groups", emptyGroups, {"-ShutdownTerminals", "-Groups", "ALL"}, 4, [&] { return idleAll("ALL"); }, {}},
      {"empty groups", emptyGroups, {"-WolTerminals", "-Groups", "Empty"}, 4, [&] { return idleAll("Empty"); }, {}},
      {"Windows only",
       windowsOnly,
       {"-ShutdownTerminals", "-Groups", "All"},
       4,
       [&] { return leftAlone + idleAll("All"); },
       {}},
      {"Windows only",
       windowsOnly,
       {"-WolTerminals", "-Groups", "All"},
       0,
       [] { return std::string(); },
       {"02:00:00:00:04:0A"}},
      {"a fleet", fleet, {"-WolTerminals", "-Groups", "All"}, 0, [] { return std::string(); }, {kDeskMac}},
  };
  for (const auto& c : cases) {
    std::string trace = std::string(c.map) + ":";
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    ASSERT_TRUE(c.make());
    const std::string command = c.args[0] == "-WolTerminals" ? "Wol" : "Shutdown";
    std::string out, err;
    EXPECT_EQ(RunJob(c.args, out, err), c.status) << out << err;
    EXPECT_EQ(WaitingMacs(), c.woken);
    if (c.status == 0) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(out.rfind("'" + command + "' done (log '", 0), 0u) << out;
      continue;
    }
    EXPECT_EQ(out, "");
    const std::string lines = c.err();
    ASSERT_EQ(err.rfind(lines, 0), 0u) << err;
    const std::string closing = err.substr(lines.size());
    EXPECT_EQ(closing.rfind("'" + command + "' did nothing for 1 name(s) given: the log '", 0), 0u) << closing;
    EXPECT_EQ(closing.find('\n'), closing.size() - 1) << closing;
  }
}

// A fleet store cut short, by 100 bytes (not a whole number of pages), by
// its last page or to 0 bytes (never how a new store looks): the map is
// damaged for every reader and stays as it is, and the run
// refuses it as a whole, says why and wakes nothing; no terminal is left
// out while the others are woken, and the run never says "done". (A
// terminal that cannot be loaded from a map that reads is named and fails:
// ATargetThatCannotBeLoadedIsNamedAndFails.)
TEST_F(BatchTargets, AStoreCutShortLeavesNoTargetOutWithoutAWord) {
  constexpr int kCount = 40;
  enum Cut { kBytes, kLastPage, kAll };
  const struct {
    const char* what;
    Cut cut;  // 100 bytes, the last page, or every byte (0 bytes left)
    const char* groups;
    int status;
  } cases[] = {
      {"100 bytes", kBytes, "Bulk", 2},
      {"the last page", kLastPage, "Bulk", 2},
      {"every byte", kAll, "All", 2},
      {"every byte, Bulk", kAll, "Bulk", 2},
  };
  WriteBulk(kCount);
  const std::string store = env_->At("registry/HKEY_CURRENT_USER.db");
  // The writes into the store file itself, as a store closed by its last
  // user holds them; each case cuts the end off a copy of it.
  ASSERT_EQ(test_support::RunProgram({"/usr/bin/python3", "-c",
                                      "import sqlite3, sys\n"
                                      "c = sqlite3.connect(sys.argv[1])\n"
                                      "c.execute('PRAGMA wal_checkpoint(TRUNCATE)')\n"
                                      "c.close()\n",
                                      store}),
            0);
  const std::string whole = store + ".whole";
  fs::copy_file(store, whole, fs::copy_options::overwrite_existing);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove(store + "-wal", ec);
    fs::remove(store + "-shm", ec);
    fs::copy_file(whole, store, fs::copy_options::overwrite_existing);
    std::string out, err;
    const auto size = fs::file_size(store);
    std::uintmax_t page = 0;
    {
      std::ifstream in(store, std::ios::binary);
      unsigned char header[18] = {};
      ASSERT_TRUE(in.read(reinterpret_cast<char*>(header), sizeof header));
      page = (header[16] << 8) | header[17];
      if (page == 1) page = 65536;
    }
    const std::uintmax_t cut = c.cut == kAll ? size : c.cut == kLastPage ? page : 100;
    ASSERT_GE(size, cut);
    fs::resize_file(store, size - cut);

    const int status = RunJob({"-WolTerminals", "-Groups", c.groups}, out, err);
    EXPECT_EQ(out.find("done"), std::string::npos) << out;
    const std::multiset<std::string> woken = WaitingMacs();
    EXPECT_EQ(status, c.status) << err;
    EXPECT_NE(err.find("The fleet map cannot be read: " + std::string(FormatErrorText(ERROR_REGISTRY_CORRUPT))),
              std::string::npos)
        << err;
    EXPECT_TRUE(woken.empty());
    // The damage is left as it is.
    EXPECT_EQ(fs::file_size(store), size - cut);
  }
}

// The index of keys of a fleet map of 1,000 terminals in 100 groups (two
// levels: an interior page over its leaf pages) with one bit of a page's
// cell count cleared, in the interior page or in a leaf page: the keys
// beyond the count are hidden from every read through that page, while
// each read that goes through it fails nowhere. Every read that takes the
// whole map (the store tool's listing with /s, the batch over all groups)
// and every write (a value added to a group, a terminal key added under it,
// a value deleted from a terminal), each a fresh process, as the store's
// owner and as the user 65534 on a copy of their own, says the store is
// damaged; nothing is woken and the file stays as it is.
TEST_F(BatchRun, ADamagedIndexOfKeysHidesNoTerminalFromAReadNorLetsAWriteThrough) {
  const std::string why = MoveWhereTheOtherUserReaches();
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string tool = CopyProgramTo(HARBIX_REG_PATH, other_ + "/program-other");
  ASSERT_FALSE(tool.empty());
  const std::string ownStore = std::string(std::getenv("HARBIX_REGISTRY_DIR")) + "/HKEY_CURRENT_USER.db";
  const std::string theirStore = otherEnv_["HARBIX_REGISTRY_DIR"] + "/HKEY_CURRENT_USER.db";
  ASSERT_TRUE(bench_fleet::WriteMap(1000, 100));
  ASSERT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  const std::string whole = other_ + "/whole.db";
  fs::copy_file(ownStore, whole);
  // Where the damages go: the cell count's low byte (byte 4 of the page's
  // header) of the index's interior page and of its middle leaf page, and
  // the bit of it cleared (0x04 when set).
  ASSERT_EQ(test_support::RunProgramToFile(
                {"/usr/bin/python3", "-c",
                 "import sqlite3, struct, sys\n"
                 "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                 "rows = db.execute(\"SELECT pageno, pagetype FROM dbstat WHERE name='sqlite_autoindex_keys_1'\"\n"
                 "                  ' ORDER BY pageno').fetchall()\n"
                 "image = open(sys.argv[1], 'rb').read()\n"
                 "size = struct.unpack('>H', image[16:18])[0]\n"
                 "for kind in ('internal', 'leaf'):\n"
                 "    pages = [p for p, t in rows if t == kind]\n"
                 "    page = pages[len(pages) // 2]\n"
                 "    at = (page - 1) * size + (100 if page == 1 else 0) + 4\n"
                 "    byte = image[at]\n"
                 "    print(at, 4 if byte & 4 else byte & -byte)\n",
                 whole},
                env_->At("damages.txt")),
            0);
  struct Damage {
    std::string what;
    std::uintmax_t at = 0;
    int mask = 0;
  };
  std::vector<Damage> damages{{"the interior page"}, {"a leaf page"}};
  {
    std::ifstream in(env_->At("damages.txt"));
    for (Damage& d : damages) ASSERT_TRUE(in >> d.at >> d.mask) << d.what;
  }
  const std::string map = "HKCU\\" + std::string(kConfigMapKey);
  const std::string group = map + "\\Group 34";
  const std::string terminal = group + "\\" + bench_fleet::Mac(33);
  const std::vector<std::vector<std::string>> writes{
      {"add", group, "/v", "Added", "/d", "1", "/f"},
      {"add", group + "\\00:1A:00:00:FF:FF"},
      {"delete", terminal, "/v", "TerminalTitle", "/f"},
  };
  const std::string damaged = "The registry store is damaged.";
  int n = 0;
  for (const Damage& d : damages) {
    for (const bool otherUser : {false, true}) {
      SCOPED_TRACE(d.what + (otherUser ? ", as the user 65534" : ", as the owner"));
      const std::string store = otherUser ? theirStore : ownStore;
      std::error_code ec;
      fs::remove(store + "-wal", ec);
      fs::remove(store + "-shm", ec);
      // A file of its own: this process's connection keeps the one it wrote.
      fs::remove(store, ec);
      fs::copy_file(whole, store);
      {
        std::fstream f(store, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(static_cast<std::streamoff>(d.at));
        const int byte = f.get();
        ASSERT_NE(byte & d.mask, 0);
        f.seekp(static_cast<std::streamoff>(d.at));
        f.put(static_cast<char>(byte ^ d.mask));
      }
      if (otherUser) GiveToOtherUser(otherEnv_["HARBIX_REGISTRY_DIR"]);
      const std::string bytes = ReadFile(store);
      std::map<std::string, std::string> env;
      if (otherUser) {
        const User user = MakeUser(other_ + "/user-" + std::to_string(++n));
        GiveToOtherUser(other_ + "/user-" + std::to_string(n));
        env = user.env;
        env.insert(otherEnv_.begin(), otherEnv_.end());
      }
      std::vector<Run> runs{
          {{otherUser ? otherProgram_ : program_, "-WolTerminals", "-Groups", "All"}, env, otherUser, ""},
          {{tool, "query", map, "/s"}, env, otherUser, ""}};
      for (const auto& write : writes) {
        runs.push_back({{tool}, env, otherUser, ""});
        runs.back().args.insert(runs.back().args.end(), write.begin(), write.end());
      }
      // One after the other, each a process of its own.
      for (size_t r = 0; r < runs.size(); ++r) {
        const std::string tag = "damage-" + std::to_string(++n);
        const int status = RunTogether({runs[r]}, tag)[0];
        if (status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
        const std::string err = ReadFile(OutputFile(tag, 0, ".err"));
        SCOPED_TRACE(::testing::PrintToString(runs[r].args));
        if (r == 0) {
          EXPECT_EQ(status, 2) << Output(tag, 0);
          EXPECT_NE(err.find("The fleet map cannot be read: " + std::string(FormatErrorText(ERROR_REGISTRY_CORRUPT))),
                    std::string::npos)
              << err;
          EXPECT_EQ(ReadFile(OutputFile(tag, 0, ".out")).find("done"), std::string::npos);
          EXPECT_TRUE(WaitingMacs().empty());
        } else {
          EXPECT_EQ(status, 1) << Output(tag, 0);
          EXPECT_NE(err.find("ERROR: " + damaged), std::string::npos) << err;
        }
      }
      // Nothing written: the file as it was, no transaction in its journal.
      EXPECT_TRUE(ReadFile(store) == bytes);
      EXPECT_EQ(fs::exists(store + "-wal") ? fs::file_size(store + "-wal") : 0u, 0u);
    }
  }
}

// An option in the place of a value (a scheduled line whose variable came
// out empty) is a missing value: the line is refused with 1, nothing is
// stored and nothing runs. Each option that takes a value, followed by
// each kind of option. A value that only begins with '-' stays a value.
TEST_F(BatchTargets, AnOptionInThePlaceOfAValueIsAMissingValue) {
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.example:8443"));
  const std::string parsing = "Error during parsing command line arguments\n";
  const auto needs = [](const std::string& option) { return "The option '" + option + "' needs a value\n"; };
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-HarbixServer", "-WolTerminals", "-Groups", "Bulk"}, needs("-HarbixServer")},
      {{"-GroupFilter", "-WolTerminals", "-Groups", "Bulk"}, needs("-GroupFilter")},
      {{"-Server", "-GroupFilter", "A*"}, needs("-Server")},
      {{"/Host", "-insecureSSL"}, needs("/Host")},
      {{"-QueryServerInterval", "-DontDeleteWorkEnv"}, needs("-QueryServerInterval")},
      {{"-HarbixServer", "/HARBIXSERVER", "x"}, needs("-HarbixServer")},
      {{"-GroupFilter", "-VirtualTerm", "/srv"}, needs("-GroupFilter")},
      {{"-QueryServerInterval", "-ExecOnLoadTreeScript", "-WolTerminals", "-Groups", "Bulk"},
       needs("-QueryServerInterval")},
      {{"-WolTerminals", "-Groups", "-Terminals", "Desk"}, "groups names are not specified\n"},
      {{"-WolTerminals", "-Terminals", "/ShutdownTerminals", "-Groups", "Bulk"}, "terminals names are not specified\n"},
      {{"-VirtualTerm", "-HarbixServer", "x"}, "Virtual terminal root directory not specified\n"},
      {{"-WolTerminals", "-Terminals", "Desk", "-GroupFilter", "-ShutdownTerminals"}, needs("-GroupFilter")},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    std::string out, err;
    EXPECT_EQ(RunJob(c.args, out, err), 1);
    EXPECT_EQ(err, c.err + parsing);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(WaitingMacs().empty());
    EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.example:8443");
  }
  // Not options: a value that begins with '-', and an empty value given as
  // such, which -HarbixServer stores.
  std::string out, err;
  EXPECT_EQ(RunJob({"-WolTerminals", "-Groups", "-Bulk"}, out, err), 4);
  EXPECT_EQ(err.rfind("No group of the fleet map is named '-Bulk'\n", 0), 0u) << err;
  EXPECT_EQ(RunJob({"-HarbixServer", "", "-WolTerminals", "-Terminals", "Desk"}, out, err), 2);
  EXPECT_EQ(err, "The window cannot open: no display can be reached (DISPLAY '')\n");
  EXPECT_EQ(WaitingMacs(), std::multiset<std::string>{kDeskMac});
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "");
}

// -DontDeleteWorkEnv and -ExecOnLoadTreeScript alone open no window and end
// after parsing, each saying on standard error that it does nothing alone,
// never 0 with nothing said. Beside a batch command the run is the batch's,
// without a word; beside a window option they ask for the window with it.
TEST_F(BatchTargets, TheWindowsFlagsAloneSayTheyDoNothing) {
  const std::string cannotOpen = "The window cannot open: no display can be reached (DISPLAY '')\n";
  const auto alone = [](const std::string& flag) {
    return flag +
           " alone does nothing: it serves the window's run, and a line without a window option (-HarbixServer, "
           "-GroupFilter, -VirtualTerm, ...) or batch command opens no window and runs nothing\n";
  };
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output
    std::string err;
    std::multiset<std::string> woken;
  } cases[] = {
      {{"-DontDeleteWorkEnv"}, 0, "", alone("-DontDeleteWorkEnv"), {}},
      {{"-ExecOnLoadTreeScript"}, 0, "", alone("-ExecOnLoadTreeScript"), {}},
      {{"/execonloadtreescript", "-DontDeleteWorkEnv"},
       0,
       "",
       alone("/execonloadtreescript") + alone("-DontDeleteWorkEnv"),
       {}},
      {{"-ExecOnLoadTreeScript", "-GroupFilter", "A*"}, 2, "", cannotOpen, {}},
      {{"-WolTerminals", "-Terminals", "Desk", "-DontDeleteWorkEnv"}, 0, "'Wol' done (log '", "", {kDeskMac}},
      {{"-ExecOnLoadTreeScript", "-WolTerminals", "-Terminals", "Desk"}, 0, "'Wol' done (log '", "", {kDeskMac}},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    std::string out, err;
    EXPECT_EQ(RunJob(c.args, out, err), c.status) << out << err;
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(WaitingMacs(), c.woken);
  }
}

// A help option anywhere asks for the usage alone: nothing before or after
// it is stored or run. -Groups and -Terminals without a batch command are
// refused, as they would choose terminals for nothing.
TEST_F(BatchTargets, HelpAnywhereAndListsWithoutABatchCommand) {
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.example:8443"));
  const std::string usage = "Harbix Version 3.3.0148\nUsage: Harbix [Options]\n";
  const std::string parsing = "Error during parsing command line arguments\n";
  const auto needsCommand = [](const std::string& list) {
    return list + " chooses the terminals of a batch command: add -WolTerminals or -ShutdownTerminals\n";
  };
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output
    std::string err;
  } cases[] = {
      {{"-HarbixServer", "x", "-?"}, 0, usage, ""},
      {{"-WolTerminals", "-Groups", "Bulk", "/help"}, 0, usage, ""},
      {{"-HarbixServer", "-h"}, 0, usage, ""},
      {{"-bad", "-?"}, 0, usage, ""},
      {{"-Terminals", "Desk"}, 1, "", needsCommand("-Terminals") + parsing},
      {{"-Groups", "Bulk"}, 1, "", needsCommand("-Groups") + parsing},
      {{"-HarbixServer", "x", "-Groups", "Bulk", "-Terminals", "Desk"}, 1, "", needsCommand("-Groups") + parsing},
      {{"-GroupFilter", "A*", "-Terminals", "All"}, 1, "", needsCommand("-Terminals") + parsing},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    std::string out, err;
    EXPECT_EQ(RunJob(c.args, out, err), c.status) << err;
    EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
    if (c.out.empty()) {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(err, c.err);
    EXPECT_TRUE(WaitingMacs().empty());
    EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.example:8443");
  }
}

// A start that waits for another start's turn in the work folder says so on
// standard error, naming the process whose turn it is, and goes on once
// that turn ended. Here the test itself holds the turn.
TEST_F(BatchTargets, AStartWaitingForAnotherStartsTurnSaysSo) {
  std::string out, err;
  ASSERT_EQ(RunJob({"-WolTerminals", "-Terminals", "Desk"}, out, err), 0) << err;
  ASSERT_EQ(WaitingMacs(), std::multiset<std::string>{kDeskMac});
  const std::string lock = temp_ + "/HarbixWorkDir/.lock";
  const int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0) << lock;
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  const std::string outFile = env_->At("waiting.out"), errFile = env_->At("waiting.err");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(120);
    execl(program_.c_str(), program_.c_str(), "-WolTerminals", "-Terminals", "Desk", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The run says it waits while the turn is held (it cannot end before).
  const auto until = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  bool ended = false;
  while (ReadFile(errFile).find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string said = ReadFile(errFile);
  close(held);
  if (!ended) waitpid(child, &status, 0);
  EXPECT_FALSE(ended) << "the run ended while the turn was held: " << said;
  const std::regex waiting("Waiting since \\d\\d:\\d\\d:\\d\\d for the turn of the start of process " +
                           std::to_string(getpid()) + " \\(running since \\d\\d:\\d\\d:\\d\\d\\), which holds '" +
                           lock + "'\n");
  EXPECT_TRUE(std::regex_match(said, waiting)) << said;
  // Then it went on: the same line alone on standard error, the terminal
  // woken, "done".
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(errFile), said);
  EXPECT_EQ(ReadFile(outFile).rfind("'Wol' done (log '", 0), 0u) << ReadFile(outFile);
  EXPECT_EQ(WaitingMacs(), std::multiset<std::string>{kDeskMac});
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
