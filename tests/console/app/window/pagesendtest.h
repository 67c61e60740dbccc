// The main window with one configuration page against the stand-in Linux
// terminal (a real sshd on loopback, started once per suite): a terminal
// of the fleet is read, the page shown, and after the test's edits the
// configuration sent, as the administrator does it.
#pragma once

#include <gtest/gtest.h>
#include <wx/button.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/operationshost.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabctrlconf.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/peers/linux_terminal.h"
#include "wxtestapp.h"

template <class Page, TabPage kPage>
class PageSendTest : public MainWindowTestBase {
 protected:
  PageSendTest(const char* prefix, const char* title) : MainWindowTestBase(prefix), title_(title) {}
  static void SetUpTestSuite() {
    MainWindowTestBase::SetUpTestSuite();
    peers::SharedLinuxTerminal::Open();
  }
  static void TearDownTestSuite() { peers::SharedLinuxTerminal::Close(); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    RegistryFolderTest::SetUp();
    std::string error;
    ASSERT_TRUE(peers::SharedLinuxTerminal::Ready(&error)) << error;
    ResetConsoleState();
    ResetSSHTransport();
  }

  void Open() {
    host_ = std::make_unique<COperationsHost>(adapter_, COperationsHostParts());
    CHarbixDlg::Options options;
    options.title = title_;
    options.operationsHost = host_.get();
    options.notices = &notices_;
    RecordMessageBoxes(options);
    ASSERT_NO_FATAL_FAILURE(StartWindow(std::move(options)));
    page_ = dynamic_cast<Page*>(window_->Tabs()->GetPage(kPage));
    ShowWindow();
  }
  static bool Free(const CConfigurationTerminal* terminal) {
    return (terminal->GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) == 0;
  }

  // A terminal on the stand-in, selected in the tree.
  CConfigurationTerminal* AddSelected(DWORD id, const std::string& name, const std::string& mac) {
    const wxTreeItemId item = tree_->InsertTerminalItem(
        LoopbackTerminal(id, name, mac, peer_.Port(), peer_.RootPassword()), tree_->GetHomeItem());
    tree_->SelectItem(item);
    gui_test::Pump();
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }

  // Reads the selected terminal and shows the page, editable.
  void ReadAndShowPage(CConfigurationTerminal* terminal) {
    window_->OnTreeDoubleClick(false);
    ASSERT_TRUE(gui_test::PumpUntil([&] { return Free(terminal) && terminal->HasStatusBit(STATUS_BIT_CONFIG_LOADED); }))
        << terminal->GetErrorText();
    window_->OnTimerTick();
    gui_test::Pump();
    window_->Tabs()->SetSelection(TabIndexOf(kPage));
    ASSERT_TRUE(gui_test::PumpUntil([&] { return page_->IsEditable() != 0; }));
  }

  // Presses the send button, confirms, and waits for the send's end.
  void SendAndWait(CConfigurationTerminal* terminal) {
    window_->OnTimerTick();
    ASSERT_TRUE(window_->SendButton()->IsEnabled());
    answers_ = {wxYES};
    const size_t boxes = messages_.size();
    wxCommandEvent click(wxEVT_BUTTON, kIdSendButton);
    click.SetEventObject(window_->SendButton());
    window_->SendButton()->ProcessWindowEvent(click);
    ASSERT_TRUE(gui_test::PumpUntil([&] { return messages_.size() > boxes; }));
    const std::string done = "send configuration '" + terminal->GetName() + "': done";
    ASSERT_TRUE(gui_test::PumpUntil([&] { return Free(terminal) && window_->GetStatusPartText(5) == done; }))
        << window_->GetStatusPartText(5) << " " << terminal->GetErrorText();
    EXPECT_FALSE(terminal->HasStatusBit(STATUS_BIT_ERROR)) << terminal->GetErrorText();
  }

  peers::LinuxTerminal& peer_ = peers::SharedLinuxTerminal::Get();
  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
  Page* page_ = nullptr;
  std::string title_;
};
