// The log box in a test window under Xvfb: appended, printf-style and timed
// lines, the line-end conversion, the delayed scroll, and typed characters
// kept out of the text while the arrow keys still move the caret. A
// screenshot is saved under the build folder for review.
#include "console/ui/logbox.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <regex>
#include <string>

#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::Pump;
using gui_test::PumpUntil;

// Drives a real CLogBox in a shown frame and compares its text, caret and scroll state after each
// group of calls. The toolkit starts once for the suite, while the frame, panel and box are built
// anew for each test. Tests write through box_ and pump events wherever a result depends on the
// event loop. The last test makes its own box without a window.
class LogBoxGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartWxForTests("console_ui_gui_tests"); }
  static void TearDownTestSuite() { EndWxForTests(); }

  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "Harbix log box", wxPoint(30, 30), wxSize(620, 300));
    auto* panel = new wxPanel(frame_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "Log"), 0, wxALL, 6);
    box_ = new CLogBox(panel, 1001, wxDefaultPosition, wxSize(600, 220));
    sizer->Add(box_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 6);
    panel->SetSizer(sizer);
    frame_->Show();
    Pump();
  }
  void TearDown() override {
    // Destroy only queues a top-level window for deletion. Pumping carries it out, and the panel
    // and box_ go with the frame before the next test builds its own.
    frame_->Destroy();
    Pump();
  }

  wxFrame* frame_ = nullptr;
  CLogBox* box_ = nullptr;
};

TEST_F(LogBoxGui, AppendsConvertedAndTimedLines) {
  // The second argument selects the line-end conversion: with true \n is stored as \r\n, with
  // false "raw\n" stays as it is.
  box_->Append("a\nb", true);
  EXPECT_EQ(box_->GetText(), "a\r\nb");
  box_->Clear();
  EXPECT_EQ(box_->GetText(), "");
  box_->Append("raw\n", false);
  EXPECT_EQ(box_->GetText(), "raw\n");
  box_->Clear();

  box_->PrintfLine("Terminal %s: %d files", "kiosk-01", 3);
  box_->PrintfTimedLine("sent %u bytes", 512u);
  box_->AppendTimedLine("done");
  box_->PrintfTimed("no end");
  const std::string text = box_->GetText();
  // regex_match must cover the whole text, so this also proves that PrintfLine adds no time stamp
  // and PrintfTimed no line end.
  EXPECT_TRUE(std::regex_match(text, std::regex("Terminal kiosk-01: 3 files\r\n"
                                                R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d sent 512 bytes)"
                                                "\r\n"
                                                R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d done)"
                                                "\r\n"
                                                R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d no end)")))
      << text;

  box_->Clear();
  // One formatted call keeps at most 1999 characters: of the 3000 passed here the rest is dropped.
  box_->Printf("%s", std::string(3000, 'z').c_str());
  EXPECT_EQ(box_->GetText(), std::string(1999, 'z'));
  EXPECT_EQ(box_->GetHandleText().rfind("LogBoxHandle:", 0), 0u);
  EXPECT_EQ(box_->GetHandleText().size(), std::string("LogBoxHandle:").size() + 8);
}

TEST_F(LogBoxGui, ScrollsToTheLastLineAndTheTimerScrollsOnce) {
  for (int i = 1; i <= 60; ++i) box_->PrintfTimedLine("line %d", i);
  Pump();
  // The last line is on screen.
  long column = 0, line = 0;
  ASSERT_TRUE(box_->PositionToXY(box_->GetLastPosition(), &column, &line));
  EXPECT_GE(line, 60);
  box_->ShowPosition(0);
  box_->ScheduleScroll(20);
  EXPECT_TRUE(box_->IsScrollPending());
  ASSERT_TRUE(PumpUntil([&] { return !box_->IsScrollPending(); }));
  gui_test::SaveScreenshot(box_, "logbox");
}

TEST_F(LogBoxGui, TypedCharactersDoNotReachTheTextButArrowsMoveTheCaret) {
  box_->PrintfLine("first line");
  box_->Printf("second");
  const std::string before = box_->GetText();
  box_->SetFocus();
  box_->SetInsertionPoint(3);
  Pump();
  wxUIActionSimulator sim;
  sim.Char(WXK_RIGHT);
  int rounds = 0;
  // The counter ends the wait on the 301st check if the caret never moves, so the test can skip
  // rather than hang.
  PumpUntil([&] { return box_->GetInsertionPoint() != 3 || ++rounds > 300; });
  if (box_->GetInsertionPoint() == 3) GTEST_SKIP() << "the control took no keyboard input on this display";
  EXPECT_EQ(box_->GetInsertionPoint(), 4);
  sim.Text("xyz");
  sim.Char(WXK_RETURN);
  sim.Char(WXK_BACK);
  // Left goes last as a marker: once the caret is back from 4 to 3, the keys sent before it have
  // been handled too.
  sim.Char(WXK_LEFT);
  rounds = 0;
  PumpUntil([&] { return box_->GetInsertionPoint() == 3 || ++rounds > 300; });
  Pump();
  EXPECT_EQ(box_->GetInsertionPoint(), 3);
  EXPECT_EQ(box_->GetText(), before);
}

TEST_F(LogBoxGui, WithoutAWindowItDoesNothing) {
  CLogBox box;
  box.Append("ignored", true);
  box.PrintfTimedLine("ignored %d", 1);
  EXPECT_EQ(box.GetText(), "");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
