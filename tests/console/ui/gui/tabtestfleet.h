// The fleet the tab window tests select in: under Home two read Linux
// terminals (a, b), an unread one (c), a read Windows terminal (w), a group
// and a template.
#pragma once

#include <memory>
#include <string>

#include "console/model/configobjects.h"
#include "console/ui/treectrlgroupterm.h"
#include "tests/console/ui/gui/testterminals.h"

namespace tabs_test {

struct TabTestFleet {
  wxTreeItemId a, b, c, w, group, templ;
};

// Linux serials are "SN" or, with `numberedSerials`, "SN<n>".
inline TabTestFleet InsertTabTestFleet(CTreeCtrlGroupTerm* tree, const std::string& windowsName, bool numberedSerials) {
  auto serial = [numberedSerials](int n) { return numberedSerials ? "SN" + std::to_string(n) : std::string("SN"); };
  const wxTreeItemId home = tree->GetHomeItem();
  TabTestFleet f;
  f.a = tree->InsertTerminalItem(Linux(101, "term-a", 1, serial(1)), home);
  f.b = tree->InsertTerminalItem(Linux(102, "term-b", 2, serial(2)), home);
  f.c = tree->InsertTerminalItem(Linux(103, "term-c", 3, serial(3)), home);
  f.w = tree->InsertTerminalItem(Windows(104, windowsName, 4), home);
  f.group = tree->InsertGroupItem(std::make_unique<CConfigurationGroup>(7, "Shops", "", 0, 0, "", "", 0), home);
  f.templ = tree->InsertTemplateItem(std::make_unique<CConfigurationTemplate>(12, "Office"), home);
  for (wxTreeItemId item : {f.a, f.b, f.w})
    dynamic_cast<CConfigurationTerminal*>(tree->GetItemObject(item))->SetStatusBit(STATUS_BIT_CONFIG_LOADED, 1);
  return f;
}

}  // namespace tabs_test
