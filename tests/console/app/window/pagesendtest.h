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
#include <utility>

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

// Per test file, as MainWindowTestBase is.
namespace {

// The main window against the stand-in Linux terminal, which the suite
// starts once. SetUp skips the test without a display or the stand-in; a
// fixture that adds to it returns at once when SetUpStopped().
class StandInWindowTest : public MainWindowTestBase {
 protected:
  using MainWindowTestBase::MainWindowTestBase;

  static void SetUpTestSuite() { SetUpStandInSuite(); }
  static void SetUpStandInSuite(peers::LinuxTerminalOptions options = {}) {
    MainWindowTestBase::SetUpTestSuite();
    peers::SharedLinuxTerminal::Open(std::move(options));
  }
  static void TearDownTestSuite() { peers::SharedLinuxTerminal::Close(); }

  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    RegistryFolderTest::SetUp();
    std::string error;
    ASSERT_TRUE(peers::SharedLinuxTerminal::Ready(&error)) << error;
  }
  static bool SetUpStopped() { return IsSkipped() || HasFatalFailure(); }

  // The window's options: its operations on host_, built from parts, its
  // notices to notices_ and, when asked, its message boxes recorded.
  CHarbixDlg::Options StandInWindowOptions(std::string title, COperationsHostParts parts = {},
                                           bool recordBoxes = true) {
    host_ = std::make_unique<COperationsHost>(adapter_, std::move(parts));
    CHarbixDlg::Options options;
    options.title = std::move(title);
    options.operationsHost = host_.get();
    options.notices = &notices_;
    if (recordBoxes) RecordMessageBoxes(options);
    return options;
  }

  peers::LinuxTerminal& peer_ = peers::SharedLinuxTerminal::Get();
  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
};

template <class Page, TabPage kPage>
class PageSendTest : public StandInWindowTest {
 protected:
  PageSendTest(const char* prefix, const char* title) : StandInWindowTest(prefix), title_(title) {}

  void SetUp() override {
    StandInWindowTest::SetUp();
    if (SetUpStopped()) return;
    ResetConsoleState();
    ResetSSHTransport();
  }

  void Open() {
    ASSERT_NO_FATAL_FAILURE(StartWindow(StandInWindowOptions(title_)));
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

  Page* page_ = nullptr;
  std::string title_;
};

}  // namespace
