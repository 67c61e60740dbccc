// The configuration tab container on the right of the main window. Its
// pages are not part of this version yet: the container is a panel that
// says so, and its calls are accepted and do nothing, so that the main
// window can already call them where it will need them.
#pragma once

#include <wx/panel.h>

class CConfigurationGroup;
class CConfigurationTemplate;
class CConfigurationTerminal;
class CTreeCtrlGroupTerm;
class wxStaticText;

class CTabCtrlConf : public wxPanel {
 public:
  // Directions of the terminal copies.
  enum Direction : int { ControlsToConfig = 0, ConfigToControls = 1 };

  explicit CTabCtrlConf(wxWindow* parent, wxWindowID id = 1001);

  void CreatePages(CTreeCtrlGroupTerm* tree);
  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction);
  void LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction);
  void LoadConfigGroup(CConfigurationGroup* group);
  void LoadConfigTemplate(CConfigurationTemplate* tpl);
  void DisableAllTabs();
  // The Welcome page's information text (client-server mode).
  void SetWelcomeText(const std::string& text);

  // How many copies were asked for so far (both directions), for the
  // window's own checks.
  int GetTerminalLoadCount() const { return m_terminalLoads; }

 private:
  wxStaticText* m_text = nullptr;
  int m_terminalLoads = 0;
};
