// The fleet tree's loads and its save under Xvfb, on a real tree and a
// private registry store: the fleet map loaded and written back (with its
// copy "ConfigMap.Save"), the virtual-terminal folders and "@" lists with
// their CD, CDREL and TERM_INDEX variables and hook scripts, the dropped
// second reload, and the client-server load against the fleet-server
// stand-in over TLS. Message boxes and posted commands are recorded, so
// nothing waits for a click.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/environment.h"
#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/treectrlgroupterm.h"
#include "crypto/storedvalue.h"
#include "fleetserversuite.h"
#include "net/restsession.h"
#include "registryfolder.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

constexpr int kCommandWindowTitle = 1764;

// ---- the registry store ----

std::string MapPath(const std::string& below) {
  return below.empty() ? std::string(kConfigMapKey) : std::string(kConfigMapKey) + "\\" + below;
}

std::unique_ptr<CRegistry> Key(const std::string& path) {
  auto key = std::make_unique<CRegistry>(HKEY_CURRENT_USER, path.c_str(), nullptr, KEY_ALL_ACCESS);
  EXPECT_TRUE(key->Open(TRUE)) << path;
  return key;
}

struct MapTerminal {
  std::string mac, title, ip, netmask;
  DWORD port, type, osMajor, osMinor;
  std::string serial;
  const char* rootPassword;  // Linux only; null: no password authentication
};

// A terminal key as the map holds it, values in the order the save writes them.
void PutTerminal(const std::string& group, const MapTerminal& t) {
  auto key = Key(MapPath(JoinRegistryPath(group, t.mac)));
  key->SetValue("TerminalTitle", t.title);
  key->SetValue("TerminalIPAddr", t.ip);
  key->SetValue("TerminalIPNetmask", t.netmask);
  key->SetValue("TerminalPort", t.port);
  key->SetValue("TerminalType", t.type);
  key->SetValue("TerminalOSVersion", t.osMajor);
  if (t.osMinor != 0) key->SetValue("TerminalOSVersionMinor", t.osMinor);
  if (!t.serial.empty()) key->SetValue("TerminalSerialNumber", t.serial);
  if (t.type != WINDOWS_TERMINAL_MODEL) {
    key->SetValue("TerminalUseAuthentPassword", static_cast<DWORD>(t.rootPassword ? 1 : 0));
    if (t.rootPassword) key->SetValue("TerminalRootPassword", EncodeHexPassword(t.rootPassword));
  }
}

// Every key below `path` with its values (sorted by name), one line each.
void DumpKey(const std::string& path, const std::string& relative, std::vector<std::string>& out) {
  CRegistry key(HKEY_CURRENT_USER, path.c_str(), nullptr, KEY_READ);
  if (!key.Open(FALSE)) return;
  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    char name[512];
    BYTE data[4096];
    DWORD type = 0;
    DWORD size = sizeof data;
    if (!key.EnumValue(i, name, sizeof name, &type, data, &size, nullptr)) break;
    std::string line = "[" + relative + "] " + name + " (" + std::to_string(type) + ") ";
    for (DWORD b = 0; b < size; ++b) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", data[b]);
      line += hex;
    }
    values.push_back(line);
  }
  std::sort(values.begin(), values.end());
  out.push_back("[" + relative + "]");
  out.insert(out.end(), values.begin(), values.end());
  std::vector<std::string> subKeys;
  char sub[512];
  for (DWORD i = 0; key.EnumKey(i, sub, sizeof sub); ++i) subKeys.push_back(sub);
  for (const std::string& s : subKeys) DumpKey(path + "\\" + s, relative.empty() ? s : relative + "\\" + s, out);
}

std::vector<std::string> Dump(const char* root) {
  std::vector<std::string> out;
  DumpKey(root, "", out);
  return out;
}

std::vector<std::string> SubKeys(const std::string& path) {
  std::vector<std::string> out;
  CRegistry key(HKEY_CURRENT_USER, path.c_str(), nullptr, KEY_READ);
  if (!key.Open(FALSE)) return out;
  char sub[512];
  for (DWORD i = 0; key.EnumKey(i, sub, sizeof sub); ++i) out.push_back(sub);
  return out;
}

// ---- the window ----

struct CTreeWindow {
  wxFrame* frame = nullptr;
  CTreeCtrlGroupTerm* tree = nullptr;
  std::vector<std::string> messages;  // "caption: text"
  std::vector<int> commands;
  std::vector<bool> loadStates;

  explicit CTreeWindow(const CStringArray& roots = {}, int runLoadScript = 0) {
    frame = new wxFrame(nullptr, wxID_ANY, "Fleet", wxDefaultPosition, wxSize(520, 600));
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    tree = new CTreeCtrlGroupTerm(panel, 1000, wxDefaultPosition, wxSize(500, 560));
    sizer->Add(tree, 1, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    tree->SetMessageBox([this](const std::string& text, const std::string& caption, long) {
      messages.push_back(caption + ": " + text);
    });
    tree->SetMainWindow(frame);
    tree->SetLoadStateHook([this](bool running) { loadStates.push_back(running); });
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { commands.push_back(event.GetId()); });
    tree->Init(runLoadScript, 1, roots, "Default group", "");
    frame->Show();
    Pump();
  }
  ~CTreeWindow() {
    frame->Destroy();
    Pump();
  }
  CTreeWindow(const CTreeWindow&) = delete;
  CTreeWindow& operator=(const CTreeWindow&) = delete;

  // The initial load reads the map in the background: the tree is filled
  // once it has ended.
  int InitialLoad() {
    int initial = 1;
    EXPECT_EQ(tree->ReloadTree(&initial), 1);
    EXPECT_EQ(initial, 0);
    EXPECT_TRUE(PumpUntil([&] { return !tree->IsLoadRunning(); }));
    return initial;
  }
  std::vector<wxTreeItemId> HomeChildren() const {
    std::vector<wxTreeItemId> out;
    wxTreeItemIdValue cookie;
    const wxTreeItemId home = tree->GetHomeItem();
    for (wxTreeItemId c = tree->GetFirstChild(home, cookie); c.IsOk(); c = tree->GetNextChild(home, cookie))
      out.push_back(c);
    return out;
  }
  CConfigurationTerminal* Terminal(const std::string& name) const {
    const wxTreeItemId item = tree->FindTerminalByName(name);
    return item.IsOk() ? dynamic_cast<CConfigurationTerminal*>(tree->GetItemObject(item)) : nullptr;
  }
  std::vector<std::string> TerminalNames() const {
    std::vector<std::string> names;
    for (const wxTreeItemId& item : HomeChildren()) {
      EXPECT_TRUE(tree->IsTerminal(item));
      names.push_back(tree->GetItemObject(item)->GetName());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  int Count(int command) const { return static_cast<int>(std::count(commands.begin(), commands.end(), command)); }
};

class TreeLoadGui : public RegistryFolderTest {
 protected:
  TreeLoadGui() : RegistryFolderTest("treeload") {}
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
  }
  static void TearDownTestSuite() { EndWxForTests(); }
  void SetUp() override {
    RegistryFolderTest::SetUp();
    Env().UseTemp();  // the work folders of loaded terminals
    SetClientServerMode(false);
    // Nothing of the folders' variables comes from the test's environment.
    for (const char* name : {"CD", "CDREL", "TERM_INDEX"}) Env().UnsetEnv(name);
  }

  // A fleet of groups in groups, a template and three terminals.
  void PutFleet() {
    Key(MapPath(""))->SetValue("HomeTitle", std::string("Shops"));
    PutTerminal("Classrooms",
                {"00:1A:2B:00:00:01", "Kiosk-1", "10.0.0.1", "255.255.255.0", 22, 5001, 5, 3, "SN-1", "r00t's pw"});
    PutTerminal("Classrooms\\Floor 2",
                {"00:1A:2B:00:00:02", "Kiosk-2", "10.0.0.2", "255.255.0.0", 2222, 5001, 4, 0, "", nullptr});
    PutTerminal("Offices", {"00:1A:2B:00:00:03", "Desk-3", "10.0.0.3", "255.0.0.0", 9000, WINDOWS_TERMINAL_MODEL, 10, 0,
                            "", nullptr});
    Key(MapPath("Classrooms\\TID:000004"))->SetValue("TemplateTitle", std::string("Caisses"));
  }
};

TEST_F(TreeLoadGui, MapLoadsEveryTerminalUnderHomeAndSaveRoundTrips) {
  PutFleet();
  const std::vector<std::string> before = Dump(kConfigMapKey);
  {
    CTreeWindow w;
    w.InitialLoad();
    // Groups and templates give no items: the three terminals lie under Home.
    EXPECT_EQ(w.TerminalNames(), (std::vector<std::string>{"Desk-3", "Kiosk-1", "Kiosk-2"}));
    EXPECT_EQ(w.tree->GetTerminalCount(), 3);
    EXPECT_EQ(w.tree->GetHomeName(), "Shops");
    EXPECT_EQ(w.loadStates, (std::vector<bool>{true, false}));
    EXPECT_FALSE(w.tree->IsLoadRunning());
    auto* kiosk = dynamic_cast<CConfigurationTerminalLinux*>(w.Terminal("Kiosk-1"));
    ASSERT_NE(kiosk, nullptr);
    EXPECT_EQ(kiosk->GetMACAddress(), "00:1A:2B:00:00:01");
    EXPECT_EQ(kiosk->GetIPAddress(), "10.0.0.1");
    EXPECT_EQ(kiosk->GetPort(), 22);
    EXPECT_EQ(kiosk->GetOsMinor(), 3);
    EXPECT_EQ(kiosk->GetSerialNumber(), "SN-1");
    EXPECT_EQ(kiosk->GetRootPassword(), "r00t's pw");
    EXPECT_TRUE(w.tree->IsTerminalWindows(w.tree->FindTerminalByName("Desk-3")));
    EXPECT_TRUE(w.messages.empty());

    EXPECT_EQ(w.tree->SaveTreeState(), 1);
  }
  // The copy holds the map exactly as it was.
  EXPECT_EQ(Dump(kConfigMapSaveKey), before);
  // The map: every terminal in the default group's key, the template gone,
  // the root password only in its encoded form.
  EXPECT_EQ(SubKeys(kConfigMapKey), (std::vector<std::string>{kConfigMapDefaultGroup}));
  EXPECT_EQ(SubKeys(MapPath(kConfigMapDefaultGroup)).size(), 3u);
  std::string stored;
  CRegistry kioskKey(HKEY_CURRENT_USER, MapPath("_GROUP_DEFAULT_\\00:1A:2B:00:00:01").c_str(), nullptr, KEY_READ);
  ASSERT_TRUE(kioskKey.Open(FALSE));
  ASSERT_TRUE(kioskKey.QueryValue("TerminalRootPassword", stored));
  EXPECT_EQ(stored.find("r00t"), std::string::npos);
  EXPECT_EQ(DecodeHexPassword(stored), "r00t's pw");
  const std::vector<std::string> saved = Dump(kConfigMapKey);

  // Loaded again: the same terminals; saved again: the same map.
  {
    CTreeWindow w;
    w.InitialLoad();
    EXPECT_EQ(w.TerminalNames(), (std::vector<std::string>{"Desk-3", "Kiosk-1", "Kiosk-2"}));
    auto* kiosk2 = w.Terminal("Kiosk-2");
    ASSERT_NE(kiosk2, nullptr);
    EXPECT_EQ(kiosk2->GetPort(), 2222);
    EXPECT_EQ(kiosk2->GetNetmask(), "255.255.0.0");
    EXPECT_EQ(w.tree->SaveTreeState(), 1);
  }
  EXPECT_EQ(Dump(kConfigMapSaveKey), saved);
  EXPECT_EQ(Dump(kConfigMapKey), saved);
}

// A fleet of some size, Linux and Windows terminals mixed in groups: the
// background load puts Home's children in the tree's order (as one sort of
// them all gives), the save reports each terminal written, and the saved map
// loads into the same tree and saves into the same map.
TEST_F(TreeLoadGui, LargerFleetLoadsInTreeOrderAndRoundTrips) {
  Key(MapPath(""))->SetValue("HomeTitle", std::string("Campus"));
  constexpr int kCount = 60;
  std::vector<std::string> names;
  for (int i = 0; i < kCount; ++i) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "00:1A:2B:00:01:%02X", i);
    // Names out of order, in three groups; every fourth one a Windows terminal.
    const std::string title = "T-" + std::to_string((i * 37) % kCount);
    const DWORD type = i % 4 == 0 ? WINDOWS_TERMINAL_MODEL : 5001;
    PutTerminal("Group " + std::to_string(i % 3), {mac, title, "10.1.0." + std::to_string(i + 1), "255.255.255.0", 22,
                                                   type, 5, 0, "", type == WINDOWS_TERMINAL_MODEL ? nullptr : "pw"});
    names.push_back(title);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> firstSave;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CTreeWindow w;
    w.InitialLoad();
    EXPECT_EQ(w.TerminalNames(), names);
    EXPECT_EQ(w.tree->GetTerminalCount(), kCount);
    const std::vector<wxTreeItemId> children = w.HomeChildren();
    ASSERT_EQ(children.size(), static_cast<size_t>(kCount));
    for (size_t i = 1; i < children.size(); ++i) {
      EXPECT_LE(CompareFleetObjects(w.tree->GetItemObject(children[i - 1]), w.tree->GetItemObject(children[i]),
                                    "Default group"),
                0)
          << i;
    }
    std::vector<std::pair<int, int>> progress;
    EXPECT_EQ(w.tree->SaveTreeState([&](int written, int total) { progress.emplace_back(written, total); }), 1);
    ASSERT_EQ(progress.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(progress[static_cast<size_t>(i)], std::make_pair(i + 1, kCount));
    // The save keeps the tree's order.
    EXPECT_EQ(w.HomeChildren(), children);
    if (round == 0) {
      firstSave = Dump(kConfigMapKey);
    } else {
      EXPECT_EQ(Dump(kConfigMapKey), firstSave);
    }
  }
  EXPECT_EQ(SubKeys(MapPath(kConfigMapDefaultGroup)).size(), static_cast<size_t>(kCount));
}

TEST_F(TreeLoadGui, EmptyStoreLoadsNothingAndSavesAnEmptyDefaultGroup) {
  CTreeWindow w;
  w.InitialLoad();
  EXPECT_TRUE(w.HomeChildren().empty());
  EXPECT_EQ(w.tree->GetHomeName(), "Home");
  EXPECT_EQ(w.tree->SaveTreeState(), 1);
  EXPECT_EQ(SubKeys(kConfigMapKey), (std::vector<std::string>{kConfigMapDefaultGroup}));
  std::string title;
  CRegistry map(HKEY_CURRENT_USER, kConfigMapKey, nullptr, KEY_READ);
  ASSERT_TRUE(map.Open(FALSE));
  ASSERT_TRUE(map.QueryValue("HomeTitle", title));
  EXPECT_EQ(title, "Home");
}

TEST_F(TreeLoadGui, SecondReloadWhileOneRunsIsDropped) {
  PutFleet();
  CTreeWindow w;
  int initial = 0;
  EXPECT_EQ(w.tree->ReloadTree(&initial), 1);
  EXPECT_TRUE(w.tree->IsLoadRunning());
  EXPECT_EQ(w.tree->ReloadTree(&initial), 1);  // dropped
  ASSERT_TRUE(PumpUntil([&] { return !w.tree->IsLoadRunning(); }));
  Pump();
  EXPECT_EQ(w.tree->GetLoadCounter(), 1);
  EXPECT_EQ(w.TerminalNames().size(), 3u);  // loaded once, not twice
  EXPECT_EQ(w.loadStates, (std::vector<bool>{true, false}));
  // A later request loads again: the map's Linux terminals come once more
  // (new ids), the Windows terminal is found by its MAC address.
  EXPECT_EQ(w.tree->ReloadTree(&initial), 1);
  ASSERT_TRUE(PumpUntil([&] { return !w.tree->IsLoadRunning(); }));
  EXPECT_EQ(w.tree->GetLoadCounter(), 2);
  EXPECT_EQ(w.TerminalNames(), (std::vector<std::string>{"Desk-3", "Kiosk-1", "Kiosk-1", "Kiosk-2", "Kiosk-2"}));
}

TEST_F(TreeLoadGui, ClosingTheWindowDuringABackgroundLoadJoinsItsThread) {
  PutFleet();
  auto w = std::make_unique<CTreeWindow>();
  int initial = 0;
  w->tree->ReloadTree(&initial);
  w.reset();  // the destructor waits for the thread; the handed-over load is dropped
  SUCCEED();
}

// ---- virtual terminals ----

class VirtualTermsGui : public TreeLoadGui {
 protected:
  std::string Folder(const std::string& name, const std::string& title, const std::string& platform,
                     const std::string& extraTerminal = "", const std::string& options = "",
                     const char* dropKey = nullptr) {
    const std::string dir = Env().MakeFolder(name);
    std::string text = "[Terminal]\n";
    const std::pair<const char*, std::string> values[] = {
        {"title", title},
        {"platform", platform},
        {"type", "27"},
        {"mac_addr", "00:AA:BB:CC:00:%TERM_INDEX%"},
        {"ip_addr", "010.000.000.%TERM_INDEX%"},
        {"ip_netmask", "255.255.255.0"},
        {"os_version", "5"},
        {"port", "22"},
    };
    for (const auto& [key, value] : values) {
      if (dropKey == nullptr || std::string(dropKey) != key) text += std::string(key) + "=" + value + "\n";
    }
    text += extraTerminal + "[Options]\n" + options;
    Write(name + "/terminal_ident.txt", text);
    return dir;
  }
  // A hook script that appends what it sees to hooks.txt.
  void Hook(const std::string& folder) {
    mkdir((folder + "/events").c_str(), 0700);
    Write(folder.substr(root_.size() + 1) + "/events/OnLoadTree.sh",
          "echo \"$(basename \"$PWD\") CD=$CD CDREL=$CDREL TERM_INDEX=$TERM_INDEX\" >> '" + At("hooks.txt") + "'\n");
  }
};

TEST_F(VirtualTermsGui, ListsAndFoldersWithTheirIndexVariablesAndBoxes) {
  const std::string t1 = Folder("t1", "First %TERM_INDEX%", "linux", "serial_number=%CDREL%\n",
                                "autoload=YES\ndynamicDisplay=y\nintelCard=1\nwifiSupported=true\n");
  Folder("t2", "Skipped", "linux");
  Folder("t3", "Second %TERM_INDEX%", "Linux");
  const std::string t4 = Folder("t4", "Demo %TERM_INDEX%", "LINUX");
  const std::string t5 = Folder("t5", "Fifth %TERM_INDEX%", "linux", "", "autoload=yes\nautoselect=Y\n");
  const std::string win = Folder("win", "Windows box", "Windows");
  const std::string solaris = Folder("sol", "Sun", "solaris");
  const std::string noPort = Folder("noport", "No port", "linux", "", "", "port");
  const std::string noMask = Folder("nomask", "No mask", "linux", "", "", "ip_netmask");
  Write("list.json", R"({"loadDelay": 1500, "reloadDelay": 300, "sendDelay": 20, "noAutoLoad": true,
      "terminals": ["%CD%/t1", {"path": "%CD%/t2", "noactive": true}, {"path": "%CD%/t3", "noload": true},
                    {"path": "%CD%/t4"}, 7, ""]})");
  Write("broken.json", "{");
  const CStringArray roots = {"@" + At("list.json"),   "", t5, win, solaris, noPort, noMask, "@" + At("broken.json"),
                              "@" + At("missing.json")};
  CTreeWindow w(roots);
  w.InitialLoad();

  // The list's three active folders take 01 to 03, the next root 04; the
  // Windows folder gives no item and no message.
  EXPECT_EQ(w.TerminalNames(), (std::vector<std::string>{"Demo 03", "Fifth 04", "First 01", "Second 02"}));
  EXPECT_EQ(w.messages,
            (std::vector<std::string>{
                "Harbix: Unsupported platform 'solaris' for virtual terminals",
                "Harbix: Unable to load virtual terminal. Mandatory integer parameter 'port' not provided in '" +
                    noPort + "/terminal_ident.txt'",
                "Harbix: Unable to load virtual terminal. Mandatory string parameter 'ip_netmask' not provided in '" +
                    noMask + "/terminal_ident.txt'",
            }));

  auto* first = dynamic_cast<CConfigurationTerminalLinux*>(w.Terminal("First 01"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_virtualFolder, t1);
  EXPECT_EQ(first->GetSerialNumber(), "t1");
  EXPECT_EQ(first->GetMACAddress(), "00:AA:BB:CC:00:01");
  EXPECT_EQ(first->GetIPAddress(), "10.0.0.1");
  EXPECT_EQ(first->m_firstReadDelay, 1500);
  EXPECT_EQ(first->m_readDelay, 300);
  EXPECT_EQ(first->m_sendDelay, 20);
  // "autoload" is on, but the list says noAutoLoad: no read, and the first
  // read will wait the reload delay.
  EXPECT_EQ(first->m_firstReadPending, 0);
  EXPECT_EQ(first->m_displayNames, (CStringArray{"DVI-0", "DisplayPort-0"}));
  EXPECT_EQ(first->m_displays.size(), 2u);
  EXPECT_EQ(first->m_intelGraphics, 1);
  EXPECT_EQ(first->m_virtualWiFi, 1);

  auto* demo = w.Terminal("Demo 03");
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->m_virtualFolder, t4);
  EXPECT_TRUE(demo->m_displayNames.empty());
  EXPECT_EQ(demo->m_intelGraphics, 0);

  // The root folder's "autoload" started the first read (it keeps its
  // first-read mark) and its "autoselect" selected it.
  auto* fifth = w.Terminal("Fifth 04");
  ASSERT_NE(fifth, nullptr);
  EXPECT_EQ(fifth->m_firstReadPending, 1);
  EXPECT_EQ(w.tree->GetSelectedObject(), fifth);
  EXPECT_EQ(fifth->m_firstReadDelay, 0);

  // The variables stay the tree's own: the console's environment is untouched.
  EXPECT_EQ(GetEnvVar("TERM_INDEX"), "");
  EXPECT_EQ(GetEnvVar("CD"), "");
  // Every folder handed over took an index, the failed ones too.
  EXPECT_EQ(w.tree->GetVirtualTermVariables().at("TERM_INDEX"), "08");

  // Virtual terminals are never written to the map.
  EXPECT_EQ(w.tree->SaveTreeState(), 1);
  EXPECT_TRUE(SubKeys(MapPath(kConfigMapDefaultGroup)).empty());
  (void)win;
  (void)solaris;
  gui_test::SaveScreenshot(w.frame, "treeload_virtual_terminals");
}

TEST_F(VirtualTermsGui, HookScriptsRunOnlyWhenAskedAndSeeTheVariables) {
  const std::string t1 = Folder("t1", "One", "linux");
  const std::string t2 = Folder("t2", "Two", "linux");
  const std::string t3 = Folder("t3", "Three", "linux");
  Hook(t1);
  Hook(t3);
  Write("list.json", R"({"terminals": ["%CD%/t1", "%CD%/t2"]})");
  const CStringArray roots = {"@" + At("list.json"), t3};
  {
    CTreeWindow w(roots, 0);
    w.InitialLoad();
    EXPECT_EQ(w.TerminalNames().size(), 3u);
  }
  EXPECT_EQ(Read(At("hooks.txt")), "");  // not asked for
  {
    CTreeWindow w(roots, 1);
    w.InitialLoad();
    EXPECT_EQ(w.TerminalNames().size(), 3u);
    EXPECT_TRUE(w.messages.empty());
  }
  // A script runs in the console's folder and sees its own folder's
  // variables; the list's CD is not what it gets.
  const std::string here = std::filesystem::current_path().filename().string();
  EXPECT_EQ(Read(At("hooks.txt")),
            here + " CD=" + t1 + " CDREL=t1 TERM_INDEX=01\n" + here + " CD=" + t3 + " CDREL=t3 TERM_INDEX=03\n");
  (void)t2;
}

TEST_F(VirtualTermsGui, FolderKeepsItsIndexForTheWakeCommand) {
  const std::string t1 = Folder("t1", "One", "linux");
  const std::string t2 = Folder("t2", "Two", "linux");
  CTreeWindow w({t1, t2});
  w.InitialLoad();
  ASSERT_NE(w.Terminal("Two"), nullptr);
  EXPECT_EQ(w.Terminal("One")->m_virtualIndex, 1u);
  EXPECT_EQ(w.Terminal("Two")->m_virtualIndex, 2u);
}

// ---- client-server mode against the fleet-server stand-in ----

class TreeLoadServerGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
    s_server = fleet_test::StartSuiteFleetServer("harbix-treeload", s_folder);
  }
  static void TearDownTestSuite() {
    fleet_test::StopSuiteFleetServer(s_server, s_folder);
    EndWxForTests();
  }
  void SetUp() override {
    if (!s_server->Started()) GTEST_SKIP() << "fleet server stand-in unavailable: " << s_server->Problem();
    fleet_test::MakeTestFolder(s_folder, env_);
    fleet_test::UseFleetServer(session_, *s_server);
    SetClientServerMode(true);
    bool admin = false;
    std::string error;
    ASSERT_TRUE(RestLogin(session_, nullptr, "admin", "s3cret:pw", admin, &error)) << error;
  }
  void TearDown() override {
    SetClientServerMode(false);
    std::error_code ec;
    std::filesystem::remove(s_folder + "/server/tree.json", ec);
  }
  static std::size_t TreeRequests() {
    const std::string all = s_server->Requests();
    std::size_t count = 0;
    for (std::size_t at = all.find("/api/v2/tree?alldata=1&orderby=name"); at != std::string::npos;
         at = all.find("/api/v2/tree?alldata=1&orderby=name", at + 1))
      ++count;
    return count;
  }

  static FleetServerPeer* s_server;
  static std::string s_folder;
  ScopedEnvironmentVariables env_;
  CRestSession session_;
};

FleetServerPeer* TreeLoadServerGui::s_server = nullptr;
std::string TreeLoadServerGui::s_folder;

TEST_F(TreeLoadServerGui, BackgroundLoadRequestsTheTreeAndEndsOnTheGuiThread) {
  CTreeWindow w;
  w.tree->SetServerSession(&session_);
  const std::size_t before = TreeRequests();
  int initial = 0;
  EXPECT_EQ(w.tree->ReloadTree(&initial), 1);
  EXPECT_TRUE(w.tree->IsLoadRunning());
  EXPECT_EQ(w.tree->ReloadTree(&initial), 1);  // dropped
  ASSERT_TRUE(PumpUntil([&] { return !w.tree->IsLoadRunning(); }));
  Pump();
  EXPECT_EQ(TreeRequests(), before + 1);
  EXPECT_EQ(w.tree->GetLoadCounter(), 1);
  EXPECT_EQ(w.loadStates, (std::vector<bool>{true, false}));
  EXPECT_EQ(w.Count(kCommandWindowTitle), 1);
  EXPECT_EQ(w.Count(kCommandLoginAgain), 0);
  EXPECT_TRUE(w.messages.empty());
  EXPECT_TRUE(session_.IsLoggedIn());
}

TEST_F(TreeLoadServerGui, LostSessionAsksForALoginAndShowsNothing) {
  CTreeWindow w;
  w.tree->SetServerSession(&session_);
  session_.SetSessionId("0123456789abcdef0123456789abcdef");  // unknown to the server: 401
  const std::size_t before = TreeRequests();
  EXPECT_EQ(w.tree->LoadTree(TRUE), 0);
  Pump();
  EXPECT_EQ(TreeRequests(), before + 1);
  EXPECT_FALSE(session_.IsLoggedIn());
  EXPECT_EQ(w.Count(kCommandLoginAgain), 1);
  EXPECT_TRUE(w.messages.empty());
  EXPECT_EQ(w.tree->m_loadCancel, 0);
}

TEST_F(TreeLoadServerGui, FailedRequestWithASessionShowsTheErrorBox) {
  CTreeWindow w;
  w.tree->SetServerSession(&session_);
  // A certificate the session does not trust: the request fails, the
  // session id stays.
  session_.tls.caFile = s_server->OtherCaFile();
  int initial = 0;
  w.tree->ReloadTree(&initial);
  ASSERT_TRUE(PumpUntil([&] { return !w.tree->IsLoadRunning(); }));
  Pump();
  ASSERT_EQ(w.messages.size(), 1u);
  EXPECT_EQ(w.messages[0].rfind("Error: Unable to load config map (", 0), 0u) << w.messages[0];
  EXPECT_EQ(w.Count(kCommandLoginAgain), 0);
  EXPECT_TRUE(session_.IsLoggedIn());
  EXPECT_EQ(w.tree->LoadTree(TRUE), 0);
}

TEST_F(TreeLoadServerGui, EmptyDocumentIsLoggedAndCountsAsLoaded) {
  std::FILE* f = std::fopen((s_folder + "/server/tree.json").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("null", f);
  std::fclose(f);
  CTreeWindow w;
  w.tree->SetServerSession(&session_);
  int changed = 0;
  w.tree->AddTerminalLinux(0, 1,
                           std::make_unique<CConfigurationTerminalLinux>(5, "Kept", "00:1A:2B:00:00:09", "", "", 0, 0,
                                                                         0, 0, 0, 0, "", 22, "", 27, 5, 0),
                           w.tree->GetHomeItem(), &changed);
  EXPECT_EQ(w.tree->LoadTree(TRUE), 1);
  Pump();
  // The tree keeps what it had.
  EXPECT_EQ(w.TerminalNames(), (std::vector<std::string>{"Kept"}));
  EXPECT_TRUE(w.messages.empty());
  EXPECT_EQ(w.Count(kCommandLoginAgain), 0);
  EXPECT_EQ(w.Count(kCommandWindowTitle), 1);
}

TEST_F(TreeLoadServerGui, SaveChangesNothingInClientServerMode) {
  CTreeWindow w;
  EXPECT_EQ(w.tree->SaveTreeState(), 1);
  EXPECT_TRUE(Dump(kConfigMapKey).empty());
  EXPECT_TRUE(Dump(kConfigMapSaveKey).empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
