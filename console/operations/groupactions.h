// The group actions of the main window: one terminal action applied to every
// terminal of a group (load configuration, restart, shut down, message, date
// and time, wake up, SSHINFOS), and the two that only change the terminal
// objects (password authentication, host names).
//
// The window walks the group's tree items (TakesSubGroups says whether the
// action also visits sub-groups) and hands the terminals, in tree order, to
// StartGroupAction. The run keeps what a terminal refuses (TakesTerminal:
// unsent changes, already loaded, not a Linux terminal) out of its count,
// claims each other terminal at once (a busy terminal is a failure of its
// own), and runs one worker per terminal. Every worker waits for an
// operation slot (MaxConcurrentTerms, termoperations.h) before it reaches
// its terminal, so no more terminals than the slots allow are reached at
// once; the others queue. Each worker holds its terminal's claim until it
// has taken from the terminal all it reports, so a terminal is never freed
// under a worker: the window keeps a busy terminal (as it does for any
// operation).
//
// What the window gets:
//   - the progress, "n of m done", as atomic counters its timer reads
//     (CGroupActionProgress), never a window call from a worker;
//   - one failure record per terminal that failed, through the reporter it
//     gave (IGroupActionReporter). The reporter is called on the worker's
//     thread (or on the caller's, for a refused start) and must hand the
//     record to the GUI thread (CallAfter) to show its box.
// The questions of the actions (confirmation, message text, SSHINFOS value,
// password) are the window's; their answers come in as the request's
// parameters. Passwords are never written to a log.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class COperationContext;
class IOperationServices;

enum class GroupAction {
  LoadConfiguration,  // 32784
  Restart,            // 32780
  Shutdown,           // 32825
  SendMessage,        // 32783
  SetDateTime,        // 32851
  WakeUp,             // 32794
  SetSSHInfos,        // 32830
  DeployPackage,      // 32845 (packagedeploy.h)
  SetPackageURI,      // 32805 (packagedeploy.h)
};

// "load configuration", "restart", ... (log lines).
const char* GroupActionName(GroupAction action);
// The action also visits the terminals of the group's sub-groups, depth
// first at their place in the child order.
bool TakesSubGroups(GroupAction action);
// The action applies to this terminal of the group: load configuration skips
// a terminal whose configuration is loaded; restart and shut down skip one
// with unsent changes; message and SSHINFOS take Linux terminals only.
bool TakesTerminal(GroupAction action, const CConfigurationTerminal& terminal);

// The confirmation a window asks before the action: its label and whether No
// is the default answer. Label 0: no question (load configuration; message
// and SSHINFOS ask for their text instead).
struct CGroupActionQuestion {
  UINT label = 0;
  bool defaultNo = false;
};
CGroupActionQuestion GroupActionConfirmation(GroupAction action);

// The caption labels of the failure boxes.
enum : UINT { kGroupErrorCaptionLabel = 120, kGroupWarningCaptionLabel = 121 };

// One terminal that failed. `text` is the box's text (formatted with the
// terminal's configured host name, network/name without defaults, or its
// name while it has none, and the operation's error text), caption its
// caption label (120 Error, or 121 with a warning icon); `errorText` the
// operation's own error text. `hostName` is the name the text gives. `macMismatch`: a configuration read found
// another machine at the address (the window then looks for the terminal
// that took it).
struct CGroupActionFailure {
  GroupAction action = GroupAction::Restart;
  std::string terminalName;
  std::string hostName;
  std::string text;
  UINT captionLabel = kGroupErrorCaptionLabel;
  std::string errorText;
  bool macMismatch = false;
};

class IGroupActionReporter {
 public:
  virtual ~IGroupActionReporter() = default;
  // Once per failed terminal; see the top of this file for the thread.
  virtual void TerminalFailed(const CGroupActionFailure& failure) = 0;
};

// "n of m done" of one group action. Written by the workers, read by any
// thread.
class CGroupActionProgress {
 public:
  explicit CGroupActionProgress(GroupAction action) : m_action(action) {}
  GroupAction Action() const { return m_action; }
  // Terminals the action applies to (m).
  int Total() const { return m_total.load(); }
  // Terminals whose action ended, succeeded or failed (n).
  int Done() const { return m_done.load(); }
  int Failed() const { return m_failed.load(); }
  int Succeeded() const { return Done() - Failed(); }
  // Terminals reached now (their worker holds an operation slot).
  int Running() const { return m_running.load(); }
  // The most terminals reached at once during the run.
  int MostRunning() const { return m_mostRunning.load(); }
  bool IsFinished() const { return Done() >= Total(); }
  // "%d of %d done" (the terminals it succeeded on), followed by
  // ", %d failed" when it failed on some: a failed terminal is never counted
  // as done.
  std::string Text() const;
  // Blocks (off the CPU) until the run ended or the time ran out; true when
  // it ended.
  bool WaitFinished(std::chrono::milliseconds timeout) const;

  // ---- told by the run ----
  void SetTotal(int total) { m_total.store(total); }
  void TerminalReached();
  void TerminalLeft();
  void TerminalDone(bool failed);

 private:
  GroupAction m_action;
  std::atomic<int> m_total{0};
  std::atomic<int> m_done{0};
  std::atomic<int> m_failed{0};
  std::atomic<int> m_running{0};
  std::atomic<int> m_mostRunning{0};
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
};

// What the user answered before the action.
struct CGroupActionRequest {
  GroupAction action = GroupAction::Restart;
  // SendMessage: the text sent to every terminal.
  std::string message;
  // SetSSHInfos: the value written to "/config/sshinfos" of every terminal
  // (its SSHINFOS text once it arrived).
  std::string sshInfos;
  // DeployPackage: the local file, its name on the terminal, the terminal's
  // folder and the command run after the upload (empty: none).
  std::string packageFile{};
  std::string packageName{};
  std::string packageFolder{};
  std::string packageCommand{};
  // SetPackageURI: the package update address and the force flag.
  std::string packageURI{};
  bool forceUpdate = false;
  // DeployPackage, SetPackageURI: the step run on each Linux terminal, on
  // its operation's context (packagedeploy.h sets it); false with `error`.
  std::function<bool(COperationContext& context, CConfigurationTerminalLinux& terminal,
                     const CGroupActionRequest& request, std::string& error)>
      packageStep{};
};

// Starts the action on the terminals that it applies to (TakesTerminal),
// in the given order. Refused starts (busy terminal, no thread, no SSHINFOS
// file) are reported before it returns. The terminals must stay alive while
// they are claimed (busy or queued), as for every operation. The progress
// lives as long as anyone holds it; the run ends on its own. Each terminal's
// worker makes the context of its operation on `services` (null: none).
std::shared_ptr<CGroupActionProgress> StartGroupAction(IOperationServices* services, const CGroupActionRequest& request,
                                                       const std::vector<CConfigurationTerminal*>& terminals,
                                                       std::shared_ptr<IGroupActionReporter> reporter);

// ---- SSHINFOS file ----

// Writes the text as one line ending in CR LF into a file "sshinfos" of a
// folder of its own, made for this call (0700) in the console's private work
// folder; the file is created afresh (0600, never through a link). So two
// commands never share a file: what a queued terminal receives is the text
// of its own command. The caller removes it with RemoveSSHInfosFile once
// every upload ended. False with "Unable to create file '%s' (%s)" (path,
// system text).
bool WriteSSHInfosFile(const std::string& text, std::string& path, std::string* errorText);
// Removes the file and its folder (only a folder WriteSSHInfosFile made).
void RemoveSSHInfosFile(const std::string& path);
// The single-terminal SSHINFOS command: writes the file, uploads it to the
// Linux terminal as "/config/sshinfos" (claiming the terminal and taking an
// operation slot, on a worker) and, once it arrived, sets the terminal's
// SSHINFOS text. Like StartGroupAction with one terminal.
std::shared_ptr<CGroupActionProgress> StartSendSSHInfos(IOperationServices* services, CConfigurationTerminal& terminal,
                                                        const std::string& text,
                                                        std::shared_ptr<IGroupActionReporter> reporter);

// ---- actions on the objects only ----

// Password authentication of a group's Linux terminals (Windows terminals
// untouched): the use-password flag becomes `usePassword`; with it set, the
// root password becomes `password` (which may be empty); without it, the
// stored passwords stay. Returns the count of terminals changed. Logs the
// count only, never the password.
int SetGroupPasswordAuthentication(const std::vector<CConfigurationTerminal*>& terminals, bool usePassword,
                                   const std::string& password);

// The host names of a group (sub-groups included, the window's walk): for
// every terminal whose configured host name (network/name, without
// defaults) is not empty and differs from its name (case counts), the new
// name. The window renames the tree item (SetTerminalName) and, in
// standalone mode, sets the terminal's modified mark.
struct CHostNameChange {
  CConfigurationTerminal* terminal = nullptr;
  std::string newName;
};
std::vector<CHostNameChange> CollectHostNameChanges(const std::vector<CConfigurationTerminal*>& terminals);
// The configured host name (network/name without defaults; empty when
// missing).
std::string GetConfiguredHostName(const CConfigurationTerminal& terminal);
// The configured host name, read while the terminal is claimed; false (and
// a warning logged) when another operation holds the terminal. Terminals
// that are busy are left out of CollectHostNameChanges the same way.
bool ReadConfiguredHostName(CConfigurationTerminal& terminal, std::string& hostName);
