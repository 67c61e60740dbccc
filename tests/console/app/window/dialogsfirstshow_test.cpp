// Every dialog of the console, opened as the console opens it (modally,
// over the main window) under a window manager (openbox) on a 1024x768
// screen, at its first show after the manager has let go of a dialog that
// the program hid and kept (as the login box is kept while the login runs):
// the manager clears that dialog's frame as it lets it go, and the toolkit
// then takes the frame of every window of the kind to be empty. Each dialog
// must come up whole: every button with its text and at least its best
// size, the dialog centred over the main window inside the screen, and not
// a line on standard error (the toolkit's complaints at a squeezed layout).
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/app/appnotices.h"
#include "console/app/mainwindow.h"
#include "console/operations/operationshost.h"
#include "console/ui/aboutdlg.h"
#include "console/ui/applicationdlg.h"
#include "console/ui/choicemenuitemdlg.h"
#include "console/ui/choosegroupslistdlg.h"
#include "console/ui/choosenamespacesdlg.h"
#include "console/ui/choosetemplatedlg.h"
#include "console/ui/chooseterminaldlg.h"
#include "console/ui/choosetermtypeosdlg.h"
#include "console/ui/clientdrivedlg.h"
#include "console/ui/comportdlg.h"
#include "console/ui/editfiledlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/folderpropertiesdlg.h"
#include "console/ui/getdatetimedlg.h"
#include "console/ui/getpassworddlg.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/grouplistdlg.h"
#include "console/ui/grouppropertiesdlg.h"
#include "console/ui/helpdlg.h"
#include "console/ui/icausbdlg.h"
#include "console/ui/infoproxydlg.h"
#include "console/ui/messagedlg.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/pkguridlg.h"
#include "console/ui/preferencesdlg.h"
#include "console/ui/printerpropertiesdlg.h"
#include "console/ui/proxyparametersdlg.h"
#include "console/ui/qeltermagentparameters.h"
#include "console/ui/questionbox.h"
#include "console/ui/rules/menumodel.h"
#include "console/ui/scanpropertiesdlg.h"
#include "console/ui/scheduledtaskdlg.h"
#include "console/ui/serverparamsdlg.h"
#include "console/ui/textdlg.h"
#include "console/ui/thinappicadlg.h"
#include "console/ui/thinapprdpdlg.h"
#include "console/ui/thinappvmwareviewdlg.h"
#include "console/ui/userpassworddlg.h"
#include "console/ui/wfclientparamdlg.h"
#include "console/ui/zoiperparametersdlg.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/console/app/window/smallscreendisplay.h"
#include "tests/console/ui/mirrorworkdir.h"
#include "tests/support/toolkitdiagnostics.h"
#include "tests/support/windowmanager.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::PumpUntil;

std::string RectText(const wxRect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + " at " + std::to_string(r.x) + "," +
         std::to_string(r.y);
}

// Whether the toolkit knows the frame the window manager put around the
// window (wxGTK keeps it in the window's public m_decorSize, from the
// manager's _NET_FRAME_EXTENTS; empty until the manager has said it).
bool FrameKnown(const wxTopLevelWindow& window) { return window.m_decorSize.top > 0; }

// The buttons of a window and of its children.
void CollectButtons(wxWindow* window, std::vector<wxButton*>& buttons) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* button = dynamic_cast<wxButton*>(child)) buttons.push_back(button);
    CollectButtons(child, buttons);
  }
}

// A dialog of the console: how it is made and run modally over `parent`.
struct DialogCase {
  const char* name;
  std::function<void(wxWindow* parent)> run;
};

class DialogsFirstShowGui : public MainWindowTestBase {
 protected:
  DialogsFirstShowGui() : MainWindowTestBase("harbix-dialogs-first-show") {}

  static void SetUpTestSuite() {
    if (SmallScreen().Name().empty()) {
      std::printf("[ SUITE SKIPPED ] no 1024x768 display: %s\n", SmallScreen().Problem().c_str());
      std::fflush(stdout);
      return;
    }
    setenv("DISPLAY", SmallScreen().Name().c_str(), 1);
    s_folder = std::filesystem::temp_directory_path() / ("harbix-first-show-wm-" + std::to_string(getpid()));
    s_manager = std::make_unique<test_support::WindowManager>(s_folder);
    if (!s_manager->Running()) {
      std::printf("[ SUITE SKIPPED ] %s\n", s_manager->Problem().c_str());
      std::fflush(stdout);
      return;
    }
    MainWindowTestBase::SetUpTestSuite();
    mirror_test::UseTemporaryWorkDir();
  }
  static void TearDownTestSuite() {
    mirror_test::RemoveTemporaryWorkDir();
    s_manager.reset();
    std::error_code ec;
    if (!s_folder.empty()) std::filesystem::remove_all(s_folder, ec);
  }
  void SetUp() override {
    if (SmallScreen().Name().empty()) GTEST_SKIP() << SmallScreen().Problem();
    if (s_manager == nullptr || !s_manager->Running()) GTEST_SKIP() << "no window manager";
    RegistryFolderTest::SetUp();
    ResetConsoleState();
  }

  void Open() {
    host_ = std::make_unique<COperationsHost>(adapter_, COperationsHostParts{});
    CHarbixDlg::Options options;
    options.title = "Harbix - first shows [window test]";
    options.operationsHost = host_.get();
    options.notices = &notices_;
    options.noServerSessionWork = true;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
    ASSERT_TRUE(PumpUntil([&] { return FrameKnown(*window_); }));
  }

  // A dialog shown, then hidden and kept while the program goes on, as the
  // login box is while its login runs: the manager lets go of it and clears
  // its frame, and the toolkit takes that empty frame for the frame of every
  // window of the kind. A dialog made now starts without a frame.
  void LetGoOfAKeptDialog() {
    CUserPasswordDlg kept(window_);
    kept.m_showMessage = [](wxWindow*, const CDialogMessage&) { return IDOK; };
    kept.Show();
    // Managed: the manager lists it once it has framed it.
    const std::string title = kept.GetTitle().utf8_string();
    ASSERT_TRUE(PumpUntil([&] {
      const std::vector<std::string> managed = test_support::StackedWindowTitles();
      return std::find(managed.begin(), managed.end(), title) != managed.end();
    }));
    ASSERT_TRUE(PumpUntil([&] { return FrameKnown(kept); }));
    kept.EndDialog(IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return !FrameKnown(kept); }))
        << "the manager kept the frame of the hidden dialog: the first show's condition did not arise";
    CHarbixDialog probe(window_, "Probe");
    ASSERT_FALSE(FrameKnown(probe)) << "a dialog made now has a frame: the first show's condition did not arise";
  }

  // What the user sees of the modal dialog `dialog` once the manager has
  // framed it and the toolkit has laid it out.
  void Look(wxDialog& dialog, const std::string& name) {
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const wxRect shown = dialog.GetScreenRect();
    const wxRect parent = window_->GetScreenRect();
    bool whole = screen.Contains(shown);
    EXPECT_TRUE(whole) << "dialog " << RectText(shown) << " on the screen " << RectText(screen);
    // Centred over the main window, as far as the screen allows (the frame
    // and the screen's edges move it by a few pixels).
    const auto centred = [](int parentCentre, int size, int screenStart, int screenSize) {
      return std::max(screenStart + size / 2, std::min(parentCentre, screenStart + screenSize - size + size / 2));
    };
    const wxPoint centre(shown.x + shown.width / 2, shown.y + shown.height / 2);
    const wxPoint expected(centred(parent.x + parent.width / 2, shown.width, screen.x, screen.width),
                           centred(parent.y + parent.height / 2, shown.height, screen.y, screen.height));
    constexpr int kSlack = 32;
    const bool over = std::abs(centre.x - expected.x) <= kSlack && std::abs(centre.y - expected.y) <= kSlack;
    EXPECT_TRUE(over) << "dialog " << RectText(shown) << " is not centred over the main window " << RectText(parent);
    whole = whole && over;
    std::vector<wxButton*> buttons;
    CollectButtons(&dialog, buttons);
    for (wxButton* button : buttons) {
      if (!button->IsShownOnScreen()) continue;
      const std::string text = wxControl::RemoveMnemonics(button->GetLabel()).utf8_string();
      const wxSize size = button->GetSize();
      const wxSize best = button->GetBestSize();
      const bool labelled = button->GetBitmap().IsOk() || (!text.empty() && text != "button");
      EXPECT_TRUE(labelled) << "button " << button->GetId() << " '" << text << "'";
      EXPECT_GE(size.y, best.y) << "button '" << text << "'";
      EXPECT_GE(size.x, best.x) << "button '" << text << "'";
      whole = whole && labelled && size.y >= best.y && size.x >= best.x;
    }
    if (!whole) gui_test::SaveScreenArea(screen, "first_show_" + name);
  }

  // Runs `c` after a kept dialog was let go; the modal dialog it opens is
  // looked at, then closed as its close box closes it. Nothing may reach
  // standard error meanwhile.
  void RunCase(const DialogCase& c) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(LetGoOfAKeptDialog());
    const std::string errorsFile = At(std::string("stderr-") + c.name);
    test_support::StandardErrorToFile errors(errorsFile);
    bool seen = false;
    int settled = 0;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      wxDialog* dialog = nullptr;
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d != nullptr && d->IsModal()) dialog = d;
      // Framed, then a few rounds for the layout the frame brings.
      if (dialog == nullptr || !FrameKnown(*dialog) || ++settled < 8) return;
      look.Stop();
      seen = true;
      Look(*dialog, c.name);
      dialog->EndModal(wxID_CANCEL);
    });
    look.Start(25);
    c.run(window_);
    look.Stop();
    EXPECT_TRUE(seen) << "the dialog did not run modally";
    EXPECT_EQ(errors.Stop(), "");
  }

  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
  static inline std::unique_ptr<test_support::WindowManager> s_manager;
  static inline std::string s_folder;
};

// Made over `parent`, its message boxes answered OK without being shown,
// then run as the console runs it.
template <class Dialog>
DialogCase Modal(const char* name, const std::function<void(Dialog&)>& preset = nullptr) {
  return {name, [preset](wxWindow* parent) {
            Dialog dialog(parent);
            dialog.m_showMessage = [](wxWindow*, const CDialogMessage&) { return IDOK; };
            if (preset) preset(dialog);
            dialog.DoModal();
          }};
}

TEST_F(DialogsFirstShowGui, EveryDialogComesUpWholeOverTheWindowAfterAKeptDialogWasLetGo) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto terminal = mirror_test::MakeMirrorTerminal();
  CMenuModel model;
  CAppMenuRows rows(model);
  rows.AddApplication(0, "Office", "Office", "", "xfreerdp /v:h", nullptr, "", "", "", 0, 0, 0, 0, 0, 0, 0);
  const auto thinApp = [&rows](auto make) {
    return [&rows, make](wxWindow* parent) {
      auto dialog = make(parent);
      dialog->m_showMessage = [](wxWindow*, const CDialogMessage&) { return IDOK; };
      dialog->DoModal();
    };
  };
  const std::vector<DialogCase> cases = {
      Modal<CPreferencesDlg>("preferences"),
      Modal<CScanPropertiesDlg>("scan_properties"),
      Modal<CUserPasswordDlg>("login"),
      Modal<CServerParamsDlg>("server_parameters"),
      Modal<CProxyParametersDlg>("proxy_parameters"),
      Modal<CInfoProxyDlg>("proxy_info"),
      Modal<CAboutDlg>("about"),
      Modal<CHelpDlg>("help"),
      Modal<CGetPasswordDlg>("password"),
      Modal<CGetTextDlg>("text_entry"),
      Modal<CTextDlg>("text",
                      [](CTextDlg& d) {
                        d.m_strCaption = "Text";
                        d.m_strText = "Some text";
                      }),
      Modal<CMessageDlg>("send_message"),
      Modal<CGetDateTimeDlg>("date_time"),
      Modal<CPkgURIDlg>("package_uri"),
      Modal<CEditFileDlg>("edit_file"),
      Modal<CFolderPropertiesDlg>("folder_properties"),
      Modal<CGroupPropertiesDlg>("group_properties"),
      Modal<CGroupListDlg>("group_list"),
      Modal<CChooseGroupsListDlg>("choose_groups"),
      Modal<CChooseNamespacesDlg>("choose_namespaces"),
      Modal<CChooseTemplateDlg>("choose_template"),
      Modal<CChooseTerminalDlg>("choose_terminal"),
      Modal<CChooseTermTypeOSDlg>("choose_type_and_os"),
      Modal<CQelTermAgentParameters>("agent_parameters"),
      Modal<CScheduledTaskDlg>("scheduled_task"),
      Modal<CPrinterPropertiesDlg>("printer_properties"),
      Modal<CClientDriveDlg>("client_drive"),
      Modal<CComPortDlg>("com_port"),
      Modal<CICAUsbDlg>("ica_usb"),
      Modal<CWFClientParamDlg>("ica_client_parameter"),
      Modal<CZoiperParametersDlg>("zoiper_parameters"),
      Modal<CChoiceMenuItemDlg>("menu_choice"),
      {"application",
       [&rows](wxWindow* parent) {
         CApplicationDlg dialog(&rows, 0, 1, parent);
         dialog.m_showMessage = [](wxWindow*, const CDialogMessage&) { return IDOK; };
         dialog.DoModal();
       }},
      {"vmware_view_application",
       thinApp([&rows](wxWindow* parent) { return std::make_unique<CThinAppVMWareViewDlg>(&rows, 0, parent); })},
      {"ica_application", thinApp([&rows, &terminal](wxWindow* parent) {
         return std::make_unique<CThinAppICADlg>(&rows, 0, *terminal, parent);
       })},
      {"rdp_application", thinApp([&rows, &terminal](wxWindow* parent) {
         return std::make_unique<CThinAppRDPDlg>(&rows, 0, terminal.get(), parent);
       })},
      {"question",
       [](wxWindow* parent) {
         CQuestionBox box(parent, "Accept the new key of terminal 'Kiosk 1*'?", "Harbix", wxYES_NO | wxICON_QUESTION);
         box.ShowModal();
       }},
      {"open_file",
       [](wxWindow* parent) {
         CMyFileDialog files(parent, true, "Text files|*.txt|All files|*.*||", "txt");
         files.DoModal();
       }},
      {"choose_folder",
       [](wxWindow* parent) {
         CDirDialog folders;
         folders.m_strWindowTitle = "Choose a folder";
         folders.DoBrowse(parent);
       }},
  };
  for (const DialogCase& c : cases) RunCase(c);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
