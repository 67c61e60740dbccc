// The main window's question boxes on the smallest screen the console is
// meant for (1024x768), on an X display of that size that this program
// starts for itself (the shared displays are larger): the question whether
// to accept a terminal's changed host key, asked by a worker through the
// window's operations host, names the terminal by its tree caption and lies
// inside the screen with every character of it shown, a name longer than
// the line included.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/stockitem.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/app/appnotices.h"
#include "commonlib/labeltext.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/operationcontext.h"
#include "console/operations/operationshost.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/operationnoticeadapter.h"
#include "console/ui/filedialogs.h"
#include "console/ui/questionbox.h"
#include "console/ui/toolkitlanguage.h"
#include "tests/console/app/window/mainwindowtestbase.h"
#include "tests/console/app/window/smallscreendisplay.h"
#include "tests/support/drawntexts.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace HARBIX_TEST_FILE {

namespace {

using gui_test::PumpUntil;

// The words of a text, whatever blanks and line breaks stand between them.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The characters of a text but its blanks and line breaks.
std::string Characters(const std::string& text) {
  std::string out;
  for (const std::string& word : Words(text)) out += word;
  return out;
}

// The static texts of a window and of its children, in order.
void CollectStaticTexts(wxWindow* window, std::vector<wxStaticText*>& texts) {
  for (wxWindow* child : window->GetChildren()) {
    if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text);
    CollectStaticTexts(child, texts);
  }
}

std::string RectText(const wxRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

class MainWindowSmallScreenGui : public MainWindowTestBase {
 protected:
  MainWindowSmallScreenGui() : MainWindowTestBase("harbix-smallscreen") {}

  static test_support::PrivateDisplay& Screen() { return SmallScreen(); }
  static void SetUpTestSuite() {
    if (Screen().Name().empty()) {
      std::printf("[ SUITE SKIPPED ] no 1024x768 display: %s\n", Screen().Problem().c_str());
      std::fflush(stdout);
      return;
    }
    setenv("DISPLAY", Screen().Name().c_str(), 1);
    MainWindowTestBase::SetUpTestSuite();
  }

  void SetUp() override {
    if (Screen().Name().empty()) GTEST_SKIP() << Screen().Problem();
    RegistryFolderTest::SetUp();
    ResetConsoleState();
  }

  void Open() {
    host_ = std::make_unique<COperationsHost>(adapter_, COperationsHostParts{});
    CHarbixDlg::Options options;
    options.title = "Harbix - small screen [window test]";
    options.operationsHost = host_.get();
    options.notices = &notices_;
    options.noServerSessionWork = true;
    ASSERT_NO_FATAL_FAILURE(OpenWindow(std::move(options)));
  }

  CAppOperationNotices notices_;
  COperationNoticeAdapter adapter_{notices_};
  std::unique_ptr<COperationsHost> host_;
};

TEST_F(MainWindowSmallScreenGui, ChangedHostKeyQuestionFitsTheScreen) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const wxRect screen = wxDisplay(0u).GetGeometry();
  ASSERT_EQ(screen, wxRect(0, 0, 1024, 768));

  const wxTreeItemId item = tree_->InsertTerminalItem(
      LoopbackTerminal(12, "Salle de réunion 12", "00:11:22:33:44:12", 22, "pw"), tree_->GetHomeItem());
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  ASSERT_NE(terminal, nullptr);
  // A name wider than the box's line, renamed in this session: the tree
  // shows it with the mark, the question names it without.
  const std::string name =
      "Salle-de-reunion-12-ABCDEFGHIJKLMNOPQRSTUVWXYZ-abcdefghijklmnopqrstuvwxyz-0123456789-ABCDEFGHIJ";
  tree_->RenameItem(item, name);
  ASSERT_EQ(tree_->GetItemText(item).utf8_string(), name + "*");
  const std::string label = terminal->GetDisplayLabel();
  const std::string pinned = "SHA256:" + std::string("q7Ue3bOMmZ8Lk0Zk2vJ4n1xYvQq9RmWc2hT5sFpAeKd");
  const std::string offered = "SHA256:" + std::string("Xw4GZp1KmN8cVb2QrT7yHs0LdEe5FjUa3oIk9PqRt6M");
  // Every character of the question, a long word broken or not.
  const std::string expectedCharacters =
      Characters("The host key of terminal '" + name +
                 "' has changed. Accept the new key only when the terminal was re-installed. Known key: " + pinned +
                 " Offered key: " + offered);

  // The box runs a modal loop of its own: it is looked at from a timer,
  // once it is on the screen, then answered No.
  wxTimer look;
  bool looked = false;
  int ticksShown = 0;
  look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    auto* box = ShownDialog<CQuestionBox>();
    if (box == nullptr || !box->IsModal() || !box->IsShownOnScreen()) return;
    // A few ticks on the screen first, so that the picture shows it drawn.
    if (++ticksShown < 6) return;
    look.Stop();
    looked = true;
    // The whole screen, from the root window (the box's own title is not
    // looked up while its modal loop runs).
    gui_test::SaveScreenArea(screen, "smallscreen_changed_host_key");
    const wxRect shown = box->GetScreenRect();
    EXPECT_TRUE(screen.Contains(shown)) << "box at " << RectText(shown);
    std::vector<wxStaticText*> texts;
    CollectStaticTexts(box, texts);
    std::string words;
    for (wxStaticText* text : texts) {
      const wxSize best = text->GetBestSize();
      const wxSize size = text->GetSize();
      const std::string line = text->GetLabel().utf8_string();
      EXPECT_LE(best.x, size.x) << line;
      EXPECT_LE(best.y, size.y) << line;
      EXPECT_TRUE(screen.Contains(text->GetScreenRect())) << line << " at " << RectText(text->GetScreenRect());
      words += line + "\n";
    }
    EXPECT_EQ(Characters(words), expectedCharacters) << words;
    box->EndModal(wxID_NO);
  });
  look.Start(50);

  // The worker's question, as a connection that finds the key changed asks it.
  COperationContext context(host_.get());
  const auto ask = ChangedHostKeyQuestion(context, *terminal);
  ASSERT_TRUE(ask);
  std::atomic<bool> answered{false};
  SSHHostKeyDecision decision = SSHHostKeyDecision::NoAnswer;
  std::thread worker([&] {
    decision = ask(label, pinned, offered);
    answered = true;
  });
  const bool ended = PumpUntil([&] { return answered.load(); });
  worker.join();
  look.Stop();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(looked) << "the box was not seen on the screen";
  EXPECT_EQ(decision, SSHHostKeyDecision::Refuse);
}

// On a screen smaller than the window's default size (1100x720) the window
// takes the screen's working area, its edges on the screen; its pages
// scroll instead of running off the screen's right edge.
TEST_F(MainWindowSmallScreenGui, TheWindowLiesOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const wxRect area = wxDisplay(0u).GetClientArea();
  ASSERT_LT(area.width, 1100);
  const wxRect outer = window_->GetRect();
  EXPECT_TRUE(area.Contains(outer)) << RectText(outer) << " on " << RectText(area);
  gui_test::SaveScreenArea(wxDisplay(0u).GetGeometry(), "smallscreen_main_window");
}

// In French, the status bar's scan field once a scan has ended ("Aucun scan
// (dernier scan : 0 trouvé(s))") is wider than the field's usual width: the
// field is sized from its text, which is shown whole, count included.
TEST_F(MainWindowSmallScreenGui, FrenchScanFieldShowsItsCount) {
  SetInterfaceLanguage(kLanguageFrench);
  struct English {
    ~English() { SetInterfaceLanguage(kLanguageEnglish); }
  } english;
  ASSERT_NO_FATAL_FAILURE(Open());
  window_->Maximize();
  // A scan of one closed port on this machine: it ends at once, none found.
  ASSERT_TRUE(window_->StartScan(0, htonl(INADDR_LOOPBACK), 1, "1"));
  wxStatusBar* bar = window_->GetStatusBar();
  ASSERT_NE(bar, nullptr);
  const std::string text = "Aucun scan (dernier scan : 0 trouvé(s))";
  ASSERT_TRUE(PumpUntil([&] {
    window_->OnTimerTick();
    return window_->Scanner().IsIdle() && bar->GetStatusText(0).utf8_string() == text;
  })) << bar->GetStatusText(0).utf8_string();
  bar->Refresh();
  bar->Update();
  gui_test::Pump();
  wxRect field;
  ASSERT_TRUE(bar->GetFieldRect(0, field));
  EXPECT_GE(field.width, bar->GetTextExtent(wxString::FromUTF8(text)).x) << RectText(field);
  EXPECT_FALSE(bar->GetField(0).IsEllipsized());
  // The other fields keep their widths.
  for (int part = 1; part + 1 < bar->GetFieldsCount(); ++part) {
    wxRect other;
    ASSERT_TRUE(bar->GetFieldRect(part, other));
    EXPECT_GE(other.width, bar->GetStatusWidth(part) - 4) << part;
  }
  const wxRect screen = wxDisplay(0u).GetGeometry();
  gui_test::SaveScreenArea(screen, "smallscreen_french_scan_field");
}

// The buttons of the console's boxes and dialogs as they are drawn, in the
// interface language: in French the toolkit's own catalogue gives "Oui" and
// "Non", "Accepter" and "Annuler", back in English "Yes" and "No", whatever
// the system's locale (the toolkit alone would draw its stock buttons in
// the system's words). The question box, the console's message box (the
// system's own box) and the file dialog; the texts are read from the
// widgets that draw them, not from the labels the buttons were given.
TEST_F(MainWindowSmallScreenGui, QuestionBoxButtonsSpeakTheInterfaceLanguage) {
  ASSERT_TRUE(gui_test::CanReadDrawnTexts());
  // Runs `show`, which shows the window titled `title` modally; once it is
  // on the screen, its buttons' texts are read from a timer, its picture
  // taken, then it is closed.
  const auto drawn = [](const std::function<void()>& show, const std::function<std::string()>& title,
                        const std::string& picture) {
    std::vector<std::string> seen;
    wxTimer look;
    int ticks = 0;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      const std::vector<std::string> now = gui_test::DrawnButtonTexts(title());
      if (now.empty() || ++ticks < 4) return;
      look.Stop();
      seen = now;
      if (!picture.empty()) gui_test::SaveScreenArea(wxDisplay(0u).GetGeometry(), picture);
      // The system's box ends by its own answer; the console's dialogs by
      // theirs.
      if (gui_test::AnswerDialogTitled(title(), -4)) return;
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(top); dialog != nullptr && dialog->IsModal())
          dialog->EndModal(wxID_CANCEL);
    });
    look.Start(50);
    show();
    look.Stop();
    return seen;
  };
  struct Case {
    const char* box;
    std::function<void()> show;
    std::function<std::string()> title;
    std::vector<std::string> french, english;
  };
  ASSERT_NO_FATAL_FAILURE(Open());
  CMyFileDialog files(window_, true);
  const std::vector<Case> cases = {
      {"question box",
       [this] {
         CQuestionBox box(window_, "Voulez-vous vraiment quitter Harbix ?", "Confirmation", wxYES_NO | wxICON_QUESTION);
         box.ShowModal();
       },
       [] { return std::string("Confirmation"); },
       {"Non", "Oui"},
       {"No", "Yes"}},
      {"message box, yes and no",
       [this] { ShowToolkitMessageBox("Enregistrer ?", "Question du test", wxYES_NO | wxICON_QUESTION, window_); },
       [] { return std::string("Question du test"); },
       {"Non", "Oui"},
       {"No", "Yes"}},
      {"message box, OK and Cancel",
       [this] { ShowToolkitMessageBox("Continuer ?", "Suite du test", wxOK | wxCANCEL, window_); },
       [] { return std::string("Suite du test"); },
       {"Accepter", "Annuler"},
       {"Cancel", "OK"}},
      {"file dialog",
       [&files] { files.DoModal(); },
       [&files] { return files.RunningDialog() != nullptr ? files.RunningDialog()->GetTitle().utf8_string() : ""; },
       {"Accepter", "Annuler"},
       {"Cancel", "OK"}},
  };
  struct English {
    ~English() { UseToolkitLanguage(kLanguageEnglish); }
  } english;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    ASSERT_TRUE(UseToolkitLanguage(kLanguageFrench));
    EXPECT_EQ(drawn(c.show, c.title, c.box == cases.front().box ? "smallscreen_french_question" : ""), c.french);
    ASSERT_TRUE(UseToolkitLanguage(kLanguageEnglish));
    EXPECT_EQ(drawn(c.show, c.title, ""), c.english);
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
