// A main window for the command handlers without a display: a small fleet
// of nodes (kind, object, caption, children) that the test builds, every
// request of a handler recorded as one line, and the answers of its
// questions and dialogs given by the test beforehand.
#pragma once

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "console/app/commands/commandwindow.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/operations/agentinstall.h"
#include "console/operations/groupactions.h"
#include "console/operations/packagedeploy.h"
#include "console/operations/terminallist.h"
#include "net/restsession.h"
#include "tests/console/operations/recording_host.h"

namespace commands_test {

// Stands in for the main window behind the command handlers: it keeps a tree of nodes in memory,
// answers the handlers' queries from it and writes most of their requests as text lines into
// `calls`. A test builds the tree with Add, fills the answer fields and then runs a handler, whose
// dialogs all arrive in Ask. Ask picks an Answer overload by request type, which records the
// dialog, takes the prepared answer and writes it back into the handler's request. Bodies posted
// from workers are queued under a lock until the test calls RunPosted, and failures of group
// actions gather in a shared reporter with its own lock.
class CRecordingCommandWindow : public ICommandWindow {
 public:
  // Adds a node under the parent (0: the top); the window owns the object.
  CommandNode Add(CommandNodeKind kind, std::unique_ptr<CConfigurationObject> object, CommandNode parent = 0) {
    // Ids count up from 1 and are not reused after a removal, so a stale id stays unknown and 0
    // stays free for the root and for "Cancel".
    const CommandNode node = m_next++;
    Node& entry = m_nodes[node];
    entry.kind = kind;
    entry.object = std::move(object);
    // The caption is a copy taken now. Renaming the object directly leaves it behind;
    // SetTerminalName and SetGroupName change both.
    entry.caption = entry.object ? entry.object->GetName() : std::string();
    // The top nodes are the children of node 0, the root.
    m_nodes[parent].children.push_back(node);
    return node;
  }
  template <class T>
  T* Object(CommandNode node) const {
    // Null for an unknown node, a node without an object and an object of another type alike.
    return dynamic_cast<T*>(ObjectOf(node));
  }

  // ---- ICommandWindow ----
  CommandNodeKind KindOf(CommandNode node) const override {
    auto it = m_nodes.find(node);
    // An unknown node reads as kind None instead of being created, which operator[] would do; the
    // lookups below use find for the same reason.
    return it == m_nodes.end() ? CommandNodeKind::None : it->second.kind;
  }
  CConfigurationObject* ObjectOf(CommandNode node) const override {
    auto it = m_nodes.find(node);
    return it == m_nodes.end() ? nullptr : it->second.object.get();
  }
  std::string CaptionOf(CommandNode node) const override {
    auto it = m_nodes.find(node);
    return it == m_nodes.end() ? std::string() : it->second.caption;
  }
  // Walks the children in their order, depth first. With children T1, group G holding T2, and T3,
  // the result is T1, T2, T3 with subGroups and T1, T3 without. Only children of kind Group are
  // descended into.
  std::vector<CommandNode> TerminalsOf(CommandNode group, bool subGroups) const override {
    std::vector<CommandNode> nodes;
    auto it = m_nodes.find(group);
    if (it == m_nodes.end()) return nodes;
    for (CommandNode child : it->second.children) {
      const CommandNodeKind kind = KindOf(child);
      if (kind == CommandNodeKind::TerminalLinux || kind == CommandNodeKind::TerminalWindows) {
        nodes.push_back(child);
      } else if (subGroups && kind == CommandNodeKind::Group) {
        for (CommandNode below : TerminalsOf(child, true)) nodes.push_back(below);
      }
    }
    return nodes;
  }
  void SetTerminalName(CommandNode node, const std::string& name) override {
    // Recorded before the change, so that CaptionOf still gives the old name: "rename A -> B".
    Record("rename " + CaptionOf(node) + " -> " + name);
    // The node must exist and own an object; there is no null check here.
    ObjectOf(node)->SetName(name);
    m_nodes[node].caption = name;
  }
  // Only recorded: caption and object keep the old name, unlike with SetTerminalName.
  void RenameNode(CommandNode node, const std::string& name) override {
    Record("rename node " + CaptionOf(node) + " -> " + name);
  }
  void StartRename(CommandNode node) override { Record("edit caption " + CaptionOf(node)); }
  void RefreshIcons(CommandNode node) override {
    // Off unless the test sets recordRefreshes, so expected call lists need no refresh lines by
    // default.
    if (recordRefreshes) Record("refresh icons " + CaptionOf(node));
  }
  bool IsClientServer() const override { return clientServer; }
  bool IsAdministrator() const override { return administrator; }
  CommandNode RootNode() const override { return 0; }
  std::vector<CommandNode> ChildrenOf(CommandNode node) const override {
    auto it = m_nodes.find(node);
    return it == m_nodes.end() ? std::vector<CommandNode>() : it->second.children;
  }
  // The root is excluded explicitly, because m_nodes gets an entry for 0 as soon as a top node is
  // added.
  bool HasNode(CommandNode node) const override { return node != 0 && m_nodes.count(node) != 0; }
  // Nodes hold no link to their parent, so every child list is searched. The result 0 means either
  // a top node or a node that is in no list.
  CommandNode ParentOf(CommandNode node) const override {
    for (const auto& [parent, entry] : m_nodes)
      for (CommandNode child : entry.children)
        if (child == node) return parent;
    return 0;
  }
  std::vector<CommandNode> FindTerminals(const std::string& text) const override {
    std::vector<CommandNode> nodes;
    // Goes through the map, so the hits come in order of their ids and not in tree order.
    for (const auto& [node, entry] : m_nodes) {
      const auto* terminal = dynamic_cast<const CConfigurationTerminal*>(entry.object.get());
      // A case-sensitive search for a part of the caption; an empty text finds nothing, although
      // find would match it everywhere.
      if (terminal != nullptr && !text.empty() && entry.caption.find(text) != std::string::npos) nodes.push_back(node);
    }
    return nodes;
  }
  void SelectNode(CommandNode node) override { Record("select " + CaptionOf(node)); }
  // defaultGroup 0 means that there is none, so the root must not match it.
  bool IsDefaultGroup(CommandNode node) const override { return node != 0 && node == defaultGroup; }
  bool IsNodeBusy(CommandNode node) const override { return busyNodes.count(node) != 0; }
  bool HasGroupNamed(const std::string& name) const override {
    // Searches the whole fleet, not one level, and compares the object's name rather than the
    // caption, ignoring case: "Office" and "OFFICE" are the same group.
    for (const auto& [node, entry] : m_nodes)
      if ((entry.kind == CommandNodeKind::Group || entry.kind == CommandNodeKind::Home) && entry.object &&
          strcasecmp(entry.object->GetName().c_str(), name.c_str()) == 0)
        return true;
    return false;
  }
  // Looks at the templates directly in the group and then, through the recursion, in all groups
  // below it. Captions are compared without regard to case.
  bool HasTemplateNamed(CommandNode group, const std::string& name) const override {
    for (CommandNode child : ChildrenOf(group)) {
      const CommandNodeKind kind = KindOf(child);
      if (kind == CommandNodeKind::Template && strcasecmp(CaptionOf(child).c_str(), name.c_str()) == 0) return true;
      if (kind == CommandNodeKind::Group && HasTemplateNamed(child, name)) return true;
    }
    return false;
  }
  CommandNode SelectedNode() const override { return selected; }
  CommandNode AddGroupNode(CommandNode parent, std::unique_ptr<CConfigurationGroup> group) override {
    // The name and id must be read before the move below, which leaves `group` null.
    Record("add group " + group->GetName() + " (id " + std::to_string(group->GetId()) + ") under " + CaptionOf(parent));
    return Add(CommandNodeKind::Group, std::move(group), parent);
  }
  void SetGroupName(CommandNode node, const std::string& name) override {
    Record("group name " + CaptionOf(node) + " -> " + name);
    ObjectOf(node)->SetName(name);
    m_nodes[node].caption = name;
  }
  void RemoveBranch(CommandNode node) override {
    Record("remove branch " + CaptionOf(node));
    Remove(node);
  }
  // The node keeps its id and its own children; only its place changes, to the end of the
  // destination's list. For the root as destination the line ends after "to ", since node 0 has no
  // caption.
  CommandNode MoveNode(CommandNode node, CommandNode destination) override {
    Record("move " + CaptionOf(node) + " to " + CaptionOf(destination));
    for (auto& [parent, entry] : m_nodes) std::erase(entry.children, node);
    m_nodes[destination].children.push_back(node);
    return node;
  }

  // Every question and dialog: recorded, then answered from the answers
  // below.
  bool Ask(CommandDialogRequest& request) override {
    // The overload is chosen by the type held in the variant, so a new kind of request needs an
    // Answer of its own to compile. `auto&` lets the answer be written into the caller's request.
    return std::visit([this](auto& asked) { return Answer(asked); }, request);
  }
  bool OpenFolder(const std::string& path, std::string* /*errorText*/) override {
    Record("open " + path);
    return true;
  }
  bool IsKeyDown(CommandKey key) const override {
    // Any key other than Control and Shift is answered with the state of Alt.
    return key == CommandKey::Control ? control : key == CommandKey::Shift ? shift : alt;
  }
  void RunCommand(int command, CommandNode node) override {
    Record("command " + std::to_string(command) + " on " + CaptionOf(node));
  }
  void ShowSelectionAgain(CommandNode node) override { Record("show again " + CaptionOf(node)); }
  void SaveTabs(CommandNode node) override { Record("save tabs " + CaptionOf(node)); }
  void ReloadTabs(CommandNode node) override { Record("reload tabs " + CaptionOf(node)); }
  // Gives back refusedTabs as it stands; an empty text means that nothing was refused.
  std::string CheckTabs() override {
    Record("check tabs");
    return refusedTabs;
  }
  void OpenRemoteSession(CommandNode node, RemoteSession session) override {
    Record(std::string(session == RemoteSession::Ssh   ? "ssh "
                       : session == RemoteSession::Rdp ? "rdp "
                                                       : "ping ") +
           CaptionOf(node));
  }
  bool InstallAgent(const CAgentInstallRequest& request, const std::string& password, std::string* errorText) override {
    Record("install agent on " + request.address + " as " + request.user + " from " + request.localAgentPath);
    // The password goes into its own list, in the order of the attempts, and stays out of the
    // recorded line. Failed attempts are listed too.
    installPasswords.push_back(password);
    // A caller may pass null for errorText; the result is false all the same.
    if (!installError.empty() && errorText != nullptr) *errorText = installError;
    return installError.empty();
  }
  void ScanAddress(std::uint32_t address, const std::string& ports) override {
    char text[16] = "";
    inet_ntop(AF_INET, &address, text, sizeof text);
    Record(std::string("scan ") + text + ":" + ports);
  }
  // Bodies posted from a worker wait here until the test runs them (the
  // window's thread).
  Poster MakePoster() override {
    // The poster captures `this`, so the window must outlive every worker that holds one.
    return [this](std::function<void()> body) {
      std::lock_guard<std::mutex> hold(m_postLock);
      m_posted.push_back(std::move(body));
      m_postArrived.notify_all();
    };
  }
  // Waits until a worker posted at least `count` bodies (false when none
  // came within a minute: the test fails then, it never sleeps a set time).
  bool WaitForPosted(int count = 1) {
    std::unique_lock<std::mutex> hold(m_postLock);
    // The count is of bodies waiting now, not of all ever posted, since RunPosted empties the
    // queue. Bodies that arrived before this call count as well, because the condition is checked
    // before the first wait.
    return m_postArrived.wait_for(hold, std::chrono::minutes(1),
                                  [&] { return static_cast<int>(m_posted.size()) >= count; });
  }
  // The node and its branch taken out, as a reload or a removal would.
  void Remove(CommandNode node) {
    auto it = m_nodes.find(node);
    if (it == m_nodes.end()) return;
    // A copy is needed: each recursive call erases its child from all child lists, including the
    // one that would be iterated here.
    const std::vector<CommandNode> children = it->second.children;
    for (CommandNode child : children) Remove(child);
    // Takes the node out of its parent's list before its entry goes, so no list keeps an id
    // without a node.
    for (auto& [parent, entry] : m_nodes) std::erase(entry.children, node);
    m_nodes.erase(node);
  }
  // Runs the posted bodies; how many ran.
  int RunPosted() {
    std::vector<std::function<void()>> bodies;
    {
      std::lock_guard<std::mutex> hold(m_postLock);
      // The queue is emptied under the lock, but the bodies run without it. A body that posts
      // again would otherwise block on the mutex its own thread holds. What it posts waits for the
      // next RunPosted and is not in the returned count.
      bodies.swap(m_posted);
    }
    for (auto& body : bodies) body();
    return static_cast<int>(bodies.size());
  }
  int PostedCount() {
    std::lock_guard<std::mutex> hold(m_postLock);
    return static_cast<int>(m_posted.size());
  }
  void ShowUsbDevices(const CStringArray& devices) override { Record("usb devices " + std::to_string(devices.size())); }
  void WakeUpVirtualTerminal(CommandNode node) override { Record("wake virtual " + CaptionOf(node)); }
  // Only recorded, with the number of entries; the nodes of this window stay as they were.
  void ReplaceFleet(const CTerminalList& list, const std::string& path) override {
    Record("replace fleet from " + path + " with " + std::to_string(list.entries.size()) + " terminal(s)");
  }
  void OpenLogFiles(bool tail) override { Record(tail ? "log files followed" : "log files opened"); }
  void FollowPackageRun(std::shared_ptr<CGroupActionProgress> progress, const std::string& what) override {
    Record("follow " + what);
    packageRuns.push_back(std::move(progress));
  }
  void SetExpertMode(bool on) override {
    Record(on ? "expert mode on" : "expert mode off");
    // Expert mode and administrator are one flag here, so IsAdministrator follows the switch from
    // now on.
    administrator = on;
  }
  std::string ProgramFile() const override { return "/opt/harbix/Harbix"; }
  bool StartProgram(const std::vector<std::string>& argv, std::string* errorText) override {
    std::string line = "start";
    // Words are joined by single spaces without quotes, so an argument containing a space looks
    // like two in the recorded line.
    for (const std::string& word : argv) line += " " + word;
    Record(line);
    if (!startError.empty() && errorText != nullptr) *errorText = startError;
    return startError.empty();
  }
  // Built anew on each call around the current `session`, so a session the test puts in applies
  // from the next call on.
  CFleetServer FleetServer() override { return CFleetServer(session, nullptr); }
  void ReportServerFailure(const std::string& text) override { Record("server failure: " + text); }
  void ReloadFleetTree() override { Record("reload tree"); }
  void RemoveTemplateNode(CommandNode node) override { Record("remove node " + CaptionOf(node)); }
  void AttachToHost(CConfigurationTerminal& terminal) override {
    // A terminal that already has its workers is left with them; only one without is attached to
    // the shared test host.
    if (terminal.GetOperationWorkers() == nullptr) ops_test::SharedTestHost().Attach(terminal);
  }
  IOperationServices* OperationServices() override { return &ops_test::SharedTestHost().Host(); }
  OperationWindowId WindowId() const override { return {}; }
  // The same reporter each time, so the failures of successive actions add up in Failures().
  std::shared_ptr<IGroupActionReporter> GroupFailureReporter() override { return m_reporter; }
  CommandNode AddTemplateNode(std::unique_ptr<CConfigurationTemplate> templ, CommandNode group) override {
    Record("add template " + templ->GetName() + " (" + templ->GetIdText() + ") under " + CaptionOf(group));
    return Add(CommandNodeKind::Template, std::move(templ), group);
  }
  void ShowProgressTip(const std::string& text) override { Record("tip " + text); }
  void HideProgressTip() override { Record("tip hidden"); }

  // ---- what the handlers asked ----
  std::vector<std::string> calls;
  std::vector<std::string> edited;      // the texts the edit dialog was given
  std::vector<std::string> shownTexts;  // the texts of the text dialog
  std::vector<std::string> installPasswords;
  std::vector<std::shared_ptr<CGroupActionProgress>> packageRuns;
  std::vector<CGroupActionFailure> Failures() const {
    // The reporter can be called from other threads, hence the lock and a copy as the result.
    std::lock_guard<std::mutex> hold(m_reporter->lock);
    return m_reporter->failures;
  }

  // ---- the answers (none left: Cancel, No) ----
  std::deque<bool> confirmAnswers;
  // Each pair is OK or Cancel and the text entered; the text is ignored on Cancel. Every dialog
  // takes one pair from the front. fileAnswers serves both CommandFileRequest and
  // CommandOpenFileRequest, so its pairs must be in the order in which the dialogs come.
  std::deque<std::pair<bool, std::string>> messageAnswers, editAnswers, folderAnswers, fileAnswers, textAnswers,
      passwordAnswers;
  // What each password dialog opened with.
  std::vector<std::string> passwordsShown;
  // Unlike the queues, a single answer such as this is not used up: every later chooser gets it
  // until the test changes it.
  CommandNode chooserAnswer = 0;  // 0: Cancel
  std::optional<CPackageFilter> packageFilter;
  // The address and whether the installation is forced.
  std::optional<std::pair<std::string, bool>> packageAddress;
  std::optional<std::pair<CAgentInstallRequest, std::string>> agentAnswer;
  std::optional<CommandTemplateChoice> templateChoice;              // none: Cancel
  std::optional<CommandGroupsTemplateChoice> groupsTemplateChoice;  // none: Cancel
  std::string installError;                                         // empty: the installation succeeds
  std::deque<std::optional<CGroupProperties>> groupAnswers;         // nullopt: Cancel
  std::vector<CGroupProperties> groupDialogs;                       // what each group dialog showed
  CommandNode groupChoice = 0;                                      // 0: Cancel
  std::optional<std::vector<CChosenGroup>> groupsChoice;            // none: Cancel
  std::string startError;                                           // empty: a program starts
  std::string refusedTabs;                                          // empty: the pages hold nothing refused
  CommandNode defaultGroup = 0;
  CommandNode selected = 0;
  std::set<CommandNode> busyNodes;
  bool control = false, shift = false, alt = false;
  bool clientServer = false;
  bool administrator = false;
  bool recordRefreshes = false;
  // The session of the fleet-server calls (the test points it at a
  // stand-in and logs in).
  std::shared_ptr<CRestSession> session = std::make_shared<CRestSession>();
  // Runs while a message or edit dialog or an HTML question is open (what
  // happens meanwhile).
  std::function<void()> whileDialogOpen;
  // The namespaces chooser's answer: given the terminal's configuration and
  // file entries, it leaves the chosen ones (empty: Cancel).
  std::function<void(CConfigTreeItem& tree, CStringArray& files)> namespacesAnswer;

 private:
  // The caption is kept apart from the object's name, so the two can differ, and a node may have
  // no object at all.
  struct Node {
    CommandNodeKind kind = CommandNodeKind::None;
    std::unique_ptr<CConfigurationObject> object;
    std::string caption;
    std::vector<CommandNode> children;
  };
  // Carries its own lock and list rather than using the window's, because it is handed out as a
  // shared pointer and may be held longer than the window lives.
  struct Reporter : IGroupActionReporter {
    void TerminalFailed(const CGroupActionFailure& failure) override {
      std::lock_guard<std::mutex> hold(lock);
      failures.push_back(failure);
    }
    std::mutex lock;
    std::vector<CGroupActionFailure> failures;
  };

  // ---- the answers of Ask, one per request ----
  bool Answer(CommandConfirmRequest& r) {
    // "[No]" marks a plain question whose default button is No. A warning never gets the mark,
    // even if its defaultNo is set.
    Record((r.warning ? "warning " : "confirm ") + r.caption + ": " + r.text +
           (r.defaultNo && !r.warning ? " [No]" : ""));
    return Next(confirmAnswers);
  }
  // A box has nothing to decide, so it takes no answer from any queue.
  bool Answer(CommandTellRequest& r) {
    Record("box " + r.caption + ": " + r.text);
    return true;
  }
  bool Answer(CommandHtmlQuestionRequest& r) {
    Record("html question " + r.caption + ": " + r.html);
    // Runs after the recording and before the answer is taken, so it may still queue the answer or
    // change the fleet. The answer comes from the queue shared with the plain confirmations.
    if (whileDialogOpen) whileDialogOpen();
    return Next(confirmAnswers);
  }
  bool Answer(CommandTextRequest& r) {
    Record("text dialog " + r.caption + " / " + r.prompt + " [" + r.text + "]");
    // Calls the two-argument overload at the end of the class; on Cancel r.text keeps what the
    // handler put in.
    return Answer(textAnswers, r.text);
  }
  bool Answer(CommandPasswordRequest& r) {
    Record("password dialog " + r.caption);
    // Saved first, because the answer overwrites r.password.
    passwordsShown.push_back(r.password);
    return Answer(passwordAnswers, r.password);
  }
  bool Answer(CommandFileRequest& r) {
    Record(std::string(r.open ? "open" : "save") + " dialog " + r.filter + " ." + r.extension + " in " + r.folder +
           " as " + r.fileName);
    return Answer(fileAnswers, r.path);
  }
  bool Answer(CommandOpenFileRequest& r) {
    Record("file dialog " + r.filter);
    return Answer(fileAnswers, r.path);
  }
  bool Answer(CommandFolderRequest& r) {
    Record("folder dialog " + r.title + " in " + r.folder);
    return Answer(folderAnswers, r.folder);
  }
  bool Answer(CommandTerminalChoice& r) {
    std::string line = "terminal chooser";
    for (CommandNode node : r.nodes) line += " " + CaptionOf(node);
    Record(line);
    // The prepared node is returned without checking that it is among those offered; the recorded
    // line shows which were.
    if (chooserAnswer == 0) return false;
    r.chosen = chooserAnswer;
    return true;
  }
  bool Answer(CommandPackageFilterRequest& r) {
    Record("package filter " + CaptionOf(r.group));
    if (!packageFilter) return false;
    r.filter = *packageFilter;
    return true;
  }
  bool Answer(CommandPackageAddressRequest& r) {
    Record("package address dialog [" + r.uri + "]" + (r.force ? " forced" : ""));
    if (!packageAddress) return false;
    r.uri = packageAddress->first;
    r.force = packageAddress->second;
    return true;
  }
  bool Answer(CommandAgentRequest& r) {
    Record("agent dialog " + r.request.address + " " + r.request.user + " " + r.request.folder);
    if (!agentAnswer) return false;
    r.request = agentAnswer->first;
    r.password = agentAnswer->second;
    return true;
  }
  bool Answer(CommandMessageRequest& r) {
    Record("message dialog");
    if (whileDialogOpen) whileDialogOpen();
    return Answer(messageAnswers, r.text);
  }
  bool Answer(CommandEditRequest& r) {
    Record("edit dialog " + r.caption);
    if (whileDialogOpen) whileDialogOpen();
    // Keeps the text the dialog opened with, before the answer replaces it.
    edited.push_back(r.text);
    return Answer(editAnswers, r.text);
  }
  bool Answer(CommandTextShown& r) {
    Record("text dialog " + r.caption + " / " + r.heading);
    shownTexts.push_back(r.text);
    return true;
  }
  bool Answer(CommandNamespacesRequest& r) {
    Record("namespaces chooser " + r.terminal->GetName());
    if (!namespacesAnswer) return false;
    // The chooser starts from copies of all the terminal's entries, and the test's function strips
    // them down to the chosen ones. Whatever it leaves, even nothing, counts as OK; only an unset
    // function means Cancel.
    r.tree->Copy(r.terminal->GetConfigTree());
    *r.files = r.terminal->m_filePermissions;
    namespacesAnswer(*r.tree, *r.files);
    return true;
  }
  bool Answer(CGroupProperties& properties) {
    Record("group dialog [" + properties.name + "]" + (properties.clientServer ? " client-server" : "") +
           (properties.nameReadOnly ? " name fixed" : ""));
    // A copy of what the handler offered, taken before the answer replaces it.
    groupDialogs.push_back(properties);
    if (groupAnswers.empty()) return false;
    // Copied, since pop_front destroys the element. A nullopt entry is used up like any other, so
    // a Cancel can stand between two answers.
    const std::optional<CGroupProperties> answer = groupAnswers.front();
    groupAnswers.pop_front();
    if (!answer) return false;
    // Replaces the whole struct, flags included, so the test's answer must carry every field the
    // handler reads afterwards.
    properties = *answer;
    return true;
  }
  bool Answer(CommandGroupChoice& r) {
    Record("group list");
    if (groupChoice == 0) return false;
    r.chosen = groupChoice;
    return true;
  }
  bool Answer(CommandGroupsChoice& r) {
    Record("groups choice");
    if (!groupsChoice) return false;
    r.chosen = *groupsChoice;
    return true;
  }
  bool Answer(CommandTemplateChoice& r) {
    // offerSubGroups is read before the assignment below, which overwrites it along with the
    // choice.
    Record(std::string("template chooser") + (r.offerSubGroups ? " with sub-groups" : ""));
    if (!templateChoice) return false;
    r = *templateChoice;
    return true;
  }
  bool Answer(CommandGroupsTemplateChoice& r) {
    Record("groups and template chooser");
    if (!groupsTemplateChoice) return false;
    r = *groupsTemplateChoice;
    return true;
  }
  bool Answer(CommandWindowDialogRequest& r) {
    Record(std::string("window dialog ") + (r.dialog == WindowDialog::Preferences ? "preferences"
                                            : r.dialog == WindowDialog::ProxyInfo ? "proxy information"
                                            : r.dialog == WindowDialog::About     ? "about"
                                                                                  : "help"));
    return true;
  }

  // `calls` has no lock, unlike the posted bodies, so recording belongs on the test's thread;
  // workers get there through the poster.
  void Record(const std::string& line) { calls.push_back(line); }
  static bool Next(std::deque<bool>& answers) {
    // An empty queue means No, so an unexpected question declines instead of blocking the test.
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  static bool Answer(std::deque<std::pair<bool, std::string>>& answers, std::string& value) {
    if (answers.empty()) return false;
    // The binding holds a copy of the pair, which stays valid after pop_front. With {true, "abc"}
    // the value becomes "abc" and the result is true; with {false, "abc"} the value is untouched
    // and the result is false.
    const auto [ok, text] = answers.front();
    answers.pop_front();
    if (ok) value = text;
    return ok;
  }

  // Ordered by id, the order in which nodes were added. Entry 0 is the root: no object, kind None,
  // just the list of top nodes.
  std::map<CommandNode, Node> m_nodes;
  // Guards m_posted alone; the nodes, calls and answers are not covered by it.
  std::mutex m_postLock;
  std::condition_variable m_postArrived;
  std::vector<std::function<void()>> m_posted;
  CommandNode m_next = 1;
  std::shared_ptr<Reporter> m_reporter = std::make_shared<Reporter>();
};

}  // namespace commands_test
