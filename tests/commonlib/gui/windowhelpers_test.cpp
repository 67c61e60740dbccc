/*
 * Runs the window helpers on a real wxWidgets frame: saving and restoring its place through a
 * registry key, clipboard text, the stay-on-top flag, lookup by title and tooltips. The toolkit is
 * started once for the whole suite, while each test gets a fresh environment and frame. Moves and
 * state changes take effect through the event loop, so the tests let events run before they read
 * the window back.
 */
#include "commonlib/gui/windowhelpers.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/tooltip.h>
#include <wx/utils.h>

#include <optional>
#include <string>

#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "scopedenvironment.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

constexpr const char kKey[] = "Software\\Trevalo\\Harbix\\HarbixClient";

class WindowHelpersGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartWxForTests("commonlib_gui_tests"); }
  static void TearDownTestSuite() { EndWxForTests(); }
  void SetUp() override {
    env_.emplace("harbix-windowhelpers");
    ASSERT_TRUE(env_->Made());
    env_->UseRegistry("");
    // Owned by wxWidgets, freed by Destroy.
    frame_ = new wxFrame(nullptr, wxID_ANY, "Harbix helpers test", wxPoint(60, 50), wxSize(320, 240));
    frame_->Show();
    Settle();
  }
  void TearDown() override {
    frame_->Destroy();
    // Destroy on a frame may only queue it for deletion, so events run once more before the
    // environment is dropped.
    Settle();
    env_.reset();
  }
  // Lets the display server and the toolkit catch up with a change.
  static void Settle() {
    // One round may be over before the display server has answered, so events are handled five
    // times with 20 ms between them, at least 100 ms in all.
    for (int i = 0; i < 5; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
      wxMilliSleep(20);
    }
  }
  static long Stored(const char* name) {
    CRegistry key(HKEY_CURRENT_USER, kKey);
    // Stays unchanged when the key or the value is missing, so -12345 stands for "not stored" in
    // the checks.
    long value = -12345;
    if (key.Open(FALSE)) key.QueryValue(name, value);
    return value;
  }
  std::optional<ScopedTestEnvironment> env_;
  wxFrame* frame_ = nullptr;
};

TEST_F(WindowHelpersGui, SavedPositionComesBackAfterAMove) {
  const wxRect before = frame_->GetRect();
  ASSERT_TRUE(SaveWindowPosition(frame_, HKEY_CURRENT_USER, kKey));
  EXPECT_EQ(Stored("Left"), before.GetLeft());
  EXPECT_EQ(Stored("Top"), before.GetTop());
  EXPECT_EQ(Stored("Right"), -12345);  // only the position

  // Both place and size change here, so that the restore can show that it brings back the first
  // and leaves the second.
  frame_->SetSize(300, 260, 400, 300);
  Settle();
  ASSERT_EQ(frame_->GetPosition(), wxPoint(300, 260));
  ASSERT_TRUE(RestoreWindowPosition(frame_, kKey, HKEY_CURRENT_USER));
  Settle();
  EXPECT_EQ(frame_->GetPosition(), before.GetPosition());
  EXPECT_EQ(frame_->GetSize(), wxSize(400, 300));  // the size stays
  // Position only: the rectangle is not there.
  EXPECT_FALSE(RestoreWindowRect(frame_, kKey, HKEY_CURRENT_USER));
}

TEST_F(WindowHelpersGui, SavedRectangleComesBack) {
  frame_->SetSize(120, 90, 360, 280);
  Settle();
  ASSERT_TRUE(SaveWindowRect(frame_, HKEY_CURRENT_USER, kKey));
  // The stored edges lie just past the window: 120 + 360 = 480 and 90 + 280 = 370.
  // wxRect::GetRight would give 479, so the two must not be mixed.
  EXPECT_EQ(Stored("Right"), 480);
  EXPECT_EQ(Stored("Bottom"), 370);
  frame_->SetSize(10, 20, 200, 150);
  Settle();
  ASSERT_TRUE(RestoreWindowRect(frame_, kKey, HKEY_CURRENT_USER));
  Settle();
  EXPECT_EQ(frame_->GetRect(), wxRect(120, 90, 360, 280));
}

TEST_F(WindowHelpersGui, PlaceOffEveryScreenIsBroughtBack) {
  CRegistry key(HKEY_CURRENT_USER, kKey);
  ASSERT_TRUE(key.Open(TRUE));
  // Only the horizontal place is out of reach. The correction must bring the window back from the
  // side and keep the stored top of 40.
  key.SetValue("Left", 50000L);
  key.SetValue("Top", 40L);
  ASSERT_TRUE(RestoreWindowPosition(frame_, kKey, HKEY_CURRENT_USER));
  Settle();
  std::vector<WindowRect> screens = GetVisibleScreenAreas();
  ASSERT_FALSE(screens.empty());
  const wxRect shown = frame_->GetRect();
  // The left edge of a screen area belongs to it and the right edge does not, hence the two
  // different comparisons.
  EXPECT_LT(shown.GetLeft(), screens[0].right);
  EXPECT_GE(shown.GetLeft(), screens[0].left);
  EXPECT_EQ(shown.GetTop(), 40);
}

// With no stored values both calls return FALSE and must not move or resize the window.
TEST_F(WindowHelpersGui, NothingStoredLeavesTheWindow) {
  const wxRect before = frame_->GetRect();
  EXPECT_FALSE(RestoreWindowPosition(frame_, kKey, HKEY_CURRENT_USER));
  EXPECT_FALSE(RestoreWindowRect(frame_, kKey, HKEY_CURRENT_USER));
  Settle();
  EXPECT_EQ(frame_->GetRect(), before);
}

TEST_F(WindowHelpersGui, ClipboardTextReadsBack) {
  const std::string text = "Terminal 10.0.0.7 \xC3\xA9t\xC3\xA9";  // "été"
  ASSERT_TRUE(SetClipboardText(text));
  // The clipboard has to be open for the calls below; the locker opens it here and closes it when
  // the test leaves its scope.
  wxClipboardLocker locker;
  ASSERT_TRUE(!!locker);
  ASSERT_TRUE(wxTheClipboard->IsSupported(wxDF_UNICODETEXT));
  wxTextDataObject data;
  ASSERT_TRUE(wxTheClipboard->GetData(data));
  EXPECT_EQ(data.GetText().utf8_string(), text);
}

TEST_F(WindowHelpersGui, TopMostBandAndRestoreByTitle) {
  SetWindowTopMost(frame_, TRUE);
  EXPECT_TRUE(frame_->HasFlag(wxSTAY_ON_TOP));
  SetWindowTopMost(frame_, FALSE);
  EXPECT_FALSE(frame_->HasFlag(wxSTAY_ON_TOP));

  EXPECT_FALSE(RestoreWindowByTitle("Harbix helpers", FALSE));  // exact titles only
  // Minimised first, so that the restore has something to undo.
  frame_->Iconize(true);
  Settle();
  ASSERT_TRUE(RestoreWindowByTitle("Harbix helpers test", FALSE));
  Settle();
  EXPECT_FALSE(frame_->IsIconized());
  EXPECT_TRUE(frame_->IsShown());
}

TEST_F(WindowHelpersGui, LabelToolTip) {
  // The answer holds a word that depends on the language and the number it was asked for, so the
  // tooltip shows which language and label reached the reader.
  SetLabelTextReader([](WORD language, int, UINT id) {
    return std::string(language == 12 ? "Aide " : "Help ") + std::to_string(id) + "\nsecond line";
  });
  SetInterfaceLanguage(12);
  auto* button = new wxButton(frame_, wxID_ANY, "OK");  // owned by the frame
  ASSERT_TRUE(CreateLabelToolTip(frame_, button, 9, 4711));
  ASSERT_NE(button->GetToolTip(), nullptr);
  // The language argument is not read: the interface language applies.
  EXPECT_EQ(button->GetToolTipText().utf8_string(), "Aide 4711\nsecond line");
  EXPECT_FALSE(CreateLabelToolTip(frame_, nullptr, 12, 1));
  // The reader and the language are set globally, so both are put back for the tests that follow.
  SetLabelTextReader(nullptr);
  SetInterfaceLanguage(9);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
