// The frame a page's window tests put one page on: a fleet tree (control
// 1000) on the left and the page's container (control 1001) on the right,
// whose posted commands (the page's change notice) are recorded.
#pragma once

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "console/ui/treectrlgroupterm.h"

namespace tabs_test {

struct CTabPageFrame {
  wxFrame* frame = nullptr;
  CTreeCtrlGroupTerm* tree = nullptr;
  wxPanel* container = nullptr;
  std::vector<int> commands;

  // Built hidden; the caller shows it once its page is on it.
  void Build(const char* title) {
    frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1060, 660));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    tree = new CTreeCtrlGroupTerm(frame, 1000, wxDefaultPosition, wxSize(200, 600));
    container = new wxPanel(frame, 1001);
    sizer->Add(tree, 0, wxEXPAND | wxALL, 4);
    sizer->Add(container, 1, wxEXPAND | wxALL, 4);
    frame->SetSizer(sizer);
    tree->SetMessageBox([](const std::string&, const std::string&, long) {});
    tree->SetMainWindow(frame);
    CStringArray roots;
    tree->Init(0, 1, roots, "Default group", "warning");
    container->Bind(wxEVT_MENU, [this](wxCommandEvent& event) { commands.push_back(event.GetId()); });
  }
};

}  // namespace tabs_test
