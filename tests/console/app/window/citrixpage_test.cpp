// The Citrix page in the main window against the stand-in Linux terminal
// (a real sshd on loopback), for terminals of two generations: the
// terminal is read, a store logo is chosen on the page (the file dialog
// replaced by a chooser) and a COM port mapping added, the send button puts
// the configuration and the logo on the terminal, which then holds
// /config/logo_store.<ext> in place of its former logo.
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
#include "console/ui/tabs/tabicasettings.h"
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

class MainWindowCitrixPageGui : public PageSendTest<CTabICASettings, TabPage::ICASettings> {
 protected:
  MainWindowCitrixPageGui() : PageSendTest("harbix-citrixpage", "Harbix - Citrix page [window test]") {}
};

TEST_F(MainWindowCitrixPageGui, ChosenStoreLogoReachesTheTerminalAtTheNextSend) {
  Open();
  ASSERT_NE(page_, nullptr);
  const std::string pictures = peer_.Folder() + "/pictures";
  std::filesystem::create_directories(pictures);
  struct Case {
    peers::TerminalGeneration generation;
    const char* mac;
    const char* extension;
  };
  DWORD id = 1;
  for (const Case& c : {Case{peers::TerminalGeneration::kTcl4, "00:11:22:33:44:51", "png"},
                        Case{peers::TerminalGeneration::kJson6, "00:11:22:33:44:56", "JPG"}}) {
    std::string error;
    peers::GenerationProfile profile;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, c.generation, c.mac, &error, &profile)) << error;
    SCOPED_TRACE(profile.label);
    // The terminal's former logo, which the send replaces.
    const std::string former = peer_.HostPath("/config/logo_store.gif");
    std::ofstream(former, std::ios::binary) << "GIF89a former logo";
    const std::string name = "C" + std::to_string(id);
    CConfigurationTerminal* terminal = AddSelected(id++, name, c.mac);
    ASSERT_NO_FATAL_FAILURE(ReadAndShowPage(terminal));
    EXPECT_EQ(page_->GetForm().storeLogo, "");

    // The logo chosen on the page, and a COM port mapping added.
    const std::string logo = pictures + "/brand-" + profile.label + "." + c.extension;
    // An image of its extension's kind: the page checks the signature.
    const std::string signature =
        c.extension == std::string("png") ? std::string("\x89PNG\r\n\x1a\n", 8) : std::string("\xFF\xD8\xFF\xE0", 4);
    const std::string bytes = signature + "logo of " + profile.label;
    std::ofstream(logo, std::ios::binary) << bytes;
    page_->SetChooseFileFunction([logo](wxWindow*, const std::string&) { return logo; });
    wxCommandEvent browse(wxEVT_BUTTON, IDC_ICA_BROWSE_LOGO);
    page_->FindWindow(IDC_ICA_BROWSE_LOGO)->GetEventHandler()->ProcessEvent(browse);
    ASSERT_TRUE(PumpUntil([&] { return terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED); }));
    EXPECT_EQ(terminal->m_storeLogoPending, 1);
    page_->ComPorts()->AddPort(2, "/dev/ttyUSB0");
    page_->EnableControls("test");
    if (profile.label == "json6") {
      window_->Raise();
      window_->Refresh();
      window_->Update();
      Pump();
      EXPECT_FALSE(gui_test::SaveScreenshot(window_, "main_window_citrix_page").empty());
    }

    // Sent.
    ASSERT_NO_FATAL_FAILURE(SendAndWait(terminal));
    EXPECT_EQ(terminal->m_storeLogoPending, 0);

    const std::string sent = std::string("/config/logo_store.") + c.extension;
    EXPECT_EQ(peers::ReadWholeFile(peer_.HostPath(sent)), bytes);
    EXPECT_FALSE(std::filesystem::exists(former));
    const std::string configuration = peers::ReadWholeFile(peer_.HostPath("/config/configuration"));
    EXPECT_NE(configuration.find(sent), std::string::npos) << configuration;
    EXPECT_NE(configuration.find("/dev/ttyUSB0"), std::string::npos) << configuration;
    EXPECT_NE(configuration.find("LastComPortNum"), std::string::npos) << configuration;
  }
  EXPECT_EQ(messages_.size(), 2u) << messages_.back();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
