// The Packages and tasks page, the Printing page and their dialogs under
// Xvfb, alone on a frame beside a fleet tree: a Linux terminal read from a
// real TCL configuration (its package records from a listing as the
// terminal gives it) is loaded; rows, locks, the task editor and the
// printer dialog are driven as a user drives them, with the dialogs and
// message boxes answered by the test; what a store writes is read back
// from the configuration. Screenshots of both pages and both dialogs are
// saved under the build folder for review.
#include "console/ui/tabs/tabpackages.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/operations/termpackages.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/printerpropertiesdlg.h"
#include "console/ui/scheduledtaskdlg.h"
#include "console/ui/tabs/tabprinting.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/operations/package_test_util.h"
#include "tests/console/ui/gui/dialogdriver.h"
#include "tests/console/ui/gui/pagecontrols.h"
#include "tests/console/ui/tabpagefixtures.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;

// Builds the listing a terminal would send and parses it into t's package records. One separator
// comes first, then six lines for each of five files, then firefox and icewm between two more
// separators: 1 + 5 * 6 + 4 = 35 lines.
void ReadPackages(CConfigurationTerminalLinux& t) {
  CStringArray lines = {"_________"};
  for (const char* file : {"firefox.tpk", "citrix.tpk", "vncserv.tpk", "icewm.tpk", "kiosk.tpk"}) {
    // The PKG value is derived from the file name by the console's own function, so the record and
    // its file name cannot disagree.
    const std::string name = PackageNameFromFileName(file);
    for (const std::string& line : {"----" + std::string(file), std::string("TPKV=3"), std::string("VERSION=4"),
                                    "PKG=" + name, std::string("AUTHOR=Trevalo"), "INFOS=The " + name + " package"})
      lines.push_back(line);
  }
  for (const char* line : {"_________", "firefox", "icewm", "_________"}) lines.push_back(line);
  std::string error;
  // A fatal assertion needs a void function and leaves only this helper; the caller still runs on,
  // with the failure recorded.
  ASSERT_EQ(ParsePackagesConfig(t, lines, &error), 1) << error;
}

// Each test gets a new fixture object and its own frame, so rows, messages and selections never
// carry over from one test to the next.
class TabPackagesGui : public tabs_test::PageFrameTest {
 protected:
  static void SetUpTestSuite() { StartPageSuite("tabpackages_gui_tests"); }

  void SetUp() override {
    OpenFrame("TabPackagesGui");
    ShowFrame();
  }
  void TearDown() override { CloseFrame(); }

  template <class Page>
  Page* MakePage() {
    auto* page = new Page();
    AddPage(page);
    return page;
  }

  // The fixture's terminal, read, in the tree and selected.
  CConfigurationTerminalLinux* SelectShop() {
    // The raw pointer has to be taken before the unique_ptr is moved into the tree, because term.t
    // is empty afterwards. Records and the loaded bit are also set first, so the tree receives a
    // terminal that already counts as read.
    tabpages_test::Terminal term = tabpages_test::MakeTerminal("linux-os5.tcl");
    fixture_ = term.fixture;
    ReadPackages(*term.t);
    term.t->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
    CConfigurationTerminalLinux* t = term.t.get();
    int changed = -1;
    const wxTreeItemId item = tree_->AddTerminalLinux(0, 1, std::move(term.t), tree_->GetHomeItem(), &changed);
    tree_->SelectAndShow(item);
    return t;
  }

  void Press(wxWindow* page, int id) {
    // The namespace is needed: a plain Press here would find this method and call itself without
    // end. The Pump afterwards lets follow-up events run before the test checks anything.
    dialog_test::Press(page, id);
    Pump();
  }

  std::vector<std::string> messages_;
  std::string fixture_;
};

TEST_F(TabPackagesGui, PackagesRowsLocksAndTasks) {
  auto* page = MakePage<CTabPackages>();
  // Every question the page asks in this test is answered No, which is what makes the stop below a
  // refused one.
  int answer = IDNO;
  CTabPackages::Hooks hooks;
  hooks.message = [&](const CDialogMessage& m) {
    messages_.push_back(m.text);
    return answer;
  };
  // The hook holds this by reference, so assigning a new function later changes what the next
  // dialog does without another SetHooks. It must be set before a dialog opens, since calling an
  // empty std::function throws.
  std::function<void(CScheduledTaskDlg&)> editTask;
  hooks.taskDialog = [&](CScheduledTaskDlg& dialog) {
    dialog_test::Open(dialog);
    editTask(dialog);
    // The page gets the code the dialog ended with, so it takes the same OK or Cancel path as with
    // a user.
    return dialog.GetReturnCode();
  };
  page->SetHooks(hooks);
  CConfigurationTerminalLinux* t = SelectShop();
  // With 1 the page is filled from the terminal; with 0, further down, the page is stored into it.
  page->LoadConfigTerminalLinux(t, 1);
  Pump();

  CListCtrlPackages* list = page->Packages();
  // 3 automatic, zoiper and cups delayed, then the others.
  ASSERT_EQ(list->Cells().GetRowCount(), 7);
  // The listing gives five packages; zoiper and cups are not in it and come from the fixture's
  // configuration, 5 + 2 = 7. Rows 0 to 2 are automatic, 3 and 4 delayed, 5 and 6 neither.
  EXPECT_EQ(list->GetRowName(0), "firefox");
  EXPECT_EQ(list->GetRowName(5), "icewm");
  EXPECT_EQ(list->GetRowName(6), "kiosk");
  // A system package keeps its boxes.
  EXPECT_TRUE(list->GetCellReadOnly(5, kPackageColPresent));
  EXPECT_TRUE(list->GetCellReadOnly(5, kPackageColStarted));
  EXPECT_TRUE(list->IsCellChecked(0, kPackageColStarted));
  // No administrator: automatic start and install are locked.
  EXPECT_TRUE(list->GetCellReadOnly(0, kPackageColAutoStart));
  EXPECT_TRUE(list->GetCellReadOnly(0, kPackageColInstalled));
  EXPECT_FALSE(list->GetCellReadOnly(0, kPackageColDelayedStart));
  EXPECT_EQ(dynamic_cast<wxTextCtrl*>(page->FindWindow(IDC_PACKAGES_URL))->GetValue(),
            "http://updates.corp.example/pkg");
  EXPECT_EQ(page->Tasks()->Cells().GetRowCount(), 4);
  EXPECT_FALSE(page->FindWindow(IDC_PACKAGES_FORCE_UPDATE)->IsShown());
  EXPECT_FALSE(page->FindWindow(IDC_PACKAGES_APPLY_AT_SESSION)->IsShown());

  // A stop refused: the box goes back, nothing is stored or started.
  list->SetCellCheck(0, kPackageColStarted, 0);
  // The cell is changed first and the page's handler is called after it, because the handler works
  // from the box's new state.
  page->ClickPackageCheck(0, kPackageColStarted);
  EXPECT_TRUE(list->IsCellChecked(0, kPackageColStarted));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Are you sure you want to stop package 'firefox' (firefox.tpk) ?");
  EXPECT_EQ(t->GetErrorText(), "");

  // Delayed start of an automatic one: the automatic box goes off.
  list->SetCellCheck(1, kPackageColDelayedStart, 1);
  page->ClickPackageCheck(1, kPackageColDelayedStart);
  EXPECT_FALSE(list->IsCellChecked(1, kPackageColAutoStart));
  Pump();
  // The count covers the whole test so far: the refused stop added nothing, the delayed start
  // added one.
  EXPECT_EQ(commands_.size(), 1u);  // the change reported

  // A task added through the editor, then one edited.
  editTask = [](CScheduledTaskDlg& dialog) {
    // OK is enabled at once because a new task opens with a command already in it; emptying that
    // field is what disables it.
    EXPECT_TRUE(dialog_test::Enabled(&dialog, IDOK));
    dialog_test::Type(&dialog, IDC_TASK_COMMAND, "");
    EXPECT_FALSE(dialog_test::Enabled(&dialog, IDOK));
    dialog_test::Type(&dialog, IDC_TASK_COMMAND, "/pkg/backup/run");
    dialog_test::Type(&dialog, IDC_TASK_DESCRIPTION, "Backup");
    dialog_test::PressAndPump(&dialog, IDOK);
  };
  Press(page, IDC_PACKAGES_TASK_ADD);
  EXPECT_EQ(page->Tasks()->Cells().GetRowCount(), 5);
  EXPECT_EQ(page->GetTasksChanged(), 1);
  editTask = [this](CScheduledTaskDlg& dialog) {
    EXPECT_EQ(dialog_test::ValueOf(&dialog, IDC_TASK_COMMAND), "/sbin/reboot");
    EXPECT_FALSE(gui_test::SaveScreenshot(&dialog, "scheduled_task_dialog").empty());
    // Cancel leaves the task as it was, so the editor is checked only for showing the selected
    // row's command.
    dialog_test::PressAndPump(&dialog, IDCANCEL);
  };
  page->Tasks()->SelectOnly(0);
  Pump();
  // Called directly so that the button state follows the new selection before it is checked and
  // pressed.
  page->UpdateButtons();
  EXPECT_TRUE(page->FindWindow(IDC_PACKAGES_TASK_EDIT)->IsEnabled());
  Press(page, IDC_PACKAGES_TASK_EDIT);
  EXPECT_FALSE(gui_test::SaveScreenshot(page, "packages_page").empty());

  // The store: start lists and tasks, the cron restart asked once.
  page->LoadConfigTerminalLinux(t, 0);
  // Row 1 is citrix. Ticking its delayed start took it out of the three automatic names and put it
  // before zoiper and cups, as the lists are written in row order.
  EXPECT_EQ(GetConfigValue(*t, "basic", "preloadpkg", 1), "firefox vncserv");
  EXPECT_EQ(GetConfigValue(*t, "basic", "morepkg", 1), "citrix zoiper cups");
  // The fixture has four tasks, so the added one becomes command5, while command4 keeps its own
  // command.
  EXPECT_EQ(GetConfigValue(*t, "cron/command5", "command", 1), "/pkg/backup/run");
  EXPECT_EQ(GetConfigValue(*t, "cron/command4", "command", 1), "/pkg/late/run");
  EXPECT_EQ(t->m_restartCron.load(), 1);
  // A load clears the page's task flag; an unchanged store asks nothing.
  t->m_restartCron = 0;
  page->LoadConfigTerminalLinux(t, 1);
  EXPECT_EQ(page->GetTasksChanged(), 0);
  page->LoadConfigTerminalLinux(t, 0);
  EXPECT_EQ(t->m_restartCron.load(), 0);
}

// The package file itself can be read, but its name holds a semicolon, which a shell takes as the
// end of a command. The page has to refuse it before any question or operation.
TEST_F(TabPackagesGui, APackageNameThatMayNotTravelAsksNothing) {
  auto* page = MakePage<CTabPackages>();
  const std::string path = std::string(HARBIX_TEST_OUTPUT_DIR) + "/bad-name.tpk";
  ASSERT_TRUE(package_test::WriteTpk(path, "x;reboot", "Eve", "Bad", 3));
  CTabPackages::Hooks hooks;
  std::vector<CDialogMessage> shown;
  hooks.message = [&](const CDialogMessage& m) {
    shown.push_back(m);
    // Yes to everything: had the page asked to go on, the operation would have started and the
    // last check would fail.
    return IDYES;
  };
  hooks.openFile = [&](const std::string& filter, std::string* chosen) {
    EXPECT_EQ(filter, "QelTerm packages (for LRP3)|*.tpk;*.tpk.lrp3|All files|*.*||");
    *chosen = path;
    // True means a file was picked; its path goes back through the pointer.
    return true;
  };
  page->SetHooks(hooks);
  CConfigurationTerminalLinux* t = SelectShop();
  page->LoadConfigTerminalLinux(t, 1);
  Press(page, IDC_PACKAGES_ADD);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].icon, CDialogMessage::Error);
  EXPECT_NE(shown[0].text.find("x;reboot"), std::string::npos) << shown[0].text;
  EXPECT_EQ(page->Packages()->Cells().GetRowCount(), 7);
  // Neither bit may be set, so no operation is running or waiting on the terminal.
  EXPECT_EQ(t->GetStatus() & (STATUS_BUSY | STATUS_QUEUED), 0u);
}

TEST_F(TabPackagesGui, PrintingPageAndPrinterDialog) {
  auto* page = MakePage<CTabPrinting>();
  CTabPrinting::Hooks hooks;
  // Set before each dialog opens, as with the task editor; the hook reads it by reference.
  std::function<void(CPrinterPropertiesDlg&)> drive;
  hooks.printerDialog = [&](CPrinterPropertiesDlg& dialog) {
    dialog_test::Open(dialog);
    drive(dialog);
    return dialog.GetReturnCode();
  };
  hooks.message = [](const CDialogMessage&) { return IDYES; };
  page->SetHooks(hooks);
  CConfigurationTerminalLinux* t = SelectShop();
  page->LoadConfigTerminalLinux(t, 1);
  Pump();
  CListCtrlPrinters* list = page->Printers();
  ASSERT_EQ(list->Cells().GetRowCount(), 4);
  EXPECT_EQ(list->GetItemText(0, 0), "Local");
  EXPECT_EQ(list->GetItemText(1, 0), "Windows");
  EXPECT_EQ(list->GetItemText(2, 0), "ICA");
  EXPECT_EQ(list->GetItemText(3, 0), "Network");
  // The password column is there, without width.
  EXPECT_EQ(list->GetColumnWidth(12), 0);
  EXPECT_TRUE(page->FindWindow(IDC_PRINTING_PORT)->IsEnabled());

  // The ICA printer on /dev/usb/lp2 opens with USB2 and becomes ICA Samba.
  drive = [](CPrinterPropertiesDlg& dialog) {
    EXPECT_EQ(dialog.m_cbLocal->GetSelectedText(), "USB2");
    EXPECT_EQ(dialog.m_cbType->GetValue(), 4);
    EXPECT_TRUE(dialog.FindWindow(IDC_PRINTER_PASSWORD)->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(dialog_test::Enabled(&dialog, IDC_PRINTER_SERVER));
    EXPECT_FALSE(gui_test::SaveScreenshot(&dialog, "printer_properties_dialog").empty());
    // The entry is found by its text, so the test does not depend on the order of the printer
    // types.
    for (int i = 0; i < dialog.m_cbType->GetEntryCount(); ++i)
      if (dialog.m_cbType->GetLBText(i) == "ICA Samba") dialog_test::ChooseEntry(&dialog, IDC_PRINTER_TYPE, i);
    EXPECT_FALSE(dialog_test::Enabled(&dialog, IDC_PRINTER_LISTEN_PORT));
    // The new type needs a server and a printer, both still empty, so OK waits for them.
    EXPECT_FALSE(dialog_test::Enabled(&dialog, IDOK));
    dialog_test::Type(&dialog, IDC_PRINTER_SERVER, "files");
    dialog_test::Type(&dialog, IDC_PRINTER_PRINTER, "hp");
    // The space is deliberate: the value must come back whole from the configuration after the
    // store.
    dialog_test::Type(&dialog, IDC_PRINTER_PASSWORD, "s3cret pw");
    EXPECT_TRUE(dialog_test::Enabled(&dialog, IDOK));
    dialog_test::PressAndPump(&dialog, IDOK);
  };
  list->SelectOnly(2);
  Pump();
  page->UpdateControlStates();
  Press(page, IDC_PRINTING_EDIT);
  EXPECT_EQ(list->GetItemText(2, 0), "ICA Samba");
  // Changing to the Samba type also dropped the local port the printer had, USB2.
  EXPECT_EQ(list->GetPrinter(2).port, "[None]");
  EXPECT_EQ(list->GetPrinter(2).destination, "samba");
  EXPECT_EQ(list->GetPrinter(2).password, "s3cret pw");

  // The Windows printer deleted; the service turned off.
  list->SelectOnly(1);
  Pump();
  page->UpdateControlStates();
  Press(page, IDC_PRINTING_DELETE);
  ASSERT_EQ(list->Cells().GetRowCount(), 3);
  auto* service = dynamic_cast<wxCheckBox*>(page->FindWindow(IDC_PRINTING_ENABLED));
  service->SetValue(false);
  // SetValue changes a wxCheckBox without sending an event, so the click is built and sent by
  // hand; without it the page would not learn that the service is off.
  wxCommandEvent click(wxEVT_CHECKBOX, IDC_PRINTING_ENABLED);
  click.SetEventObject(service);
  service->GetEventHandler()->ProcessEvent(click);
  EXPECT_FALSE(page->FindWindow(IDC_PRINTING_PORT)->IsEnabled());
  EXPECT_FALSE(gui_test::SaveScreenshot(page, "printing_page").empty());

  page->LoadConfigTerminalLinux(t, 0);
  EXPECT_EQ(t->m_restartDedudad.load(), 1);
  // Keys count from 0 in row order. With the Windows printer gone, the ICA Samba printer moved
  // from row 2 to 1 and the network printer from 3 to 2, hence port1 and dest2.
  EXPECT_EQ(GetConfigValue(*t, "dedudad", "port1", 1), "[None]");
  EXPECT_EQ(GetConfigValue(*t, "dedudad", "password1", 1), "s3cret pw");
  EXPECT_EQ(GetConfigValue(*t, "dedudad", "dest2", 1), "print.corp.example:9100");
  EXPECT_EQ(GetConfigValue(*t, "zudaded", "enabled", 1), "false");
  // No ICA printer of type 4 or 8 left.
  EXPECT_EQ(t->GetConfigTree().FindVariable("ica/client", "UsePrintcap"), nullptr);
}

// Storing while the terminal is queued still writes the configuration, but the package records
// stay untouched and the user is told through the status hook.
TEST_F(TabPackagesGui, AStoreWhileAnOperationHoldsTheTerminalLeavesTheRecordsAndSaysSo) {
  auto* page = MakePage<CTabPackages>();
  CTabPackages::Hooks hooks;
  std::vector<std::string> status;
  hooks.status = [&](const std::string& text) { status.push_back(text); };
  page->SetHooks(hooks);
  CConfigurationTerminalLinux* t = SelectShop();
  page->LoadConfigTerminalLinux(t, 1);
  // An operation claims the terminal after the load; the page was changed.
  CListCtrlPackages* list = page->Packages();
  list->SetCellCheck(3, kPackageColDelayedStart, 0);
  page->ClickPackageCheck(3, kPackageColDelayedStart);
  // Set only after the load and the click, so that the store alone meets a claimed terminal.
  t->SetStatusBit(STATUS_BIT_QUEUED, 1);
  page->LoadConfigTerminalLinux(t, 0);
  // Row 3 is zoiper: the configuration has lost it, while its record below still has the old
  // value.
  EXPECT_EQ(GetConfigValue(*t, "basic", "morepkg", 1), "cups");
  EXPECT_EQ(t->m_packages.FindByName("zoiper")->m_loaded, 1);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_NE(status[0].find("Shop 12"), std::string::npos) << status[0];
  // Released so that the terminal is idle again when the frame is closed.
  t->SetStatusBit(STATUS_BIT_QUEUED, 0);
}

TEST_F(TabPackagesGui, AWindowsTerminalShowsTheWindowsLayout) {
  auto* page = MakePage<CTabPackages>();
  auto windows = std::make_unique<CConfigurationTerminalWindows>(
      2, "Win", "00:11:22:33:44:02", "", "", inet_addr("10.0.0.2"), 0, 0, inet_addr("255.255.255.0"), 0, 0, 9000,
      WINDOWS_TERMINAL_MODEL, 10, 0);
  windows->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  // Taken before the move, as in SelectShop.
  CConfigurationTerminalWindows* w = windows.get();
  int changed = -1;
  tree_->SelectAndShow(tree_->AddTerminalWindows(0, 1, std::move(windows), tree_->GetHomeItem(), &changed));
  page->LoadConfigTerminalWindows(w, 1);
  Pump();
  // The reverse of the Linux page: this box is hidden there, and here the task list gives way to a
  // single edit button.
  EXPECT_TRUE(page->FindWindow(IDC_PACKAGES_APPLY_AT_SESSION)->IsShown());
  EXPECT_TRUE(page->FindWindow(IDC_PACKAGES_TASK_EDIT_WINDOWS)->IsShown());
  EXPECT_FALSE(page->FindWindow(IDC_PACKAGES_TASKS)->IsShown());
  // No listing was parsed for this terminal, so there are no package rows.
  EXPECT_EQ(page->Packages()->Cells().GetRowCount(), 0);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
