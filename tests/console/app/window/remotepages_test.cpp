// The RDS, VMware and Softphone pages in the main window against the
// stand-in Linux terminal (a real sshd on loopback), for terminals of two
// generations: the terminal is read, one control changed on each page as
// the user does, and the send puts exactly those keys into the terminal's
// configuration.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/model/configobjects.h"
#include "console/ui/tabs/tabrds.h"
#include "console/ui/tabs/tabvmware.h"
#include "console/ui/tabs/tabzoiper.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/console/ui/configtextdiff.h"
#include "tests/console/ui/gui/pagecontrols.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/wxscreenshot.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

class MainWindowRemotePagesGui : public PageSendTest<CTabRDS, TabPage::RDS> {
 protected:
  MainWindowRemotePagesGui() : PageSendTest("harbix-remotepages", "Harbix - remote pages [window test]") {}

  // Shows another page of the container; the page.
  CTabDialog* Show(TabPage page) {
    window_->Tabs()->SetSelection(TabIndexOf(page));
    Pump();
    return window_->Tabs()->GetPage(page);
  }
};

TEST_F(MainWindowRemotePagesGui, OneEditOnEachPageIsSent) {
  Open();
  ASSERT_NE(page_, nullptr);
  DWORD id = 1;
  for (const auto& [generation, mac] : {std::pair{peers::TerminalGeneration::kTcl4, "00:11:22:33:44:61"},
                                        std::pair{peers::TerminalGeneration::kJson6, "00:11:22:33:44:66"}}) {
    std::string error;
    peers::GenerationProfile profile;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, generation, mac, &error, &profile)) << error;
    SCOPED_TRACE(profile.label);
    CConfigurationTerminal* terminal = AddSelected(id, "R" + std::to_string(id), mac);
    ++id;
    ASSERT_NO_FATAL_FAILURE(ReadAndShowPage(terminal));

    tabs_test::ClickControl(page_, IDC_RDS_SOUND);
    ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
    CTabDialog* vmware = Show(TabPage::VMware);
    ASSERT_TRUE(vmware->IsEditable());
    tabs_test::ClickControl(vmware, IDC_VMW_NO_MENU_BAR);
    CTabDialog* zoiper = Show(TabPage::Zoiper);
    ASSERT_TRUE(zoiper->IsEditable());
    tabs_test::ClickControl(zoiper, IDC_ZOIPER_AUTO_ANSWER);

    const std::string before = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
    ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));
    const std::string after = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
    std::set<std::string> changed = config_text_test::ChangedVariables(before, after, false);
    // The header's date line is rewritten by every send.
    std::erase_if(changed, [](const std::string& name) { return name.starts_with("?"); });
    EXPECT_EQ(changed, (std::set<std::string>{"param", "noMenuBar", "autoanswer"})) << after;
    EXPECT_NE(after.find("/sound"), std::string::npos) << after;
    Show(TabPage::RDS);
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
