// Every configuration page at the main window's default size, as the user
// sees it: a terminal of the stand-in Linux terminal (a real sshd on
// loopback) is read, dressed as the oldest generation (no Wi-Fi) and as the
// newest (with a wlan interface), and each page is shown in turn; then the
// four pages of a Windows terminal. On each, every control lies inside what
// the page shows or scrolls to, with its caption and its headings whole and
// the page's width used without a sideways scroll, each list of names
// wide enough for its names (pagelayout.h). A screenshot of each page goes
// under the build folder, for review.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabdialog.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/console/ui/gui/pagelayout.h"
#include "tests/console/ui/gui/testterminals.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/toolkitdiagnostics.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

constexpr char kMac[] = "00:11:22:33:44:5A";

struct LayoutCase {
  peers::TerminalGeneration generation;
  const char* label;
  bool wlan;
};

class MainWindowPageLayoutGui : public StandInWindowTest, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  MainWindowPageLayoutGui() : StandInWindowTest("harbix-pagelayout") {}

  void SetUp() override {
    StandInWindowTest::SetUp();
    if (SetUpStopped()) return;
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, GetParam().generation, kMac, &error)) << error;
    peer_.SetReplyFor("ip", "address", peers::ReadWholeFile(peer_.Folder() + "/peer/replies/ip@address.out") + Wlan());
    peer_.SetReplyFor("ifconfig", "-a",
                      peers::ReadWholeFile(peer_.Folder() + "/peer/replies/ifconfig@-a.out") + WlanIfconfig());
    ResetConsoleState();
    ResetSSHTransport();
    ASSERT_NO_FATAL_FAILURE(StartWindow(StandInWindowOptions("Harbix - page layout [window test]")));
    ShowWindow();
  }

  std::string Wlan() const {
    if (!GetParam().wlan) return std::string();
    return "3: wlan0: <BROADCAST,MULTICAST> mtu 1500 qdisc noop state DOWN group default qlen 1000\n"
           "    link/ether 00:11:22:33:44:5b brd ff:ff:ff:ff:ff:ff\n";
  }
  std::string WlanIfconfig() const {
    if (!GetParam().wlan) return std::string();
    return "wlan0     Link encap:Ethernet  HWaddr 00:11:22:33:44:5b  \n"
           "          BROADCAST MULTICAST  MTU:1500  Metric:1\n\n";
  }

  static bool Free(const CConfigurationTerminal* terminal) {
    return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
  }

  // Shows the page, takes its picture and returns what is wrong with it.
  std::vector<std::string> LookAt(TabPage page, const std::string& shot) {
    window_->Tabs()->SetSelection(TabIndexOf(page));
    window_->Raise();
    window_->Refresh();
    window_->Update();
    Pump();
    EXPECT_FALSE(gui_test::SaveScreenshot(window_, shot).empty());
    return gui_test::PageLayoutProblems(window_->Tabs()->GetPage(page));
  }
};

TEST_P(MainWindowPageLayoutGui, EveryPageShowsEveryControlAtTheDefaultSize) {
  EXPECT_EQ(window_->GetSize(), wxSize(1100, 720));
  auto made = std::make_unique<CConfigurationTerminalLinux>(1, "T-layout", kMac, "", "", inet_addr("127.0.0.1"), 0, 0,
                                                            inet_addr("255.255.255.0"), 0, 0, "",
                                                            static_cast<WORD>(peer_.Port()), "", 0, 4, 2);
  made->m_useAuthentPassword = 1;
  made->m_rootPassword = peer_.RootPassword();
  const wxTreeItemId item = tree_->InsertTerminalItem(std::move(made), tree_->GetHomeItem());
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  tree_->SelectItem(item);
  Pump();
  window_->OnTreeDoubleClick(false);
  ASSERT_TRUE(PumpUntil([&] { return Free(terminal) && terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }))
      << terminal->GetErrorText();
  window_->OnTimerTick();
  Pump();
  // Standard error from here on: showing the pages draws no complaint from
  // the toolkit.
  test_support::StandardErrorToFile errors(At("pages-stderr.txt"));
  for (const TabPageInfo& info : TabPagesInDisplayOrder()) {
    const std::string shot = std::string("page_layout_") + GetParam().label + "_" + info.tabName;
    EXPECT_EQ(LookAt(info.page, shot), std::vector<std::string>{}) << shot;
  }

  // A Windows terminal's pages.
  const wxTreeItemId windows = tree_->InsertTerminalItem(tabs_test::Windows(2, "W-layout", 2), tree_->GetHomeItem());
  dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(windows))->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  tree_->SelectItem(windows);
  Pump();
  for (TabPage page : {TabPage::General, TabPage::IceWM, TabPage::Network, TabPage::Proxy}) {
    const std::string shot = std::string("page_layout_windows_") + TabPageInfoOf(page).tabName;
    EXPECT_EQ(LookAt(page, shot), std::vector<std::string>{}) << shot;
  }
  EXPECT_EQ(test_support::ToolkitDiagnosticLines(errors.Stop()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Generations, MainWindowPageLayoutGui,
                         ::testing::Values(LayoutCase{peers::TerminalGeneration::kTcl4, "tcl4", false},
                                           LayoutCase{peers::TerminalGeneration::kZazod9, "zazod9", true}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace

}  // namespace HARBIX_TEST_FILE
