// The console's main window and its fleet tree's loads under Xvfb: the
// standalone window loads the fleet saved at the last exit and the virtual
// terminals of the command line once at set-up; in client-server mode the
// window knows while a background load runs and keeps its timer off the
// tree meanwhile. Message boxes go to a recorder, so nothing waits.
#include <gtest/gtest.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "commonlib/base/errortext.h"
#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "commonlib/serveraddress.h"
#include "console/app/appglobals.h"
#include "console/app/mainwindow.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/questionbox.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "net/restsession.h"
#include "tests/console/app/fleetmap_test_util.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

using gui_test::Pump;
using gui_test::PumpUntil;
using label_text::Label;

constexpr char kTitle[] = "Harbix - QelTerm configuration [tree load test]";

class MainWindowTreeLoadGui : public MainWindowTestBase {
 protected:
  MainWindowTreeLoadGui() : MainWindowTestBase("harbix-window-treeload") {}
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    RegistryFolderTest::SetUp();
    ResetConsoleGlobals();
    SetClientServerMode(false);
    // The start-up's discovery requests stay on loopback, on a port nobody answers.
    Env().SetEnv("HARBIX_DISCOVER_TARGET", "127.0.0.1:9");
    for (const char* name : {"CD", "CDREL", "TERM_INDEX"}) Env().UnsetEnv(name);
  }
  void TearDown() override {
    MainWindowTestBase::TearDown();
    g_bClientServerMode = 0;
    SetClientServerMode(false);
  }

  // The window of a standalone fleet with Shift and Ctrl held, its boxes
  // recorded and answered No.
  void StartWindowWithShiftAndCtrl() {
    CHarbixDlg::Options options;
    options.title = kTitle;
    options.noServerSessionWork = true;
    options.keyDown = [](int key) { return key == WXK_SHIFT || key == WXK_CONTROL; };
    RecordMessageBoxes(options);
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
  }

  void Open(const CStringArray& roots = {}) {
    CHarbixDlg::Options options;
    options.title = kTitle;
    options.virtualTermRoots = roots;
    options.noServerSessionWork = true;
    // Every message box is answered No: answers_ stays empty.
    RecordMessageBoxes(options);
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
  }

  std::vector<std::string> TerminalNames() const {
    std::vector<std::string> names;
    CTreeCtrlGroupTerm* tree = window_->Tree();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(tree->GetHomeItem(), cookie); c.IsOk();
         c = tree->GetNextChild(tree->GetHomeItem(), cookie))
      names.push_back(tree->GetItemObject(c)->GetName());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(MainWindowTreeLoadGui, StandaloneSetUpLoadsTheFleetMapAndTheVirtualTerminals) {
  {
    CRegistry map(HKEY_CURRENT_USER, kConfigMapKey);
    ASSERT_TRUE(map.Open(TRUE));
    map.SetValue("HomeTitle", std::string("Shops"));
    CRegistry terminal(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\Shop\\00:1A:2B:00:00:01").c_str());
    ASSERT_TRUE(terminal.Open(TRUE));
    terminal.SetValue("TerminalTitle", std::string("Kiosk-1"));
    terminal.SetValue("TerminalIPAddr", std::string("10.0.0.1"));
    terminal.SetValue("TerminalPort", static_cast<DWORD>(22));
    terminal.SetValue("TerminalType", static_cast<DWORD>(5001));
  }
  Env().MakeFolder("vt");
  Write("vt/terminal_ident.txt",
        "[Terminal]\ntitle=Virtual %TERM_INDEX%\nplatform=linux\ntype=27\nmac_addr=00:AA:00:00:00:01\n"
        "ip_addr=10.0.0.9\nip_netmask=255.255.255.0\nos_version=5\nport=22\n");
  Open({At("vt")});
  EXPECT_EQ(TerminalNames(), (std::vector<std::string>{"Kiosk-1", "Virtual 01"}));
  EXPECT_EQ(window_->Tree()->GetHomeName(), "Shops");
  EXPECT_FALSE(window_->IsTreeLoadRunning());
  // The standalone window keeps its own title.
  EXPECT_EQ(window_->GetTitle().utf8_string(), kTitle);
  EXPECT_TRUE(messages_.empty());
}

// The window's tree load reads the map's terminals with the batch's reader:
// a value stored in another type than the map gives it (the port as the
// text "22", the name as a number) leaves its terminal out of the tree,
// and the box names the terminal, the value, the type found and the type
// expected; never a port of the text's bytes or a name of control bytes.
TEST_F(MainWindowTreeLoadGui, AValueOfAnotherTypeLeavesItsTerminalOutAndIsSaid) {
  const std::string shop = std::string(kConfigMapKey) + "\\Shop\\";
  ASSERT_TRUE(app_test::WriteMapTerminal("Shop", "00:1A:2B:00:00:01", "Kiosk-1", "10.0.0.1"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Shop", "00:1A:2B:00:00:02", "Kiosk-2", "10.0.0.2"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Shop", "00:1A:2B:00:00:03", "Kiosk-3", "10.0.0.3"));
  {
    CRegistry port(HKEY_CURRENT_USER, (shop + "00:1A:2B:00:00:02").c_str());
    ASSERT_TRUE(port.Open(FALSE));
    ASSERT_TRUE(port.SetValue("TerminalPort", std::string("22")));
    CRegistry title(HKEY_CURRENT_USER, (shop + "00:1A:2B:00:00:03").c_str());
    ASSERT_TRUE(title.Open(FALSE));
    ASSERT_TRUE(title.SetValue("TerminalTitle", static_cast<DWORD>(5)));
  }
  Open();
  EXPECT_EQ(TerminalNames(), std::vector<std::string>{"Kiosk-1"});
  const std::string said =
      "The terminal 'Kiosk-2 (00:1A:2B:00:00:02)' of the group 'Shop' cannot be loaded: its value 'TerminalPort' is "
      "of the type REG_SZ where REG_DWORD is expected\n"
      "The terminal '00:1A:2B:00:00:03' of the group 'Shop' cannot be loaded: its value 'TerminalTitle' is of the "
      "type REG_DWORD where REG_SZ is expected";
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
  EXPECT_NE(messages_[0].find(said), std::string::npos) << messages_[0];
}

// A value of its type that the terminal cannot have (an address with the
// space a pasted column leaves, a port beyond 16 bits) leaves its terminal
// out of the tree as the batch leaves it out, and the box names the value
// and what it holds: never a terminal at 0.0.0.0 or at the port's low bits.
// A key holding a terminal's values under a name that is no MAC address is
// such a terminal, never a group.
TEST_F(MainWindowTreeLoadGui, AValueOutsideItsFormLeavesItsTerminalOutAndIsSaid) {
  const std::string shop = std::string(kConfigMapKey) + "\\Shop\\";
  ASSERT_TRUE(app_test::WriteMapTerminal("Shop", "00:1A:2B:00:00:01", "Kiosk-1", "10.0.0.1"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Shop", "00-1A-2B-00-00-04", "Kiosk-4", "10.0.0.4"));
  ASSERT_TRUE(app_test::WriteMapTerminal("Shop", "00:1A:2B:00:00:02", "Kiosk-2", "10.0.0.2 "));
  ASSERT_TRUE(app_test::WriteMapTerminal("Shop", "00:1A:2B:00:00:03", "Kiosk-3", "10.0.0.3"));
  {
    CRegistry port(HKEY_CURRENT_USER, (shop + "00:1A:2B:00:00:03").c_str());
    ASSERT_TRUE(port.Open(FALSE));
    ASSERT_TRUE(port.SetValue("TerminalPort", static_cast<DWORD>(85636)));
  }
  Open();
  EXPECT_EQ(TerminalNames(), std::vector<std::string>{"Kiosk-1"});
  const std::string said =
      "The terminal 'Kiosk-4 (00-1A-2B-00-00-04)' of the group 'Shop' cannot be loaded: its key name "
      "'00-1A-2B-00-00-04' is no MAC address of six bytes (xx:xx:xx:xx:xx:xx)\n"
      "The terminal 'Kiosk-2 (00:1A:2B:00:00:02)' of the group 'Shop' cannot be loaded: its value 'TerminalIPAddr' "
      "holds '10.0.0.2 ', where a dotted IPv4 address (four numbers from 0 to 255, nothing else) is expected\n"
      "The terminal 'Kiosk-3 (00:1A:2B:00:00:03)' of the group 'Shop' cannot be loaded: its value 'TerminalPort' "
      "holds 85636, where a port from 1 to 65535 is expected";
  ASSERT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
  EXPECT_NE(messages_[0].find(said), std::string::npos) << messages_[0];
}

// A close that cannot be refused (a close request, the end of the session)
// with Shift and Ctrl held, the keys that write the tree back into the fleet
// map, while the first load has not filled the tree yet: the map stays as
// it was, its copy is not made. Once a load has ended, the same close
// writes the tree.
TEST_F(MainWindowTreeLoadGui, AForcedCloseDuringTheFirstLoadLeavesTheMapAsItWas) {
  constexpr int kTerminals = 30;
  {
    CRegistry map(HKEY_CURRENT_USER, kConfigMapKey);
    ASSERT_TRUE(map.Open(TRUE));
    ASSERT_TRUE(map.SetValue("HomeTitle", std::string("Shops")));
  }
  for (int i = 1; i <= kTerminals; ++i) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "00:1A:2B:00:00:%02X", i);
    ASSERT_TRUE(app_test::WriteMapTerminal(kConfigMapDefaultGroup, mac, "Kiosk-" + std::to_string(i),
                                           "10.0.0." + std::to_string(i)));
  }
  const auto mapTerminals = [](const char* top) {
    CStringArray groups, terminals, templates;
    EnumConfigMapKey(groups, terminals, templates, "", top);
    return terminals.size();
  };
  const auto saveExists = [] {
    CRegistry save(HKEY_CURRENT_USER, kConfigMapSaveKey, nullptr, KEY_READ);
    return save.Open(FALSE) != 0;
  };
  const auto options = [this] {
    CHarbixDlg::Options o;
    o.title = kTitle;
    o.noServerSessionWork = true;
    o.keyDown = [](int key) { return key == WXK_SHIFT || key == WXK_CONTROL; };
    RecordMessageBoxes(o);
    RecordEnd(o);
    return o;
  };

  window_ = new CHarbixDlg(options());
  ASSERT_TRUE(window_->OnInitDialog());
  // Nothing has run the events since the load started: it has not handed
  // the map over to the tree.
  ASSERT_TRUE(window_->IsTreeLoadRunning());
  window_->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_EQ(mapTerminals(kConfigMapDefaultGroup), static_cast<size_t>(kTerminals)) << "the map was rewritten";
  std::string title;
  CStringArray roots;
  ReadConfigMapHomeTitle(title, roots);
  EXPECT_EQ(title, "Shops");
  EXPECT_FALSE(saveExists()) << "the map was saved";

  // The load ends first: the close writes the tree it loaded.
  ended_ = false;
  ASSERT_NO_FATAL_FAILURE(StartWindow(options()));
  ASSERT_EQ(static_cast<int>(window_->Tree()->GetTerminalCount()), kTerminals);
  window_->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_TRUE(saveExists());
  EXPECT_EQ(mapTerminals(kConfigMapDefaultGroup), static_cast<size_t>(kTerminals));
}

// A folder for the registry store that belongs to the user 65534: a user
// store is private to its owner, so this process's reads and writes there
// are refused (error 5), as a user's are in another user's store. Empty
// when this process cannot give the folder away (not root).
std::string OthersStoreFolder(ScopedTestEnvironment& env) {
  const std::string folder = env.MakeFolder("others-store");
  if (chown(folder.c_str(), 65534, 65534) != 0) return std::string();
  return folder;
}

// The reason a store in such a folder is refused: access is denied, and the
// folder another user could have placed or changed is named.
std::string RefusedReason(const std::string& folder) {
  return FormatErrorText(ERROR_ACCESS_DENIED) +
         std::string(" The registry store is not used: another user could have placed or changed ") + folder + ".";
}

// A fleet map the store refuses is not an empty fleet: the window says so
// with the store's reason, in the interface's language.
TEST_F(MainWindowTreeLoadGui, AFleetMapTheStoreRefusesIsSaid) {
  const std::string others = OthersStoreFolder(Env());
  if (others.empty()) GTEST_SKIP() << "needs root to give the store's folder to another user (CI runs as root)";
  Env().SetEnv("HARBIX_REGISTRY_DIR", others);
  const std::string reason = RefusedReason(others);
  const struct {
    WORD language;
    std::string text;
  } cases[] = {
      {kLanguageEnglish, "The fleet map cannot be read: " + reason},
      {kLanguageFrench, "Le parc ne peut pas être lu : " + reason},
  };
  for (const auto& c : cases) {
    SetInterfaceLanguage(c.language);
    messages_.clear();
    ended_ = false;
    CHarbixDlg::Options options;
    options.title = kTitle;
    options.noServerSessionWork = true;
    RecordMessageBoxes(options);
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), Label(120) + ": " + c.text), 1)
        << ::testing::PrintToString(messages_);
    window_->Close(true);
    ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  }
  SetInterfaceLanguage(kLanguageEnglish);
}

// The user held Shift and Ctrl to keep the fleet, and the store refuses the
// save: a box says the fleet was not saved and why, in the interface's
// language; the map stays as it was.
TEST_F(MainWindowTreeLoadGui, AFleetSaveTheStoreRefusesIsSaid) {
  const std::string others = OthersStoreFolder(Env());
  if (others.empty()) GTEST_SKIP() << "needs root to give the store's folder to another user (CI runs as root)";
  const std::string own = std::getenv("HARBIX_REGISTRY_DIR");
  ASSERT_TRUE(app_test::WriteMapTerminal(kConfigMapDefaultGroup, "00:1A:2B:00:00:01", "Kiosk-1", "10.0.0.1"));
  const std::string reason = RefusedReason(others);
  const struct {
    WORD language;
    std::string text;
  } cases[] = {
      {kLanguageEnglish, "The fleet was not saved, the fleet map stays as it was: " + reason},
      {kLanguageFrench, "Le parc n'a pas été enregistré, le parc enregistré reste tel quel : " + reason},
  };
  for (const auto& c : cases) {
    SetInterfaceLanguage(c.language);
    Env().SetEnv("HARBIX_REGISTRY_DIR", own);
    messages_.clear();
    ended_ = false;
    ASSERT_NO_FATAL_FAILURE(StartWindowWithShiftAndCtrl());
    ASSERT_EQ(window_->Tree()->GetTerminalCount(), 1);
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    // From here on the store refuses every write, as a read-only one does.
    Env().SetEnv("HARBIX_REGISTRY_DIR", others);
    window_->Close(true);
    ASSERT_TRUE(PumpUntil([&] { return ended_; }));
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), Label(120) + ": " + c.text), 1)
        << ::testing::PrintToString(messages_);
  }
  SetInterfaceLanguage(kLanguageEnglish);
  Env().SetEnv("HARBIX_REGISTRY_DIR", own);
  CStringArray groups, terminals, templates;
  EnumConfigMapKey(groups, terminals, templates, "", kConfigMapDefaultGroup);
  EXPECT_EQ(terminals, (CStringArray{"00:1A:2B:00:00:01"}));
}

// Every key below `path` with its values, one line each, as the store hands
// them out (names read with room for the longest).
void DumpMap(const std::string& path, std::vector<std::string>& out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<char> name(1 << 17);
  std::vector<BYTE> data(1 << 16);
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    if (RegEnumValue(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) break;
    out.push_back(path + " " + std::string(name.data(), nameSize) + "=" + std::to_string(type) + ":" +
                  std::string(reinterpret_cast<const char*>(data.data()), dataSize));
  }
  std::vector<std::string> subKeys;
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    if (RegEnumKeyEx(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subKeys.emplace_back(name.data(), nameSize);
  }
  RegCloseKey(key);
  for (const std::string& sub : subKeys) {
    out.push_back("[" + path + "\\" + sub + "]");
    DumpMap(path + "\\" + sub, out);
  }
}
std::vector<std::string> MapDump(const char* root = kConfigMapKey) {
  std::vector<std::string> out;
  DumpMap(root, out);
  return out;
}

std::string Times(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Groups whose names are as long as the store takes them (255 UTF-16 units:
// 765 bytes of CJK characters, emoji of 4 bytes for 2 units) are read like
// any other: the tree holds the terminals of every group, no box says the
// map cannot be read, and Shift and Ctrl at the exit write the whole fleet.
TEST_F(MainWindowTreeLoadGui, GroupsWithNamesAsLongAsTheStoreTakesAreLoaded) {
  const std::string groups[] = {Times("\xE5\x9C\xB0", 200),
                                Times("\xE4\xB8\xAD", 255),
                                Times("g", 255),
                                Times("\xF0\x9F\x98\x80", 127) + "z",
                                "Office",
                                "Zulu"};
  std::vector<std::string> names;
  int n = 0;
  for (const std::string& group : groups) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:1A:2B:00:02:%02X", ++n);
    names.push_back("Kiosk-" + std::to_string(n));
    names.push_back("Inner-" + std::to_string(n));
    ASSERT_TRUE(app_test::WriteMapTerminal(group, mac, "Kiosk-" + std::to_string(n), "10.0.2." + std::to_string(n)));
    ASSERT_TRUE(app_test::WriteMapTerminal(JoinRegistryPath(group, group), "00:1A:2B:00:03:" + std::string(mac + 15),
                                           "Inner-" + std::to_string(n), "10.0.3." + std::to_string(n)));
  }
  ASSERT_NO_FATAL_FAILURE(StartWindowWithShiftAndCtrl());
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
  // The tree holds the terminals of every group, sub-groups too.
  std::vector<std::string> shown = TerminalNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(shown, names);
  window_->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
  CStringArray subGroups, terminals, templates;
  EnumConfigMapKey(subGroups, terminals, templates, "", kConfigMapDefaultGroup);
  EXPECT_EQ(terminals.size(), 2 * std::size(groups));
}

// A fleet map read only in part is never written over the whole one: with
// Shift and Ctrl held at the exit a box says the fleet was not saved and
// what was not read, and the map and its copy stay as they were. Part of
// the map goes unread when a terminal's key lacks a value the reader needs,
// holds a text longer than it reads, or when the store refused the map.
TEST_F(MainWindowTreeLoadGui, AFleetMapReadInPartIsNotSavedOverTheWholeOne) {
  const std::string own = std::getenv("HARBIX_REGISTRY_DIR");
  const std::string others = OthersStoreFolder(Env());
  const std::string broken = std::string(kConfigMapKey) + "\\Shop\\00:1A:2B:00:00:09";
  const std::string readInPart =
      "Error: The fleet was not saved, the fleet map stays as it was: the fleet map was read only in part, and a "
      "save would drop what was not read: ";
  const std::string keyNotRead = "the terminal key 'Shop\\00:1A:2B:00:00:09' of the fleet map cannot be read";
  const struct {
    const char* what;
    std::function<bool()> damage;  // on the whole map; false when it cannot be done here
    std::string box;
  } cases[] = {
      {"a terminal without its type",
       [&] {
         CRegistry key(HKEY_CURRENT_USER, broken.c_str());
         return key.Open(FALSE) && key.DeleteValue("TerminalType");
       },
       readInPart + keyNotRead},
      {"a terminal whose title is longer than the reader takes",
       [&] {
         CRegistry key(HKEY_CURRENT_USER, broken.c_str());
         return key.Open(FALSE) && key.SetValue("TerminalTitle", std::string(5000, 't'));
       },
       readInPart + keyNotRead},
      {"a map the store refused", [&] { return !others.empty(); },
       readInPart + "The fleet map cannot be read: " + RefusedReason(others)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Env().SetEnv("HARBIX_REGISTRY_DIR", own);
    RegDeleteTree(HKEY_CURRENT_USER, kConfigMapKey);
    RegDeleteTree(HKEY_CURRENT_USER, kConfigMapSaveKey);
    {
      CRegistry map(HKEY_CURRENT_USER, kConfigMapKey);
      ASSERT_TRUE(map.Open(TRUE));
      ASSERT_TRUE(map.SetValue("HomeTitle", std::string("Shops")));
    }
    ASSERT_TRUE(app_test::WriteMapTerminal("Office", "00:1A:2B:00:00:01", "Desk-1", "10.0.0.1"));
    ASSERT_TRUE(app_test::WriteMapTerminal("Shop", "00:1A:2B:00:00:02", "Kiosk-2", "10.0.0.2"));
    ASSERT_TRUE(app_test::WriteMapTerminal("Shop", "00:1A:2B:00:00:09", "Kiosk-9", "10.0.0.9"));
    ASSERT_TRUE(app_test::WriteMapTerminal("Zulu", "00:1A:2B:00:00:03", "Far-3", "10.0.0.3"));
    if (!c.damage()) {
      std::cout << "[ SKIPPED  ] " << c.what << ": needs root to give a store's folder to another user\n";
      continue;
    }
    const std::vector<std::string> before = MapDump();
    const bool refusedStore = std::string(c.what) == "a map the store refused";
    if (refusedStore) Env().SetEnv("HARBIX_REGISTRY_DIR", others);
    messages_.clear();
    ended_ = false;
    ASSERT_NO_FATAL_FAILURE(StartWindowWithShiftAndCtrl());
    // The map the window read is the user's own again at the exit.
    Env().SetEnv("HARBIX_REGISTRY_DIR", own);
    window_->Close(true);
    ASSERT_TRUE(PumpUntil([&] { return ended_; }));
    // The reader may add why after what it could not read.
    EXPECT_EQ(
        std::count_if(messages_.begin(), messages_.end(), [&](const std::string& m) { return m.rfind(c.box, 0) == 0; }),
        1)
        << ::testing::PrintToString(messages_);
    EXPECT_EQ(MapDump(), before);
    EXPECT_TRUE(MapDump(kConfigMapSaveKey).empty());
    CRegistry save(HKEY_CURRENT_USER, kConfigMapSaveKey, nullptr, KEY_READ);
    EXPECT_FALSE(save.Open(FALSE)) << "the map was saved";
  }
}

// Shift and Ctrl held as the quit is confirmed, and let go as its box
// closes: on a store that refuses every write the position's box comes
// first, and the fleet's save is still the one the keys asked for, so its
// own box says it was not saved. The keys are read before any box.
TEST_F(MainWindowTreeLoadGui, ShiftCtrlHeldOnlyAtTheConfirmationKeepTheFleet) {
  const std::string others = OthersStoreFolder(Env());
  if (others.empty()) GTEST_SKIP() << "needs root to give the store's folder to another user (CI runs as root)";
  const std::string own = std::getenv("HARBIX_REGISTRY_DIR");
  ASSERT_TRUE(app_test::WriteMapTerminal(kConfigMapDefaultGroup, "00:1A:2B:00:00:01", "Kiosk-1", "10.0.0.1"));
  bool held = false;
  CHarbixDlg::Options options;
  options.title = kTitle;
  options.noServerSessionWork = true;
  options.keyDown = [&held](int key) { return held && (key == WXK_SHIFT || key == WXK_CONTROL); };
  RecordMessageBoxes(options);
  int shown = 0;
  options.messageBox = [&held, &shown, record = options.messageBox](const std::string& text, const std::string& caption,
                                                                    long style) {
    // Held while the question is answered; let go by the next box.
    held = text == Label(149);
    // Each box as the user sees it on the screen, for a look: shown, its
    // picture taken from a timer once drawn, then closed.
    CQuestionBox box(nullptr, text, caption, style);
    wxTimer look;
    int ticks = 0;
    const std::string name = "readonly_quit_" + std::to_string(wxGetDisplaySize().x) + "_" + std::to_string(++shown);
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (!box.IsModal() || !box.IsShownOnScreen() || ++ticks < 4) return;
      look.Stop();
      gui_test::SaveScreenArea(wxRect(wxPoint(0, 0), wxGetDisplaySize()), name);
      box.EndModal(wxID_OK);
    });
    look.Start(50);
    box.ShowModal();
    return record(text, caption, style);
  };
  ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
  ASSERT_EQ(window_->Tree()->GetTerminalCount(), 1);
  Env().SetEnv("HARBIX_REGISTRY_DIR", others);
  answers_ = {wxYES};
  window_->PostCommand(kCmdQuit);
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  Env().SetEnv("HARBIX_REGISTRY_DIR", own);
  const std::string notSaved =
      Label(120) + ": The fleet was not saved, the fleet map stays as it was: " + RefusedReason(others);
  ASSERT_GE(messages_.size(), 2u) << ::testing::PrintToString(messages_);
  EXPECT_EQ(messages_[0], Label(122) + ": " + Label(149));
  EXPECT_EQ(std::count(messages_.begin(), messages_.end(), "Erreur: Enregistrement de la configuration impossible."), 1)
      << ::testing::PrintToString(messages_);
  EXPECT_EQ(std::count(messages_.begin(), messages_.end(), notSaved), 1) << ::testing::PrintToString(messages_);
  CStringArray groups, terminals, templates;
  EnumConfigMapKey(groups, terminals, templates, "", kConfigMapDefaultGroup);
  EXPECT_EQ(terminals, (CStringArray{"00:1A:2B:00:00:01"}));
}

// The start-up's discovery broadcast (it listens for replies for seconds,
// from the moment the window opens) is no scan the user asked for: a quit
// meanwhile is asked as at any other time, and the exit ends the broadcast.
TEST_F(MainWindowTreeLoadGui, TheStartUpDiscoveryDoesNotHoldTheExitBack) {
  CHarbixDlg::Options options;
  options.title = kTitle;
  options.noServerSessionWork = true;
  RecordMessageBoxes(options);
  RecordEnd(options);
  window_ = new CHarbixDlg(std::move(options));
  ASSERT_TRUE(window_->OnInitDialog());
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsTreeLoadRunning(); }));
  if (window_->Scanner().IsIdle()) GTEST_SKIP() << "the start-up's discovery ended before the quit could be asked";
  answers_.push_back(wxYES);
  window_->PostCommand(kCmdQuit);
  ASSERT_TRUE(PumpUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_[0], Label(122) + ": " + Label(149));
  ASSERT_TRUE(PumpUntil([&] { return ended_; }));
  EXPECT_EQ(messages_.size(), 1u) << ::testing::PrintToString(messages_);
}

TEST_F(MainWindowTreeLoadGui, ClientServerWindowKnowsWhileABackgroundLoadRuns) {
  g_bClientServerMode = 1;
  SetClientServerMode(true);
  Open();
  // A fleet server nobody answers, with a session: the load fails and says so.
  ParseServerURL("https://127.0.0.1:1");
  CRestSession session;
  session.connectTimeoutMs = 5000;
  session.totalTimeoutMs = 10000;
  session.SetSessionId("0123456789abcdef");
  CTreeCtrlGroupTerm* tree = window_->Tree();
  tree->SetServerSession(&session);
  messages_.clear();
  int initial = 0;
  tree->ReloadTree(&initial);
  EXPECT_TRUE(window_->IsTreeLoadRunning());
  ASSERT_TRUE(PumpUntil([&] { return !window_->IsTreeLoadRunning(); }));
  EXPECT_FALSE(tree->IsLoadRunning());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind(GetLabelText(GetInterfaceLanguage(), 0, 120) + ": Unable to load config map (", 0), 0u)
      << messages_[0];
  tree->SetServerSession(nullptr);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
