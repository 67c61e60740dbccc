#include "console/operations/sidefiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/consoleglobals.h"
#include "console/operations/operationframe.h"
#include "console/operations/termfiles.h"
#include "terminal_peer_util.h"
#include "tests/peers/linux_terminal.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using termcmds_test::PeerEnvironment;
using termcmds_test::WaitUntil;

// Bytes a text transfer would change.
const std::string kBinary = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(1, '\0') + "tail\r\n\xff";

bool WriteFile(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  return peers::WriteWholeFile(path, data);
}

// The object is attached to the shared test host before it is returned. The caller owns it and
// must keep it until work started on it has ended.
std::unique_ptr<CConfigurationTerminalLinux> MakeLocalTerminal() {
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(3, "local", "00:11:22:33:44:99", "", "", 0x0100007fu, 0,
                                                                0, 0x00ffffffu, 0, 0, "", 22, "", 0, 6, 2);
  ops_test::SharedTestHost().Attach(*terminal);
  return terminal;
}

TEST(SideFiles, BackgroundImageOnlyUnderConfig) {
  struct Case {
    const char* value;
    bool fetched;
  };
  // The prefix has to include the slash: /configuration.png begins with /config too but lies
  // outside the folder. Blanks around the value do not count, and an empty value means there is no
  // image to fetch.
  const Case cases[] = {
      {"/config/background_image.png", true},
      {"  /config/background_image.png ", true},
      {"/usr/share/backgrounds/default.png", false},
      {"/configuration.png", false},
      {"", false},
  };
  PeerEnvironment env;
  for (const Case& c : cases) {
    auto terminal = MakeLocalTerminal();
    SetConfigValue(*terminal, "icewm", "desktopbackgroundimage", c.value);
    EXPECT_EQ(HasConfigBackgroundImage(*terminal), c.fetched) << "'" << c.value << "'";
  }
}

// The put-files worker reads the entry that the queueing leaves.
TEST(SideFiles, QueueCertificateFileEntry) {
  struct Case {
    int generic;
    const char* kind;
    const char* entry;
  };
  // An entry is the local path, a bar and the target path. A nonzero generation puts the file in
  // the folder of its kind under /config/cert; with 0 the kind plays no part and the file goes
  // straight into /config.
  const Case cases[] = {
      {1, "vpn", "/home/u/certs/client.crt|/config/cert/vpn/client.crt"},
      {1, "cacerts", "/home/u/certs/client.crt|/config/cert/cacerts/client.crt"},
      {0, "vpn", "/home/u/certs/client.crt|/config/client.crt"},
  };
  PeerEnvironment env;
  for (const Case& c : cases) {
    auto terminal = MakeLocalTerminal();
    terminal->m_newGeneration = c.generic;
    // A leftover entry shows that queueing replaces the list: the later comparison expects exactly
    // one entry, without this one.
    terminal->m_queuedFiles = {"old|/config/old"};
    // A marker text, because success must leave the caller's error as it was; an empty string
    // could not tell an untouched error from a cleared one.
    std::string error = "untouched";
    EXPECT_EQ(QueueCertificateFile(*terminal, &error, "/home/u/certs/client.crt", c.kind), 1);
    EXPECT_EQ(terminal->m_queuedFiles, CStringArray{c.entry});
    EXPECT_EQ(error, "untouched");
    // The queueing starts a worker on this terminal, and the object is destroyed at the end of the
    // pass. Waiting until neither status bit is set keeps the worker from using it after that.
    ASSERT_TRUE(WaitUntil(
        [&] { return !terminal->HasStatusBit(STATUS_BIT_BUSY) && !terminal->HasStatusBit(STATUS_BIT_QUEUED); }));
  }
}

TEST(SideFiles, QueueCertificateFileRefusesUnsafeNames) {
  struct Case {
    const char* local;
    const char* kind;
    const char* error;
  };
  // The check applies to the joined target path, as the messages show by quoting it whole. A blank
  // in the file name, a parent folder step in the kind and a shell separator in the kind are each
  // refused.
  const Case cases[] = {
      {"/home/u/a b.crt", "vpn", "invalid terminal path '/config/cert/vpn/a b.crt'"},
      {"/home/u/x.crt", "../../etc", "invalid terminal path '/config/cert/../../etc/x.crt'"},
      {"/home/u/x.crt", "vpn;reboot", "invalid terminal path '/config/cert/vpn;reboot/x.crt'"},
  };
  PeerEnvironment env;
  for (const Case& c : cases) {
    auto terminal = MakeLocalTerminal();
    terminal->m_newGeneration = 1;
    std::string error;
    EXPECT_EQ(QueueCertificateFile(*terminal, &error, c.local, c.kind), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(terminal->m_queuedFiles.empty());
    EXPECT_EQ(terminal->GetStatus(), 0u);  // nothing was started
  }
}

// A started stand-in terminal and a terminal object with its mirror folder.
class SideFilesPeer : public termcmds_test::PeerTerminalTest {
 protected:
  // A skip or a fatal failure in the base SetUp returns only from that function, so it is checked
  // here before terminal_ is used.
  void SetUp() override {
    PeerTerminalTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(terminal_->CreateTerminalDirs());
    // The setting is global to the process. It is put back here and in TearDown so that a test
    // that turns it on does not change the result of the next one.
    SetForceLoadTerminalConfigOnError(0);
  }
  void TearDown() override { SetForceLoadTerminalConfigOnError(0); }

  std::string Mirror(const std::string& terminalPath) const { return terminal_->GetMirrorFilePath(terminalPath); }
  std::string OnTerminal(const std::string& terminalPath) const {
    return peers::ReadWholeFile(peer_.HostPath(terminalPath));
  }
  bool ExistsOnTerminal(const std::string& terminalPath) const { return fs::exists(peer_.HostPath(terminalPath)); }
  // The commands a send runs around its file transfers: unlock before the first, lock after the
  // last. Comparing the full list with this also shows that no other command ran.
  std::vector<std::string> Bracket() const { return {"config\tunlock", "config\tlock"}; }
};

TEST_F(SideFilesPeer, BackgroundImageFetchedByteExact) {
  // The content has a zero byte, carriage returns and a byte above 0x7f, so a transfer that treats
  // it as text or stops at the zero would be noticed.
  ASSERT_TRUE(WriteFile(peer_.HostPath("/config/background_image.png"), kBinary));
  SetConfigValue(*terminal_, "icewm", "desktopbackgroundimage", "/config/background_image.png");
  std::string error;
  ASSERT_TRUE(GetBackgroundImageFile(context, *terminal_, &error)) << error;
  EXPECT_EQ(peers::ReadWholeFile(Mirror("/config/background_image.png")), kBinary);

  // The value is well formed but the terminal has no such file, so here the transfer itself fails
  // and has to leave an error.
  SetConfigValue(*terminal_, "icewm", "desktopbackgroundimage", "/config/missing.png");
  EXPECT_FALSE(GetBackgroundImageFile(context, *terminal_, &error));
  EXPECT_FALSE(error.empty());

  // A path that is not a plain terminal path never reaches the terminal.
  SetConfigValue(*terminal_, "icewm", "desktopbackgroundimage", "/config/../etc/passwd");
  EXPECT_FALSE(GetBackgroundImageFile(context, *terminal_, &error));
  EXPECT_EQ(error, "invalid terminal path '/config/../etc/passwd'");
}

TEST_F(SideFilesPeer, CitrixCertificatesFromTheFolderOfTheGeneration) {
  struct Case {
    int generic;
    const char* root;
    const char* intermediate;
  };
  // The generation is passed as an argument here. With 1 the two kinds have separate folders, with
  // 0 both files lie in /config under their plain names.
  const Case cases[] = {
      {1, "/config/cert/cacerts/root.pem", "/config/cert/intcerts/int.pem"},
      {0, "/config/root.pem", "/config/int.pem"},
  };
  SetConfigValue(*terminal_, "ica", "rootcertificates", "root.pem");
  SetConfigValue(*terminal_, "ica", "intcertificates", "int.pem");
  for (const Case& c : cases) {
    // The different prefixes make the two contents unequal, so files stored under each other's
    // name would fail the comparison.
    ASSERT_TRUE(WriteFile(peer_.HostPath(c.root), "root " + kBinary));
    ASSERT_TRUE(WriteFile(peer_.HostPath(c.intermediate), "int " + kBinary));
    std::string error;
    ASSERT_TRUE(GetCitrixCertificates(context, *terminal_, c.generic, &error)) << error;
    EXPECT_EQ(peers::ReadWholeFile(Mirror(c.root)), "root " + kBinary);
    EXPECT_EQ(peers::ReadWholeFile(Mirror(c.intermediate)), "int " + kBinary);
    // Without this the files of the first pass would still be on the terminal, and the last call,
    // which asks for generation 1 again, would succeed instead of failing.
    fs::remove(peer_.HostPath(c.root));
    fs::remove(peer_.HostPath(c.intermediate));
  }
  // The first missing certificate fails the fetch.
  std::string error;
  EXPECT_FALSE(GetCitrixCertificates(context, *terminal_, 1, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(SideFilesPeer, VPNCertificatesSkipAnEmptyValue) {
  ASSERT_TRUE(WriteFile(peer_.HostPath("/config/cert/vpn/ca.crt"), "ca"));
  ASSERT_TRUE(WriteFile(peer_.HostPath("/config/cert/vpn/client.key"), "key"));
  SetConfigValue(*terminal_, "openvpn", "ca", "ca.crt");
  // An empty value means no certificate is configured. Taken as a name it would lead to the folder
  // itself and fail the whole fetch, while the key after it still has to arrive.
  SetConfigValue(*terminal_, "openvpn", "cert", "");
  SetConfigValue(*terminal_, "openvpn", "key", "client.key");
  std::string error;
  ASSERT_TRUE(GetVPNCertificates(context, *terminal_, 1, &error)) << error;
  EXPECT_EQ(peers::ReadWholeFile(Mirror("/config/cert/vpn/ca.crt")), "ca");
  EXPECT_EQ(peers::ReadWholeFile(Mirror("/config/cert/vpn/client.key")), "key");

  // The older system keeps them in /config, where they are not.
  EXPECT_FALSE(GetVPNCertificates(context, *terminal_, 0, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(SideFilesPeer, RemoteConnectionFilesAndTheForceLoadRule) {
  struct Case {
    int forceLoad;
    int altHeld;
    bool result;
  };
  // Either switch alone lets the read go on past a missing file: the global setting or the flag on
  // this terminal.
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}};
  // Tree order: the missing file comes first.
  SetConfigValue(*terminal_, "apps/a", "exec", "wfica /config/missing.ica");
  // Only the file name of the path in the command counts: /home/user/rdp.remmina is fetched from
  // /config/rdp.remmina.
  SetConfigValue(*terminal_, "apps/b", "exec", "remmina -c /home/user/rdp.remmina");
  ASSERT_TRUE(WriteFile(peer_.HostPath("/config/rdp.remmina"), kBinary));
  for (const Case& c : cases) {
    SetForceLoadTerminalConfigOnError(c.forceLoad);
    terminal_->m_tolerantRead = c.altHeld;
    // A copy fetched by an earlier pass would make the existence check below pass without a new
    // fetch. Removing a file that is not there is not an error.
    fs::remove(Mirror("/config/rdp.remmina"));
    std::string error;
    EXPECT_EQ(FetchRemoteConnectionFiles(context, *terminal_, &error), c.result) << c.forceLoad << c.altHeld;
    // Either way the missing file is not in the mirror; the next one is
    // fetched only when the read goes on.
    EXPECT_FALSE(fs::exists(Mirror("/config/missing.ica")));
    EXPECT_EQ(fs::exists(Mirror("/config/rdp.remmina")), c.result);
    if (c.result) {
      EXPECT_EQ(peers::ReadWholeFile(Mirror("/config/rdp.remmina")), kBinary);
    }
    if (!c.result) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST_F(SideFilesPeer, ResendSendsCertificateMirrorsByExtension) {
  // Puts the cacerts folder on the terminal before the send; the empty file itself has no part in
  // the checks.
  ASSERT_TRUE(WriteFile(peer_.HostPath("/config/cert/cacerts/keep"), ""));
  const std::vector<std::pair<std::string, bool>> files = {
      {"/config/cert/cacerts/root.pem", true},
      {"/config/a.crt", true},
      {"/config/b.CER", true},
      {"/config/c.cert", false},
      {"/config/d.txt", false},
  };
  // Each file starts with its own path, so a content sent to the wrong target does not match.
  for (const auto& [path, sent] : files) ASSERT_TRUE(WriteFile(Mirror(path), path + kBinary));
  std::string error;
  ASSERT_TRUE(ResendCertificateFiles(context, *terminal_, &error)) << error;
  // The extensions pem, crt and cer count whatever their case, as b.CER shows. A longer one such
  // as cert does not match by its beginning.
  for (const auto& [path, sent] : files) {
    EXPECT_EQ(ExistsOnTerminal(path), sent) << path;
    if (sent) {
      EXPECT_EQ(OnTerminal(path), path + kBinary) << path;
    }
  }
  // Three files were sent, yet there is one unlock and one lock: the whole batch shares a single
  // pair.
  EXPECT_EQ(peer_.RecordedCommands(), Bracket());
}

// Removed certificates go from the terminal and from the mirror, whether or
// not other certificates are left to send.
TEST_F(SideFilesPeer, ResendRemovesTheListedCertificates) {
  struct Case {
    int generic;
    const char* removed;
    bool otherLeft;
  };
  const Case cases[] = {
      {1, "/config/cert/cacerts/old.pem", true},
      {1, "/config/cert/cacerts/old.pem", false},
      {0, "/config/old.pem", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.removed) + (c.otherLeft ? " with another" : " alone"));
    fs::remove_all(terminal_->GetLocalConfigDir());
    fs::create_directories(terminal_->GetLocalConfigDir());
    fs::remove(peer_.HostPath("/config/cert/vpn/new.crt"));
    terminal_->m_newGeneration = c.generic;
    // A name and its kind, from which the send derives the path: /config/cert/cacerts/old.pem for
    // generation 1 and /config/old.pem for 0.
    terminal_->m_certificates.certificates = {{"old.pem", "cacerts"}};
    ASSERT_TRUE(WriteFile(peer_.HostPath(c.removed), "old"));
    ASSERT_TRUE(WriteFile(Mirror(c.removed), "old"));
    if (c.otherLeft) {
      ASSERT_TRUE(WriteFile(Mirror("/config/cert/vpn/new.crt"), kBinary));
    }
    fs::create_directories(peer_.HostPath("/config/cert/vpn"));
    // The record of commands grows through the whole test, so just the part after this count
    // belongs to the coming send.
    const size_t before = peer_.RecordedCommands().size();

    std::string error;
    ASSERT_TRUE(ResendCertificateFiles(context, *terminal_, &error)) << error;
    EXPECT_FALSE(ExistsOnTerminal(c.removed));
    EXPECT_FALSE(fs::exists(Mirror(c.removed)));
    EXPECT_EQ(ExistsOnTerminal("/config/cert/vpn/new.crt"), c.otherLeft);
    if (c.otherLeft) {
      EXPECT_EQ(OnTerminal("/config/cert/vpn/new.crt"), kBinary);
    }
    const auto recorded = peer_.RecordedCommands();
    // One pair covers removal and sending together, and a removal with nothing to send still needs
    // it.
    EXPECT_EQ(std::vector<std::string>(recorded.begin() + static_cast<long>(before), recorded.end()), Bracket());

    // Removed once: a certificate of that name put back since stays.
    EXPECT_TRUE(terminal_->m_certificates.certificates.empty());
    // The list is empty now, so a second send must not touch a file with the removed name. A kept
    // entry would delete it here.
    ASSERT_TRUE(WriteFile(peer_.HostPath(c.removed), "added back"));
    ASSERT_TRUE(ResendCertificateFiles(context, *terminal_, &error)) << error;
    EXPECT_EQ(OnTerminal(c.removed), "added back");
  }
}

// Nothing is left to send and the removal fails on the terminal: the resend
// says so.
TEST_F(SideFilesPeer, FailedRemovalIsReported) {
  terminal_->m_newGeneration = 1;
  terminal_->m_certificates.certificates = {{"old.pem", "cacerts"}};
  // Makes the config command answer with exit code 1, so the removal meets a terminal that refuses
  // to be changed. The mirror is empty, which means no transfer could cause the error instead.
  peer_.SetReply("config", "locked elsewhere", 1);
  std::string error;
  EXPECT_FALSE(ResendCertificateFiles(context, *terminal_, &error));
  EXPECT_FALSE(error.empty());
  // Not done: the next send removes it.
  EXPECT_EQ(terminal_->m_certificates.certificates.size(), 1u);
}

TEST_F(SideFilesPeer, UnsafeCertificateNamesSendNothing) {
  struct Case {
    const char* name;
    const char* kind;
  };
  const Case cases[] = {
      {"../etc/passwd", "cacerts"}, {"x.pem;reboot", "cacerts"}, {"x.pem", "../.."}, {"", "cacerts"},
      {"a b.pem", "cacerts"},
  };
  terminal_->m_newGeneration = 1;
  // A certificate that would normally be sent, so its absence on the terminal shows that a bad
  // entry in the list stops the sending as well as the removal.
  ASSERT_TRUE(WriteFile(Mirror("/config/cert/cacerts/root.pem"), "root"));
  for (const Case& c : cases) {
    // The good entry stands first on purpose: the whole list has to be checked before the first
    // removal, or fine.pem would already be gone when the bad name is met.
    terminal_->m_certificates.certificates = {{"fine.pem", "cacerts"}, {c.name, c.kind}};
    ASSERT_TRUE(WriteFile(Mirror("/config/cert/cacerts/fine.pem"), "fine"));
    std::string error;
    EXPECT_FALSE(ResendCertificateFiles(context, *terminal_, &error));
    // The message quotes name and kind as they were given, so an empty name gives '' (cacerts).
    EXPECT_EQ(error, std::string("invalid certificate name '") + c.name + "' (" + c.kind + ")");
    // Nothing is deleted locally, nothing reaches the terminal.
    EXPECT_TRUE(fs::exists(Mirror("/config/cert/cacerts/fine.pem")));
    EXPECT_FALSE(ExistsOnTerminal("/config/cert/cacerts/root.pem"));
  }
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

TEST_F(SideFilesPeer, RemoteConnectionFilesSentWithMode644) {
  fs::create_directories(peer_.HostPath("/config"));
  ASSERT_TRUE(WriteFile(Mirror("/config/office.ica"), "ica" + kBinary));
  ASSERT_TRUE(WriteFile(Mirror("/config/rdp.remmina"), "rdp" + kBinary));
  ASSERT_TRUE(WriteFile(Mirror("/config/other.txt"), "no"));
  ASSERT_TRUE(WriteFile(peer_.HostPath("/config/rdp.remmina"), "previous"));
  // The old file starts with a narrower mode. A plain overwrite would keep 0600, so the send has
  // to set the mode itself; office.ica covers a file that is newly created.
  ASSERT_EQ(chmod(peer_.HostPath("/config/rdp.remmina").c_str(), 0600), 0);
  std::string error;
  ASSERT_TRUE(SendRemoteConnectionFiles(context, *terminal_, &error)) << error;
  EXPECT_EQ(OnTerminal("/config/office.ica"), "ica" + kBinary);
  EXPECT_EQ(OnTerminal("/config/rdp.remmina"), "rdp" + kBinary);
  EXPECT_FALSE(ExistsOnTerminal("/config/other.txt"));
  for (const char* path : {"/config/office.ica", "/config/rdp.remmina"}) {
    struct stat st {};
    ASSERT_EQ(stat(peer_.HostPath(path).c_str(), &st), 0);
    // The mask leaves the nine permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0644u) << path;
  }
  EXPECT_EQ(peer_.RecordedCommands(), Bracket());
}

TEST_F(SideFilesPeer, UnsafeLaunchFileNameSendsNothing) {
  // This name is fine, but it must stay unsent as well: the names are checked together before the
  // unlock command and the first transfer.
  ASSERT_TRUE(WriteFile(Mirror("/config/office.ica"), "ica"));
  ASSERT_TRUE(WriteFile(Mirror("/config/x;reboot.ica"), "bad"));
  std::string error;
  EXPECT_FALSE(SendRemoteConnectionFiles(context, *terminal_, &error));
  EXPECT_EQ(error, "invalid terminal path '/config/x;reboot.ica'");
  EXPECT_FALSE(ExistsOnTerminal("/config/office.ica"));
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

// A send puts a side file only when the terminal lacks it or holds another
// content; a file an edit replaced by one of another name goes from the
// terminal once the new one is there.
TEST_F(SideFilesPeer, ASendPutsOnlyWhatChangedOrIsMissing) {
  terminal_->m_newGeneration = 1;
  const std::string ica = "/config/office.ica", root = "/config/cert/cacerts/root.pem";
  ASSERT_TRUE(WriteFile(peer_.HostPath(ica), "ica of the terminal"));
  ASSERT_TRUE(WriteFile(peer_.HostPath(root), "root of the terminal"));
  std::string error;
  // Fetching does more than fill the mirror: it also records what the terminal holds, and the
  // sends below compare the mirror with that record.
  for (const std::string& path : {ica, root})
    ASSERT_TRUE(FetchTerminalMirrorFile(context, *terminal_, path, &error)) << error;
  // Were either put again, the terminal's copy would become the mirror's.
  ASSERT_TRUE(WriteFile(peer_.HostPath(root), "changed on the terminal"));

  struct Step {
    const char* what;
    std::function<void()> change;
    // The paths this step must send. An empty set means that neither send may run a command.
    std::set<std::string> put;
  };
  const Step steps[] = {
      {"nothing changed", [] {}, {}},
      {"the launch file edited", [&] { ASSERT_TRUE(WriteFile(Mirror(ica), "edited")); }, {ica}},
      {"a certificate the terminal lacks",
       [&] { ASSERT_TRUE(WriteFile(Mirror("/config/cert/cacerts/new.pem"), "new")); },
       {"/config/cert/cacerts/new.pem"}},
      {"sent already", [] {}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The expected files are taken off the terminal first, so finding them afterwards proves that
    // this step put them there.
    for (const std::string& path : step.put) fs::remove(peer_.HostPath(path));
    const size_t before = peer_.RecordedCommands().size();
    ASSERT_TRUE(SendRemoteConnectionFiles(context, *terminal_, &error)) << error;
    ASSERT_TRUE(ResendCertificateFiles(context, *terminal_, &error)) << error;
    for (const std::string& path : step.put) EXPECT_EQ(OnTerminal(path), peers::ReadWholeFile(Mirror(path))) << path;
    EXPECT_EQ(OnTerminal(root), "changed on the terminal");
    const auto recorded = peer_.RecordedCommands();
    // A step changes a file of one kind at most, so at most one of the two sends has work and runs
    // its unlock and lock. The other adds no command, and with nothing changed the count is 0.
    EXPECT_EQ(recorded.size() - before, step.put.empty() ? 0u : 2u);
  }

  // Renamed: the new file is put, the old one removed after it.
  fs::remove(Mirror(ica));
  ASSERT_TRUE(WriteFile(Mirror("/config/Desk.ica"), "renamed"));
  // Notes the old path as replaced. Deleting its mirror copy is not enough to have it removed from
  // the terminal; the next send does that from this note and then clears it.
  terminal_->m_terminalCopies.NoteReplaced(ica);
  ASSERT_TRUE(SendRemoteConnectionFiles(context, *terminal_, &error)) << error;
  EXPECT_EQ(OnTerminal("/config/Desk.ica"), "renamed");
  EXPECT_FALSE(ExistsOnTerminal(ica));
  EXPECT_TRUE(terminal_->m_terminalCopies.Replaced().empty());
  // A terminal read afresh is known to hold nothing: everything goes.
  terminal_->m_terminalCopies.Clear();
  // With the record cleared, root.pem counts as missing on the terminal and is put again. That
  // overwrites the text changed there with the mirror's copy from the first fetch.
  ASSERT_TRUE(ResendCertificateFiles(context, *terminal_, &error)) << error;
  EXPECT_EQ(OnTerminal(root), "root of the terminal");
}

// Having nothing to do is a success, and the terminal is not even unlocked for it.
TEST_F(SideFilesPeer, NothingToSendRunsNothing) {
  std::string error;
  EXPECT_TRUE(SendRemoteConnectionFiles(context, *terminal_, &error));
  EXPECT_TRUE(ResendCertificateFiles(context, *terminal_, &error));
  EXPECT_TRUE(peer_.RecordedCommands().empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
