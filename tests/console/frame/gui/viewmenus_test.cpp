// The menus view of a terminal frame under Xvfb, on a terminal read from the
// stand-in Linux terminal (a real sshd on loopback): the view shows the
// terminal's templates, applications, start menu and desktop icons; a
// reload (the frame's next status change, or its close) shows the same;
// the start-menu entry whose application the terminal lacks is logged and
// the terminal stays out of error; its buttons and check box change
// nothing. A screenshot is saved under the build folder for review.
#include "console/frame/hxviewmenus.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/notebook.h>

#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/operations/operationcontext.h"
#include "console/operations/termconfig.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/menuctrls.h"
#include "console/ui/treectrlmenus.h"
#include "console/ui/rules/tabmenusrules.h"
#include "console/ui/tabs/tabdialog.h"
#include "tests/console/operations/terminal_peer_util.h"
#include "tests/console/ui/tabgeneralfixtures.h"
#include "tests/net/proxylog.h"
#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::SaveScreenshot;

// What the view shows, one line per row or item.
std::vector<std::string> Shown(CHxViewMenus& view) {
  std::vector<std::string> lines;
  auto list = [&](const char* name, wxListCtrl* l) {
    for (int r = 0; r < l->GetItemCount(); ++r) {
      std::string line = std::string(name) + " " + l->GetItemText(r).utf8_string();
      for (int c = 1; c < l->GetColumnCount(); ++c) line += "|" + l->GetItemText(r, c).utf8_string();
      lines.push_back(line);
    }
  };
  list("template", view.TemplateList());
  list("app", view.AppList());
  wxTreeCtrl* tree = view.MenuTree();
  for (wxTreeItemId id = tree->GetFirstVisibleItem(); id.IsOk(); id = tree->GetNextVisible(id))
    lines.push_back("menu " + tree->GetItemText(id).utf8_string());
  list("quick", view.QuickList());
  return lines;
}

class FrameViewMenusGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartWxForTests("console_frame_gui_tests");
    InstallLabelTable();
    SetInterfaceLanguage(9);
    peers::SharedLinuxTerminal::Open();
  }
  static void TearDownTestSuite() {
    peers::SharedLinuxTerminal::Close();
    EndWxForTests();
  }

  void SetUp() override {
    HARBIX_SKIP_WITHOUT_LINUX_TERMINAL();
    std::string error;
    ASSERT_TRUE(peers::SharedLinuxTerminal::Ready(&error)) << error;
    terminal_ = termcmds_test::MakePeerTerminal(peer_);
    ASSERT_TRUE(terminal_->CreateTerminalDirs());
  }

  // Dresses the stand-in as an OS 5.0 terminal whose configuration holds the
  // menus, then reads it as the console does.
  void ReadTerminal(const std::string& configuration) {
    std::string error;
    ASSERT_TRUE(peers::ApplyGeneration(peer_, peers::TerminalGeneration::kTcl50, terminal_->m_mac1, &error)) << error;
    ASSERT_TRUE(peers::WriteWholeFile(peer_.HostPath("/config/configuration"), configuration));
    COperationContext context(&ops_test::SharedTestHost().Host());
    ASSERT_TRUE(GetTerminalConfig(context, *terminal_, 1, &error)) << error << " - " << terminal_->GetErrorDetail();
    ASSERT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << terminal_->GetErrorText();
  }

  termcmds_test::PeerEnvironment env_;
  peers::LinuxTerminal& peer_ = peers::SharedLinuxTerminal::Get();
  std::unique_ptr<CConfigurationTerminalLinux> terminal_;
};

TEST_F(FrameViewMenusGui, ShowsTheMenusOfATerminalReadFromIt) {
  // The start menu's folder names an application the terminal lacks.
  const std::string configuration =
      tabgeneral_test::Replaced(tabgeneral_test::ReadFixture("linux-newmenu-page.tcl", "menus"),
                                {{"{desk.desktop rem1.desktop}", "{desk.desktop rem1.desktop ghost.desktop}"}});
  ASSERT_NO_FATAL_FAILURE(ReadTerminal(configuration));
  const std::string before = tabgeneral_test::ConfigText(*terminal_, false);
  static SockLogRecorder recorder;
  static SockLogRecorder* const log = AttachLogRecorder(recorder, {kTabConfigLoggerName});
  log->Clear();

  // The terminal view's tabs: the menus view is the fourth, beside the grids.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Harbix terminal frame", wxPoint(20, 20), wxSize(900, 640));
  auto* tabs = new wxNotebook(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_BOTTOM);
  for (const char* grid : {"General", "Display", "Network"}) tabs->AddPage(new wxPanel(tabs), grid);
  auto* view = new CHxViewMenus(tabs);
  view->m_notifyWindow = frame;
  tabs->AddPage(view, "Menus", true);
  frame->Show();
  Pump();
  ASSERT_TRUE(view->IsCreated());
  EXPECT_EQ(view->GetId(), 147);

  EXPECT_EQ(view->LoadConfig(terminal_.get(), 0), 0);
  Pump();
  EXPECT_EQ(view->TemplateList()->GetItemCount(), 14);
  // The two special rows, then Firefox, Desk and Office.
  ASSERT_EQ(view->AppList()->GetItemCount(), 5);
  EXPECT_EQ(view->AppList()->GetItemText(2), "Firefox");
  EXPECT_EQ(view->AppList()->GetItemText(2, 1), "*");  // launched at startup
  // Firefox, the separator, the folder Work with Desk and Office.
  EXPECT_EQ(view->MenuTree()->GetCount(), 5u);
  ASSERT_EQ(view->QuickList()->GetItemCount(), 2);
  EXPECT_EQ(view->QuickList()->GetItemText(0), "Desk");
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR)) << terminal_->GetErrorText();
  EXPECT_NE(log->Text().find("Unable to find application associated to 'ghost.desktop'"), std::string::npos)
      << log->Text();
  const std::vector<std::string> shown = Shown(*view);
  SaveScreenshot(frame, "frame_viewmenus");

  // The frame's next status change and its close reload the view alike.
  for (int flag : {0, 1}) {
    EXPECT_EQ(view->LoadConfig(terminal_.get(), flag), 0);
    Pump();
    EXPECT_EQ(Shown(*view), shown) << flag;
  }
  EXPECT_EQ(view->Model().Items().size(), 5u);

  // The buttons and the check box change nothing.
  std::vector<wxWindow*> controls;
  for (wxWindow* child : view->GetChildren())
    if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxCheckBox*>(child)) controls.push_back(child);
  EXPECT_EQ(controls.size(), 14u);
  auto* duplicate = dynamic_cast<wxCheckBox*>(view->FindWindow(IDC_MENUS_DUPLICATE_ICONS));
  ASSERT_NE(duplicate, nullptr);
  int framed = 0;
  frame->Bind(wxEVT_BUTTON, [&framed](wxCommandEvent&) { ++framed; });
  for (wxWindow* control : controls) {
    const bool box = dynamic_cast<wxCheckBox*>(control) != nullptr;
    if (box) duplicate->SetValue(true);  // as a click would leave it
    wxCommandEvent click(box ? wxEVT_CHECKBOX : wxEVT_BUTTON, control->GetId());
    click.SetEventObject(control);
    click.SetInt(box ? 1 : 0);
    control->ProcessWindowEvent(click);
  }
  Pump();
  EXPECT_FALSE(duplicate->GetValue());
  EXPECT_EQ(framed, 0);
  EXPECT_EQ(Shown(*view), shown);
  EXPECT_EQ(tabgeneral_test::ConfigText(*terminal_, false), before);
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_CONFIG_CHANGED));
  EXPECT_FALSE(terminal_->HasStatusBit(STATUS_BIT_ERROR));

  // Any other object is left alone.
  EXPECT_EQ(view->LoadConfig(nullptr, 0), 0);
  frame->Destroy();
  Pump();
}

TEST_F(FrameViewMenusGui, NarrowWindowStillPlacesEveryControl) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Harbix terminal frame", wxPoint(20, 20), wxSize(200, 200));
  auto* view = new CHxViewMenus(frame);
  frame->Show();
  Pump();
  view->SetSize(0, 0, 18, 120);
  view->AdjustLayout();
  Pump();
  EXPECT_EQ(view->TemplateList()->GetSize().x, 0);
  EXPECT_EQ(view->MenuTree()->GetSize().x, 0);
  wxWindow* defaultMenu = view->FindWindow(IDC_MENUS_DEFAULT_MENU);
  ASSERT_NE(defaultMenu, nullptr);
  // Right-aligned, 5 pixels from the edge, whatever the text needs.
  EXPECT_EQ(defaultMenu->GetRect().GetRight() + 1, view->GetClientSize().x - 5);
  EXPECT_GE(defaultMenu->GetSize().x, 80);
  frame->Destroy();
  Pump();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
