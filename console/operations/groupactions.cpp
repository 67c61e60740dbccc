/*
 * Carries out one action on a set of terminals and reports every failure as it happens.
 * StartGroupAction makes a CGroupRun, writes the SSHINFOS file when that action needs one, and
 * passes on to StartRun, which filters the terminals, claims them one by one and starts a worker
 * for each; a wake-up is sent directly from the starter's loop instead. A worker goes through
 * RunTerminal, which opens the terminal's session, lets RunStep pick the step and turns a bad
 * StepResult into a failure for the reporter. The shared CGroupActionProgress counts the ends, so
 * a caller can poll it or wait on it. A terminal's configuration and state are touched only
 * between its claim and its release. The end of the code handles the SSHINFOS file itself, group
 * password settings and host name comparison, none of which starts a worker.
 */
#include "console/operations/groupactions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/labeltext.h"
#include "commonlib/workdir.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/terminallog.h"
#include "console/model/termoperations.h"
#include "console/operations/agentclient.h"
#include "console/operations/agentoperations.h"
#include "console/operations/operationcontext.h"
#include "console/operations/privatefile.h"
#include "console/operations/termactions.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconfig.h"
#include "console/operations/termfiles.h"
#include "console/operations/termsession.h"
#include "console/operations/wakeonlan.h"
#include "logging/logfactory.h"

namespace {

// Used both to create the local file and as the check RemoveSSHInfosFile() makes before deleting,
// so the two must stay the same or the files are left behind.
constexpr const char* kSSHInfosName = "sshinfos";
constexpr const char* kSSHInfosTerminalPath = "/config/sshinfos";

CLogger* Log() { return TerminalOperationsLogger(); }
bool LogsAt(int level) { return LogEnabled(Log(), level); }

bool IsLinux(const CConfigurationTerminal& terminal) { return terminal.GetType() == CONFIG_TYPE_TERMINAL_LINUX; }

// The text of the failure box of an action, naming the terminal and giving
// the operation's error text (the reason the log has); the caption label
// beside it.
std::pair<std::string, UINT> FailureText(GroupAction action, const std::string& shownName, const std::string& error) {
  const char* name = shownName.c_str();
  const char* reason = error.c_str();
  switch (action) {
    case GroupAction::LoadConfiguration:
      return {StrFormat("An error has occured while loading terminal configuration '%s' (%s)", name, reason),
              kGroupErrorCaptionLabel};
    case GroupAction::Restart:
    case GroupAction::Shutdown:
      return {StrFormat("Error while executing command on terminal '%s' (%s)", name, reason),
              kGroupWarningCaptionLabel};
    case GroupAction::SendMessage:
      return {StrFormat("An error occured while sending message to terminal '%s' (%s)", name, reason),
              kGroupErrorCaptionLabel};
    case GroupAction::SetDateTime:
      return {StrFormat("Error while sending date/hour on terminal '%s' (%s)", name, reason),
              kGroupWarningCaptionLabel};
    case GroupAction::WakeUp:
      return {StrFormat("An error has occured while sending WOL command to terminal '%s' (%s)", name, reason),
              kGroupErrorCaptionLabel};
    // The reason stands alone here, without the terminal's name, as it does in the failures
    // StartGroupAction() and StartSendSSHInfos() fill in themselves.
    case GroupAction::SetSSHInfos: return {error, kGroupErrorCaptionLabel};
    case GroupAction::DeployPackage:
      return {StrFormat("Error while sending package to terminal '%s' (%s)", name, reason), kGroupErrorCaptionLabel};
    case GroupAction::SetPackageURI:
      return {StrFormat("Error while setting packages update URL on terminal '%s' (%s)", name, reason),
              kGroupErrorCaptionLabel};
  }
  // Reached only with a value outside the enumerators above; the plain reason is still shown then.
  return {error, kGroupErrorCaptionLabel};
}

// How a failure box names a terminal: by its configured host name, or by
// its name as the tree shows it while no host name is known (a terminal
// never read has none).
std::string ShownTerminalName(const CConfigurationTerminal& terminal) {
  // Reads the configuration tree, so the caller must hold the terminal's claim. StartRun() falls
  // back to GetName() when it could not claim.
  std::string hostName = GetConfiguredHostName(terminal);
  return hostName.empty() ? terminal.GetName() : hostName;
}

// What one terminal's step left.
struct StepResult {
  // Starts as a success: a step has only to clear it on failure, and an empty `return {}` means
  // that all went well.
  bool ok = true;
  std::string error;
  // The lower-level reason behind `error`. MakeFailure() joins the two unless `error` already
  // contains it.
  std::string detail;
  // Set only by a failed configuration read of a Linux terminal, and carried through to the
  // reporter.
  bool macMismatch = false;
};

StepResult Failed(std::string error, std::string detail = {}) {
  StepResult r;
  r.ok = false;
  r.error = std::move(error);
  r.detail = std::move(detail);
  return r;
}

// A power command on a Linux terminal: a connection that ends without the
// command's exit status is the terminal going down, not a failure. The
// terminal's state is gone afterwards, as after every restart.
StepResult PowerLinux(COperationContext& context, CConfigurationTerminal& terminal, const char* command) {
  terminal.m_operationArgument = 0;
  StepResult r;
  if (!ExecuteTerminalCommand(context, terminal, r.error, r.detail, command)) {
    // Judged from the command and the detail text the failed call has just left, so r.detail must
    // not be changed before this.
    if (PowerCommandWentDown(command, r.detail)) {
      // The whole result is replaced, not just `ok`, so that no error text of the broken
      // connection stays in a success.
      r = StepResult();
    } else {
      r.ok = false;
    }
  }
  terminal.ResetStatus();
  return r;
}

// Talks to the terminal's agent over a connection of its own, which is why it takes no operation
// context, unlike the Linux steps.
StepResult PowerWindows(CConfigurationTerminal& terminal, bool restart) {
  terminal.m_operationArgument = 0;
  const std::string address = terminal.GetAddressAndPort();
  CSockWinAgent agent;
  if (!agent.Open(address)) return Failed("Unable to establish SSL connection", agent.GetLastErrorText());
  const BOOL ok = restart ? agent.PostSystemReboot(0xFFFFFFFFu) : agent.PostSystemShutdown(0xFFFFFFFFu);
  StepResult r;
  if (!ok) r = Failed(restart ? "Unable to reboot terminal" : "Unable to shutdown terminal", agent.GetLastErrorText());
  agent.Close();
  // The known state is dropped only once the agent has accepted the command; after a refusal the
  // terminal is still up and its state is kept.
  if (r.ok) terminal.ResetStatus();
  return r;
}

// The message goes over in a file and the command is built from the button's text alone, so the
// user's text never has to be quoted for a command line. The local copy lies in the terminal's own
// folder, which StartRun() made before the worker started.
StepResult SendMessageLinux(COperationContext& context, CConfigurationTerminal& terminal, const std::string& message) {
  const std::string local = MakePath(terminal.GetTerminalDir(), "xmessage.txt");
  std::string error;
  if (!WritePrivateFile(local, message, false, error))
    return Failed(StrFormat("Unable to create message file '%s' (%s)", local.c_str(), error.c_str()));
  if (!PutTerminalFilesWithDetail(context, terminal, &error, {local}, {kTextMessageTerminalPath})) return Failed(error);
  StepResult r;
  if (!ExecuteTerminalCommand(context, terminal, r.error, r.detail,
                              BuildTextMessageCommand(TextMessageButtonText()).c_str()))
    r.ok = false;
  return r;
}

StepResult SetDateTimeOn(COperationContext& context, CConfigurationTerminal& terminal) {
  if (!IsLinux(terminal)) {
    std::string error;
    if (SetWindowsDateTime(terminal, &error)) return {};
    return Failed(error);
  }
  // The time is read here in the worker, after the wait for a slot; taken when the action was
  // started, it would be late by that wait.
  CDateTimeEx now;
  now.SetNowUtc();
  StepResult r;
  const std::string command = BuildSetDateTimeCommand(now, terminal.m_osMajor);
  if (!ExecuteTerminalCommand(context, terminal, r.error, r.detail, command.c_str())) r.ok = false;
  return r;
}

StepResult LoadConfiguration(COperationContext& context, CConfigurationTerminal& terminal) {
  StepResult r;
  if (IsLinux(terminal)) {
    // Cleared first, so that a mismatch left by an earlier read is not taken for the cause of this
    // failure.
    terminal.m_macMismatch = 0;
    if (!GetTerminalConfig(context, terminal, 0, &r.error)) {
      r.ok = false;
      r.macMismatch = terminal.m_macMismatch != 0;
    }
  } else if (!GetWinTerminalConfig(terminal, r.error, r.detail)) {
    r.ok = false;
  }
  return r;
}

// The local file is shared by all workers of the run, so this step must only read it; ~CGroupRun()
// removes it.
StepResult SendSSHInfos(COperationContext& context, CConfigurationTerminal& terminal, const std::string& file,
                        const std::string& text) {
  if (!IsLinux(terminal)) return Failed("Not a linux terminal");
  StepResult r;
  if (!PutTerminalFilesWithDetail(context, terminal, &r.error, {file}, {kSSHInfosTerminalPath})) {
    r.ok = false;
    return r;
  }
  // Stored only after the upload succeeded, so a failed send leaves the object's earlier text. It
  // is kept without the line end that WriteSSHInfosFile() adds to the file.
  terminal.m_sshInfos = text;
  return r;
}

// One group action under way. The workers hold it; the last one to end
// removes the SSHINFOS file of the run.
struct CGroupRun {
  // Not owned: the services must outlive the workers, which go on after StartGroupAction() has
  // returned.
  IOperationServices* services = nullptr;
  CGroupActionRequest request;
  std::shared_ptr<IGroupActionReporter> reporter;
  // Shared with the caller, who may go on reading it after the run itself is gone.
  std::shared_ptr<CGroupActionProgress> progress;
  // Stays empty for the other actions and when writing the file failed; the destructor then
  // removes nothing.
  std::string sshInfosFile;

  // Runs on whichever thread drops the last reference: a worker, or the starter when no worker was
  // started or all ended before it.
  ~CGroupRun() {
    if (!sshInfosFile.empty()) RemoveSSHInfosFile(sshInfosFile);
  }

  // Called from the workers and from the starter's thread, so the reporter must cope with calls
  // from several threads at once.
  void Report(const CGroupActionFailure& failure) const {
    if (LogsAt(LOG_LEVEL_ERROR))
      Log()->ErrorFormat("Group %s: '%s' failed (%s)", GroupActionName(request.action), failure.terminalName.c_str(),
                         failure.errorText.c_str());
    if (reporter) reporter->TerminalFailed(failure);
  }

  // Takes the names as strings instead of the terminal, because RunTerminal() calls it after the
  // terminal has been given back.
  CGroupActionFailure MakeFailure(const std::string& name, const std::string& hostName, const StepResult& r) const {
    CGroupActionFailure failure;
    failure.action = request.action;
    failure.terminalName = name;
    failure.hostName = hostName;
    // With error "Unable to reboot terminal" and detail "timed out" the text becomes "Unable to
    // reboot terminal - timed out". When the error already includes "timed out", it is used as it
    // is, so the reason is not shown twice.
    failure.errorText = r.detail.empty() || r.error.find(r.detail) != std::string::npos
                            ? r.error
                            : StrFormat("%s - %s", r.error.c_str(), r.detail.c_str());
    auto [text, caption] = FailureText(request.action, hostName, failure.errorText);
    failure.text = std::move(text);
    failure.captionLabel = caption;
    failure.macMismatch = r.macMismatch;
    return failure;
  }

  StepResult RunStep(COperationContext& context, CConfigurationTerminal& terminal) const {
    const bool linuxTerminal = IsLinux(terminal);
    switch (request.action) {
      case GroupAction::LoadConfiguration: return LoadConfiguration(context, terminal);
      case GroupAction::Restart:
        return linuxTerminal ? PowerLinux(context, terminal, "reboot") : PowerWindows(terminal, true);
      case GroupAction::Shutdown:
        return linuxTerminal ? PowerLinux(context, terminal, "poweroff") : PowerWindows(terminal, false);
      case GroupAction::SendMessage: return SendMessageLinux(context, terminal, request.message);
      case GroupAction::SetDateTime: return SetDateTimeOn(context, terminal);
      case GroupAction::SetSSHInfos: return SendSSHInfos(context, terminal, sshInfosFile, request.sshInfos);
      case GroupAction::DeployPackage:
      case GroupAction::SetPackageURI: {
        auto* packageTerminal = dynamic_cast<CConfigurationTerminalLinux*>(&terminal);
        if (packageTerminal == nullptr) return Failed("Not a linux terminal");
        // Without a step function the case leaves the switch and ends in the failure below, so the
        // terminal is not counted as done.
        if (!request.packageStep) break;
        StepResult r;
        r.ok = request.packageStep(context, *packageTerminal, request, r.error);
        return r;
      }
      // StartRun() sends the wake-up itself and starts no worker for it, so this case is not met
      // in a run.
      case GroupAction::WakeUp: break;
    }
    return Failed("unknown group action");
  }
};

// The worker of one claimed terminal: waits for a slot, runs the step on one
// connection, records a failure on the terminal, takes the texts it reports
// and only then gives the terminal back.
void RunTerminal(const std::shared_ptr<CGroupRun>& run, CConfigurationTerminal& terminal, const std::string& hostName) {
  if (run->request.action == GroupAction::LoadConfiguration) {
    // A read starts from an empty state (the claim stays).
    terminal.ResetStatus();
  }
  terminal.BeginOperation();
  // Counted after BeginOperation(), so terminals still waiting for a slot do not show as running.
  run->progress->TerminalReached();
  // Clears the error of an earlier operation; otherwise the GetErrorDetail() below could add an
  // old reason to this failure.
  terminal.SetError(nullptr);
  StepResult result;
  {
    // This terminal's operation: its own context, its one connection.
    COperationContext context(run->services);
    // Declared after the context and so destroyed before it. Both are gone at the end of this
    // block, before EndOperation() lets another operation have the terminal.
    CTerminalSession session(context, terminal);
    result = run->RunStep(context, terminal);
  }
  if (!result.ok) {
    terminal.SetError(result.error.c_str(), result.detail.empty() ? nullptr : result.detail.c_str());
    // The reason a step left on the terminal itself (the connection's, say),
    // which the error's log line shows, goes into the failure's text too.
    if (result.detail.empty()) result.detail = terminal.GetErrorDetail();
  }
  // Copied while the terminal is still this worker's, for the report made after the release.
  const std::string name = terminal.GetName();
  // Taken off the count before EndOperation(): the other way round, the next worker could be
  // counted along with this one and push the highest count above the real number of slots.
  run->progress->TerminalLeft();
  terminal.EndOperation();
  // The terminal is not touched after this point.
  if (!result.ok) run->Report(run->MakeFailure(name, hostName, result));
  // Comes after Report(), so once WaitFinished() returns true every failure has reached the
  // reporter. The run and its SSHINFOS file may exist for a moment longer.
  run->progress->TerminalDone(!result.ok);
}

// Returns as soon as the workers are started, without waiting for them. The terminals are held by
// plain pointers, so they must stay alive until their workers have ended.
std::shared_ptr<CGroupActionProgress> StartRun(const std::shared_ptr<CGroupRun>& run,
                                               const std::vector<CConfigurationTerminal*>& terminals) {
  const GroupAction action = run->request.action;
  std::vector<CConfigurationTerminal*> kept;
  for (CConfigurationTerminal* terminal : terminals)
    if (terminal != nullptr && TakesTerminal(action, *terminal)) kept.push_back(terminal);
  std::shared_ptr<CGroupActionProgress> progress = run->progress;
  // Set before the first worker starts and counting only the terminals that take the action: of 10
  // passed to a configuration read with 3 already loaded, the total is 7. Each one kept must reach
  // TerminalDone() exactly once, or the action never finishes.
  progress->SetTotal(static_cast<int>(kept.size()));
  if (LogsAt(LOG_LEVEL_INFO))
    Log()->InfoFormat("Group %s on %zu terminal(s) of %zu.", GroupActionName(action), kept.size(), terminals.size());

  for (CConfigurationTerminal* terminal : kept) {
    // The configuration tree is read only while the terminal is this run's:
    // a terminal taken by another operation is named by its name.
    const bool claimed = terminal->ClaimOperation();
    const std::string hostName = claimed ? ShownTerminalName(*terminal) : terminal->GetName();
    if (action == GroupAction::WakeUp) {
      // One datagram, sent at once without a slot; a terminal taken by
      // another operation is up anyway, but gets its packet too.
      StepResult r;
      if (!WakeOnLan(*terminal, &r.error)) r.ok = false;
      const std::string name = terminal->GetName();
      // The claim only covered reading the name and sending the packet. It is cancelled only if it
      // was obtained here, since otherwise it belongs to another operation.
      if (claimed) terminal->CancelClaim();
      if (!r.ok) run->Report(run->MakeFailure(name, hostName, r));
      progress->TerminalDone(!r.ok);
      continue;
    }
    // A busy terminal fails at once and is not waited for. There is no CancelClaim() on this path,
    // because the claim is the other operation's.
    if (!claimed) {
      run->Report(
          run->MakeFailure(terminal->GetName(), hostName,
                           Failed(StrFormat("Operations are running on terminal '%s'", terminal->GetName().c_str()))));
      progress->TerminalDone(true);
      continue;
    }
    // The work folders are made here, one terminal after the other, as every
    // starter does: workers making shared parent folders at once could
    // collide.
    if (!terminal->CreateTerminalDirs()) {
      const std::string name = terminal->GetName();
      // Both texts are copied before the claim is cancelled, as the next operation may replace
      // them.
      StepResult r = Failed(terminal->GetErrorText(), terminal->GetErrorDetail());
      terminal->CancelClaim();
      run->Report(run->MakeFailure(name, hostName, r));
      progress->TerminalDone(true);
      continue;
    }
    std::string error;
    CConfigurationTerminal* worked = terminal;
    // Taken before the thread exists and ended exactly once: by the worker as its last act, or
    // below when the thread could not be started.
    const CConfigurationTerminal::WorkerHold hold = worked->WorkerStarting();
    if (!StartWorkerThread(
            [run, worked, hostName, hold] {
              // The hold is ended through a static call with the captured copy, because
              // RunTerminal() has already given the terminal back.
              RunTerminal(run, *worked, hostName);
              CConfigurationTerminal::WorkerEnded(hold);
            },
            &error)) {
      CConfigurationTerminal::WorkerEnded(hold);
      terminal->CancelClaim();
      run->Report(run->MakeFailure(terminal->GetName(), hostName, Failed(error)));
      progress->TerminalDone(true);
    }
  }
  return progress;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules of the actions

const char* GroupActionName(GroupAction action) {
  // These words go into the log lines, for example "Group restart on 5 terminal(s) of 8."
  switch (action) {
    case GroupAction::LoadConfiguration: return "load configuration";
    case GroupAction::Restart: return "restart";
    case GroupAction::Shutdown: return "shutdown";
    case GroupAction::SendMessage: return "message";
    case GroupAction::SetDateTime: return "date/time";
    case GroupAction::WakeUp: return "wake up";
    case GroupAction::SetSSHInfos: return "SSHINFOS";
    case GroupAction::DeployPackage: return "package";
    case GroupAction::SetPackageURI: return "packages update URL";
  }
  return "";
}

// Tells the caller which terminals to collect; StartGroupAction() works on the list it gets and
// does not descend into groups itself.
bool TakesSubGroups(GroupAction action) { return action == GroupAction::LoadConfiguration; }

// Terminals refused here are left out silently: they are neither in the total nor reported as
// failures.
bool TakesTerminal(GroupAction action, const CConfigurationTerminal& terminal) {
  if (!terminal.IsTerminal()) return false;
  switch (action) {
    // A configuration already loaded is not read again, since RunTerminal() resets the state
    // before a read.
    case GroupAction::LoadConfiguration: return !terminal.HasStatusBit(STATUS_BIT_CONFIG_LOADED);
    case GroupAction::Restart:
    // The power steps end in ResetStatus(), so a terminal whose configuration has changes is kept
    // out of them.
    case GroupAction::Shutdown: return !terminal.HasStatusBit(STATUS_BIT_CONFIG_CHANGED);
    case GroupAction::SendMessage:
    case GroupAction::SetSSHInfos:
    case GroupAction::DeployPackage:
    case GroupAction::SetPackageURI: return IsLinux(terminal);
    case GroupAction::SetDateTime:
    case GroupAction::WakeUp: return true;
  }
  return false;
}

CGroupActionQuestion GroupActionConfirmation(GroupAction action) {
  switch (action) {
    case GroupAction::Restart: return {229, true};
    case GroupAction::Shutdown: return {230, true};
    case GroupAction::SetDateTime: return {92, false};
    case GroupAction::WakeUp: return {231, true};
    case GroupAction::LoadConfiguration:
    case GroupAction::SendMessage:
    case GroupAction::SetSSHInfos:
    case GroupAction::DeployPackage:
    case GroupAction::SetPackageURI: break;
  }
  return {};
}

// ---------------------------------------------------------------------------
// Progress

std::string CGroupActionProgress::Text() const {
  // Read once: the workers may end a terminal in between.
  const int failed = Failed();
  // TerminalDone() raises the failed count before the done count, so a reader in between can see 1
  // failed and 0 done; the maximum keeps the difference from going negative. With 5 terminals, 3
  // ended and 1 of them failed, the text is "2 of 5 done, 1 failed".
  const int ended = std::max(Done(), failed);
  std::string text = StrFormat("%d of %d done", ended - failed, Total());
  if (failed > 0) text += StrFormat(", %d failed", failed);
  return text;
}

bool CGroupActionProgress::WaitFinished(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(m_lock);
  // The predicate is tested before the first wait, so an action already finished returns true at
  // once; false means the time ran out first.
  return m_changed.wait_for(hold, timeout, [this] { return IsFinished(); });
}

void CGroupActionProgress::TerminalReached() {
  // fetch_add() gives the value before the addition, hence the + 1. The loop then raises the
  // highest count without a lock: if this thread has 4 over a stored 3 and another stores 5 first,
  // the exchange fails, loads 5 into `most`, and the loop ends with 5 kept.
  const int now = m_running.fetch_add(1) + 1;
  int most = m_mostRunning.load();
  while (now > most && !m_mostRunning.compare_exchange_weak(most, now)) {
  }
}

void CGroupActionProgress::TerminalLeft() { m_running.fetch_sub(1); }

void CGroupActionProgress::TerminalDone(bool failed) {
  {
    // The counters are atomic, but they are changed under the lock so that a waiter cannot test
    // the old values and then miss the notification before it sleeps.
    std::lock_guard<std::mutex> hold(m_lock);
    if (failed) m_failed.fetch_add(1);
    m_done.fetch_add(1);
  }
  m_changed.notify_all();
}

// ---------------------------------------------------------------------------
// Starting

std::shared_ptr<CGroupActionProgress> StartGroupAction(IOperationServices* services, const CGroupActionRequest& request,
                                                       const std::vector<CConfigurationTerminal*>& terminals,
                                                       std::shared_ptr<IGroupActionReporter> reporter) {
  auto run = std::make_shared<CGroupRun>();
  run->services = services;
  // A copy, because the workers read the request long after the caller's own may be gone.
  run->request = request;
  run->reporter = std::move(reporter);
  run->progress = std::make_shared<CGroupActionProgress>(request.action);
  if (request.action == GroupAction::SetSSHInfos) {
    bool any = false;
    // The file is written only if at least one terminal will take it, so an action that sends
    // nothing leaves nothing on the disk.
    for (CConfigurationTerminal* t : terminals) any = any || (t && TakesTerminal(request.action, *t));
    std::string error;
    if (any && !WriteSSHInfosFile(request.sshInfos, run->sshInfosFile, &error)) {
      // Nothing is sent: every terminal of the action fails with the text.
      std::vector<CConfigurationTerminal*> kept;
      for (CConfigurationTerminal* t : terminals)
        if (t && TakesTerminal(request.action, *t)) kept.push_back(t);
      run->progress->SetTotal(static_cast<int>(kept.size()));
      CGroupActionFailure failure;
      failure.action = request.action;
      failure.text = error;
      failure.errorText = error;
      for (CConfigurationTerminal* t : kept) {
        failure.terminalName = t->GetName();
        failure.hostName = t->GetName();
        run->Report(failure);
        run->progress->TerminalDone(true);
      }
      return run->progress;
    }
  }
  return StartRun(run, terminals);
}

std::shared_ptr<CGroupActionProgress> StartSendSSHInfos(IOperationServices* services, CConfigurationTerminal& terminal,
                                                        const std::string& text,
                                                        std::shared_ptr<IGroupActionReporter> reporter) {
  CGroupActionRequest request;
  request.action = GroupAction::SetSSHInfos;
  request.sshInfos = text;
  // Answered here because the filter in StartRun() would drop such a terminal silently: the total
  // would be 0 and the user would see no failure.
  if (!IsLinux(terminal)) {
    auto progress = std::make_shared<CGroupActionProgress>(request.action);
    progress->SetTotal(1);
    CGroupActionFailure failure;
    failure.action = request.action;
    failure.terminalName = terminal.GetName();
    failure.hostName = terminal.GetName();
    failure.text = failure.errorText = "Not a linux terminal";
    if (reporter) reporter->TerminalFailed(failure);
    progress->TerminalDone(true);
    return progress;
  }
  return StartGroupAction(services, request, {&terminal}, std::move(reporter));
}

// ---------------------------------------------------------------------------
// SSHINFOS file

bool WriteSSHInfosFile(const std::string& text, std::string& path, std::string* errorText) {
  // Cleared first and set only at the very end, so an empty path after a failure tells
  // ~CGroupRun() that there is nothing to remove.
  path.clear();
  std::string error;
  if (!CreateWorkDir(&error)) {
    const std::string where = MakePath(GetWorkDir(), kSSHInfosName);
    SetAndLogErrorText(errorText, StrFormat("Unable to create file '%s' (%s)", where.c_str(), error.c_str()));
    return false;
  }
  // Each call gets a folder of its own, for example "sshinfos.a1B2c3", so actions running at the
  // same time do not overwrite each other's file while the file keeps its fixed name.
  std::string pattern = MakePath(GetWorkDir(), "sshinfos.XXXXXX");
  // mkdtemp() writes the chosen name over the X characters in place, so it needs a writable buffer
  // with a terminating zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    const std::string where = MakePath(GetWorkDir(), kSSHInfosName);
    SetAndLogErrorText(errorText, StrFormat("Unable to create file '%s' (%s)", where.c_str(), std::strerror(errno)));
    return false;
  }
  const std::string folder(buffer.data());
  const std::string file = MakePath(folder, kSSHInfosName);
  if (!WritePrivateFile(file, text + "\r\n", true, error)) {
    // The new folder would otherwise stay behind: `path` is still empty, so no later cleanup knows
    // of it.
    rmdir(folder.c_str());
    SetAndLogErrorText(errorText, StrFormat("Unable to create file '%s' (%s)", file.c_str(), error.c_str()));
    return false;
  }
  path = file;
  return true;
}

void RemoveSSHInfosFile(const std::string& path) {
  // Deletes only what WriteSSHInfosFile() can have made: "/work/sshinfos.a1B2c3/sshinfos" passes
  // both checks, while "/work/sshinfos" is left alone because its folder's name does not begin
  // with "sshinfos.".
  if (GetPathPart(path, PATHPART_FILENAME) != kSSHInfosName) return;
  const std::string folder = GetPathPart(path, PATHPART_FOLDER);
  // A slash left at the end of the folder would make its last part empty and fail the check on the
  // prefix.
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::string base = GetPathPart(trimmed, PATHPART_FILENAME);
  if (base.rfind("sshinfos.", 0) != 0) return;
  unlink(path.c_str());
  // rmdir() removes only an empty folder, so anything else put there is kept.
  rmdir(trimmed.c_str());
}

// ---------------------------------------------------------------------------
// Actions on the objects only

int SetGroupPasswordAuthentication(const std::vector<CConfigurationTerminal*>& terminals, bool usePassword,
                                   const std::string& password) {
  int changed = 0;
  for (CConfigurationTerminal* terminal : terminals) {
    // The cast also gives null for a null entry, so both empty entries and terminals of other
    // types are skipped here.
    auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(terminal);
    if (linuxTerminal == nullptr) continue;
    linuxTerminal->m_useAuthentPassword = usePassword ? 1 : 0;
    // Switching the password use off leaves the stored password as it is.
    if (usePassword) linuxTerminal->SetRootPassword(password);
    // Counts the terminals handled, including those that already had this setting.
    ++changed;
  }
  // The log says only whether the password was empty, never the password itself.
  if (LogsAt(LOG_LEVEL_INFO))
    Log()->InfoFormat("Password authentication %s on %d terminal(s)%s.", usePassword ? "set" : "cleared", changed,
                      usePassword ? (password.empty() ? ", empty password" : ", password set") : "");
  return changed;
}

// Takes no claim itself; callers that do not hold one go through ReadConfiguredHostName().
std::string GetConfiguredHostName(const CConfigurationTerminal& terminal) {
  return GetConfigValue(terminal, "network", "name", 1);
}

bool ReadConfiguredHostName(CConfigurationTerminal& terminal, std::string& hostName) {
  // A running read empties the configuration and fills it again: the tree
  // is read only while the terminal is claimed, as the group actions do.
  if (!terminal.ClaimOperation()) {
    if (LogsAt(LOG_LEVEL_WARN))
      Log()->WarnFormat("Host name of terminal '%s' not read: operations are running on it",
                        terminal.GetName().c_str());
    return false;
  }
  // True with an empty name means that none is configured; on the false return above, the caller's
  // string is left unchanged.
  hostName = GetConfiguredHostName(terminal);
  terminal.CancelClaim();
  return true;
}

// Only gathers the differences and renames nothing. The entries point to the caller's terminals,
// so they are valid only as long as those are.
std::vector<CHostNameChange> CollectHostNameChanges(const std::vector<CConfigurationTerminal*>& terminals) {
  std::vector<CHostNameChange> changes;
  for (CConfigurationTerminal* terminal : terminals) {
    if (terminal == nullptr || !terminal->IsTerminal()) continue;
    std::string hostName;
    // A busy terminal is left out of the list, with only the warning in the log to show it.
    if (!ReadConfiguredHostName(*terminal, hostName)) continue;
    // A terminal called "T1" with the configured name "kiosk" is listed; one with no configured
    // name, or with "T1" there too, is not.
    if (hostName.empty() || hostName == terminal->GetName()) continue;
    changes.push_back({terminal, hostName});
  }
  return changes;
}
