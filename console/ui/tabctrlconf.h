// The configuration tab container on the right of the main window.
//
// CTabCtrlEx is a tab control whose tabs can be greyed: a greyed tab is
// drawn with grey text and a greyed icon and cannot be selected (a greyed
// tab that is already selected stays selected, its page shown). Each tab
// carries a caption, a 16 by 16 icon and its page window. Tabs cannot be
// closed or moved.
//
// CTabCtrlConf holds the fifteen configuration pages: it creates their
// windows, greys or enables their tabs for the kind of fleet object
// selected in the tree, passes the main window's load and store calls to
// every configuration page in one fixed order, and forwards the pages'
// change command (105) to the main window as a posted command.
#pragma once

#include <wx/aui/auibook.h>

#include <array>
#include <string>
#include <vector>

#include "console/ui/rules/menumodel.h"
#include "console/ui/rules/tabcontainerrules.h"
#include "console/ui/tabs/tabpages.h"

class CConfigurationGroup;
class CConfigurationObject;
class CConfigurationTemplate;
class CConfigurationTerminal;
class CTabDialog;
class CTreeCtrlGroupTerm;
class wxAuiTabCtrl;

class CTabCtrlEx : public wxAuiNotebook {
 public:
  CTabCtrlEx(wxWindow* parent, wxWindowID id);
  ~CTabCtrlEx() override;

  // Adds a tab at the end for the page (which becomes the notebook's
  // child), enabled; the first tab's page is shown. An invalid icon gives
  // the tab none.
  void AddTab(wxWindow* page, const std::string& caption, const wxBitmap& icon);
  // Finds the page's tab and sets its flag; a page without a tab is ignored.
  void EnableTab(wxWindow* page, bool enable);
  // The index must be that of an existing tab. Only a change redraws.
  void SetTabEnabled(int index, bool enable);
  bool IsTabEnabled(int index) const;
  // The first tab showing the page; -1 when none.
  using wxAuiNotebook::FindTab;
  int FindTab(wxWindow* page) const;
  wxWindow* GetTabPage(int index) const;
  // Goes from the previous tab to the wanted one, unless the wanted one is
  // greyed: then the previous stays selected and its page shown.
  void SwitchPage(int previous, int wanted);
  // The caption as stored (with its "&&"), or "[NoText]".
  std::string GetTabText(int index) const;
  void SetTabText(int index, const std::string& text);
  // Selects the page's tab when it is enabled; returns the page.
  wxWindow* SelectPage(wxWindow* page);
  // The enabled tab the pointer was over most recently; -1 before.
  int GetHotTab() const { return m_hotTab; }

  // Colours of the drawing.
  wxColour GetSelectedTextColour() const { return m_selectedText; }
  wxColour GetHotTextColour() const { return m_hotText; }
  wxColour GetNormalTextColour() const { return m_normalText; }
  wxColour GetDisabledTextColour() const { return m_disabledText; }
  wxColour GetSelectionColour() const { return m_selection; }

 private:
  void OnPageChanging(wxAuiNotebookEvent& event);
  void OnPageChanged(wxAuiNotebookEvent& event);
  void TrackTabStrips();
  std::vector<wxAuiTabCtrl*> TabStrips() const;
  void OnTabStripMotion(wxMouseEvent& event);

  std::vector<int> m_enabled;
  int m_previous = 0;
  int m_hotTab = -1;
  wxColour m_selectedText;
  wxColour m_hotText;
  wxColour m_normalText;
  wxColour m_disabledText;
  wxColour m_selection;
};

class CTabCtrlConf : public CTabCtrlEx, public CMenuModelOwner {
 public:
  // Directions of the load calls.
  enum Direction : int { ControlsToConfig = 0, ConfigToControls = 1 };

  explicit CTabCtrlConf(wxWindow* parent, wxWindowID id = 1001);
  ~CTabCtrlConf() override;

  // Creates the fifteen pages and their tabs; the Welcome tab is selected.
  // Once. `maker` may supply page objects of other classes.
  void CreatePages(CTreeCtrlGroupTerm* tree, const TabPageMaker& maker = {});
  void LoadConfigGroup(CConfigurationGroup* group, int direction = ConfigToControls);
  void LoadConfigTemplate(CConfigurationTemplate* tpl, int direction = ConfigToControls);
  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction);
  void LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction);
  // Greys the fourteen configuration tabs and disables and resets their
  // pages (ShowNoObject): nothing of the last terminal stays on them.
  void DisableAllTabs();

  // A page's command: 105 is posted on to the main window. True when the
  // command was one the container handles.
  bool OnCommand(int command);

  CTabDialog* GetPage(TabPage page) const { return m_pages[TabIndexOf(page)]; }
  // The first page, among those enabled for the object loaded last, whose
  // values cannot be sent (CTabDialog::CheckValues) is brought forward with
  // the control to fix focused; its message headed by the page's caption,
  // or "" when every such page can be sent. A greyed page is never checked:
  // the send takes none of its values and the user cannot open it.
  std::string CheckPages();
  // The Welcome page's information text (client-server mode).
  void SetWelcomeText(const std::string& text);
  const std::string& GetWelcomeText() const { return m_welcomeText; }

  // How many terminal load and store calls were passed on so far.
  int GetTerminalLoadCount() const { return m_terminalLoads; }
  // Whether the last terminal load into the controls left a page greyed:
  // a page that loaded it while the terminal could not be edited (each
  // page reads the status word as it loads, so a fill that an operation
  // met partway holds both kinds).
  bool LastTerminalLoadGreyed() const { return m_lastLoadGreyed; }

  // The selected terminal's menu items: the Menus page's list owns its
  // records through it, the Remote connections page's list shows them.
  CMenuModel& GetMenuModel() override { return m_menuModel; }

 private:
  void SetTabsFor(TabObjectKind kind);
  // Every page's load of a terminal of the kind, in the dispatch order.
  void LoadConfigTerminal(TabObjectKind kind, int direction, const std::function<void(CTabDialog&)>& load);

  // Owned by the window tree once created.
  std::array<CTabDialog*, kTabPageCount> m_pages{};
  // The kind the tabs were set for last.
  TabObjectKind m_kind = TabObjectKind::Home;
  std::string m_welcomeText;
  int m_terminalLoads = 0;
  bool m_lastLoadGreyed = false;
  CMenuModel m_menuModel;
};
