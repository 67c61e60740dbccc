// The base of every configuration page of the tab container. A page is a
// panel created once by the container and kept for the life of the main
// window; it binds its controls (addressed by their window ids) to values of
// the fleet object selected in the tree.
//
// A page with values of its own overrides LoadConfigTerminalLinux and/or
// LoadConfigTerminalWindows and hands its two pieces of work to
// RunLoadProtocol, which does the rest (log lines, editable rule,
// BeginLoadConfig, the choice between showing and storing, EndLoadConfig):
//
//   void CTabProxy::LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) {
//     ShowLinuxControls();                                  // preparation
//     RunLoadProtocol(TabEntry::Linux, terminal, direction,
//                     [&] { ConfigToControls(*terminal); },  // editable load
//                     [&] { ControlsToConfig(*terminal); }); // store after a change
//   }
//
// Every handler of a control change ends in EnableControls(name); a page's
// EnableControls recomputes its enabling (IsEditable() and its controls'
// states) and then calls NotifyConfigChanged(name). A page builds its
// controls in CreateControls, which runs once when its window is created.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "console/ui/rules/tabdialogrules.h"
#include "platform/wintypes.h"

class CConfigurationObject;
class CConfigurationTerminal;
class CLogger;
class CTreeCtrlGroupTerm;
class wxRadioButton;
class wxScrolledWindow;

// The command a page posts to its container, and the container to the main
// window, when a control of the page changed.
inline constexpr int kCmdTabConfigChanged = 105;

// The window as a radio button; null when it is none (or null).
wxRadioButton* AsRadio(wxWindow* window);

// The logger of every page.
inline constexpr char kTabConfigLoggerName[] = "net.trevalo.Harbix.Client.TabConfig";

class CTabDialog : public wxPanel {
 public:
  // Which terminal entry a protocol run is for (its log line names it).
  enum class TabEntry { Linux, Windows };

  // The window is created later, by CreatePage.
  CTabDialog();
  ~CTabDialog() override;

  // Creates the page's window (hidden) as a child of the container, then
  // runs CreateControls. Once.
  bool CreatePage(wxWindow* container);

  // ---- set by the container ----
  void SetTabContainer(wxWindow* container) { m_tabContainer = container; }
  wxWindow* GetTabContainer() const { return m_tabContainer; }
  void SetTreeGroupTerm(CTreeCtrlGroupTerm* tree) { m_tree = tree; }
  CTreeCtrlGroupTerm* GetTreeGroupTerm() const { return m_tree; }

  // Disables and resets the page for a selection that is no configuration
  // object (Home, nothing): it shows no value and takes no typing.
  void ShowNoObject();

  // ---- the seven operations ----
  // Disable and reset (the page no longer edits any object).
  virtual void LoadConfigGroup(CConfigurationObject* group, int direction);
  virtual void LoadConfigTemplate(CConfigurationObject* tpl, int direction);
  virtual void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction);
  // The protocol with no values of its own.
  virtual void LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction);
  virtual void ResetAllValues() {}
  // A page's own recomputes the enabling of its controls (IsEditable() and
  // its controls' states) and then calls NotifyConfigChanged(controlName).
  // The base does nothing.
  virtual void EnableControls(const char* /*controlName*/) {}
  virtual const char* GetTabName() const { return "[TabDialog]"; }
  // What the page's controls hold that the terminal cannot take (a port
  // that is no port): the message that says so and the control to fix, or
  // "" when every value can be sent. The base has nothing to refuse.
  virtual std::string CheckValues(int* /*controlId*/) const { return std::string(); }

  // ---- the load and store protocol ----
  // Steps 2 to 6 of a terminal entry; `showValues` reads the configuration
  // into the controls, `storeValues` writes the controls into it. Either may
  // be empty. `logLines` false leaves out the two log lines.
  void RunLoadProtocol(TabEntry entry, CConfigurationTerminal* terminal, int direction,
                       const std::function<void()>& showValues, const std::function<void()>& storeValues,
                       bool logLines = true);
  // Pages that run the steps themselves pass the object of the call; the
  // three-argument form takes the fleet tree's selected object.
  void BeginLoadConfig(int direction, int editable, DWORD objectType);
  void BeginLoadConfig(int direction, int editable, DWORD objectType, const CConfigurationObject* object);
  // Step 5's choice for the object of the call: show after an editable load,
  // store only after a change since an editable load of that object.
  TabValueStep ValueStepFor(int direction, const CConfigurationObject* object) const;
  void EndLoadConfig(int direction);

  // Reports a change to the main window (command 105 posted to the
  // container); 0 when notifications are off, no terminal is selected, the
  // page does not hold an editable load of it, or there is no container.
  int NotifyConfigChanged(const char* controlName);
  void SetChangeNotifyEnable(int flag) { m_state.SetChangeNotifyEnable(flag); }

  int IsChangeNotifyEnable() const { return m_state.IsChangeNotifyEnable(); }
  int IsConfigurationChanged() const { return m_state.IsConfigurationChanged(); }
  int IsEditable() const { return m_state.IsEditable(); }
  DWORD GetObjectType() const { return m_state.GetObjectType(); }
  const CTabPageState& State() const { return m_state; }

  // ---- controls ----
  // Every descendant window of the page.
  void EnableAllControls(bool enable);
  // Shows or hides every descendant whose id is not listed.
  void ShowControlsExcept(bool show, std::initializer_list<int> ids);
  // Moves the listed controls right by (left of A - left of B).
  void AlignControls(int referenceA, int referenceB, std::initializer_list<int> ids);
  // The descendant window with that id, or null.
  wxWindow* FindControl(int id) const;
  // Whether the radio button with that id is checked (false without one).
  bool IsRadioChecked(int id) const;
  // The position in `ids` of the checked radio button; `none` when none is.
  int CheckedRadioIndex(std::span<const int> ids, int none) const;
  // Checks the radio button at `index` in `ids`, or `otherwise` when the
  // index is outside them.
  void CheckRadioIndex(std::span<const int> ids, int index, wxRadioButton* otherwise);
  // The fleet tree's selected terminal when the page holds an editable load
  // of it, else null: what a control that acts at once checks first.
  CConfigurationTerminal* GetEditedTerminal() const;

  // ---- binding helpers ----
  void CheckToConfig(CConfigurationObject& object, int id, std::string_view ns, std::string_view variable);
  void CheckToConfigYN(CConfigurationObject& object, int id, std::string_view ns, std::string_view variable);
  void ConfigToCheck(const CConfigurationObject& object, int id, std::string_view ns, std::string_view variable);
  void ConfigToCheckYN(const CConfigurationObject& object, int id, std::string_view ns, std::string_view variable);
  void EditToConfig(CConfigurationObject& object, int id, std::string_view ns, std::string_view variable);
  void ConfigToEdit(const CConfigurationObject& object, int id, std::string_view ns, std::string_view variable);

  static CLogger* Logger();

 protected:
  // Builds the page's controls; runs once, right after the window exists.
  virtual void CreateControls() {}
  // A scrolling area that fills the page (for controls taller or wider than
  // the container gives); the page's controls go into it.
  wxScrolledWindow* CreateScrolledArea();
  // Lays the area and the page out again (after controls were shown,
  // hidden or filled).
  void RelayoutArea(wxScrolledWindow* area);
  // The check box's state: 0 unchecked, 1 checked, 2 indeterminate (-1 no
  // check box with that id).
  int GetCheckState(int id) const;
  void SetCheckState(int id, bool checked);
  // The control's text (an entry's value, else its label).
  std::string GetControlText(int id) const;
  void SetControlText(int id, const std::string& text);

 private:
  // The default of the group, template and Linux entries.
  void DisableAndReset();

  wxWindow* m_tabContainer = nullptr;
  CTreeCtrlGroupTerm* m_tree = nullptr;
  CTabPageState m_state;
};
