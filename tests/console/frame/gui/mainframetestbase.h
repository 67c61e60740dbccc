// What the main frame's window tests share: the toolkit and the label table
// started once per suite, the console's globals put back for each test in a
// scratch folder and registry, the frame built with its message boxes
// recorded and answered from a list, and closed when the test ends.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/frame/hxgrouptermview.h"
#include "console/frame/hxmainframe.h"
#include "console/frame/hxviewtree.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "messageboxrecorder.h"
#include "registryfolder.h"
#include "tests/support/loopbackterminal.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace {

inline std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }

using test_support::LoopbackTerminal;

class MainFrameTestBase : public RegistryFolderTest {
 protected:
  explicit MainFrameTestBase(std::string prefix) : RegistryFolderTest(std::move(prefix)) {}

  static void SetUpTestSuite() {
    StartWxForTests("console_frame_gui_tests");
    InstallLabelTable();
  }

  void SetUp() override {
    RegistryFolderTest::SetUp();
    std::filesystem::create_directories(At("temp"));
    Env().SetEnv("TEMP", At("temp"));
    SetInterfaceLanguage(kLanguageEnglish);
    g_bStopThreads = 0;
    g_bClientServerMode = 0;
    g_bQelTermAdmin = 0;
  }
  void TearDown() override {
    CloseFrame();
    gui_test::Pump();
  }

  // Every message box is recorded as "caption: text" and answered from
  // answers_ in order; No once they are used up.
  CHxMainFrame::Options RecordingOptions() {
    CHxMainFrame::Options options;
    options.messageBox = gui_test::RecordingMessageBox(messages_, styles_, answers_);
    return options;
  }

  void OpenFrame(CHxMainFrame::Options options) {
    frame_ = new CHxMainFrame(std::move(options));
    ASSERT_TRUE(frame_->Create());
    frame_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
      event.Skip();
      if (event.GetEventObject() == frame_) frame_ = nullptr;
    });
    frame_->Show();
    gui_test::Pump();
    tree_ = frame_->GetTree();
  }
  void CloseFrame() {
    if (frame_ == nullptr) return;
    frame_->Close(true);
    gui_test::PumpUntil([&] { return frame_ == nullptr; });
  }

  wxTreeItemId AddTerminal(std::unique_ptr<CConfigurationTerminal> terminal, wxTreeItemId parent = wxTreeItemId()) {
    if (!parent.IsOk()) parent = tree_->GetHomeItem();
    return tree_->InsertTerminalItem(std::move(terminal), parent);
  }
  CConfigurationTerminal* TerminalAt(const wxTreeItemId& item) const {
    return dynamic_cast<CConfigurationTerminal*>(tree_->GetItemObject(item));
  }
  void Select(const wxTreeItemId& item) {
    tree_->SelectItem(item);
    gui_test::Pump();
  }
  // The tree's terminals with that MAC address.
  std::vector<wxTreeItemId> ItemsWithMac(const std::string& mac) const {
    std::vector<wxTreeItemId> out;
    for (CConfigurationObject* object : tree_->Objects().Objects()) {
      auto* terminal = dynamic_cast<CConfigurationTerminal*>(object);
      if (terminal != nullptr && terminal->GetMACAddress() == mac)
        out.push_back(wxTreeItemId(reinterpret_cast<void*>(terminal->m_treeItem)));
    }
    return out;
  }
  // Whether the Home item carries the fleet's changed mark.
  bool HomeMarked() const {
    auto* home = dynamic_cast<CConfigurationGroup*>(tree_->GetItemObject(tree_->GetHomeItem()));
    return home != nullptr && home->m_labelMark != 0;
  }
  void Screenshot(const char* name) {
    frame_->Raise();
    frame_->Refresh();
    frame_->Update();
    gui_test::Pump();
    EXPECT_FALSE(gui_test::SaveScreenshot(frame_, name).empty());
  }

  CHxMainFrame* frame_ = nullptr;
  CHxViewTree* tree_ = nullptr;
  std::vector<std::string> messages_;
  std::vector<long> styles_;
  std::deque<int> answers_;
};

}  // namespace
