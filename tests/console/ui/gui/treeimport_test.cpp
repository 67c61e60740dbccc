// The fleet server's tree document imported into a real fleet tree under
// Xvfb: the initial load and later loads that update, add and remove; the
// server's parameters (secrets never logged); templates that get no item;
// documents without Home or groups; the heart-beat filter; a cancel; an
// outdated console; SSH keys and the terminal's key from its signs; the
// saved reply; the stand-in fleet server's documents fetched over TLS; and a
// reload that removes a terminal an operation still runs on. Message boxes
// and the main window's commands are recorded, so nothing waits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/base/base64.h"
#include "commonlib/base/md5.h"
#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "commonlib/workdir.h"
#include "console/model/configobjects.h"
#include "console/model/receivedsshkeys.h"
#include "console/operations/operationshost.h"
#include "console/operations/pingthread.h"
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/fleettreerules.h"
#include "console/ui/treectrlgroupterm.h"
#include "crypto/storedvalue.h"
#include "fleetserversuite.h"
#include "logging/logfactory.h"
#include "programs.h"
#include "tests/console/operations/recording_host.h"
#include "tests/console/operations/servertreedoc.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace server_tree_test;
using gui_test::Pump;
using gui_test::PumpUntil;

// The command id the tests look for in commands_: a cancelled load and a refused server version
// each have to post it to the main window.
constexpr int kExitCommand = 32810;
// The fixed "now" handed to the tree's clock, so heart-beat ages do not depend on the day the
// tests run. A heart-beat of 2024/05/01 10:00:00 is exactly three days old against it.
const char kNowText[] = "2024/05/04 10:00:00";

// Builds one SSH key entry for a document. Without a sum, the entry carries the MD5 of the raw
// bytes, taken before the Base64 step, and so passes the import's check. Passing a sum that
// differs yields an entry the import must refuse. An empty sum means "compute it", so an entry
// with an empty sum cannot be made here.
std::string KeyJson(const std::string& bytes, const std::string& sum = std::string()) {
  const std::string digest = sum.empty() ? GetMD5Hex(bytes.data(), static_cast<int>(bytes.size())) : sum;
  return "{\"sshKeyFile\":\"server-name.ppk\",\"contentBase64\":" +
         Quoted(Base64EncodeToString(bytes.data(), static_cast<int>(bytes.size()))) + ",\"sum\":" + Quoted(digest) +
         "}";
}

// Reads in binary mode, so key bytes compare exactly. A file that cannot be opened gives an empty
// string rather than an error, which is why a caller that goes on to check for absent text must
// first check that something was read.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A new ed25519 key in PuTTY form: its bytes and its sign (the MD5 of the
// public key's Base64 word).
struct Key {
  std::string bytes;
  std::string sign;
};
// Makes the key by running puttygen twice: once to create the private file, once to export the
// public half, from which the sign is computed. A failed run is reported by EXPECT, because ASSERT
// cannot be used in a function that returns a value; the returned key may then be empty or
// incomplete.
Key MakeKey(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name + ".ppk";
  ::unlink(path.c_str());
  // The passphrase is read from /dev/null and so is empty, which keeps puttygen from prompting and
  // blocking the test.
  EXPECT_EQ(test_support::RunProgram(
                {"/usr/bin/puttygen", "-t", "ed25519", "-C", name, "-o", path, "--new-passphrase", "/dev/null"}),
            0);
  // The shell is needed for the redirection. The path goes in as $0 instead of being pasted into
  // the command text, so spaces or quotes in the folder name cannot break the command.
  EXPECT_EQ(
      test_support::RunProgram({"/bin/sh", "-c", "/usr/bin/puttygen \"$0\" -O public-openssh > \"$0.pub\"", path}), 0);
  // The OpenSSH public form is one line: algorithm, Base64 word, comment. Reading two words leaves
  // the comment out of the sign.
  std::istringstream line(ReadWholeFile(path + ".pub"));
  std::string algorithm, word;
  line >> algorithm >> word;
  std::string sign;
  // The digest covers the Base64 text itself, not the bytes it decodes to. Hashing the decoded
  // bytes would give a sign that matches no received key.
  MD5HexOfString(word.c_str(), sign);
  return {ReadWholeFile(path), sign};
}

// Records the fleet tree logger's lines.
class RecordingAppender : public CAppenderSkeleton {
 public:
  RecordingAppender() : CAppenderSkeleton("TreeImportTest", LOG_LEVEL_TRACE, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "RecordingAppender"; }
  // Strips line ends of either kind, so that the stored text is the message alone, and stores -1
  // as the level when there is no event to take it from.
  void Write(const std::string& text, CLoggingEvent* event) override {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.emplace_back(event != nullptr ? event->level : -1, line);
  }
  // Level and text in the order written. The appender outlives each test, so SetUp empties this
  // list, and a test that wants to judge one load by itself clears it again just before that load.
  std::vector<std::pair<int, std::string>> lines;
};

// Fixture with two lifetimes. The environment, the logger's appender, the key tools and the test
// server are made once for the suite; the frame, the tree and the recorded boxes and commands are
// new for each test. The tree reaches the fixture through the clock, message box and menu
// callbacks, which all capture this, so the tree has to be gone before the fixture is.
class TreeImportGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
    s_env = new test_support::ScopedTestEnvironment("harbix-treeimport");
    s_env->UseRegistry();
    s_env->UseTemp();
    s_env->SetEnv("XDG_DATA_HOME", s_env->MakeFolder("data"));
    std::string error;
    // A failure here does not fail the suite. The result and its reason are kept, and the test
    // that needs converted keys skips itself with that reason.
    s_toolsReady = ExtractEmbeddedTools(nullptr, 0, 0, 0, 0, RES_TOOL_KEYGEN, 0, RES_KEY_PRIVKEY, RES_KEY_PRIVKEY2, 0,
                                        0, 0, RES_TOOL_PUBKEY, &error) != FALSE;
    s_toolsProblem = error;
    CLogger* log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.TreeGroupTerm");
    // The tests look for detailed progress lines as well as errors, so the logger has to let every
    // level through.
    log->SetLevel(LOG_LEVEL_TRACE);
    // A function-local static: the appender is created and started once per process, even if the
    // suite is set up again.
    static RecordingAppender* const appender = [] {
      auto* a = new RecordingAppender();  // lives as long as the logger
      std::string problem;
      a->Start(problem);
      return a;
    }();
    // s_appender is not reset when the suite ends, so a repeated set-up finds it set and does not
    // add the same appender twice. Added twice, it would record each line double.
    if (s_appender == nullptr) log->AddAppender(appender);
    s_appender = appender;
    s_server = fleet_test::StartSuiteFleetServer("harbix-treeimport-server", s_serverFolder);
  }
  static void TearDownTestSuite() {
    fleet_test::StopSuiteFleetServer(s_server, s_serverFolder);
    delete s_env;
    s_env = nullptr;
  }

  void SetUp() override {
    // The skip returns from SetUp at once and the test body does not run. frame_ is still null
    // then, which TearDown allows for.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // Captions, boxes and log lines are compared with English text, so the language must be set
    // before the tree is built.
    SetInterfaceLanguage(kLanguageEnglish);
    s_appender->lines.clear();
    {
      // The received keys are one list for the whole process. Keys left by an earlier test would
      // upset the exact counts checked later. The inner scope releases the lock before the rest of
      // the set-up.
      CReceivedSSHKeys& received = GetReceivedSSHKeys();
      std::lock_guard<std::mutex> hold(received.lock);
      received.keys.clear();
    }
    // No earlier test's proxy or gateway reaches this one's connections.
    SetSSHAndVNCProxies(0, "", "", "", "", "", "");
    SetConsoleGateway("", "");
    // Saving the reply to a file is off unless a test turns it on; the setting would otherwise
    // carry over from a test that stopped early.
    CRegistrySettings::SetUserSaveToFileJSonResponse(0);
    frame_ = new wxFrame(nullptr, wxID_ANY, "Import", wxDefaultPosition, wxSize(520, 560));
    auto* panel = new wxPanel(frame_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    tree_ = new CTreeCtrlGroupTerm(panel, 1000, wxDefaultPosition, wxSize(500, 540));
    sizer->Add(tree_, 1, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    now_ = HeartbeatSeconds(kNowText);
    // The clock doubles as a hook into a running import. Each time the tree asks for the time, the
    // terminals present are counted, and once the threshold is reached the cancel flag is set, as
    // if the user had cancelled in the middle of the walk. With a threshold of 0 it is a plain
    // fixed clock.
    tree_->SetClock([this] {
      if (cancelWhenTerminals_ > 0 && CountTerminalObjects() >= cancelWhenTerminals_) tree_->m_loadCancel = 1;
      return now_;
    });
    // Replaces the modal box, which would block with nobody to close it. Caption and text are
    // joined as "Error: ..." so that one comparison covers both.
    tree_->SetMessageBox([this](const std::string& text, const std::string& caption, long style) {
      messages_.push_back(caption + ": " + text);
      styles_.push_back(style);
    });
    tree_->SetMainWindow(frame_);
    // Bound without an id, so it records every menu command that reaches the frame. A posted
    // command arrives once events are pumped, not while the import is still running.
    frame_->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { commands_.push_back(event.GetId()); });
    CStringArray roots;
    tree_->Init(0, 1, roots, "Default group", "warning");
    // 0 switches the age filter off, so no terminal is left out for an old heart-beat unless a
    // test sets a limit.
    tree_->SetHideOlderThan(0);
    frame_->Show();
    Pump();
  }
  void TearDown() override {
    // wxWidgets defers the deletion of a top-level window until the event loop is idle. The Pump
    // after it lets the frame and the tree really go while the fixture their callbacks point to
    // still exists.
    if (frame_ != nullptr) frame_->Destroy();
    Pump();
  }

  // Parses the text, imports it and delivers the events the import posted, so callers can check
  // commands_ right away. TRUE does not mean a complete load: a cancelled walk and one stopped by
  // a bad record return TRUE as well. FALSE is the answer to a document without data and to a
  // server version the console is too old for.
  BOOL Import(const std::string& text, BOOL initialLoad, DWORD selectedId = 0, int selectedKind = 0) {
    CJSonItem document(text.c_str());
    // Catches a mistake in the test's own JSON, and prints the text, before it can look like a
    // fault of the import.
    EXPECT_NE(document.GetItem(), nullptr) << text;
    std::string version;
    const BOOL result = tree_->ImportJsonTree(document, &version, selectedId, selectedKind, initialLoad);
    Pump(3);
    return result;
  }

  // Counts objects, not tree items, so it also shows an object left behind after its item was
  // removed. The clock callback uses it while an import is under way.
  int CountTerminalObjects() const {
    int count = 0;
    for (CConfigurationObject* object : tree_->Objects().Objects()) count += object->IsTerminal() ? 1 : 0;
    return count;
  }
  // The captions under Home, sorted.
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    const wxTreeItemId home = tree_->GetHomeItem();
    // No Home also gives an empty list, so a test that expects Home to survive must check for the
    // item separately.
    if (!home.IsOk()) return out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree_->GetFirstChild(home, cookie); c.IsOk(); c = tree_->GetNextChild(home, cookie))
      out.push_back(tree_->GetItemText(c).utf8_string());
    // Plain byte order, so the expected lists do not follow the numbers: "Kiosk-1 [R]" comes
    // before "Kiosk-12 [R]" because a space sorts before '2', and both come before "Kiosk-2 [R]".
    std::sort(out.begin(), out.end());
    return out;
  }
  // The cast gives null when the item's object is not a terminal, hence the null checks in tests
  // before the result is used at length.
  CConfigurationTerminal* TerminalNamed(const std::string& name) const {
    const wxTreeItemId item = tree_->FindTerminalByName(name);
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  // Finds the part anywhere in any line recorded since the last clear. A check that a secret is
  // absent therefore covers every load since then, not just the latest.
  bool Logged(const std::string& part) const {
    return std::any_of(s_appender->lines.begin(), s_appender->lines.end(),
                       [&](const auto& line) { return line.second.find(part) != std::string::npos; });
  }
  std::string AllLog() const {
    std::string all;
    for (const auto& line : s_appender->lines) all += line.second + "\n";
    return all;
  }
  int CommandCount(int id) const { return static_cast<int>(std::count(commands_.begin(), commands_.end(), id)); }

  // Three groups (one inside another) with four terminals.
  static Document ThreeGroups() {
    Document doc;
    const std::string floor = GroupJson(11, "Floor 1", {TerminalJson({12, 11, "Kiosk-12"})});
    doc.groups = {
        GroupJson(10, "Site A", {TerminalJson({1, 10, "Kiosk-1"}), TerminalJson({2, 10, "Kiosk-2"})}, {floor}),
        GroupJson(20, "Site B", {TerminalJson({3, 20, "Kiosk-3"})})};
    // Set by hand to match the groups above: two terminals in Site A, one in Floor 1 and one in
    // Site B. Adding or removing a terminal there means changing this number too.
    doc.recurseTerminals = 4;
    return doc;
  }

  static test_support::ScopedTestEnvironment* s_env;
  static RecordingAppender* s_appender;
  static bool s_toolsReady;
  static std::string s_toolsProblem;
  // Shared by the suite. A test that needs it must ask Started() first and skip when the server
  // could not be brought up.
  static FleetServerPeer* s_server;
  static std::string s_serverFolder;
  wxFrame* frame_ = nullptr;
  CTreeCtrlGroupTerm* tree_ = nullptr;
  DWORD now_ = 0;
  // Number of terminal objects at which the clock callback sets the cancel flag; 0 turns that off.
  int cancelWhenTerminals_ = 0;
  std::vector<std::string> messages_;
  // Filled together with messages_, but tests that clear messages_ between loads leave this list
  // alone. The indexes then no longer match, so use back() for the latest box.
  std::vector<long> styles_;
  std::vector<int> commands_;
};

test_support::ScopedTestEnvironment* TreeImportGui::s_env = nullptr;
RecordingAppender* TreeImportGui::s_appender = nullptr;
bool TreeImportGui::s_toolsReady = false;
std::string TreeImportGui::s_toolsProblem;
FleetServerPeer* TreeImportGui::s_server = nullptr;
std::string TreeImportGui::s_serverFolder;

// Checks the whole path of a first load: the server's parameters reach the tree, the Home group
// and the proxy settings, and the nested groups are flattened into one list of terminals under
// Home.
TEST_F(TreeImportGui, InitialLoadBuildsHomeWithEveryTerminalAndTakesTheServerParameters) {
  Document doc = ThreeGroups();
  // This text is pasted in front of other members of the document, so it must end with a comma. It
  // mixes numbers sent as strings, such as the ports, with real numbers, such as the proxy type.
  doc.extra =
      "\"RemoteControlWarningMessage\":\"Be careful\",\"QelTermVNCProxyHost\":\"127.0.0.1\","
      "\"QelTermVNCProxyPort\":\"5500\",\"QelTermSSHProxyType\":5,\"QelTermSSHProxyHost\":\"127.0.0.1\","
      "\"QelTermSSHProxyUser\":\"proxyuser\",\"HarbixGatewayHostName\":\"127.0.0.1\","
      "\"HarbixGatewayInternalPort\":\"8443\",\"TermUpTimeOut\":30,\"HomeTitle\":\"Fleet\","
      "\"HomeUpdateTimeRange\":\"08:00-12:00\",\"HomeUpdateMaxTerminal\":30,\"HomeUpdateMaxBandwidth\":7,"
      "\"HomeRootPassword\":\"homesecret\",";
  // A proxy port the document does not send stays as it was.
  SetSSHAndVNCProxies(1, "old", "3128", "olduser", "oldpassword", "", "");
  // An absent port keeps its old value while an absent password is emptied: with the settings just
  // made, the port must stay "3128" and "oldpassword" must disappear.
  ASSERT_TRUE(Import(doc.Text(), TRUE));

  EXPECT_TRUE(messages_.empty()) << messages_[0];
  EXPECT_EQ(tree_->m_serverProductVersion, "3.3.0001");
  EXPECT_EQ(tree_->GetRemoteControlWarning(), "Be careful");
  EXPECT_EQ(tree_->GetHeartbeatAgeLimit(), 30);
  // Groups get no item of their own. Kiosk-12 sits two levels down in the document, inside Floor
  // 1, and still appears beside the others.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Kiosk-1 [R]", "Kiosk-12 [R]", "Kiosk-2 [R]", "Kiosk-3 [R]"}));
  EXPECT_EQ(tree_->GetItemText(tree_->GetHomeItem()).utf8_string(), FleetHomeCaption("Fleet", false, 4));
  auto* home = dynamic_cast<CConfigurationGroup*>(tree_->GetItemObject(tree_->GetHomeItem()));
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->m_updateTimeRange, "08:00-12:00");
  EXPECT_EQ(home->m_updateMaxTerminals, 30u);
  EXPECT_EQ(home->m_updateMaxBandwidth, 7u);
  EXPECT_TRUE(tree_->IsDefaultGroupItem(tree_->GetHomeItem()));
  // Every terminal is a Linux terminal directly under Home, counted up.
  CConfigurationTerminal* kiosk = TerminalNamed("Kiosk-12");
  ASSERT_NE(kiosk, nullptr);
  EXPECT_EQ(kiosk->GetType(), static_cast<DWORD>(CONFIG_TYPE_TERMINAL_LINUX));
  EXPECT_EQ(tree_->GetItemParent(tree_->FindTerminalByName("Kiosk-12")), tree_->GetHomeItem());
  EXPECT_TRUE(kiosk->HasStatusBit(STATUS_BIT_UP));  // two minutes old within 30

  const CSSHProxySettings proxies = GetSSHProxySettings();
  EXPECT_EQ(proxies.sshProxyType, 5);
  EXPECT_EQ(proxies.sshProxyHost, "127.0.0.1");
  EXPECT_EQ(proxies.sshProxyPort, "3128");
  EXPECT_EQ(proxies.sshProxyUser, "proxyuser");
  EXPECT_EQ(proxies.sshProxyPassword, "");  // absent: empty
  EXPECT_EQ(proxies.vncProxyHost, "127.0.0.1");
  EXPECT_EQ(proxies.vncProxyPort, "5500");
  EXPECT_EQ(proxies.gatewayHost, "127.0.0.1");
  EXPECT_EQ(proxies.gatewayPort, "8443");

  EXPECT_TRUE(Logged(" Remote control warning message: 'Be careful'"));
  EXPECT_TRUE(Logged("Proxy param:QelTermSSHProxyType, value:5"));
  EXPECT_TRUE(Logged("Proxy param:QelTermSSHProxyUser, value:proxyuser"));
  EXPECT_TRUE(Logged("Home param:HomeUpdateMaxTerminal, value:30"));
  // The log gives a secret's length in place of its text: "homesecret" has 10 characters.
  EXPECT_TRUE(Logged("Home param:HomeRootPassword, value:[set, 10 characters]"));
  EXPECT_TRUE(Logged("Loading group 'Site A' [GroupId:10]..."));
  // The indent grows with the depth of the group: none for Site A, three spaces for Floor 1 inside
  // it.
  EXPECT_TRUE(Logged("   Loading group 'Floor 1' [GroupId:11]..."));
  // The nested group counts as well: Site A, Floor 1 and Site B make 3.
  EXPECT_TRUE(Logged("4 terminal(s), 0 template(s), 3 group(s), 0 sshkey(s) processed in "));
  EXPECT_TRUE(Logged("End of loading JSon tree[initialload:1]: "));
  EXPECT_FALSE(Logged("homesecret"));
  EXPECT_FALSE(Logged("rootsecret"));
  EXPECT_EQ(CommandCount(kExitCommand), 0);
  gui_test::SaveScreenshot(frame_, "treeimport");
}

TEST_F(TreeImportGui, ProxyPasswordIsDecodedAndNeverLogged) {
  Document doc = ThreeGroups();
  doc.extra = "\"QelTermSSHProxyPwd\":\"plainproxysecret\",\"TermUpTimeOut\":0,\"HomeTitle\":\"\",";
  // A value that neither the document nor the default uses, so the 15 checked below can only have
  // been set by the import.
  tree_->SetHeartbeatAgeLimit(99);
  ASSERT_TRUE(Import(doc.Text(), TRUE));
  EXPECT_EQ(GetSSHProxySettings().sshProxyPassword, "plainproxysecret");
  EXPECT_TRUE(Logged("Proxy param:QelTermSSHProxyPwd, value:[set, 16 characters]"));
  EXPECT_FALSE(Logged("plainproxysecret"));
  // A limit of 0 and an empty title count as not given: the limit becomes 15 and the name becomes
  // "Home".
  EXPECT_EQ(tree_->GetHeartbeatAgeLimit(), 15);
  EXPECT_EQ(tree_->GetHomeName(), "Home");

  // The stored-value form is decoded; the log shows neither form.
  const std::string crypted = EncodeCryptedString("cryptedsecret");
  doc.extra = "\"QelTermSSHProxyUser\":" + Quoted(EncodeCryptedString("cryptuser")) +
              ",\"QelTermSSHProxyPwd\":" + Quoted(crypted) + ",";
  // Starts the log afresh, so that the two absence checks below judge the encoded form alone.
  s_appender->lines.clear();
  // Not an initial load, which shows that the proxy settings are taken from later documents too.
  ASSERT_TRUE(Import(doc.Text(), FALSE));
  EXPECT_EQ(GetSSHProxySettings().sshProxyUser, "cryptuser");
  EXPECT_EQ(GetSSHProxySettings().sshProxyPassword, "cryptedsecret");
  EXPECT_FALSE(Logged("cryptedsecret"));
  EXPECT_FALSE(Logged(crypted));
}

TEST_F(TreeImportGui, LaterLoadUpdatesInPlaceAddsNewAndRemovesWhatIsGone) {
  ASSERT_TRUE(Import(ThreeGroups().Text(), TRUE));
  // Kept to compare identity later. Deleting and re-adding the terminal would give the same
  // caption but another item, and would lose the user's place in the tree.
  const wxTreeItemId oneBefore = tree_->FindTerminalByName("Kiosk-1");
  const wxTreeItemId homeBefore = tree_->GetHomeItem();
  ASSERT_TRUE(oneBefore.IsOk());
  const int liveBefore = GetLiveTerminalObjectCount();

  Document later;
  later.groups = {GroupJson(10, "Site A",
                            {TerminalJson({1, 10, "Kiosk-1", kFreshBeat, "", "10.0.0.101"}),
                             TerminalJson({2, 10, "Kiosk-2"}), TerminalJson({5, 10, "Kiosk-5"})}),
                  GroupJson(20, "Site B", {})};
  later.recurseTerminals = 3;
  // The last two arguments name the selection to restore by id and kind. Terminal 2 is Kiosk-2,
  // whose caption is checked on the selected item below.
  ASSERT_TRUE(Import(later.Text(), FALSE, 2, kSelectedTerminalLinux));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Kiosk-1 [R]", "Kiosk-2 [R]", "Kiosk-5 [R]"}));
  EXPECT_EQ(tree_->GetHomeItem(), homeBefore);
  // The same item and object, its address updated.
  EXPECT_EQ(tree_->FindTerminalByName("Kiosk-1"), oneBefore);
  EXPECT_EQ(TerminalNamed("Kiosk-1")->GetIPAddress(), "10.0.0.101");
  EXPECT_FALSE(tree_->FindTerminalByName("Kiosk-3").IsOk());
  EXPECT_FALSE(tree_->FindTerminalByName("Kiosk-12").IsOk());
  EXPECT_EQ(tree_->GetItemText(tree_->GetSelection()).utf8_string(), "Kiosk-2 [R]");
  // Four terminals before, less Kiosk-3 and Kiosk-12, plus the new Kiosk-5, makes three. A removed
  // object that was not freed would show up here.
  EXPECT_EQ(GetLiveTerminalObjectCount(), liveBefore - 1);
  EXPECT_EQ(tree_->GetItemText(tree_->GetHomeItem()).utf8_string(), FleetHomeCaption("Home", false, 3));
  EXPECT_TRUE(Logged("End of loading JSon tree[initialload:0]: "));
}

TEST_F(TreeImportGui, GroupsHoldingTemplatesDoNotStopTheWalk) {
  ASSERT_TRUE(Import(ThreeGroups().Text(), TRUE));
  // The baseline for the leak check at the end. Templates are built from the document but get no
  // item, so nothing in the tree would free them later.
  const int templatesBefore = GetLiveTemplateObjectCount();
  Document doc;
  doc.groups = {GroupJson(10, "Site A", {TerminalJson({1, 10, "Kiosk-1"})}, {},
                          {TemplateJson(3, 10, "Kiosk"), TemplateJson(4, 10, "Office")}),
                GroupJson(20, "Site B", {TerminalJson({3, 20, "Kiosk-3"})}, {}, {TemplateJson(5, 20, "Lab")})};
  ASSERT_TRUE(Import(doc.Text(), FALSE));
  // No error box; the terminals of the group after the templates stay.
  EXPECT_TRUE(messages_.empty()) << messages_[0];
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Kiosk-1 [R]", "Kiosk-3 [R]"}));
  EXPECT_TRUE(Logged("   Unable to add template 'Kiosk'"));
  EXPECT_TRUE(Logged("   Unable to add template 'Lab'"));
  // The template count covers those added to the tree, so it stays 0 although the document holds
  // three.
  EXPECT_TRUE(Logged("2 terminal(s), 0 template(s), 2 group(s), 0 sshkey(s) processed in "));
  EXPECT_EQ(GetLiveTemplateObjectCount(), templatesBefore);  // every template object freed
}

TEST_F(TreeImportGui, BadRecordsStopTheWalkWithOneBox) {
  ASSERT_TRUE(Import(ThreeGroups().Text(), TRUE));
  Document doc;
  // Complete but for "templateid", so the walk gets as far as naming the terminal in its log line.
  const std::string badTerminal = "{\"terminalid\":7,\"groupid\":10}";
  doc.groups = {GroupJson(10, "Site A", {TerminalJson({1, 10, "Kiosk-1"}), badTerminal}),
                GroupJson(20, "Site B", {TerminalJson({3, 20, "Kiosk-3"})})};
  // The walk stops at the bad record, yet the load still finishes with TRUE: Kiosk-1, read before
  // it, is kept, and terminals not reached are removed.
  ASSERT_TRUE(Import(doc.Text(), FALSE));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Error: Error while loading groups");
  EXPECT_TRUE(Logged("Bad format in JSon stream. Unable to find attribute 'templateid' for terminal[id:7]."));
  // Site B was not visited: its terminal went with the unseen.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Kiosk-1 [R]"}));

  messages_.clear();
  doc.groups = {"{\"groupid\":10,\"name\":\"No parent\"}"};
  ASSERT_TRUE(Import(doc.Text(), FALSE));
  // A bad group shows its own box and then the general one. A bad terminal, as above, puts its
  // detail in the log and shows the general box alone.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0],
            "Error: Bad format in JSon stream. Unable to find attribute 'parentgroupid' for group[id:10].");
  EXPECT_EQ(messages_[1], "Error: Error while loading groups");
}

TEST_F(TreeImportGui, DocumentWithoutHomeOrGroupsEmptiesALaterLoad) {
  // Variant 0 has neither Home nor groups; variant 1 has Home but no groups. Each round refills
  // the tree first, so that there is something to remove.
  for (int variant = 0; variant < 2; ++variant) {
    ASSERT_TRUE(Import(ThreeGroups().Text(), TRUE));
    ASSERT_EQ(Captions().size(), 4u);
    Document empty;
    empty.withHome = variant == 1;
    empty.withGroups = false;
    ASSERT_TRUE(Import(empty.Text(), FALSE)) << variant;
    EXPECT_TRUE(Captions().empty()) << variant;
    // The Home item stays even when the document does not mention Home.
    EXPECT_TRUE(tree_->GetHomeItem().IsOk());
    EXPECT_EQ(CountTerminalObjects(), 0);
  }
  // No data at all: nothing changes.
  ASSERT_TRUE(Import(ThreeGroups().Text(), TRUE));
  s_appender->lines.clear();
  // Without data the import returns before touching the tree. Treating this like an empty document
  // would wipe the fleet on a faulty reply.
  EXPECT_FALSE(Import("{\"other\":1}", FALSE));
  EXPECT_FALSE(Import("{\"data\":null}", FALSE));
  EXPECT_TRUE(Logged("Empty data in response"));
  EXPECT_EQ(Captions().size(), 4u);
}

TEST_F(TreeImportGui, HeartbeatFilterLeavesOldTerminalsOut) {
  Document doc;
  doc.groups = {
      GroupJson(10, "Site A", {TerminalJson({1, 10, "Fresh"}), TerminalJson({2, 10, "Old", "2024/05/01 10:00:00"})})};
  tree_->SetHideOlderThan(0);
  ASSERT_TRUE(Import(doc.Text(), TRUE));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Fresh [R]", "Old [R]"}));

  // Old is three days behind the fixed clock and falls outside this limit, while Fresh stays. The
  // item from the first load must be taken away, not just left without an update.
  tree_->SetHideOlderThan(2);
  ASSERT_TRUE(Import(doc.Text(), FALSE));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Fresh [R]"}));
  EXPECT_TRUE(
      Logged("   Terminal 'net-Old' [TerminalId:2,GroupId:10,TermFW:fw-v2.1] won't be displayed as HeartBeat "
             "time is over..."));
  // The log is not cleared between the two loads, so a line from either of them satisfies this
  // check.
  EXPECT_TRUE(Logged("   Terminal 'net-Old' [TerminalId:2,GroupId:10,TermFW:fw-v2.1] in 'Home"));
}

TEST_F(TreeImportGui, CancelStopsTheWalkRemovesTheUnvisitedAndPostsTheExit) {
  ASSERT_TRUE(Import(ThreeGroups().Text(), TRUE));
  ASSERT_EQ(Captions().size(), 4u);
  // The exit asks for the cancel once two terminals are in the tree.
  cancelWhenTerminals_ = 2;
  Document doc = ThreeGroups();
  tree_->m_loadCancel = 0;
  EXPECT_TRUE(Import(doc.Text(), TRUE));
  // The import leaves the flag set, so whoever starts the next load has to reset it.
  EXPECT_EQ(tree_->m_loadCancel, 1);
  EXPECT_TRUE(Logged("Load cancelled."));
  EXPECT_EQ(CommandCount(kExitCommand), 1);
  // No exact count: the walk ends where the import next looks at the flag, which depends on when
  // it asks the clock.
  EXPECT_LT(Captions().size(), 4u);
  EXPECT_TRUE(messages_.empty());

  // A later load cancelled at once removes every terminal it did not visit.
  cancelWhenTerminals_ = 0;
  // Set before the load starts, so no terminal is visited and the clean-up takes all that are
  // left.
  tree_->m_loadCancel = 1;
  EXPECT_TRUE(Import(ThreeGroups().Text(), FALSE));
  EXPECT_TRUE(Captions().empty());
  // The exit of the first cancelled load is still in the list; this load adds the second.
  EXPECT_EQ(CommandCount(kExitCommand), 2);
  tree_->m_loadCancel = 0;
}

TEST_F(TreeImportGui, OutdatedConsoleShowsTheBoxPostsTheExitAndLeavesTheTree) {
  ASSERT_TRUE(Import(ThreeGroups().Text(), TRUE));
  const std::vector<std::string> before = Captions();
  // Refused versions: a higher minor, a higher major, an empty one and one without a minor part.
  // For the empty one the box reads "(3.3.0148 < )".
  for (const char* version : {"3.4", "5.2.1", "", "3"}) {
    messages_.clear();
    commands_.clear();
    Document doc;
    doc.version = version;
    EXPECT_FALSE(Import(doc.Text(), FALSE)) << version;
    ASSERT_EQ(messages_.size(), 1u) << version;
    EXPECT_EQ(messages_[0], std::string("Information: Your Harbix Client is outdated (3.3.0148 < ") + version +
                                ").\nPlease update it before using it with this version of Harbix Server");
    EXPECT_EQ(styles_.back(), static_cast<long>(wxICON_WARNING));
    EXPECT_EQ(CommandCount(kExitCommand), 1) << version;
    // The refused document holds no groups, so importing it by mistake would empty the tree and
    // fail here.
    EXPECT_EQ(Captions(), before);
  }
  // An older server is fine.
  Document older = ThreeGroups();
  older.version = "2.9";
  messages_.clear();
  EXPECT_TRUE(Import(older.Text(), FALSE));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(TreeImportGui, TerminalGetsTheKeyOfItsSecondSign) {
  // The import needs the extracted tools to convert the keys. Without them there is nothing to
  // check, so the test skips instead of failing.
  if (!s_toolsReady) GTEST_SKIP() << "key tools unavailable: " << s_toolsProblem;
  const Key first = MakeKey(s_env->MakeFolder("made-keys"), "first");
  const Key second = MakeKey(s_env->MakeFolder("made-keys"), "second");
  Document doc;
  // The third entry's sum does not match its bytes. It is refused with a log line but still
  // counted, so the log says 3 keys processed while the list of received keys holds 2.
  doc.keys = {KeyJson(first.bytes), KeyJson(second.bytes), KeyJson("not this", "00000000000000000000000000000000")};
  doc.groups = {
      GroupJson(10, "Site A",
                {TerminalJson({1, 10, "Keyed", kFreshBeat, "0123456789abcdef0123456789abcdef_" + second.sign}),
                 TerminalJson({2, 10, "Plain"})})};
  ASSERT_TRUE(Import(doc.Text(), TRUE));
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(Logged("Unable to SSH key (MD5 sums differs '00000000000000000000000000000000' != "));
  EXPECT_TRUE(Logged("0 template(s), 1 group(s), 3 sshkey(s) processed"));

  const std::string work = GetWorkDir();
  // The file name comes from the MD5 of the key's bytes, not from the name the server sent. The
  // same key therefore lands in the same file on each load, which the second import below relies
  // on.
  const std::string secondFile =
      work + "/_sk~" + GetMD5Hex(second.bytes.data(), static_cast<int>(second.bytes.size())) + ".ppk";
  // The converted key sits beside the original under the same name without its last four
  // characters, ".ppk".
  const std::string secondConverted = secondFile.substr(0, secondFile.size() - 4);
  CConfigurationTerminal* keyed = TerminalNamed("Keyed");
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->m_privateKeyFile, secondConverted);
  EXPECT_EQ(keyed->m_sessionKeyFile, secondFile);
  EXPECT_TRUE(TerminalNamed("Plain")->m_privateKeyFile.empty());
  EXPECT_TRUE(Logged("   'Keyed', setting SSH priv key file '" + secondConverted + "' [" + second.sign + "]..."));
  // lstat does not follow links, so a symbolic link in place of the file would fail the check for
  // a regular file. Both forms must be readable and writable by the owner alone.
  for (const std::string& file : {secondFile, secondConverted}) {
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0) << file;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
  EXPECT_EQ(ReadWholeFile(secondFile), second.bytes);
  {
    // The scope ends the lock before the next Import, which works on this same list; the mutex
    // cannot be taken twice by one thread.
    CReceivedSSHKeys& received = GetReceivedSSHKeys();
    std::lock_guard<std::mutex> hold(received.lock);
    ASSERT_EQ(received.keys.size(), 2u);
    EXPECT_EQ(received.keys[0].GetKeyMD5(), first.sign);
    EXPECT_EQ(received.keys[1].GetKeyMD5(), second.sign);
  }

  // The next load finds the same keys in their files: the list does not grow
  // and the files are not written again.
  struct stat before {};
  ASSERT_EQ(::stat(secondConverted.c_str(), &before), 0);
  ASSERT_TRUE(Import(doc.Text(), FALSE));
  struct stat after {};
  ASSERT_EQ(::stat(secondConverted.c_str(), &after), 0);
  // The inode would change if the file were replaced by a new one, and the modification time if it
  // were rewritten in place, so both are compared.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  CReceivedSSHKeys& received = GetReceivedSSHKeys();
  std::lock_guard<std::mutex> hold(received.lock);
  EXPECT_EQ(received.keys.size(), 2u);
}

TEST_F(TreeImportGui, SavedReplyHidesItsSecretsInThePrivateFolder) {
  CRegistrySettings::SetUserSaveToFileJSonResponse(1);
  Document doc = ThreeGroups();
  doc.keys = {KeyJson("key bytes that stay secret")};
  doc.extra = "\"QelTermSSHProxyPwd\":\"proxysecret\",\"HomeRootPassword\":\"homesecret\",";
  ASSERT_TRUE(Import(doc.Text(), TRUE));
  CRegistrySettings::SetUserSaveToFileJSonResponse(0);
  const std::string folder = std::string(std::getenv("TEMP")) + "/HarbixClientServer";
  const std::string file = folder + "/Client-Response-Content.json";
  const std::string text = ReadWholeFile(file);
  ASSERT_FALSE(text.empty());
  // Shows that the file holds the real document, so the absence checks below cannot pass on an
  // unrelated or cut-off file.
  EXPECT_NE(text.find("Kiosk-12"), std::string::npos);
  // 26 is the length of the literal. The key's bytes appear in the document in Base64, so that is
  // the form to look for.
  const std::string keyBase64 = Base64EncodeToString("key bytes that stay secret", 26);
  for (const std::string& secret :
       {std::string("proxysecret"), std::string("homesecret"), std::string("rootsecret"), keyBase64}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The stand-in fleet server's documents, fetched with the console's REST
// client over TLS.
TEST_F(TreeImportGui, StandInServerDocuments) {
  if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
  CRestSession session;
  fleet_test::UseFleetServer(session, *s_server);
  bool admin = false;
  std::string error;
  ASSERT_TRUE(RestLogin(session, nullptr, "admin", "s3cret:pw", admin, &error)) << error;
  // Gives the tree known content, so that a refused document can be shown to have left it
  // unchanged.
  ASSERT_TRUE(Import(ThreeGroups().Text(), TRUE));
  const std::vector<std::string> before = Captions();

  // The same document from a newer server: refused, the tree kept.
  CJSonItem reply;
  ASSERT_TRUE(RestGet(session, nullptr, kRestPathTree, reply, &error)) << error;
  std::string text = reply.Print();
  // The server's document is reused with its version text replaced, so the version is the sole
  // reason for the refusal. The 8 below is the length of "3.3.0100".
  const size_t at = text.find("3.3.0100");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 8, "5.2.1");
  {
    // A tree.json in the server's folder is served in place of its own document. The scope closes
    // and flushes the stream before the fetch.
    std::ofstream out(s_serverFolder + "/server/tree.json", std::ios::binary);
    out << text;
  }
  CJSonItem newer;
  ASSERT_TRUE(RestGet(session, nullptr, kRestPathTree, newer, &error)) << error;
  // Removed straight after the fetch, so that later requests get the server's own document again.
  std::remove((s_serverFolder + "/server/tree.json").c_str());
  std::string version;
  EXPECT_FALSE(tree_->ImportJsonTree(newer, &version, 0, 0, FALSE));
  Pump(3);
  // The server's version is reported even when the load is refused.
  EXPECT_EQ(version, "5.2.1");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("outdated (3.3.0148 < 5.2.1)"), std::string::npos);
  EXPECT_EQ(CommandCount(kExitCommand), 1);
  EXPECT_EQ(Captions(), before);

  // Its own document comes from a server of the console's version.
  messages_.clear();
  s_appender->lines.clear();
  // reply was parsed before the version was changed in a copy of its text, so it still holds
  // 3.3.0100.
  EXPECT_TRUE(tree_->ImportJsonTree(reply, &version, 0, 0, TRUE));
  Pump(3);
  EXPECT_EQ(version, "3.3.0100");
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Kiosk-12 [A:Kiosk] [R]", "Kiosk-13 [A:Kiosk] [R]"}));
  EXPECT_EQ(tree_->GetHomeName(), "Fleet");
  EXPECT_EQ(tree_->GetRemoteControlWarning(), "Be careful");
  EXPECT_EQ(GetSSHProxySettings().gatewayHost, "gw.example");
  EXPECT_EQ(GetSSHProxySettings().sshProxyPassword, "proxysecret");
  // Its two keys are no real keys; the template gets no item.
  EXPECT_TRUE(Logged("Unable to SSH key ("));
  EXPECT_TRUE(Logged("Unable to add template 'Kiosk'"));
  EXPECT_TRUE(Logged("2 terminal(s), 0 template(s), 2 group(s), 2 sshkey(s) processed"));
  EXPECT_FALSE(Logged("proxysecret"));
  EXPECT_FALSE(Logged("homepw"));
  // The gateway setting is process-wide and this document set one; clear it for whatever runs next
  // in the process.
  SetConsoleGateway("", "");
}

// A reload that removes a terminal an operation runs on: the item goes at
// once, the object only once the worker ended; the worker's finished notice
// still arrives; the ping list lets go of the terminal before anything is
// freed.
TEST_F(TreeImportGui, ReloadKeepsATerminalItsWorkerStillUses) {
  // A peer that takes the connection and never speaks: the operation waits
  // in its SSH handshake until the peer goes.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is 0 here, so the system picks a free one; getsockname then reads which, and the
  // document gets it as text.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // accept is not called. The system completes the TCP connection from the backlog, so the
  // operation connects and then waits for an SSH greeting that does not come.
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));

  Document doc;
  // An empty gateway and proxy type 0 make the operation connect straight to the listener.
  doc.extra = "\"HarbixGatewayHostName\":\"\",\"QelTermSSHProxyType\":0,";
  doc.groups = {GroupJson(10, "Site A",
                          {TerminalJson({1, 10, "Busy", kFreshBeat, "", "127.0.0.1", port}),
                           TerminalJson({2, 10, "Idle", kFreshBeat, "", "127.0.0.1", port})})};
  ASSERT_TRUE(Import(doc.Text(), TRUE));
  CConfigurationTerminal* busy = TerminalNamed("Busy");
  CConfigurationTerminal* idle = TerminalNamed("Idle");
  ASSERT_NE(busy, nullptr);
  ASSERT_NE(idle, nullptr);

  // What the main window does with removed objects: the ping list first.
  CPingTerminalList ping;
  // Rebuilds the ping list from the objects the tree holds at that moment. Called from the removal
  // hook, it drops the removed terminals while their objects still exist.
  auto refreshPing = [&] {
    std::vector<CPingTerminalList::Terminal> terminals;
    for (CConfigurationObject* object : tree_->Objects().Objects())
      if (object->IsTerminal()) terminals.push_back({static_cast<CConfigurationTerminal*>(object), object->m_treeItem});
    ping.Set(terminals);
  };
  refreshPing();
  // A copy of the entries as a ping round would hold them, used later to show that old entries no
  // longer lead to a terminal.
  const CTerminalPingArray pingBefore = ping.BuildPingList();
  ASSERT_EQ(pingBefore.size(), 2u);
  std::vector<std::string> removedNames;
  // The hook runs before the removed objects are freed, so their names can still be read. It
  // captures locals of this test by reference and must be taken off before they go.
  tree_->SetObjectsRemovedHook([&](const std::vector<CConfigurationObject*>& removed) {
    for (CConfigurationObject* object : removed) removedNames.push_back(object->GetName());
    refreshPing();
  });

  ops_test::CRecordingWindow window;
  auto host = std::make_unique<COperationsHost>(window);
  host->Attach(*busy);
  ASSERT_EQ(busy->StartExecCommandQuiet("true"), 1);
  // The reload has to meet a terminal that is really in use; were the operation already over, both
  // objects would go at once and the test would prove nothing.
  ASSERT_TRUE(busy->IsInUse());
  const int liveBefore = GetLiveTerminalObjectCount();

  // Both terminals leave the tree.
  Document empty;
  ASSERT_TRUE(Import(empty.Text(), FALSE));
  EXPECT_TRUE(Captions().empty());
  std::sort(removedNames.begin(), removedNames.end());
  EXPECT_EQ(removedNames, (std::vector<std::string>{"Busy", "Idle"}));
  EXPECT_TRUE(ping.BuildPingList().empty());
  // Each old entry must be turned down without the callback running, since the terminal behind it
  // may already be freed.
  for (const CTerminalPing& entry : pingBefore)
    EXPECT_FALSE(ping.WithTerminal(entry, [](CConfigurationTerminal&, std::uintptr_t) {}));
  // The idle one is gone; the busy one waits for its worker.
  EXPECT_EQ(tree_->GetRetiredObjectCount(), 1u);
  // Two terminals left the tree but just one object is gone: Idle. The pointer idle must not be
  // used from here on.
  EXPECT_EQ(GetLiveTerminalObjectCount(), liveBefore - 1);
  EXPECT_TRUE(Logged("Terminal 'Busy' left the tree while an operation runs on it"));

  // The peer goes: the worker fails, its notice arrives, then the object goes.
  ::close(listener);
  ASSERT_TRUE(window.WaitForFinished(1));
  const std::vector<OperationFinishedNotice> finished = window.Finished();
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_FALSE(finished[0].succeeded);
  EXPECT_NE(finished[0].terminal.find("Busy"), std::string::npos);
  // The retired object is freed from the event loop once its worker has ended, so events must be
  // pumped until the count reaches 0.
  ASSERT_TRUE(PumpUntil([&] { return tree_->GetRetiredObjectCount() == 0; }));
  EXPECT_EQ(GetLiveTerminalObjectCount(), liveBefore - 2);
  tree_->SetObjectsRemovedHook(nullptr);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
