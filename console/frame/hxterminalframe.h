// The child windows of the frame's document tabs: CHxTerminalFrame, one per
// opened terminal, whose CHxTerminalView shows the terminal's settings on
// four tabs (the General, Display and Network grids and the Menus tab), and
// CHxWelcomeFrame (hxwelcomeframe.h). A child is a page of the main frame's
// tabbed document area; its close goes through the owner, which takes the
// page away.
#pragma once

#include <wx/aui/auibook.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <string>

#include "console/frame/hxviewmenus.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class CHxPropertyDisplay;
class CHxPropertyGeneral;
class CHxPropertyNetwork;
class CHxTabCommon;
class CHxTerminalFrame;

enum HxTerminalViewId {
  IDC_TERMINAL_VIEW_TABS = 1,
  IDC_TERMINAL_VIEW = 59648,  // beyond the toolkit's window ids: the view takes its own
  ID_WINDOW_CLOSE = 57602,
};

// What a terminal frame needs of the window that holds it.
class IHxTerminalFrameOwner {
 public:
  virtual ~IHxTerminalFrameOwner() = default;
  // Offers to send the terminal's changed configuration, through the
  // console's send command.
  virtual void OfferToSend(CConfigurationTerminal& terminal) = 0;
  // Closes the child: its close steps, then its page goes.
  virtual void CloseChildFrame(wxWindow* child) = 0;
};

class CHxTerminalView : public wxPanel {
 public:
  // `notifyWindow` receives the grids' change notices (the terminal frame).
  CHxTerminalView(wxWindow* parent, wxWindow* notifyWindow, int id = wxID_ANY);

  wxAuiNotebook* GetTabs() const { return m_tabs; }
  CHxPropertyGeneral* GetGeneral() const { return m_general; }
  CHxPropertyDisplay* GetDisplay() const { return m_display; }
  CHxPropertyNetwork* GetNetwork() const { return m_network; }
  wxWindow* GetMenusWindow() const { return m_menusWindow; }
  // The Menus tab (the menus view) as a tab of the view.
  CHxTabCommon* GetMenusTab() const { return m_menusTab; }

  // The General grid and the Menus tab take the terminal (flag 0: a status
  // change, they show it; 1: the frame closes, they give their values to
  // it).
  void LoadConfig(CConfigurationTerminal* terminal, int flag);

 private:
  // Makes the Menus tab's window, the menus view (control id 147, its change
  // notices to `notifyWindow`).
  wxWindow* CreateMenusView(wxWindow* parent, wxWindow* notifyWindow);

  wxAuiNotebook* m_tabs = nullptr;
  CHxPropertyGeneral* m_general = nullptr;
  CHxPropertyDisplay* m_display = nullptr;
  CHxPropertyNetwork* m_network = nullptr;
  wxWindow* m_menusWindow = nullptr;
  CHxTabCommon* m_menusTab = nullptr;
};

class CHxTerminalFrame : public wxPanel {
 public:
  CHxTerminalFrame(wxWindow* parent, IHxTerminalFrameOwner& owner);
  ~CHxTerminalFrame() override;

  void SetTerminal(CConfigurationTerminal* terminal) { m_terminal = terminal; }
  CConfigurationTerminal* GetTerminal() const { return m_terminal; }
  void SetTitle(const std::string& title) { m_title = title; }
  // The tab text.
  const std::string& GetTitle() const { return m_title; }
  CHxTerminalView* GetView() const { return m_view; }
  DWORD GetLastStatus() const { return m_lastStatus; }

  // The 200 ms check: when the terminal's status word moved, the view is
  // synchronised with the terminal. Ticks that find another frame's check
  // running, or no terminal, do nothing.
  void CheckTerminal();
  // The close steps (the owner takes the page away afterwards): the
  // terminal lets go of the frame; a changed configuration is first taken
  // from the view, then offered for sending.
  void OnClosing();

 private:
  void OnPropertyChanged(wxCommandEvent& event);

  IHxTerminalFrameOwner& m_owner;
  std::string m_title;
  CConfigurationTerminal* m_terminal = nullptr;
  DWORD m_lastStatus = 0;
  wxTimer m_timer;
  CHxTerminalView* m_view = nullptr;
};
