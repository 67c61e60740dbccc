/*
 * Answers the tab container's questions from fixed tables and plain functions. The page table and
 * the two order lists are built on first use and then shared by reference. A page's enum value
 * doubles as its position in the table, and the check order is the dispatch order filtered through
 * the enabling rule. Menu text is built from the displayed caption, so both drop mnemonics alike.
 */
#include "console/ui/rules/tabcontainerrules.h"

const std::vector<TabPageInfo>& TabPagesInDisplayOrder() {
  // Rows must stand in the order of the TabPage enumerators, because TabPageInfoOf indexes by the
  // enum value: TabPage::Proxy is 8, so it must be the ninth row.
  static const std::vector<TabPageInfo> pages = {
      {TabPage::Welcome, "CTabWelcome", 167, 244, 172, "TabWelcome"},
      {TabPage::General, "CTabGeneral", 136, 576, 205, "TabGeneral"},
      {TabPage::Menus, "CTabMenus", 147, 465, 158, "TabMenus"},
      {TabPage::RemoteConnections, "CTabRemoteConnections", 130, 261, 211, "TabRemoteConnections"},
      {TabPage::Packages, "CTabPackages", 134, 521, 154, "TabPackages"},
      {TabPage::Printing, "CTabPrinting", 133, 251, 153, "TabPrinting"},
      {TabPage::IceWM, "CTabIceWM", 140, 530, 157, "TabIceWM"},
      {TabPage::Network, "CTabNetwork", 132, 584, 155, "TabNetwork"},
      {TabPage::Proxy, "CTabProxy", 196, 626, 236, "TabProxy"},
      {TabPage::OpenVPN, "CTabOpenVPN", 203, 646, 237, "TabOpenVPN"},
      {TabPage::VMware, "CTabVMWare", 208, 659, 199, "TabVMware"},
      {TabPage::RDS, "CTabRDS", 1720, 676, 180, "TabRDS"},
      {TabPage::ICASettings, "CTabICASettings", 175, 711, 179, "TabICASettings"},
      {TabPage::Certificates, "CTabCertificates", 204, 755, 181, "TabCertificates"},
      {TabPage::Zoiper, "CTabZoiper", 230, 771, 231, "TabZoiper"},
  };
  return pages;
}

const TabPageInfo& TabPageInfoOf(TabPage page) { return TabPagesInDisplayOrder()[TabIndexOf(page)]; }

bool IsTabEnabledFor(TabPage page, TabObjectKind kind) {
  if (page == TabPage::Welcome) return true;
  switch (kind) {
    case TabObjectKind::TerminalLinux: return true;
    case TabObjectKind::TerminalWindows:
      return page == TabPage::General || page == TabPage::IceWM || page == TabPage::Network || page == TabPage::Proxy;
    case TabObjectKind::Group:
    case TabObjectKind::Template:
    case TabObjectKind::Home: return false;
  }
  return false;
}

const std::vector<TabPage>& TabEnablingOrder() {
  static const std::vector<TabPage> order = {
      TabPage::Network,           TabPage::Proxy,       TabPage::OpenVPN,      TabPage::VMware,   TabPage::RDS,
      TabPage::General,           TabPage::IceWM,       TabPage::Printing,     TabPage::Packages, TabPage::Menus,
      TabPage::RemoteConnections, TabPage::ICASettings, TabPage::Certificates, TabPage::Zoiper,
  };
  return order;
}

const std::vector<TabPage>& TabDispatchOrder() {
  static const std::vector<TabPage> order = {
      TabPage::Network,     TabPage::Proxy,    TabPage::OpenVPN, TabPage::Certificates,
      TabPage::VMware,      TabPage::RDS,      TabPage::General, TabPage::IceWM,
      TabPage::Printing,    TabPage::Packages, TabPage::Menus,   TabPage::RemoteConnections,
      TabPage::ICASettings, TabPage::Zoiper,
  };
  return order;
}

std::vector<TabPage> TabCheckOrderFor(TabObjectKind kind) {
  std::vector<TabPage> pages;
  // Welcome is not in the dispatch list, so it never comes out here although it is enabled for
  // every kind. A Windows terminal gives Network, Proxy, General, IceWM.
  for (TabPage page : TabDispatchOrder())
    if (IsTabEnabledFor(page, kind)) pages.push_back(page);
  return pages;
}

std::string TabListItemText(std::string_view caption) {
  std::string item;
  // Mnemonics must be gone before the doubling: "&A && B" is first shown as "A & B", then becomes
  // "A && B".
  for (char c : TabCaptionDisplayText(caption)) {
    if (c == '&') item += '&';
    item += c;
  }
  return item;
}

std::string TabCaptionDisplayText(std::string_view caption) {
  std::string shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // A pair is consumed whole, so "&&&x" gives "&x": one kept, then a lone one dropped. The
      // size test keeps a trailing "&" from reading past the end.
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        shown += '&';
        ++i;
      }
      continue;
    }
    shown += caption[i];
  }
  return shown;
}
