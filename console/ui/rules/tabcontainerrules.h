// The tab container's rules without a window: its fifteen pages in display
// order with their class names, captions, icons and log names; which tabs a
// selected fleet object enables; the order in which the container sets the
// tabs and calls the pages; the caption as a tab shows it; the selection and
// hot-tab decisions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// The pages, in display order (left to right).
enum class TabPage : int {
  Welcome,
  General,
  Menus,
  RemoteConnections,
  Packages,
  Printing,
  IceWM,
  Network,
  Proxy,
  OpenVPN,
  VMware,
  RDS,
  ICASettings,
  Certificates,
  Zoiper,
};
inline constexpr int kTabPageCount = 15;

struct TabPageInfo {
  TabPage page;
  const char* className;  // the page's class
  int dialogId;           // its dialog number
  UINT captionLabel;      // its caption's label id
  int iconId;             // its icon's resource number
  const char* tabName;    // its name in the page log lines
};

// All fifteen, in display order.
const std::vector<TabPageInfo>& TabPagesInDisplayOrder();
const TabPageInfo& TabPageInfoOf(TabPage page);
// The tab index of a page (its display position).
inline int TabIndexOf(TabPage page) { return static_cast<int>(page); }

// The kind of the selected fleet object, as the container greys the tabs.
enum class TabObjectKind { TerminalLinux, TerminalWindows, Group, Template, Home };

// 1 enabled, 0 greyed; the Welcome tab is always enabled.
bool IsTabEnabledFor(TabPage page, TabObjectKind kind);
// The fourteen configuration pages in the order the container sets their
// tabs, and in the order it calls them for every load and store.
const std::vector<TabPage>& TabEnablingOrder();
const std::vector<TabPage>& TabDispatchOrder();
// The pages whose values are checked before a send of that kind of object,
// in the dispatch order: only those whose tab is enabled for it, since a
// greyed page stores nothing the send takes and cannot be opened to fix a
// value. None for a group, a template or Home.
std::vector<TabPage> TabCheckOrderFor(TabObjectKind kind);

// The caption as the tab shows it: "&&" gives one "&", a lone "&" (a
// mnemonic) is dropped.
std::string TabCaptionDisplayText(std::string_view caption);
// The caption as the tab list (a menu, where "&" marks a mnemonic) must be
// given to show what the tab shows: the displayed text with "&" doubled.
std::string TabListItemText(std::string_view caption);

// The tab that stays selected after the user picked `wanted` while
// `previous` was selected: `wanted` when it is enabled, else `previous`.
inline int TabAfterSwitch(int previous, int wanted, bool wantedEnabled) { return wantedEnabled ? wanted : previous; }
// The hot tab after the pointer moved over `under` (-1 off the tabs): an
// enabled tab becomes hot, anything else leaves the hot tab as it was.
inline int HotTabAfterMove(int hot, int under, bool underEnabled) { return under >= 0 && underEnabled ? under : hot; }
