// The Menus page in the main window against the stand-in Linux terminal (a
// real sshd on loopback): an older-layout terminal is read, an ICA template
// is added to its applications and named in the editor, the Remote
// connections page lists it, and the send button puts the configuration
// and the application's connection file on the terminal.
#include <gtest/gtest.h>

#include <string>

#include "console/model/configobjects.h"
#include "console/ui/applicationdlg.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabmenus.h"
#include "console/ui/tabs/tabremoteconnections.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "wxtestapp.h"

namespace {

using gui_test::PumpUntil;

class MainWindowMenusPageGui : public PageSendTest<CTabMenus, TabPage::Menus> {
 protected:
  MainWindowMenusPageGui() : PageSendTest("harbix-menuspage", "Harbix - Menus page [window test]") {}
};

TEST_F(MainWindowMenusPageGui, IcaApplicationFromATemplateReachesTheTerminalWithItsFile) {
  Open();
  ASSERT_NE(page_, nullptr);
  std::string error;
  peers::GenerationProfile profile;
  ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kTcl4, "00:11:22:33:44:61", &error, &profile))
      << error;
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
  CTabMenus::Hooks hooks;
  hooks.applicationDialog = [](CApplicationDlg& dialog) {
    dialog.m_strAlias = "Pub";
    dialog.m_strTitle = "Published";
    return static_cast<int>(IDOK);
  };
  page_->SetHooks(hooks);
  ASSERT_GE(page_->AddFromTemplate(templ), 0);
  EXPECT_EQ(remote->List()->GetItemCount(), connections + 1);
  ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));

  ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));
  const std::string ica = peers::ReadWholeFile(peer_.HostPath("/config/_template_pubapp.ica"));
  EXPECT_NE(ica.find("[WFClient]"), std::string::npos) << ica;
  const std::string configuration = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
  EXPECT_NE(configuration.find("prog Published citrix wfica /config/_template_pubapp.ica"), std::string::npos)
      << configuration;
}

}  // namespace
