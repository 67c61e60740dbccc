// File transfer with Linux terminals: the stand-in terminal through the SSH
// library, virtual terminal folders with their backups, and the seam of the
// script transport.
#include "console/operations/termfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/operations/configformat.h"
#include "console/operations/operationframe.h"
#include "console/operations/termconnection.h"
#include "crypto/ssh/sshsession.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"
#include "tests/peers/linux_terminal.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using ops_test::MakeLinuxTerminal;
using ops_test::TempEnvironment;

TEST(TermFiles, UnlockAndLockCommands) {
  EXPECT_EQ(MakeUnlockCommand(nullptr), "config unlock");
  EXPECT_EQ(MakeUnlockCommand(""), "config unlock");
  EXPECT_EQ(MakeUnlockCommand("killall cron"), "config unlock;killall cron");
  EXPECT_EQ(MakeLockCommand(nullptr), "config lock");
  EXPECT_EQ(MakeLockCommand(""), "config lock");
  EXPECT_EQ(MakeLockCommand("sync"), "sync;config lock");
  EXPECT_EQ(TerminalPartFilePath("/config/configuration"), "/config/configuration.part");
  EXPECT_EQ(MakePartFilesCommand({}, true), "");
  EXPECT_EQ(MakePartFilesCommand({"/config/a", "/config/it's"}, true),
            "_harbix_moved=0;mv -f '/config/a.part' '/config/a' || _harbix_moved=1;"
            "mv -f '/config/it'\"'\"'s.part' '/config/it'\"'\"'s' || _harbix_moved=1;");
  EXPECT_EQ(MakePartFilesCheck({"/config/a"}, true), " && [ \"$_harbix_moved\" = 0 ]");
  EXPECT_EQ(MakePartFilesCheck({"/config/a"}, false), "");
  EXPECT_EQ(MakePartFilesCheck({}, true), "");
  EXPECT_EQ(MakePartFilesCommand({"/config/a", "/config/b"}, false), "rm -f '/config/a.part' '/config/b.part';");
}

TEST(TermFiles, VirtualTerminalPathsStayInsideTheFolder) {
  TempEnvironment env;
  const std::string folder = env.Root() + "/vt";
  fs::create_directories(folder + "/config");
  fs::create_directories(env.Root() + "/outside");
  fs::create_symlink(env.Root() + "/outside", folder + "/config/link");
  std::string path;
  ASSERT_TRUE(VirtualTerminalFilePath(folder, "/config/configuration", path));
  EXPECT_EQ(path, folder + "/config/configuration");
  ASSERT_TRUE(VirtualTerminalFilePath(folder + "/", "/config/new/a.txt", path));
  EXPECT_EQ(path, folder + "/config/new/a.txt");
  ASSERT_TRUE(VirtualTerminalFilePath(folder, "/config/x/../y", path));
  EXPECT_EQ(path, folder + "/config/y");
  for (const char* bad : {"/../outside/f", "/config/../../outside/f", "/config/link/f", "", "/", "/..", "config/x"}) {
    path = "old";
    EXPECT_FALSE(VirtualTerminalFilePath(folder, bad, path)) << bad;
    EXPECT_TRUE(path.empty());
  }
  EXPECT_FALSE(VirtualTerminalFilePath("", "/config/x", path));
}

TEST(TermFiles, RotateBackupFilesKeepsTheNewestTen) {
  TempEnvironment env;
  const std::string file = env.Root() + "/configuration.txt";
  for (int i = 1; i <= 12; ++i) {
    ASSERT_TRUE(peers::WriteWholeFile(file, "v" + std::to_string(i)));
    ASSERT_TRUE(RotateBackupFiles(file, "_backup", 10));
    EXPECT_FALSE(fs::exists(file));
  }
  const std::string backups = env.Root() + "/_backup";
  EXPECT_EQ(peers::ReadWholeFile(backups + "/configuration.01.txt"), "v12");
  EXPECT_EQ(peers::ReadWholeFile(backups + "/configuration.10.txt"), "v3");
  EXPECT_FALSE(fs::exists(backups + "/configuration.11.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 10);
  // No extension, and nothing to rotate.
  const std::string bare = env.Root() + "/configuration";
  ASSERT_TRUE(peers::WriteWholeFile(bare, "b"));
  ASSERT_TRUE(RotateBackupFiles(bare, "_backup", 10));
  EXPECT_EQ(peers::ReadWholeFile(backups + "/configuration.01"), "b");
  EXPECT_TRUE(RotateBackupFiles(env.Root() + "/missing.txt", "_backup", 10));
}

class TermFilesVirtual : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = env_.Root() + "/vt";
    fs::create_directories(folder_ + "/config/a");
    ASSERT_TRUE(peers::WriteWholeFile(folder_ + "/config/a/b.txt", "terminal text"));
    terminal_ = MakeLinuxTerminal("127.0.0.1", 1);
    terminal_->m_virtualFolder = folder_;
    ASSERT_TRUE(terminal_->CreateTerminalDirs());
  }
  TempEnvironment env_;
  std::string folder_;
  std::unique_ptr<CConfigurationTerminalLinux> terminal_;
};

TEST_F(TermFilesVirtual, GetCopiesIntoTheMirrorAndAddsPermissionEntries) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  std::string error, detail, local;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(GetTerminalFile(context, *terminal_, error, detail, "/config/a/b.txt", local, 1), 1) << error;
  }
  EXPECT_EQ(local, terminal_->GetLocalConfigDir() + "/~config~a~b.txt");
  EXPECT_EQ(peers::ReadWholeFile(local), "terminal text");
  const CStringArray expected = {"/config/a;drw-r--r--;root;root", "/config;drw-r--r--;root;root",
                                 "/config/a/b.txt;-rw-r--r--;root;root", "/config/a/b.txt;-rw-r--r--;root;root"};
  EXPECT_EQ(terminal_->m_filePermissions, expected);
}

TEST_F(TermFilesVirtual, FailedGetKeepsThePreviousCopy) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  std::string error, detail;
  std::string local = env_.Root() + "/copy.txt";
  ASSERT_TRUE(peers::WriteWholeFile(local, "previous"));
  EXPECT_EQ(GetTerminalFile(context, *terminal_, error, detail, "/config/missing", local, 0), 0);
  EXPECT_EQ(error.rfind("Unable to get terminal file '" + folder_ + "/config/missing' (", 0), 0u) << error;
  EXPECT_EQ(peers::ReadWholeFile(local), "previous");
  EXPECT_TRUE(terminal_->m_filePermissions.empty());

  // A path that leaves the folder is refused.
  ASSERT_TRUE(peers::WriteWholeFile(env_.Root() + "/secret", "host file"));
  EXPECT_EQ(GetTerminalFile(context, *terminal_, error, detail, "/../secret", local, 0), 0);
  EXPECT_EQ(error,
            "Unable to get terminal file '" + folder_ + "/../secret' (path outside the virtual terminal folder)");
  EXPECT_EQ(peers::ReadWholeFile(local), "previous");

  std::string empty;
  EXPECT_EQ(GetTerminalFile(context, *terminal_, error, detail, "/config/a/b.txt", empty, 0), 0);
  EXPECT_EQ(error, "GetTerminalFile: local file name not specified.");
}

TEST_F(TermFilesVirtual, PutKeepsTenBackupsAndRunsNoCommand) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  const std::string local = env_.Root() + "/new.txt";
  std::string error, detail;
  for (int i = 1; i <= 12; ++i) {
    ASSERT_TRUE(peers::WriteWholeFile(local, "put " + std::to_string(i)));
    ASSERT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {local}, {"/config/a/b.txt"}, "reboot", "reboot"), 1)
        << error;
  }
  EXPECT_EQ(peers::ReadWholeFile(folder_ + "/config/a/b.txt"), "put 12");
  const std::string backups = folder_ + "/config/a/_backup";
  EXPECT_EQ(peers::ReadWholeFile(backups + "/b.01.txt"), "put 11");
  EXPECT_EQ(peers::ReadWholeFile(backups + "/b.10.txt"), "put 2");
  EXPECT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 10);
  EXPECT_FALSE(fs::exists(folder_ + "/config/a/b.txt.part"));
}

TEST_F(TermFilesVirtual, FailedPutKeepsTheFileAndItsBackups) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  std::string error, detail;
  const std::string good = env_.Root() + "/good.txt";
  ASSERT_TRUE(peers::WriteWholeFile(good, "good"));
  const std::string missing = env_.Root() + "/missing.txt";
  EXPECT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {good, missing}, {"/config/first", "/config/a/b.txt"}),
            0);
  EXPECT_EQ(error.rfind("Unable to copy file '" + missing + "' to '" + folder_ + "/config/a/b.txt' (", 0), 0u) << error;
  EXPECT_EQ(peers::ReadWholeFile(folder_ + "/config/first"), "good");  // copied before the failure
  EXPECT_EQ(peers::ReadWholeFile(folder_ + "/config/a/b.txt"), "terminal text");
  EXPECT_FALSE(fs::exists(folder_ + "/config/a/_backup"));

  EXPECT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {good}, {"/config/../../escaped"}), 0);
  EXPECT_EQ(error, "Unable to copy file '" + good + "' to '" + folder_ +
                       "/config/../../escaped' (path outside the virtual terminal folder)");
  EXPECT_FALSE(fs::exists(env_.Root() + "/../escaped"));
}

// Empty lists and lists of different length run nothing: the terminal's
// port has no server, so any connection would fail.
TEST(TermFiles, PutListsThatRunNothing) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  TempEnvironment env;
  SetScriptTransportSelected(false);
  auto t = MakeLinuxTerminal("127.0.0.1", static_cast<WORD>(peers::FreeLoopbackPort()));
  std::string error = "before", detail = "before";
  EXPECT_EQ(PutTerminalFiles(context, *t, error, detail, {}, {}), 1);
  EXPECT_EQ(PutTerminalFiles(context, *t, error, detail, {"/a", "/b"}, {"/config/a"}), 0);
  EXPECT_EQ(error, "before");
  EXPECT_EQ(detail, "before");
}

class RecordingScripts : public ITerminalScriptFileTransport {
 public:
  int GetFile(COperationContext&, CConfigurationTerminal&, std::string&, std::string&, const std::string& terminalPath,
              const std::string& localPath) override {
    calls.push_back("get " + terminalPath + " " + localPath);
    return 1;
  }
  int PutFiles(COperationContext&, CConfigurationTerminal&, std::string&, std::string&, const CStringArray& localFiles,
               const CStringArray& terminalFiles, const std::string& unlock, const std::string& lock) override {
    calls.push_back("put " + localFiles[0] + " " + terminalFiles[0] + " [" + unlock + "] [" + lock + "]");
    return 1;
  }
  std::vector<std::string> calls;
};

TEST(TermFiles, ScriptTransportSeam) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  TempEnvironment env;
  auto t = MakeLinuxTerminal();
  std::string error, detail, local = env.Root() + "/x";
  SetScriptTransportSelected(true);
  EXPECT_EQ(GetTerminalFile(context, *t, error, detail, "/config/x", local, 0), 0);
  EXPECT_EQ(error, "the script transport is not available");
  RecordingScripts scripts;
  ops_test::CTestOperationsHost host([&](COperationsHostParts& parts) { parts.scriptFileTransport = &scripts; });
  host.Attach(*t);
  COperationContext withScripts(&host.Host());
  EXPECT_EQ(GetTerminalFile(withScripts, *t, error, detail, "/config/x", local, 0), 1);
  EXPECT_EQ(PutTerminalFiles(withScripts, *t, error, detail, {local}, {"/config/x"}, "a", "b"), 1);
  SetScriptTransportSelected(false);
  const std::vector<std::string> expected = {"get /config/x " + local,
                                             "put " + local + " /config/x [config unlock;a] [b;config lock]"};
  EXPECT_EQ(scripts.calls, expected);
}

// ---- the stand-in terminal through the SSH library ----

class TermFilesPeer : public termcmds_test::PeerTerminalFixture {};

// The configuration is fetched into the mirror, changed and put back between
// "config unlock" and "config lock"; the pre-put command sees the old file,
// the post-put command the new one.
TEST_F(TermFilesPeer, ConfigurationRoundTripBetweenUnlockAndLock) {
  SetConfigFormatFromOSVersion(*terminal_);  // 6.2: JSON
  terminal_->GetConfigTree().SetVariable("network", "hostname", "old-name");
  std::string error, detail;
  const std::string staged = env_.Folder() + "/staged.json";
  ASSERT_TRUE(WriteConfigurationFile(*terminal_, staged, &error, 1)) << error;
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/configuration"), peers::ReadWholeFile(staged)));

  std::string local;
  ASSERT_EQ(GetTerminalFile(context, *terminal_, error, detail, "/config/configuration", local, 1), 1)
      << error << detail;
  EXPECT_EQ(local, terminal_->GetLocalConfigDir() + "/~config~configuration");
  terminal_->GetConfigTree().RemoveAll();
  ASSERT_TRUE(ParseConfigurationFile(*terminal_, &error, local, 1)) << error;
  EXPECT_EQ(terminal_->GetConfigTree().GetVariableValue("network", "hostname"), "old-name");

  terminal_->GetConfigTree().FindVariable("network", "hostname")->SetValue("new-name");
  std::string newFile;
  GetLocalConfigFilePath(*terminal_, newFile, "configuration.new.txt");
  ASSERT_TRUE(WriteConfigurationFile(*terminal_, newFile, &error, 1)) << error;
  const std::string oldSize = std::to_string(fs::file_size(local));
  const std::string newSize = std::to_string(fs::file_size(newFile));
  ASSERT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {newFile}, {"/config/configuration"},
                             "xrandr $(wc -c < /config/configuration)", "tpktool $(wc -c < /config/configuration)"),
            1)
      << error << " - " << detail;

  const std::vector<std::string> expected = {"config\tunlock", "xrandr\t" + oldSize, "tpktool\t" + newSize,
                                             "config\tlock"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/configuration")), peers::ReadWholeFile(newFile));
  // The configuration holds passwords: its copies are private, the terminal's
  // file too.
  struct stat st {};
  ASSERT_EQ(stat(newFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(local.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(peer_.FileMode("/config/configuration"), 0600);

  // Read back: the terminal now holds the changed tree.
  ASSERT_EQ(GetTerminalFile(context, *terminal_, error, detail, "/config/configuration", local, 1), 1) << error;
  terminal_->GetConfigTree().RemoveAll();
  ASSERT_TRUE(ParseConfigurationFile(*terminal_, &error, local, 1)) << error;
  EXPECT_EQ(terminal_->GetConfigTree().GetVariableValue("network", "hostname"), "new-name");
}

// Each file lands with its local file's mode, whatever the file it replaces
// had.
TEST_F(TermFilesPeer, PutFilesKeepTheirLocalMode) {
  struct Case {
    const char* terminalPath;
    mode_t localMode;
  } cases[] = {
      {"/config/private.conf", 0600},
      {"/config/readable.txt", 0644},
      {"/config/run.sh", 0755},
      {"/config/owner-only.sh", 0700},
  };
  CStringArray locals, remotes;
  for (const Case& c : cases) {
    const std::string local = env_.Folder() + "/temp/" + fs::path(c.terminalPath).filename().string();
    ASSERT_TRUE(peers::WriteWholeFile(local, c.terminalPath));
    ASSERT_EQ(chmod(local.c_str(), c.localMode), 0);
    // The terminal's previous file is readable by all.
    ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath(c.terminalPath), "previous", 0666));
    ASSERT_EQ(chmod(peer_.HostPath(c.terminalPath).c_str(), 0666), 0);
    locals.push_back(local);
    remotes.push_back(c.terminalPath);
  }
  std::string error, detail;
  ASSERT_EQ(PutTerminalFiles(context, *terminal_, error, detail, locals, remotes), 1) << error << " - " << detail;
  for (const Case& c : cases) {
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath(c.terminalPath)), c.terminalPath);
    EXPECT_EQ(peer_.FileMode(c.terminalPath), static_cast<int>(c.localMode)) << c.terminalPath;
  }
}

// A fetched copy is private when the file holds secrets (by its name or its
// text), readable otherwise; sent back, the terminal's file gets that mode.
TEST_F(TermFilesPeer, FetchedCopiesArePrivateOnlyWhenTheyHoldSecrets) {
  struct Case {
    const char* terminalPath;
    std::string text;
    int mode;
  } cases[] = {
      {"/config/configuration", "{ \"root_password\": \"x\" }\n", 0600},
      {"/config/cert/vpn/client.key", "key bytes", 0600},
      {"/config/cert/vpn/Client.P12", "pkcs12 bytes", 0600},
      {"/config/cert/vpn/client.pem", "-----BEGIN PRIVATE KEY-----\nMIGH\n-----END PRIVATE KEY-----\n", 0600},
      {"/config/cert/vpn/static.txt", "#\n-----BEGIN OpenVPN Static key V1-----\n00\n", 0600},
      {"/config/cert/cacerts/root.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n", 0644},
      {"/config/background_image.png", std::string("\x89PNG\r\n\x1a\n", 8), 0644},
  };
  fs::create_directories(peer_.HostPath("/config/cert/vpn"));
  fs::create_directories(peer_.HostPath("/config/cert/cacerts"));
  CStringArray locals, remotes;
  std::string error, detail;
  for (const Case& c : cases) {
    // On the terminal the file is readable by all or by root only: the
    // copy's mode comes from what the file holds.
    ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath(c.terminalPath), c.text, c.mode == 0600 ? 0644 : 0600));
    std::string local;
    ASSERT_EQ(GetTerminalFile(context, *terminal_, error, detail, c.terminalPath, local, 1), 1)
        << error << " - " << detail;
    struct stat st {};
    ASSERT_EQ(stat(local.c_str(), &st), 0);
    EXPECT_EQ(static_cast<int>(st.st_mode & 0777), c.mode) << c.terminalPath;
    locals.push_back(local);
    remotes.push_back(c.terminalPath);
  }
  ASSERT_EQ(PutTerminalFiles(context, *terminal_, error, detail, locals, remotes), 1) << error << " - " << detail;
  for (const Case& c : cases) {
    EXPECT_EQ(peer_.FileMode(c.terminalPath), c.mode) << c.terminalPath;
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath(c.terminalPath)), c.text);
  }
}

TEST_F(TermFilesPeer, FailedGetKeepsThePreviousCopy) {
  std::string error, detail;
  std::string local = terminal_->GetMirrorFilePath("/config/missing");
  ASSERT_TRUE(peers::WriteWholeFile(local, "previous"));
  EXPECT_EQ(GetTerminalFile(context, *terminal_, error, detail, "/config/missing", local, 1), 0);
  EXPECT_EQ(error, "unable to get file '" + local + "' from '/config/missing' on 127.0.0.1:" + PortText());
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(peers::ReadWholeFile(local), "previous");
}

// The second of three files fails: the third is not sent, the first is not
// moved into place (its temporary is removed) and the terminal is locked
// again with its previous files.
TEST_F(TermFilesPeer, FailedFileStillLocks) {
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/one"), "previous"));
  std::string error, detail;
  const std::string one = env_.Folder() + "/one", three = env_.Folder() + "/three";
  ASSERT_TRUE(peers::WriteWholeFile(one, "1"));
  ASSERT_TRUE(peers::WriteWholeFile(three, "3"));
  const std::string missing = env_.Folder() + "/missing";
  EXPECT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {one, missing, three},
                             {"/config/one", "/config/two", "/config/three"}),
            0);
  EXPECT_EQ(error, "unable to put file '" + missing + "' to '/config/two' on 127.0.0.1:" + PortText());
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/one")), "previous");
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/one.part")));
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/two")));
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/three")));
  const std::vector<std::string> expected = {"config\tunlock", "config\tlock"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);

  // When the lock command fails too, its error replaces the file's.
  EXPECT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {missing}, {"/config/two"}, nullptr, "exit 3"), 0);
  EXPECT_EQ(error,
            "unable to execute command 'rm -f '/config/two.part';exit 3;config lock' on 127.0.0.1:" + PortText());
  EXPECT_NE(detail.find("exit code 3"), std::string::npos) << detail;
}

// A file without a terminal name (a queued entry without its "|remote"
// half) fails the put: nothing moves into place and no temporary stays.
TEST_F(TermFilesPeer, FileWithoutTerminalNameFailsThePut) {
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/one"), "previous"));
  const std::string one = env_.Folder() + "/one", two = env_.Folder() + "/two";
  ASSERT_TRUE(peers::WriteWholeFile(one, "1"));
  ASSERT_TRUE(peers::WriteWholeFile(two, "2"));
  std::string error, detail;
  EXPECT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {one, two}, {"/config/one", ""}), 0);
  EXPECT_EQ(error, "unable to put file '" + two + "' to '' on 127.0.0.1:" + PortText());
  EXPECT_EQ(detail, "no terminal file name");
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/one")), "previous");
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/one.part")));
  const std::vector<std::string> expected = {"config\tunlock", "config\tlock"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);
}

// A file that arrived whole but cannot be moved onto its target (a folder
// stands there holding a folder of the temporary's name) fails the put, even
// though the terminal is locked again afterwards.
TEST_F(TermFilesPeer, FileThatCannotMoveIntoPlaceFailsThePut) {
  fs::create_directories(peer_.HostPath("/config/target/target.part/kept"));
  const std::string local = env_.Folder() + "/target";
  ASSERT_TRUE(peers::WriteWholeFile(local, "new"));
  std::string error, detail;
  EXPECT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {local}, {"/config/target"}), 0);
  EXPECT_EQ(error.rfind("unable to execute command '_harbix_moved=0;mv -f '/config/target.part' '/config/target'", 0),
            0u)
      << error;
  EXPECT_TRUE(fs::is_directory(peer_.HostPath("/config/target/target.part/kept")));
  const std::vector<std::string> expected = {"config\tunlock", "config\tlock"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);
}

// A terminal that stops taking the file mid-transfer (its temporary is a
// pipe nobody reads): the put fails within the transfer bound with the file
// named, and the terminal keeps its previous file.
TEST_F(TermFilesPeer, StalledTransferKeepsThePreviousFile) {
  const SSHTimeouts saved = GetSSHTimeouts();
  SSHTimeouts quick = saved;
  quick.ioMs = 1500;
  SetSSHTimeouts(quick);
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/configuration"), "previous"));
  ASSERT_EQ(mkfifo(peer_.HostPath("/config/configuration.part").c_str(), 0600), 0);
  const std::string local = env_.Folder() + "/new";
  ASSERT_TRUE(peers::WriteWholeFile(local, std::string(256 * 1024, 'n')));
  std::string error, detail;
  EXPECT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {local}, {"/config/configuration"}), 0);
  SetSSHTimeouts(saved);
  EXPECT_EQ(error, "unable to put file '" + local + "' to '/config/configuration' on 127.0.0.1:" + PortText());
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/configuration")), "previous");
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/configuration.part")));
  const std::vector<std::string> expected = {"config\tunlock", "config\tlock"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);
}

// A terminal that refuses "config unlock" gets no file and no lock command.
TEST_F(TermFilesPeer, RefusedUnlockSendsNothing) {
  peer_.SetReply("config", "", 1);
  std::string error, detail;
  const std::string one = env_.Folder() + "/one";
  ASSERT_TRUE(peers::WriteWholeFile(one, "1"));
  EXPECT_EQ(PutTerminalFiles(context, *terminal_, error, detail, {one}, {"/config/one"}), 0);
  EXPECT_EQ(error, "unable to execute command 'config unlock' on 127.0.0.1:" + PortText());
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/one")));
  const std::vector<std::string> expected = {"config\tunlock"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);
}

// Files queued before a command go to the terminal in one put, between
// "config unlock" and "config lock", before the command runs.
TEST_F(TermFilesPeer, QueuedFilesArePutBeforeTheCommand) {
  const std::string local = env_.Folder() + "/message.txt";
  ASSERT_TRUE(peers::WriteWholeFile(local, "hello"));
  terminal_->m_filesBeforeCommand = {local + "|/tmp/message.txt"};
  ASSERT_TRUE(ThreadExecCommand(context, *terminal_, "xrandr $(cat /tmp/message.txt)", nullptr, nullptr))
      << terminal_->GetErrorText() << " - " << terminal_->GetErrorDetail();
  const std::vector<std::string> expected = {"config\tunlock", "config\tlock", "xrandr\thello"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);
  EXPECT_TRUE(terminal_->m_filesBeforeCommand.empty());
}

TEST_F(TermFilesPeer, PackageFileGoesToItsFolder) {
  const std::string local = env_.Folder() + "/tool.tpk";
  ASSERT_TRUE(peers::WriteWholeFile(local, "package bytes"));
  terminal_->m_localFile = local;
  terminal_->m_packageName = "tool.tpk";
  terminal_->m_remoteFolder = "/pkg";
  terminal_->m_packageCommands = "pkg install tool";
  std::string error;
  ASSERT_TRUE(PutPackageFile(context, *terminal_, error)) << error << " - " << terminal_->GetErrorDetail();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/pkg/tool.tpk")), "package bytes");
  const std::vector<std::string> expected = {"config\tunlock", "pkg\tinstall\ttool", "config\tlock"};
  EXPECT_EQ(peer_.RecordedCommands(), expected);

  // A missing local file: the error detail lands on the terminal.
  terminal_->m_localFile = env_.Folder() + "/missing.tpk";
  EXPECT_FALSE(PutPackageFile(context, *terminal_, error));
  EXPECT_EQ(error, "unable to put file '" + terminal_->m_localFile + "' to '/pkg/tool.tpk' on 127.0.0.1:" + PortText());
  EXPECT_FALSE(terminal_->GetErrorDetail().empty());

  // Names that are not plain are refused before anything runs.
  const size_t calls = peer_.RecordedCommands().size();
  terminal_->m_packageName = "../etc/x";
  EXPECT_FALSE(PutPackageFile(context, *terminal_, error));
  EXPECT_EQ(error, "invalid package name '../etc/x'");
  terminal_->m_packageName = "tool.tpk";
  terminal_->m_remoteFolder = "/pkg/../etc";
  EXPECT_FALSE(PutPackageFile(context, *terminal_, error));
  EXPECT_EQ(error, "invalid terminal folder '/pkg/../etc'");
  EXPECT_EQ(peer_.RecordedCommands().size(), calls);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
