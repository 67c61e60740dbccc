/*
 * Ties one terminal to its settings tabs. A timer polls the terminal's status word and, when it
 * differs from the last one seen, passes the terminal to the view, which hands it to the General
 * grid and the Menus tab. Edits come back as property notices that only mark the terminal as
 * changed. On closing, a marked terminal first goes to the view to take its values and is then
 * offered for sending through the owner.
 */
#include "console/frame/hxterminalframe.h"

#include <wx/sizer.h>

#include "commonlib/labeltext.h"
#include "console/frame/hxpropertycommon.h"
#include "console/frame/hxpropertygeneral.h"
#include "console/frame/hxpropertyplaceholders.h"
#include "console/frame/hxviewmenus.h"
#include "console/model/configobjects.h"

namespace {

constexpr int kTimerPeriodMs = 200;

// One check at a time across every terminal frame.
bool g_checking = false;

// Returns the concrete grid type, so the caller can fill its typed member without a cast. The
// grid's parent is the notebook, which destroys it.
template <class Grid>
Grid* AddGrid(wxAuiNotebook* tabs, Grid* grid, wxWindow* notifyWindow, const char* label) {
  grid->m_notifyWindow = notifyWindow;
  grid->SetPropListFont();
  grid->InitPropList();
  tabs->AddPage(grid, label);
  return grid;
}

}  // namespace

CHxTerminalView::CHxTerminalView(wxWindow* parent, wxWindow* notifyWindow, int id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME | wxFULL_REPAINT_ON_RESIZE) {
  // Tabs at the bottom, none of them closable.
  m_tabs = new wxAuiNotebook(this, IDC_TERMINAL_VIEW_TABS, wxDefaultPosition, wxDefaultSize,
                             wxAUI_NB_BOTTOM | wxAUI_NB_SCROLL_BUTTONS);
  m_general = AddGrid(m_tabs, new CHxPropertyGeneral(m_tabs), notifyWindow, "General");
  m_display = AddGrid(m_tabs, new CHxPropertyDisplay(m_tabs), notifyWindow, "Display");
  m_network = AddGrid(m_tabs, new CHxPropertyNetwork(m_tabs), notifyWindow, "Network");
  m_menusWindow = CreateMenusView(m_tabs, notifyWindow);
  // A cross-cast between the two bases of CHxViewMenus; LoadConfig tests the result for null.
  m_menusTab = dynamic_cast<CHxTabCommon*>(m_menusWindow);
  m_tabs->AddPage(m_menusWindow, "Menus");
  m_tabs->SetSelection(0);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_tabs, 1, wxEXPAND);
  SetSizer(sizer);
  // Once the grids have their width, their names are shown whole.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // Deferred so that the sizer has laid out the tabs first; a grid that has no width yet is
    // passed over.
    CallAfter([this] {
      for (wxPropertyGrid* grid : {static_cast<wxPropertyGrid*>(m_general), static_cast<wxPropertyGrid*>(m_display),
                                   static_cast<wxPropertyGrid*>(m_network)})
        if (grid->GetClientSize().x > 0) grid->SetSplitterLeft(true);
    });
  });
}

wxWindow* CHxTerminalView::CreateMenusView(wxWindow* parent, wxWindow* notifyWindow) {
  auto* view = new CHxViewMenus(parent, IDC_VIEW_MENUS);
  view->m_notifyWindow = notifyWindow;
  return view;
}

// Display and Network are left out: their LoadConfigTerminalLinux only returns 0.
void CHxTerminalView::LoadConfig(CConfigurationTerminal* terminal, int flag) {
  m_general->LoadConfig(terminal, flag);
  if (m_menusTab != nullptr) m_menusTab->LoadConfig(terminal, flag);
}

CHxTerminalFrame::CHxTerminalFrame(wxWindow* parent, IHxTerminalFrameOwner& owner)
    : wxPanel(parent, wxID_ANY), m_owner(owner), m_timer(this) {
  m_view = new CHxTerminalView(this, this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_view, 1, wxEXPAND);
  SetSizer(sizer);
  Bind(wxEVT_HX_PROPERTY_CHANGED, &CHxTerminalFrame::OnPropertyChanged, this);
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { CheckTerminal(); }, m_timer.GetId());
  // The close is deferred because the owner takes this frame's page away, which must not happen
  // while the frame's own handler is still running.
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { CallAfter([this] { m_owner.CloseChildFrame(this); }); }, ID_WINDOW_CLOSE);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    if (m_view != nullptr) m_view->SetFocus();
  });
  m_timer.Start(kTimerPeriodMs);
}

CHxTerminalFrame::~CHxTerminalFrame() { m_timer.Stop(); }

void CHxTerminalFrame::CheckTerminal() {
  if (m_terminal == nullptr || g_checking) return;
  g_checking = true;
  // The status is read before the load and stored after it, so a change that happens during the
  // load still differs at the next tick and triggers another load.
  const DWORD status = m_terminal->GetStatus();
  if (status != m_lastStatus) {
    if (m_view != nullptr) m_view->LoadConfig(m_terminal, 0);
    m_lastStatus = status;
  }
  g_checking = false;
}

void CHxTerminalFrame::OnClosing() {
  m_timer.Stop();
  CConfigurationTerminal* terminal = m_terminal;
  // Cleared before the offer, so that notices and checks arriving meanwhile find no terminal and
  // do nothing.
  m_terminal = nullptr;
  if (terminal == nullptr || !terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED)) return;
  if (m_view != nullptr) m_view->LoadConfig(terminal, 1);
  m_owner.OfferToSend(*terminal);
}

void CHxTerminalFrame::OnPropertyChanged(wxCommandEvent& event) {
  if (m_terminal == nullptr || event.GetInt() != kPropertyChangedCode) return;
  if (event.GetId() >= 0 && event.GetId() <= 1000) m_terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
}
