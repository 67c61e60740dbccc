// The Welcome page, the first tab beside the fleet tree. It edits no
// configuration (the container never greys it and never loads it): it
// greets the administrator, offers the buttons that start and stop a network
// search for new terminals, and keeps the history of searches with the
// terminals each found; a double-click on a found terminal selects it in the
// fleet tree. In client-server mode the search history and the search button
// are hidden and the page shows an information text that the main window
// replaces at each selection change of the fleet tree.
//
// What the page asks of the main window, it posts to its top-level window as
// menu commands (wxEVT_MENU): 32818 starts a search, 32819 stops it, 32827
// selects a fleet-tree item (the item's id travels as the event's client
// data; null when the terminal is no longer in the fleet). The main window
// runs them only while they are enabled, and keeps the two buttons in step
// with the state of the search through UpdateSearchButtons.
#pragma once

#include <string>

#include "console/ui/rules/tabwelcomerules.h"
#include "console/ui/tabs/tabdialog.h"

class CStaticEx;
class CTreeCtrlTermSearch;
class wxButton;
class wxStaticText;

class CTabWelcome : public CTabDialog {
 public:
  // The mode is the console's (client-server or standalone); it can be set
  // after the page is built as well.
  explicit CTabWelcome(bool clientServer = false);

  const char* GetTabName() const override { return "TabWelcome"; }

  void SetClientServerMode(bool clientServer);
  bool IsClientServerMode() const { return m_clientServer; }

  // The information text (client-server mode: the selected terminal's
  // information, or label 246).
  void SetInformationText(const std::string& text);
  std::string GetInformationText() const;

  // The main window's command states: the search button is shown while a
  // search may start (never in client-server mode), the stop button shown
  // and enabled while a running search may be stopped.
  void UpdateSearchButtons(bool searchEnabled, bool stopEnabled);

  // The search history, which the main window's search fills.
  CTreeCtrlTermSearch* GetSearchTree() const { return m_searchTree; }

  // A double-click on the tree's selected item (also called by tests).
  void OnSearchTreeDoubleClick();

 protected:
  void CreateControls() override;

 private:
  void PostToMainWindow(int command, void* item = nullptr);
  void ApplyMode();

  bool m_clientServer;
  CStaticEx* m_title = nullptr;
  CStaticEx* m_information = nullptr;
  CTreeCtrlTermSearch* m_searchTree = nullptr;
  wxStaticText* m_historyLabel = nullptr;
  wxButton* m_search = nullptr;
  wxButton* m_stopSearch = nullptr;
  int m_informationHeight = 0;
};
