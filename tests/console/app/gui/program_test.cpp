// The Harbix program started as a user starts it, on the test's display,
// with its own registry store and private folders: the window comes up and
// logs its start, a second start of the same mode brings the first window
// forward and ends, a close request ends the run cleanly; the client name
// and -insecureSSL show in the title; a Wake-on-LAN batch reaches terminals
// of the fleet map inside the test's own network namespaces.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../fleetmap_test_util.h"
#include "commonlib/base/errortext.h"
#include "commonlib/registry.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"
#include "otheruser.h"
#include "programs.h"
#include "scopedenvironment.h"
#include "testpaths.h"
#include "tests/net/netns.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/proxies.h"
#include "tests/support/loopback.h"
#include "toolkitdiagnostics.h"
#include "windowmanager.h"

namespace HARBIX_TEST_FILE {

namespace {

const std::string kProgramDir = HARBIX_PROGRAM_DIR;
const std::string kHarbix = kProgramDir + "/Harbix";
const std::string kHarbixClient = kProgramDir + "/HarbixClient";
constexpr char kStandaloneTitle[] = "Harbix - QelTerm configuration";
// How long a wait for a program's window, log line or end may take. The
// program's start (sanitizer build) shows its login window after 4 s on an
// idle machine, after 40-55 s with six such tests side by side beside eight
// busy loops, and later still in a full parallel run of the window suites:
// a wait is cut short by the program's own end (WaitFor), not by a guess at
// the machine's load.
constexpr auto kPatience = std::chrono::minutes(5);

// A Wake-on-LAN batch run and what it must give: its status, the lines on
// standard error (and in the batch log), the MAC addresses woken.
struct WolRun {
  std::vector<std::string> args;
  int status;
  std::string err;
  std::multiset<std::string> woken;
};

std::multiset<std::string> WaitingMacs(test_support::LoopbackUdpPeer& receiver);

class HarbixProgram : public ::testing::Test {
 protected:
  // Runs `-WolTerminals` with the run's arguments and checks its end and
  // the packets `receiver` got.
  void ExpectWolRun(const WolRun& run, test_support::LoopbackUdpPeer& receiver) {
    std::vector<std::string> args{kHarbix, "-WolTerminals"};
    args.insert(args.end(), run.args.begin(), run.args.end());
    const std::string trace = run.args[0] + " " + run.args[1].substr(0, 40);
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile(args, out, err), run.status) << trace << ": " << test_support_read(err);
    ExpectBatchEnd("Wol", test_support_read(out), test_support_read(err), run.err, run.status == 4 ? 1 : 0);
    EXPECT_EQ(WaitingMacs(receiver), run.woken) << trace;
  }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    env_.emplace("harbix-program");
    ASSERT_TRUE(env_->Made());
    for (const char* folder : {"home", "config", "data", "cache"}) env_->MakeFolder(folder);
    env_->SetEnv("HOME", env_->At("home"));
    env_->SetEnv("XDG_CONFIG_HOME", env_->At("config"));
    env_->SetEnv("XDG_DATA_HOME", env_->At("data"));
    env_->SetEnv("XDG_CACHE_HOME", env_->At("cache"));
    env_->UnsetEnv("HARBIX_MODE");
    env_->UnsetEnv("HARBIX_WOL_TARGET");
    // The standalone window's start-up discovery stays on loopback.
    env_->SetEnv("HARBIX_DISCOVER_TARGET", "127.0.0.1:9");
    temp_ = env_->UseTemp();
    env_->UseRegistry();
  }
  void TearDown() override {
    for (pid_t pid : running_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    env_.reset();
  }

  // Starts the program; its output goes to a file of the test's folder.
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = env_->At("program-" + std::to_string(started_++) + ".out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    running_.push_back(pid);
    return pid;
  }

  // Gives a run as the user 65534 folders of its own under `base` (program,
  // home, config, data, cache, temp, registry) and points the environment at
  // them; the program's copy there, which that user can reach even when the
  // build lies in a private folder, or "" when it could not be made.
  std::string PrepareOtherUserRun(const std::string& base) {
    for (const char* folder : {"program", "home", "config", "data", "cache", "temp", "registry"})
      if (!std::filesystem::create_directory(base + "/" + folder)) return "";
    env_->SetEnv("HOME", base + "/home");
    env_->SetEnv("XDG_CONFIG_HOME", base + "/config");
    env_->SetEnv("XDG_DATA_HOME", base + "/data");
    env_->SetEnv("XDG_CACHE_HOME", base + "/cache");
    env_->SetEnv("TEMP", base + "/temp");
    env_->SetEnv("HARBIX_REGISTRY_DIR", base + "/registry");
    return CopyProgramTo(kHarbix, base + "/program");
  }

  // Runs `args` as the user 65534 as cron would (nothing on standard input),
  // its output in `out` and `err`: its exit status, 122 when the switch to
  // that user was refused, -1 when it did not end by itself.
  static int RunAsOtherUser(const std::vector<std::string>& args, const std::string& out, const std::string& err) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int fdIn = open("/dev/null", O_RDONLY);
      if (fdOut < 0 || fdErr < 0 || fdIn < 0 || dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0 || dup2(fdIn, 0) < 0)
        _exit(120);
      if (!BecomeOtherUser()) _exit(122);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // Waits (off the CPU) until the process ended: its exit status, or -1
  // when it did not end in time or was ended by a signal.
  int WaitExit(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      const pid_t got = waitpid(pid, &status, WNOHANG);
      if (got == pid) {
        std::erase(running_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  bool StillRunning(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

  // Waits until `condition` holds; with a `program`, no longer than it runs
  // (a program that ended shows nothing more).
  static bool WaitFor(const std::function<bool()>& condition, pid_t program = 0) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
      if (condition()) return true;
      if (program > 0 && test_support::ProgramEnded(program)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
  }

  // The application log of the runs (Harbix.<date>.log in the log folder).
  std::string Log() const {
    const std::string folder = temp_ + "/HarbixLogDir";
    std::string text;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return text;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("Harbix.", 0) == 0) text += test_support_read(folder + "/" + name);
    }
    closedir(dir);
    return text;
  }
  bool LogHas(const std::string& line) const { return Log().find(line) != std::string::npos; }
  // The log and what each started program wrote to its output, for a
  // failure's message.
  std::string Diagnostics() const {
    std::string text;
    for (pid_t pid : running_)
      if (test_support::ProgramEnded(pid)) text += "program " + std::to_string(pid) + " has ended\n";
    text += "log:\n" + Log();
    for (int i = 0; i < started_; ++i) {
      const std::string name = "program-" + std::to_string(i) + ".out";
      text += "\n" + name + ":\n" + test_support_read(env_->At(name));
    }
    return text;
  }

  // A scheduled job's run (no display, English texts) over two groups of
  // one terminal each, Kiosk1 in Hall and Desk in Office, whose magic
  // packets go to `receiver`.
  void TwoGroupsWokenOnLoopback(const test_support::LoopbackUdpPeer& receiver) {
    env_->UnsetEnv("DISPLAY");
    env_->UnsetEnv("WAYLAND_DISPLAY");
    env_->SetEnv("LC_ALL", "C");
    ASSERT_TRUE(app_test::WriteMapTerminal("Hall", "00:11:22:33:44:01", "Kiosk1", "192.0.2.10"));
    ASSERT_TRUE(app_test::WriteMapTerminal("Office", "00:11:22:33:44:03", "Desk", "192.0.2.12"));
    env_->SetEnv("HARBIX_WOL_TARGET", "127.0.0.1:" + receiver.PortText());
  }

  // How often `line` (without its line end) occurs in the batch logs of
  // `command` ("Wol" or "Shutdown") beside the program.
  static size_t BatchLogCount(std::string line, const std::string& command = "Wol") {
    while (!line.empty() && line.back() == '\n') line.pop_back();
    size_t count = 0;
    const std::string folder = kProgramDir + "/logs";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return count;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind(command + "AllTerminals.", 0) != 0) continue;
      const std::string text = test_support_read(folder + "/" + name);
      for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
    }
    closedir(dir);
    return count;
  }

  // How a batch run ended, from its standard output and error: with status
  // 0, "done" on standard output and nothing on standard error; with `idle`
  // names that got nothing done (status 4), nothing on standard output and,
  // after `errors` (the lines that name them), a closing line that names the
  // batch log.
  static void ExpectBatchEnd(const std::string& command, const std::string& output, const std::string& errors,
                             const std::string& expectedErrors, int idle) {
    if (idle == 0) {
      EXPECT_EQ(errors, expectedErrors);
      EXPECT_EQ(output.rfind("'" + command + "' done (log '", 0), 0u) << output;
      return;
    }
    EXPECT_EQ(output, "");
    ASSERT_EQ(errors.rfind(expectedErrors, 0), 0u) << errors;
    const std::string closing = errors.substr(expectedErrors.size());
    const std::string said =
        "'" + command + "' did nothing for " + std::to_string(idle) + " name(s) given: the log '" + kProgramDir;
    EXPECT_EQ(closing.rfind(said + "/logs/" + command + "AllTerminals.", 0), 0u) << closing;
    EXPECT_EQ(closing.find('\n'), closing.size() - 1) << closing;
    EXPECT_NE(closing.find(".log' names them\n"), std::string::npos) << closing;
  }

  // What a shutdown batch says of the Windows terminal at `mac` of
  // `group`, as the console labels it.
  static std::string LeftAloneLine(const std::string& group, const std::string& mac) {
    std::unique_ptr<CConfigurationTerminalLinux> linuxTerminal;
    std::unique_ptr<CConfigurationTerminalWindows> windowsTerminal;
    if (LoadTerminalFromConfigMap(linuxTerminal, windowsTerminal, group, mac) == 0 || !windowsTerminal) return "?";
    return "Windows terminal '" + windowsTerminal->GetDisplayLabel() +
           "' left alone: -ShutdownTerminals does not shut down Windows terminals, nothing was sent\n";
  }

  // The started stand-in as the terminal `name` at `mac` of `group`,
  // reached on its port with a key root accepts.
  static void MapStandin(peers::LinuxTerminal& terminal, const std::string& group, const std::string& mac,
                         const std::string& name) {
    const std::string clientKey = terminal.MakeClientKey("batch", true);
    ASSERT_FALSE(clientKey.empty());
    ASSERT_TRUE(app_test::WriteMapTerminal(group, mac, name, "127.0.0.1", "255.0.0.0"));
    const std::string key = std::string(kConfigMapKey) + "\\" + group + "\\" + mac;
    CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(reg.Open(FALSE));
    ASSERT_TRUE(reg.SetValue("TerminalPort", static_cast<DWORD>(terminal.Port())));
    ASSERT_TRUE(reg.SetValue("TerminalPrivKeyFile", clientKey));
  }

  static bool WindowExists(const std::string& title) { return RunProgram({"/usr/bin/xwininfo", "-name", title}) == 0; }

  static std::string test_support_read(const std::string& path) {
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
  }

  std::optional<ScopedTestEnvironment> env_;
  std::string temp_;
  std::vector<pid_t> running_;
  int started_ = 0;
};

TEST_F(HarbixProgram, WindowSecondStartAndCloseRequest) {
  const pid_t first = Start({kHarbix});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitFor([&] { return LogHas(std::string("Main window opened: '") + kStandaloneTitle + "'"); }, first))
      << Diagnostics();
  EXPECT_TRUE(WaitFor([&] { return WindowExists(kStandaloneTitle); }, first)) << Diagnostics();
  const std::string log = Log();
  for (const char* line : {"==========================================================", "Program build: Harbix ",
                           "Version 3.3.0148 ", "Mode: standalone", "Language choosen: "})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The standalone start's discovery broadcast, sent where the test said.
  EXPECT_TRUE(WaitFor([&] { return LogHas("Scan started: Searching for terminals thru Broadcast"); }, first))
      << Diagnostics();
  EXPECT_TRUE(LogHas("Discovery target from HARBIX_DISCOVER_TARGET: address '127.0.0.1', port 9"));
  // The keys of this installation were made in its private data folder.
  EXPECT_EQ(access(env_->At("data/harbix/keys/console_key1").c_str(), F_OK), 0);

  // A second start of the same mode: no second window, the first comes to
  // the front.
  const pid_t second = Start({kHarbix});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second), 0);
  EXPECT_TRUE(WaitFor([&] { return LogHas("Main window brought to the front for a later start"); }, first))
      << Diagnostics();
  EXPECT_TRUE(StillRunning(first));
  EXPECT_TRUE(WindowExists(kStandaloneTitle));

  // A close request ends the run as the window's close box does.
  ASSERT_EQ(kill(first, SIGTERM), 0);
  EXPECT_EQ(WaitExit(first), 0);
  EXPECT_TRUE(LogHas("Main window closed"));
  EXPECT_TRUE(LogHas("End of session"));
  EXPECT_FALSE(WindowExists(kStandaloneTitle));
}

TEST_F(HarbixProgram, ClientNameAndInsecureRunBesideAStandaloneWindow) {
  const std::string clientTitle = "HarbixClient - QelTerm configuration [insecure SSL]";
  const pid_t client = Start({kHarbixClient, "-insecureSSL"});
  ASSERT_GT(client, 0);
  ASSERT_TRUE(WaitFor([&] { return WindowExists(clientTitle); }, client)) << Diagnostics();
  EXPECT_TRUE(LogHas("Mode: client-server"));
  EXPECT_TRUE(LogHas("not checked during this run (-insecureSSL)"));
  // The other mode has a title of its own: its window opens too.
  const pid_t standalone = Start({kHarbix});
  ASSERT_GT(standalone, 0);
  EXPECT_TRUE(WaitFor([&] { return WindowExists(kStandaloneTitle); }, standalone)) << Diagnostics();
  EXPECT_TRUE(StillRunning(client));

  kill(standalone, SIGTERM);
  kill(client, SIGTERM);
  EXPECT_EQ(WaitExit(standalone), 0);
  EXPECT_EQ(WaitExit(client), 0);
  // The switch held for that run only.
  int stored = -1;
  EXPECT_FALSE(CRegistrySettings::QueryUserSSLEnableUnsecure(stored));
}

TEST_F(HarbixProgram, ClientModeAsksForTheLoginAndACloseRequestEndsTheRunCleanly) {
  // The server is never asked: the login is not confirmed.
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("https://127.0.0.1:9"));
  const std::string loginTitle = "Harbix - Authentication [https://127.0.0.1:9]";
  // By the program's name, and by the mode variable.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    if (run == 1) env_->SetEnv("HARBIX_MODE", "CLIENTSERVERMODE");
    const pid_t pid = Start({run == 0 ? kHarbixClient : kHarbix});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return WindowExists(loginTitle); }, pid)) << Diagnostics();
    EXPECT_TRUE(LogHas("Mode: client-server"));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid), 0) << Diagnostics();
    EXPECT_FALSE(WindowExists(loginTitle));
    const std::string out = test_support_read(env_->At("program-" + std::to_string(run) + ".out"));
    EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
  }
  EXPECT_TRUE(LogHas("Login cancelled: the console ends"));
  EXPECT_TRUE(LogHas("Main window closed"));
}

// Under a window manager, as a user starts it: the first login of client-
// server mode comes up on top of the main window and has the focus (the
// user sees the prompt, not an empty "Home (0)"), and neither start prints
// a complaint of the toolkit.
TEST_F(HarbixProgram, UnderAWindowManagerTheFirstLoginIsOnTopWithTheFocus) {
  test_support::WindowManager manager(env_->At("window-manager"));
  if (!manager.Running()) GTEST_SKIP() << manager.Problem();
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("https://127.0.0.1:9"));
  const std::string loginTitle = "Harbix - Authentication [https://127.0.0.1:9]";
  const std::string mainTitle = "HarbixClient - QelTerm configuration";
  const pid_t client = Start({kHarbixClient});
  ASSERT_GT(client, 0);
  // Both windows are managed, and the focus has settled on the top one (the
  // manager raises and focuses a window it maps; the two may come in either
  // order, so the last word is read once the focus is on the top one).
  std::vector<std::string> stacked;
  std::string active;
  ASSERT_TRUE(WaitFor(
      [&] {
        stacked = test_support::StackedWindowTitles();
        active = test_support::ActiveWindowTitle();
        const auto managed = [&](const std::string& title) {
          return std::find(stacked.begin(), stacked.end(), title) != stacked.end();
        };
        return managed(loginTitle) && managed(mainTitle) && active == stacked.back();
      },
      client))
      << "stacked (bottom to top): " << ::testing::PrintToString(stacked) << ", focus: '" << active << "'\n"
      << Diagnostics();
  EXPECT_EQ(stacked.back(), loginTitle) << ::testing::PrintToString(stacked);
  EXPECT_EQ(active, loginTitle);

  // The standalone window beside it.
  const pid_t standalone = Start({kHarbix});
  ASSERT_GT(standalone, 0);
  EXPECT_TRUE(WaitFor([&] { return WindowExists(kStandaloneTitle); }, standalone)) << Diagnostics();
  for (const pid_t pid : {client, standalone}) {
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid), 0) << Diagnostics();
  }
  for (int run = 0; run < started_; ++run) {
    const std::string out = test_support_read(env_->At("program-" + std::to_string(run) + ".out"));
    EXPECT_EQ(test_support::ToolkitDiagnosticLines(out), std::vector<std::string>{}) << out;
  }
}

// A close request while a start-up box waits for its answer (the TLS
// layer's failure, from a certificate file that holds no certificate): the
// box ends, no window opens, and the run ends with status 0.
TEST_F(HarbixProgram, ACloseRequestEndsAStartUpBox) {
  const std::string certificate = env_->At("not-a-certificate.pem");
  FILE* file = fopen(certificate.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("not a certificate\n", file);
  fclose(file);
  ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(certificate));
  ASSERT_TRUE(CRegistrySettings::SetUserClientCertPath(certificate));
  const pid_t pid = Start({kHarbix});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return LogHas("Error while initializing SSL layer"); }, pid)) << Diagnostics();
  ASSERT_TRUE(WaitFor([&] { return WindowExists("Error"); }, pid)) << Diagnostics();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(WaitExit(pid), 0) << Diagnostics();
  EXPECT_TRUE(LogHas("Close requested (signal 15), 1 box(es) or dialog(s) open")) << Diagnostics();
  EXPECT_TRUE(LogHas("Close requested during the start-up: no window opens"));
  EXPECT_TRUE(LogHas("End of session"));
  EXPECT_FALSE(LogHas("Main window opened"));
  EXPECT_FALSE(WindowExists("Error"));
}

// The certificate settings as an administrator stores them. `-?` prints
// its usage and nothing else, whatever they hold. Only a fleet server's
// authority (RootCertPath, the stand-in fleet server's): either program's
// window opens without a box and the log tells of no TLS failure. A client
// certificate that is stored and missing: the start's box, as before.
TEST_F(HarbixProgram, AFleetServersAuthorityAloneStartsWithoutABox) {
  const std::string fleet = env_->MakeFolder("fleet");
  ASSERT_EQ(RunProgram({"/bin/sh", std::string(HARBIX_PEERS_DIR) + "/fleet-server/make-certs.sh", fleet}), 0);
  // The client's login is never confirmed: nothing goes to that server.
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("https://127.0.0.1:9"));
  const std::string missing = env_->At("missing-client.pem");
  const struct {
    const char* name;
    std::string program;
    std::string clientCertPath;  // stored; empty: not stored
    bool box;
  } cases[] = {
      {"fleet server's authority only", kHarbix, "", false},
      {"fleet server's authority only, client", kHarbixClient, "", false},
      {"client certificate stored and missing", kHarbix, missing, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A log folder of its own for each case.
    temp_ = env_->UseTemp("temp-" + std::to_string(++n));
    ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(fleet + "/ca.pem"));
    if (!c.clientCertPath.empty()) {
      ASSERT_TRUE(CRegistrySettings::SetUserClientCertPath(c.clientCertPath));
    }

    const std::string title = c.program.substr(c.program.rfind('/') + 1);
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile({c.program, "-?"}, out, err), 0);
    EXPECT_EQ(test_support_read(out).rfind("Harbix Version 3.3.0148\nUsage: " + title + " [Options]\n", 0), 0u)
        << test_support_read(out);
    EXPECT_EQ(test_support_read(err), "");
    EXPECT_FALSE(LogHas("Initializing SSL context")) << Log();

    const pid_t pid = Start({c.program});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(
        WaitFor([&] { return LogHas("Main window opened") || LogHas("Error while initializing SSL layer"); }, pid))
        << Diagnostics();
    if (c.box) {
      EXPECT_TRUE(LogHas("Error while initializing SSL layer: Client certificate '" + missing + "' is missing"))
          << Log();
      EXPECT_TRUE(WaitFor([&] { return WindowExists("Error"); }, pid)) << Diagnostics();
    } else {
      EXPECT_TRUE(LogHas("Main window opened")) << Log();
      EXPECT_FALSE(LogHas("Error while initializing SSL layer")) << Log();
      EXPECT_FALSE(WindowExists("Error"));
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(WaitExit(pid), 0) << Diagnostics();
  }
}

TEST_F(HarbixProgram, StartUpEndsWhenTheWorkFolderCannotBeMade) {
  // TEMP below a plain file: no folder can be made there, whoever runs.
  FILE* file = fopen(env_->At("plain").c_str(), "w");
  ASSERT_NE(file, nullptr);
  fclose(file);
  env_->SetEnv("TEMP", env_->At("plain/temp"));
  const pid_t pid = Start({kHarbix});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 2);
  EXPECT_FALSE(WindowExists(kStandaloneTitle));

  // The log lies below TEMP too: standard error is where the reason is
  // read, for a command line without a window as well.
  env_->UnsetEnv("DISPLAY");
  const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
  EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-?"}, out, err), 2);
  EXPECT_EQ(test_support_read(out), "");
  EXPECT_NE(test_support_read(err).find("Unable to create directory '" + env_->At("plain/temp")), std::string::npos)
      << test_support_read(err);
}

// A receiver of magic packets in a namespace: the MAC address of each.
std::multiset<std::string> ReceiveMacs(int fd) {
  std::multiset<std::string> macs;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1) return macs;
    unsigned char buf[200];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    const std::string mac = app_test::MagicPacketMac(buf, n < 0 ? 0 : static_cast<size_t>(n));
    if (!mac.empty()) macs.insert(mac);
  }
}

TEST_F(HarbixProgram, WakeOnLanBatchOverTheFleetMap) {
  TestNetwork net;
  if (!net.Available()) GTEST_SKIP() << net.WhyNot();
  // Terminals on the namespaces' network: their broadcast address is
  // 192.0.2.255, inside the test's pair.
  ASSERT_TRUE(app_test::WriteMapTerminal("Hall", "00:11:22:33:44:01", "Kiosk1", "192.0.2.10"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Hall", "00:11:22:33:44:02", "Kiosk2", "192.0.2.11"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Office", "00:11:22:33:44:03", "Desk", "192.0.2.12"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Office\\Upstairs", "00:11:22:33:44:04", "Deep", "192.0.2.13"));
  ASSERT_TRUE(app_test::WriteMapTerminal("", "00:11:22:33:44:05", "Loose", "192.0.2.14"));

  int fd = -1;
  std::uint16_t port = 0;
  ASSERT_TRUE(net.RunIn(net.NamespaceB(), [&] {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }));
  ASSERT_GE(fd, 0);
  ASSERT_NE(port, 0);
  env_->SetEnv("HARBIX_WOL_TARGET", ":" + std::to_string(port));

  EXPECT_EQ(net.Exec(net.NamespaceA(), {kHarbix, "-WolTerminals", "-Groups", "All"}), 0) << Diagnostics();
  const std::multiset<std::string> macs = ReceiveMacs(fd);
  // Every terminal directly in a first-level group; not the map root's, not
  // a sub-group's.
  EXPECT_EQ(macs, (std::multiset<std::string>{"00:11:22:33:44:01", "00:11:22:33:44:02", "00:11:22:33:44:03"}));
  EXPECT_FALSE(WindowExists(kStandaloneTitle));

  // The same from a scheduled job, without a display.
  const std::string display = std::getenv("DISPLAY");
  env_->UnsetEnv("DISPLAY");
  EXPECT_EQ(net.Exec(net.NamespaceA(), {kHarbix, "-WolTerminals", "-Groups", "All"}), 0) << Diagnostics();
  env_->SetEnv("DISPLAY", display);
  EXPECT_EQ(ReceiveMacs(fd), macs);
  close(fd);
}

// The MAC address of each magic packet already waiting on the receiver (the
// program that sent them has ended: nothing more comes).
std::multiset<std::string> WaitingMacs(test_support::LoopbackUdpPeer& receiver) {
  std::multiset<std::string> macs;
  while (!receiver.Empty()) {
    const auto packet = receiver.Receive(0);
    if (!packet) break;
    const std::string mac = app_test::MagicPacketMac(packet->data(), packet->size());
    if (!mac.empty()) macs.insert(mac);
  }
  return macs;
}

// A name given to -Terminals or -Groups that matches nothing is named on
// standard error and in the batch log, and the run ends with its own
// status; the names that matched still get their command.
TEST_F(HarbixProgram, BatchNamesThatMatchNothingAreReported) {
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  const std::string noTerminal = "No terminal of the fleet map's groups has the name, address or MAC address '";
  const std::string noGroup = "No group of the fleet map is named '";
  const WolRun cases[] = {
      {{"-Terminals", "nosuchterm"}, 4, noTerminal + "nosuchterm'\n", {}},
      {{"-Terminals", "192.0.2.99"}, 4, noTerminal + "192.0.2.99'\n", {}},
      {{"-Terminals", "00:11:22:33:44:99"}, 4, noTerminal + "00:11:22:33:44:99'\n", {}},
      {{"-Groups", "NoSuchGroup"}, 4, noGroup + "NoSuchGroup'\n", {}},
      {{"-Terminals", "Kiosk1,nosuchterm"}, 4, noTerminal + "nosuchterm'\n", {"00:11:22:33:44:01"}},
      {{"-Groups", "NoSuchGroup,Office"}, 4, noGroup + "NoSuchGroup'\n", {"00:11:22:33:44:03"}},
      {{"-Groups", "Hall", "-Terminals", "192.0.2.12,10.0.0.1"},
       4,
       noTerminal + "10.0.0.1'\n",
       {"00:11:22:33:44:01", "00:11:22:33:44:03"}},
      {{"-Terminals", "Desk"}, 0, "", {"00:11:22:33:44:03"}},
  };
  // Earlier runs' lines stay in the batch logs beside the program.
  std::map<std::string, size_t> logged;
  for (const auto& c : cases)
    if (!c.err.empty()) logged[c.err] = BatchLogCount(c.err);
  for (const auto& c : cases) {
    ExpectWolRun(c, receiver);
    // The batch log has the same lines, once.
    if (!c.err.empty()) {
      EXPECT_EQ(BatchLogCount(c.err), ++logged[c.err]) << c.args[0] + " " + c.args[1];
    }
  }
}

// -Terminals chooses a terminal by its MAC address in any case, as the
// store keeps its keys, loaded or not; a name or an address keeps its case.
// A terminal named by its MAC address twice in two cases is one target.
TEST_F(HarbixProgram, BatchMacAddressesMatchWithoutRegardToCase) {
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  ASSERT_TRUE(app_test::WriteMapTerminal("Hall", "0A:1B:2C:3D:4E:5F", "Lobby", "192.0.2.20"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Office", "aa:bb:cc:dd:ee:01", "Back", "192.0.2.21"));
  const std::string noTerminal = "No terminal of the fleet map's groups has the name, address or MAC address '";
  const WolRun cases[] = {
      {{"-Terminals", "0a:1b:2c:3d:4e:5f"}, 0, "", {"0A:1B:2C:3D:4E:5F"}},
      {{"-Terminals", "0A:1B:2C:3D:4E:5F"}, 0, "", {"0A:1B:2C:3D:4E:5F"}},
      {{"-Terminals", "0a:1B:2c:3D:4e:5F"}, 0, "", {"0A:1B:2C:3D:4E:5F"}},
      {{"-Terminals", "AA:BB:CC:DD:EE:01"}, 0, "", {"AA:BB:CC:DD:EE:01"}},
      {{"-Terminals", "aa:bb:cc:dd:ee:01"}, 0, "", {"AA:BB:CC:DD:EE:01"}},
      {{"-Terminals", "0a:1b:2c:3d:4e:5f,0A:1B:2C:3D:4E:5F"}, 0, "", {"0A:1B:2C:3D:4E:5F"}},
      {{"-Terminals", "0a:1b:2c:3d:4e:5f", "-Groups", "Hall"}, 0, "", {"00:11:22:33:44:01", "0A:1B:2C:3D:4E:5F"}},
      {{"-Terminals", "lobby"}, 4, noTerminal + "lobby'\n", {}},
      {{"-Terminals", "LOBBY"}, 4, noTerminal + "LOBBY'\n", {}},
  };
  for (const auto& c : cases) ExpectWolRun(c, receiver);

  // A terminal that cannot be loaded (no type) is chosen by its MAC key in
  // any case too: it fails, named.
  ASSERT_TRUE(app_test::WriteMapTerminal("Office", "0C:0D:0E:0F:0A:0B", "Broken", "192.0.2.22"));
  {
    const std::string key = std::string(kConfigMapKey) + "\\Office\\0C:0D:0E:0F:0A:0B";
    CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(reg.Open(FALSE));
    ASSERT_TRUE(reg.DeleteValue("TerminalType"));
  }
  for (const char* given : {"0C:0D:0E:0F:0A:0B", "0c:0d:0e:0f:0a:0b"}) {
    SCOPED_TRACE(given);
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-WolTerminals", "-Terminals", given}, out, err), 3)
        << test_support_read(err);
    EXPECT_EQ(test_support_read(err).rfind("The terminal 'Broken (0C:0D:0E:0F:0A:0B)' of the group 'Office' cannot "
                                           "be loaded: ",
                                           0),
              0u)
        << test_support_read(err);
    EXPECT_EQ(WaitingMacs(receiver), std::multiset<std::string>{});
  }
}

// One MAC address with an entry in two groups is one terminal, which gets
// one command: when the entries differ (another name or address), standard
// error and the batch log say which group's entry got it, the first found;
// entries alike are one terminal without a word.
TEST_F(HarbixProgram, OneMacWithTwoEntriesThatDifferSaysWhichOneWasUsed) {
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  const std::string mac = "00:11:22:33:44:01";  // Kiosk1 in Hall
  ASSERT_TRUE(app_test::WriteMapTerminal("Office", mac, "Kiosk1-old", "192.0.2.30"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Lobby", mac, "Kiosk1", "192.0.2.10"));
  const auto used = [&mac](const std::string& first, const std::string& other) {
    return "The MAC address '" + mac + "' has an entry in the group '" + first +
           "' and another one that differs in the group '" + other + "': the command went to the entry of the group '" +
           first + "'\n";
  };
  const WolRun cases[] = {
      {{"-Groups", "Hall,Office"}, 0, used("Hall", "Office"), {mac, "00:11:22:33:44:03"}},
      {{"-Groups", "Office,Hall"}, 0, used("Office", "Hall"), {mac, "00:11:22:33:44:03"}},
      {{"-Groups", "All"}, 0, used("Hall", "Office"), {mac, "00:11:22:33:44:03"}},
      {{"-Terminals", mac}, 0, used("Hall", "Office"), {mac}},
      {{"-Terminals", "Kiosk1"}, 0, "", {mac}},
      {{"-Groups", "Hall,Lobby"}, 0, "", {mac}},
      {{"-Groups", "Lobby", "-Terminals", "Kiosk1-old"}, 0, used("Office", "Lobby"), {mac}},
  };
  for (const auto& c : cases) {
    ExpectWolRun(c, receiver);
    if (!c.err.empty()) {
      EXPECT_GE(BatchLogCount(c.err), 1u);
    }
  }
}

// HARBIX_BATCH_COMMAND_SECONDS takes a whole number of seconds from 1 to
// 3600; any other value is said (standard error and the batch log) and the
// run goes on with 60 seconds.
TEST_F(HarbixProgram, ABatchTimeFromTheEnvironmentThatIsNotTakenIsSaid) {
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  const auto refused = [](const std::string& value) {
    return "HARBIX_BATCH_COMMAND_SECONDS '" + value +
           "' is not a whole number of seconds from 1 to 3600: each terminal's command is given 60 seconds\n";
  };
  for (const std::string value : {"0", "3601", "-5", " 5", "5s", "1e3", "", "99999999999"}) {
    SCOPED_TRACE("'" + value + "'");
    env_->SetEnv("HARBIX_BATCH_COMMAND_SECONDS", value);
    ExpectWolRun({{"-Terminals", "Desk"}, 0, refused(value), {"00:11:22:33:44:03"}}, receiver);
  }
  for (const std::string value : {"1", "3600", "60"}) {
    SCOPED_TRACE(value);
    env_->SetEnv("HARBIX_BATCH_COMMAND_SECONDS", value);
    ExpectWolRun({{"-Terminals", "Desk"}, 0, "", {"00:11:22:33:44:03"}}, receiver);
  }
}

// Group names as long as the store takes them (255 UTF-16 units: 765 bytes
// of CJK characters, emoji of 4 bytes for 2 units) do not stop a batch: each
// such group is found by its name, the groups beside it too, and "All"
// takes every one. A name one unit longer is no group of the map.
TEST_F(HarbixProgram, BatchOverGroupsWithNamesAsLongAsTheStoreTakes) {
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  const auto times = [](const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
  };
  const std::string cjk200 = times("\xE5\x9C\xB0", 200), cjk255 = times("\xE4\xB8\xAD", 255);
  const std::string ascii255 = times("g", 255), emoji = times("\xF0\x9F\x98\x80", 127) + "z";
  const std::string tooLong = times("\xE4\xB8\xAD", 256);
  ASSERT_TRUE(app_test::WriteMapTerminal(cjk200, "00:11:22:33:55:01", "Cjk200", "192.0.2.21"));
  ASSERT_TRUE(app_test::WriteMapTerminal(cjk255, "00:11:22:33:55:02", "Cjk255", "192.0.2.22"));
  ASSERT_TRUE(app_test::WriteMapTerminal(ascii255, "00:11:22:33:55:03", "Ascii255", "192.0.2.23"));
  ASSERT_TRUE(app_test::WriteMapTerminal(emoji, "00:11:22:33:55:04", "Emoji", "192.0.2.24"));
  ASSERT_FALSE(app_test::WriteMapGroup(tooLong));
  const std::string hall = "00:11:22:33:44:01", office = "00:11:22:33:44:03";
  const WolRun cases[] = {
      {{"-Groups", "Office"}, 0, "", {office}},
      {{"-Groups", cjk200 + ",Office"}, 0, "", {"00:11:22:33:55:01", office}},
      {{"-Groups", cjk255}, 0, "", {"00:11:22:33:55:02"}},
      {{"-Groups", ascii255 + "," + emoji + ",Hall"}, 0, "", {"00:11:22:33:55:03", "00:11:22:33:55:04", hall}},
      {{"-Groups", "All"},
       0,
       "",
       {"00:11:22:33:55:01", "00:11:22:33:55:02", "00:11:22:33:55:03", "00:11:22:33:55:04", hall, office}},
      {{"-Terminals", "Desk,Emoji"}, 0, "", {"00:11:22:33:55:04", office}},
      {{"-Groups", tooLong + ",Office"}, 4, "No group of the fleet map is named '" + tooLong + "'\n", {office}},
  };
  for (const auto& c : cases) ExpectWolRun(c, receiver);
}

// A shutdown batch leaves a Windows terminal alone and says so on standard
// error and in its log, never as sent; a name that got nothing done (only
// Windows terminals, an empty group) ends the run with status 4. A
// Wake-on-LAN batch wakes Windows terminals too.
TEST_F(HarbixProgram, ShutdownBatchLeavesWindowsTerminalsAlone) {
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  // A name and address of its own: the logs beside the program are shared
  // with the other tests that run at the same time, and this one counts
  // its lines there.
  const std::string winMac = "00:11:22:33:44:1A";
  ASSERT_TRUE(app_test::WriteMapTerminal("Win", winMac, "WINSHUT01", "127.0.0.1", "255.0.0.0", 10001));
  ASSERT_TRUE(app_test::WriteMapGroup("Empty"));
  const std::string leftAlone = LeftAloneLine("Win", winMac);
  const auto idleGroup = [](const std::string& name) {
    return "Nothing was done for the group '" + name + "': it holds no terminal the command acts on\n";
  };
  const std::string idleWin =
      "Nothing was done for 'WINSHUT01' given to -Terminals: it names no terminal the command acts on\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
    std::multiset<std::string> woken;
    int idle;  // names that got nothing done
  } cases[] = {
      {{"-ShutdownTerminals", "-Terminals", "WINSHUT01"}, 4, leftAlone + idleWin, {}, 1},
      {{"-ShutdownTerminals", "-Groups", "Win,Empty"}, 4, leftAlone + idleGroup("Win") + idleGroup("Empty"), {}, 2},
      {{"-WolTerminals", "-Terminals", "WINSHUT01"}, 0, "", {winMac}, 0},
      {{"-WolTerminals", "-Groups", "Empty,Office"}, 4, idleGroup("Empty"), {"00:11:22:33:44:03"}, 1},
  };
  const std::string sent = "Sending 'Shutdown' to 'WINSHUT01/";
  const size_t sentBefore = BatchLogCount(sent, "Shutdown");
  const size_t leftAloneBefore = BatchLogCount(leftAlone, "Shutdown");
  for (const auto& c : cases) {
    std::vector<std::string> args{kHarbix};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string trace = c.args[0] + " " + c.args[2];
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile(args, out, err), c.status) << trace;
    const std::string command = c.args[0] == "-WolTerminals" ? "Wol" : "Shutdown";
    ExpectBatchEnd(command, test_support_read(out), test_support_read(err), c.err, c.idle);
    EXPECT_EQ(WaitingMacs(receiver), c.woken) << trace;
  }
  EXPECT_EQ(BatchLogCount(sent, "Shutdown"), sentBefore);
  EXPECT_EQ(BatchLogCount(leftAlone, "Shutdown"), leftAloneBefore + 2);
}

// A scheduled job run by a user whose settings store is read-only to them
// (its folder 0500): the groups of the fleet map are found by name as by
// "All", and their terminals woken. The program runs from a copy that the
// user 65534 reaches, with folders of that user's own.
TEST_F(HarbixProgram, BatchGroupsAreFoundInAStoreTheUserMayOnlyRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user (CI runs as root)";
  std::string why;
  const std::string base = MakeOtherUserFolder("harbix-readonly", &why);
  ASSERT_FALSE(base.empty());
  struct Cleanup {
    std::string folder;
    ~Cleanup() {
      std::error_code ec;
      chmod((folder + "/registry").c_str(), 0700);
      std::filesystem::remove_all(folder, ec);
    }
  } cleanup{base};
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string program = PrepareOtherUserRun(base);
  ASSERT_FALSE(program.empty());
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  // Everything is the user's own; the store's folder lets them read only.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(base))
    ASSERT_EQ(lchown(entry.path().c_str(), kOtherUserId, kOtherGroupId), 0) << entry.path();
  ASSERT_EQ(chmod((base + "/registry").c_str(), 0500), 0);

  const struct {
    std::vector<std::string> args;
    std::multiset<std::string> woken;
  } cases[] = {
      {{"-Groups", "Office"}, {"00:11:22:33:44:03"}},
      {{"-Groups", "Hall,Office"}, {"00:11:22:33:44:01", "00:11:22:33:44:03"}},
      {{"-Groups", "All"}, {"00:11:22:33:44:01", "00:11:22:33:44:03"}},
      {{"-Terminals", "Desk"}, {"00:11:22:33:44:03"}},
  };
  for (const auto& c : cases) {
    const std::string trace = c.args[0] + " " + c.args[1];
    std::vector<std::string> args{program, "-WolTerminals"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string out = base + "/stdout.txt", err = base + "/stderr.txt";
    const int status = RunAsOtherUser(args, out, err);
    ASSERT_NE(status, -1) << trace;
    if (status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
    EXPECT_EQ(status, 0) << trace << ": " << test_support_read(err);
    EXPECT_EQ(test_support_read(err), "") << trace;
    EXPECT_EQ(WaitingMacs(receiver), c.woken) << trace;
    EXPECT_EQ(test_support_read(out).rfind("'Wol' done (log '", 0), 0u) << trace << ": " << test_support_read(out);
  }
  // A server given to be stored that the store refuses is said, and the
  // rest of the line goes on (the batch, then the window that cannot open
  // without a display).
  {
    const std::string out = base + "/stdout.txt", err = base + "/stderr.txt";
    const int status = RunAsOtherUser(
        {program, "-HarbixServer", "fleet.example:8443", "-WolTerminals", "-Groups", "Office"}, out, err);
    EXPECT_EQ(status, 2) << test_support_read(err);
    const std::string notStored = "The server 'fleet.example:8443' was not stored for later starts: ";
    EXPECT_EQ(test_support_read(err).rfind(notStored, 0), 0u) << test_support_read(err);
    EXPECT_NE(test_support_read(err).find("\nThe window cannot open: no display can be reached (DISPLAY '')\n"),
              std::string::npos)
        << test_support_read(err);
    EXPECT_EQ(WaitingMacs(receiver), std::multiset<std::string>{"00:11:22:33:44:03"});
  }
  // The runs could not write the store.
  struct stat st {};
  ASSERT_EQ(stat((base + "/registry").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0500u);
  EXPECT_EQ(st.st_uid, kOtherUserId);
}

// A fleet map the user may not read is not an empty fleet: a scheduled job
// run by the user 65534 over another user's store (its folder 0755, its
// files 0644: readable, but a user store is private to its owner) wakes
// nothing, says why on standard error and ends with the start-up's
// failure status, whatever names it was given.
TEST_F(HarbixProgram, BatchOverAFleetMapTheUserMayNotReadFails) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user (CI runs as root)";
  std::string why;
  const std::string base = MakeOtherUserFolder("harbix-othersmap", &why);
  ASSERT_FALSE(base.empty());
  struct Cleanup {
    std::string folder;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } cleanup{base};
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string program = PrepareOtherUserRun(base);
  ASSERT_FALSE(program.empty());
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  ASSERT_TRUE(app_test::WriteMapTerminal("Mixed", "00:11:22:33:44:05", "Mix1", "192.0.2.15"));
  // The store stays root's, readable by all; the rest is the user's.
  for (const char* folder : {"program", "home", "config", "data", "cache", "temp"}) {
    ASSERT_EQ(lchown((base + "/" + folder).c_str(), kOtherUserId, kOtherGroupId), 0) << folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base + "/" + folder))
      ASSERT_EQ(lchown(entry.path().c_str(), kOtherUserId, kOtherGroupId), 0) << entry.path();
  }
  ASSERT_EQ(chmod((base + "/registry").c_str(), 0755), 0);
  for (const auto& entry : std::filesystem::directory_iterator(base + "/registry"))
    ASSERT_EQ(chmod(entry.path().c_str(), 0644), 0) << entry.path();

  const std::string refused =
      "The fleet map cannot be read: " + std::string(FormatErrorText(ERROR_ACCESS_DENIED)) + "\n";
  const std::vector<std::vector<std::string>> cases = {
      {"-WolTerminals", "-Groups", "Mixed"},
      {"-WolTerminals", "-Groups", "All"},
      {"-WolTerminals", "-Terminals", "Desk"},
      {"-ShutdownTerminals", "-Groups", "Hall"},
  };
  for (const auto& c : cases) {
    const std::string trace = c[0] + " " + c[1] + " " + c[2];
    std::vector<std::string> args{program};
    args.insert(args.end(), c.begin(), c.end());
    const std::string out = base + "/stdout.txt", err = base + "/stderr.txt";
    const int status = RunAsOtherUser(args, out, err);
    ASSERT_NE(status, -1) << trace;
    if (status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
    EXPECT_EQ(status, 2) << trace << ": " << test_support_read(err);
    EXPECT_EQ(test_support_read(err), refused) << trace;
    EXPECT_EQ(test_support_read(out), "") << trace;
    EXPECT_TRUE(WaitingMacs(receiver).empty()) << trace;
  }
}

// A store reached through a symbolic link (a linked ~/.config, a linked
// HARBIX_REGISTRY_DIR) is the user's store when no other user could have
// placed the link; one another user owns refuses the store, and the batch
// says which link, not only that access is denied.
TEST_F(HarbixProgram, BatchOverAStoreBehindALinkNamesTheLinkItRefuses) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the link to another user (CI runs as root)";
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  const std::string link = env_->At("linked-registry");
  ASSERT_EQ(symlink(env_->At("registry").c_str(), link.c_str()), 0);
  env_->SetEnv("HARBIX_REGISTRY_DIR", link);
  const std::string refused = "The fleet map cannot be read: " + std::string(FormatErrorText(ERROR_ACCESS_DENIED)) +
                              " The registry store is not used: another user could have placed or changed " + link +
                              ".\n";
  const struct {
    uid_t owner;
    int status;
    std::string err;
    std::multiset<std::string> woken;
  } cases[] = {
      {0, 0, "", {"00:11:22:33:44:03"}},
      {kOtherUserId, 2, refused, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner == 0 ? 0 : kOtherGroupId), 0);
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-WolTerminals", "-Groups", "Office"}, out, err), c.status)
        << c.owner << ": " << test_support_read(err);
    EXPECT_EQ(test_support_read(err), c.err) << c.owner;
    EXPECT_EQ(WaitingMacs(receiver), c.woken) << c.owner;
  }
}

// A refused command line is read whole before any of it takes effect: the
// stored server stays as it was, nothing runs, no window is asked for, and
// the run ends with the refusal's status 1. An interval under a minute is
// raised to one with a note, and the line goes on.
TEST_F(HarbixProgram, ARefusedCommandLineChangesNoSetting) {
  env_->UnsetEnv("DISPLAY");
  env_->SetEnv("LC_ALL", "C");
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName("fleet.example:8443"));
  const std::string parsing = "Error during parsing command line arguments\n";
  const std::string noWindow = "The window cannot open: no display can be reached (DISPLAY '')\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-HarbixServer"}, 1, "The option '-HarbixServer' needs a value\n" + parsing},
      {{"-Server"}, 1, "The option '-Server' needs a value\n" + parsing},
      {{"/host"}, 1, "The option '/host' needs a value\n" + parsing},
      {{"-HarbixServer", "evil.example:1", "-Bogus"}, 1, "bad option '-Bogus'\n" + parsing},
      {{"-HarbixServer", "evil.example:1", "-QueryServerInterval"},
       1,
       "The option '-QueryServerInterval' needs a value\n" + parsing},
      {{"-HarbixServer", "evil.example:1", "-GroupFilter"}, 1, "The option '-GroupFilter' needs a value\n" + parsing},
      {{"-QueryServerInterval"}, 1, "The option '-QueryServerInterval' needs a value\n" + parsing},
      {{"-GroupFilter"}, 1, "The option '-GroupFilter' needs a value\n" + parsing},
      {{"-HarbixServer", "evil.example:1", "-QueryServerInterval", "0"},
       1,
       "-QueryServerInterval takes a whole number of seconds from 1 to 36000 (under 60 counts as 60), not '0'\n" +
           parsing},
      {{"-QueryServerInterval", "30", "-HarbixServer", "evil.example:1", "-WolTerminals"},
       1,
       "No terminals or groups specified.\n" + parsing},
      // Accepted: the window is wanted and cannot open here.
      {{"-QueryServerInterval", "30"},
       2,
       "-QueryServerInterval 30 is less than 60 seconds: the server is queried every 60 seconds\n" + noWindow},
      {{"-QueryServerInterval", "60"}, 2, noWindow},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += " " + a;
    std::vector<std::string> args{kHarbix};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile(args, out, err), c.status) << trace << ": " << test_support_read(err);
    EXPECT_EQ(test_support_read(err), c.err) << trace;
    EXPECT_EQ(test_support_read(out), "") << trace;
    EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "fleet.example:8443") << trace;
  }
  EXPECT_TRUE(LogHas("-QueryServerInterval 30 is less than 60 seconds"));
}

// Several batch runs at once, as scheduled jobs start them: every run's
// lines reach the log file it names, whole and in order, beside the
// other runs' lines.
TEST_F(HarbixProgram, BatchRunsAtOnceEachLogEveryLine) {
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  // A first run makes the keys of this installation.
  const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
  ASSERT_EQ(test_support::RunProgramToFile({kHarbix, "-WolTerminals", "-Terminals", "Desk"}, out, err), 0)
      << test_support_read(err);
  WaitingMacs(receiver);

  constexpr int kRuns = 6, kNames = 30;
  const std::string noTerminal = "No terminal of the fleet map's groups has the name, address or MAC address '";
  auto name = [](int run, int n) { return "run" + std::to_string(run) + "-name" + std::to_string(n); };
  std::vector<pid_t> runs;
  for (int run = 0; run < kRuns; ++run) {
    std::string names = "Desk";
    for (int n = 0; n < kNames; ++n) names += "," + name(run, n);
    runs.push_back(Start({kHarbix, "-WolTerminals", "-Terminals", names}));
    ASSERT_GT(runs.back(), 0);
  }
  for (const pid_t pid : runs) EXPECT_EQ(WaitExit(pid), 4) << Diagnostics();
  const std::vector<std::string> woken(kRuns, "00:11:22:33:44:03");
  EXPECT_EQ(WaitingMacs(receiver), std::multiset<std::string>(woken.begin(), woken.end()));

  // A log line: time, level, logger and thread (the run's process id for
  // its main thread), then the message.
  const std::regex logLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} \[[A-Z ]{5}\] \[.+-\s*(\d+)\] (.*)\r)");
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string output = test_support_read(env_->At("program-" + std::to_string(run) + ".out"));
    // The run ends with 4: it does not say "done".
    EXPECT_EQ(output.find("'Wol' done"), std::string::npos) << output;
    const std::string said = "'Wol' did nothing for " + std::to_string(kNames) + " name(s) given: the log '";
    const size_t at = output.find(said);
    ASSERT_NE(at, std::string::npos) << output;
    const std::string log = output.substr(at + said.size(), output.find("' names them", at) - at - said.size());
    EXPECT_NE(log.find("/logs/WolAllTerminals."), std::string::npos) << log;
    // The run's own lines, in the order of the file.
    std::vector<std::string> messages;
    std::istringstream text(test_support_read(log));
    for (std::string line; std::getline(text, line);) {
      std::smatch m;
      if (std::regex_match(line, m, logLine) && m[1] == std::to_string(runs[run])) messages.push_back(m[2]);
    }
    std::vector<std::string> unknown;
    for (const std::string& message : messages)
      if (message.rfind(noTerminal, 0) == 0) unknown.push_back(message.substr(noTerminal.size()));
    std::vector<std::string> expected;
    for (int n = 0; n < kNames; ++n) expected.push_back(name(run, n) + "'");
    EXPECT_EQ(unknown, expected);
    // Then what the run said at its end, and the end of its session.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], said + log + "' names them") << messages[messages.size() - 2];
    EXPECT_EQ(messages.back(), "End of session");
  }
}

// A batch command given with a window option runs first; without a display
// the window cannot open, which the run says last, with the start-up's
// status.
TEST_F(HarbixProgram, BatchRunsBeforeTheWindowThatCannotOpenWithoutADisplay) {
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  const std::string line = "The window cannot open: no display can be reached (DISPLAY '')\n";
  const size_t logged = BatchLogCount(line);
  const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
  EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-QueryServerInterval", "60", "-WolTerminals", "-Groups", "All"},
                                           out, err),
            2)
      << test_support_read(err);
  EXPECT_EQ(WaitingMacs(receiver), (std::multiset<std::string>{"00:11:22:33:44:01", "00:11:22:33:44:03"}));
  EXPECT_EQ(test_support_read(out).rfind("'Wol' done (log '", 0), 0u) << test_support_read(out);
  // The console's line alone: no complaint of the toolkit before it.
  EXPECT_EQ(test_support_read(err), line);
  // The line goes to the log the batch wrote, after its lines.
  EXPECT_EQ(BatchLogCount(line), logged + 1);

  // A display that cannot be reached says the same, with its name.
  env_->SetEnv("DISPLAY", ":4093");
  EXPECT_EQ(
      test_support::RunProgramToFile({kHarbix, "-GroupFilter", "A*", "-WolTerminals", "-Terminals", "Desk"}, out, err),
      2);
  EXPECT_EQ(WaitingMacs(receiver), (std::multiset<std::string>{"00:11:22:33:44:03"}));
  EXPECT_EQ(test_support_read(err), "The window cannot open: no display can be reached (DISPLAY ':4093')\n");
}

// The agents' TLS layer serves no batch command: a client certificate
// setting that is broken tells nothing in a scheduled run.
TEST_F(HarbixProgram, ABrokenClientCertificateIsNoMatterForABatch) {
  test_support::LoopbackUdpPeer receiver;
  ASSERT_NO_FATAL_FAILURE(TwoGroupsWokenOnLoopback(receiver));
  const std::string missing = env_->At("missing-client.pem");
  ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(missing));
  ASSERT_TRUE(CRegistrySettings::SetUserClientCertPath(missing));
  const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
  EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-WolTerminals", "-Terminals", "Desk"}, out, err), 0);
  EXPECT_EQ(test_support_read(err), "");
  EXPECT_EQ(WaitingMacs(receiver), (std::multiset<std::string>{"00:11:22:33:44:03"}));
  for (const char* line : {"Error while initializing SSL layer", "Initializing SSL context", "agent certificate"})
    EXPECT_FALSE(LogHas(line)) << line;
}

// A command line that opens no window runs without a display: the usage
// on standard output, a refusal on standard error, each with its status.
TEST_F(HarbixProgram, CommandLineWithoutAWindowNeedsNoDisplay) {
  env_->UnsetEnv("DISPLAY");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    const char* err;  // standard error
  } cases[] = {
      {{"-?"}, 0, "Harbix Version 3.3.0148\nUsage: Harbix [Options]\n   Options:\n", ""},
      {{"/HELP", "-HarbixServer", "server.example"}, 0, "Harbix Version 3.3.0148\n", ""},
      {{"-bad"}, 1, "", "bad option '-bad'\nError during parsing command line arguments\n"},
      {{"-WolTerminals"}, 1, "", "No terminals or groups specified.\nError during parsing command line arguments\n"},
      {{"-ShutdownTerminals", "-Groups"},
       1,
       "",
       "groups names are not specified\nError during parsing command line arguments\n"},
      {{"-QueryServerInterval", "abc"},
       1,
       "",
       "-QueryServerInterval takes a whole number of seconds from 1 to 36000 (under 60 counts as 60), not 'abc'\n"
       "Error during parsing command line arguments\n"},
      {{"-WolTerminals", "-Terminals", ""},
       1,
       "",
       "-Terminals holds an empty terminal name: ''\nError during parsing command line arguments\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{kHarbix};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile(args, out, err), c.status) << c.args[0];
    EXPECT_EQ(test_support_read(out).rfind(c.out, 0), 0u) << c.args[0] << ": " << test_support_read(out);
    EXPECT_EQ(test_support_read(err), c.err) << c.args[0];
  }
  // The usage ended the parse: the server option after it was not taken.
  EXPECT_NE(CRegistrySettings::GetUserServerHostName(), "server.example");
  EXPECT_TRUE(LogHas("bad option '-bad'"));
  // Neither the usage nor a refusal needs the console's keys: none was made
  // or converted.
  EXPECT_NE(access(env_->At("data/harbix/keys").c_str(), F_OK), 0);
  EXPECT_NE(access((temp_ + "/HarbixWorkDir/_xpk").c_str(), F_OK), 0);
}

// A template import killed half way leaves its private folder beside the
// templates; the next start removes it when its process is gone, and leaves
// a running import's folder and every other folder.
TEST_F(HarbixProgram, StartRemovesTheFoldersOfKilledTemplateImports) {
  env_->UnsetEnv("DISPLAY");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string templates = CRegistrySettings::GetUserTemplatesConfigDir();
  const std::string gone = templates + "/.unzip-" + std::to_string(child) + "-a1B2c3";
  const std::string running = templates + "/.unzip-" + std::to_string(getpid()) + "-d4E5f6";
  const std::string other = templates + "/.unzip-other";
  const std::string kept = templates + "/000012";
  for (const std::string& folder : {gone, running, other, kept}) {
    ASSERT_TRUE(std::filesystem::create_directories(folder)) << folder;
    FILE* file = fopen((folder + "/entry.bin").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fclose(file);
  }
  const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
  EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-?"}, out, err), 0) << test_support_read(err);
  EXPECT_NE(access(gone.c_str(), F_OK), 0);
  for (const std::string& folder : {running, other, kept})
    EXPECT_EQ(access((folder + "/entry.bin").c_str(), F_OK), 0) << folder;
}

TEST_F(HarbixProgram, ShutdownBatchPowersOffTheNamedTerminal) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  // The stand-in as a terminal of the map, reached with a key root accepts;
  // another terminal of the same group that is not named.
  const std::string clientKey = terminal.MakeClientKey("batch", true);
  ASSERT_FALSE(clientKey.empty());
  ASSERT_TRUE(app_test::WriteMapTerminal("Hall", "00:11:22:33:44:01", "Standin", "127.0.0.1", "255.0.0.0"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Hall", "00:11:22:33:44:02", "Other", "127.0.0.2", "255.0.0.0"));
  {
    const std::string key = std::string(kConfigMapKey) + "\\Hall\\00:11:22:33:44:01";
    CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(reg.Open(FALSE));
    ASSERT_TRUE(reg.SetValue("TerminalPort", static_cast<DWORD>(terminal.Port())));
    ASSERT_TRUE(reg.SetValue("TerminalPrivKeyFile", clientKey));
  }
  const pid_t pid = Start({kHarbix, "-ShutdownTerminals", "-Terminals", "Standin"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 0) << Diagnostics();
  EXPECT_EQ(terminal.RecordedCommands(), (std::vector<std::string>{"poweroff"})) << Diagnostics();
  EXPECT_FALSE(WindowExists(kStandaloneTitle));
}

// A group of a Linux terminal and a Windows terminal: the Linux terminal
// is powered off, the Windows terminal left alone, which standard error
// says; the group got its command, so the run ends with 0.
TEST_F(HarbixProgram, ShutdownBatchOfAMixedGroupPowersOffItsLinuxTerminal) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  const std::string clientKey = terminal.MakeClientKey("batch", true);
  ASSERT_FALSE(clientKey.empty());
  ASSERT_TRUE(app_test::WriteMapTerminal("Mixed", "00:11:22:33:44:01", "Standin", "127.0.0.1", "255.0.0.0"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Mixed", "00:11:22:33:44:0A", "WINTERM01", "127.0.0.1", "255.0.0.0", 10001));
  {
    const std::string key = std::string(kConfigMapKey) + "\\Mixed\\00:11:22:33:44:01";
    CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(reg.Open(FALSE));
    ASSERT_TRUE(reg.SetValue("TerminalPort", static_cast<DWORD>(terminal.Port())));
    ASSERT_TRUE(reg.SetValue("TerminalPrivKeyFile", clientKey));
  }
  env_->UnsetEnv("DISPLAY");
  env_->SetEnv("LC_ALL", "C");
  const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
  EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-ShutdownTerminals", "-Groups", "Mixed"}, out, err), 0)
      << test_support_read(err);
  EXPECT_EQ(terminal.RecordedCommands(), (std::vector<std::string>{"poweroff"}));
  EXPECT_EQ(test_support_read(err), LeftAloneLine("Mixed", "00:11:22:33:44:0A"));
  EXPECT_EQ(test_support_read(out).rfind("'Shutdown' done (log '", 0), 0u) << test_support_read(out);
}

// A Linux terminal chosen twice in one shutdown batch (a group named twice,
// in one list or in two, the group and the terminal's name) is powered off
// once; the Windows terminal beside it is left alone, said once.
TEST_F(HarbixProgram, ShutdownBatchPowersOffATerminalChosenTwiceOnce) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  const std::string clientKey = terminal.MakeClientKey("batch", true);
  ASSERT_FALSE(clientKey.empty());
  ASSERT_TRUE(app_test::WriteMapTerminal("Mixed", "00:11:22:33:44:01", "Linux1", "127.0.0.1", "255.0.0.0"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Mixed", "00:11:22:33:44:0A", "WINTERM01", "127.0.0.1", "255.0.0.0", 10001));
  {
    const std::string key = std::string(kConfigMapKey) + "\\Mixed\\00:11:22:33:44:01";
    CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(reg.Open(FALSE));
    ASSERT_TRUE(reg.SetValue("TerminalPort", static_cast<DWORD>(terminal.Port())));
    ASSERT_TRUE(reg.SetValue("TerminalPrivKeyFile", clientKey));
  }
  env_->UnsetEnv("DISPLAY");
  env_->SetEnv("LC_ALL", "C");
  const std::vector<std::vector<std::string>> cases = {
      {"-Groups", "Mixed,Mixed"},
      {"-Groups", "Mixed", "-Groups", "Mixed"},
      {"-Groups", "Mixed", "-Terminals", "Linux1"},
  };
  size_t powerOffs = 0;
  for (const auto& c : cases) {
    std::vector<std::string> args{kHarbix, "-ShutdownTerminals"};
    args.insert(args.end(), c.begin(), c.end());
    std::string trace;
    for (const std::string& a : c) trace += " " + a;
    SCOPED_TRACE(trace);
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile(args, out, err), 0) << test_support_read(err);
    ++powerOffs;
    EXPECT_EQ(terminal.RecordedCommands(), std::vector<std::string>(powerOffs, "poweroff"));
    EXPECT_EQ(test_support_read(err), LeftAloneLine("Mixed", "00:11:22:33:44:0A"));
    EXPECT_EQ(test_support_read(out).rfind("'Shutdown' done (log '", 0), 0u) << test_support_read(out);
  }
}

TEST_F(HarbixProgram, ShutdownBatchThatFailsEndsWithItsOwnStatus) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  // A key root does not accept: the terminal refuses the login.
  const std::string clientKey = terminal.MakeClientKey("refused", false);
  ASSERT_FALSE(clientKey.empty());
  ASSERT_TRUE(app_test::WriteMapTerminal("Hall", "00:11:22:33:44:01", "Standin", "127.0.0.1", "255.0.0.0"));
  {
    const std::string key = std::string(kConfigMapKey) + "\\Hall\\00:11:22:33:44:01";
    CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(reg.Open(FALSE));
    ASSERT_TRUE(reg.SetValue("TerminalPort", static_cast<DWORD>(terminal.Port())));
    ASSERT_TRUE(reg.SetValue("TerminalPrivKeyFile", clientKey));
  }
  const pid_t pid = Start({kHarbix, "-ShutdownTerminals", "-Terminals", "127.0.0.1"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitExit(pid), 3) << Diagnostics();
  EXPECT_TRUE(terminal.RecordedCommands().empty());
  // The script that started it reads why on standard error.
  const std::string output = test_support_read(env_->At("program-0.out"));
  EXPECT_NE(output.find("'Shutdown' failed on 1 terminal(s): the log '"), std::string::npos) << output;
  EXPECT_NE(output.find("/logs/ShutdownAllTerminals."), std::string::npos) << output;
}

// Every log file of the run's log folder, whole (the terminal operations'
// and SSH logs among them).
std::string AllLogs(const std::string& folder) {
  std::string text;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::ifstream in(entry.path());
    text += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return text;
}

// The lines of `text` that hold `what`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& what) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) lines.push_back(line);
  return lines;
}

// A terminal whose poweroff stalls (the session open, nothing returned)
// holds the batch no longer than the time each terminal's command is given
// (HARBIX_BATCH_COMMAND_SECONDS, a few seconds here): it fails, named with
// its reason on standard error and in the batch log, and the terminal after
// it is powered off, whether its poweroff ends with its status or, as a
// terminal going down does, with the connection; that normal end is never
// logged as an error. The run ends with 3.
TEST_F(HarbixProgram, AStalledShutdownFailsInItsTimeAndTheNextTerminalIsPoweredOff) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal stalled, answering;
  std::string error;
  ASSERT_TRUE(stalled.Start(&error)) << error;
  ASSERT_TRUE(answering.Start(&error)) << error;
  // The batch goes through the group's terminals in the order of their
  // keys: the stalled one first.
  const struct {
    peers::LinuxTerminal* terminal;
    const char* mac;
    const char* name;
  } terminals[] = {{&stalled, "00:11:22:33:44:01", "Stalled"}, {&answering, "00:11:22:33:44:02", "Answering"}};
  for (const auto& t : terminals) ASSERT_NO_FATAL_FAILURE(MapStandin(*t.terminal, "Hall", t.mac, t.name));
  env_->UnsetEnv("DISPLAY");
  env_->SetEnv("LC_ALL", "C");
  env_->SetEnv("HARBIX_BATCH_COMMAND_SECONDS", "4");
  const std::string failed = "Error while sending 'Shutdown' command to 'Stalled";
  // The stalled poweroff says nothing, or a line first (the whole command
  // is bounded, not only a silence).
  const struct {
    const char* name;
    const char* stalledOutput;
    bool drops;  // the answering terminal's poweroff ends the connection
  } cases[] = {{"the next poweroff answers", "", false},
               {"the next poweroff ends the connection", "", true},
               {"the stalled poweroff says a line first", "The system is going down NOW!\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stalled.SetReply("poweroff", c.stalledOutput, 0, 600);
    answering.SetDropsConnection("poweroff", c.drops);
    const size_t logged = BatchLogCount(failed, "Shutdown");
    const size_t loggedPort = BatchLogCount("on 127.0.0.1:" + stalled.PortText() + " - Unable", "Shutdown");
    const size_t stalledBefore = stalled.RecordedCommands().size();
    const size_t answeringBefore = answering.RecordedCommands().size();
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-ShutdownTerminals", "-Groups", "Hall"}, out, err), 3)
        << test_support_read(err);
    // Both got the command, the stalled one first.
    EXPECT_EQ(stalled.RecordedCommands().size(), stalledBefore + 1);
    EXPECT_EQ(answering.RecordedCommands().size(), answeringBefore + 1);
    EXPECT_EQ(answering.RecordedCommands().back(), "poweroff");
    // Standard error names the stalled terminal with why, then the end.
    const std::string errors = test_support_read(err);
    const std::vector<std::string> lines = LinesWith(errors, "");
    ASSERT_EQ(lines.size(), 2u) << errors;
    EXPECT_EQ(lines[0].rfind(failed, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("unable to execute command 'poweroff' on 127.0.0.1:" + stalled.PortText() +
                            " - Unable to execute command (Timed out waiting for the terminal"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("'Shutdown' failed on 1 terminal(s): the log '", 0), 0u) << lines[1];
    EXPECT_EQ(test_support_read(out), "");
    EXPECT_EQ(BatchLogCount(failed, "Shutdown"), logged + 1);
    EXPECT_GT(BatchLogCount("on 127.0.0.1:" + stalled.PortText() + " - Unable", "Shutdown"), loggedPort);
    // The answering terminal's end is no error in any log; the stalled
    // one's is.
    const std::vector<std::string> errorLines = LinesWith(AllLogs(temp_ + "/HarbixLogDir"), "ERROR");
    EXPECT_TRUE(std::any_of(errorLines.begin(), errorLines.end(), [&stalled](const std::string& line) {
      return line.find(":" + stalled.PortText() + " - Unable to execute command (Timed out") != std::string::npos;
    })) << AllLogs(temp_ + "/HarbixLogDir");
    for (const std::string& line : errorLines)
      EXPECT_EQ(line.find(":" + answering.PortText()), std::string::npos) << line;
    for (const std::string& line : LinesWith(AllLogs(kProgramDir + "/logs"), "ERROR"))
      EXPECT_EQ(line.find("Answering"), std::string::npos) << line;
  }
}

// A user whose known-hosts file cannot take a terminal's first key (a
// read-only home; here a folder in the file's place) cannot shut it down:
// standard error names the file and how to record the key once. Recorded
// once where the file can be written, later runs only read it.
TEST_F(HarbixProgram, AHostKeyThatCannotBeRecordedSaysHowToRecordItOnce) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  ASSERT_NO_FATAL_FAILURE(MapStandin(terminal, "Hall", "00:11:22:33:44:01", "Standin"));
  env_->UnsetEnv("DISPLAY");
  env_->SetEnv("LC_ALL", "C");
  const std::string knownHosts = env_->At("config") + "/Harbix/known_hosts";
  std::filesystem::create_directories(knownHosts);
  const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
  const std::vector<std::string> args{kHarbix, "-ShutdownTerminals", "-Terminals", "Standin"};
  const size_t logged = BatchLogCount("Unable to write known hosts file '" + knownHosts, "Shutdown");
  EXPECT_EQ(test_support::RunProgramToFile(args, out, err), 3) << test_support_read(err);
  EXPECT_TRUE(terminal.RecordedCommands().empty());
  const std::string said = "Unable to write known hosts file '" + knownHosts +
                           "' (Is a directory): a terminal's host key is recorded at the first connection to it: run "
                           "the same command once while '" +
                           knownHosts +
                           "' can be written (a home mounted with write access), and later runs only "
                           "read the key";
  EXPECT_NE(test_support_read(err).find(said), std::string::npos) << test_support_read(err);
  EXPECT_GT(BatchLogCount("Unable to write known hosts file '" + knownHosts, "Shutdown"), logged);
  EXPECT_GT(BatchLogCount(said, "Shutdown"), 0u);

  // Once where it can be written, then with the file left as it is.
  std::filesystem::remove(knownHosts);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(test_support::RunProgramToFile(args, out, err), 0) << test_support_read(err);
    EXPECT_EQ(test_support_read(err), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(knownHosts));
  }
  EXPECT_EQ(terminal.RecordedCommands(), (std::vector<std::string>{"poweroff", "poweroff"}));
}

// The batch's shutdown takes the user's proxy settings as the window does:
// through the proxy when one is set (tinyproxy sees the connection to the
// terminal), never around it. A ProxyPassword that does not decode fails
// the terminal naming the setting when the proxy is set, nothing sent; with
// no proxy it is never needed.
TEST_F(HarbixProgram, ShutdownBatchGoesThroughTheUsersProxy) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  if (!peers::ProxyPeer::Unavailable("/usr/bin/tinyproxy").empty()) GTEST_SKIP() << "tinyproxy is needed";
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  ASSERT_NO_FATAL_FAILURE(MapStandin(terminal, "Hall", "00:11:22:33:44:01", "Standin"));
  env_->UnsetEnv("DISPLAY");
  env_->SetEnv("LC_ALL", "C");
  const std::string undecodable = "{CRYPTED_VALUE}ABC";
  const std::string named = "The setting ProxyPassword cannot be decoded";
  const struct Case {
    const char* name;
    int type;
    std::string password;
    int status;
    bool poweredOff;
    bool throughProxy;
  } cases[] = {
      {"no proxy, undecodable password", 0, undecodable, 0, true, false},
      {"HTTP proxy", 1, EncodeCryptedString("Px-secret1"), 0, true, true},
      {"HTTP proxy, undecodable password", 1, undecodable, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peers::ProxyPeer proxy;
    ASSERT_TRUE(proxy.StartTinyproxy("puser", "Px-secret1")) << "tinyproxy did not start";
    ASSERT_TRUE(CRegistrySettings::SetUserProxyType(static_cast<DWORD>(c.type)));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("127.0.0.1"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPort(proxy.PortText()));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("puser")));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(c.password));
    const size_t sent = terminal.SentCommands().size();
    const auto powerOffs = [&terminal] {
      const std::vector<std::string> recorded = terminal.RecordedCommands();
      return std::count(recorded.begin(), recorded.end(), "poweroff");
    };
    const auto poweredOffBefore = powerOffs();
    const size_t logged = BatchLogCount(named, "Shutdown");
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-ShutdownTerminals", "-Terminals", "Standin"}, out, err),
              c.status)
        << test_support_read(err);
    EXPECT_EQ(powerOffs() - poweredOffBefore, c.poweredOff ? 1 : 0);
    const bool connected = proxy.Log().find("CONNECT 127.0.0.1:" + terminal.PortText()) != std::string::npos;
    EXPECT_EQ(connected, c.throughProxy) << proxy.Log();
    if (c.status == 0) {
      EXPECT_EQ(test_support_read(err), "");
      EXPECT_EQ(test_support_read(out).rfind("'Shutdown' done (log '", 0), 0u) << test_support_read(out);
    } else {
      // Nothing reached the terminal; the batch log says why.
      EXPECT_EQ(terminal.SentCommands().size(), sent);
      EXPECT_NE(test_support_read(err).find("'Shutdown' failed on 1 terminal(s): the log '"), std::string::npos)
          << test_support_read(err);
      EXPECT_GT(BatchLogCount(named, "Shutdown"), logged);
    }
  }
}

// Every proxy setting the batch's shutdown reads is read with the type the
// catalogue gives it: a ProxyType stored as text ("1" as harbix-reg add
// writes it without /t), a 64-bit number or a list, a ProxyPort or
// ProxyHostName stored as a number, is a refused read named with both
// types; the connection that may take the proxy fails naming it (status 3,
// nothing at the proxy, no poweroff), never goes around the proxy. A
// setting the connection does not need (the port with no proxy, the
// account with no proxy) stops nothing.
TEST_F(HarbixProgram, ShutdownBatchRefusesProxySettingsOfAnotherType) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  if (!peers::ProxyPeer::Unavailable("/usr/bin/tinyproxy").empty()) GTEST_SKIP() << "tinyproxy is needed";
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  ASSERT_NO_FATAL_FAILURE(MapStandin(terminal, "Hall", "00:11:22:33:44:01", "Standin"));
  env_->UnsetEnv("DISPLAY");
  env_->SetEnv("LC_ALL", "C");
  // How a value is stored: its type and the text of its data ("1" as the
  // number 1 for the number types, the proxy's port for "%port").
  enum Stored { Sz, ExpandSz, MultiSz, Dword, Qword };
  const struct Case {
    const char* setting;
    Stored stored;
    const char* data;
    int type;  // ProxyType as REG_DWORD when another setting is the case
    bool refused;
    const char* found;
    const char* expected;
  } cases[] = {
      {"ProxyType", Sz, "1", 0, true, "REG_SZ", "REG_DWORD"},
      {"ProxyType", ExpandSz, "1", 0, true, "REG_EXPAND_SZ", "REG_DWORD"},
      {"ProxyType", MultiSz, "1", 0, true, "REG_MULTI_SZ", "REG_DWORD"},
      {"ProxyType", Qword, "1", 0, true, "REG_QWORD", "REG_DWORD"},
      {"ProxyType", Sz, "0", 0, true, "REG_SZ", "REG_DWORD"},
      {"ProxyType", Dword, "1", 1, false, "", ""},
      {"ProxyPort", Dword, "%port", 1, true, "REG_DWORD", "REG_SZ"},
      {"ProxyPort", Qword, "%port", 1, true, "REG_QWORD", "REG_SZ"},
      {"ProxyPort", MultiSz, "%port", 1, true, "REG_MULTI_SZ", "REG_SZ"},
      {"ProxyPort", Dword, "%port", 0, false, "", ""},
      {"ProxyHostName", Dword, "1", 1, true, "REG_DWORD", "REG_SZ"},
      {"ProxyPassword", Dword, "1", 1, true, "REG_DWORD", "REG_SZ"},
      {"ProxyPassword", Dword, "1", 0, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.stored) + " '" + c.data + "' with type " +
                 std::to_string(c.type));
    peers::ProxyPeer proxy;
    ASSERT_TRUE(proxy.StartTinyproxy("puser", "Px-secret1")) << "tinyproxy did not start";
    ASSERT_TRUE(CRegistrySettings::SetUserProxyType(static_cast<DWORD>(c.type)));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("127.0.0.1"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPort(proxy.PortText()));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("puser")));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(EncodeCryptedString("Px-secret1")));
    {
      CRegistry reg(HKEY_CURRENT_USER, "Software\\Trevalo\\Harbix\\HarbixClient", nullptr, KEY_ALL_ACCESS);
      ASSERT_TRUE(reg.Open(FALSE));
      const std::string text = std::string(c.data) == "%port" ? proxy.PortText() : c.data;
      const std::string bytes = text + '\0' + '\0';
      switch (c.stored) {
        case Sz: ASSERT_TRUE(reg.SetValue(c.setting, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1))); break;
        case ExpandSz:
          ASSERT_TRUE(reg.SetValueExpandSZ(c.setting, text.c_str(), static_cast<DWORD>(text.size() + 1)));
          break;
        case MultiSz:
          ASSERT_TRUE(reg.SetValueMultiSZ(c.setting, bytes.data(), static_cast<DWORD>(bytes.size())));
          break;
        case Dword: ASSERT_TRUE(reg.SetValue(c.setting, static_cast<DWORD>(std::stoul(text)))); break;
        case Qword: ASSERT_TRUE(reg.SetValue(c.setting, static_cast<DWORD64>(std::stoull(text)))); break;
      }
    }
    const std::string named = std::string("its value '") + c.setting + "' is of the type " + c.found + " where " +
                              c.expected + " is expected";
    const size_t logged = c.refused ? BatchLogCount(named, "Shutdown") : 0;
    const size_t sent = terminal.SentCommands().size();
    const auto powerOffs = [&terminal] {
      const std::vector<std::string> recorded = terminal.RecordedCommands();
      return std::count(recorded.begin(), recorded.end(), "poweroff");
    };
    const auto poweredOffBefore = powerOffs();
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    EXPECT_EQ(test_support::RunProgramToFile({kHarbix, "-ShutdownTerminals", "-Terminals", "Standin"}, out, err),
              c.refused ? 3 : 0)
        << test_support_read(err);
    const bool connected = proxy.Log().find("CONNECT 127.0.0.1:" + terminal.PortText()) != std::string::npos;
    if (c.refused) {
      EXPECT_EQ(powerOffs(), poweredOffBefore);
      EXPECT_EQ(terminal.SentCommands().size(), sent);
      EXPECT_FALSE(connected) << proxy.Log();
      EXPECT_GT(BatchLogCount(named, "Shutdown"), logged) << named;
    } else {
      EXPECT_EQ(powerOffs() - poweredOffBefore, 1);
      EXPECT_EQ(connected, c.type == 1) << proxy.Log();
    }
  }
}

// In client-server mode the terminals' proxy is the fleet server's, given
// with its tree, which the batch does not load: the batch's shutdown fails
// each terminal saying so (status 3), with or without a proxy in the
// user's settings (those are the fleet server's connection), and never
// goes out to the terminal directly.
TEST_F(HarbixProgram, ClientServerShutdownBatchNeverGoesAroundTheServersProxy) {
  HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
  if (!peers::ProxyPeer::Unavailable("/usr/bin/tinyproxy").empty()) GTEST_SKIP() << "tinyproxy is needed";
  peers::LinuxTerminal terminal;
  std::string error;
  ASSERT_TRUE(terminal.Start(&error)) << error;
  ASSERT_NO_FATAL_FAILURE(MapStandin(terminal, "Hall", "00:11:22:33:44:01", "Standin"));
  env_->UnsetEnv("DISPLAY");
  env_->SetEnv("LC_ALL", "C");
  const std::string named = "The terminals' proxy is given by the fleet server's tree, which this run does not read";
  const struct Case {
    const char* name;
    bool byEnvironment;  // HARBIX_MODE, else the program's client name
    int type;
    std::string password;
  } cases[] = {
      {"HarbixClient, HTTP proxy", false, 1, EncodeCryptedString("Px-secret1")},
      {"HARBIX_MODE, HTTP proxy", true, 1, EncodeCryptedString("Px-secret1")},
      {"HARBIX_MODE, undecodable password", true, 1, "{CRYPTED_VALUE}ABC"},
      {"HarbixClient, no proxy", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peers::ProxyPeer proxy;
    ASSERT_TRUE(proxy.StartTinyproxy("puser", "Px-secret1")) << "tinyproxy did not start";
    ASSERT_TRUE(CRegistrySettings::SetUserProxyType(static_cast<DWORD>(c.type)));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyHostName("127.0.0.1"));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPort(proxy.PortText()));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyUserName(EncodeCryptedString("puser")));
    ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword(c.password));
    if (c.byEnvironment)
      env_->SetEnv("HARBIX_MODE", "CLIENTSERVERMODE");
    else
      env_->UnsetEnv("HARBIX_MODE");
    const size_t logged = BatchLogCount(named, "Shutdown");
    const size_t sent = terminal.SentCommands().size();
    const std::string out = env_->At("stdout.txt"), err = env_->At("stderr.txt");
    const std::string program = c.byEnvironment ? kHarbix : kHarbixClient;
    EXPECT_EQ(test_support::RunProgramToFile({program, "-ShutdownTerminals", "-Terminals", "Standin"}, out, err), 3)
        << test_support_read(err);
    EXPECT_EQ(terminal.SentCommands().size(), sent);
    EXPECT_TRUE(terminal.RecordedCommands().empty());
    EXPECT_EQ(proxy.Log().find("CONNECT 127.0.0.1:" + terminal.PortText()), std::string::npos) << proxy.Log();
    EXPECT_NE(test_support_read(err).find("'Shutdown' failed on 1 terminal(s): the log '"), std::string::npos)
        << test_support_read(err);
    EXPECT_GT(BatchLogCount(named, "Shutdown"), logged);
  }
  env_->UnsetEnv("HARBIX_MODE");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
