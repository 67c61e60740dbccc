// Reading and sending a Linux terminal's configuration: the restart list,
// virtual terminals served from their folder, and the stand-in terminal
// reached through the operations' starters.
#include "console/operations/termconfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/consoleglobals.h"
#include "console/model/termoperations.h"
#include "console/model/termworkdirs.h"
#include "console/operations/configformat.h"
#include "console/operations/operationframe.h"
#include "console/operations/termconnection.h"
#include "crypto/ssh/sshsession.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"
#include "tests/net/proxylog.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using ops_test::MakeLinuxTerminal;
using ops_test::TempEnvironment;
using termcmds_test::MakePeerTerminal;
using termcmds_test::WaitUntil;

constexpr const char* kTail = "export DISPLAY=unix:0;[ -x /bin/setMonitor.sh ] && /bin/setMonitor.sh";
constexpr const char* kCron = "pkg cron stop>/dev/null 2>&1;pkg cron start>/dev/null 2>&1";
constexpr const char* kDedudad = "pkg dedudad stop>/dev/null 2>&1;pkg dedudad start>/dev/null 2>&1";

// Records what the terminal operations log; attached once, the logger
// keeps the pointer for the life of the process.
SockLogRecorder& OperationsLog() {
  static SockLogRecorder recorder;
  static SockLogRecorder* const attached = AttachLogRecorder(recorder, {TerminalOperationsLogger()->GetName()});
  return *attached;
}

TEST(TermConfig, RestartCommandsTable) {
  TempEnvironment env;
  struct Case {
    const char* name;
    int cron, dedudad, firefox, generic;
    const char* menu;
    std::string expected;
  } cases[] = {
      {"no change", 0, 0, 0, 0, "", kTail},
      {"cron, firefox, menu", 1, 0, 1, 0, "\"Desktop\"",
       std::string(kCron) + ";/pkg/firefox/makepref;/pkg/icewm/bin/icewm_makemenu;" + kTail},
      {"print daemon", 0, 1, 0, 0, "", std::string(kDedudad) + ";" + kTail},
      {"all flags", 1, 1, 1, 0, "m",
       std::string(kCron) + ";" + kDedudad + ";/pkg/firefox/makepref;/pkg/icewm/bin/icewm_makemenu;" + kTail},
      {"generic OS never makes the menu", 0, 0, 0, 1, "m", kTail},
      {"generic OS with firefox", 0, 0, 1, 1, "m", std::string("/pkg/firefox/makepref;") + kTail},
  };
  for (const Case& c : cases) {
    auto t = MakeLinuxTerminal();
    t->m_restartCron = c.cron;
    t->m_restartDedudad = c.dedudad;
    t->m_firefoxPrefsPending = c.firefox;
    t->m_newGeneration = c.generic;
    if (*c.menu) SetConfigValue(*t, "icewm", "menu", c.menu);
    EXPECT_EQ(BuildRestartCommands(*t), c.expected) << c.name;
    // Building the list clears nothing.
    EXPECT_EQ(t->m_restartCron.load(), c.cron);
    EXPECT_EQ(t->m_firefoxPrefsPending, c.firefox);
  }
}

// java/key_store names a file of the Java folder: by its full path, as the
// Security page writes it, or by a bare name, as earlier consoles stored it.
TEST(TermConfig, JavaKeyStoreIsAFileOfItsFolder) {
  struct Case {
    const char* value;
    const char* path;
  } cases[] = {{"trusted.certs", "/config/cert/java/trusted.certs"},
               {"\"my-store.jks\"", "/config/cert/java/my-store.jks"},
               {"/config/cert/java/trusted.certs", "/config/cert/java/trusted.certs"},
               {"/config/cert/java/sub/trusted.certs", ""},
               {"/etc/trusted.certs", ""},
               {"../../etc/shadow", ""},
               {"..", ""},
               {".", ""},
               {"a b", ""},
               {"x;reboot", ""},
               {"", ""}};
  for (const Case& c : cases) {
    std::string path = "stale";
    EXPECT_EQ(JavaKeyStoreTerminalPath(c.value, path), *c.path != '\0') << c.value;
    EXPECT_EQ(path, c.path) << c.value;
  }
  TempEnvironment env;
  auto t = MakeLinuxTerminal();
  SetConfigValue(*t, "java", "key_store", "trusted.certs");
  std::string local, value;
  EXPECT_EQ(t->GetLocalJavaKeyStoreFile(local, value), t->GetLocalConfigDir() + "/~config~cert~java~trusted.certs");
  EXPECT_EQ(value, "trusted.certs");
}

// ---- virtual terminals: files of a folder ----

class TermConfigVirtual : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = env_.Root() + "/virtual";
    fs::create_directories(folder_ + "/config");
  }
  std::unique_ptr<CConfigurationTerminalLinux> Make(int major, int minor) {
    auto t = MakeLinuxTerminal("10.0.0.9", 22, major, minor);
    t->m_virtualFolder = folder_;
    EXPECT_TRUE(t->CreateTerminalDirs());
    return t;
  }
  // The folder's configuration written in the terminal's format.
  void WriteConfiguration(int major, int minor, const std::string& hostname) {
    auto source = MakeLinuxTerminal("10.0.0.9", 22, major, minor);
    SetConfigFormatFromOSVersion(*source);
    SetConfigValue(*source, "network", "hostname", hostname);
    std::string error;
    ASSERT_TRUE(WriteConfigurationFile(*source, folder_ + "/config/configuration", &error, major >= 5)) << error;
  }

  TempEnvironment env_;
  std::string folder_;
};

// The format follows the OS version: 5.0 TCL, 5.1 and 6.0 JSON. The hook
// script of the folder runs before the read and the first-read flag goes.
TEST_F(TermConfigVirtual, ReadsTheFolderInTheFormatOfItsOS) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  fs::create_directories(folder_ + "/events");
  ASSERT_TRUE(peers::WriteWholeFile(folder_ + "/events/OnGetTerminalConfig.cmd",
                                    "echo ran >> \"$(dirname \"$0\")/../hook.log\"\n", 0755));
  struct Case {
    int major, minor, format;
    const char* marker;
  } cases[] = {
      {5, 0, CONFIG_FORMAT_TCL, "namespace eval"}, {5, 1, CONFIG_FORMAT_JSON, "{"}, {6, 0, CONFIG_FORMAT_JSON, "{"}};
  int reads = 0;
  for (const Case& c : cases) {
    WriteConfiguration(c.major, c.minor, "desk-" + std::to_string(c.major) + std::to_string(c.minor));
    EXPECT_NE(peers::ReadWholeFile(folder_ + "/config/configuration").find(c.marker), std::string::npos);
    auto t = Make(c.major, c.minor);
    std::string error;
    ASSERT_TRUE(GetTerminalConfig(context, *t, 1, &error)) << error;
    ++reads;
    EXPECT_EQ(t->m_fileFormat, c.format) << c.major << "." << c.minor;
    EXPECT_EQ(t->GetConfigTree().GetVariableValue("network", "hostname"),
              "desk-" + std::to_string(c.major) + std::to_string(c.minor));
    EXPECT_TRUE(t->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
    EXPECT_EQ(t->m_firstReadPending, 0);
    // The fetched copy is removed once read.
    EXPECT_FALSE(fs::exists(t->GetMirrorFilePath("/config/configuration")));
  }
  EXPECT_EQ(peers::ReadWholeFile(folder_ + "/hook.log"), std::string("ran\nran\nran\n"));
}

// A virtual terminal's read fetches its background image and Java key store
// (a real terminal's never does); a missing image fails the read unless the
// read is tolerant (Alt held, or the force-load setting), a missing key
// store fails it always.
TEST_F(TermConfigVirtual, BackgroundImageAndKeyStoreOfTheFolder) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  auto source = MakeLinuxTerminal("10.0.0.9", 22, 6, 0);
  SetConfigFormatFromOSVersion(*source);
  SetConfigValue(*source, "icewm", "desktopbackgroundimage", "/config/background_image.png");
  SetConfigValue(*source, "java", "key_store", "trusted.jks");
  std::string error;
  ASSERT_TRUE(WriteConfigurationFile(*source, folder_ + "/config/configuration", &error, 1)) << error;
  fs::create_directories(folder_ + "/config/cert/java");
  ASSERT_TRUE(peers::WriteWholeFile(folder_ + "/config/background_image.png", "png"));
  ASSERT_TRUE(peers::WriteWholeFile(folder_ + "/config/cert/java/trusted.jks", "jks"));

  auto t = Make(6, 0);
  ASSERT_TRUE(GetTerminalConfig(context, *t, 0, &error)) << error;
  EXPECT_EQ(peers::ReadWholeFile(t->GetMirrorFilePath("/config/background_image.png")), "png");
  EXPECT_EQ(peers::ReadWholeFile(t->GetMirrorFilePath("/config/cert/java/trusted.jks")), "jks");

  fs::remove(folder_ + "/config/background_image.png");
  struct Case {
    int alt, force;
    bool reads;
  } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}};
  for (const Case& c : cases) {
    t->m_tolerantRead = c.alt;
    SetForceLoadTerminalConfigOnError(c.force);
    error.clear();
    EXPECT_EQ(GetTerminalConfig(context, *t, 0, &error) != 0, c.reads) << c.alt << c.force << " " << error;
    EXPECT_EQ(t->HasStatusBit(STATUS_BIT_CONFIG_LOADED), c.reads);
    if (!c.reads) {
      EXPECT_NE(error.find("background_image.png"), std::string::npos) << error;
    }
  }
  SetForceLoadTerminalConfigOnError(0);
  t->m_tolerantRead = 1;
  fs::remove(folder_ + "/config/cert/java/trusted.jks");
  EXPECT_FALSE(GetTerminalConfig(context, *t, 0, &error));
  EXPECT_NE(error.find("trusted.jks"), std::string::npos) << error;
}

// A file that does not read leaves ConfigLoaded clear with the parser's text.
TEST_F(TermConfigVirtual, UnreadableConfigurationFailsTheRead) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  ASSERT_TRUE(peers::WriteWholeFile(folder_ + "/config/configuration", "{ \"network\" : "));
  auto t = Make(6, 0);
  std::string error;
  EXPECT_FALSE(GetTerminalConfig(context, *t, 1, &error));
  EXPECT_EQ(error.rfind("unable to parse configuration file '", 0), 0u) << error;
  EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
}

// Each side file of a send goes from its mirror into the folder, between
// its two Info lines (the QelKey file's first line names no "to").
TEST_F(TermConfigVirtual, SideFilesOfASendAndTheirLogLines) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  fs::create_directories(folder_ + "/config/cert/java");
  fs::create_directories(folder_ + "/config/trevalo/qelkey");
  struct Case {
    const char* name;
    int CConfigurationTerminal::*flag;
    const char* ns;
    const char* variable;
    const char* value;
    const char* terminalPath;
    const char* first;
    const char* last;
  } cases[] = {
      {"background image", &CConfigurationTerminal::m_backgroundImagePending, "icewm", "desktopbackgroundimage",
       "/config/background_image.png", "/config/background_image.png",
       "Sending desktop background image file to '%s'...", "End of sending desktop background image file to '%s'."},
      {"store logo", &CConfigurationTerminal::m_storeLogoPending, "ica", "store_logo", "/config/logo_store.png",
       "/config/logo_store.png", "Sending ICA store logo image file to '%s'...",
       "End of sending ICA store logo image file to '%s'."},
      {"key store", &CConfigurationTerminal::m_javaKeyStorePending, "java", "key_store", "trusted.jks",
       "/config/cert/java/trusted.jks", "Sending Trusted certs store to '%s'...",
       "End of sending Trusted certs store to '%s'."},
      {"site exceptions", &CConfigurationTerminal::m_siteExceptionsPending, nullptr, nullptr, nullptr,
       "/config/cert/java/exception.sites", "Sending Site exceptions file to '%s'...",
       "End of sending Site exceptions file to '%s'."},
      {"QelKey", &CConfigurationTerminal::m_keyConfigurationPending, "qelkey", "conf_file",
       "/config/trevalo/qelkey/qelkey-nm-host.json", "/config/trevalo/qelkey/qelkey-nm-host.json",
       "Sending QelKey config file '%s'...", "End of sending QelKey config file to '%s'."},
  };
  for (const Case& c : cases) {
    auto t = Make(6, 0);
    SetConfigFormatFromOSVersion(*t);
    if (c.ns) SetConfigValue(*t, c.ns, c.variable, c.value);
    ASSERT_TRUE(peers::WriteWholeFile(t->GetMirrorFilePath(c.terminalPath), c.name));
    (*t).*c.flag = 1;
    OperationsLog().Clear();
    std::string error;
    ASSERT_TRUE(SendTerminalConfig(context, *t, 0, &error)) << c.name << ": " << error;
    EXPECT_EQ(peers::ReadWholeFile(folder_ + c.terminalPath), c.name);
    EXPECT_EQ((*t).*c.flag, 0) << c.name;
    const std::string label = t->GetDisplayLabel();
    const std::string log = OperationsLog().Text();
    const size_t first = log.find(StrFormat(c.first, label.c_str()));
    EXPECT_NE(first, std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(StrFormat(c.last, label.c_str()), first), std::string::npos) << c.name << "\n" << log;
  }
}

// ---- the stand-in terminal ----

class TermConfigPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  void TearDown() override { SetSSHTimeouts(saved_); }

  // The terminal holds `old` as its configuration; the object's tree is the
  // same configuration with the hostname changed.
  void PrepareSend(int major, int minor, const std::string& oldText) {
    terminal_->m_osMajor = major;
    terminal_->m_osMinor = minor;
    terminal_->m_newGeneration = major >= 6 ? 1 : 0;
    SetConfigFormatFromOSVersion(*terminal_);
    ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/configuration"), oldText));
    SetConfigValue(*terminal_, "network", "hostname", "new-name");
    terminal_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  }
  void ClearRecords() { ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", "")); }
  bool Free() const { return (terminal_->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }
  std::string NewFile() const {
    std::string path;
    return GetLocalConfigFilePath(*terminal_, path, "configuration.new.txt");
  }

  SSHTimeouts saved_ = GetSSHTimeouts();
};

// In both formats: the file written in the terminal's form, the backup made
// from the old file, the new one put between unlock and lock with the
// restart list of the changed settings after it, and the read-back.
TEST_F(TermConfigPeer, SendBacksUpPutsRestartsAndReadsBack) {
  for (int minor : {0, 1}) {
    PrepareSend(5, minor, "old configuration " + std::to_string(minor) + "\n");
    terminal_->m_restartCron = 1;
    std::string error;
    ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error << " - " << terminal_->GetErrorDetail();
    const std::string sent = peers::ReadWholeFile(NewFile());
    if (minor == 0)
      EXPECT_NE(sent.find("namespace eval network"), std::string::npos) << sent;
    else
      EXPECT_EQ(sent.front(), '{') << sent;
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/configuration")), sent);
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/configuration.old.harbix")),
              "old configuration " + std::to_string(minor) + "\n");
    EXPECT_FALSE(fs::exists(peer_.HostPath("/config/configuration.part")));
    // It holds passwords: private here and on the terminal, though the file
    // it replaced there was readable by all.
    struct stat st {};
    ASSERT_EQ(stat(NewFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(peer_.FileMode("/config/configuration"), 0600);
    const std::vector<std::string> expected = {"config\tunlock", "pkg\tcron\tstop", "pkg\tcron\tstart", "config\tlock"};
    EXPECT_EQ(peer_.RecordedCommands(), expected);
    EXPECT_EQ(terminal_->GetConfigTree().GetVariableValue("network", "hostname"), "new-name");
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
    // Restarted once: the next send does not restart it again.
    EXPECT_EQ(terminal_->m_restartCron.load(), 0);
    ClearRecords();
  }
}

// A send whose put fails keeps both restart flags for the next send; the
// send that succeeds restarts both services once and clears them.
TEST_F(TermConfigPeer, RestartFlagsStayUntilARestartRan) {
  PrepareSend(5, 0, "old configuration\n");
  terminal_->m_restartCron = 1;
  terminal_->m_restartDedudad = 1;
  peer_.SetReplyFor("config", "lock", "", 1);
  std::string error;
  EXPECT_FALSE(SendTerminalConfig(context, *terminal_, 0, &error));
  EXPECT_EQ(terminal_->m_restartCron.load(), 1);
  EXPECT_EQ(terminal_->m_restartDedudad.load(), 1);

  peer_.ClearReplies("config");
  ClearRecords();
  ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error;
  const std::vector<std::string> restarted = {"config\tunlock",     "pkg\tcron\tstop",     "pkg\tcron\tstart",
                                              "pkg\tdedudad\tstop", "pkg\tdedudad\tstart", "config\tlock"};
  EXPECT_EQ(peer_.RecordedCommands(), restarted);
  EXPECT_EQ(terminal_->m_restartCron.load(), 0);
  EXPECT_EQ(terminal_->m_restartDedudad.load(), 0);

  ClearRecords();
  SetConfigValue(*terminal_, "network", "hostname", "newer-name");
  ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error;
  EXPECT_EQ(peer_.RecordedCommands(), (std::vector<std::string>{"config\tunlock", "config\tlock"}));
}

// A Proxy change or a menu store asks the browser to make its preferences
// again: the next send that goes through runs the command once, a failed
// send keeps the request, and the sends after it do not run it again.
TEST_F(TermConfigPeer, BrowserPreferencesAreMadeOnceForEachRequest) {
  PrepareSend(5, 0, "old configuration\n");
  // The terminal's tool leaves a line among the recorded commands.
  const std::string makepref = peer_.HostPath("/pkg/firefox/makepref");
  fs::create_directories(fs::path(makepref).parent_path());
  ASSERT_TRUE(peers::WriteWholeFile(makepref, "#!/bin/sh\nprintf 'makepref\\n' >> /peer/commands.log\n", 0755));
  const std::vector<std::string> made = {"config\tunlock", "makepref", "config\tlock"};
  const std::vector<std::string> notMade = {"config\tunlock", "config\tlock"};
  std::string error;

  terminal_->m_firefoxPrefsPending = 1;
  peer_.SetReplyFor("config", "lock", "", 1);
  EXPECT_FALSE(SendTerminalConfig(context, *terminal_, 0, &error));
  EXPECT_EQ(terminal_->m_firefoxPrefsPending.load(), 1);

  peer_.ClearReplies("config");
  ClearRecords();
  ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error;
  EXPECT_EQ(peer_.RecordedCommands(), made);
  EXPECT_EQ(terminal_->m_firefoxPrefsPending.load(), 0);

  ClearRecords();
  SetConfigValue(*terminal_, "network", "hostname", "newer-name");
  ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error;
  EXPECT_EQ(peer_.RecordedCommands(), notMade);

  // A new request: the next send runs it again, once.
  terminal_->m_firefoxPrefsPending = 1;
  for (const auto* expected : {&made, &notMade}) {
    ClearRecords();
    ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error;
    EXPECT_EQ(peer_.RecordedCommands(), *expected);
  }
  // The shared stand-in as the other tests know it.
  fs::remove_all(fs::path(makepref).parent_path());
}

// From the template update: the queued files follow the configuration in
// one more put, inside their own unlock and lock, with the folder commands
// before them and the permission commands after the restart list.
TEST_F(TermConfigPeer, TemplateUpdateSendsTheQueuedFiles) {
  PrepareSend(6, 0, "{}\n");
  const std::string local = env_.Folder() + "/a.pem";
  ASSERT_TRUE(peers::WriteWholeFile(local, "certificate"));
  terminal_->m_queuedFiles = {local + "|/config/tpl/a.pem"};
  terminal_->m_chmodCommands = "mkdir -m 755 -p /config/tpl";
  terminal_->m_chownCommands = "chmod 600 /config/tpl/a.pem;xrandr done";
  std::string error;
  ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 1, &error)) << error << " - " << terminal_->GetErrorDetail();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/tpl/a.pem")), "certificate");
  struct stat st {};
  ASSERT_EQ(stat(peer_.HostPath("/config/tpl/a.pem").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::vector<std::string> expected = {"config\tunlock", "config\tlock", "config\tunlock", "config\tunlock",
                                             "xrandr\tdone",   "config\tlock", "config\tlock"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);
  EXPECT_TRUE(terminal_->m_chmodCommands.empty());
  EXPECT_TRUE(terminal_->m_chownCommands.empty());
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
}

// The trusted-certificates flag with no key store named removes the
// terminal's store instead of sending one; the side-file flags are cleared.
TEST_F(TermConfigPeer, EmptyKeyStoreRemovesTrustedCerts) {
  PrepareSend(6, 0, "{}\n");
  fs::create_directories(peer_.HostPath("/config/cert/java"));
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/cert/java/trusted.certs"), "store"));
  terminal_->m_javaKeyStorePending = 1;
  std::string error;
  ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error;
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/cert/java/trusted.certs")));
  const std::vector<std::string> expected = {"config\tunlock", "config\tlock", "config\tunlock", "config\tlock"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);
  EXPECT_EQ(terminal_->m_javaKeyStorePending, 0);
}

// Side files go from their mirror files: a key store named by the
// configuration to "/config/cert/java/<name>" (the folder made first), the
// store logo to the path its value names, also when the terminal had none.
TEST_F(TermConfigPeer, SideFilesGoFromTheirMirrors) {
  PrepareSend(6, 0, "{}\n");
  SetConfigValue(*terminal_, "java", "key_store", "store.jks");
  SetConfigValue(*terminal_, "ica", "store_logo", "/config/logo_store.png");
  ASSERT_TRUE(peers::WriteWholeFile(terminal_->GetMirrorFilePath("/config/cert/java/store.jks"), "jks bytes"));
  ASSERT_TRUE(peers::WriteWholeFile(terminal_->GetMirrorFilePath("/config/logo_store.png"), "png bytes"));
  terminal_->m_javaKeyStorePending = 1;
  terminal_->m_storeLogoPending = 1;
  std::string error;
  ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error << " - " << terminal_->GetErrorDetail();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/cert/java/store.jks")), "jks bytes");
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/logo_store.png")), "png bytes");
  EXPECT_EQ(terminal_->m_javaKeyStorePending + terminal_->m_storeLogoPending, 0);
}

// The key store's two forms, the full path the Security page writes and a
// bare name of earlier configurations, send the same mirror file to the
// same terminal file.
TEST_F(TermConfigPeer, KeyStoreOfEitherFormGoesToItsFile) {
  for (const char* value :
       {"/config/cert/java/trusted.certs", "trusted.certs", "\"/config/cert/java/trusted.certs\""}) {
    SCOPED_TRACE(value);
    PrepareSend(6, 0, "{}\n");
    fs::remove(peer_.HostPath("/config/cert/java/trusted.certs"));
    SetConfigValue(*terminal_, "java", "key_store", value);
    ASSERT_TRUE(peers::WriteWholeFile(terminal_->GetMirrorFilePath("/config/cert/java/trusted.certs"), value));
    terminal_->m_javaKeyStorePending = 1;
    std::string error;
    ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error << " - " << terminal_->GetErrorDetail();
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/cert/java/trusted.certs")), value);
    EXPECT_EQ(terminal_->m_javaKeyStorePending, 0);
    ClearRecords();
  }
}

// File names of the configuration that would become terminal paths or words
// of root commands are refused before anything of that file is sent.
TEST_F(TermConfigPeer, UnsafeSideFileNamesAreRefused) {
  struct Case {
    const char* ns;
    const char* variable;
    const char* value;
    int CConfigurationTerminal::*flag;
    const char* error;
  } cases[] = {
      {"java", "key_store", "../../etc/shadow", &CConfigurationTerminal::m_javaKeyStorePending,
       "invalid Java key store name '../../etc/shadow' in java/key_store"},
      {"ica", "store_logo", "/config/logo;reboot", &CConfigurationTerminal::m_storeLogoPending,
       "invalid terminal file name '/config/logo;reboot' in ica/store_logo"},
      {"qelkey", "conf_file", "/config/a b.json", &CConfigurationTerminal::m_keyConfigurationPending,
       "invalid terminal file name '/config/a b.json' in qelkey/conf_file"},
      {"icewm", "desktopbackgroundimage", "/config/../etc/passwd", &CConfigurationTerminal::m_backgroundImagePending,
       "invalid terminal file name '/config/../etc/passwd' in icewm/desktopbackgroundimage"},
  };
  for (const Case& c : cases) {
    PrepareSend(6, 0, "{}\n");
    SetConfigValue(*terminal_, c.ns, c.variable, c.value);
    (*terminal_).*c.flag = 1;
    std::string error;
    EXPECT_FALSE(SendTerminalConfig(context, *terminal_, 0, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
    // Only the configuration itself went.
    const std::vector<std::string> expected = {"config\tunlock", "config\tlock"};
    EXPECT_EQ(peer_.RecordedCommands(), expected);
    (*terminal_).*c.flag = 0;
    terminal_->RemoveConfigValue(c.ns, c.variable);
    ClearRecords();
  }
}

// The worker: a side file that fails after the configuration put keeps
// ConfigChanged, records the error, and no restart follows even when one
// was asked for.
TEST_F(TermConfigPeer, FailedSideFileKeepsChangedAndSkipsTheRestart) {
  PrepareSend(6, 0, "{}\n");
  SetConfigValue(*terminal_, "ica", "store_logo", "/config/logo_store.png");  // no mirror file
  terminal_->m_storeLogoPending = 1;
  ASSERT_EQ(terminal_->StartSendConfig(1), 1);
  ASSERT_TRUE(WaitUntil([&] { return Free(); }));
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(terminal_->GetErrorText().rfind("unable to put file '", 0), 0u) << terminal_->GetErrorText();
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  EXPECT_EQ(terminal_->m_operationArgument.load(), 0u);
  EXPECT_TRUE(WaitUntil([] { return GetTerminalOperationSlots().GetCount() == 0; }));
  for (const std::string& line : peer_.RecordedCommands()) EXPECT_NE(line, "reboot");
  // The configuration itself is on the terminal: it went first.
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/configuration")), peers::ReadWholeFile(NewFile()));
}

// After an SSH port change both port copies take the configured port, the
// ssh package is restarted and SysChanged is set.
TEST_F(TermConfigPeer, SSHPortChangeRestartsSSHAndTakesThePort) {
  PrepareSend(6, 0, "{}\n");
  SetConfigValue(*terminal_, "network", "sshd_port", "\"2222\"");
  terminal_->m_sshPortChanged = 1;
  std::string error;
  ASSERT_TRUE(SendTerminalConfig(context, *terminal_, 0, &error)) << error;
  EXPECT_EQ(terminal_->GetPort(), 2222);
  EXPECT_EQ(terminal_->GetConfiguredPort(), 2222);
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_SYS_CHANGED));
  EXPECT_EQ(terminal_->m_sshPortChanged, 0);
  const auto recorded = peer_.RecordedCommands();
  EXPECT_NE(std::find(recorded.begin(), recorded.end(), "pkg\tssh\trestart"), recorded.end());
}

// A terminal that stops taking the configuration mid-transfer: the send
// fails within the transfer bound with the file named, the terminal keeps
// its configuration, and the terminal and its slot are free again.
TEST_F(TermConfigPeer, StalledSendKeepsThePreviousConfiguration) {
  SSHTimeouts quick = saved_;
  quick.ioMs = 1500;
  SetSSHTimeouts(quick);
  PrepareSend(6, 0, "{ \"previous\" : {} }\n");
  ASSERT_EQ(mkfifo(peer_.HostPath("/config/configuration.part").c_str(), 0600), 0);
  ASSERT_EQ(terminal_->StartSendConfig(0), 1);
  ASSERT_TRUE(WaitUntil([&] { return Free(); }));
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(terminal_->GetErrorText(),
            "unable to put file '" + NewFile() + "' to '/config/configuration' on 127.0.0.1:" + peer_.PortText());
  EXPECT_FALSE(terminal_->GetErrorDetail().empty());
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/configuration")), "{ \"previous\" : {} }\n");
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/configuration.part")));
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  EXPECT_TRUE(WaitUntil([] { return GetTerminalOperationSlots().GetCount() == 0; }));
}

// The read of a terminal that answers with another MAC address fails with
// the information command's text and tells the window that asked, with the
// block's value (the terminal's tree item), while the terminal is still
// busy with the read.
TEST_F(TermConfigPeer, MacMismatchNotifiesTheWindow) {
  ops_test::CTestOperationsHost host;
  host.Attach(*terminal_);
  const OperationWindowId window = host.Host().NewWindowId();
  ASSERT_EQ(terminal_->StartGetConfigNotify(window, 32852, 7), 1);
  ASSERT_TRUE(host.Window().WaitForFinished(1));
  ASSERT_TRUE(WaitUntil([&] { return Free(); }));
  EXPECT_EQ(terminal_->GetErrorText().rfind("MAC addresses mismatch: '", 0), 0u) << terminal_->GetErrorText();
  EXPECT_EQ(terminal_->m_macMismatch, 1);
  const auto commands = host.Window().Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].window, window);
  EXPECT_EQ(commands[0].commandId, 32852);
  EXPECT_EQ(commands[0].value, 7);
  // Before the finished notice, which comes while the terminal is still busy.
  const std::vector<std::string> events = {"progress get configuration 0/1", "command 32852 7",
                                           "progress get configuration 1/1", "finished get configuration failed"};
  EXPECT_EQ(host.Window().Events(), events);
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  EXPECT_TRUE(WaitUntil([] { return GetTerminalOperationSlots().GetCount() == 0; }));
}

// ---- terminals of each generation, from the starters alone ----

class TermConfigGeneration : public TermConfigPeer {
 protected:
  void Dress(peers::TerminalGeneration generation) {
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, generation, terminal_->m_mac1, &error, &profile_)) << error;
    original_ = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  }
  // Reads through the starter and waits for the end of the operation.
  void Read() {
    ASSERT_EQ(terminal_->StartGetConfigNotify(OperationWindowId{}, 0, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return Free(); }));
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR))
        << terminal_->GetErrorText() << " - " << terminal_->GetErrorDetail();
    ASSERT_TRUE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
  }
  void Send(DWORD restart) {
    ASSERT_EQ(terminal_->StartSendConfig(restart), 1);
    ASSERT_TRUE(WaitUntil([&] { return Free(); }));
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR))
        << terminal_->GetErrorText() << " - " << terminal_->GetErrorDetail();
  }

  peers::GenerationProfile profile_;
  std::string original_;
};

// A terminal of every generation (TCL below 5.1, JSON from 5.1, the generic
// families): read with its side files, one value changed, sent (backup, put
// between unlock and lock, restart list of the changed settings), read back,
// and read again from the terminal.
class TermConfigEveryGeneration : public TermConfigGeneration,
                                  public ::testing::WithParamInterface<peers::TerminalGeneration> {};

TEST_P(TermConfigEveryGeneration, ReadChangeSendAndReadAgain) {
  {
    const peers::TerminalGeneration generation = GetParam();
    terminal_ = MakePeerTerminal(peer_);
    ASSERT_TRUE(terminal_->CreateTerminalDirs());
    Dress(generation);
    SCOPED_TRACE(profile_.label);
    Read();
    EXPECT_EQ(terminal_->m_fileFormat, profile_.json ? CONFIG_FORMAT_JSON : CONFIG_FORMAT_TCL);
    EXPECT_EQ(terminal_->m_osMajor, profile_.osMajor);
    EXPECT_EQ(UnquoteValue(GetConfigValue(*terminal_, "network", "name", 1)), profile_.networkName);
    // The side files: the launch file of the menu entry, the Citrix root
    // certificate, and the package list.
    EXPECT_TRUE(fs::exists(terminal_->GetMirrorFilePath(profile_.launchFile)));
    EXPECT_TRUE(fs::exists(terminal_->GetMirrorFilePath(profile_.certificateFolder + "/" + profile_.rootCertificates)));
    ASSERT_NE(terminal_->m_packages.FindByName("vncserv"), nullptr);
    // The configuration's own copy is gone once read; a real terminal's
    // background image is not fetched by a read.
    EXPECT_FALSE(fs::exists(terminal_->GetMirrorFilePath("/config/configuration")));
    EXPECT_FALSE(fs::exists(terminal_->GetMirrorFilePath(profile_.backgroundImage)));

    SetConfigValue(*terminal_, "network", "name", "T-changed");
    terminal_->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
    terminal_->m_restartCron = 1;
    ClearRecords();
    const int mode = peer_.FileMode("/config/configuration");
    Send(0);
    const std::string sent = peers::ReadWholeFile(NewFile());
    if (profile_.json)
      EXPECT_EQ(sent.front(), '{') << sent;
    else
      EXPECT_NE(sent.find("namespace eval network"), std::string::npos) << sent;
    EXPECT_NE(sent.find("T-changed"), std::string::npos);
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/configuration")), sent);
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/configuration.old.harbix")), original_);
    const auto recorded = peer_.RecordedCommands();
    ASSERT_GE(recorded.size(), 4u);
    const std::vector<std::string> bracket(recorded.begin(), recorded.begin() + 4);
    EXPECT_EQ(bracket,
              (std::vector<std::string>{"config\tunlock", "pkg\tcron\tstop", "pkg\tcron\tstart", "config\tlock"}));
    // No side file changed: none is copied again, and the configuration
    // keeps the mode it had on the terminal.
    EXPECT_EQ(recorded.size(), 4u);
    EXPECT_EQ(peer_.FileMode("/config/configuration"), mode);
    EXPECT_EQ(UnquoteValue(GetConfigValue(*terminal_, "network", "name", 1)), "T-changed");
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
    terminal_->m_restartCron = 0;

    // Read again: the terminal's file holds the change.
    Read();
    EXPECT_EQ(UnquoteValue(GetConfigValue(*terminal_, "network", "name", 1)), "T-changed");
    EXPECT_TRUE(WaitUntil([] { return GetTerminalOperationSlots().GetCount() == 0; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Generations, TermConfigEveryGeneration, ::testing::ValuesIn(peers::AllTerminalGenerations()),
                         [](const ::testing::TestParamInfo<peers::TerminalGeneration>& info) {
                           return peers::GetGenerationProfile(info.param).label;
                         });

// With the restart flag the terminal gets "reboot" after the send; its
// dropped connection is no error.
TEST_F(TermConfigGeneration, SendWithRestartReboots) {
  Dress(peers::TerminalGeneration::kJson6);
  peer_.SetDropsConnection("reboot");
  // The closing lines of the read name the terminal as the read left it.
  terminal_->m_osMajor = 0;
  terminal_->m_osMinor = 0;
  OperationsLog().Clear();
  Read();
  const std::string label = terminal_->GetDisplayLabel();
  EXPECT_EQ(label.find("/0.0"), std::string::npos) << label;
  // The worker writes them once it has freed the terminal.
  const std::string end = "End of getting config for '" + label + "'.";
  EXPECT_TRUE(WaitUntil([&] { return OperationsLog().Text().find(end) != std::string::npos; }))
      << OperationsLog().Text();
  const std::string log = OperationsLog().Text();
  EXPECT_NE(log.find("'" + label + "': get config spent "), std::string::npos) << log;
  SetConfigValue(*terminal_, "network", "name", "T-rebooted");
  ClearRecords();
  Send(1);
  ASSERT_TRUE(WaitUntil([&] {
    const auto recorded = peer_.RecordedCommands();
    return std::find(recorded.begin(), recorded.end(), "reboot") != recorded.end();
  })) << terminal_->GetErrorText()
      << " - " << terminal_->GetErrorDetail();
  ASSERT_TRUE(WaitUntil([&] { return Free() && GetTerminalOperationSlots().GetCount() == 0; }));
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR))
      << terminal_->GetErrorText() << " - " << terminal_->GetErrorDetail();
  EXPECT_NE(peers::ReadWholeFile(peer_.HostPath("/config/configuration")).find("T-rebooted"), std::string::npos);
}

// Skipping the side files still fetches the Java site exceptions the
// terminal reported, and nothing else beside the configuration.
TEST_F(TermConfigGeneration, SkippedSideFilesStillFetchSiteExceptions) {
  Dress(peers::TerminalGeneration::kJson6);
  fs::create_directories(peer_.HostPath("/config/cert/java"));
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/cert/java/exception.sites"), "https://intranet\n"));
  std::string error;
  ASSERT_TRUE(GetTerminalConfig(context, *terminal_, 1, &error)) << error << " - " << terminal_->GetErrorDetail();
  EXPECT_EQ(peers::ReadWholeFile(terminal_->GetMirrorFilePath("/config/cert/java/exception.sites")),
            "https://intranet\n");
  EXPECT_FALSE(fs::exists(terminal_->GetMirrorFilePath(profile_.launchFile)));
  EXPECT_TRUE(terminal_->m_packages.empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
