// The frame's dockable panes under Xvfb, docked in a frame through
// wxAuiManager as the frame would dock them: the properties pane (its
// toolbar commands and layout) and the output pane (its lists and hiding).
#include <gtest/gtest.h>
#include <wx/aui/aui.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "console/frame/hxoutputwnd.h"
#include "console/frame/hxpropertieswnd.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;

// Each test gets a fresh frame, manager and pair of panes, so a pane hidden or sorted by one test
// does not carry over to the next. The frame is the parent of the panes and deletes them, which is
// why they are held as plain pointers.
class FramePanesGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartWxForTests("console_frame_gui_tests"); }
  static void TearDownTestSuite() { EndWxForTests(); }

  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Harbix frame panes", wxPoint(20, 20), wxSize(900, 640));
    manager_ = std::make_unique<wxAuiManager>(frame_);
    properties_ = new CHxPropertiesWnd(frame_);
    output_ = new CHxOutputWnd(frame_);
    auto* centre = new wxPanel(frame_);
    // The names given here are the keys for GetPane, so the hide test depends on "output" staying
    // the same.
    manager_->AddPane(centre, wxAuiPaneInfo().CenterPane().Name("centre"));
    manager_->AddPane(properties_, wxAuiPaneInfo().Right().Caption("Properties").Name("properties").BestSize(320, 500));
    manager_->AddPane(output_, wxAuiPaneInfo().Bottom().Caption("Output").Name("output").BestSize(600, 160));
    // AddPane only records a pane; the windows are placed when Update runs.
    manager_->Update();
    frame_->Show();
    Pump();
  }
  void TearDown() override {
    // The manager hooks itself into the frame's event handling, so it has to let go before the
    // frame is destroyed. Destroy on a top-level window is deferred, and the Pump after it gives
    // the deletion a chance to run.
    manager_->UnInit();
    frame_->Destroy();
    Pump();
  }

  // Sends the command as an event instead of clicking the button. The event alone does not flip a
  // toggle button, so the tool states checked later come from how the command was handled.
  void Tool(int id) {
    wxCommandEvent e(wxEVT_TOOL, id);
    e.SetEventObject(properties_->GetToolBar());
    properties_->GetToolBar()->GetEventHandler()->ProcessEvent(e);
    Pump(3);
  }

  wxFrame* frame_ = nullptr;
  std::unique_ptr<wxAuiManager> manager_;
  CHxPropertiesWnd* properties_ = nullptr;
  CHxOutputWnd* output_ = nullptr;
};

TEST_F(FramePanesGui, PanesShowTheirPlaceholders) {
  wxPropertyGrid* grid = properties_->GetGrid();
  EXPECT_EQ(properties_->GetObjects()->GetCount(), 2u);
  EXPECT_EQ(properties_->GetObjects()->GetStringSelection(), "Application");
  EXPECT_EQ(grid->GetPropertyByName("Border")->GetValueAsString(), "Dialog Frame");
  // The dotted name reaches a child through its parent: Height inside Window Size.
  EXPECT_EQ(grid->GetPropertyByName("Window Size.Height")->GetValue().GetLong(), 250);
  EXPECT_FALSE(grid->GetPropertyByName("(Name)")->IsEnabled());
  EXPECT_FALSE(grid->GetPropertyByName("Hierarchy")->IsExpanded());
  // The parent's text is put together from its children in order, height 250 and then width 150.
  EXPECT_EQ(grid->GetPropertyByName("Window Size")->GetValueAsString(), "250; 150");
  ASSERT_NE(grid->GetPropertyByName("Item 3"), nullptr);
  EXPECT_EQ(grid->GetPropertyByName("Item 3")->GetValueAsString(), "Value 3");

  for (CHxOutputList* list : {output_->GetBuildList(), output_->GetDebugList(), output_->GetFindList()})
    EXPECT_EQ(list->GetCount(), 3u);
  EXPECT_EQ(output_->GetDebugList()->GetString(0), "Debug output is being displayed here.");
  EXPECT_EQ(output_->GetTabs()->GetPageCount(), 3u);
  EXPECT_EQ(output_->GetTabs()->GetPageText(2), "Find");
  gui_test::SaveScreenshot(frame_, "frame-panes");
}

TEST_F(FramePanesGui, SortAndExpandCommands) {
  wxPropertyGrid* grid = properties_->GetGrid();
  wxToolBar* bar = properties_->GetToolBar();
  // Expand all in alphabetical order leaves the groups as they are.
  Tool(ID_SORT_PROPERTIES);
  EXPECT_TRUE(properties_->IsAlphabetic());
  EXPECT_TRUE(bar->GetToolState(ID_SORT_PROPERTIES));
  // Every item shows, without its groups, in name order.
  std::vector<std::string> names;
  // The visible iterator skips the children of collapsed items, so Height and Width in the
  // expected list also show that Window Size is expanded.
  for (auto it = grid->GetIterator(wxPG_ITERATE_VISIBLE); !it.AtEnd(); ++it)
    names.push_back((*it)->GetLabel().utf8_string());
  // Digits sort before letters, which puts "3D Look" ahead of "Border". Height and Width stay
  // under their parent Window Size and are not sorted among the other names.
  const std::vector<std::string> sorted = {
      "(Name)", "3D Look", "Border",          "Caption",      "Folder",      "Font",   "Icon", "Item 1",
      "Item 2", "Item 3",  "Use System Font", "Window Color", "Window Size", "Height", "Width"};
  EXPECT_EQ(names, sorted);
  gui_test::SaveScreenshot(frame_, "frame-panes-alphabetic");
  Tool(ID_EXPAND_ALL);
  // The same command switches back to grouped order. Only there can the collapsed Hierarchy group
  // show that the expand command before it had no effect.
  Tool(ID_SORT_PROPERTIES);
  EXPECT_FALSE(properties_->IsAlphabetic());
  EXPECT_FALSE(bar->GetToolState(ID_SORT_PROPERTIES));
  EXPECT_FALSE(grid->GetPropertyByName("Hierarchy")->IsExpanded());
  // The groups keep their own order.
  EXPECT_EQ(grid->GetPropertyByName("Misc")->Item(1)->GetLabel(), "Window Color");
  // In grouped order it expands every group.
  Tool(ID_EXPAND_ALL);
  EXPECT_TRUE(grid->GetPropertyByName("Hierarchy")->IsExpanded());
  // The two other commands do nothing.
  Tool(ID_PROPERTIES1);
  Tool(ID_PROPERTIES2);
  EXPECT_FALSE(properties_->IsAlphabetic());
}

TEST_F(FramePanesGui, PropertiesLayoutGivesTheGridTheRemainingHeight) {
  // The second size is smaller in both directions, so the layout must also follow a pane that
  // shrinks.
  for (const wxSize size : {wxSize(320, 500), wxSize(260, 300)}) {
    properties_->SetSize(size);
    Pump(3);
    const wxSize client = properties_->GetClientSize();
    const wxRect objects = properties_->GetObjects()->GetRect();
    const wxRect tools = properties_->GetToolBar()->GetRect();
    const wxRect grid = properties_->GetGrid()->GetRect();
    EXPECT_EQ(objects.y, 0);
    EXPECT_GT(objects.height, 0);
    // GetBottom is the last row inside a rectangle, so the next free row is one further: a list at
    // y 0 with height 25 has its bottom at 24, and the toolbar starts at 25.
    EXPECT_EQ(tools.y, objects.GetBottom() + 1);
    EXPECT_GT(tools.height, 0);
    EXPECT_EQ(grid.y, tools.GetBottom() + 1);
    EXPECT_EQ(grid.GetBottom() + 1, client.GetHeight());
    EXPECT_EQ(grid.width, client.GetWidth());
  }
}

TEST_F(FramePanesGui, HideCommandHidesTheOutputPane) {
  EXPECT_TRUE(manager_->GetPane("output").IsShown());
  // The command goes to the Find list, not to the pane. Command events climb from a window to its
  // parents until one handles them, so this also covers the path out of a list.
  wxCommandEvent hide(wxEVT_MENU, ID_VIEW_OUTPUTWND);
  output_->GetFindList()->GetEventHandler()->ProcessEvent(hide);
  Pump();
  EXPECT_FALSE(manager_->GetPane("output").IsShown());
  // The manager's record and the window itself are checked separately, since a changed record
  // takes effect only with the manager's next Update.
  EXPECT_FALSE(output_->IsShownOnScreen());
}

TEST_F(FramePanesGui, ContextMenuOutsideTheDocumentFrameOnlyFocusesTheList) {
  CHxOutputList* list = output_->GetBuildList();
  frame_->Raise();
  // A context menu event carries screen coordinates, hence the conversion from the list's own
  // point.
  wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, list->GetId(), list->ClientToScreen(wxPoint(10, 10)));
  menu.SetEventObject(list);
  // A menu would run modally here; outside the document frame none opens.
  list->GetEventHandler()->ProcessEvent(menu);
  Pump();
  EXPECT_TRUE(manager_->GetPane("output").IsShown());
  EXPECT_EQ(list->GetCount(), 3u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
