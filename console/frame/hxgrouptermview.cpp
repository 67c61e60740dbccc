/*
 * Hosts the fleet tree in a panel with a one-pixel border, loads it and keeps its size and status
 * icons current. Create makes the tree, hands it its message box and rename handler, starts the
 * load, and then binds the panel's own events and starts the timer. Timer and load share the tree,
 * so a tick leaves the icons alone while a load runs or the pane is deleting items. Boxes from the
 * tree and the panel's menu go through ShowMessage, where an injected function can answer them.
 * The destructor stops the timer, then the load, and then empties the tree.
 */
#include "console/frame/hxgrouptermview.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/wupdlock.h>

#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/frame/hxviewtree.h"
#include "console/settings/registrysettings.h"
#include "logging/logfactory.h"

namespace {

constexpr int kTimerPeriodMs = 200;

using label_text::Label;

}  // namespace

CHxGroupTermView::CHxGroupTermView(wxWindow* parent, int id, MessageBoxFunction messageBox)
    : wxPanel(parent, id, wxDefaultPosition, wxSize(200, 200), wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE),
      m_messageBox(std::move(messageBox)),
      m_timer(this) {
  m_log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.MainFrame");
}

CHxGroupTermView::~CHxGroupTermView() {
  m_timer.Stop();
  // A load still running lets go of the tree before the tree goes.
  if (m_tree != nullptr) {
    m_tree->StopLoadThread();
    // The tree window itself goes later, in the base class's destructor, when this class's members
    // are gone; its items are removed while they still exist.
    DeleteAllTreeItems();
  }
}

bool CHxGroupTermView::Create(CRestSession* serverSession) {
  m_tree = new CHxViewTree(this);
  if (m_tree == nullptr || !m_tree->GetHandle()) return false;
  // The tree keeps its own icons; the virtual-terminal roots are those of a
  // start without command line (none).
  m_tree->Init(0, CRegistrySettings::GetUserListGroupTermAutoExpand(), CStringArray(), Label(7), Label(24));
  m_tree->SetAdministrator(g_bQelTermAdmin != 0);
  m_tree->SetMessageBox(
      [this](const std::string& text, const std::string& caption, long style) { ShowMessage(text, caption, style); });
  m_tree->Bind(wxEVT_TVN_DD_ENDLABELEDIT, [this](CTreeDDEvent& event) {
    if (event.GetItem().IsOk()) m_tree->RenameItem(event.GetItem(), event.GetText());
  });
  m_tree->Bind(wxEVT_CONTEXT_MENU, &CHxGroupTermView::OnTreeContextMenu, this);
  // Standalone: the fleet map is read at once, as the console's window does;
  // client-server: the load runs on the tree-load thread and hands its
  // items to this thread, so the window never waits for the server.
  if (g_bClientServerMode != 0) {
    // The session is set before ReloadTree, whose load reads the fleet through it. Standalone mode
    // leaves the flag at its initial 1.
    m_tree->SetServerSession(serverSession);
    m_initialLoad = 0;
  }
  m_tree->ReloadTree(&m_initialLoad);

  Bind(wxEVT_SIZE, &CHxGroupTermView::OnSize, this);
  Bind(wxEVT_PAINT, &CHxGroupTermView::OnPaint, this);
  Bind(wxEVT_SET_FOCUS, &CHxGroupTermView::OnSetFocus, this);
  Bind(wxEVT_TIMER, &CHxGroupTermView::OnTimer, this, m_timer.GetId());
  // The four sorting ids run from 818 to 821, so one bound range covers them.
  Bind(wxEVT_MENU, &CHxGroupTermView::OnSort, this, ID_SORTING_GROUPBYTYPE, ID_SORTING_SORTBYACCESS);
  Bind(wxEVT_UPDATE_UI, &CHxGroupTermView::OnUpdateSort, this, ID_SORTING_GROUPBYTYPE, ID_SORTING_SORTBYACCESS);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { ShowMessage("Add member function...", "Harbix", wxOK); },
      ID_CLASS_ADD_MEMBER_FUNCTION);
  Bind(
      wxEVT_MENU, [this](wxCommandEvent&) { ShowMessage("New Folder...", "Harbix", wxOK); }, ID_NEW_FOLDER);
  // The empty handler consumes ids 902 to 904; unhandled, they would travel up to the parent
  // window's menu handler.
  Bind(
      wxEVT_MENU, [](wxCommandEvent&) {}, ID_CLASS_ADD_MEMBER_VARIABLE, ID_CLASS_PROPERTIES);
  m_timer.Start(kTimerPeriodMs);
  AdjustLayout();
  return true;
}

void CHxGroupTermView::AdjustLayout() {
  if (m_tree == nullptr) return;
  const wxSize client = GetClientSize();
  // A client area of 200 by 200 gives a tree of 198 by 198. A width of 1 would give -1, which
  // wxWidgets reads as "default", hence the lower bound of 0.
  m_tree->SetSize(1, 1, std::max(0, client.GetWidth() - 2), std::max(0, client.GetHeight() - 2));
}

void CHxGroupTermView::SetConfigurationChanged(bool changed) {
  if (g_bClientServerMode != 0) return;
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("Set configuration has changed.");
  if (m_tree != nullptr) m_tree->UpdateHomeCaption(changed);
  m_configurationChanged = changed;
}

void CHxGroupTermView::DeleteAllTreeItems() {
  if (m_tree == nullptr) return;
  // Deleting items can send selection notices; while this is set, the frame shows no context for
  // them.
  m_deleting = true;
  {
    wxWindowUpdateLocker lock(m_tree);
    m_tree->DeleteAllItems();
  }
  m_deleting = false;
}

void CHxGroupTermView::OnSize(wxSizeEvent& event) {
  event.Skip();
  AdjustLayout();
}

void CHxGroupTermView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (m_tree == nullptr) return;
  // A tree of 198 by 198 at (1,1) grows to 200 by 200 at (0,0), so the border falls on the pixel
  // AdjustLayout leaves free.
  wxRect around = m_tree->GetRect();
  around.Inflate(1);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(around);
}

void CHxGroupTermView::OnSetFocus(wxFocusEvent& event) {
  event.Skip();
  if (m_tree != nullptr) m_tree->SetFocus();
}

void CHxGroupTermView::OnTimer(wxTimerEvent&) {
  if (m_tree != nullptr && !m_deleting && !m_tree->IsLoadRunning()) m_tree->RefreshStatusIcons(m_tree->GetRootItem());
}

void CHxGroupTermView::OnTreeContextMenu(wxContextMenuEvent& event) {
  // The item under the pointer is selected and remembered; no menu shows.
  wxPoint at = event.GetPosition();
  // The menu key gives no position: the mouse position is then used for the hit test, but the
  // selection stays as it is.
  if (at == wxDefaultPosition) at = wxGetMousePosition();
  int flags = 0;
  const wxTreeItemId item = m_tree->HitTest(m_tree->ScreenToClient(at), flags);
  if (event.GetPosition() != wxDefaultPosition && item.IsOk()) m_tree->SelectItem(item);
  m_tree->SetFocus();
  m_contextItem = item;
}

// The command id itself serves as the mode, which OnUpdateSort compares to set the check mark.
void CHxGroupTermView::OnSort(wxCommandEvent& event) { m_sortMode = event.GetId(); }

void CHxGroupTermView::OnUpdateSort(wxUpdateUIEvent& event) { event.Check(event.GetId() == m_sortMode); }

int CHxGroupTermView::ShowMessage(const std::string& text, const std::string& caption, long style) {
  if (m_messageBox) return m_messageBox(text, caption, style);
  return wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style, this);
}
