// A main window for the command handlers without a display: a small fleet
// of nodes (kind, object, caption, children) that the test builds, every
// request of a handler recorded as one line, and the answers of its
// questions and dialogs given by the test beforehand.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/app/commands/commandwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/groupactions.h"
#include "tests/console/operations/recording_host.h"

namespace commands_test {

class CRecordingCommandWindow : public ICommandWindow {
 public:
  // Adds a node under the parent (0: the top); the window owns the object.
  CommandNode Add(CommandNodeKind kind, std::unique_ptr<CConfigurationObject> object, CommandNode parent = 0) {
    const CommandNode node = m_next++;
    Node& entry = m_nodes[node];
    entry.kind = kind;
    entry.object = std::move(object);
    entry.caption = entry.object ? entry.object->GetName() : std::string();
    if (parent != 0) m_nodes[parent].children.push_back(node);
    return node;
  }
  template <class T>
  T* Object(CommandNode node) const {
    return dynamic_cast<T*>(ObjectOf(node));
  }

  // ---- ICommandWindow ----
  CommandNodeKind KindOf(CommandNode node) const override {
    auto it = m_nodes.find(node);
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
    Record("rename " + CaptionOf(node) + " -> " + name);
    ObjectOf(node)->SetName(name);
    m_nodes[node].caption = name;
  }
  void StartRename(CommandNode node) override { Record("edit caption " + CaptionOf(node)); }
  void RefreshIcons(CommandNode /*node*/) override {}
  bool IsClientServer() const override { return clientServer; }

  bool Confirm(const std::string& text, const std::string& caption, bool defaultNo) override {
    Record("confirm " + caption + ": " + text + (defaultNo ? " [No]" : ""));
    return Next(confirmAnswers);
  }
  void Tell(const std::string& text, const std::string& caption, CommandBoxIcon /*icon*/) override {
    Record("box " + caption + ": " + text);
  }
  bool AskMessageText(std::string& text) override {
    Record("message dialog");
    if (whileDialogOpen) whileDialogOpen();
    return Answer(messageAnswers, text);
  }
  bool EditText(const std::string& caption, std::string& text) override {
    Record("edit dialog " + caption);
    if (whileDialogOpen) whileDialogOpen();
    edited.push_back(text);
    return Answer(editAnswers, text);
  }
  bool ChooseFolder(const std::string& title, std::string& folder) override {
    Record("folder dialog " + title + " in " + folder);
    return Answer(folderAnswers, folder);
  }
  bool ChooseFileToOpen(const std::string& filter, std::string& path) override {
    Record("file dialog " + filter);
    return Answer(fileAnswers, path);
  }
  void ShowText(const std::string& caption, const std::string& heading, const std::string& text) override {
    Record("text dialog " + caption + " / " + heading);
    shownTexts.push_back(text);
  }
  bool OpenFolder(const std::string& path, std::string* /*errorText*/) override {
    Record("open " + path);
    return true;
  }
  bool IsKeyDown(CommandKey key) const override { return key == CommandKey::Control ? control : false; }
  void RunCommand(int command, CommandNode node) override {
    Record("command " + std::to_string(command) + " on " + CaptionOf(node));
  }
  void SaveTabs(CommandNode node) override { Record("save tabs " + CaptionOf(node)); }
  void ReloadTabs(CommandNode node) override { Record("reload tabs " + CaptionOf(node)); }
  void AttachToHost(CConfigurationTerminal& terminal) override {
    if (terminal.GetOperationWorkers() == nullptr) ops_test::SharedTestHost().Attach(terminal);
  }
  OperationWindowId WindowId() const override { return {}; }
  std::shared_ptr<IGroupActionReporter> GroupFailureReporter() override { return m_reporter; }

  // ---- what the handlers asked ----
  std::vector<std::string> calls;
  std::vector<std::string> edited;      // the texts the edit dialog was given
  std::vector<std::string> shownTexts;  // the texts of the text dialog
  std::vector<CGroupActionFailure> Failures() const {
    std::lock_guard<std::mutex> hold(m_reporter->lock);
    return m_reporter->failures;
  }

  // ---- the answers (none left: Cancel, No) ----
  std::deque<bool> confirmAnswers;
  std::deque<std::pair<bool, std::string>> messageAnswers, editAnswers, folderAnswers, fileAnswers;
  bool control = false;
  bool clientServer = false;
  // Runs while a message or edit dialog is open (what happens meanwhile).
  std::function<void()> whileDialogOpen;

 private:
  struct Node {
    CommandNodeKind kind = CommandNodeKind::None;
    std::unique_ptr<CConfigurationObject> object;
    std::string caption;
    std::vector<CommandNode> children;
  };
  struct Reporter : IGroupActionReporter {
    void TerminalFailed(const CGroupActionFailure& failure) override {
      std::lock_guard<std::mutex> hold(lock);
      failures.push_back(failure);
    }
    std::mutex lock;
    std::vector<CGroupActionFailure> failures;
  };

  void Record(const std::string& line) { calls.push_back(line); }
  static bool Next(std::deque<bool>& answers) {
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  static bool Answer(std::deque<std::pair<bool, std::string>>& answers, std::string& value) {
    if (answers.empty()) return false;
    const auto [ok, text] = answers.front();
    answers.pop_front();
    if (ok) value = text;
    return ok;
  }

  std::map<CommandNode, Node> m_nodes;
  CommandNode m_next = 1;
  std::shared_ptr<Reporter> m_reporter = std::make_shared<Reporter>();
};

}  // namespace commands_test
