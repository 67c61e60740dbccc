// The fleet tree on the left of the main window: the Home item and, directly
// under it, one item per terminal. The tree owns the configuration objects
// it shows: every item's value is its object, the object's item field holds
// the item, and deleting an item through the tree frees its object. Groups
// and templates exist as objects but get no items: a group's terminals are
// placed under Home.
//
// The tree and its objects belong to the GUI thread; a load running on a
// thread of its own hands its insertions over to the GUI thread. The object
// array has a lock of its own, so that the finds may run elsewhere (ping).
//
// An object whose item goes is taken out of the array at once; the hook of
// removed objects then hears of it (the window lets go of what it holds, the
// ping list first) before anything is freed. A terminal that an operation
// still uses (a worker running on it, Busy or Queued) is kept aside and
// freed only once its worker ended; the others are freed at once.
// The rules the tree applies live in console/ui/rules/fleettreerules.h.
#pragma once

#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commonlib/stringlist.h"
#include "console/operations/fleetserver.h"
#include "console/operations/servertreeplan.h"
#include "console/ui/rules/fleetmapreadstate.h"
#include "console/ui/rules/fleetobjects.h"
#include "console/ui/rules/fleettreerules.h"
#include "console/ui/rules/treeimportrules.h"
#include "console/ui/treectrldragdrop.h"
#include "console/ui/wndtip.h"

class wxImageList;
class CLogger;
class CConfigurationObject;
class CConfigurationGroup;
class CConfigurationTemplate;
class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class CConfigurationTerminalWindows;
class CJSonItem;
struct CServerTree;
struct CServerTreeGroup;
class CRestSession;
struct CFleetMapRead;
struct CFleetMapReadTerminal;

// The command that asks the main window for a new login.
constexpr int kCommandLoginAgain = 1752;
// The parameter of the exit command that asks the main window to go on with
// an exit that waited for a tree load (the load's end, the window's timer):
// once that exit has been asked or dropped, such a request does nothing.
constexpr long kResumeDeferredExit = 1;

// Queued to the tree's grandparent window (the window that holds the
// tree's pane) when the loader has inserted a virtual terminal: a tree
// event from the tree's control id (1000), carrying the new item.
constexpr int kNotifyVirtualTerminalInserted = -1600;
wxDECLARE_EVENT(wxEVT_TREE_VIRTUAL_TERMINAL_INSERTED, wxTreeEvent);

// A tree item as the number that objects, commands and notifications
// carry (0 for none), and back.
inline std::uintptr_t TreeItemValue(const wxTreeItemId& item) { return reinterpret_cast<std::uintptr_t>(item.GetID()); }
inline wxTreeItemId TreeItemOf(std::uintptr_t value) { return wxTreeItemId(reinterpret_cast<void*>(value)); }

class CTreeCtrlGroupTerm : public CTreeCtrlDragDrop {
 public:
  // One group as the group walk lists it.
  struct CGroup {
    DWORD id = 0;
    std::string path;  // names of the enclosing groups and its own, joined by TAB
    wxTreeItemId item;
    DWORD ignoreReassignIP = 0;
  };
  using CGroupArray = std::vector<CGroup>;

  // How the tree shows a message box (text, caption, wx icon style); tests
  // replace it so that nothing waits for a click.
  using MessageBoxFunction = std::function<void(const std::string& text, const std::string& caption, long style)>;
  // Told on the GUI thread of objects that left the tree, before any of
  // them is freed.
  using ObjectsRemovedHook = std::function<void(const std::vector<CConfigurationObject*>& removed)>;

  CTreeCtrlGroupTerm(wxWindow* parent, wxWindowID id = 1000, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE);
  ~CTreeCtrlGroupTerm() override;

  // ---- start ----
  void Init(int runLoadScript, int autoExpand, const CStringArray& virtualTermRoots,
            const std::string& defaultGroupName, const std::string& remoteControlWarning);
  wxTreeItemId InsertHomeItem(const std::string& name, const std::string& timeRange, DWORD maxTerminals,
                              DWORD maxBandwidth, const std::string& ipRange, const FleetGroupCounts& counts);

  // ---- surroundings ----
  void SetMessageBox(MessageBoxFunction show) { m_messageBox = std::move(show); }
  // The fleet server of the renames, asked on a thread of its own that
  // keeps it while it runs (none: every rename in client-server mode counts
  // as a lost login).
  void SetRenameServer(std::shared_ptr<IFleetRenameServer> server) { m_renameServer = std::move(server); }
  // Where the login request goes (default: the parent window).
  void SetMainWindow(wxEvtHandler* window) { m_mainWindow = window; }
  // The administrator right: the terminal tips show more.
  void SetAdministrator(bool admin) { m_admin = admin; }
  bool IsAdministrator() const { return m_admin; }
  // The clock of the heart-beat rules, seconds since 1970 (default: local time now).
  void SetClock(std::function<DWORD()> now) { m_now = std::move(now); }
  void SetObjectsRemovedHook(ObjectsRemovedHook hook) { m_objectsRemoved = std::move(hook); }

  // ---- members ----
  std::string m_groupFilter;
  int m_subGroupTotalization = 0;
  // 1 while a load runs (set and tested on the GUI thread).
  std::atomic<int> m_loadRunning{0};
  // Set by the exit while a load runs; read by the import on the GUI thread.
  int m_loadCancel = 0;
  std::string m_serverProductVersion;
  int GetAutoExpand() const { return m_autoExpand; }
  int GetRunLoadScript() const { return m_runLoadScript; }
  const CStringArray& GetVirtualTermRoots() const { return m_virtualTermRoots; }
  int GetHideOlderThan() const { return m_hideOlderThan; }
  void SetHideOlderThan(int days) { m_hideOlderThan = days; }
  const std::string& GetRemoteControlWarning() const { return m_remoteControlWarning; }
  void SetRemoteControlWarning(std::string text) { m_remoteControlWarning = std::move(text); }
  int GetTerminalCount() const { return m_terminalCount; }
  void SetTerminalCount(int count) { m_terminalCount = count; }
  int GetHeartbeatAgeLimit() const { return m_heartbeatAgeLimit; }
  void SetHeartbeatAgeLimit(int minutes) { m_heartbeatAgeLimit = minutes; }
  const std::string& GetDefaultGroupName() const { return m_defaultGroupName; }
  CFleetObjectArray& Objects() { return m_objects; }
  wxImageList* GetFleetImageList() const { return m_images.get(); }

  // ---- removal ----
  void DeleteTerminalItem(const wxTreeItemId& item);
  void DeleteItemBranch(const wxTreeItemId& item);
  // Takes an object out of the tree (its item with its branch when the item
  // is its own), freed as the removal rule above says.
  void RemoveObject(CConfigurationObject* object);
  // Removed terminals still used by an operation, not yet freed.
  size_t GetRetiredObjectCount() const { return m_retired.size(); }
  // Frees the kept terminals whose workers ended; returns how many are still
  // kept. A timer of the tree calls it while some are kept.
  size_t FreeRetiredObjects();

  // ---- kinds and accessors ----
  CConfigurationObject* GetItemObject(const wxTreeItemId& item) const;
  CConfigurationObject* GetSelectedObject() const;
  FleetItemKind GetItemKind(const wxTreeItemId& item) const { return FleetKindOf(GetItemObject(item)); }
  bool IsGroup(const wxTreeItemId& item) const { return GetItemKind(item) == FleetItemKind::Group; }
  bool IsTerminalLinux(const wxTreeItemId& item) const { return GetItemKind(item) == FleetItemKind::TerminalLinux; }
  bool IsTerminalWindows(const wxTreeItemId& item) const { return GetItemKind(item) == FleetItemKind::TerminalWindows; }
  bool IsTemplate(const wxTreeItemId& item) const { return GetItemKind(item) == FleetItemKind::Template; }
  bool IsTerminal(const wxTreeItemId& item) const { return IsTerminalKind(GetItemKind(item)); }
  bool IsHomeItem(const wxTreeItemId& item) const { return item.IsOk() && item == m_homeItem; }
  bool IsDefaultGroupItem(const wxTreeItemId& item) const { return item.IsOk() && item == m_defaultGroupItem; }
  bool IsBusy(const wxTreeItemId& item) const;
  bool IsPing(const wxTreeItemId& item) const;
  bool IsUp(const wxTreeItemId& item) const;
  bool IsSelectedGroup() const { return IsGroup(Selected()); }
  bool IsSelectedHome() const { return IsHomeItem(Selected()); }
  bool IsSelectedTemplate() const { return IsTemplate(Selected()); }
  bool IsSelectedTerminalLinux() const { return IsTerminalLinux(Selected()); }
  bool IsSelectedTerminalWindows() const { return IsTerminalWindows(Selected()); }
  bool IsSelectedTerminal() const { return IsTerminal(Selected()); }
  bool IsSingleGroupSelection() const;
  std::string GetSelectedItemText() const;
  wxTreeItemId GetHomeItem() const { return m_homeItem; }
  wxTreeItemId GetDefaultGroupItemHandle() const { return m_defaultGroupItem; }
  std::string GetHomeName() const;
  // Marks the terminal item as changed and not saved (standalone mode):
  // its object's flag and the "*" of its caption. Items sort by name, so
  // the order stays.
  void MarkTerminalUnsaved(const wxTreeItemId& item);
  // The item's caption without the mark of an unsaved change: what a
  // question, a box or a menu names the object by.
  std::string GetItemNamingText(const wxTreeItemId& item) const;
  bool IsHomeNameMarked() const;
  void SelectAndShow(const wxTreeItemId& item);
  // Every child of the item (the hidden root for the top level); with
  // twoLevels also every grandchild.
  void ExpandChildren(const wxTreeItemId& item, bool twoLevels);

  // ---- finds over the object array (first match; invalid when none) ----
  wxTreeItemId FindGroupItemById(DWORD id, bool skipSeen) const;
  wxTreeItemId FindGroupByName(const std::string& name) const;
  wxTreeItemId FindTemplateByIdText(const std::string& idText, bool skipSeen) const;
  wxTreeItemId FindTemplateByName(const std::string& name) const;
  wxTreeItemId FindTerminalByIP(const std::string& ip, const std::string& otherThanMac) const;
  wxTreeItemId FindTerminalItemById(DWORD id, bool skipSeen) const;
  wxTreeItemId FindTerminalByMAC(const std::string& mac) const;
  wxTreeItemId FindTerminalByName(const std::string& name) const;

  // ---- population ----
  // The default-group item (Home): groups get no items; the group object
  // stays the caller's.
  wxTreeItemId GetDefaultGroupItem(int level, int initialLoad, CConfigurationGroup* group, const wxTreeItemId& parent,
                                   int* changed);
  // Templates get no items: returns an invalid item; the object stays the caller's.
  wxTreeItemId AddTemplate(int level, int initialLoad, CConfigurationTemplate* tpl, const wxTreeItemId& parent,
                           int* changed);
  wxTreeItemId CreateDefaultGroup();
  void ClearTree();
  // The object is always taken: it becomes the tree's, or it is freed.
  wxTreeItemId AddTerminalLinux(int level, int initialLoad, std::unique_ptr<CConfigurationTerminalLinux> terminal,
                                const wxTreeItemId& parent, int* changed);
  wxTreeItemId AddTerminalWindows(int level, int initialLoad, std::unique_ptr<CConfigurationTerminalWindows> terminal,
                                  const wxTreeItemId& parent, int* changed);
  wxTreeItemId InsertTerminalItem(std::unique_ptr<CConfigurationTerminal> terminal, const wxTreeItemId& parent);
  // Not used by the fleet tree of the console, which places no group and no
  // template: a bold group item, or a template item, first under the parent.
  wxTreeItemId InsertGroupItem(std::unique_ptr<CConfigurationGroup> group, const wxTreeItemId& parent);
  wxTreeItemId InsertTemplateItem(std::unique_ptr<CConfigurationTemplate> tpl, const wxTreeItemId& parent);
  bool UpdateGroupFromServer(CConfigurationGroup& group, const FleetGroupRecord& record, bool isDefaultGroup,
                             const FleetGroupCounts& counts);
  void UpdateHomeFromServer(const std::string& name, const std::string& timeRange, DWORD maxTerminals,
                            DWORD maxBandwidth, const std::string& ipRange, const FleetGroupCounts& counts);
  void ClearSeenFlags() { m_objects.ClearSeenFlags(); }
  void CollectUnseenObjects(std::vector<CConfigurationObject*>& out) const { out = m_objects.CollectUnseenObjects(); }
  std::string ListObjectsWithoutItem() const { return m_objects.ListObjectsWithoutItem(); }

  // ---- loading and saving (treeload.cpp) ----
  // The console's session on the fleet server (not owned), for the loads of
  // client-server mode.
  void SetServerSession(CRestSession* session) { m_serverSession = session; }
  CRestSession* GetServerSession() const { return m_serverSession; }
  // Starts a load unless one runs; always 1. *initialLoad set asks for an
  // initial load (the tree emptied first) and is cleared. Every load runs
  // in the background: the fleet map or the server's tree is read on the
  // tree-load thread, the tree filled on the GUI thread when it is read.
  int ReloadTree(int* initialLoad);
  // 1 when the tree was loaded, 0 when the request or the import failed.
  // A standalone fleet map that cannot be read (refused by the store, or
  // damaged) is not taken for an empty fleet: the tree keeps what was read
  // and a box names the reason (UnreadableConfigMapText).
  int LoadTree(BOOL initialLoad);
  // Told after each terminal written by a save: how many so far, of how many.
  using SaveProgress = std::function<void(int written, int total)>;
  // Writes a standalone tree back into the fleet map; 1 when rewritten,
  // else 0 with the store's reason in `err` (the map stays as it was). A
  // tree whose last load read the map only in part is not written: 0, and
  // `err` says what was not read (CFleetMapReadState::SaveRefusal).
  int SaveTreeState(const SaveProgress& progress = SaveProgress(), std::string* err = nullptr);
  bool IsLoadRunning() const { return m_loadRunning.load() != 0; }
  // Whether the last load ran to its end and filled the tree: false while
  // one runs, and for one that could not start.
  bool LastLoadEnded() const { return m_lastLoadEnded; }
  // Loads started by this tree so far on a thread of their own.
  int GetLoadCounter() const { return m_loadCounter.load(); }
  // Told on the GUI thread when a load starts (true) and when it has ended
  // (false), so that the window leaves the tree alone meanwhile.
  void SetLoadStateHook(std::function<void(bool running)> hook) { m_loadStateHook = std::move(hook); }
  // The operations' window that a virtual terminal's automatic first
  // configuration read notifies (the operations host's window number).
  void SetNotifyWindowNumber(std::uint32_t number) { m_notifyWindowNumber = number; }
  // Waits for the tree-load thread (the destructor does it too); a load
  // that has not yet handed its document over gives it up.
  void StopLoadThread();
  // One virtual-terminal folder (virtualterminals.cpp): TRUE when it gave a
  // Linux terminal item or is a Windows folder.
  BOOL LoadVirtualTerminal(const std::string& folder, unsigned index, BOOL noAutoLoad, int loadDelay, int reloadDelay,
                           int sendDelay, BOOL runHook);
  // The roots given with VirtualTerm, in order; `index` is the next
  // terminal index, raised for every folder loaded.
  void LoadVirtualTerminalRoots(unsigned& index);
  // The variables CD, CDREL and TERM_INDEX as the last folder or list left them.
  const std::map<std::string, std::string>& GetVirtualTermVariables() const { return m_virtualTermVariables; }

  // ---- server tree import (treeimport.cpp) ----
  // Rebuilds (initial load) or updates the tree from the fleet server's
  // tree document. selectedKind: 1 group, 2 Linux terminal, 3 template.
  BOOL ImportJsonTree(const CJSonItem& document, std::string* serverVersion, DWORD selectedId, int selectedKind,
                      BOOL initialLoad);
  // The same for a document already read.
  BOOL ApplyServerTree(const CServerTree& tree, std::string* serverVersion, DWORD selectedId, int selectedKind,
                       BOOL initialLoad);
  // What the tree holds now, as the plan of a server tree load sees it
  // (console/operations/servertreeplan.h).
  std::vector<CFleetEntry> FleetEntries() const;
  // The steps of a load's plan, in order; an exit waiting for the load
  // (m_loadCancel) ends the groups begun and skips the rest but the
  // removals.
  // `plannedHome` and `plannedDefaultGroup`, the handles the plan was made
  // with, stand for the new ones after a reset.
  void ApplyServerTreeSteps(const std::vector<CServerTreeStep>& plan, const CServerTree& tree, BOOL initialLoad,
                            std::uintptr_t plannedHome, std::uintptr_t plannedDefaultGroup,
                            CTreeImportCounters& counters);
  // A Linux terminal of a load: the one at `existing` updated from
  // `terminal` (null when that item is not a Linux terminal, which is
  // shown), or `terminal` inserted under `parent`; *changed set when the
  // tree changed.
  wxTreeItemId UpdateLinuxTerminalAt(int level, const wxTreeItemId& existing,
                                     const CConfigurationTerminalLinux& terminal, int* changed);
  wxTreeItemId InsertLinuxTerminal(int level, std::unique_ptr<CConfigurationTerminalLinux> terminal,
                                   const wxTreeItemId& parent, int* changed, unsigned* insertMs = nullptr);
  // The terminal at `existing`, marked seen, when it is of the kind asked
  // (Linux or Windows); else null, the conflict shown.
  CConfigurationTerminal* ExistingTerminalOfKind(const wxTreeItemId& existing, bool isLinux);

  // ---- captions and icons ----
  void SetTerminalName(const wxTreeItemId& item, const std::string& name);
  void SetTemplateName(const wxTreeItemId& item, const std::string& name);
  void SetGroupName(const wxTreeItemId& item, const std::string& name);
  void SetHomeName(const std::string& name);
  void UpdateHomeCaption(bool mark);
  // Icons, colours and captions from the status words; 1 when a terminal's
  // system-changed bit was consumed. The hidden root means below Home.
  int RefreshStatusIcons(const wxTreeItemId& start);

  // ---- rename, tips, searches, walks ----
  // 1 when the name was taken at once; a name the fleet server must take
  // is sent away from the GUI thread and taken (or refused) on its answer.
  int RenameItem(const wxTreeItemId& item, const std::string& newName);
  // The changes (a rename, a group edit, ...) that met an ended session and
  // were not made, each logged where it failed: kept here until the next
  // login tells the user of them.
  void NoteLostEdit(const std::string& text);
  std::vector<std::string> TakeLostEdits();
  std::string GetInfoTip(const wxTreeItemId& item, bool html) const;
  // Shows the text tip of an item beside it (the mouse resting on an item
  // does the same); an invalid item hides it.
  void ShowItemTip(const wxTreeItemId& item);
  // Hides the tip and forgets a pending one, until the pointer rests on
  // another item.
  void HideItemTip();
  // The shown tip follows its terminal: a finished operation's status,
  // model and error replace what it showed, in place.
  void RefreshItemTip();
  const CWndTip& GetItemTip() const { return m_tip; }
  wxTreeItemId GetTipItem() const { return m_tipItem; }
  // Whether the pointer rests on an item whose tip is about to show.
  bool IsTipPending() const { return m_tipTimer.IsRunning(); }
  // Appends the items of the terminals whose identity matches the pattern,
  // in object order, each once. An empty pattern matches every terminal.
  void SearchTerminals(const std::string& pattern, std::vector<wxTreeItemId>& out) const;
  // Whether the item (by its value) is still one of the tree's: an answer
  // that comes back later checks the item it kept.
  bool HoldsItem(std::uintptr_t value) const;
  // Whether the terminal item's terminal works (the tree shows it busy, or
  // an operation holds or awaits it): it must not be freed now.
  bool IsTerminalWorking(const wxTreeItemId& item) const;
  void CollectGroups(CGroupArray& out, const wxTreeItemId& start, const std::string& path) const;
  void ListTemplates(CStringArray& out, const wxTreeItemId& start) const;
  int GetNextTemplateIdText(std::string& out) const;
  wxTreeItemId FindTemplateUnder(const wxTreeItemId& start, const std::string& name) const;
  wxTreeItemId FindGroupChildByName(const std::string& name) const;
  void CollectModelsAndVersions(CStringArray& models, CStringArray& versions, const wxTreeItemId& start) const;
  // One line per Linux terminal below the start (the hidden root: the whole
  // tree), without line ends; the caller writes kFleetExportHeader first.
  void ExportTerminalList(std::vector<std::string>& lines, const wxTreeItemId& start) const;
  bool HasBusyChild(const wxTreeItemId& item) const;
  int CountLinuxTerminals(const wxTreeItemId& start) const;

  // ---- hooks of the drag-and-drop tree ----
  bool CanSelectItem(const wxTreeItemId& item) override;
  void DeleteItem(const wxTreeItemId& item) override;
  void DeleteBranch(const wxTreeItemId& item) override;
  void DeleteChildren(const wxTreeItemId& item) override;
  bool SortChildren(const wxTreeItemId& parent, int flag) override;
  std::string GetItemEditText(const wxTreeItemId& item) override;
  wxTreeItemId CopyItem(const wxTreeItemId& item, const wxTreeItemId& newParent,
                        const wxTreeItemId& insertAfter) override;
  bool CanEditLabel(const wxTreeItemId& item) override;
  bool CanDrag(const wxTreeItemId& item) override;
  bool CanDropOn(const wxTreeItemId& target) override;

 protected:
  int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

 private:
  wxTreeItemId Selected() const;
  wxTreeItemId ItemOf(std::uintptr_t handle) const;
  DWORD Now() const;
  void Link(const wxTreeItemId& item, CConfigurationObject* object);
  void RewriteTerminalCaption(const wxTreeItemId& item);
  void SortParentOf(const wxTreeItemId& item);
  // Sorts `parent`'s children now, or once when the batch running ends.
  void SortChildrenOnce(const wxTreeItemId& parent);
  // The Home count follows the terminals of a branch under Home taken in
  // (`sign` +1) or let go (-1).
  void CountHomeTerminal(const wxTreeItemId& item, int sign);
  // Set once a fleet server's tree has been applied: from then on its
  // counts stand and the tree's own insertions are not counted again.
  bool m_serverCounts = false;
  bool HomeCountsFromServer() const;
  void ShowMessage(const std::string& text, const std::string& caption, long style);
  // Children of the start (Home when the start is invalid) in tree order,
  // walking into group items depth first.
  void WalkBelow(const wxTreeItemId& start, const std::function<void(const wxTreeItemId&)>& visit) const;
  void OnMouseMove(wxMouseEvent& event);
  void OnTipTimer();
  void OnItemDeleted(wxTreeEvent& event);
  // Removals in one batch: the hook hears of them once, when the outermost
  // batch ends.
  class CRemovalBatch {
   public:
    explicit CRemovalBatch(CTreeCtrlGroupTerm& tree) : m_tree(tree) { ++m_tree.m_removalDepth; }
    ~CRemovalBatch() {
      if (--m_tree.m_removalDepth == 0) m_tree.FlushRemovedObjects();
    }
    CRemovalBatch(const CRemovalBatch&) = delete;
    CRemovalBatch& operator=(const CRemovalBatch&) = delete;

   private:
    CTreeCtrlGroupTerm& m_tree;
  };
  void TakeRemovedObject(CConfigurationObject* object);
  void FlushRemovedObjects();
  // Sorts asked for in one batch (a load, a save): each parent is sorted
  // once, when the outermost batch ends, not once per item written.
  class CSortBatch {
   public:
    explicit CSortBatch(CTreeCtrlGroupTerm& tree) : m_tree(tree) { ++m_tree.m_sortDepth; }
    ~CSortBatch() {
      if (--m_tree.m_sortDepth == 0) m_tree.FlushSorts();
    }
    CSortBatch(const CSortBatch&) = delete;
    CSortBatch& operator=(const CSortBatch&) = delete;

   private:
    CTreeCtrlGroupTerm& m_tree;
  };
  void FlushSorts();
  void PostToMainWindow(int command, long parameter = 0);
  // ---- loading (treeload.cpp) ----
  void NotifyLoadState(bool running);
  // The session is taken when the load starts: the thread never reads the member.
  void TreeLoadThreadProc(CRestSession* session, BOOL initialLoad);
  CServerTreeReply RequestServerTree(CRestSession* session);
  int FinishServerLoad(const CServerTreeReply& reply, BOOL initialLoad, DWORD selectedId, int selectedKind);
  // The load on the GUI thread, with the server's reply when the tree-load
  // thread already has it (else the request is made here).
  // A standalone load takes the map the thread read (else it reads it here).
  int LoadTreeWith(BOOL initialLoad, const CServerTreeReply* fetched, CFleetMapRead* map);
  // Reads the fleet map; touches no window (the tree-load thread runs it)
  // and stops early when the tree goes.
  void ReadFleetMap(CFleetMapRead& map);
  void ReadConfigMapGroup(int level, const std::string& path, const std::string& name, CFleetMapRead& map);
  // Puts the terminals read under Home, then the virtual terminals.
  int LoadStandalone(CFleetMapRead& map, BOOL initialLoad);
  int AddMapTerminal(CFleetMapReadTerminal& terminal);
  BOOL LoadConfigMapTemplate(const std::string& path, const std::string& name);
  BOOL SaveConfigMapGroup(const std::string& path, const wxTreeItemId& item);
  BOOL SaveConfigMapTemplate(const std::string& path, const wxTreeItemId& item);
  BOOL SaveConfigMapTerminal(const std::string& path, const wxTreeItemId& item);

  CFleetObjectArray m_objects;
  std::unique_ptr<wxImageList> m_images;
  int m_autoExpand = 0;
  int m_runLoadScript = 0;
  CStringArray m_virtualTermRoots;
  int m_hideOlderThan = 0;
  std::string m_remoteControlWarning;
  int m_terminalCount = 0;
  int m_heartbeatAgeLimit = 15;
  std::string m_defaultGroupName;
  wxTreeItemId m_homeItem;
  wxTreeItemId m_defaultGroupItem;
  CConfigurationObject* m_defaultGroupObject = nullptr;  // made by CreateDefaultGroup
  wxTreeItemId m_dragged;
  CLogger* m_log = nullptr;
  MessageBoxFunction m_messageBox;
  void StartServerRename(const wxTreeItemId& item, const CConfigurationObject& object, const std::string& newName,
                         const std::string& path);
  int ApplyRenameOutcome(const wxTreeItemId& item, CConfigurationObject& object, const std::string& newName,
                         const FleetRenameOutcome& outcome);
  std::shared_ptr<IFleetRenameServer> m_renameServer;
  // Answers of the rename requests come back only while the tree stands.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::vector<std::string> m_lostEdits;
  wxEvtHandler* m_mainWindow = nullptr;
  CRestSession* m_serverSession = nullptr;
  bool m_admin = false;
  std::function<DWORD()> m_now;
  ObjectsRemovedHook m_objectsRemoved;
  int m_removalDepth = 0;
  int m_sortDepth = 0;
  SaveProgress m_saveProgress;
  int m_saveWritten = 0;
  std::vector<wxTreeItemId> m_sortPending;
  std::vector<std::unique_ptr<CConfigurationObject>> m_removedPending;
  std::vector<std::unique_ptr<CConfigurationObject>> m_retired;
  CWndTip m_tip;
  wxTimer m_tipTimer;
  wxTreeItemId m_hoverItem;
  wxTreeItemId m_tipItem;
  wxTimer m_retireTimer;
  std::function<void(bool)> m_loadStateHook;
  std::atomic<int> m_loadCounter{0};
  bool m_lastLoadEnded = false;  // GUI thread only
  CFleetMapReadState m_mapRead;  // GUI thread only
  std::atomic<bool> m_loadStop{false};
  std::thread m_loadThread;
  std::uint32_t m_notifyWindowNumber = 0;
  std::map<std::string, std::string> m_virtualTermVariables;
};
