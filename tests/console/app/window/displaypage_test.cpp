// The Display page in the main window against the stand-in Linux terminal
// (a real sshd on loopback), for terminals of two generations: the
// terminal is read, a background image is chosen on the page (the file
// dialog replaced by a chooser), the send button puts the configuration and
// the image on the terminal, which then holds /config/background_image.png
// in place of its former image.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/button.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/operationshost.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/tabs/tabicewm.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/app/window/pagesendtest.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

class MainWindowDisplayPageGui : public PageSendTest<CTabIceWM, TabPage::IceWM> {
 protected:
  MainWindowDisplayPageGui() : PageSendTest("harbix-displaypage", "Harbix - display page [window test]") {}
};

TEST_F(MainWindowDisplayPageGui, ChosenBackgroundImageReachesTheTerminalAtTheNextSend) {
  Open();
  ASSERT_NE(page_, nullptr);
  const std::string pictures = peer_.Folder() + "/pictures";
  std::filesystem::create_directories(pictures);
  struct Case {
    peers::TerminalGeneration generation;
    const char* mac;
  };
  DWORD id = 1;
  for (const Case& c : {Case{peers::TerminalGeneration::kTcl4, "00:11:22:33:44:41"},
                        Case{peers::TerminalGeneration::kJson6, "00:11:22:33:44:46"}}) {
    std::string error;
    peers::GenerationProfile profile;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, c.generation, c.mac, &error, &profile)) << error;
    SCOPED_TRACE(profile.label);
    const std::string name = "D" + std::to_string(id);
    CConfigurationTerminal* terminal = AddSelected(id++, name, c.mac);
    ASSERT_NO_FATAL_FAILURE(ReadAndShowPage(terminal));
    EXPECT_EQ(page_->GetForm().imageValue, profile.backgroundImage);

    // The image chosen on the page.
    const std::string picture = pictures + "/holiday-" + profile.label + ".png";
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "picture of " + profile.label;
    std::ofstream(picture, std::ios::binary) << bytes;
    page_->SetChooseFileFunction([picture](wxWindow*, const std::string&) { return picture; });
    wxCommandEvent browse(wxEVT_BUTTON, IDC_ICEWM_BROWSE_IMAGE);
    page_->FindWindow(IDC_ICEWM_BROWSE_IMAGE)->GetEventHandler()->ProcessEvent(browse);
    ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
    EXPECT_EQ(terminal->m_backgroundImagePending, 1);
    if (profile.label == "json6") {
      window_->Raise();
      window_->Refresh();
      window_->Update();
      Pump();
      EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_display_page").empty());
    }

    // Sent.
    ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));
    EXPECT_EQ(terminal->m_backgroundImagePending, 0);

    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath("/config/background_image.png")), bytes);
    EXPECT_FALSE(std::filesystem::exists(peer_.HostPath(profile.backgroundImage)));
    const std::string configuration = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
    EXPECT_NE(configuration.find("/config/background_image.png"), std::string::npos) << configuration;
  }
  EXPECT_EQ(messages_.size(), 2u) << messages_.back();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
