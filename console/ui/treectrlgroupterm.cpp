/*
 * Shows the fleet as a tree of groups, templates and terminals under one Home item. m_objects owns
 * the configuration objects; Link ties an object and its item both ways, the item's value holding
 * the object's address and m_treeItem the item's. Init must run first, since it creates Home, on
 * which insertions, walks and counts rest. Objects leaving the tree are collected, announced to a
 * callback and freed, except terminals still in use, which wait in m_retired. A rename that needs
 * the server runs on its own thread and returns to the main thread, where the item is looked up
 * again before anything is changed.
 */
#include "console/ui/treectrlgroupterm.h"

#include <wx/app.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <chrono>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/operations/fleetserver.h"
#include "console/operations/termpower.h"
#include "console/settings/registrysettings.h"
#include "console/ui/fleettreeicons.h"
#include "logging/logfactory.h"

namespace {

constexpr int kTipTimerId = 2;
constexpr int kRetireTimerId = 3;
// How often FreeRetiredObjects looks again at the terminals kept alive by a running operation.
constexpr int kRetireCheckMs = 200;
constexpr int kTipRestMs = 600;
constexpr int kTipShowMs = 30000;  // as long as the HTML tip of the first console stayed
constexpr UINT kLabelInformation = 121;
constexpr UINT kLabelError = 120;
// The three colour bytes are equal, so their order does not matter here.
constexpr DWORD kGroupTextColor = 0x2A2A2A;

// Three spaces a level: level 2 gives six. A negative level is raised to 0 first, as the cast to
// size_t would turn it into a huge length.
std::string Indent(int level) { return std::string(static_cast<size_t>(std::max(level, 0)) * 3, ' '); }

// Measured on the steady clock, so a change of the system time does not distort the durations in
// the log.
unsigned ElapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<unsigned>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

std::string MacWithDashes(std::string mac) {
  std::replace(mac.begin(), mac.end(), ':', '-');
  return mac;
}

}  // namespace

CTreeCtrlGroupTerm::CTreeCtrlGroupTerm(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                       long style)
    : CTreeCtrlDragDrop(parent, id, pos, size, style),
      m_tipTimer(this, kTipTimerId),
      m_retireTimer(this, kRetireTimerId) {
  m_hideOlderThan = static_cast<int>(CRegistrySettings::GetHideTermsOlderThan());
  m_log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.TreeGroupTerm");
  // Messages and the time go through function members, reached by ShowMessage and Now. ShowMessage
  // accepts an empty function, Now does not, so m_now must hold a callable.
  m_messageBox = [this](const std::string& text, const std::string& caption, long style) {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style | wxOK, this);
  };
  // Local time, in seconds. Heartbeats are compared with this value, so they have to be on the
  // same clock.
  m_now = [] {
    CDateTimeEx now;
    now.SetNowLocal();
    return now.GetSecondsSince1970();
  };
  Bind(wxEVT_MOTION, &CTreeCtrlGroupTerm::OnMouseMove, this);
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    m_tipTimer.Stop();
    // Forgetting the hovered item lets the tip start again when the pointer returns to the same
    // item.
    m_hoverItem = wxTreeItemId();
    ShowItemTip(wxTreeItemId());
    event.Skip();
  });
  // A click, a key, a context menu or the focus going elsewhere puts the
  // tip away: it must not cover the menu, nor wait for its delay.
  for (const wxEventTypeTag<wxMouseEvent>& type :
       {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_MOUSEWHEEL}) {
    Bind(type, [this](wxMouseEvent& event) {
      HideItemTip();
      // Skipped, so the click still reaches the base class and the toolkit, which select and drag
      // with it.
      event.Skip();
    });
  }
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    HideItemTip();
    event.Skip();
  });
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
    HideItemTip();
    event.Skip();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    HideItemTip();
    event.Skip();
  });
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { OnTipTimer(); }, kTipTimerId);
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { FreeRetiredObjects(); }, kRetireTimerId);
  // Items may also go without the delete hook (the base class's move).
  Bind(wxEVT_TREE_DELETE_ITEM, &CTreeCtrlGroupTerm::OnItemDeleted, this);
}

CTreeCtrlGroupTerm::~CTreeCtrlGroupTerm() {
  // The tree-load thread ends before the objects it hands over to go; a
  // rename's answer finds no tree.
  *m_alive = false;
  StopLoadThread();
  m_tipTimer.Stop();
  m_retireTimer.Stop();
  // The base window deletes its items after this part is gone.
  Unbind(wxEVT_TREE_DELETE_ITEM, &CTreeCtrlGroupTerm::OnItemDeleted, this);
  // The window's items go with it; the objects go with the array.
  SetImageList(nullptr);
}

// ---- start ----

void CTreeCtrlGroupTerm::Init(int runLoadScript, int autoExpand, const CStringArray& virtualTermRoots,
                              const std::string& defaultGroupName, const std::string& remoteControlWarning) {
  m_images = MakeFleetImageList(kFleetIconResources, kFleetIconCount);
  // SetImageList leaves the ownership with m_images, which must outlive its use by the tree; the
  // destructor detaches it.
  SetImageList(m_images.get());
  m_runLoadScript = runLoadScript;
  m_defaultGroupName = defaultGroupName;
  m_remoteControlWarning = remoteControlWarning;
  InsertHomeItem("Home", "", 0, 0, "", FleetGroupCounts());
  // The default group has no item of its own: it shares Home's, while Home's value goes on leading
  // to the Home object.
  m_defaultGroupItem = m_homeItem;
  m_autoExpand = autoExpand;
  m_virtualTermRoots = virtualTermRoots;
}

wxTreeItemId CTreeCtrlGroupTerm::InsertHomeItem(const std::string& name, const std::string& timeRange,
                                                DWORD maxTerminals, DWORD maxBandwidth, const std::string&,
                                                const FleetGroupCounts& counts) {
  // The object is filled, and the caption made from it, before it is moved into m_objects below;
  // after the move the local pointer is empty.
  auto group = std::make_unique<CConfigurationGroup>(0, name, timeRange, maxTerminals, maxBandwidth, "", "", 0);
  group->m_placed = 1;
  StoreGroupCounts(*group, counts);
  const std::string caption = FleetHomeCaption(name, group->m_labelMark != 0, counts.recurseTerminalCount);
  wxTreeItemId item = PrependItem(RootItem(), wxString::FromUTF8(caption), kFleetIconHome, kFleetIconHome);
  SetItemBold(item, true);
  m_homeItem = item;
  Link(item, m_objects.Add(std::move(group)));
  return item;
}

// ---- helpers ----

void CTreeCtrlGroupTerm::Link(const wxTreeItemId& item, CConfigurationObject* object) {
  // Both directions are set together. Code that removes or copies an item has to keep them in
  // step, as DeleteItem and CopyItem do.
  SetItemValue(item, reinterpret_cast<std::uintptr_t>(object));
  if (object) object->m_treeItem = TreeItemValue(item);
}

wxTreeItemId CTreeCtrlGroupTerm::ItemOf(std::uintptr_t handle) const {
  return handle ? wxTreeItemId(reinterpret_cast<void*>(handle)) : wxTreeItemId();
}

wxTreeItemId CTreeCtrlGroupTerm::Selected() const {
  // The toolkit's GetSelection is for single-selection trees. With multiple selection the first
  // entry of the list stands for the selection, and an empty list gives an invalid item.
  if (HasFlag(wxTR_MULTIPLE)) {
    wxArrayTreeItemIds selections;
    if (GetSelections(selections) == 0) return wxTreeItemId();
    return selections[0];
  }
  return GetSelection();
}

DWORD CTreeCtrlGroupTerm::Now() const { return m_now(); }

void CTreeCtrlGroupTerm::ShowMessage(const std::string& text, const std::string& caption, long style) {
  if (m_messageBox) m_messageBox(text, caption, style);
}

void CTreeCtrlGroupTerm::SortParentOf(const wxTreeItemId& item) { SortChildrenOnce(GetItemParent(item)); }

void CTreeCtrlGroupTerm::SortChildrenOnce(const wxTreeItemId& parent) {
  if (!parent.IsOk()) return;
  // While m_sortDepth is above zero a parent is just noted, once, and sorted later by FlushSorts.
  // Five hundred requests for one group then cost a single sort.
  if (m_sortDepth == 0) {
    SortChildren(parent, 0);
    return;
  }
  if (std::find(m_sortPending.begin(), m_sortPending.end(), parent) == m_sortPending.end())
    m_sortPending.push_back(parent);
}

void CTreeCtrlGroupTerm::FlushSorts() {
  std::vector<wxTreeItemId> pending;
  // The list is emptied before the sorting starts, so a request made meanwhile goes into a fresh
  // list and not into the one being walked.
  pending.swap(m_sortPending);
  // A parent that left the tree meanwhile is not sorted.
  for (const wxTreeItemId& parent : pending)
    if (HoldsItem(TreeItemValue(parent))) SortChildren(parent, 0);
}

void CTreeCtrlGroupTerm::WalkBelow(const wxTreeItemId& start,
                                   const std::function<void(const wxTreeItemId&)>& visit) const {
  // An invalid start means Home. The start itself is not visited, and the walk goes down through
  // groups alone.
  const wxTreeItemId from = start.IsOk() ? start : m_homeItem;
  if (!from.IsOk()) return;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(from, cookie); child.IsOk(); child = GetNextChild(from, cookie)) {
    // The visitor must leave the child and its siblings in place: the child is asked for its kind,
    // and for its next sibling, after the visit.
    visit(child);
    if (IsGroup(child)) WalkBelow(child, visit);
  }
}

// ---- removal ----

void CTreeCtrlGroupTerm::DeleteTerminalItem(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  // Counted while the item is still in the tree, because the count climbs its parents to see
  // whether it lies under Home.
  CountHomeTerminal(item, -1);
  // In client-server mode the server's count stands; a Linux terminal
  // leaves the tree only once the server has removed it, so that count has
  // lost it too (the next load brings the server's own again).
  if (IsClientServerMode() && IsTerminalLinux(item)) {
    auto* home = dynamic_cast<CConfigurationGroup*>(GetItemObject(m_homeItem));
    // The count is unsigned: lowering it from 0 would wrap to a huge number.
    if (home != nullptr && home->m_totalTerminalCount > 0) {
      --home->m_totalTerminalCount;
      if (!IsLoadRunning()) UpdateHomeCaption(home->m_labelMark != 0);
    }
  }
  DeleteBranch(item);
  --m_terminalCount;
}

void CTreeCtrlGroupTerm::DeleteItemBranch(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  // m_terminalCount is left alone here. AddTerminalLinux uses this for a terminal found under
  // another parent and then counts it once when it inserts it anew.
  CountHomeTerminal(item, -1);
  DeleteBranch(item);
}

void CTreeCtrlGroupTerm::DeleteBranch(const wxTreeItemId& item) {
  // The base walk comes back to this override for each child, so batches nest.
  CRemovalBatch batch(*this);
  CTreeCtrlDragDrop::DeleteBranch(item);
}

void CTreeCtrlGroupTerm::DeleteChildren(const wxTreeItemId& item) {
  CRemovalBatch batch(*this);
  CTreeCtrlDragDrop::DeleteChildren(item);
}

void CTreeCtrlGroupTerm::RemoveObject(CConfigurationObject* object) {
  if (object == nullptr) return;
  CRemovalBatch batch(*this);
  const wxTreeItemId item = ItemOf(object->m_treeItem);
  // The object owns its item only if the item's value leads back to it. In that case the whole
  // branch goes, with the objects of the items below; the item must not be deleted for an object
  // that merely points at it.
  if (item.IsOk() && GetItemValue(item) == reinterpret_cast<std::uintptr_t>(object)) {
    DeleteBranch(item);
    return;
  }
  // An object that only points at another's item (the default group on
  // Home) goes alone.
  object->m_treeItem = 0;
  if (object == m_defaultGroupObject) m_defaultGroupObject = nullptr;
  TakeRemovedObject(object);
}

void CTreeCtrlGroupTerm::TakeRemovedObject(CConfigurationObject* object) {
  // Taken out of m_objects at once, so later searches there do not find it, yet kept alive in
  // m_removedPending until FlushRemovedObjects. An object m_objects does not hold gives nothing to
  // keep.
  std::unique_ptr<CConfigurationObject> owned = m_objects.Take(object);
  if (owned) m_removedPending.push_back(std::move(owned));
}

void CTreeCtrlGroupTerm::FlushRemovedObjects() {
  if (m_removedPending.empty()) return;
  // The pending list is swapped out first: a callback that removes further objects fills a new
  // list and does not disturb this one.
  std::vector<std::unique_ptr<CConfigurationObject>> removed;
  removed.swap(m_removedPending);
  // The callback gets the pointers while the objects still exist. It is the moment to drop any
  // reference to them, since those not in use are freed a few steps below.
  if (m_objectsRemoved) {
    std::vector<CConfigurationObject*> raw;
    raw.reserve(removed.size());
    for (const auto& object : removed) raw.push_back(object.get());
    m_objectsRemoved(raw);
  }
  for (auto& object : removed) {
    if (!object->IsTerminal()) continue;
    auto* terminal = static_cast<CConfigurationTerminal*>(object.get());
    // An operation may still work on the terminal through its pointer, so the object is moved to
    // m_retired and outlives its item.
    if (!terminal->IsInUse()) continue;
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_INFO)) {
      m_log->InfoFormat("Terminal '%s' left the tree while an operation runs on it: freed once it ended",
                        terminal->GetName().c_str());
    }
    m_retired.push_back(std::move(object));
  }
  removed.clear();  // the others go now
  if (!m_retired.empty() && !m_retireTimer.IsRunning()) m_retireTimer.Start(kRetireCheckMs);
}

size_t CTreeCtrlGroupTerm::FreeRetiredObjects() {
  // The cast needs no check of the kind, as FlushRemovedObjects puts nothing but terminals into
  // m_retired.
  std::erase_if(m_retired, [](const std::unique_ptr<CConfigurationObject>& object) {
    return !static_cast<const CConfigurationTerminal*>(object.get())->IsInUse();
  });
  // The timer stops once nothing waits; FlushRemovedObjects starts it again when needed. The
  // return value is the number of terminals still waiting.
  if (m_retired.empty()) m_retireTimer.Stop();
  return m_retired.size();
}

void CTreeCtrlGroupTerm::DeleteItem(const wxTreeItemId& item) {
  if (!item.IsOk() || item == RootItem()) return;
  CRemovalBatch batch(*this);
  // Read before the value is set to 0, which cuts the way from the item to its object. From then
  // on GetItemObject gives null for this item, whatever asks during the removal.
  CConfigurationObject* object = GetItemObject(item);
  SetItemValue(item, 0);
  // Objects that only point at the item (the default group on Home) belong
  // to nothing without it: they go with it, so that emptying the tree (the
  // window's end) leaves no object behind.
  const std::uintptr_t handle = TreeItemValue(item);
  for (CConfigurationObject* other : m_objects.Objects()) {
    if (other != object && other->m_treeItem == handle) RemoveObject(other);
  }
  if (object) {
    object->m_treeItem = 0;
    if (object == m_defaultGroupObject) m_defaultGroupObject = nullptr;
    TakeRemovedObject(object);
  }
  // The tip and the remembered ids are dropped while the item still exists. Kept, they would hold
  // a dead address that a new item might later receive.
  if (item == m_tipItem || item == m_hoverItem) {
    m_hoverItem = wxTreeItemId();
    ShowItemTip(wxTreeItemId());
  }
  if (item == m_dragged) m_dragged = wxTreeItemId();
  if (item == m_homeItem) m_homeItem = wxTreeItemId();
  if (item == m_defaultGroupItem) m_defaultGroupItem = wxTreeItemId();
  // Last, as this frees the item that the steps above still compare with.
  CTreeCtrlDragDrop::DeleteItem(item);
}

// ---- kinds and accessors ----

CConfigurationObject* CTreeCtrlGroupTerm::GetItemObject(const wxTreeItemId& item) const {
  if (!item.IsOk()) return nullptr;
  auto* object = reinterpret_cast<CConfigurationObject*>(GetItemValue(item));
  // The magic number filters out values that are no configuration object. Reading it already
  // follows the pointer, so the value of an item whose object goes must be set to 0, as DeleteItem
  // does.
  return object && object->m_magic == CConfigurationObject::kMagic ? object : nullptr;
}

CConfigurationObject* CTreeCtrlGroupTerm::GetSelectedObject() const { return GetItemObject(Selected()); }

bool CTreeCtrlGroupTerm::IsBusy(const wxTreeItemId& item) const {
  CConfigurationObject* object = GetItemObject(item);
  // False for groups, templates and invalid items, since status bits are read from terminals
  // alone; IsPing and IsUp below work the same way.
  return object && object->IsTerminal() && static_cast<CConfigurationTerminal*>(object)->HasStatusBit(STATUS_BIT_BUSY);
}

bool CTreeCtrlGroupTerm::IsPing(const wxTreeItemId& item) const {
  CConfigurationObject* object = GetItemObject(item);
  return object && object->IsTerminal() && static_cast<CConfigurationTerminal*>(object)->HasStatusBit(STATUS_BIT_PING);
}

bool CTreeCtrlGroupTerm::IsUp(const wxTreeItemId& item) const {
  CConfigurationObject* object = GetItemObject(item);
  return object && object->IsTerminal() && static_cast<CConfigurationTerminal*>(object)->HasStatusBit(STATUS_BIT_UP);
}

bool CTreeCtrlGroupTerm::IsSingleGroupSelection() const {
  // Counted from the hidden root, so a second selected item anywhere in the tree gives false.
  if (CountSelectedItems(RootItem()) > 1) return false;
  return IsGroup(Selected());
}

std::string CTreeCtrlGroupTerm::GetSelectedItemText() const {
  wxTreeItemId item = Selected();
  return item.IsOk() ? GetItemText(item).utf8_string() : std::string();
}

std::string CTreeCtrlGroupTerm::GetHomeName() const {
  CConfigurationObject* home = GetItemObject(m_homeItem);
  return home ? home->GetName() : std::string("[NoHome]");
}

std::string CTreeCtrlGroupTerm::GetItemNamingText(const wxTreeItemId& item) const {
  if (!item.IsOk()) return std::string();
  const std::string caption = GetItemText(item).utf8_string();
  const CConfigurationObject* object = GetItemObject(item);
  if (object == nullptr) return caption;
  // Home keeps the state of its mark in m_labelMark, other items in m_modified. The right one is
  // needed to tell an added mark from a character of the name itself.
  bool marked = object->m_modified != 0;
  if (item == m_homeItem)
    if (const auto* home = dynamic_cast<const CConfigurationGroup*>(object)) marked = home->m_labelMark != 0;
  return CaptionWithoutChangeMark(caption, object->GetName(), marked);
}

bool CTreeCtrlGroupTerm::IsHomeNameMarked() const {
  CConfigurationObject* home = GetItemObject(m_homeItem);
  return home && home->GetName().find('*') != std::string::npos;
}

void CTreeCtrlGroupTerm::SelectAndShow(const wxTreeItemId& item) {
  if (!item.IsOk()) return;
  SelectItem(item);
  EnsureVisible(item);
  // Scrolling down to an item leaves it at the bottom of the view, up to an
  // item at the top: go to the end first.
  wxTreeItemId last = GetLastChild(RootItem());
  while (last.IsOk() && ItemHasChildren(last) && IsExpanded(last)) last = GetLastChild(last);
  if (last.IsOk()) ScrollTo(last);
  ScrollTo(item);
}

void CTreeCtrlGroupTerm::ExpandChildren(const wxTreeItemId& item, bool twoLevels) {
  // Without an item the children of the hidden root are opened, Home among them; with twoLevels
  // the groups directly under Home open too.
  const wxTreeItemId parent = item.IsOk() ? item : RootItem();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
    if (ItemHasChildren(child)) Expand(child);
    if (!twoLevels) continue;
    wxTreeItemIdValue inner;
    for (wxTreeItemId grand = GetFirstChild(child, inner); grand.IsOk(); grand = GetNextChild(child, inner)) {
      if (ItemHasChildren(grand)) Expand(grand);
    }
  }
}

// ---- finds ----

wxTreeItemId CTreeCtrlGroupTerm::FindGroupItemById(DWORD id, bool skipSeen) const {
  // The finds from here on search m_objects rather than walk the tree, and a handle of 0, for
  // nothing found, becomes an invalid item.
  return ItemOf(m_objects.FindGroupItemById(id, skipSeen));
}
wxTreeItemId CTreeCtrlGroupTerm::FindGroupByName(const std::string& name) const {
  return ItemOf(m_objects.FindGroupByName(name));
}
wxTreeItemId CTreeCtrlGroupTerm::FindTemplateByIdText(const std::string& idText, bool skipSeen) const {
  return ItemOf(m_objects.FindTemplateByIdText(idText, skipSeen));
}
wxTreeItemId CTreeCtrlGroupTerm::FindTemplateByName(const std::string& name) const {
  return ItemOf(m_objects.FindTemplateByName(name));
}
wxTreeItemId CTreeCtrlGroupTerm::FindTerminalByIP(const std::string& ip, const std::string& otherThanMac) const {
  return ItemOf(m_objects.FindTerminalByIP(ip, otherThanMac));
}
wxTreeItemId CTreeCtrlGroupTerm::FindTerminalItemById(DWORD id, bool skipSeen) const {
  return ItemOf(m_objects.FindTerminalItemById(id, skipSeen));
}
wxTreeItemId CTreeCtrlGroupTerm::FindTerminalByMAC(const std::string& mac) const {
  return ItemOf(m_objects.FindTerminalByMAC(mac));
}
wxTreeItemId CTreeCtrlGroupTerm::FindTerminalByName(const std::string& name) const {
  return ItemOf(m_objects.FindTerminalByName(name));
}

// ---- population ----

wxTreeItemId CTreeCtrlGroupTerm::GetDefaultGroupItem(int, int, CConfigurationGroup*, const wxTreeItemId&, int*) {
  return m_defaultGroupItem;
}

wxTreeItemId CTreeCtrlGroupTerm::AddTemplate(int, int, CConfigurationTemplate*, const wxTreeItemId&, int*) {
  return wxTreeItemId();
}

wxTreeItemId CTreeCtrlGroupTerm::CreateDefaultGroup() {
  // One default-group object at a time: a cleared tree replaces the old one.
  if (m_defaultGroupObject) {
    m_objects.Remove(m_defaultGroupObject);
    m_defaultGroupObject = nullptr;
  }
  // The group gets an id made locally, and it points at the shared item without a Link: the item's
  // value stays that of Home. Such one-way objects are what RemoveObject and DeleteItem treat
  // apart.
  const DWORD id = NextLocalObjectId();
  auto group = std::make_unique<CConfigurationGroup>(id, m_defaultGroupName, "", 0, 0, "", "", 0);
  group->m_treeItem = TreeItemValue(m_defaultGroupItem);
  m_defaultGroupObject = m_objects.Add(std::move(group));
  return m_defaultGroupItem;
}

void CTreeCtrlGroupTerm::ClearTree() {
  // Home itself stays. DeleteChildren does not go through CountHomeTerminal, hence the count set
  // to 0 by hand below, unless the server supplies it.
  if (m_homeItem.IsOk()) DeleteChildren(m_homeItem);
  auto* home = dynamic_cast<CConfigurationGroup*>(GetItemObject(m_homeItem));
  if (home != nullptr && !HomeCountsFromServer()) home->m_totalTerminalCount = 0;
  CreateDefaultGroup();
}

wxTreeItemId CTreeCtrlGroupTerm::InsertTerminalItem(std::unique_ptr<CConfigurationTerminal> terminal,
                                                    const wxTreeItemId& parent) {
  // If the parent is invalid, the terminal handed over is destroyed with the parameter and the
  // caller gets an invalid item.
  if (!terminal || !parent.IsOk()) return wxTreeItemId();
  // Icon, caption and colour are all taken from the terminal before it is moved into m_objects.
  const int icon = FleetInsertIcon(terminal->GetStatus());
  TerminalCaptionFields fields = CaptionFieldsOf(*terminal);
  fields.modified = false;  // the mark comes with the first rename or refresh
  const std::string caption = FleetTerminalCaption(fields, Now());
  const DWORD color = terminal->GetTreeTextColor();
  // Placed first under its parent and not sorted here; ordering is left to the callers.
  wxTreeItemId item = PrependItem(parent, wxString::FromUTF8(caption), icon, icon);
  SetItemBold(item, false);
  SetItemColor(item, color);
  Link(item, m_objects.Add(std::move(terminal)));
  // After Link, because the count reads the item's kind from its object.
  CountHomeTerminal(item, +1);
  return item;
}

wxTreeItemId CTreeCtrlGroupTerm::InsertGroupItem(std::unique_ptr<CConfigurationGroup> group,
                                                 const wxTreeItemId& parent) {
  if (!group || !parent.IsOk()) return wxTreeItemId();
  const std::string caption = FleetGroupCaption(group->GetName(), group->m_modified != 0, group->m_terminalCount,
                                                group->m_totalTerminalCount, m_subGroupTotalization != 0);
  wxTreeItemId item = PrependItem(parent, wxString::FromUTF8(caption), kFleetIconGroup, kFleetIconGroup);
  SetItemBold(item, true);
  SetItemColor(item, kGroupTextColor);
  Link(item, m_objects.Add(std::move(group)));
  return item;
}

wxTreeItemId CTreeCtrlGroupTerm::InsertTemplateItem(std::unique_ptr<CConfigurationTemplate> tpl,
                                                    const wxTreeItemId& parent) {
  if (!tpl || !parent.IsOk()) return wxTreeItemId();
  wxTreeItemId item = PrependItem(parent, wxString::FromUTF8(tpl->GetName()), kFleetIconTemplate, kFleetIconTemplate);
  SetItemColor(item, kGroupTextColor);
  Link(item, m_objects.Add(std::move(tpl)));
  return item;
}

wxTreeItemId CTreeCtrlGroupTerm::AddTerminalLinux(int level, int initialLoad,
                                                  std::unique_ptr<CConfigurationTerminalLinux> terminal,
                                                  const wxTreeItemId& parent, int* changed) {
  int changedLocal = 0;
  // Callers not interested in the change may pass null; the flag then goes to a local variable,
  // and the code below needs no further test.
  int& changedFlag = changed ? *changed : changedLocal;
  changedFlag = 0;
  if (!terminal) return wxTreeItemId();
  const auto started = std::chrono::steady_clock::now();
  const std::string indent = Indent(level);
  if (m_log) {
    m_log->TraceFormat(
        "%sTrying to add new linux terminal 'Title:%s' {MAC:%s, IP:%s, ConfigToSend:%s, "
        "RebootAfterCS:%d} type:%s...",
        indent.c_str(), terminal->GetName().c_str(), MacWithDashes(terminal->m_mac1).c_str(),
        terminal->GetActiveIPAddress().c_str(), terminal->m_configToSend.c_str(), terminal->m_rebootAfter,
        terminal->GetModelName().c_str());
  }
  wxTreeItemId existing;
  unsigned findMs = 0;
  // An initial load skips the search, which would otherwise be made for each terminal added. The
  // caller must then be sure that the terminal is not in the tree yet, or it will appear twice.
  if (!initialLoad) {
    const auto findStarted = std::chrono::steady_clock::now();
    existing = FindTerminalItemById(terminal->GetId(), true);
    findMs = ElapsedMs(findStarted);
    // Found under another parent, the terminal has changed group: its old branch is removed and it
    // is inserted as a new one, so the old object is not updated.
    if (existing.IsOk() && GetItemParent(existing) != parent) {
      DeleteItemBranch(existing);
      existing = wxTreeItemId();
    }
  }
  unsigned insertMs = 0;
  // One branch alone runs, so the terminal is either read for the update or moved into the tree.
  // After a move the local pointer is empty, which is why the log below takes the name from the
  // item's object.
  const wxTreeItemId item = existing.IsOk()
                                ? UpdateLinuxTerminalAt(level, existing, *terminal, &changedFlag)
                                : InsertLinuxTerminal(level, std::move(terminal), parent, &changedFlag, &insertMs);
  if (m_log && item.IsOk()) {
    CConfigurationObject* object = GetItemObject(item);
    m_log->TraceFormat(
        "%sTerminal '%s' added [Time spent: Total:%u ms, Find:%u ms, Sort:%u ms, InsertTree:%u ms, "
        "initialLoad:%d]",
        indent.c_str(), object ? object->GetName().c_str() : "", ElapsedMs(started), findMs, 0u, insertMs, initialLoad);
  }
  return item;
}

CConfigurationTerminal* CTreeCtrlGroupTerm::ExistingTerminalOfKind(const wxTreeItemId& existing, bool isLinux) {
  CConfigurationObject* found = GetItemObject(existing);
  // A terminal already known as another kind is not converted: the user is told, and the null
  // result makes the callers return an invalid item without counting it.
  if (isLinux ? !IsTerminalLinux(existing) : !IsTerminalWindows(existing)) {
    const std::string label =
        found && found->IsTerminal() ? static_cast<CConfigurationTerminal*>(found)->GetDisplayLabel() : std::string();
    ShowMessage(StrFormat(isLinux ? "Terminal already exists as a non Linux terminal (%s)"
                                  : "Terminal already exists as a non Windows terminal (%s)",
                          label.c_str()),
                "Harbix", wxICON_ERROR);
    return nullptr;
  }
  auto* current = static_cast<CConfigurationTerminal*>(found);
  // Set for a terminal that is kept, as it is for a new one after its insertion.
  current->m_placed = 1;
  return current;
}

wxTreeItemId CTreeCtrlGroupTerm::UpdateLinuxTerminalAt(int level, const wxTreeItemId& existing,
                                                       const CConfigurationTerminalLinux& terminal, int* changed) {
  *changed = 0;
  const std::string indent = Indent(level);
  CConfigurationTerminal* current = ExistingTerminalOfKind(existing, true);
  // The kind did not match and the message has been shown; *changed stays 0.
  if (current == nullptr) return wxTreeItemId();
  if (m_log) {
    m_log->TraceFormat(
        "%sTerminal linux already exists 'Name:%s'-'Title:%s'(IP:%s, Netmask:%s, Type:%s, "
        "Status:%s), updating...",
        indent.c_str(), current->m_hostName.c_str(), current->GetName().c_str(), current->GetActiveIPAddress().c_str(),
        current->m_netmask1.c_str(), current->GetModelName().c_str(),
        StatusFlagsToText(current->GetStatus(), FALSE).c_str());
  }
  // The new state comes from the heartbeat just received, not from the one the tree's object
  // holds. It is set even if nothing else differs, without *changed being raised for it.
  current->SetStatusBit(STATUS_BIT_UP,
                        IsHeartbeatUp(Now(), HeartbeatSeconds(terminal.m_lastHeartbeat), m_heartbeatAgeLimit) ? 1 : 0);
  if (UpdateIdentFromScan(*current, terminal)) {
    if (m_log) {
      m_log->TraceFormat("%sTerminal linux '%s' has been updated (IP:%s, Netmask:%s, Type:%s, Status:%s)",
                         indent.c_str(), current->GetName().c_str(), current->GetActiveIPAddress().c_str(),
                         current->m_netmask1.c_str(), current->GetModelName().c_str(),
                         StatusFlagsToText(current->GetStatus(), FALSE).c_str());
    }
    // Passing the terminal its own name serves to rewrite the caption and put the item in its
    // sorted place.
    SetTerminalName(existing, current->GetName());
    *changed = 1;
  }
  // Terminals that were already there count too, changed or not.
  ++m_terminalCount;
  return existing;
}

wxTreeItemId CTreeCtrlGroupTerm::InsertLinuxTerminal(int level, std::unique_ptr<CConfigurationTerminalLinux> terminal,
                                                     const wxTreeItemId& parent, int* changed, unsigned* insertMs) {
  *changed = 0;
  if (!terminal) return wxTreeItemId();
  if (m_log) {
    CConfigurationObject* parentObject = GetItemObject(parent);
    m_log->TraceFormat("%sInserting new linux terminal in group '%s'...", Indent(level).c_str(),
                       parentObject ? parentObject->GetName().c_str() : "");
  }
  // The bit must be right before the insertion, since InsertTerminalItem chooses the icon from the
  // status.
  const bool up = IsHeartbeatUp(Now(), HeartbeatSeconds(terminal->m_lastHeartbeat), m_heartbeatAgeLimit);
  terminal->SetStatusBit(STATUS_BIT_UP, up ? 1 : 0);
  const auto insertStarted = std::chrono::steady_clock::now();
  const wxTreeItemId item = InsertTerminalItem(std::move(terminal), parent);
  if (insertMs != nullptr) *insertMs = ElapsedMs(insertStarted);
  // The parameter was moved away by the insertion, so the object is reached again through its
  // item.
  if (CConfigurationObject* object = GetItemObject(item)) object->m_placed = 1;
  *changed = item.IsOk() ? 1 : 0;
  if (item.IsOk()) ++m_terminalCount;
  return item;
}

wxTreeItemId CTreeCtrlGroupTerm::AddTerminalWindows(int level, int initialLoad,
                                                    std::unique_ptr<CConfigurationTerminalWindows> terminal,
                                                    const wxTreeItemId& parent, int* changed) {
  int changedLocal = 0;
  int& changedFlag = changed ? *changed : changedLocal;
  changedFlag = 0;
  if (!terminal) return wxTreeItemId();
  const std::string indent = Indent(level);
  if (m_log) {
    m_log->TraceFormat("%sTrying to add new windows terminal 'Title:%s' {MAC:%s, IP:%s} type:%s...", indent.c_str(),
                       terminal->GetName().c_str(), MacWithDashes(terminal->m_mac1).c_str(),
                       terminal->GetActiveIPAddress().c_str(), terminal->GetModelName().c_str());
  }
  if (!initialLoad) {
    // Windows terminals are recognised by their first MAC address, where the Linux ones are by
    // their id.
    wxTreeItemId existing = FindTerminalByMAC(terminal->m_mac1);
    if (existing.IsOk()) {
      CConfigurationTerminal* current = ExistingTerminalOfKind(existing, false);
      if (current == nullptr) return wxTreeItemId();
      if (m_log) {
        m_log->TraceFormat(
            "%sTerminal windows already exists 'Name:%s'-'Title:%s'(IP:%s, Netmask:%s, Type:%s), "
            "updating...",
            indent.c_str(), current->m_hostName.c_str(), current->GetName().c_str(),
            current->GetActiveIPAddress().c_str(), current->m_netmask1.c_str(), current->GetModelName().c_str());
      }
      if (UpdateIdentFromScan(*current, *terminal)) {
        if (m_log) {
          m_log->TraceFormat("%sTerminal windows '%s' has been updated (IP:%s, Netmask:%s, Type:%s)", indent.c_str(),
                             current->GetName().c_str(), current->GetActiveIPAddress().c_str(),
                             current->m_netmask1.c_str(), current->GetModelName().c_str());
        }
        changedFlag = 1;
        SortParentOf(existing);
      }
      ++m_terminalCount;
      return existing;
    }
  }
  if (m_log) {
    CConfigurationObject* parentObject = GetItemObject(parent);
    m_log->TraceFormat("%sInserting new windows terminal in group '%s'...", indent.c_str(),
                       parentObject ? parentObject->GetName().c_str() : "");
  }
  wxTreeItemId item = InsertTerminalItem(std::move(terminal), parent);
  if (!item.IsOk()) return item;
  GetItemObject(item)->m_placed = 1;
  changedFlag = 1;
  // A new Windows terminal is sorted into place here, or queued for it while m_sortDepth is above
  // zero; InsertLinuxTerminal requests no sort.
  SortParentOf(item);
  ++m_terminalCount;
  return item;
}

bool CTreeCtrlGroupTerm::UpdateGroupFromServer(CConfigurationGroup& group, const FleetGroupRecord& record,
                                               bool isDefaultGroup, const FleetGroupCounts& counts) {
  // The leading :: reaches the free function, which the member of the same name would otherwise
  // hide; the member adds the default group's name.
  return ::UpdateGroupFromServer(group, record, isDefaultGroup, counts, m_defaultGroupName);
}

void CTreeCtrlGroupTerm::UpdateHomeFromServer(const std::string& name, const std::string& timeRange, DWORD maxTerminals,
                                              DWORD maxBandwidth, const std::string&, const FleetGroupCounts& counts) {
  auto* home = dynamic_cast<CConfigurationGroup*>(GetItemObject(m_homeItem));
  if (!home) return;
  home->m_placed = 1;
  home->SetName(name);
  home->m_updateTimeRange = timeRange;
  home->m_updateMaxTerminals = maxTerminals;
  home->m_updateMaxBandwidth = maxBandwidth;
  if (!(GroupCountsOf(*home) == counts)) {
    StoreGroupCounts(*home, counts);
    UpdateHomeCaption(home->m_labelMark != 0);
  }
}

// ---- captions and icons ----

void CTreeCtrlGroupTerm::RewriteTerminalCaption(const wxTreeItemId& item) {
  // The cast gives null for an invalid item and for a group or template, so such calls change
  // nothing.
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(GetItemObject(item));
  if (!terminal) return;
  SetItemText(item, wxString::FromUTF8(FleetTerminalCaption(CaptionFieldsOf(*terminal), Now())));
  SortParentOf(item);
}

void CTreeCtrlGroupTerm::MarkTerminalUnsaved(const wxTreeItemId& item) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(GetItemObject(item));
  // Changes are marked as unsaved in standalone mode alone. Unlike RewriteTerminalCaption, this
  // leaves the order of the siblings as it is.
  if (terminal == nullptr || IsClientServerMode()) return;
  terminal->m_modified = 1;
  SetItemText(item, wxString::FromUTF8(FleetTerminalCaption(CaptionFieldsOf(*terminal), Now())));
}

void CTreeCtrlGroupTerm::SetTerminalName(const wxTreeItemId& item, const std::string& name) {
  if (!IsTerminal(item)) return;
  GetItemObject(item)->SetName(name);
  RewriteTerminalCaption(item);
}

void CTreeCtrlGroupTerm::SetTemplateName(const wxTreeItemId& item, const std::string& name) {
  if (!IsTemplate(item)) return;
  CConfigurationObject* tpl = GetItemObject(item);
  tpl->SetName(name);
  SetItemText(item, wxString::FromUTF8(FleetTemplateCaption(name, tpl->m_modified != 0)));
  SortParentOf(item);
}

void CTreeCtrlGroupTerm::SetGroupName(const wxTreeItemId& item, const std::string& name) {
  if (!IsGroup(item)) return;
  auto* group = static_cast<CConfigurationGroup*>(GetItemObject(item));
  group->SetName(name);
  // Home's caption is built differently: it takes its mark from m_labelMark and shows the total
  // count alone.
  if (item == m_homeItem) {
    SetItemText(item, wxString::FromUTF8(FleetHomeCaption(name, group->m_labelMark != 0, group->m_totalTerminalCount)));
  } else {
    SetItemText(item, wxString::FromUTF8(FleetGroupCaption(name, group->m_modified != 0, group->m_terminalCount,
                                                           group->m_totalTerminalCount, m_subGroupTotalization != 0)));
  }
  SortParentOf(item);
}

void CTreeCtrlGroupTerm::SetHomeName(const std::string& name) {
  auto* home = dynamic_cast<CConfigurationGroup*>(GetItemObject(m_homeItem));
  if (!home) return;
  // Read before SetName, because the mark is recognised by a '*' in the name that is about to be
  // replaced.
  const bool marked = IsHomeNameMarked();
  home->SetName(name);
  UpdateHomeCaption(marked);
}

// In standalone mode the Home caption counts the terminals the tree holds
// under Home; outside a load the caption follows at once (a load rewrites
// it at its end). In client-server mode the fleet server's counts stand:
// its tree brings them, and its insertions are not counted again.
bool CTreeCtrlGroupTerm::HomeCountsFromServer() const { return m_serverCounts || IsClientServerMode(); }

void CTreeCtrlGroupTerm::CountHomeTerminal(const wxTreeItemId& item, int sign) {
  if (HomeCountsFromServer()) return;
  auto* home = dynamic_cast<CConfigurationGroup*>(GetItemObject(m_homeItem));
  if (home == nullptr || item == m_homeItem) return;
  // Climbs to Home. An item outside Home's branch ends at an invalid parent and is not counted, so
  // this has to be called while the item is still in its place.
  wxTreeItemId above = GetItemParent(item);
  while (above.IsOk() && above != m_homeItem) above = GetItemParent(above);
  if (!above.IsOk()) return;
  DWORD terminals = IsTerminal(item) ? 1 : 0;
  // A group counts for the terminals at any depth below it: two of its own and three in a subgroup
  // make 5, so removing it takes a total of 12 to 7.
  if (IsGroup(item)) {
    WalkBelow(item, [&](const wxTreeItemId& below) {
      if (IsTerminal(below)) ++terminals;
    });
  }
  if (terminals == 0) return;
  if (sign > 0) {
    home->m_totalTerminalCount += terminals;
  } else {
    // Capped at the present total, as the count is unsigned: taking 5 from 3 gives 0 and does not
    // wrap.
    home->m_totalTerminalCount -= std::min(terminals, home->m_totalTerminalCount);
  }
  if (!IsLoadRunning()) UpdateHomeCaption(home->m_labelMark != 0);
}

void CTreeCtrlGroupTerm::UpdateHomeCaption(bool mark) {
  auto* home = dynamic_cast<CConfigurationGroup*>(GetItemObject(m_homeItem));
  if (!home) return;
  // Stored as well as shown, so that later rewrites of the caption keep the same mark.
  home->m_labelMark = mark ? 1 : 0;
  SetItemText(m_homeItem, wxString::FromUTF8(FleetHomeCaption(home->GetName(), mark, home->m_totalTerminalCount)));
}

int CTreeCtrlGroupTerm::RefreshStatusIcons(const wxTreeItemId& start) {
  wxTreeItemId from = start;
  // An invalid start or the hidden root means Home. The result is 1 when a caption was rewritten
  // somewhere below, and also when there is no Home.
  if (!from.IsOk() || from == RootItem()) {
    if (!m_homeItem.IsOk()) return 1;
    from = m_homeItem;
  }
  int result = 0;
  // Captions may re-sort the siblings: collect first, then walk.
  std::vector<wxTreeItemId> children;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(from, cookie); child.IsOk(); child = GetNextChild(from, cookie)) {
    children.push_back(child);
  }
  for (const wxTreeItemId& child : children) {
    if (IsGroup(child)) {
      result |= RefreshStatusIcons(child);
      continue;
    }
    if (!IsTerminal(child)) continue;
    auto* terminal = static_cast<CConfigurationTerminal*>(GetItemObject(child));
    const int icon = FleetStatusIcon(terminal->GetStatus());
    // The image is set only when it differs, which spares the tree needless redrawing on a regular
    // refresh.
    if (GetItemImage(child) != icon) {
      SetItemImage(child, icon, wxTreeItemIcon_Normal);
      SetItemImage(child, icon, wxTreeItemIcon_Selected);
    }
    SetItemColor(child, terminal->GetTreeTextColor());
    if (terminal->HasStatusBit(STATUS_BIT_SYS_CHANGED)) {
      // The bit is a one-time notice: it is cleared as it is acted on, so the caption is not
      // rewritten again at the next refresh.
      terminal->SetStatusBit(STATUS_BIT_SYS_CHANGED, 0);
      if (!IsClientServerMode()) terminal->m_modified = 1;
      RewriteTerminalCaption(child);
      result = 1;
    }
    // The tip on screen shows this terminal's data, so its text follows the refresh.
    if (child == m_tipItem) RefreshItemTip();
  }
  return result;
}

// ---- rename ----

int CTreeCtrlGroupTerm::RenameItem(const wxTreeItemId& item, const std::string& newName) {
  CConfigurationObject* object = GetItemObject(item);
  if (!object) return 0;
  // The result is 1 only if the name was applied at once. A rename handed to the server returns 0
  // like a refused one, and its outcome comes later through ApplyRenameOutcome.
  const FleetRenameOutcome outcome = DecideFleetRename(*object, newName, IsClientServerMode(), nullptr);
  if (outcome.kind != FleetRenameOutcome::AskServer) return ApplyRenameOutcome(item, *object, newName, outcome);
  if (!m_renameServer) {
    PostToMainWindow(kCommandLoginAgain);
    return 0;
  }
  StartServerRename(item, *object, newName, outcome.path);
  return 0;
}

void CTreeCtrlGroupTerm::StartServerRename(const wxTreeItemId& item, const CConfigurationObject& object,
                                           const std::string& newName, const std::string& path) {
  // The thread gets copies and the item's plain handle, not the object, which may be removed while
  // the server answers.
  const std::uintptr_t value = TreeItemValue(item);
  const DWORD id = object.GetId();
  const FleetItemKind kind = FleetKindOf(&object);
  const std::string oldName = object.GetName();
  try {
    // Counted with the fleet server's requests: the exit waits for it.
    std::thread([this, request = CFleetServer::TrackRequest(), alive = std::weak_ptr<bool>(m_alive),
                 server = m_renameServer, value, id, kind, path, oldName, newName] {
      // Runs on the worker thread and touches neither the tree nor its objects; the outcome goes
      // to the main thread through CallAfter.
      const FleetRenameOutcome outcome = FleetRenameOnServer(kind, path, oldName, newName, *server);
      if (wxTheApp == nullptr) return;
      wxTheApp->CallAfter([this, alive, value, id, kind, newName, outcome] {
        // The tree may be gone by now, so this test comes before any use of a member. The weak
        // pointer covers a destroyed tree, the flag one whose destructor has begun.
        const std::shared_ptr<bool> still = alive.lock();
        if (!still || !*still) return;
        // A load or a removal may have taken the item, or given it another
        // object, while the server answered.
        if (!HoldsItem(value)) return;
        const wxTreeItemId again = TreeItemOf(value);
        CConfigurationObject* current = GetItemObject(again);
        // An item's address can be used again for another one, so the handle alone proves nothing:
        // id and kind must also be those of the object that was renamed.
        if (current == nullptr || current->GetId() != id || FleetKindOf(current) != kind) return;
        ApplyRenameOutcome(again, *current, newName, outcome);
      });
    }).detach();
  } catch (const std::system_error& error) {
    // Thrown when no thread can be started. The rename is then given up with a log entry, and the
    // item keeps its name.
    if (m_log && m_log->IsEnabledFor(LOG_LEVEL_ERROR))
      m_log->ErrorFormat("Unable to start the rename request (%s)", error.what());
  }
}

int CTreeCtrlGroupTerm::ApplyRenameOutcome(const wxTreeItemId& item, CConfigurationObject& object,
                                           const std::string& newName, const FleetRenameOutcome& outcome) {
  switch (outcome.kind) {
    case FleetRenameOutcome::Unchanged:
    case FleetRenameOutcome::AskServer: return 0;
    case FleetRenameOutcome::LoginLost:
      if (m_log) m_log->ErrorFormat("%s: the session had ended", outcome.message.c_str());
      // The edit could not be carried out, so its text is kept until TakeLostEdits fetches it.
      NoteLostEdit(outcome.message);
      PostToMainWindow(kCommandLoginAgain);
      return 0;
    case FleetRenameOutcome::Refused:
      if (m_log) m_log->Error(outcome.message.c_str());
      ShowMessage(outcome.message, ::GetLabelText(GetInterfaceLanguage(), 0, kLabelError), wxICON_ERROR);
      return 0;
    case FleetRenameOutcome::Apply: break;
  }
  // Set before the name, because the functions that set terminal, template and group names build
  // the caption from m_modified.
  if (outcome.mark) object.m_modified = 1;
  switch (FleetKindOf(&object)) {
    case FleetItemKind::TerminalLinux:
    case FleetItemKind::TerminalWindows: SetTerminalName(item, newName); break;
    case FleetItemKind::Template: SetTemplateName(item, newName); break;
    case FleetItemKind::Group: SetGroupName(item, newName); break;
    default: return 0;
  }
  return 1;
}

void CTreeCtrlGroupTerm::NoteLostEdit(const std::string& text) { m_lostEdits.push_back(text); }

// Hands the list over and leaves an empty one, so each lost edit is given out once.
std::vector<std::string> CTreeCtrlGroupTerm::TakeLostEdits() { return std::exchange(m_lostEdits, {}); }

// ---- tips ----

std::string CTreeCtrlGroupTerm::GetInfoTip(const wxTreeItemId& item, bool html) const {
  CConfigurationObject* object = GetItemObject(item);
  switch (FleetKindOf(object)) {
    case FleetItemKind::TerminalLinux:
    case FleetItemKind::TerminalWindows:
      return FleetTerminalTip(*static_cast<CConfigurationTerminal*>(object), html, m_admin);
    case FleetItemKind::Template: return FleetTemplateTip(object->GetName(), html);
    case FleetItemKind::Group:
      // An empty text means no tip; outside client-server mode groups have none.
      if (!IsClientServerMode()) return std::string();
      return FleetGroupTip(*static_cast<CConfigurationGroup*>(object), html, GetUpdateMaxTerminalGlobal());
    default: return std::string();
  }
}

void CTreeCtrlGroupTerm::ShowItemTip(const wxTreeItemId& item) {
  std::string text = item.IsOk() ? GetInfoTip(item, false) : std::string();
  if (text.empty()) {
    m_tipItem = wxTreeItemId();
    m_tip.Show(false);
    return;
  }
  // Carriage returns are removed, so lines are separated by the newline alone.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  if (!m_tip.GetWindow()) {
    m_tip.Create(nullptr);
    m_tip.SetMargins(6, 4);
  }
  m_tip.SetText(text);
  m_tip.Show(true, kTipShowMs);
  wxRect rect;
  // Asks for the rectangle of the label's text, not of the whole line. With its lower left corner
  // at (200, 300) on the screen, the tip goes to (216, 304).
  if (GetBoundingRect(item, rect, true)) {
    wxPoint at = ClientToScreen(rect.GetBottomLeft());
    m_tip.GetWindow()->Move(at.x + 16, at.y + 4);
  }
  m_tipItem = item;
}

void CTreeCtrlGroupTerm::HideItemTip() {
  // A tip still waiting for its delay must be stopped too, or it would appear after the click.
  // m_hoverItem is kept, so the tip does not come back until the pointer has left the item.
  m_tipTimer.Stop();
  ShowItemTip(wxTreeItemId());
}

void CTreeCtrlGroupTerm::RefreshItemTip() {
  if (!m_tipItem.IsOk() || !m_tip.IsShown()) return;
  std::string text = GetInfoTip(m_tipItem, false);
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  if (text.empty()) {
    ShowItemTip(wxTreeItemId());
    return;
  }
  // The position is kept across the change of text, so that the tip does not jump while it is
  // being read.
  const wxPoint at = m_tip.GetWindow()->GetPosition();
  m_tip.SetText(text);
  m_tip.GetWindow()->Move(at);
  m_tip.GetWindow()->Refresh();
}

void CTreeCtrlGroupTerm::OnMouseMove(wxMouseEvent& event) {
  // This handler was bound after the base class's and so runs first; without the skip the base
  // would get no motion events and dragging would stand still.
  event.Skip();
  if (IsDragging() || IsEditingLabel()) return;
  int flags = 0;
  wxTreeItemId item = HitTest(event.GetPosition(), flags);
  if (!(flags & (wxTREE_HITTEST_ONITEMLABEL | wxTREE_HITTEST_ONITEMICON))) item = wxTreeItemId();
  // Moves within the same item do not restart the timer: the 600 ms run from the moment the
  // pointer entered it.
  if (item == m_hoverItem) return;
  m_hoverItem = item;
  if (m_tipItem.IsOk() && m_tipItem != item) ShowItemTip(wxTreeItemId());
  m_tipTimer.Stop();
  if (item.IsOk()) m_tipTimer.StartOnce(kTipRestMs);
}

void CTreeCtrlGroupTerm::OnItemDeleted(wxTreeEvent& event) {
  // For deletions that bypass the DeleteItem hook, such as the source of a move. Ids are merely
  // compared, and the item's object is not asked for anything.
  const wxTreeItemId item = event.GetItem();
  if (item == m_hoverItem) m_hoverItem = wxTreeItemId();
  if (item == m_dragged) m_dragged = wxTreeItemId();
  if (item == m_tipItem) {
    m_tipItem = wxTreeItemId();
    m_tip.Show(false);
  }
  event.Skip();
}

void CTreeCtrlGroupTerm::OnTipTimer() {
  // A drag may have begun after the timer was started.
  if (m_hoverItem.IsOk() && !IsDragging()) ShowItemTip(m_hoverItem);
}

// ---- searches and walks ----

void CTreeCtrlGroupTerm::SearchTerminals(const std::string& pattern, std::vector<wxTreeItemId>& out) const {
  for (CConfigurationObject* object : m_objects.Objects()) {
    // The search goes through m_objects, so matches come in that order and not in the tree's;
    // objects without an item are passed over. Results are added to what the list already holds.
    if (!object->IsTerminal() || object->m_treeItem == 0) continue;
    if (TerminalMatchesSearch(*static_cast<CConfigurationTerminal*>(object), pattern)) {
      out.push_back(ItemOf(object->m_treeItem));
    }
  }
}

void CTreeCtrlGroupTerm::CollectGroups(CGroupArray& out, const wxTreeItemId& start, const std::string& path) const {
  const wxTreeItemId from = start.IsOk() ? start : m_homeItem;
  if (!from.IsOk()) return;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(from, cookie); child.IsOk(); child = GetNextChild(from, cookie)) {
    if (!IsGroup(child)) continue;
    auto* group = static_cast<CConfigurationGroup*>(GetItemObject(child));
    CGroup record;
    record.id = group->GetId();
    // Names are joined by tabs and Home is left out: a group North with a subgroup Lyon gives
    // "North", then "North" and "Lyon" with a tab between them. A parent thus comes before its
    // subgroups.
    record.path = path.empty() ? group->GetName() : path + "\t" + group->GetName();
    record.item = child;
    record.ignoreReassignIP = group->m_ignoreReassignIP;
    out.push_back(record);
    CollectGroups(out, child, record.path);
  }
}

void CTreeCtrlGroupTerm::ListTemplates(CStringArray& out, const wxTreeItemId& start) const {
  WalkBelow(start, [&](const wxTreeItemId& item) {
    if (!IsTemplate(item)) return;
    CConfigurationObject* tpl = GetItemObject(item);
    CConfigurationObject* parent = GetItemObject(GetItemParent(item));
    // A template Bar with the id 000012 in the group North reads "Bar [North]|000012".
    out.push_back(StrFormat("%s [%s]|%s", tpl->GetName().c_str(), parent ? parent->GetName().c_str() : "",
                            tpl->GetIdText().c_str()));
  });
}

int CTreeCtrlGroupTerm::GetNextTemplateIdText(std::string& out) const {
  if (m_log) m_log->Trace("Getting a next template ID...");
  DWORD largest = 0;
  WalkBelow(wxTreeItemId(), [&](const wxTreeItemId& item) {
    if (!IsTemplate(item)) return;
    // The leading "0" makes an empty id count as 0, where std::stoul would throw on an empty text.
    // The conversion is decimal, so leading zeros do no harm: with "000041" as the largest, the
    // next id is "000042".
    largest = std::max<DWORD>(largest, static_cast<DWORD>(std::stoul("0" + GetItemObject(item)->GetIdText())));
  });
  const DWORD next = largest + 1;
  if (m_log) m_log->TraceFormat("New template id is : %u", next);
  out = StrFormat("%06u", next);
  return 1;
}

wxTreeItemId CTreeCtrlGroupTerm::FindTemplateUnder(const wxTreeItemId& start, const std::string& name) const {
  wxTreeItemId found;
  WalkBelow(start, [&](const wxTreeItemId& item) {
    // The walk cannot be stopped early, so the first test keeps the first match against later ones
    // of the same name.
    if (!found.IsOk() && IsTemplate(item) && cstr::EqualsNoCase(GetItemObject(item)->GetName(), name)) found = item;
  });
  return found;
}

wxTreeItemId CTreeCtrlGroupTerm::FindGroupChildByName(const std::string& name) const {
  if (!m_homeItem.IsOk()) return wxTreeItemId();
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(m_homeItem, cookie); child.IsOk(); child = GetNextChild(m_homeItem, cookie)) {
    // Looks at the groups directly under Home, ignoring case; deeper groups are not considered.
    if (IsGroup(child) && cstr::EqualsNoCase(GetItemObject(child)->GetName(), name)) return child;
  }
  return wxTreeItemId();
}

void CTreeCtrlGroupTerm::CollectModelsAndVersions(CStringArray& models, CStringArray& versions,
                                                  const wxTreeItemId& start) const {
  auto addOnce = [](CStringArray& list, const std::string& text) {
    // Texts stay in the order in which the walk first meets them, and a repeated one is not added
    // again.
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  };
  WalkBelow(start, [&](const wxTreeItemId& item) {
    if (!IsTerminal(item)) return;
    auto* terminal = static_cast<CConfigurationTerminal*>(GetItemObject(item));
    addOnce(models, terminal->GetModelName());
    addOnce(versions, TerminalVersionText(*terminal));
  });
}

void CTreeCtrlGroupTerm::ExportTerminalList(std::vector<std::string>& lines, const wxTreeItemId& start) const {
  // Without a start the walk begins at the hidden root instead of Home, so groups standing beside
  // Home would be exported too.
  WalkBelow(start.IsOk() ? start : RootItem(), [&](const wxTreeItemId& item) {
    if (!IsTerminalLinux(item)) return;
    CConfigurationObject* parent = GetItemObject(GetItemParent(item));
    lines.push_back(FleetExportLine(*static_cast<CConfigurationTerminal*>(GetItemObject(item)),
                                    parent ? parent->GetName() : std::string()));
  });
}

bool CTreeCtrlGroupTerm::HasBusyChild(const wxTreeItemId& item) const {
  if (!item.IsOk()) return false;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie)) {
    // Direct children alone are tested: a busy terminal in a subgroup does not count.
    if (IsTerminal(child) && IsBusy(child)) return true;
  }
  return false;
}

int CTreeCtrlGroupTerm::CountLinuxTerminals(const wxTreeItemId& start) const {
  int count = 0;
  WalkBelow(start, [&](const wxTreeItemId& item) {
    if (IsTerminalLinux(item)) ++count;
  });
  return count;
}

// ---- hooks ----

bool CTreeCtrlGroupTerm::CanSelectItem(const wxTreeItemId& item) {
  // The base class asks this when a click with Ctrl would toggle an item in check mode.
  return FleetMayJoinMultiSelection(GetItemKind(item), IsSingleGroupSelection());
}

bool CTreeCtrlGroupTerm::SortChildren(const wxTreeItemId& parent, int) {
  // Counts direct children alone and skips the sort when there is nothing to order. The toolkit's
  // sort then compares through OnCompareItems.
  if (parent.IsOk() && GetChildrenCount(parent, false) > 1) wxTreeCtrl::SortChildren(parent);
  return true;
}

int CTreeCtrlGroupTerm::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) {
  // Compares the objects behind the items, so counts and marks in the captions are not compared as
  // text.
  return CompareFleetObjects(GetItemObject(first), GetItemObject(second), m_defaultGroupName);
}

std::string CTreeCtrlGroupTerm::GetItemEditText(const wxTreeItemId& item) {
  CConfigurationObject* object = GetItemObject(item);
  // The caption may carry a mark and counts, so the editor is given the bare name; the base class
  // puts the caption back when the edit ends.
  if (FleetKindOf(object) != FleetItemKind::None) return object->GetName();
  return CTreeCtrlDragDrop::GetItemEditText(item);
}

wxTreeItemId CTreeCtrlGroupTerm::CopyItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                                          const wxTreeItemId& insertAfter) {
  wxTreeItemId copy = CTreeCtrlDragDrop::CopyItem(item, newParent, insertAfter);
  // The base has copied the value, so both items lead to the object for now. Its m_treeItem is
  // turned to the copy here, because a move deletes the source right afterwards without the hook.
  const std::uintptr_t old = TreeItemValue(item);
  for (CConfigurationObject* object : m_objects.Objects()) {
    if (object->m_treeItem == old) {
      object->m_treeItem = TreeItemValue(copy);
      break;
    }
  }
  // The remembered ids follow the copy, or they would point at the deleted source.
  if (item == m_homeItem) m_homeItem = copy;
  if (item == m_defaultGroupItem) m_defaultGroupItem = copy;
  return copy;
}

bool CTreeCtrlGroupTerm::CanEditLabel(const wxTreeItemId& item) { return FleetMayEditLabel(IsDefaultGroupItem(item)); }

bool CTreeCtrlGroupTerm::CanDrag(const wxTreeItemId& item) {
  // Cleared before any refusal, as CanDropOn rejects targets as long as no item is being dragged.
  m_dragged = wxTreeItemId();
  ShowItemTip(wxTreeItemId());
  CConfigurationObject* object = GetItemObject(item);
  if (FleetIsUnknownTerminal(object)) {
    // Shown before the base class captures the mouse, which it does only after this hook has
    // returned true.
    ShowMessage("Warning: unable to move a terminal with an unknown type",
                ::GetLabelText(GetInterfaceLanguage(), 0, kLabelInformation), wxICON_WARNING);
    return false;
  }
  if (!FleetMayDrag({FleetKindOf(object), IsHomeItem(item), IsDefaultGroupItem(item)})) return false;
  m_dragged = item;
  return true;
}

bool CTreeCtrlGroupTerm::CanDropOn(const wxTreeItemId& target) {
  if (!m_dragged.IsOk() || !target.IsOk()) return false;
  FleetDropCase drop;
  drop.dragged = GetItemKind(m_dragged);
  drop.targetIsRoot = target == RootItem();
  // The hidden root has neither object nor parent to compare, so for the empty area these fields
  // keep their defaults.
  if (!drop.targetIsRoot) {
    drop.target = GetItemKind(target);
    drop.sameParent = GetItemParent(target) == GetItemParent(m_dragged);
    drop.targetIsHome = IsHomeItem(target);
    drop.targetIsDefaultGroup = IsDefaultGroupItem(target);
  }
  return FleetIsDropTarget(drop);
}

bool CTreeCtrlGroupTerm::HoldsItem(std::uintptr_t value) const {
  if (value == 0) return false;
  // Walked from the root: an item that left the tree is no item to ask.
  std::vector<wxTreeItemId> pending{GetRootItem()};
  while (!pending.empty()) {
    const wxTreeItemId item = pending.back();
    pending.pop_back();
    if (!item.IsOk()) continue;
    // The value is compared and not followed, so it may belong to an item that was deleted long
    // ago. The search can cost a walk through the whole tree.
    if (TreeItemValue(item) == value) return true;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk(); child = GetNextChild(item, cookie))
      pending.push_back(child);
  }
  return false;
}

bool CTreeCtrlGroupTerm::IsTerminalWorking(const wxTreeItemId& item) const {
  const auto* terminal = dynamic_cast<const CConfigurationTerminal*>(GetItemObject(item));
  // A queued terminal counts as working too, where IsBusy looks at the busy bit alone.
  return terminal != nullptr &&
         (IsBusy(item) || terminal->HasStatusBit(STATUS_BIT_BUSY) || terminal->HasStatusBit(STATUS_BIT_QUEUED));
}
