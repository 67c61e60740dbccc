// The console's controls in one test window under Xvfb, driven through their
// events and read back: the cell list's check boxes and colours, the tree's
// drop and label-edit notices with auto-scroll and auto-expand, the blinking
// and link statics (the shell is replaced: nothing is opened), the tip, the
// file and folder dialogs ended by a timer, the value lists in both
// languages, the input filters. A screenshot of the window is saved under the
// build folder for review.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/editfilterfields.h"
#include "console/ui/filedialogs.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/listctrlex.h"
#include "console/ui/listctrlex2.h"
#include "console/ui/scrollingarea.h"
#include "console/ui/staticex.h"
#include "console/ui/treectrldragdrop.h"
#include "console/ui/valuecomboboxes.h"
#include "console/ui/wndtip.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

// Builds one window with the console's controls, sends them hand-made events and checks what they
// report and paint. CTestWindow is made anew by most tests; its handlers collect the check box
// clicks and tree notices in vectors, which the tests read by count and index. Click and BeginDrag
// process an event at once, so results can be checked on the next line, while posted notices,
// timers and painting need a pump first. Modal dialogs block their caller, so a timer started
// beforehand makes the choice and ends them. Interface language and control shell are global: a
// test that changes the language sets it back, and TearDown restores the shell.
enum { kFilteredField = 1201 };

using gui_test::Pump;
using gui_test::PumpUntil;

// The test window: every control in one frame, laid out with sizers.
struct CTestWindow {
  wxFrame* frame = nullptr;
  CListCtrlEx* list = nullptr;
  CListCtrlEx* emptyList = nullptr;
  CTreeCtrlDragDrop* tree = nullptr;
  CStaticEx* blinking = nullptr;
  CStaticEx* link = nullptr;
  CHyperlink* hyperlink = nullptr;
  CEditEx* edit = nullptr;
  CStaticColor* swatch = nullptr;
  CStaticIcon* icon = nullptr;
  wxTextCtrl* filtered = nullptr;
  CComboBoxColourDepth* depth = nullptr;
  CComboBoxResolution* size = nullptr;
  CComboBoxPrinterType* printer = nullptr;
  CComboBoxLanguage* language = nullptr;
  CComboBoxWifiChannel* channel = nullptr;
  // The tree is A with B and D, and C under B; then E with F, and G under F. The drop tests depend
  // on this shape.
  wxTreeItemId a, b, c, d, e, f, g;
  // Row and column of each reported click, in order of arrival. It is not cleared within a test,
  // so an unchanged size shows that a click reported nothing.
  std::vector<std::pair<int, int>> checkClicks;
  // Copies of the drop and label-edit events. Both kinds share the list and are told apart by
  // GetCode: -599 for a drop, -600 for a label edit.
  std::vector<CTreeDDEvent> treeNotices;
  // Counts the text events of the filtered field, which shows whether the filter's own rewrite
  // raises another one.
  int filterRuns = 0;

  CTestWindow() {
    frame = new wxFrame(nullptr, wxID_ANY, "Harbix controls", wxPoint(20, 20), wxSize(900, 620));
    auto* panel = new wxPanel(frame);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row1 = new wxBoxSizer(wxHORIZONTAL);

    list = new CListCtrlEx(panel, 1101, wxDefaultPosition, wxSize(420, 190));
    list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 150);
    list->InsertColumn(1, "Active", wxLIST_FORMAT_LEFT, 120);
    list->InsertColumn(2, "Locked", wxLIST_FORMAT_LEFT, 120);
    wxImageList images(16, 16, true);
    images.Add(wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, wxSize(16, 16)));
    list->SetCellImages(images);
    // 10000 lies past the end, so each row is appended and the rows keep the order of these calls.
    // The last argument here, 11, is the row's data; the rows below have 12, 13 and 14, by which a
    // test recognises a row after a deletion.
    list->InsertItemWithImage(10000, "Printer LPT1", 0, 11);
    // Colours are written as blue, green, red from the high byte down: 0x000000FF is red text and
    // 0x00E0FFFF the background (255, 255, 224).
    list->InsertItem(10000, "Drive C:", 12, 0x000000FF, 0x00E0FFFF);
    list->InsertItem(10000, "Scanner", 13);
    list->InsertItem(10000, "Disabled row", 14);
    // Rows 1 and 3 start checked in column 1, rows 0 and 2 unchecked. Column 2 is checked and
    // read-only in each row, for the test of the locked box.
    for (int row = 0; row < 4; ++row) {
      list->SetItemText(row, 1, row % 2 ? "yes" : "");
      list->SetCellCheck(row, 1, row % 2);
      list->SetCellCheck(row, 2, 1);
      list->SetCellReadOnly(row, 2, 1);
      list->SetItemText(row, 2, "locked");
    }
    // White on green (0, 128, 0). The painting test looks for this green in a screenshot, so it
    // must differ from the window and highlight colours.
    list->SetCellColors(2, 1, 0x00FFFFFF, 0x00008000);
    list->SetCellBold(2, 0, 1);
    list->SetRowEnabled(3, 0);
    // The list tells its parent.
    panel->Bind(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED,
                [this](CListCheckBoxEvent& event) { checkClicks.emplace_back(event.GetRow(), event.GetColumn()); });
    row1->Add(list, 0, wxALL, 4);

    emptyList = new CListCtrlEx(panel, 1102, wxDefaultPosition, wxSize(200, 190));
    emptyList->InsertColumn(0, "Packages", wxLIST_FORMAT_LEFT, 180);
    row1->Add(emptyList, 0, wxALL, 4);

    tree = new CTreeCtrlDragDrop(panel, 1103, wxDefaultPosition, wxSize(220, 190));
    // An invalid parent id puts the item on the top level, as for A and E.
    a = tree->AddItem(wxTreeItemId(), "Group A");
    b = tree->AddItem(a, "Terminal B");
    c = tree->AddItem(b, "Child C");
    d = tree->AddItem(a, "Terminal D");
    e = tree->AddItem(wxTreeItemId(), "Group E");
    f = tree->AddItem(e, "Sub-group F");
    g = tree->AddItem(f, "Terminal G");
    // A and B are opened so that B, C and D have a place on the screen to click at. E stays
    // closed, which lets the drop test see that a drop opens its target.
    tree->Expand(a);
    tree->Expand(b);
    tree->SetItemColor(d, 0x000000C0);
    tree->Bind(wxEVT_TVN_DD_DROP, [this](CTreeDDEvent& event) { treeNotices.push_back(event); });
    tree->Bind(wxEVT_TVN_DD_ENDLABELEDIT, [this](CTreeDDEvent& event) { treeNotices.push_back(event); });
    row1->Add(tree, 0, wxALL, 4);
    top->Add(row1);

    auto* row2 = new wxFlexGridSizer(2, wxSize(8, 4));
    auto addRow = [&](const char* label, wxWindow* control) {
      row2->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
      row2->Add(control, 0, wxALIGN_CENTER_VERTICAL);
    };
    blinking = new CStaticEx(panel, 1104, "Blinking status text");
    blinking->SetTextColor(0x00800000);
    blinking->SetBold(true);
    addRow("Static (blinks):", blinking);
    link = new CStaticEx(panel, 1105, "https://harbix.example.invalid/help");
    link->SetTextColor(0x00800000);
    link->SetLink("https://harbix.example.invalid/help");
    addRow("Static link:", link);
    hyperlink = new CHyperlink(panel, 1106, "/var/log/harbix.log");
    hyperlink->SetTarget("/var/log/harbix.log");
    hyperlink->SetUnderline(true);
    addRow("Hyperlink:", hyperlink);
    edit = new CEditEx(panel, 1107, "192.168.10.20", wxDefaultPosition, wxSize(200, -1));
    edit->SetTextColor(0x00FF0000);
    addRow("Edit (blue):", edit);
    auto* swatches = new wxBoxSizer(wxHORIZONTAL);
    swatch = new CStaticColor(panel, 1108, wxDefaultPosition, wxSize(40, 18));
    swatch->SetColor(0x0000A5FF);
    swatches->Add(swatch, 0, wxRIGHT, 8);
    icon = new CStaticIcon(panel, 1109);
    icon->SetIcon(wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_OTHER, wxSize(16, 16)));
    swatches->Add(icon);
    row2->Add(new wxStaticText(panel, wxID_ANY, "Colour, icon:"), 0, wxALIGN_CENTER_VERTICAL);
    row2->Add(swatches, 0, wxALIGN_CENTER_VERTICAL);
    filtered = new wxTextCtrl(panel, kFilteredField, wxString(), wxDefaultPosition, wxSize(200, -1));
    // Runs on each change of the text, whether typed or set by the program. The filter looks the
    // field up in the panel by its id, so the id here and in the constructor call must be the
    // same.
    filtered->Bind(wxEVT_TEXT, [this, panel](wxCommandEvent&) {
      ++filterRuns;
      FilterEditDigits(panel, kFilteredField);
    });
    addRow("Digits only:", filtered);
    depth = new CComboBoxColourDepth(panel, 1110);
    // The lists are filled while the window is built, in the language that is set at that moment.
    // To see another language a test has to build a new window.
    depth->Fill("24", 1, 1);
    addRow("Colour depth:", depth);
    size = new CComboBoxResolution(panel, 1111);
    size->Fill("-g1024x768", 1);
    addRow("Window size:", size);
    printer = new CComboBoxPrinterType(panel, 1112);
    printer->Fill(9);
    addRow("Printer type:", printer);
    language = new CComboBoxLanguage(panel, 1113, true);
    language->Fill(GetInterfaceLanguage(), GetInterfaceLanguage());
    addRow("Language:", language);
    channel = new CComboBoxWifiChannel(panel, 1114);
    channel->Fill();
    channel->SelectValue("2437");
    addRow("Wi-Fi channel:", channel);
    top->Add(row2, 0, wxALL, 8);
    panel->SetSizer(top);
    // The window is shown and pumped before the constructor returns, because tests ask for cell
    // and item rectangles straight away and those need a finished layout.
    frame->Show();
    frame->Raise();
    Pump();
  }
  ~CTestWindow() {
    // The frame takes its child controls with it. The pump carries out the delayed deletion, so no
    // old window lies over the next test's screenshots.
    frame->Destroy();
    Pump();
  }
};

class ControlsGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartWxForTests("console_ui_gui_tests");
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
    // The image handlers are registered once, since wxImage can write a format such as PNG only
    // after its handler is there.
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { EndWxForTests(); }
  // A test's shell holds references to that test's local variables, so it must be replaced before
  // another test clicks a link.
  void TearDown() override { SetControlShell(DefaultControlShell()); }

  // A left click at a point of a window, as the mouse sends it.
  static void Click(wxWindow* window, wxEventType type, const wxPoint& at, bool ctrl = false, bool shift = false) {
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetPosition(at);
    event.m_x = at.x;
    event.m_y = at.y;
    event.SetControlDown(ctrl);
    event.SetShiftDown(shift);
    // The button counts as held for a press and for a move, so that a move looks like part of a
    // drag. For a release it is up.
    event.SetLeftDown(type == wxEVT_LEFT_DOWN || type == wxEVT_MOTION);
    // Given straight to the window's handler, without the display's pointer: the call returns
    // after the control has reacted.
    window->GetEventHandler()->ProcessEvent(event);
  }
};

// The centre of a cell's check box, in the rows window.
wxPoint CheckBoxPoint(CListCtrlEx* list, int row, int col) {
  // The rectangle is empty if the cell has no box. EXPECT is used because ASSERT cannot stand in a
  // function that returns a value.
  wxRect box = list->CheckBoxRect(row, col);
  EXPECT_FALSE(box.IsEmpty());
  return wxPoint(box.x + box.width / 2, box.y + box.height / 2);
}

TEST_F(ControlsGui, ListFiresItsCheckBoxEventWithRowAndColumn) {
  CTestWindow w;
  ASSERT_EQ(w.list->GetItemCount(), 4);
  EXPECT_EQ(w.list->GetCellCheck(0, 1), 0);
  // The box of row 0 goes from 0 to 1. The click further down on row 1, which starts checked,
  // covers the way back from 1 to 0.
  Click(w.list->GetRowsWindow(), wxEVT_LEFT_DOWN, CheckBoxPoint(w.list, 0, 1));
  ASSERT_EQ(w.checkClicks.size(), 1u);
  EXPECT_EQ(w.checkClicks[0], std::make_pair(0, 1));
  EXPECT_EQ(w.list->GetCellCheck(0, 1), 1);
  EXPECT_EQ(w.list->GetSelectedItem(), 0);
  Click(w.list->GetRowsWindow(), wxEVT_LEFT_DOWN, CheckBoxPoint(w.list, 1, 1));
  ASSERT_EQ(w.checkClicks.size(), 2u);
  EXPECT_EQ(w.checkClicks[1], std::make_pair(1, 1));
  EXPECT_EQ(w.list->GetCellCheck(1, 1), 0);

  // A locked box selects the row and changes nothing.
  Click(w.list->GetRowsWindow(), wxEVT_LEFT_DOWN, CheckBoxPoint(w.list, 2, 2));
  EXPECT_EQ(w.checkClicks.size(), 2u);
  EXPECT_EQ(w.list->GetCellCheck(2, 2), 1);
  EXPECT_EQ(w.list->GetSelectedItem(), 2);

  // A click on the text of a cell with a box selects without toggling.
  wxRect label = w.list->CellRect(0, 1, wxLIST_RECT_BOUNDS);
  // Three pixels from the right edge is well clear of the box. The selection goes from row 2 to
  // row 0, which proves that the click was handled although no box event came.
  Click(w.list->GetRowsWindow(), wxEVT_LEFT_DOWN, wxPoint(label.GetRight() - 3, label.y + label.height / 2));
  EXPECT_EQ(w.checkClicks.size(), 2u);
  EXPECT_EQ(w.list->GetSelectedItem(), 0);

  // Below the rows: consumed, the selection stays.
  Click(w.list->GetRowsWindow(), wxEVT_LEFT_DOWN, wxPoint(20, w.list->GetRowsWindow()->GetClientSize().y - 3));
  EXPECT_EQ(w.list->GetSelectedItem(), 0);
}

TEST_F(ControlsGui, ListShowsPerCellColoursAndFreesDeletedRows) {
  CTestWindow w;
  EXPECT_EQ(w.list->CellTextColour(1, 0), wxColour(255, 0, 0));
  EXPECT_EQ(w.list->CellBackColour(1, 0), wxColour(255, 255, 224));
  // The colours given at insertion reach the first cell only.
  EXPECT_EQ(w.list->CellBackColour(1, 1), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  EXPECT_EQ(w.list->CellBackColour(2, 1), wxColour(0, 128, 0));
  EXPECT_EQ(w.list->CellTextColour(3, 2), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));

  // What the list paints: the green cell of row 2, read from the screen.
  w.frame->Update();
  // The list must have been drawn before the screenshot is taken, hence Update and then a pump.
  Pump();
  wxRect cell = w.list->CellRect(2, 1, wxLIST_RECT_BOUNDS);
  // The sample point lies near the cell's upper right corner, away from box and text, so that it
  // hits plain background.
  wxPoint onScreen = w.list->GetRowsWindow()->ClientToScreen(wxPoint(cell.GetRight() - 4, cell.y + 2));
  const wxImage shot = gui_test::TakeScreenshot(w.frame, "controls_list_cells");
  ASSERT_TRUE(shot.IsOk());
  // The picture starts at the frame's corner, so the frame's position is taken off the screen
  // point. The check below keeps the point inside the image before its pixels are read.
  const wxPoint inShot = onScreen - w.frame->GetScreenPosition();
  ASSERT_TRUE(inShot.x >= 0 && inShot.y >= 0 && inShot.x < shot.GetWidth() && inShot.y < shot.GetHeight());
  EXPECT_EQ(
      wxColour(shot.GetRed(inShot.x, inShot.y), shot.GetGreen(inShot.x, inShot.y), shot.GetBlue(inShot.x, inShot.y)),
      wxColour(0, 128, 0));

  // The selected row: highlighted in its first cell only, unless the list
  // selects full rows.
  auto painted = [&](int row, int col, const char* shotName) {
    // The same steps as above, made anew for each call because selection and mode have changed in
    // between.
    w.frame->Update();
    Pump();
    const wxRect at = w.list->CellRect(row, col, wxLIST_RECT_BOUNDS);
    const wxPoint screen = w.list->GetRowsWindow()->ClientToScreen(wxPoint(at.GetRight() - 4, at.y + 2));
    const wxImage image = gui_test::TakeScreenshot(w.frame, shotName);
    const wxPoint p = screen - w.frame->GetScreenPosition();
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
  };
  EXPECT_FALSE(w.list->IsFullRowSelect());
  // Row 2 is selected: column 1 stays green while column 0 takes the highlight. With full-row
  // selection on, the green of column 1 must be gone too.
  w.list->SelectOnly(2);
  EXPECT_EQ(painted(2, 1, "controls_list_first_cell"), wxColour(0, 128, 0));
  EXPECT_NE(painted(2, 0, "controls_list_first_cell"), wxColour(0, 128, 0));
  w.list->EnableFullRowSelect(true);
  EXPECT_NE(painted(2, 1, "controls_list_full_row"), wxColour(0, 128, 0));
  // Mode and selection are put back so that the deletions below start from a plain list.
  w.list->EnableFullRowSelect(false);
  w.list->SetItemSelected(2, false);
  w.list->EnableHeaderDragDrop(true);
  EXPECT_TRUE(w.list->IsHeaderDragDrop());

  // Rows deleted one by one take their cells with them.
  EXPECT_TRUE(w.list->DeleteItem(1));
  EXPECT_EQ(w.list->Cells().GetRowCount(), 3);
  // "Drive C:" is gone and "Scanner", with data 13, has moved up from row 2 to row 1. Cells and
  // row data must move together.
  EXPECT_EQ(w.list->GetRowData(1), 13u);
  w.list->SelectOnly(0);
  // Removes "Printer LPT1", the one selected row, which leaves "Scanner" and "Disabled row".
  EXPECT_EQ(w.list->DeleteSelectedItems(), 1);
  EXPECT_EQ(w.list->Cells().GetRowCount(), 2);
  EXPECT_EQ(w.list->GetItemCount(), 2);
  EXPECT_EQ(w.list->GetItemText(0, 0), "Scanner");
  EXPECT_FALSE(w.list->IsEmptyTextShown());
  w.list->DeleteAllItemsAndCells();
  EXPECT_TRUE(w.list->IsEmptyTextShown());
  EXPECT_TRUE(w.emptyList->IsEmptyTextShown());
  EXPECT_EQ(w.emptyList->GetEmptyText(), "No item to display");
}

wxPoint ItemPoint(CTreeCtrlDragDrop* tree, const wxTreeItemId& item) {
  wxRect r;
  // The rectangle exists only for an item that is visible, so its parents must be expanded. It is
  // asked for on each call because expanding a branch moves the items below it.
  EXPECT_TRUE(tree->GetBoundingRect(item, r, true));
  return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
}

void BeginDrag(CTreeCtrlDragDrop* tree, const wxTreeItemId& item) {
  wxTreeEvent begin(wxEVT_TREE_BEGIN_DRAG, tree, item);
  // The start point lies on the dragged item, as it would with a real mouse. The event itself puts
  // the tree into its dragging state.
  begin.SetPoint(ItemPoint(tree, item));
  tree->GetEventHandler()->ProcessEvent(begin);
}

TEST_F(ControlsGui, TreeReportsDropsUnderItsRules) {
  CTestWindow w;
  CTreeCtrlDragDrop* tree = w.tree;
  // Onto another group: reported with the dragged item and the target.
  BeginDrag(tree, w.b);
  ASSERT_TRUE(tree->IsDragging());
  Click(tree, wxEVT_MOTION, ItemPoint(tree, w.e));
  // Moving the mouse already sets the target, before the button is released.
  EXPECT_EQ(tree->GetDragDropTarget(), w.e);
  Click(tree, wxEVT_LEFT_UP, ItemPoint(tree, w.e));
  EXPECT_FALSE(tree->IsDragging());
  ASSERT_EQ(w.treeNotices.size(), 1u);
  EXPECT_EQ(w.treeNotices[0].GetCode(), -599);
  EXPECT_EQ(w.treeNotices[0].GetItem(), w.b);
  EXPECT_EQ(w.treeNotices[0].GetTarget(), w.e);
  // E was collapsed until now: the accepted drop opened it.
  EXPECT_TRUE(tree->IsExpanded(w.e));

  // Onto its own child, or its parent: nothing.
  BeginDrag(tree, w.b);
  // There is no move before this release, so the tree has to judge the drop by the place of the
  // release itself.
  Click(tree, wxEVT_LEFT_UP, ItemPoint(tree, w.c));
  BeginDrag(tree, w.b);
  Click(tree, wxEVT_MOTION, ItemPoint(tree, w.a));
  // The first drop was reported but B was not moved: A is still its parent and is refused as a
  // target. Moving the item is left to whoever receives the notice.
  EXPECT_FALSE(tree->GetDragDropTarget().IsOk());
  Click(tree, wxEVT_LEFT_UP, ItemPoint(tree, w.a));
  EXPECT_EQ(w.treeNotices.size(), 1u);
  // The parent once allowed.
  tree->SetAllowDropOnParent(true);
  BeginDrag(tree, w.b);
  Click(tree, wxEVT_LEFT_UP, ItemPoint(tree, w.a));
  ASSERT_EQ(w.treeNotices.size(), 2u);
  EXPECT_EQ(w.treeNotices[1].GetTarget(), w.a);

  // The empty area below the items: the root, for a second-level item only.
  wxPoint empty(20, tree->GetClientSize().y - 4);
  // D lies under A and so can be moved to the root. A, tried next, is on the top level already,
  // and its drop is not reported.
  BeginDrag(tree, w.d);
  Click(tree, wxEVT_LEFT_UP, empty);
  ASSERT_EQ(w.treeNotices.size(), 3u);
  EXPECT_TRUE(w.treeNotices[2].IsTargetRoot());
  BeginDrag(tree, w.a);
  Click(tree, wxEVT_LEFT_UP, empty);
  EXPECT_EQ(w.treeNotices.size(), 3u);

  // Escape cancels: nothing is sent.
  BeginDrag(tree, w.d);
  Click(tree, wxEVT_MOTION, ItemPoint(tree, w.e));
  wxKeyEvent escape(wxEVT_KEY_DOWN);
  escape.m_keyCode = WXK_ESCAPE;
  tree->GetEventHandler()->ProcessEvent(escape);
  EXPECT_FALSE(tree->IsDragging());
  // The button is still down when Escape is pressed, so its later release must not count as a
  // drop.
  Click(tree, wxEVT_LEFT_UP, ItemPoint(tree, w.e));
  EXPECT_EQ(w.treeNotices.size(), 3u);
}

TEST_F(ControlsGui, TreeScrollsAndExpandsWhileDragging) {
  CTestWindow w;
  CTreeCtrlDragDrop* tree = w.tree;
  tree->Collapse(w.e);
  // Hovering over a collapsed item with children expands it on the
  // eleventh tick.
  BeginDrag(tree, w.d);
  Click(tree, wxEVT_MOTION, ItemPoint(tree, w.e));
  // The ticks are made by hand and no event loop runs between them, so the tree's own timer cannot
  // add any and the count is exact: ten leave E closed, the next one opens it.
  for (int tick = 1; tick <= 10; ++tick) tree->OnDragTimerTick();
  EXPECT_FALSE(tree->IsExpanded(w.e));
  tree->OnDragTimerTick();
  EXPECT_TRUE(tree->IsExpanded(w.e));
  tree->CancelDrag();

  // Many items: 25 pixels below the tree scrolls down.
  for (int i = 0; i < 30; ++i) tree->AddItem(w.e, "Terminal " + std::to_string(i));
  tree->Expand(w.e);
  // Back to the top, so that there is room to scroll down and the first visible item is known.
  tree->ScrollTo(w.a);
  Pump();
  wxTreeItemId firstBefore = tree->GetFirstVisibleItem();
  BeginDrag(tree, w.d);
  // The point lies outside the client area. Scrolling starts somewhere between the 9 pixels tried
  // below and these 25.
  Click(tree, wxEVT_MOTION, wxPoint(20, tree->GetClientSize().y + 25));
  tree->OnDragTimerTick();
  Pump();
  // The pump may let further timer ticks in, so the check asks only whether the first item changed
  // and not by how many rows.
  EXPECT_NE(tree->GetFirstVisibleItem(), firstBefore);
  EXPECT_TRUE(tree->GetDragDropTarget().IsOk());
  // 9 pixels below: no scrolling.
  wxTreeItemId firstNow = tree->GetFirstVisibleItem();
  Click(tree, wxEVT_MOTION, wxPoint(20, tree->GetClientSize().y + 9));
  tree->OnDragTimerTick();
  Pump();
  EXPECT_EQ(tree->GetFirstVisibleItem(), firstNow);
  tree->CancelDrag();
}

TEST_F(ControlsGui, TreeReportsLabelEditsWithoutApplyingThem) {
  CTestWindow w;
  CTreeCtrlDragDrop* tree = w.tree;
  tree->StartLabelEdit(w.d);
  ASSERT_TRUE(tree->IsEditingLabel());
  ASSERT_NE(tree->GetEditControl(), nullptr);
  tree->GetEditControl()->SetValue("Terminal D renamed");
  // False means that the edit is kept and true that it is discarded. The pump lets the notice
  // arrive before the list is read.
  tree->EndEditLabel(w.d, false);
  Pump();
  ASSERT_EQ(w.treeNotices.size(), 1u);
  EXPECT_EQ(w.treeNotices[0].GetCode(), -600);
  EXPECT_EQ(w.treeNotices[0].GetItem(), w.d);
  EXPECT_EQ(w.treeNotices[0].GetText(), "Terminal D renamed");
  // The tree keeps the old text: the notice carries the new one, and the receiver must set it if
  // it accepts the name.
  EXPECT_EQ(tree->GetItemText(w.d), "Terminal D");
  // A cancelled edit sends nothing.
  tree->StartLabelEdit(w.d);
  tree->EndEditLabel(w.d, true);
  Pump();
  EXPECT_EQ(w.treeNotices.size(), 1u);
}

TEST_F(ControlsGui, BlinkingAndLinkStaticsOpenWhatTheyName) {
  CTestWindow w;
  std::vector<std::string> opened, started, clipboard, messages;
  bool openSucceeds = true;
  ControlShell shell;
  shell.open = [&](const std::string& target, const std::string&, std::string* error) {
    // Recorded before success is decided, so a failed opening is counted as well. That is why the
    // list has two entries after one good and one failed click.
    opened.push_back(target);
    if (!openSucceeds) *error = "no handler";
    return openSucceeds;
  };
  shell.start = [&](const std::string& program, const std::string& parameters, std::string*) {
    started.push_back(program + " " + parameters);
    return true;
  };
  shell.setClipboard = [&](const std::string& text) { clipboard.push_back(text); };
  shell.messageBox = [&](wxWindow*, const std::string& text, const std::string& caption) {
    messages.push_back(caption + ": " + text);
  };
  SetControlShell(shell);

  // Blinking alternates the text colour with the blink colour.
  ColorRef text = w.blinking->GetTextColor();
  EXPECT_EQ(w.blinking->SetBlinkText(true), 0);
  EXPECT_EQ(w.blinking->CurrentTextColor(), text);
  // No events are pumped here, so these two calls are the only ticks: the first shows the blink
  // colour, the second goes back to the text colour.
  w.blinking->OnBlinkTick();
  EXPECT_EQ(w.blinking->CurrentTextColor(), w.blinking->GetBlinkTextColor());
  w.blinking->OnBlinkTick();
  EXPECT_EQ(w.blinking->CurrentTextColor(), text);
  // And the timer drives it.
  ASSERT_TRUE(PumpUntil([&] { return w.blinking->BlinkPhase(); }));
  // Stopping must restore the text colour even if the timer left the static in its other phase.
  w.blinking->SetBlinkText(false);
  EXPECT_EQ(w.blinking->CurrentTextColor(), text);

  // The link: hover colour under the mouse, opened on a click.
  wxMouseEvent enter(wxEVT_ENTER_WINDOW);
  w.link->GetEventHandler()->ProcessEvent(enter);
  EXPECT_TRUE(w.link->IsHovering());
  EXPECT_NE(w.link->CurrentTextColor(), w.link->GetTextColor());
  Click(w.link, wxEVT_LEFT_UP, wxPoint(3, 3));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://harbix.example.invalid/help");
  // From here the shell refuses. The static then shows a message with the target and the error
  // text that the shell gave back.
  openSucceeds = false;
  Click(w.link, wxEVT_LEFT_UP, wxPoint(3, 3));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Information: Ouverture du lien vers l'adresse 'https://harbix.example.invalid/help' impossible. (no "
            "handler)");
  // An empty link stops the hand and the opening.
  w.link->SetLink("");
  EXPECT_FALSE(w.link->HasHandCursor());
  Click(w.link, wxEVT_LEFT_UP, wxPoint(3, 3));
  EXPECT_EQ(opened.size(), 2u);

  // The hyperlink: a click opens the quoted target, Ctrl copies it, Shift
  // starts the alternative program.
  openSucceeds = true;
  Click(w.hyperlink, wxEVT_LEFT_UP, wxPoint(2, 2));
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2], "\"/var/log/harbix.log\"");
  // With Ctrl the target goes to the clipboard and is not opened. The count of 3 checked after the
  // Shift click covers both of these clicks.
  Click(w.hyperlink, wxEVT_LEFT_UP, wxPoint(2, 2), true);
  ASSERT_EQ(clipboard.size(), 1u);
  EXPECT_EQ(clipboard[0], "\"/var/log/harbix.log\"");
  EXPECT_EQ(messages.back(), "Information: \"/var/log/harbix.log\" has been copied into clipboard");
  Click(w.hyperlink, wxEVT_LEFT_UP, wxPoint(2, 2), false, true);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], "tail.exe \"/var/log/harbix.log\"");
  EXPECT_EQ(opened.size(), 3u);
  // Text that is in quotes already gets no second pair, so quoting twice does no harm.
  EXPECT_EQ(CHyperlink::Quote("\"already\""), "\"already\"");

  // Swatch: a disabled one shows the menu colour.
  EXPECT_EQ(w.swatch->GetRed(), 0xFF);
  EXPECT_EQ(w.swatch->GetGreen(), 0xA5);
  w.swatch->Disable();
  EXPECT_EQ(w.swatch->ShownColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
}

TEST_F(ControlsGui, TipShowsCentredAndGoesAway) {
  CWndTip tip;
  ASSERT_TRUE(tip.Create(nullptr));
  tip.SetMargins(4, 4);
  // Mode 5 places the tip in the middle of the screen, which the two checks below measure.
  tip.SetPositionMode(5);
  tip.SetText(FormatLabelText(kLanguageEnglish, 0, 41, 3u));
  // A delay of 0 leaves the tip up until it is hidden by a call. The 200 used further down makes
  // it go away by itself.
  tip.Show(true, 0);
  Pump();
  ASSERT_TRUE(tip.IsShown());
  wxRect screen = wxDisplay(0u).GetGeometry();
  wxRect rect = tip.GetWindow()->GetScreenRect();
  // The tolerance covers halves that are cut off: a tip 301 pixels wide gives 150.
  EXPECT_NEAR(rect.x + rect.width / 2, screen.width / 2, 2);
  EXPECT_NEAR(rect.y + rect.height / 2, screen.height / 2, 2);
  ASSERT_EQ(tip.Lines().size(), 1u);
  EXPECT_EQ(tip.Lines()[0].text, "Retrieving 3 file(s) from terminal...");
  tip.Show(false, 0);
  EXPECT_FALSE(tip.IsShown());
  // With a delay it hides itself.
  tip.Show(true, 200);
  EXPECT_TRUE(tip.IsShown());
  EXPECT_TRUE(PumpUntil([&] { return !tip.IsShown(); }));
}

// A click on a check box that the scrolling area's lower edge cuts ticks
// it, and the area stays where it was; a focus given without a click
// scrolls the control into view.
TEST_F(ControlsGui, ScrollingAreaTicksACheckBoxAtItsEdgeOnTheFirstClick) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "Harbix scrolling area", wxPoint(40, 40), wxSize(320, 200));
  wxScrolledWindow* area = MakeScrollingArea(frame);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  std::vector<wxCheckBox*> boxes;
  for (int i = 0; i < 20; ++i) {
    boxes.push_back(new wxCheckBox(area, wxID_ANY, wxString::Format("Show bar %d", i)));
    sizer->Add(boxes.back(), 0, wxALL, 6);
  }
  area->SetSizer(sizer);
  // Takes the scrollable size from the sizer. Without it the area would not know that twenty boxes
  // need more room than the window has.
  area->FitInside();
  frame->Show();
  frame->Raise();
  Pump();
  // The area scrolled (8 pixels a step) so that the lower edge cuts a box.
  const int visibleBottom = area->GetClientSize().y;
  wxCheckBox* cut = boxes[10];
  // Taken relative to the whole content, so the value does not depend on how far the area is
  // scrolled.
  const int top = area->CalcUnscrolledPosition(cut->GetPosition()).y;
  // Leaves 1 to 8 pixels of the box above the edge. With a visible height of 200 and the box at
  // 330, 130 / 8 gives 16, plus 1 makes 17 steps or 136 pixels, and the box ends up at 194 with 6
  // pixels showing.
  const int steps = (top - visibleBottom) / 8 + 1;
  area->Scroll(0, steps);
  Pump();
  const wxRect rect = cut->GetRect();
  ASSERT_TRUE(rect.y < visibleBottom && rect.GetBottom() >= visibleBottom)
      << rect.y << " " << rect.GetBottom() << " " << visibleBottom;
  const wxPoint viewBefore = area->GetViewStart();
  // Halfway down the visible part of the box: with 6 pixels showing, the click lands 3 pixels
  // below its top.
  const wxPoint at = cut->ClientToScreen(wxPoint(8, (visibleBottom - cut->GetPosition().y) / 2));
  wxUIActionSimulator mouse;
  mouse.MouseMove(at);
  Pump();
  mouse.MouseClick();
  // Waits for either effect, the tick or an unwanted scroll, and the checks below tell which one
  // it was.
  PumpUntil([&] { return cut->GetValue() || area->GetViewStart() != viewBefore; });
  // Neither happened, so the click did not arrive. The frame is destroyed first because the skip
  // leaves the function.
  if (!cut->GetValue() && area->GetViewStart() == viewBefore) {
    frame->Destroy();
    GTEST_SKIP() << "the display took no mouse input";
  }
  EXPECT_TRUE(cut->GetValue());
  EXPECT_EQ(area->GetViewStart(), viewBefore);

  // The last box lies far below the visible part, so the focus must move the view.
  boxes.back()->SetFocus();
  EXPECT_TRUE(PumpUntil([&] { return area->GetViewStart() != viewBefore; }));
  frame->Destroy();
  Pump();
}

TEST_F(ControlsGui, FileAndFolderDialogsReturnTheirChoice) {
  CTestWindow w;
  // The process id in the name keeps test runs that go on at the same time out of each other's
  // folders.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("harbix-ui-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "config.txt") << "x";

  CMyFileDialog files(w.frame, true, "Text files|*.txt|All files|*.*||", "txt");
  files.m_initialFolder = folder.string();
  wxTimer fileTimer;
  fileTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Empty until the dialog is up, so early ticks do nothing. The timer is stopped before the
    // choice is made, so that a second tick cannot end the dialog again.
    if (files.RunningDialog()) {
      fileTimer.Stop();
      files.ChooseWhileRunning((folder / "config.txt").string());
      files.RunningDialog()->EndModal(wxID_OK);
    }
  });
  fileTimer.Start(100);
  ASSERT_EQ(files.DoModal(), wxID_OK);
  EXPECT_EQ(files.GetPathName(), (folder / "config.txt").string());
  EXPECT_EQ(files.GetFileTitle(), "config.txt");

  struct CSeenDir : CDirDialog {
    std::vector<std::string> seen;
    // Overrides the hook for a changed selection and records each path, which lets the test see
    // the folder the dialog starts with.
    int SelChanged(const std::string& path, std::string& status) override {
      seen.push_back(path);
      status = path;
      return 1;
    }
  } dirs;
  dirs.m_strWindowTitle = "Terminal folder";
  // The two trailing spaces must be removed before use: the first path seen is compared with the
  // bare folder name.
  dirs.m_strSelDir = folder.string() + "  ";
  wxTimer dirTimer;
  dirTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (dirs.RunningDialog()) {
      dirTimer.Stop();
      dirs.ChooseWhileRunning((folder / "sub").string());
      dirs.RunningDialog()->EndModal(wxID_OK);
    }
  });
  dirTimer.Start(100);
  ASSERT_EQ(dirs.DoBrowse(w.frame), 1);
  EXPECT_EQ(dirs.m_strPath, (folder / "sub").string());
  ASSERT_FALSE(dirs.seen.empty());
  EXPECT_EQ(dirs.seen.front(), folder.string());

  // Cancelled: 0 and nothing chosen.
  CDirDialog cancelled;
  wxTimer cancelTimer;
  cancelTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Nothing is chosen before the cancel, so the path must still be empty afterwards.
    if (cancelled.RunningDialog()) {
      cancelTimer.Stop();
      cancelled.RunningDialog()->EndModal(wxID_CANCEL);
    }
  });
  cancelTimer.Start(100);
  EXPECT_EQ(cancelled.DoBrowse(w.frame), 0);
  EXPECT_EQ(cancelled.m_strPath, "");
  std::filesystem::remove_all(folder);
}

// OK on a folder does not end the open dialog silently: it opens the
// folder and says why; a file chosen then is returned.
TEST_F(ControlsGui, FileDialogSaysWhyAFolderIsNotTaken) {
  CTestWindow w;
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("harbix-ui-folder-" + std::to_string(getpid()));
  // The folder's name ends like a picture's and matches the filter, so the refusal has to come
  // from its being a folder and not from its name.
  std::filesystem::create_directories(folder / "pictures.png");
  std::ofstream(folder / "pictures.png" / "beach.png") << "x";

  CMyFileDialog files(w.frame, true, "Image files|*.png|All files|*.*||");
  files.m_initialFolder = folder.string();
  int step = 0;
  std::string statusAfterFolder;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Covers ticks at which no dialog is up. This timer runs on through both steps, unlike the
    // ones that stop at their first choice.
    if (!files.RunningDialog()) return;
    // Step 0 presses OK on the folder, and DoModal must not return from that. Step 1 reads the
    // status line while the dialog is up again and then chooses the file inside.
    if (step == 0) {
      files.ChooseWhileRunning((folder / "pictures.png").string());
      ++step;
      files.RunningDialog()->EndModal(wxID_OK);
    } else if (step == 1) {
      statusAfterFolder = files.GetStatusText();
      files.ChooseWhileRunning((folder / "pictures.png" / "beach.png").string());
      ++step;
      files.RunningDialog()->EndModal(wxID_OK);
    }
  });
  timer.Start(100);
  ASSERT_EQ(files.DoModal(), wxID_OK);
  timer.Stop();
  // Both steps ran, so the dialog really did survive the first OK.
  EXPECT_EQ(step, 2);
  EXPECT_EQ(statusAfterFolder, "'" + (folder / "pictures.png").string() + "' is a folder: choose a file in it.");
  EXPECT_EQ(files.GetPathName(), (folder / "pictures.png" / "beach.png").string());
  std::filesystem::remove_all(folder);
}

TEST_F(ControlsGui, ValueListsOnTheControlInBothLanguages) {
  // The window is built inside the loop because its lists take their texts when they are filled.
  // The values must be the same in both languages, while the shown text follows the table.
  for (WORD language : {kLanguageEnglish, kLanguageFrench}) {
    SetInterfaceLanguage(language);
    CTestWindow w;
    EXPECT_EQ(w.depth->GetString(w.depth->GetSelection()).utf8_string(), LabelTableText(language, 0, 567));
    EXPECT_EQ(w.depth->GetValue(), "24");
    EXPECT_EQ(w.size->GetValue(), "-g1024x768");
    EXPECT_EQ(w.printer->GetValue(), 9);
    EXPECT_TRUE(w.printer->IsICAType());
    EXPECT_EQ(w.language->GetValue(), language);
    EXPECT_EQ(w.channel->GetValue(), "2437");
    for (int type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
      // Emptied before each refill, so that the value read back comes from this Fill and not from
      // an earlier entry.
      w.printer->Clear();
      w.printer->Fill(type);
      EXPECT_EQ(w.printer->GetValue(), type);
    }
    for (const char* bits : {"4", "8", "16", "24", "32"}) {
      w.depth->Fill(bits, 9, 1);
      EXPECT_EQ(w.depth->GetValue(), bits);
    }
    // A stored value the list does not know: the list's own rule.
    w.channel->SelectValue("2413");
    // "2413" is not among the list's values, so nothing stays selected. The earlier "2437" must
    // not remain as if it were the stored value.
    EXPECT_EQ(w.channel->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(w.channel->GetValue(), "");
  }
  // The suite sets English once at its start and TearDown does not touch the language, so the
  // tests that follow depend on this line.
  SetInterfaceLanguage(kLanguageEnglish);
}

TEST_F(ControlsGui, FilteredFieldIsRewrittenOnceWithTheCaretInPlace) {
  CTestWindow w;
  w.filtered->SetValue("1234");
  Pump();
  EXPECT_EQ(w.filterRuns, 1);
  // A letter typed between 2 and 3.
  w.filtered->SetInsertionPoint(2);
  // The field becomes "12a34" with the caret at 3. The filter takes the letter out and puts the
  // caret back to 2, where it was before the key.
  w.filtered->WriteText("a");
  Pump();
  EXPECT_EQ(w.filterRuns, 2);  // our rewrite raised no second run
  EXPECT_EQ(w.filtered->GetValue(), "1234");
  EXPECT_EQ(w.filtered->GetInsertionPoint(), 2);
  // A digit: left untouched.
  w.filtered->SetInsertionPoint(4);
  w.filtered->WriteText("5");
  Pump();
  EXPECT_EQ(w.filterRuns, 3);
  EXPECT_EQ(w.filtered->GetValue(), "12345");
  EXPECT_EQ(w.filtered->GetInsertionPoint(), 5);
}

TEST_F(ControlsGui, ScreenshotOfTheTestWindow) {
  CTestWindow w;
  w.blinking->SetBlinkBackground(false);
  w.list->SelectItem(0);
  // ProcessEvent takes a reference that can be changed, so a plain temporary will not do. The
  // object behind the pointer lives until the end of this statement.
  w.link->GetEventHandler()->ProcessEvent(*std::make_unique<wxMouseEvent>(wxEVT_ENTER_WINDOW));
  w.frame->Refresh();
  w.frame->Update();
  Pump();
  gui_test::SaveScreenshot(w.frame, "controls_window");
}

}  // namespace

namespace {

TEST_F(ControlsGui, SortableListSortsOnHeaderClicksAndMovesColumns) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "sort");
  auto* list = new CListCtrlEx2(frame, 1301);
  list->InsertColumn(0, "Name");
  list->InsertColumn(1, "Number");
  const char* rows[][2] = {{"b", "10"}, {"A", "9"}, {"c", "100"}};
  for (long i = 0; i < 3; ++i) {
    list->InsertItem(i, rows[i][0]);
    list->SetItem(i, 1, rows[i][1]);
    // Row data 100, 101 and 102 mark the rows by their original order, so that a sort can be
    // checked for taking the data along.
    list->SetItemPtrData(i, static_cast<wxUIntPtr>(100 + i));
  }
  // One sort type for each column: 0 for the names and 2 for the numbers. Under type 2 the order
  // is 9, 10, 100, where a comparison as text would give 10, 100, 9.
  unsigned char types[] = {0, 2};
  ASSERT_EQ(list->SetColumnSortTypes(types, 2), 1);
  auto click = [&](int column) {
    wxListEvent event(wxEVT_LIST_COL_CLICK, list->GetId());
    event.SetEventObject(list);
    event.m_col = column;
    list->GetEventHandler()->ProcessEvent(event);
  };
  auto column = [&](int col) {
    std::vector<std::string> texts;
    for (long i = 0; i < list->GetItemCount(); ++i) texts.push_back(list->GetItemText(i, col).utf8_string());
    return texts;
  };
  click(1);  // not enabled: nothing
  EXPECT_EQ(column(0), (std::vector<std::string>{"b", "A", "c"}));
  list->EnableSort(true);
  click(1);
  EXPECT_EQ(column(1), (std::vector<std::string>{"9", "10", "100"}));
  // The row "A" with number 9 was inserted second, so its 101 is now in front.
  EXPECT_EQ(list->GetItemData(0), 101u);  // the rows keep their data
  // A second click on the same column turns the order round. The click on column 0 that follows
  // starts in ascending order again.
  click(1);
  EXPECT_EQ(column(1), (std::vector<std::string>{"100", "10", "9"}));
  click(0);
  EXPECT_EQ(column(0), (std::vector<std::string>{"A", "b", "c"}));
  unsigned char bad[] = {0, 7};
  // 7 is not a sort type, so the call is refused with 0, although the first entry is valid.
  EXPECT_EQ(list->SetColumnSortTypes(bad, 2), 0);
  // Column 1 moved in front.
  list->MoveColumn(1, 0);
  // The rows stay in the order of the last sort, A, b, c, so their numbers read 9, 10, 100. The
  // texts moved with the column, and the count is still two.
  EXPECT_EQ(column(0), (std::vector<std::string>{"9", "10", "100"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(list->GetColumnCount(), 2);
  frame->Destroy();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
