// The package list of a Linux terminal: the listing command, the parse of
// its answer (older and generic OS), and, against the stand-in terminal, the
// listing with real package files and folders, the `pkg` actions with their
// name check, and the download of a stored package file.
#include "console/operations/termpackages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"

namespace HARBIX_TEST_FILE {

namespace {

// The line that separates the sections of an answer, the same nine underscores that the listing
// command echoes.
constexpr const char* kSep = "_________";

// One record as a short text: name, file name in brackets, then the set
// flags: P preloaded, L loaded, S started (folder under /pkg), D in the
// package database, I information block read.
std::string Describe(const CTermPackage& p) {
  // A record without a stored file shows empty brackets, as in "firefox[] P". The flag letters are
  // added in a fixed order, so equal records give equal text.
  std::string text = p.m_packageName + "[" + p.m_fileName + "]";
  std::string flags;
  if (p.m_preloaded) flags += 'P';
  if (p.m_loaded) flags += 'L';
  if (p.m_started) flags += 'S';
  if (p.m_inDatabase) flags += 'D';
  if (p.m_infosLoaded) flags += 'I';
  return flags.empty() ? text : text + " " + flags;
}

// Keeps the order of the list, so comparing the result checks the order of the records as well as
// their content.
std::vector<std::string> DescribeAll(const CTermPackages& packages) {
  std::vector<std::string> out;
  for (const CTermPackage& p : packages) out.push_back(Describe(p));
  return out;
}

// The generic system uses another tool for the package files and adds a section for its package
// database. Its answer therefore has four separators where the older one has three, and the parser
// depends on that layout.
TEST(TermPackagesCommand, ListingCommandOfEachGeneration) {
  EXPECT_EQ(BuildPackagesListCommand(0),
            "echo _________;for i in `ls /mnt/pkg/*tpk*` ; do echo ----$(basename $i); tpktool -q $i; done;"
            "echo _________;ls /pkg;echo _________;");
  EXPECT_EQ(BuildPackagesListCommand(1),
            "echo _________;for i in `ls /mnt/pkg/*tpk*` ; do echo ----$(basename $i); tpkinfo -c $i; done;"
            "echo _________;ls /pkg;echo _________;tpkdb -l;echo _________;");
}

// One answer with the configuration it is read against. The records are compared after failed
// parses too, because a failure can leave part of the list behind.
struct ParseCase {
  const char* what;
  // Copied into m_newGeneration, which decides whether the section after the folders is read as
  // the package database.
  int genericOS;
  // Blank-separated names for preloadpkg, and below it for morepkg. They give the first records of
  // the list, flagged P and L, with the preloaded ones in front.
  const char* preload;
  const char* more;
  CStringArray answer;
  int result;
  const char* error;  // expected error text when the result is 0
  std::vector<std::string> records;
};

// Configured names come first, then file blocks are merged into the record of their name or
// appended, then folders and database lines set flags. In the first case vncserv ends as "PSI",
// extra is appended with I, and the folder ghost is ignored. In the second, vncserv is configured
// twice and just its first record receives the database flag.
TEST(TermPackagesParse, AnswersOfBothGenerations) {
  const std::vector<ParseCase> cases = {
      {"older OS: blocks, folders, an unknown file and a folder of no record",
       0,
       "vncserv firefox",
       "citrix",
       {kSep, "----vncserv.tpk", "TPKV=3", "PKG=vncserv", "VERSION=12", "----extra.tpk.lrp4011", "PKG=extra", kSep,
        "vncserv", "citrix", "ghost", kSep},
       1,
       "",
       {"vncserv[vncserv.tpk] PSI", "firefox[] P", "citrix[] LS", "extra[extra.tpk.lrp4011] I"}},
      {"generic OS: database lines with blanks, the first record of a name flagged",
       1,
       "vncserv",
       "vncserv firefox",
       {kSep, "----firefox.tpk", "PKG=firefox", kSep, "firefox", kSep, "  firefox\t: 102.0", "vncserv:12", "ghost:1",
        "no colon", kSep},
       1,
       "",
       {"vncserv[] PD", "vncserv[] L", "firefox[firefox.tpk] LSDI"}},
      {"no stored package files (generic OS)",
       1,
       "vncserv",
       "citrix",
       {kSep, kSep, "vncserv", kSep, "citrix: 2", kSep},
       1,
       "",
       {"vncserv[] PS", "citrix[] LD"}},
      {"no stored package files (older OS)", 0, "vncserv", "", {kSep, kSep, "vncserv", kSep}, 1, "", {"vncserv[] PS"}},
      {"older OS: lines after the folders are no database",
       0,
       "vncserv",
       "",
       {kSep, kSep, kSep, "vncserv:1", kSep},
       1,
       "",
       {"vncserv[] P"}},
      {"answer without any line", 1, "vncserv", "citrix", {}, 1, "", {}},
      {"bad first line",
       0,
       "vncserv",
       "",
       {"sh: tpktool: not found", kSep, kSep},
       0,
       "bad response to GetPackagesConfig command",
       {}},
      {"block line without a header",
       0,
       "vncserv",
       "",
       {kSep, "PKG=vncserv", kSep, kSep},
       0,
       "bad package info format while computing GetPackagesConfig command",
       {"vncserv[] P"}},
      {"answer ending inside the blocks",
       0,
       "",
       "",
       {kSep, "----a.tpk", "PKG=a"},
       0,
       "bad package info format while computing GetPackagesConfig command",
       {"a[a.tpk] I"}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto terminal = ops_test::MakeLinuxTerminal();
    terminal->m_newGeneration = c.genericOS;
    SetConfigValue(*terminal, "basic", "preloadpkg", c.preload);
    SetConfigValue(*terminal, "basic", "morepkg", c.more);
    // The old record must be gone in every case, including the failed ones. An answer with no
    // lines or with a bad first line leaves the list empty without even the configured names,
    // while a failure inside the blocks keeps the records made so far.
    terminal->m_packages.emplace_back("stale", 1, 1);
    std::string error;
    EXPECT_EQ(c.result, ParsePackagesConfig(*terminal, c.answer, &error));
    if (c.result == 0) {
      EXPECT_EQ(c.error, error);
    }
    EXPECT_EQ(c.records, DescribeAll(terminal->m_packages));
    // A malformed block also leaves a hint in the terminal's error detail, so the test looks for
    // it when the message starts with that text.
    if (c.result == 0 && std::string(c.error).rfind("bad package info", 0) == 0) {
      EXPECT_EQ("See log file for more error infos", terminal->GetErrorDetail());
    }
  }
}

// The block has no PKG line, so the name vncserv must come from the file name, cut before
// ".tpk.lrp6001".
TEST(TermPackagesParse, BlockMergedIntoAConfiguredRecordKeepsItsFlags) {
  auto terminal = ops_test::MakeLinuxTerminal();
  SetConfigValue(*terminal, "basic", "morepkg", "vncserv");
  std::string error;
  ASSERT_EQ(1, ParsePackagesConfig(*terminal,
                                   {kSep, "----vncserv.tpk.lrp6001", "TPKV=\"3\"", "VERSION=12", "AUTHOR='Trevalo'",
                                    "INFOS=VNC server", "MD5SUM=00112233445566778899aabbccddeeff", kSep, kSep},
                                   &error))
      << error;
  // One record means the block was merged and not appended, and makes the indexed access below
  // valid.
  ASSERT_EQ(1u, terminal->m_packages.size());
  const CTermPackage& p = terminal->m_packages[0];
  EXPECT_EQ("vncserv.tpk.lrp6001", p.m_fileName);
  // Surrounding quotes are removed from values, both the double ones here and the single ones
  // around the author.
  EXPECT_EQ("3", p.m_tpkv);
  EXPECT_EQ(12u, p.m_version);
  EXPECT_EQ("Trevalo", p.m_author);
  EXPECT_EQ("VNC server", p.m_infos);
  EXPECT_EQ("00112233445566778899aabbccddeeff", p.m_md5sum);
  // The merge fills in the file data but leaves the flag that came from morepkg.
  EXPECT_EQ(1, p.m_loaded);
  EXPECT_EQ(0, p.m_preloaded);
}

TEST(TermPackagesCommand, VirtualTerminalGetsAnEmptyListWithoutCommand) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  ops_test::TempEnvironment env;
  auto terminal = ops_test::MakeLinuxTerminal("127.0.0.1", 1);  // nothing listens there
  terminal->m_virtualFolder = env.Root();
  SetConfigValue(*terminal, "basic", "preloadpkg", "vncserv");
  // Both the old record and the configured vncserv must be missing afterwards: a virtual terminal
  // gets an empty list, not the configured names that a real terminal without packages gives.
  terminal->m_packages.emplace_back("stale", 1, 0);
  std::string error;
  EXPECT_EQ(1, GetPackagesConfig(context, *terminal, &error)) << error;
  EXPECT_TRUE(terminal->m_packages.empty());
}

TEST(TermPackagesCommand, ActionOutsideTheTableRunsNothing) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  auto terminal = ops_test::MakeLinuxTerminal("127.0.0.1", 1);
  // One value below and one above the actions. Port 1 has no listener, and the exact error text
  // shows that the action was refused before a connection was tried.
  for (int action : {-1, 5}) {
    std::string error;
    EXPECT_FALSE(RunPackageCommand(context, *terminal, "vncserv", action, &error));
    EXPECT_EQ("No terminal command specified", error);
  }
  // The caller may pass no error string, and the refusal must cope with that.
  EXPECT_FALSE(RunPackageCommand(context, *terminal, "vncserv", 5, nullptr));
}

}  // namespace

namespace {

// A stand-in terminal with a /mnt/pkg folder, and a terminal object logging
// in to it.
class TermPackagesPeer : public termcmds_test::PeerTerminalFixture {
 protected:
  void SetUp() override {
    PeerTerminalFixture::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // tested here before peer_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    std::filesystem::create_directories(peer_.HostPath("/mnt/pkg"));
  }

  void WriteTerminalFile(const std::string& terminalPath, const std::string& bytes) {
    ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath(terminalPath), bytes));
  }

  // A package file with a real header (archive version 3, package version 5).
  static std::string PackageBytes(const std::string& name, size_t bodySize) {
    // The header is 92 bytes of zeros with the marker at the start and the name at offset 12. The
    // name overwrites bytes in place, so the length stays 92 for names of up to 80 characters.
    std::string bytes(92, '\0');
    bytes.replace(0, 4, "TPK\xC5");
    bytes.replace(12, name.size(), name);
    // The bytes run 7, 38, 69 and so on, modulo 256. As 31 is odd, every 256 bytes contain each
    // value once, including zero, CR and LF, so a copy that changes line ends or stops at a zero
    // is noticed.
    for (size_t i = 0; i < bodySize; ++i) bytes.push_back(static_cast<char>(i * 31 + 7));
    return bytes;
  }
};

TEST_F(TermPackagesPeer, OlderTerminalListsItsFilesAndFolders) {
  WriteTerminalFile("/mnt/pkg/vncserv.tpk", PackageBytes("vncserv", 100));
  // The name goes on after ".tpk", and the pattern *tpk* in the listing command has to find it all
  // the same.
  WriteTerminalFile("/mnt/pkg/extra.tpk.lrp4011", PackageBytes("extra", 10));
  std::filesystem::create_directories(peer_.HostPath("/pkg/vncserv"));
  std::filesystem::create_directories(peer_.HostPath("/pkg/citrix"));
  // A folder with neither a package file nor a configured name, which must not create a record.
  std::filesystem::create_directories(peer_.HostPath("/pkg/ghost"));
  peer_.SetReplyFor("tpktool", "vncserv.tpk", "TPKV=3\nPKG=vncserv\nVERSION=12\nAUTHOR=Trevalo\n");
  peer_.SetReplyFor("tpktool", "extra.tpk.lrp4011", "TPKV=2\nPKG=extra\nVERSION=4\n");
  SetConfigValue(*terminal_, "basic", "preloadpkg", "vncserv firefox");
  SetConfigValue(*terminal_, "basic", "morepkg", "citrix");

  std::string error;
  ASSERT_EQ(1, GetPackagesConfig(context, *terminal_, &error)) << error << peer_.Log();
  EXPECT_EQ((std::vector<std::string>{"vncserv[vncserv.tpk] PSI", "firefox[] P", "citrix[] LS",
                                      "extra[extra.tpk.lrp4011] I"}),
            DescribeAll(terminal_->m_packages));
  // The index follows the order of the records: three configured names first, then extra, which
  // was added from its file.
  EXPECT_EQ(12u, terminal_->m_packages[0].m_version);
  EXPECT_EQ("Trevalo", terminal_->m_packages[0].m_author);
  EXPECT_EQ(4u, terminal_->m_packages[3].m_version);
  // The tool runs in the sorted order of ls, extra before vncserv, although the list starts with
  // the configured names. A recorded command has its arguments separated by tabs.
  EXPECT_EQ((std::vector<std::string>{"tpktool\t-q\t/mnt/pkg/extra.tpk.lrp4011", "tpktool\t-q\t/mnt/pkg/vncserv.tpk"}),
            peer_.RecordedCommands());
}

TEST_F(TermPackagesPeer, GenericTerminalListsItsDatabaseToo) {
  WriteTerminalFile("/mnt/pkg/firefox.tpk.lrp6001", PackageBytes("firefox", 10));
  WriteTerminalFile("/mnt/pkg/vncserv.tpk", PackageBytes("vncserv", 10));
  std::filesystem::create_directories(peer_.HostPath("/pkg/firefox"));
  peer_.SetReplyFor("tpkinfo", "firefox.tpk.lrp6001", "TPKV=2\nPKG=firefox\nVERSION=102\n");
  peer_.SetReplyFor("tpkinfo", "vncserv.tpk", "TPKV=3\nPKG=vncserv\nVERSION=12\n");
  // The second name has blanks on both sides and ghost has no record. The first must still be
  // matched and the last ignored.
  peer_.SetReply("tpkdb", "firefox: 102\n  vncserv : 12\nghost: 1\n");
  // Selects tpkinfo and the database query in the command and the database section in the parse.
  // Both must follow the same flag, or the sections would not fit.
  terminal_->m_newGeneration = 1;
  SetConfigValue(*terminal_, "basic", "preloadpkg", "vncserv");

  std::string error;
  ASSERT_EQ(1, GetPackagesConfig(context, *terminal_, &error)) << error << peer_.Log();
  // Only firefox has a folder under /pkg, so it alone is marked started, while both names are
  // found in the database.
  EXPECT_EQ((std::vector<std::string>{"vncserv[vncserv.tpk] PDI", "firefox[firefox.tpk.lrp6001] SDI"}),
            DescribeAll(terminal_->m_packages));
  EXPECT_EQ(12u, terminal_->m_packages[0].m_version);
  EXPECT_EQ(102u, terminal_->m_packages[1].m_version);
  EXPECT_EQ((std::vector<std::string>{"tpkinfo\t-c\t/mnt/pkg/firefox.tpk.lrp6001", "tpkinfo\t-c\t/mnt/pkg/vncserv.tpk",
                                      "tpkdb\t-l"}),
            peer_.RecordedCommands());
}

// With no package file the loop of the listing command runs zero times and two separators follow
// each other. That is a valid answer, and the configured name remains.
TEST_F(TermPackagesPeer, TerminalWithoutPackagesGivesTheConfiguredNames) {
  SetConfigValue(*terminal_, "basic", "morepkg", "citrix");
  std::string error;
  ASSERT_EQ(1, GetPackagesConfig(context, *terminal_, &error)) << error << peer_.Log();
  EXPECT_EQ((std::vector<std::string>{"citrix[] L"}), DescribeAll(terminal_->m_packages));
}

TEST_F(TermPackagesPeer, EachActionSendsItsPkgCommand) {
  const std::vector<std::pair<int, const char*>> actions = {{PACKAGE_ACTION_STOP, "stop"},
                                                            {PACKAGE_ACTION_START, "start"},
                                                            {PACKAGE_ACTION_RESTART, "restart"},
                                                            {PACKAGE_ACTION_INSTALL, "install"},
                                                            {PACKAGE_ACTION_UNINSTALL, "uninstall"}};
  std::vector<std::string> expected;
  for (const auto& [action, verb] : actions) {
    // The name uses a hyphen, underscore, dot, digits and plus sign, which the name check has to
    // let through.
    std::string error;
    EXPECT_TRUE(RunPackageCommand(context, *terminal_, "vnc-serv_1.2+x", action, &error)) << verb << ": " << error;
    expected.push_back(std::string("pkg\tvnc-serv_1.2+x\t") + verb);
  }
  // No package action is marked as pending here, so no listing command may follow the five pkg
  // commands.
  EXPECT_EQ(expected, peer_.RecordedCommands());
}

TEST_F(TermPackagesPeer, PendingPackageActionReadsTheListAgain) {
  WriteTerminalFile("/mnt/pkg/vncserv.tpk", PackageBytes("vncserv", 10));
  std::filesystem::create_directories(peer_.HostPath("/pkg/vncserv"));
  peer_.SetReply("tpktool", "PKG=vncserv\n");
  // This flag makes a successful action read the package list again, which is why tpktool appears
  // after pkg below.
  terminal_->m_packageActionPending = 1;
  std::string error;
  ASSERT_TRUE(RunPackageCommand(context, *terminal_, "vncserv", PACKAGE_ACTION_START, &error)) << error;
  EXPECT_EQ((std::vector<std::string>{"pkg\tvncserv\tstart", "tpktool\t-q\t/mnt/pkg/vncserv.tpk"}),
            peer_.RecordedCommands());
  EXPECT_EQ((std::vector<std::string>{"vncserv[vncserv.tpk] SI"}), DescribeAll(terminal_->m_packages));
}

TEST_F(TermPackagesPeer, FailedPkgCommandIsReported) {
  peer_.SetReply("pkg", "", 3);
  terminal_->m_packageActionPending = 1;
  std::string error;
  EXPECT_FALSE(RunPackageCommand(context, *terminal_, "vncserv", PACKAGE_ACTION_INSTALL, &error));
  EXPECT_FALSE(error.empty());
  // The list is not read again after a failure, even though the pending flag is set.
  EXPECT_EQ((std::vector<std::string>{"pkg\tvncserv\tinstall"}), peer_.RecordedCommands());
}

TEST_F(TermPackagesPeer, UnsafeNamesRunNothing) {
  // The names would add a shell command, split into two arguments, leave /mnt/pkg or be empty. The
  // package command and the download must both refuse them with the same text.
  for (const char* name : {"x;reboot", "../a", "a b", "", "..", "a'b", "$(reboot)", "a\nreboot", "/pkg/a"}) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(RunPackageCommand(context, *terminal_, name, PACKAGE_ACTION_START, &error));
    EXPECT_EQ(std::string("invalid package name '") + name + "'", error);

    terminal_->m_packageName = name;
    terminal_->m_localFile = env_.Folder() + "/out.tpk";
    EXPECT_FALSE(DownloadPackageFile(context, *terminal_, &error));
    EXPECT_EQ(std::string("invalid package name '") + name + "'", error);
    EXPECT_FALSE(std::filesystem::exists(env_.Folder() + "/out.tpk"));
  }
  // Checked after the loop, so it covers both operations for all nine names.
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

TEST_F(TermPackagesPeer, DownloadCopiesTheFileByteExactAndReadsTheListAgain) {
  // The file has 200092 bytes, header included, and so is likely to need more than one read during
  // the transfer.
  const std::string bytes = PackageBytes("vncserv", 200000);
  WriteTerminalFile("/mnt/pkg/vncserv.tpk", bytes);
  peer_.SetReply("tpktool", "PKG=vncserv\n");
  const std::string destination = env_.Folder() + "/downloads/vncserv.tpk";
  std::filesystem::create_directories(env_.Folder() + "/downloads");
  // An existing file at the destination must be replaced completely, although its content is
  // shorter and different.
  ASSERT_TRUE(peers::WriteWholeFile(destination, "an older download"));
  terminal_->m_packageName = "vncserv.tpk";
  terminal_->m_localFile = destination;

  std::string error;
  ASSERT_TRUE(DownloadPackageFile(context, *terminal_, &error)) << error;
  EXPECT_EQ(bytes, peers::ReadWholeFile(destination));
  // The file first arrives in the terminal's mirror folder and is copied from there. After success
  // neither the mirror copy nor a partial file may remain.
  EXPECT_FALSE(std::filesystem::exists(terminal_->GetMirrorFilePath("/mnt/pkg/vncserv.tpk")));
  EXPECT_FALSE(std::filesystem::exists(destination + ".part"));
  // A finished download reads the package list again, so the record appears although the test
  // never asked for a listing.
  EXPECT_EQ((std::vector<std::string>{"vncserv[vncserv.tpk] I"}), DescribeAll(terminal_->m_packages));
}

TEST_F(TermPackagesPeer, CopyFailureIsReportedAndTheMirrorKept) {
  const std::string bytes = PackageBytes("vncserv", 1000);
  WriteTerminalFile("/mnt/pkg/vncserv.tpk", bytes);
  // The folder "missing" is not created, so the transfer from the terminal works but the copy to
  // the destination fails.
  const std::string destination = env_.Folder() + "/missing/vncserv.tpk";
  terminal_->m_packageName = "vncserv.tpk";
  terminal_->m_localFile = destination;
  terminal_->m_packages.emplace_back("kept", 1, 0);

  std::string error;
  EXPECT_FALSE(DownloadPackageFile(context, *terminal_, &error));
  EXPECT_NE(std::string::npos, error.find("'" + destination + "'")) << error;
  const std::string mirror = terminal_->GetMirrorFilePath("/mnt/pkg/vncserv.tpk");
  // Searching for an empty string succeeds at position 0, so an empty mirror path would let the
  // next check pass without proving anything.
  ASSERT_FALSE(mirror.empty());
  EXPECT_NE(std::string::npos, error.find(mirror)) << error;
  // The mirror copy holds the complete file, so the transferred data is not lost when the last
  // step fails.
  EXPECT_EQ(bytes, peers::ReadWholeFile(mirror));
  EXPECT_FALSE(std::filesystem::exists(destination));
  // The planted record and the empty command log show that a failed download does not read the
  // list again.
  EXPECT_EQ((std::vector<std::string>{"kept[] P"}), DescribeAll(terminal_->m_packages));
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

TEST_F(TermPackagesPeer, MissingTerminalFileKeepsThePreviousDownload) {
  const std::string destination = env_.Folder() + "/previous.tpk";
  ASSERT_TRUE(peers::WriteWholeFile(destination, "previous"));
  terminal_->m_packageName = "absent.tpk";
  terminal_->m_localFile = destination;
  std::string error;
  EXPECT_FALSE(DownloadPackageFile(context, *terminal_, &error));
  EXPECT_FALSE(error.empty());
  // The fetch fails before the destination is touched, so a download that already exists there
  // keeps its content.
  EXPECT_EQ("previous", peers::ReadWholeFile(destination));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
