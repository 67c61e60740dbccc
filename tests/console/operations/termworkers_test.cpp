// The Linux workers of the operation frame: the template update, the
// package and file workers, the boot checksums and the package-source
// update, against the stand-in terminal through the terminals' starters.
#include "console/operations/termworkers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/model/termoperations.h"
#include "console/operations/configformat.h"
#include "console/operations/remotecommands.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using termcmds_test::WaitUntil;

// Builds one flat level: a namespace node with a variable child per pair, in the order given. The
// same shape serves for configuration values (name and value) and for the permission tables, where
// the name is a terminal path and the value is "mode;owner;group".
CConfigTreeItem Namespace(const std::string& name, const std::vector<std::pair<std::string, std::string>>& vars) {
  CConfigTreeItem ns(CConfigTreeItem::Namespace, name);
  for (const auto& [n, v] : vars) ns.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, n, v));
  return ns;
}

// ---- what a template queues ----

TEST(TermWorkersTemplate, TransfersTable) {
  // File names carry their terminal path with '~' in place of '/': "~config~cert~a.pem" in the
  // folder "/l" is queued as "/l/~config~cert~a.pem|/config/cert/a.pem", local path first. The
  // permission tables are looked up by the terminal path, not by the file name.
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> filesPerms, dirsPerms;
    std::vector<std::string> queued;
    std::string folderCommands, permissionCommands;
    // Counts entries turned away, whether a file, a folder or a permission value. The number of
    // fields makes a difference: "600;root" has two and is passed over without being counted,
    // while "6;0;root;root" has four and counts as refused.
    size_t refused;
  } cases[] = {
      {"one file with its permissions",
       {"~config~cert~a.pem"},
       {{"/config/cert/a.pem", "600;root;root"}},
       {},
       {"/l/~config~cert~a.pem|/config/cert/a.pem"},
       "",
       "chmod 600 /config/cert/a.pem;chown root:root /config/cert/a.pem",
       0},
      {"two fields give no command",
       {"~config~cert~a.pem"},
       {{"/config/cert/a.pem", "600;root"}},
       {},
       {"/l/~config~cert~a.pem|/config/cert/a.pem"},
       "",
       "",
       0},
      {"files without '~' are not sent, the others in reverse order",
       {"readme.txt", "~config~a", "~config~b"},
       {},
       {},
       {"/l/~config~b|/config/b", "/l/~config~a|/config/a"},
       "",
       "",
       0},
      {"a folder with its permissions", {}, {}, {{"/config/cert/vpn", "700;root;root"}}, {}, "", "", 0},
      {"a path that is not plain is refused",
       {"~config~a b", "~config~ok"},
       {},
       {},
       {"/l/~config~ok|/config/ok"},
       "",
       "",
       1},
      {"an owner that is not a name is refused; the file still goes",
       {"~config~a"},
       {{"/config/a", "600;root$(reboot);root"}},
       {},
       {"/l/~config~a|/config/a"},
       "",
       "",
       1},
      {"a bad mode is refused",
       {"~config~a"},
       {{"/config/a", "6;0;root;root"}},
       {},
       {"/l/~config~a|/config/a"},
       "",
       "",
       1},
      {"a folder that is not plain is refused", {}, {}, {{"/config/x;reboot", "700;root;root"}}, {}, "", "", 1},
  };
  for (const Case& c : cases) {
    const CConfigTreeItem files = Namespace("NSFilesPerms", c.filesPerms);
    const CConfigTreeItem dirs = Namespace("NSDirsPerms", c.dirsPerms);
    // Works on names and trees alone; neither the folder "/l" nor the files in it exist, so the
    // table needs no terminal and no disk.
    const CTemplateTransfers t = BuildTemplateTransfers(c.files, "/l", &files, &dirs);
    EXPECT_EQ(t.queuedFiles, c.queued) << c.name;
    // The folder command is built with MakeRemoteMkdirCommand and not spelled out in the table, so
    // this row follows a change of that command; its empty folderCommands is not compared. The
    // order mkdir, chmod, chown is part of the check, since mode and owner can only be set on a
    // folder that exists.
    if (std::string(c.name) == "a folder with its permissions") {
      std::string mkdir;
      ASSERT_TRUE(MakeRemoteMkdirCommand(mkdir, "/config/cert/vpn"));
      EXPECT_EQ(t.folderCommands, mkdir + ";chmod 700 /config/cert/vpn;chown root:root /config/cert/vpn") << c.name;
    } else {
      EXPECT_EQ(t.folderCommands, c.folderCommands) << c.name;
    }
    EXPECT_EQ(t.permissionCommands, c.permissionCommands) << c.name;
    EXPECT_EQ(t.refused.size(), c.refused) << c.name;
  }
}

// A template may spell its namespaces in another case. The second lookup shows that a namespace
// that is absent gives nullptr and that the similar name next to it is not taken instead.
TEST(TermWorkersTemplate, NamespacesAreFoundWithoutRegardToCase) {
  CConfigTreeItem tree;
  tree.AddChild(Namespace("nsfilesperms", {{"/config/a", "600;root;root"}}));
  ASSERT_NE(FindNamespaceNoCase(tree, "NSFilesPerms"), nullptr);
  EXPECT_EQ(FindNamespaceNoCase(tree, "NSDirsPerms"), nullptr);
}

// ---- boot checksums ----

TEST(TermWorkersChecksums, ParseAndWrite) {
  ops_test::TempEnvironment env;
  const std::string folder = peers::MakeTempFolder("harbix-sums");
  // 32 characters, all of them hex digits, is the form of an MD5 sum in text; the rejected rows
  // break this form or leave the value empty.
  const std::string a(32, 'a'), b(32, 'b');
  struct Case {
    const char* name;
    CStringArray lines;
    bool ok;
    const char* initrd;  // nullptr: file absent
    const char* kernel;
  } cases[] = {
      {"both", {"INITSUM=" + a, "KERNELSUM=" + b}, true, "a", "b"},
      {"no kernel line writes the initial disk only, and fails", {"INITSUM=" + a}, false, "a", nullptr},
      {"empty sum", {"INITSUM=", "KERNELSUM=" + b}, false, nullptr, "b"},
      {"not a checksum", {"INITSUM=../../x", "KERNELSUM=" + b}, false, nullptr, "b"},
      {"no line at all", {}, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // An earlier run's files are there each time.
    ASSERT_TRUE(peers::WriteWholeFile(folder + "/initrd.sum", "old\r\n"));
    // A sum that is missing or malformed has to remove this file, not just leave it unwritten: the
    // old content would otherwise pass for the result of the current run.
    ASSERT_TRUE(peers::WriteWholeFile(folder + "/kernel.sum", "old\r\n"));
    std::string initrd, kernel, error;
    // Both strings are new in each round, so a sum from the row before cannot fill in for a line
    // that is missing here. Whether a bad value is dropped in the parsing or in the writing is
    // left open; the table checks the two steps together.
    ParseBootChecksums(c.lines, initrd, kernel);
    // The two files are handled independently: a bad initial disk sum still lets kernel.sum be
    // written, but the result is failure as soon as one of them is missing. The comparison with
    // FALSE gives a bool that can be compared with the expected one.
    EXPECT_EQ(WriteBootChecksumFiles(folder, initrd, kernel, &error) != FALSE, c.ok) << c.name << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.name;
    }
    // The table holds one letter per file, which is repeated 32 times here; the file must contain
    // that sum and a CR LF, nothing more.
    for (const auto& [file, letter] : {std::pair{"/initrd.sum", c.initrd}, std::pair{"/kernel.sum", c.kernel}}) {
      if (letter == nullptr)
        EXPECT_FALSE(fs::exists(folder + file)) << c.name << file;
      else
        EXPECT_EQ(peers::ReadWholeFile(folder + file), std::string(32, *letter) + "\r\n") << c.name << file;
    }
  }
  fs::remove_all(folder);
}

TEST(TermWorkersChecksums, UnwritableFolderIsAnError) {
  ops_test::TempEnvironment env;
  std::string error;
  // Both sums are well formed, so the folder is the only possible cause of the failure. The error
  // has to name the file that could not be written.
  EXPECT_FALSE(WriteBootChecksumFiles("/nonexistent-folder/x", std::string(32, 'a'), std::string(32, 'b'), &error));
  EXPECT_NE(error.find("initrd.sum"), std::string::npos) << error;
}

// ---- against the stand-in ----

class TermWorkersPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  // A skip or a fatal failure in the base SetUp only returns from that call, so it has to be asked
  // for here before peer_ is used. The package folder is made for the tests that place files in it
  // directly through HostPath.
  void SetUp() override {
    PeerTerminalFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(peer_.HostPath("/mnt/pkg"));
  }
  bool Free() const { return (terminal_->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0; }
  // Waits for the status and also for the operation slot to be given back, so the next start in
  // the same test does not overlap with the end of this one. The assertion leaves only this
  // helper: after a timeout the calling test goes on, and its own checks fail as well.
  void WaitFree() {
    ASSERT_TRUE(WaitUntil([&] { return Free() && GetTerminalOperationSlots().GetCount() == 0; }));
  }
  void ExpectNoError() {
    EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR))
        << terminal_->GetErrorText() << " - " << terminal_->GetErrorDetail() << "\n"
        << peer_.Log();
  }
  // Gives the terminal a configuration to read; a test that leaves this out runs against a
  // terminal without one. The command log is emptied last, so what it holds afterwards comes from
  // the operation under test.
  void Dress() {
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, terminal_->m_mac1, &error)) << error;
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
  }
  // The recorded commands that are not the reads of the package list.
  std::vector<std::string> Recorded() const {
    std::vector<std::string> out;
    // Arguments are recorded after a tab, so the prefixes with a tab match the whole command word;
    // "reboot" has no argument and is compared in full.
    for (const std::string& line : peer_.RecordedCommands())
      if (line.rfind("config\t", 0) == 0 || line.rfind("pkg\t", 0) == 0 || line == "reboot") out.push_back(line);
    return out;
  }
  // Can be called again in the same test: create_directories accepts a folder that is already
  // there.
  std::string TemplateFolder() {
    const std::string folder = env_.Folder() + "/template";
    fs::create_directories(folder);
    return folder;
  }
};

// The template's values are merged, its mirror-named files put with their
// folders made and their modes and owners set, between unlock and lock.
TEST_F(TermWorkersPeer, TemplateUpdatePutsFilesWithTheirPermissions) {
  Dress();
  const std::string folder = TemplateFolder();
  // /config/cert/vpn is not created by the test, so this file can only arrive if the update makes
  // the folder first.
  ASSERT_TRUE(peers::WriteWholeFile(folder + "/~config~cert~vpn~a.pem", "certificate"));
  ASSERT_TRUE(peers::WriteWholeFile(folder + "/~config~b.conf", "b"));
  ASSERT_TRUE(peers::WriteWholeFile(folder + "/readme.txt", "local only"));
  CConfigTreeItem& tpl = terminal_->m_templateConfig;
  tpl.AddChild(Namespace("network", {{"name", "from-template"}}));
  // Spelled in lower case, unlike the namespace after it, so the update has to find its permission
  // tables without regard to case.
  tpl.AddChild(Namespace("nsfilesperms", {{"/config/cert/vpn/a.pem", "640;root;root"}}));
  tpl.AddChild(Namespace("NSDirsPerms", {{"/config/cert/vpn", "700;root;root"}}));
  terminal_->m_templateFilesFolder = folder;

  ASSERT_EQ(terminal_->StartUpdateConfigLinux(0), 1);
  WaitFree();
  ExpectNoError();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/cert/vpn/a.pem")), "certificate");
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/b.conf")), "b");
  // A name without '~' has no terminal path: the file is copied into the local configuration
  // folder and goes no further.
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/readme.txt")));
  EXPECT_TRUE(fs::exists(terminal_->GetLocalConfigDir() + "/readme.txt"));
  // The text "640" has to be applied as octal digits, hence the leading zero in the expected
  // value.
  EXPECT_EQ(peer_.FileMode("/config/cert/vpn/a.pem"), 0640);
  EXPECT_EQ(peer_.FileMode("/config/cert/vpn"), 0700);
  EXPECT_NE(peers::ReadWholeFile(peer_.HostPath("/config/configuration")).find("from-template"), std::string::npos);
  const std::vector<std::string> recorded = Recorded();
  // Has to be fatal: front() and back() below are undefined on an empty vector.
  ASSERT_GE(recorded.size(), 4u);
  EXPECT_EQ(recorded.front(), "config\tunlock");
  EXPECT_EQ(recorded.back(), "config\tlock");
  // More than one unlock may be recorded, so the first and last entries alone do not show that the
  // terminal ends up locked; equal counts show that no unlock is left without its lock.
  EXPECT_EQ(std::count(recorded.begin(), recorded.end(), "config\tunlock"),
            std::count(recorded.begin(), recorded.end(), "config\tlock"));
  // Consumed once merged.
  EXPECT_TRUE(terminal_->m_templateFilesFolder.empty());
  EXPECT_EQ(terminal_->m_templateConfig.GetChildCount(), 0);
}

// A template file that cannot be copied, and a permission value that is not
// a mode and names, are errors of the terminal; the rest is still sent and
// no restart follows.
TEST_F(TermWorkersPeer, TemplateUpdateRecordsWhatItCouldNotDoAndSendsTheRest) {
  Dress();
  const std::string folder = TemplateFolder();
  ASSERT_TRUE(peers::WriteWholeFile(folder + "/~config~blocked.pem", "x"));
  ASSERT_TRUE(peers::WriteWholeFile(folder + "/~config~good.pem", "good"));
  // A folder in the way of the local copy.
  ASSERT_TRUE(terminal_->CreateTerminalDirs());
  // The folder has the name of the template file and is not empty, so a copy can neither write
  // over it nor clear it away like an empty folder. This makes the failure independent of the
  // rights of the user who runs the test.
  fs::create_directories(terminal_->GetLocalConfigDir() + "/~config~blocked.pem/inside");
  // Only the group is bad. As in the transfers table, the permission is refused while good.pem
  // itself is still sent.
  terminal_->m_templateConfig.AddChild(Namespace("NSFilesPerms", {{"/config/good.pem", "600;root;$(reboot)"}}));
  terminal_->m_templateFilesFolder = folder;

  // The argument is 1 here and 0 in the test before: the restart is asked for, so its absence
  // below is the effect of the errors.
  ASSERT_EQ(terminal_->StartUpdateConfigLinux(1), 1);
  WaitFree();
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/good.pem")), "good");
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/blocked.pem")));
  // A recorded reboot could come from the restart at the end or from a shell that ran the group
  // text; neither may happen.
  for (const std::string& line : peer_.RecordedCommands()) EXPECT_NE(line, "reboot");
}

// A failed first read: recorded, nothing merged, copied or sent, and the
// template kept for the next try.
TEST_F(TermWorkersPeer, TemplateUpdateWithAFailedReadKeepsTheTemplate) {
  // No configuration on the terminal.
  const std::string folder = TemplateFolder();
  ASSERT_TRUE(peers::WriteWholeFile(folder + "/~config~a", "a"));
  terminal_->m_templateConfig.AddChild(Namespace("network", {{"name", "x"}}));
  terminal_->m_templateFilesFolder = folder;
  ASSERT_EQ(terminal_->StartUpdateConfigLinux(1), 1);
  WaitFree();
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  // A successful update empties both the folder name and the tree. Here both must be as the test
  // set them, or a second start would have nothing left to apply.
  EXPECT_EQ(terminal_->m_templateFilesFolder, folder);
  EXPECT_EQ(terminal_->m_templateConfig.GetChildCount(), 1);
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/a")));
  for (const std::string& line : peer_.RecordedCommands()) EXPECT_NE(line, "reboot");
}

TEST_F(TermWorkersPeer, PackageActionsRunTheirPkgCommands) {
  struct Case {
    const char* name;
    // Called inside the loop and not while the table is built, so each action starts only after
    // the one before it has ended. The last argument chooses the direction: 1 installs or starts,
    // 0 uninstalls or stops.
    std::function<int()> start;
    const char* recorded;
  } cases[] = {
      {"install", [&] { return terminal_->StartInstallPackage("vncserv", 1); }, "pkg\tvncserv\tinstall"},
      {"uninstall", [&] { return terminal_->StartInstallPackage("vncserv", 0); }, "pkg\tvncserv\tuninstall"},
      {"start", [&] { return terminal_->StartStartPackage("vncserv", 1); }, "pkg\tvncserv\tstart"},
      {"stop", [&] { return terminal_->StartStartPackage("vncserv", 0); }, "pkg\tvncserv\tstop"},
  };
  for (const Case& c : cases) {
    // Emptied for each action, so that front() is the command of this one and not of the first.
    ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
    ASSERT_EQ(c.start(), 1) << c.name;
    WaitFree();
    ExpectNoError();
    const std::vector<std::string> recorded = peer_.RecordedCommands();
    ASSERT_FALSE(recorded.empty()) << c.name;
    // Only the first command is compared, since reads of the package list may be recorded after
    // it.
    EXPECT_EQ(recorded.front(), c.recorded) << c.name;
  }
}

TEST_F(TermWorkersPeer, UnsafePackageNameIsAnErrorAndRunsNothing) {
  // The start still returns 1: the name is refused while the operation runs, and the caller learns
  // of it from the error bit, not from the return value.
  ASSERT_EQ(terminal_->StartInstallPackage("vnc;reboot", 1), 1);
  WaitFree();
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  // The complete log is checked, not the filtered one, so a read of the package list after the
  // refusal would fail the test too.
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

// A .tpk put into the package folder, then installed.
TEST_F(TermWorkersPeer, UploadAndInstallAPackage) {
  const std::string local = env_.Folder() + "/extra.tpk";
  // The byte 0xC5 followed by 'p' is not valid UTF-8, so treating the package as text on its way
  // would show in the comparison of the two files.
  ASSERT_TRUE(peers::WriteWholeFile(local, std::string("TPK\xC5", 4) + std::string(200, 'p')));
  ASSERT_EQ(terminal_->StartPutPackage(local, "extra.tpk", "/mnt/pkg", ""), 1);
  WaitFree();
  ExpectNoError();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/mnt/pkg/extra.tpk")), peers::ReadWholeFile(local));
  // The upload takes the file name with its ending, the installation the bare package name.
  ASSERT_EQ(terminal_->StartInstallPackage("extra", 1), 1);
  WaitFree();
  ExpectNoError();
  const std::vector<std::string> recorded = Recorded();
  // The log was not emptied after the upload, so the installation is searched for and not expected
  // in a fixed place.
  EXPECT_NE(std::find(recorded.begin(), recorded.end(), "pkg\textra\tinstall"), recorded.end());
}

TEST_F(TermWorkersPeer, RemovePackageFileRemovesItBetweenUnlockAndLock) {
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/mnt/pkg/foo.tpk"), "x"));
  ASSERT_EQ(terminal_->StartRemovePackage("foo.tpk"), 1);
  WaitFree();
  ExpectNoError();
  EXPECT_FALSE(fs::exists(peer_.HostPath("/mnt/pkg/foo.tpk")));
  const std::vector<std::string> expected = {"config\tunlock", "config\tlock"};
  // Compared as a whole: one unlock, one lock and no pkg command, so removing the file does not
  // uninstall the package. The removal itself is not among the recorded commands and shows in the
  // missing file.
  EXPECT_EQ(Recorded(), expected);
}

TEST_F(TermWorkersPeer, DownloadPackageFile) {
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/mnt/pkg/foo.tpk"), "package bytes"));
  const std::string local = env_.Folder() + "/foo-copy.tpk";
  // The terminal side is given as a bare file name and looked up in /mnt/pkg; the local side is a
  // full path.
  ASSERT_EQ(terminal_->StartDownloadPackage("foo.tpk", local), 1);
  WaitFree();
  ExpectNoError();
  EXPECT_EQ(peers::ReadWholeFile(local), "package bytes");
}

// The queued files go one by one, each with its folder made; the first one
// that fails stops the rest and is recorded.
TEST_F(TermWorkersPeer, PutFilesSendsInOrderAndStopsAtTheFirstFailure) {
  const std::string a = env_.Folder() + "/a.txt", c = env_.Folder() + "/c.txt";
  ASSERT_TRUE(peers::WriteWholeFile(a, "a"));
  ASSERT_TRUE(peers::WriteWholeFile(c, "c"));
  // An entry is "local path|terminal path". /config/new does not exist yet, so the put has to make
  // it.
  terminal_->m_queuedFiles = {a + "|/config/new/a.txt"};
  ASSERT_EQ(terminal_->StartPutFiles(), 1);
  WaitFree();
  ExpectNoError();
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/new/a.txt")), "a");
  // Two unlocks followed by two locks mean nesting: one pair lies inside the other. Pairs one
  // after the other would read unlock, lock, unlock, lock, so a change in where the pairs are
  // opened shows up here.
  const std::vector<std::string> bracket = {"config\tunlock", "config\tunlock", "config\tlock", "config\tlock"};
  EXPECT_EQ(Recorded(), bracket);

  // The missing local file stands in the middle: a.txt before it must have arrived, and c.txt
  // after it, though it could be sent, must not.
  terminal_->m_queuedFiles = {a + "|/config/x/a.txt", env_.Folder() + "/missing|/config/x/b.txt",
                              c + "|/config/x/c.txt"};
  ASSERT_EQ(terminal_->StartPutFiles(), 1);
  WaitFree();
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/x/a.txt")), "a");
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/x/c.txt")));

  // A terminal path that is not plain never reaches a command.
  ASSERT_TRUE(peers::WriteWholeFile(peer_.Folder() + "/peer/commands.log", ""));
  terminal_->m_queuedFiles = {a + "|/config/x y/a.txt"};
  ASSERT_EQ(terminal_->StartPutFiles(), 1);
  WaitFree();
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  // Not even an unlock is recorded, so the path is refused before the terminal is touched.
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

TEST_F(TermWorkersPeer, RemoveFilesRemovesTheQueuedPaths) {
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/gone.txt"), "x"));
  // Removal uses the same queue format but only the part after '|'; "local" does not have to name
  // a file.
  terminal_->m_queuedFiles = {"local|/config/gone.txt"};
  ASSERT_EQ(terminal_->StartRemoveFiles(), 1);
  WaitFree();
  ExpectNoError();
  EXPECT_FALSE(fs::exists(peer_.HostPath("/config/gone.txt")));
}

// Both checksum files written from the terminal's answer; a failed command
// leaves neither file of an earlier run.
TEST_F(TermWorkersPeer, BootChecksumsWriteBothFilesOrRecordTheFailure) {
  fs::create_directories(peer_.HostPath("/mnt/boot"));
  // The contents are arbitrary: the expected sums are computed from these same files below, so
  // only the two paths are fixed.
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/mnt/boot/rootfs.cpio.gz"), "initial disk"));
  ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/mnt/boot/bzImage"), "kernel"));
  const std::string folder = env_.Folder() + "/sums";
  fs::create_directories(folder);
  ASSERT_EQ(terminal_->StartModulesSignatures(folder), 1);
  WaitFree();
  ExpectNoError();
  EXPECT_EQ(peers::ReadWholeFile(folder + "/initrd.sum"),
            peers::generations_detail::Md5Hex(peer_.HostPath("/mnt/boot/rootfs.cpio.gz")) + "\r\n");
  EXPECT_EQ(peers::ReadWholeFile(folder + "/kernel.sum"),
            peers::generations_detail::Md5Hex(peer_.HostPath("/mnt/boot/bzImage")) + "\r\n");

  // The kernel is gone: no sum for it, and its old file is not left behind.
  fs::remove(peer_.HostPath("/mnt/boot/bzImage"));
  // Uses the folder of the first run, so kernel.sum exists when this run begins and its absence
  // afterwards is a real removal.
  ASSERT_EQ(terminal_->StartModulesSignatures(folder), 1);
  WaitFree();
  EXPECT_TRUE(terminal_->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_NE(terminal_->GetErrorText().find("kernel.sum"), std::string::npos) << terminal_->GetErrorText();
  // The sum that could be computed is still written; the failure concerns only the file that the
  // error text names.
  EXPECT_TRUE(fs::exists(folder + "/initrd.sum"));
  EXPECT_FALSE(fs::exists(folder + "/kernel.sum"));
}

// Stands between a terminal and its workers while it lives, noting what
// the terminal's configuration copy holds when an operation gives the
// terminal back (once it is free, its window may show that copy).
class EndingWatch : public ITerminalOperationWorkers {
 public:
  // inner_ is bound in the initializer list, before this object takes the workers' place. The
  // other way round it would refer to the watch itself, and a forwarded call would never end.
  // GetOperationWorkers() must not be null, as its result is dereferenced.
  explicit EndingWatch(CConfigurationTerminal& terminal)
      : terminal_(terminal), inner_(*terminal.GetOperationWorkers()) {
    terminal_.SetOperationWorkers(this);
  }
  // Puts the former workers back. The terminal must be free by then, since a running operation
  // would still call into this object.
  ~EndingWatch() override { terminal_.SetOperationWorkers(&inner_); }
  // The overrides from here to OperationBegun pass their call on unchanged; one that did not would
  // swallow its operation, and the terminal would not do what it was started for.
  void RemoveFiles(CConfigurationTerminalLinux& t) override { inner_.RemoveFiles(t); }
  void RemovePackageFile(CConfigurationTerminalLinux& t) override { inner_.RemovePackageFile(t); }
  void ExecCommandLinux(CConfigurationTerminal& t) override { inner_.ExecCommandLinux(t); }
  void ExecCommandWindows(CConfigurationTerminal& t) override { inner_.ExecCommandWindows(t); }
  // The parameters are owned by the call, so they are moved on and not touched afterwards.
  void GetLog(std::unique_ptr<CNotifyParams> p) override { inner_.GetLog(std::move(p)); }
  void GetModulesSignature(CConfigurationTerminalLinux& t) override { inner_.GetModulesSignature(t); }
  void GetConfig(std::unique_ptr<CGetConfigParams> p) override { inner_.GetConfig(std::move(p)); }
  void GetWinConfig(CConfigurationTerminal& t) override { inner_.GetWinConfig(t); }
  void GetFiles(CConfigurationTerminalLinux& t) override { inner_.GetFiles(t); }
  void GetPackageFile(CConfigurationTerminalLinux& t) override { inner_.GetPackageFile(t); }
  void InstallPackage(CConfigurationTerminalLinux& t) override { inner_.InstallPackage(t); }
  void SendConfig(CConfigurationTerminal& t) override { inner_.SendConfig(t); }
  void SendWinConfig(CConfigurationTerminal& t) override { inner_.SendWinConfig(t); }
  void PutFiles(CConfigurationTerminal& t) override { inner_.PutFiles(t); }
  void PutPackage(CConfigurationTerminalLinux& t) override { inner_.PutPackage(t); }
  void StartStopPackage(CConfigurationTerminalLinux& t) override { inner_.StartStopPackage(t); }
  void UpdateAgent(std::unique_ptr<CNotifyParams> p) override { inner_.UpdateAgent(std::move(p)); }
  void UpdateConfigLinux(CConfigurationTerminal& t) override { inner_.UpdateConfigLinux(t); }
  void UpdateConfigWindows(CConfigurationTerminal& t) override { inner_.UpdateConfigWindows(t); }
  void UpdatePackages(CConfigurationTerminalLinux& t) override { inner_.UpdatePackages(t); }
  void OperationBegun(CConfigurationTerminal& t, const CRunningOperation& r) override { inner_.OperationBegun(t, r); }
  void OperationEnding(CConfigurationTerminal& t, const CRunningOperation& r) override {
    // Noted before the call is passed on, so the values are what the operation itself left behind
    // and not something the inner workers did at its end.
    children_ = t.GetConfigTree().GetChildCount();
    loaded_ = t.HasStatusBit(STATUS_BIT_CONFIG_LOADED);
    inner_.OperationEnding(t, r);
  }
  // Read once the terminal is free.
  int children_ = -1;
  // Both members start with values that the test rejects (-1 children, loaded), so an
  // OperationEnding that is not called cannot pass for an emptied copy.
  bool loaded_ = true;

 private:
  CConfigurationTerminal& terminal_;
  ITerminalOperationWorkers& inner_;
};

// The package source set in the configuration, sent, and the console's
// copy emptied until the next read, before the terminal is free again.
TEST_F(TermWorkersPeer, PackageSourceUpdate) {
  Dress();
  // Fatal, because the watch on the next line dereferences this pointer.
  ASSERT_NE(terminal_->GetOperationWorkers(), nullptr);
  EndingWatch watch(*terminal_);
  // Set beforehand to show that the update clears it; the check for 0 below would otherwise hold
  // without any work done.
  terminal_->m_rebootAfter = 1;
  ASSERT_EQ(StartPackagesUpdate(*terminal_, "http://packages.example/tc", 1), 1);
  WaitFree();
  // The watch holds the state at the moment the terminal was given back. The checks on the
  // terminal at the end of the test look at the same two things later and could not tell a copy
  // emptied in time from one emptied afterwards.
  EXPECT_EQ(watch.children_, 0);
  EXPECT_FALSE(watch.loaded_);
  ExpectNoError();
  const std::string sent = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(sent.find("http://packages.example/tc"), std::string::npos) << sent;
  EXPECT_NE(sent.find("forceupdate"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\"y\""), std::string::npos) << sent;
  EXPECT_EQ(terminal_->m_rebootAfter, 0);
  EXPECT_EQ(terminal_->GetConfigTree().GetChildCount(), 0);
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_LOADED));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
