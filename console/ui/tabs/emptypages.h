// The configuration pages whose controls are not part of this version: each
// is a page of its own class with its log name and no controls, so that the
// container shows, greys and calls all fifteen already. A page that gets its
// controls becomes a class of its own file and its line here goes.
#pragma once

#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabs/tabdialog.h"

template <TabPage kPage>
class CTabEmptyPage : public CTabDialog {
 public:
  const char* GetTabName() const override { return TabPageInfoOf(kPage).tabName; }
};

using CTabVMWare = CTabEmptyPage<TabPage::VMware>;
using CTabRDS = CTabEmptyPage<TabPage::RDS>;
using CTabZoiper = CTabEmptyPage<TabPage::Zoiper>;
