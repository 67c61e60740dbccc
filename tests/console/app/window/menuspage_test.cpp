// The Menus page in the main window against the stand-in Linux terminal (a
// real sshd on loopback): an older-layout terminal is read, an ICA template
// is dragged into its applications and named in the ICA editor, the Remote
// connections page lists it, it goes into the start menu and the
// quick-launch bar, and the send puts the configuration and the
// application's connection file on the terminal; a delete takes it out of
// every list and the next send out of the configuration; zero-client mode
// hides the lists and reaches the terminal too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/ui/menuctrls.h"
#include "console/ui/applicationdlg.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabmenus.h"
#include "console/ui/tabs/tabremoteconnections.h"
#include "console/ui/thinappicadlg.h"
#include "console/ui/treectrlmenus.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/console/ui/gui/dialogdriver.h"
#include "tests/console/ui/gui/pagecontrols.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::PumpUntil;

class MainWindowMenusPageGui : public PageSendTest<CTabMenus, TabPage::Menus> {
 protected:
  MainWindowMenusPageGui() : PageSendTest("harbix-menuspage", "Harbix - Menus page [window test]") {}

  void ShowPage(TabPage page) {
    window_->Tabs()->SetSelection(TabIndexOf(page));
    gui_test::Pump();
  }
  // Waits for the page's change to reach the terminal's flags.
  void WaitChanged(CConfigurationTerminal* terminal) {
    ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
  }
  // After a send the page shows the terminal again, editable.
  void WaitShownAgain() {
    window_->OnTimerTick();
    gui_test::Pump();
    ASSERT_TRUE(PumpUntil([&] { return page_->IsEditable() != 0 && page_->AppList()->GetItemCount() > 0; }));
  }
};

TEST_F(MainWindowMenusPageGui, IcaTemplateEditedInTheIcaEditorReachesTheTerminalAndDeleteCascades) {
  Open();
  ASSERT_NE(page_, nullptr);
  std::string error;
  peers::GenerationProfile profile;
  ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kTcl4, "00:11:22:33:44:61", &error, &profile))
      << error;
  // The older layout rebuilds its start menu with IceWM's own tool after a
  // send that changed the menu; here it leaves a mark that it ran.
  const std::string makemenu = peer_.HostPath("/pkg/icewm/bin/icewm_makemenu");
  std::filesystem::create_directories(std::filesystem::path(makemenu).parent_path());
  ASSERT_TRUE(peers::WriteWholeFile(makemenu, "#!/bin/sh\n: > /tmp/icewm_makemenu.ran\n", 0755));
  CConfigurationTerminal* terminal = AddSelected(1, "M1", "00:11:22:33:44:61");
  ASSERT_NO_FATAL_FAILURE(ReadAndShowPage(terminal));
  ASSERT_FALSE(page_->Rules().NewMenu());
  auto* remote = dynamic_cast<CTabRemoteConnections*>(window_->Tabs()->GetPage(TabPage::RemoteConnections));
  ASSERT_NE(remote, nullptr);
  const int connections = remote->List()->GetItemCount();

  int templ = -1;
  for (int r = 0; r < page_->Rules().Templates().Count(); ++r)
    if (page_->Rules().Templates().GetTemplate(r)->AppUniqueID == "Application_Publiee_ICA") templ = r;
  ASSERT_GE(templ, 0);
  std::vector<std::string> messages;
  CTabMenus::Hooks hooks;
  hooks.message = [&messages](const CDialogMessage& m) {
    messages.push_back(m.text);
    return IDYES;
  };
  hooks.icaDialog = [](CThinAppICADlg& dialog) {
    dialog_test::Open(dialog);
    dialog_test::Type(&dialog, 1209, "Published");
    dialog_test::Press(&dialog, IDOK);
    return dialog.GetReturnCode();
  };
  hooks.applicationDialog = [](CApplicationDlg&) -> int {
    ADD_FAILURE() << "an older-layout ICA application opens the ICA editor";
    return IDCANCEL;
  };
  page_->SetHooks(hooks);

  // Dragged from the template list onto the application list.
  page_->TemplateList()->SelectOnly(templ);
  page_->StartDrag(page_->TemplateList());
  ASSERT_TRUE(page_->DropAt(page_->AppList()->GetScreenRect().GetPosition() + wxPoint(40, 40)));
  EXPECT_TRUE(messages.empty()) << messages.front();
  const int row = page_->AppList()->GetItemCount() - 1;
  CMenuItem* item = page_->AppList()->GetMenuItem(row);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Title, "Published");
  EXPECT_EQ(item->Exec, "wfica /config/Published.ica");
  EXPECT_EQ(remote->List()->GetItemCount(), connections + 1);
  page_->MenuTree()->UnselectAll();
  page_->AddStartupMenu(row);
  ASSERT_TRUE(page_->AddToQuickLaunch(row));
  ASSERT_NO_FATAL_FAILURE(WaitChanged(terminal));
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_menus_page").empty());
  ShowPage(TabPage::RemoteConnections);
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_remote_connections_page").empty());
  ShowPage(TabPage::Menus);

  ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));
  EXPECT_TRUE(std::filesystem::exists(peer_.HostPath("/tmp/icewm_makemenu.ran")));
  const std::string id = EncodeConfigName("Application_Publiee_ICA", 1);
  EXPECT_EQ(GetConfigValue(*terminal, "icewm", id, 1), "prog Published citrix wfica /config/Published.ica");
  CStringArray menu;
  SplitWords(menu, GetConfigValue(*terminal, "icewm", "menu", 1), 0);
  EXPECT_EQ(menu.back(), id);
  CStringArray toolbar;
  SplitWords(toolbar, GetConfigValue(*terminal, "icewm", "toolbar", 1), 0);
  EXPECT_EQ(toolbar.back(), id);
  const std::string ica = peers::ReadWholeFile(peer_.HostPath("/config/Published.ica"));
  EXPECT_NE(ica.find("[WFClient]"), std::string::npos) << ica;
  EXPECT_NE(ica.find("InitialProgram=#MY_APP"), std::string::npos) << ica;
  std::string configuration = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(configuration.find("prog Published citrix wfica /config/Published.ica"), std::string::npos)
      << configuration;

  // Deleted: asked once, gone from every list and from the mirror.
  ASSERT_NO_FATAL_FAILURE(WaitShownAgain());
  item = nullptr;
  for (int r = 0; r < page_->Rules().Apps().Count(); ++r)
    if (page_->Rules().Apps().GetMenuItem(r)->Title == "Published") item = page_->Rules().Apps().GetMenuItem(r);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(remote->List()->GetItemCount(), connections + 1);
  const std::string mirror = terminal->GetMirrorFilePath("/config/Published.ica");
  const int quick = page_->QuickList()->GetItemCount();
  page_->DeleteApplication(page_->Rules().Apps().IndexOf(item));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(remote->List()->GetItemCount(), connections);
  EXPECT_EQ(page_->QuickList()->GetItemCount(), quick - 1);
  EXPECT_EQ(page_->Rules().Tree().CountApplication(item), 0);
  EXPECT_FALSE(std::filesystem::exists(mirror));
  ASSERT_NO_FATAL_FAILURE(WaitChanged(terminal));
  ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));
  configuration = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_EQ(configuration.find("Published"), std::string::npos) << configuration;
  ASSERT_NO_FATAL_FAILURE(WaitShownAgain());

  // Zero-client mode: only its box shows, and the mode reaches the terminal.
  tabs_test::ClickControl(page_, IDC_MENUS_ZERO_CLIENT);
  EXPECT_FALSE(page_->AppList()->IsShown());
  EXPECT_FALSE(page_->MenuTree()->IsShown());
  EXPECT_TRUE(page_->FindWindow(IDC_MENUS_ZERO_CLIENT)->IsShown());
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_menus_zeroclient").empty());
  ASSERT_NO_FATAL_FAILURE(WaitChanged(terminal));
  ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));
  EXPECT_EQ(GetConfigValue(*terminal, "icewm", "zeroclientmode", 1), "1");
  configuration = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(configuration.find("zeroclientmode 1"), std::string::npos) << configuration;
}

// A newer-layout terminal: a connection added with the Remote connections
// page's button and its ICA editor reaches the terminal with its file;
// zero-client mode with Open Kiosk makes that the only kiosk application.
TEST_F(MainWindowMenusPageGui, NewConnectionAndZeroClientReachANewerTerminal) {
  Open();
  ASSERT_NE(page_, nullptr);
  std::string error;
  ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kJson6, "00:11:22:33:44:62", &error)) << error;
  CConfigurationTerminal* terminal = AddSelected(2, "M2", "00:11:22:33:44:62");
  ASSERT_NO_FATAL_FAILURE(ReadAndShowPage(terminal));
  ASSERT_TRUE(page_->Rules().NewMenu());
  auto* remote = dynamic_cast<CTabRemoteConnections*>(window_->Tabs()->GetPage(TabPage::RemoteConnections));
  ASSERT_NE(remote, nullptr);
  CTabMenus::Hooks hooks;
  hooks.message = [](const CDialogMessage& m) {
    ADD_FAILURE() << m.text;
    return IDOK;
  };
  hooks.icaDialog = [](CThinAppICADlg& dialog) {
    dialog_test::Open(dialog);
    dialog_test::ChooseRadio(&dialog, 1380);  // a direct connection
    dialog_test::Type(&dialog, 1212, "ts1.corp.example");
    dialog_test::Type(&dialog, 1209, "Host desk");
    dialog_test::Press(&dialog, IDOK);
    return dialog.GetReturnCode();
  };
  page_->SetHooks(hooks);
  ShowPage(TabPage::RemoteConnections);
  const int connections = remote->List()->GetItemCount();
  tabs_test::ClickControl(remote, IDC_REMOTE_ADD_ICA);
  ASSERT_EQ(remote->List()->GetItemCount(), connections + 1);
  EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_remote_connections_newer").empty());
  ShowPage(TabPage::Menus);
  tabs_test::ClickControl(page_, IDC_MENUS_ZERO_CLIENT);
  std::string kiosk;
  page_->Rules().Templates().GetTitleByFile("openkiosk.desktop", kiosk);
  tabs_test::ChooseEntry(page_, IDC_MENUS_ZERO_CLIENT_APP, kiosk);
  ASSERT_NO_FATAL_FAILURE(WaitChanged(terminal));
  ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));

  const std::string ica = peers::ReadWholeFile(peer_.HostPath("/config/confile1.ica"));
  EXPECT_NE(ica.find("Address=ts1.corp.example"), std::string::npos) << ica;
  CStringArray programs;
  GetMenuPrograms(*terminal, 1, programs);
  int kiosks = 0;
  bool connection = false;
  for (const std::string& app : programs) {
    const std::string ns = "apps/" + app;
    if (GetConfigValue(*terminal, ns, "kiosk", 1) == "true") {
      ++kiosks;
      EXPECT_EQ(GetConfigValue(*terminal, ns, "file", 1), "openkiosk.desktop");
    }
    connection = connection || GetConfigValue(*terminal, ns, "file", 1) == "confile1.desktop";
  }
  EXPECT_EQ(kiosks, 1);
  EXPECT_TRUE(connection);
  const std::string configuration = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(configuration.find("/config/confile1.ica"), std::string::npos) << configuration;
  EXPECT_NE(configuration.find("openkiosk.desktop"), std::string::npos) << configuration;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
