// The Remote connections page in the main window against the stand-in
// Linux terminal (a real sshd on loopback), for the four generations of
// its own kind (TCL 4 with the icewm menu, TCL 5.0 and JSON 5.1 and 6 with
// the "apps" menu): the ICA connection "Office" is edited in its editor
// one control at a time, and each send changes on the terminal exactly
// what the edit changed: the connection keeps its key, command and file,
// no other file is copied and no file changes its mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/checkbox.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabmenus.h"
#include "console/ui/tabs/tabremoteconnections.h"
#include "console/ui/thinappicadlg.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/console/ui/configtextdiff.h"
#include "tests/console/ui/gui/dialogdriver.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using gui_test::PumpUntil;

// The ICA editor's controls the edits use.
enum {
  kTitle = 1209,
  kHost = 1212,
  kAutostart = 1060,
  kAlwaysUp = 1066,
  kSeamless = 1398,
  kSerial = 1072,
  kPowerOff = 1583,
  kReboot = 1584
};

// One edit in the editor and what it changes on the terminal: the
// configuration's variables (icewm menu, apps menu) and the files of
// /config besides the configuration.
struct Edit {
  const char* name;
  std::function<void(wxDialog&)> apply;
  std::set<std::string> icewmVariables, appsVariables;
  std::set<std::string> files;
  bool appsOnly = false;  // the icewm menu's editor hides the control
};

void Toggle(wxDialog& dialog, int id) {
  auto* check = dynamic_cast<wxCheckBox*>(dialog_test::Item(&dialog, id));
  dialog_test::Tick(&dialog, id, !check->GetValue());
}

// Every file under /config with its content and mode; the configuration
// and its backup, which every send writes, apart.
struct FileState {
  std::string content;
  int mode = 0;
  bool operator==(const FileState&) const = default;
};
std::map<std::string, FileState> ConfigFiles(const peers::LinuxTerminal& peer) {
  std::map<std::string, FileState> files;
  const std::string root = peer.HostPath("/config");
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "/config" + entry.path().string().substr(root.size());
    if (path == "/config/configuration.old.harbix") continue;
    files[path] = {path == "/config/configuration" ? std::string() : peers::ReadWholeFile(entry.path().string()),
                   peer.FileMode(path)};
  }
  return files;
}

std::set<std::string> ChangedFiles(const std::map<std::string, FileState>& before,
                                   const std::map<std::string, FileState>& after) {
  std::set<std::string> changed;
  for (const auto& [path, state] : before)
    if (!after.count(path) || !(after.at(path) == state)) changed.insert(path);
  for (const auto& [path, state] : after)
    if (!before.count(path)) changed.insert(path);
  return changed;
}

class MainWindowConnectionSendGui : public PageSendTest<CTabRemoteConnections, TabPage::RemoteConnections> {
 protected:
  MainWindowConnectionSendGui()
      : PageSendTest("harbix-connectionsend", "Harbix - Remote connections send [window test]") {}

  // The row of the connection whose command runs the launch file.
  int ConnectionRow(const std::string& launchFile) const {
    for (int r = 0; r < page_->List()->GetItemCount(); ++r)
      if (const CMenuItem* item = page_->List()->GetMenuItem(r);
          item && item->Exec.find(launchFile) != std::string::npos)
        return r;
    return -1;
  }
  void WaitShownAgain() {
    window_->OnTimerTick();
    gui_test::Pump();
    ASSERT_TRUE(PumpUntil([&] { return page_->IsEditable() != 0 && page_->List()->GetItemCount() > 0; }));
  }
};

TEST_F(MainWindowConnectionSendGui, EachEditOfAnIcaConnectionReachesTheTerminalAsItself) {
  Open();
  ASSERT_NE(page_, nullptr);
  auto* menus = dynamic_cast<CTabMenus*>(window_->Tabs()->GetPage(TabPage::Menus));
  ASSERT_NE(menus, nullptr);
  const std::string ica = "/config/office.ica";
  const std::vector<Edit> edits = {
      {"host", [](wxDialog& d) { dialog_test::Type(&d, kHost, "ts9.corp.example"); }, {}, {}, {ica}},
      {"name", [](wxDialog& d) { dialog_test::Type(&d, kTitle, "Desk"); }, {"office"}, {"name"}, {ica}},
      {"autostart", [](wxDialog& d) { Toggle(d, kAutostart); }, {"startup"}, {"autostart"}, {}},
      {"always up", [](wxDialog& d) { Toggle(d, kAlwaysUp); }, {"alwaysup"}, {"alwaysup"}, {}},
      {"seamless", [](wxDialog& d) { Toggle(d, kSeamless); }, {}, {}, {ica}},
      {"serial", [](wxDialog& d) { Toggle(d, kSerial); }, {}, {}, {ica}},
      {"power off", [](wxDialog& d) { Toggle(d, kPowerOff); }, {}, {"shutdown"}, {}, true},
      {"reboot", [](wxDialog& d) { Toggle(d, kReboot); }, {}, {"reboot"}, {}, true},
  };
  const std::function<void(wxDialog&)>* current = nullptr;
  CTabMenus::Hooks hooks;
  hooks.message = [](const CDialogMessage& m) {
    ADD_FAILURE() << m.text;
    return IDOK;
  };
  hooks.icaDialog = [&current](CThinAppICADlg& dialog) {
    dialog_test::Open(dialog);
    (*current)(dialog);
    dialog_test::Press(&dialog, IDOK);
    return dialog.GetReturnCode();
  };
  menus->SetHooks(hooks);

  DWORD id = 1;
  const std::pair<peers::TerminalGeneration, const char*> generations[] = {
      {peers::TerminalGeneration::kTcl4, "00:11:22:33:44:71"},
      {peers::TerminalGeneration::kTcl50, "00:11:22:33:44:72"},
      {peers::TerminalGeneration::kJson51, "00:11:22:33:44:73"},
      {peers::TerminalGeneration::kJson6, "00:11:22:33:44:74"}};
  for (const auto& [generation, mac] : generations) {
    std::string error;
    peers::GenerationProfile profile;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, generation, mac, &error, &profile)) << error;
    SCOPED_TRACE(profile.label);
    ASSERT_EQ(profile.launchFile, ica);
    CConfigurationTerminal* terminal = AddSelected(id, "C" + std::to_string(id), mac);
    ++id;
    ASSERT_NO_FATAL_FAILURE(ReadAndShowPage(terminal));
    ASSERT_EQ(menus->Rules().NewMenu(), profile.appsMenu);

    for (const Edit& edit : edits) {
      if (edit.appsOnly && !profile.appsMenu) continue;
      SCOPED_TRACE(edit.name);
      const int row = ConnectionRow(ica);
      ASSERT_GE(row, 0);
      page_->List()->SelectOnly(row);
      const std::map<std::string, FileState> filesBefore = ConfigFiles(peer_);
      const std::string before = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
      current = &edit.apply;
      page_->EditSelected();
      ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
      ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));

      const std::string after = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
      std::set<std::string> changed = config_text_test::ChangedVariables(before, after, false);
      // The header's date line is rewritten by every send.
      std::erase_if(changed, [](const std::string& name) { return name.starts_with("?"); });
      EXPECT_EQ(changed, profile.appsMenu ? edit.appsVariables : edit.icewmVariables) << after;
      // Only the files the edit changed are copied; no mode changes.
      EXPECT_EQ(ChangedFiles(filesBefore, ConfigFiles(peer_)), edit.files);
      // The entry keeps its key, command and file.
      const std::string entry = profile.appsMenu ? GetConfigValue(*terminal, "apps/office", "exec", 1)
                                                 : GetConfigValue(*terminal, "icewm", "office", 1);
      EXPECT_NE(UnquoteValue(entry).find(profile.menuEntryValue.substr(profile.menuEntryValue.find("wfica"))),
                std::string::npos)
          << entry;
      ASSERT_NO_FATAL_FAILURE(WaitShownAgain());
    }
    const std::string file = peers::ReadWholeFile(peer_.HostPath(ica));
    EXPECT_NE(file.find("Address=ts9.corp.example"), std::string::npos) << file;
    EXPECT_NE(file.find("TWIMode=On"), std::string::npos) << file;
    EXPECT_NE(file.find("COMAllowed=On"), std::string::npos) << file;
    EXPECT_FALSE(fs::exists(peer_.HostPath("/config/Office.ica")));
    EXPECT_FALSE(fs::exists(peer_.HostPath("/config/Desk.ica")));
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
