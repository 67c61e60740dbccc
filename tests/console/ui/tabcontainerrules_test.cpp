// The tab container's rules without a display: the page table, the
// enabling table per selected object, the two call orders, the pages
// checked before a send, the shown captions and the selection and hot-tab
// decisions.
#include "console/ui/rules/tabcontainerrules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "commonlib/labeltext.h"
#include "console/ui/labels/labeltable.h"

namespace HARBIX_TEST_FILE {

namespace {

// The display order fixes a page's index: TabIndexOf must turn the page at position i back into i,
// and the class name, tab name and caption label are checked at that same position.
TEST(TabContainerRules, FifteenPagesInDisplayOrder) {
  const auto& pages = TabPagesInDisplayOrder();
  ASSERT_EQ(pages.size(), static_cast<size_t>(kTabPageCount));
  // This array and the two after it run parallel to the page table, so a page that is added or
  // moved needs its entry changed at the same index in all three.
  const char* classes[] = {"CTabWelcome",     "CTabGeneral",      "CTabMenus",  "CTabRemoteConnections",
                           "CTabPackages",    "CTabPrinting",     "CTabIceWM",  "CTabNetwork",
                           "CTabProxy",       "CTabOpenVPN",      "CTabVMWare", "CTabRDS",
                           "CTabICASettings", "CTabCertificates", "CTabZoiper"};
  // A tab name is not always the class name without its C: CTabVMWare goes with TabVMware, so
  // neither can be derived from the other.
  const char* names[] = {"TabWelcome",     "TabGeneral",      "TabMenus",  "TabRemoteConnections",
                         "TabPackages",    "TabPrinting",     "TabIceWM",  "TabNetwork",
                         "TabProxy",       "TabOpenVPN",      "TabVMware", "TabRDS",
                         "TabICASettings", "TabCertificates", "TabZoiper"};
  // These numbers are keys into the label table, not texts; 521 at index 4 is the Packages caption
  // that the caption test looks up in two languages.
  const UINT labels[] = {244, 576, 465, 261, 521, 251, 530, 584, 626, 646, 659, 676, 711, 755, 771};
  for (int i = 0; i < kTabPageCount; ++i) {
    EXPECT_EQ(TabIndexOf(pages[i].page), i);
    EXPECT_STREQ(pages[i].className, classes[i]);
    EXPECT_STREQ(pages[i].tabName, names[i]);
    EXPECT_EQ(pages[i].captionLabel, labels[i]);
    // Addresses are compared, so the lookup must return the table's own entry; an equal copy would
    // fail.
    EXPECT_EQ(&TabPageInfoOf(pages[i].page), &pages[i]);
  }
}

TEST(TabContainerRules, CaptionsShowOneAmpersand) {
  EXPECT_EQ(TabCaptionDisplayText("Packages && Tasks"), "Packages & Tasks");
  EXPECT_EQ(TabCaptionDisplayText("&General"), "General");
  EXPECT_EQ(TabCaptionDisplayText("Remote con."), "Remote con.");
  // Read from the left, the first two ampersands become one shown "&", and the third only marks
  // the b and is dropped.
  EXPECT_EQ(TabCaptionDisplayText("a&&&b"), "a&b");
  // A trailing single ampersand has no character to mark and is dropped too.
  EXPECT_EQ(TabCaptionDisplayText("x&"), "x");
  // The tab list is a menu: its item must keep the "&" the tab shows.
  EXPECT_EQ(TabListItemText("Packages && Tasks"), "Packages && Tasks");
  EXPECT_EQ(TabListItemText("&General"), "General");
  // The pair stays doubled because the menu draws "&&" as one "&"; the single third one is dropped
  // as in the caption.
  EXPECT_EQ(TabListItemText("a&&&b"), "a&&b");
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  EXPECT_EQ(
      TabCaptionDisplayText(GetLabelText(GetInterfaceLanguage(), 0, TabPageInfoOf(TabPage::Packages).captionLabel)),
      "Packages & Tasks");
  SetInterfaceLanguage(kLanguageFrench);
  EXPECT_EQ(
      TabCaptionDisplayText(GetLabelText(GetInterfaceLanguage(), 0, TabPageInfoOf(TabPage::Packages).captionLabel)),
      "Paquets & tâches");
  // The interface language outlives this test, so English is set again for tests that run later in
  // the same process.
  SetInterfaceLanguage(kLanguageEnglish);
}

// The table by rows: Linux, Windows, group, template, Home.
TEST(TabContainerRules, EnablingTable) {
  using K = TabObjectKind;
  // The trailing underscore keeps linux_ apart from the macro linux, which GCC predefines in its
  // GNU modes on Linux and which would turn the field name into 1.
  struct Row {
    TabPage page;
    int linux_, windows, group, tpl, home;
  } rows[] = {
      {TabPage::Welcome, 1, 1, 1, 1, 1},     {TabPage::General, 1, 1, 0, 0, 0},
      {TabPage::Menus, 1, 0, 0, 0, 0},       {TabPage::RemoteConnections, 1, 0, 0, 0, 0},
      {TabPage::Packages, 1, 0, 0, 0, 0},    {TabPage::Printing, 1, 0, 0, 0, 0},
      {TabPage::IceWM, 1, 1, 0, 0, 0},       {TabPage::Network, 1, 1, 0, 0, 0},
      {TabPage::Proxy, 1, 1, 0, 0, 0},       {TabPage::OpenVPN, 1, 0, 0, 0, 0},
      {TabPage::VMware, 1, 0, 0, 0, 0},      {TabPage::RDS, 1, 0, 0, 0, 0},
      {TabPage::ICASettings, 1, 0, 0, 0, 0}, {TabPage::Certificates, 1, 0, 0, 0, 0},
      {TabPage::Zoiper, 1, 0, 0, 0, 0},
  };
  // A page added to the table without a row here stops the test at this point.
  ASSERT_EQ(std::size(rows), static_cast<size_t>(kTabPageCount));
  for (const Row& r : rows) {
    const char* name = TabPageInfoOf(r.page).className;
    EXPECT_EQ(IsTabEnabledFor(r.page, K::TerminalLinux), r.linux_ != 0) << name;
    EXPECT_EQ(IsTabEnabledFor(r.page, K::TerminalWindows), r.windows != 0) << name;
    EXPECT_EQ(IsTabEnabledFor(r.page, K::Group), r.group != 0) << name;
    EXPECT_EQ(IsTabEnabledFor(r.page, K::Template), r.tpl != 0) << name;
    EXPECT_EQ(IsTabEnabledFor(r.page, K::Home), r.home != 0) << name;
  }
}

// Comparing names instead of enum values makes a failed order check print readable pages.
std::vector<std::string> Names(const std::vector<TabPage>& order) {
  std::vector<std::string> names;
  for (TabPage page : order) names.push_back(TabPageInfoOf(page).tabName);
  return names;
}

TEST(TabContainerRules, OrdersCoverTheFourteenConfigurationPagesOnce) {
  for (const auto* order : {&TabEnablingOrder(), &TabDispatchOrder()}) {
    ASSERT_EQ(order->size(), 14u);
    // The set drops repeats, so 14 entries in both the list and the set mean no page occurs twice;
    // with Welcome absent, the other fourteen of the fifteen pages are covered.
    std::set<TabPage> seen(order->begin(), order->end());
    EXPECT_EQ(seen.size(), 14u);
    EXPECT_EQ(seen.count(TabPage::Welcome), 0u);
  }
  EXPECT_EQ(Names(TabEnablingOrder()),
            (std::vector<std::string>{"TabNetwork", "TabProxy", "TabOpenVPN", "TabVMware", "TabRDS", "TabGeneral",
                                      "TabIceWM", "TabPrinting", "TabPackages", "TabMenus", "TabRemoteConnections",
                                      "TabICASettings", "TabCertificates", "TabZoiper"}));
  // Only Certificates moves between the two orders: it is thirteenth when enabling and fourth
  // here, while the others keep their relative order.
  EXPECT_EQ(Names(TabDispatchOrder()),
            (std::vector<std::string>{"TabNetwork", "TabProxy", "TabOpenVPN", "TabCertificates", "TabVMware", "TabRDS",
                                      "TabGeneral", "TabIceWM", "TabPrinting", "TabPackages", "TabMenus",
                                      "TabRemoteConnections", "TabICASettings", "TabZoiper"}));
  // The Menus page is called before the Remote connections page.
  const auto& d = TabDispatchOrder();
  // Both iterators must come from the same vector, hence the reference d; were Menus missing, find
  // would return end() and the comparison would fail.
  EXPECT_LT(std::find(d.begin(), d.end(), TabPage::Menus), std::find(d.begin(), d.end(), TabPage::RemoteConnections));
}

// Before a send only the pages a user can open for the object are checked:
// a Windows terminal's four, in the dispatch order, and none for a group,
// a template or Home.
TEST(TabContainerRules, ChecksCoverTheEnabledPagesOnly) {
  using K = TabObjectKind;
  // Every page is enabled for a Linux terminal, so filtering removes nothing and the whole
  // dispatch order remains.
  EXPECT_EQ(TabCheckOrderFor(K::TerminalLinux), TabDispatchOrder());
  // Five pages are enabled for Windows, but Welcome is not in the dispatch order, which leaves
  // four; General comes third here although it is second on display.
  EXPECT_EQ(Names(TabCheckOrderFor(K::TerminalWindows)),
            (std::vector<std::string>{"TabNetwork", "TabProxy", "TabGeneral", "TabIceWM"}));
  // A group, a template and Home enable Welcome alone, so nothing is left to check.
  for (K kind : {K::Group, K::Template, K::Home}) EXPECT_TRUE(TabCheckOrderFor(kind).empty());
}

// Both functions take the current index, the wanted index and a flag; the wanted index wins when
// the flag is true, otherwise the current one stays.
TEST(TabContainerRules, SwitchAndHotDecisions) {
  EXPECT_EQ(TabAfterSwitch(1, 4, true), 4);
  EXPECT_EQ(TabAfterSwitch(1, 4, false), 1);
  EXPECT_EQ(HotTabAfterMove(-1, 3, true), 3);
  EXPECT_EQ(HotTabAfterMove(3, 5, false), 3);
  // Here -1 is no page index, and with the flag false the hot tab stays at 3 and is not cleared.
  EXPECT_EQ(HotTabAfterMove(3, -1, false), 3);
  EXPECT_EQ(HotTabAfterMove(3, 2, true), 2);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
