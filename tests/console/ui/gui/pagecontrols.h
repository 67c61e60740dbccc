// What the page window tests share: the suite's start (the toolkit, the
// label table, English captions), a frame holding a fleet tree beside the
// page's container (whose change commands are recorded), the page made on
// it as the container makes it, and a user's clicks and choices on a page's
// controls (the control takes the new state and raises its event).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/model/termenvironment.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/tabs/tabdialog.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/ui/gui/tabpageframe.h"
#include "tests/support/registryfolder.h"
#include "tests/support/wxscreenshot.h"
#include "wxtestapp.h"

namespace tabs_test {

class PageFrameTest : public RegistryFolderTest {
 protected:
  explicit PageFrameTest(std::string prefix = "pageframe") : RegistryFolderTest(std::move(prefix)) {}

  // The suite's start: the toolkit under the program's name, the label
  // table and English captions.
  static void StartPageSuite(const char* program) {
    StartWxForTests(program);
    InstallLabelTable();
    SetInterfaceLanguage(kLanguageEnglish);
  }

  // The frame (titled for its screenshots) with the tree and the container.
  // The settings and work files the page touches stay in the test's folder.
  void OpenFrame(const char* title) {
    RegistryFolderTest::SetUp();
    Env().UseTemp();
    window_.Build(title);
  }
  void ShowFrame() {
    frame_->Show();
    gui_test::Pump();
  }
  void CloseFrame() {
    frame_->Destroy();
    gui_test::Pump();
    RegistryFolderTest::TearDown();
  }
  // The page as the container makes it (the tree's selection is what it
  // shows), filling the container.
  void AddPage(CTabDialog* page) {
    page->SetTreeGroupTerm(tree_);
    ASSERT_TRUE(page->CreatePage(container_));
    PlacePage(page);
  }
  // The page fills the container.
  void PlacePage(wxWindow* page) {
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->Add(page, 1, wxEXPAND);
    container_->SetSizer(inner);
    page->Show();
    container_->Layout();
  }
  int ChangeNotices() const {
    int n = 0;
    for (int id : commands_) n += id == kCmdTabConfigChanged ? 1 : 0;
    return n;
  }

  CTabPageFrame window_;
  wxFrame*& frame_ = window_.frame;
  CTreeCtrlGroupTerm*& tree_ = window_.tree;
  wxPanel*& container_ = window_.container;
  std::vector<int>& commands_ = window_.commands;
};

// The suite's terminals keep their work files in `folder`, made below /tmp
// from the pattern ("/tmp/name-XXXXXX") when the suite starts; EndWorkFolder
// removes it when the suite ends.
inline void StartWorkFolder(std::string& folder, const char* pattern) {
  std::string name = pattern;
  ASSERT_NE(mkdtemp(name.data()), nullptr);
  folder = name;
  static const std::string* current = nullptr;
  current = &folder;
  static CTerminalEnvironment environment;
  environment.workDir = [] { return *current; };
  SetTerminalEnvironment(&environment);
}
inline void EndWorkFolder(const std::string& folder) {
  SetTerminalEnvironment(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// A radio button is checked, a check box toggled, a button pressed.
inline void ClickControl(wxWindow* page, int id) {
  wxWindow* w = page->FindWindow(id);
  if (auto* radio = dynamic_cast<wxRadioButton*>(w)) {
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, id);
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
  } else if (auto* box = dynamic_cast<wxCheckBox*>(w)) {
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(box);
    event.SetInt(box->GetValue() ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
  } else if (auto* button = dynamic_cast<wxButton*>(w)) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
  gui_test::Pump();
}

// The entry with that text is selected in the list.
inline void ChooseEntry(wxWindow* page, int id, const std::string& text) {
  auto* choice = dynamic_cast<wxChoice*>(page->FindWindow(id));
  ASSERT_NE(choice, nullptr);
  const int at = choice->FindString(wxString::FromUTF8(text), true);
  ASSERT_NE(at, wxNOT_FOUND) << text;
  choice->SetSelection(at);
  wxCommandEvent event(wxEVT_CHOICE, id);
  event.SetEventObject(choice);
  event.SetInt(at);
  choice->GetEventHandler()->ProcessEvent(event);
  gui_test::Pump();
}

}  // namespace tabs_test
