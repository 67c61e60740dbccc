/*
 * Takes log texts from appender to window: a wxTextCtrl is registered, its handle goes to the
 * appender as decimal text in HWND, and appended events reach the control only when the GUI thread
 * processes its pending events. The wx runtime is started once for the suite, while the frame and
 * control are built anew for each test. The tests share one order: register, set parameters,
 * start, append, process events, check.
 */
#include "logging/gui/editwindowsink.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <thread>

#include "logging/editwindowappender.h"
#include "logging/loglevel.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

class EditWindowSinkGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartWxForTests("logging_gui_tests"); }
  static void TearDownTestSuite() { EndWxForTests(); }
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "log");  // owned by wxWidgets, freed by Destroy
    control_ = new wxTextCtrl(frame_, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
  }
  void TearDown() override {
    frame_->Destroy();
    // Destroy() only puts a top-level window on the pending-delete list; processing events here
    // frees the frame and its child control before the next test builds new ones.
    wxTheApp->ProcessPendingEvents();
  }
  static CLoggingEvent Event(const std::string& message) {
    CLoggingEvent e;
    e.level = LOG_LEVEL_INFO;
    e.message = message;
    return e;
  }
  wxFrame* frame_ = nullptr;
  wxTextCtrl* control_ = nullptr;
};

TEST_F(EditWindowSinkGui, WorkersNeverWaitForTheWindow) {
  std::intptr_t handle = RegisterEditWindow(control_);
  ASSERT_NE(handle, 0);
  CEditWindowAppender appender("edit", LOG_LEVEL_ALL);
  appender.SetParam("HWND", std::to_string(handle).c_str());
  appender.SetParam("MaxLines", "3");
  std::string error;
  ASSERT_TRUE(appender.Start(error));
  // The GUI thread is busy here (it does not run its event loop) while a
  // worker logs: the worker must finish without it.
  std::thread worker([&appender] {
    for (const char* text : {"one", "two", "three"}) {
      CLoggingEvent e = Event(text);
      appender.DoAppend(&e);
    }
  });
  worker.join();
  // All three appends have returned by now, yet the control is still empty: the texts stay queued
  // until the next call.
  EXPECT_EQ(control_->GetValue(), "");
  wxTheApp->ProcessPendingEvents();
  // "one\r\ntwo\r\n" has three lines when "three" comes: the first goes.
  std::string value = control_->GetValue().utf8_string();
  EXPECT_EQ(value, "two\r\nthree\r\n");
  // The control was created without wxTE_READONLY, so the read-only state comes from the logging
  // side.
  EXPECT_FALSE(control_->IsEditable());
}

TEST_F(EditWindowSinkGui, ABytePastUtf8KeepsTheEarlierLines) {
  std::intptr_t handle = RegisterEditWindow(control_);
  CEditWindowAppender appender("edit", LOG_LEVEL_ALL);
  appender.SetParam("HWND", std::to_string(handle).c_str());
  std::string error;
  ASSERT_TRUE(appender.Start(error));
  // FF cannot occur in UTF-8, and E2 82 is a three-byte sequence without its last byte. Each such
  // byte becomes its own U+FFFD (EF BF BD), so "cut" ends in two of them.
  for (const char* text : {"caf\xC3\xA9", "bad \xFF byte", "cut \xE2\x82", "last"}) {
    CLoggingEvent e = Event(text);
    appender.DoAppend(&e);
    wxTheApp->ProcessPendingEvents();
  }
  EXPECT_EQ(control_->GetValue().utf8_string(),
            "caf\xC3\xA9\r\nbad \xEF\xBF\xBD byte\r\ncut \xEF\xBF\xBD\xEF\xBF\xBD\r\nlast\r\n");
}

TEST_F(EditWindowSinkGui, TextsForAGoneWindowAreDropped) {
  std::intptr_t handle = RegisterEditWindow(control_);
  CEditWindowAppender appender("edit", LOG_LEVEL_ALL);
  appender.SetParam("HWND", std::to_string(handle).c_str());
  std::string error;
  ASSERT_TRUE(appender.Start(error));
  CLoggingEvent e = Event("late");
  appender.DoAppend(&e);
  control_->Destroy();
  // A child control is deleted at once by Destroy(), so the fixture's pointer would dangle;
  // TearDown() needs only the frame.
  control_ = nullptr;
  wxTheApp->ProcessPendingEvents();  // the queued text finds no window
  appender.SetParam("HWND", "999");  // never registered
  appender.DoAppend(&e);
  wxTheApp->ProcessPendingEvents();
  SUCCEED();
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
