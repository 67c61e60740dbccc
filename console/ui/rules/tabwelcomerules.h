// The Welcome page, the first tab beside the fleet tree: a greeting, the
// buttons that start and stop a network search for new terminals, and the
// history of searches with the terminals each found. It edits no
// configuration. What the page says and what a double-click in its search
// history asks of the main window, without a window.
#pragma once

#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "platform/wintypes.h"

// Dialog 167 and its controls.
enum TabWelcomeId {
  IDD_TAB_WELCOME = 167,
  IDC_TABWELCOME_SEARCH_TREE = 1168,
  IDC_TABWELCOME_TITLE = 1219,
  IDC_TABWELCOME_SEARCH = 1280,
  IDC_TABWELCOME_INFO = 1373,
  IDC_TABWELCOME_STOP_SEARCH = 1374,
  IDC_TABWELCOME_HISTORY_LABEL = 1492,
};

// The main window's commands that the page posts.
enum TabWelcomeCommand {
  kTabWelcomeCmdScan = 32818,        // start a search for new terminals
  kTabWelcomeCmdCancelScan = 32819,  // stop the running search
  kTabWelcomeCmdSelectItem = 32827,  // select a fleet-tree item (the event carries it)
};

// How much taller the information text is in client-server mode, where the
// search history is hidden.
inline constexpr int kTabWelcomeInfoGrowth = 400;

class CTabWelcomeRules {
 public:
  // Caption rows of the dialog: {control id, label id, no colon}.
  static const std::vector<DialogItemLabel>& CaptionRows();

  // The information text at start: label 246, and in standalone mode a
  // blank line and the hint to click the search button (label 247).
  static std::string InformationText(WORD language, bool clientServer);

  // What a double-click in the search history does.
  enum class DoubleClick {
    Nothing,         // a search node, or the root while no search may start
    StartSearch,     // the root: as a click on the search button
    SelectTerminal,  // a found terminal: select it in the fleet tree
  };
  // `searchAvailable`: the search button is shown and enabled (the main
  // window hides it while a search runs and in client-server mode).
  static DoubleClick OnDoubleClick(bool isRoot, bool searchAvailable, const std::string& itemMac);
};
