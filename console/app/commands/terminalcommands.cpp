/*
 * Carries out the commands a user gives on one terminal: messages, configuration text, factory
 * settings, power, date, password, logs and USB devices. A handler turns the node into a terminal,
 * asks what it must, and starts an operation. Where it calls AttachToHost, that comes after its
 * dialogs and just before the operation. Some operations answer at once, while others end on a
 * worker and come back to the window's thread through a poster. Every handler returns true, also
 * after a cancel or a failure, so the result says nothing about success.
 */
#include "console/app/commands/terminalcommands.h"

#include <algorithm>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configobjects.h"
#include "console/model/terminalhelpers.h"
#include "console/operations/agentoperations.h"
#include "console/operations/configformat.h"
#include "console/operations/groupactions.h"
#include "console/operations/operationcontext.h"
#include "console/operations/termactions.h"
#include "console/operations/termpower.h"
#include "console/operations/wakeonlan.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

// Either bit is enough: a terminal whose work is still waiting in the queue is refused just like
// one whose work is running.
bool Busy(const CConfigurationTerminal& terminal) {
  return (terminal.GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) != 0;
}

// A terminal that became busy while a dialog was open is left alone: its
// worker owns its configuration now.
bool RefuseBusy(ICommandWindow& window, const CConfigurationTerminal& terminal, const std::string& caption) {
  if (!Busy(terminal)) return false;
  // The first line of the busy terminal's text ("Operations are running on
  // terminal '%s'."); its second line is the removal's.
  const std::string text = LabelWith(191, caption);
  // Without a newline in the label, find gives npos and substr keeps the whole text.
  Tell(window, text.substr(0, text.find('\n')), Label(121), CommandBoxIcon::Warning);
  return true;
}

// The error text of a refused start: the operation's, else the terminal's.
std::string StartError(const std::string& error, const CConfigurationTerminal& terminal) {
  // A caller whose operation returns no text of its own passes an empty string, as
  // RunModulesSignatures does, and gets the terminal's text. The fixed words at the end keep the
  // brackets in the box from being empty.
  if (!error.empty()) return error;
  const std::string text = terminal.GetErrorText();
  return text.empty() ? std::string("the terminal is busy") : text;
}

}  // namespace

// The filter is made of pairs of shown text and pattern, separated by '|' and closed by '||'.
// Label 164 replaces the %s in the first shown text.
std::string ConfigArchiveFilter() {
  return ReplaceNamePlaceholder("%s (config*.tgz)|config*.tgz|All files|*.*||", Label(164));
}

// The caption is read after the dialog has closed, and both the busy box and the error box use it.
// The operation runs on a context local to this handler, and a result of zero is what brings up
// the warning.
bool RunSendMessage(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  std::string text;
  if (!AskMessageText(window, text)) return true;
  const std::string caption = window.CaptionOf(node);
  if (RefuseBusy(window, *terminal, caption)) return true;
  window.AttachToHost(*terminal);
  COperationContext context(window.OperationServices());
  std::string error;
  if (!SendTextMessage(context, *terminal, &error, text, 0))
    Tell(window,
         StrFormat("Error while sending message to terminal '%s' (%s)", caption.c_str(),
                   StartError(error, *terminal).c_str()),
         Label(121), CommandBoxIcon::Warning);
  return true;
}

// With Control held this is another way to kCmdApplyTemplate. The key is tested before the
// terminal is looked up, so that command receives the node whatever its kind.
bool RunModulesSignatures(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (window.IsKeyDown(CommandKey::Control)) {
    window.RunCommand(kCmdApplyTemplate, node);
    return true;
  }
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  // The terminal's own folder is the starting value for the dialog, and the same variable then
  // holds the target given to GetModulesSignatures. A cancel or an empty choice ends the command
  // before the terminal is touched.
  std::string folder = terminal->GetTerminalDir();
  if (!ChooseFolder(window, Label(160), folder) || folder.empty()) return true;
  const std::string caption = window.CaptionOf(node);
  if (RefuseBusy(window, *terminal, caption)) return true;
  window.AttachToHost(*terminal);
  if (!terminal->GetModulesSignatures(folder))
    Tell(window,
         StrFormat("Error while executing command on terminal '%s' (%s)", caption.c_str(),
                   StartError(std::string(), *terminal).c_str()),
         Label(121), CommandBoxIcon::Warning);
  return true;
}

// The terminal's folders are created first, on both routes, and the command ends without a box if
// that fails. Control leads to the SSH command only for a terminal with a virtual folder; for
// others the key is ignored and the config folder opens as usual.
bool RunOpenWorkingFolder(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  if (!terminal->CreateTerminalDirs()) return true;
  if (window.IsKeyDown(CommandKey::Control) && !terminal->m_virtualFolder.empty()) {
    window.RunCommand(kCmdSshConnection, node);
    return true;
  }
  std::string error;
  if (!window.OpenFolder(terminal->GetTerminalDir() + "/config", &error) && Log()->IsEnabledFor(LOG_LEVEL_ERROR))
    Log()->ErrorFormat("Unable to open '%s' (%s)", terminal->GetTerminalDir().c_str(), error.c_str());
  return true;
}

// The pages are saved before the text is built, so edits not yet stored in the tree show up in it.
// They are loaded again once the text box has closed.
bool RunDisplayConfiguration(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (window.IsKeyDown(CommandKey::Control)) {
    window.RunCommand(kCmdCreateTemplate, node);
    return true;
  }
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  window.SaveTabs(node);
  ShowText(window, Label(177), Label(178), GetConfigAsText(*terminal));
  window.ReloadTabs(node);
  return true;
}

bool RunEditConfiguration(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (window.IsKeyDown(CommandKey::Control)) {
    window.RunCommand(kCmdApplyTemplate, node);
    return true;
  }
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  // The pages' edits are in the text the user edits.
  window.SaveTabs(node);
  std::string text;
  std::string writeError;
  GetConfigurationText(*terminal, text, &writeError);
  // The error text, not the return value, decides whether the configuration could be written out.
  // Stopping here keeps the user from editing, and then parsing back, an incomplete text.
  if (!writeError.empty()) {
    Tell(window, writeError, Label(120), CommandBoxIcon::Error);
    return true;
  }
  if (EditText(window, Label(174), text)) {
    const std::string caption = window.CaptionOf(node);
    // If the terminal became busy while the editor was open, the edited text is dropped and the
    // tree is left to the worker.
    if (!RefuseBusy(window, *terminal, caption)) {
      std::string error;
      if (ParseConfigurationText(*terminal, &error, text)) {
        // This bit is what makes RunDisconnect ask before it resets the status, so an accepted
        // edit must set it.
        terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
        if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
          Log()->InfoFormat("Configuration of '%s' edited as text", caption.c_str());
      } else {
        // The tree stays as it was; the status says the terminal must be
        // read again.
        Tell(window, error, Label(120), CommandBoxIcon::Error);
        terminal->ResetStatus();
      }
    }
  }
  // Reached after a cancel, a refusal, a parse error and a success alike, so the pages and icons
  // match the tree and status whichever way the edit ended.
  window.ReloadTabs(node);
  window.RefreshIcons(node);
  return true;
}

// The archive is chosen before the confirmation, so a cancel in either box leaves the terminal
// unattached and nothing queued. The reason for a failure goes to the log only, while the box
// shows a fixed text.
bool RunSendFactorySettings(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  std::string path;
  if (!ChooseFileToOpen(window, ConfigArchiveFilter(), path) || path.empty()) return true;
  if (!Confirm(window, LabelWith(186, terminal->GetName()), Label(122), false)) return true;
  window.AttachToHost(*terminal);
  std::string error;
  if (!QueueConfigArchive(*terminal, &error, path)) {
    if (!error.empty() && Log()->IsEnabledFor(LOG_LEVEL_ERROR))
      Log()->ErrorFormat("New factory settings for '%s' not sent (%s)", terminal->GetName().c_str(), error.c_str());
    Tell(window,
         "An error has occured while trying to set \"current configuration\" to \"factory configuration\" on terminal",
         Label(120), CommandBoxIcon::Error);
  }
  return true;
}

bool RunFactoryReset(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  // The null test must stay on the left: the confirmation text reads the terminal's name, and
  // short-circuit evaluation keeps that from happening without a terminal.
  if (terminal == nullptr || !Confirm(window, LabelWith(184, terminal->GetName()), Label(122), false)) return true;
  window.AttachToHost(*terminal);
  std::string error;
  if (!ResetToFactorySettings(*terminal, &error))
    Tell(window, "Error while trying to reset to \"factory configuration\" on terminal", Label(120),
         CommandBoxIcon::Error);
  return true;
}

bool RunSetFactorySettings(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr || !Confirm(window, LabelWith(185, terminal->GetName()), Label(122), false)) return true;
  window.AttachToHost(*terminal);
  if (!SetDefaultSettings(*terminal))
    Tell(window,
         "An error has occured while trying to set \"current configuration\" to \"factory configuration\" on terminal",
         Label(120), CommandBoxIcon::Error);
  return true;
}

// The two kinds of terminal report errors differently. The Linux call runs on a context and leaves
// its reason in the terminal, from where it is copied; the Windows call fills the error string
// itself. Both return an integer where zero means failure, and one warning box serves both.
bool RunSetDateTime(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr || !Confirm(window, Label(92), Label(122), false)) return true;
  window.AttachToHost(*terminal);
  std::string error;
  bool ok = false;
  if (window.KindOf(node) == CommandNodeKind::TerminalLinux) {
    COperationContext context(window.OperationServices());
    ok = SetDateTimeNow(context, *terminal, 1) != 0;
    if (!ok) error = terminal->GetErrorText();
  } else {
    ok = SetWindowsDateTime(*terminal, &error) != 0;
  }
  if (!ok)
    Tell(
        window,
        StrFormat("Error while sending date/time on terminal '%s' (%s)", window.CaptionOf(node).c_str(), error.c_str()),
        Label(121), CommandBoxIcon::Warning);
  return true;
}

namespace {

// A failure of a command on the terminal: a warning box naming it.
void TellFailure(ICommandWindow& window, const char* format, const std::string& caption, const std::string& error) {
  // The format needs exactly two %s, the caption first and the error second, because both are
  // passed in that order whatever the format holds.
  Tell(window, StrFormat(format, caption.c_str(), error.c_str()), Label(121), CommandBoxIcon::Warning);
}

// A worker's end: its failure shown later on the window's thread.
TerminalActionDone FailureLater(ICommandWindow& window, const char* format, const std::string& caption) {
  // The poster is made here, on the caller's thread, and the worker only calls it. Format, caption
  // and error are copied because the worker may end long after this function and its caller have
  // returned. The window is held by reference, so it must outlive the worker and the posted call.
  // A success posts nothing.
  const std::string form = format;
  return [&window, post = window.MakePoster(), form, caption](bool ok, const std::string& error) {
    if (ok) return;
    post([&window, form, caption, error] { TellFailure(window, form.c_str(), caption, error); });
  };
}

constexpr char kExecutionFailure[] = "Error while executing command on terminal '%s' (%s)";

}  // namespace

// The question comes only when the configuration has changes that the reset would give up. The
// selection is shown again after the reset, so that it is drawn from the new status.
bool RunDisconnect(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  if (terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED) && !Confirm(window, Label(187), Label(122), true)) return true;
  terminal->ResetStatus();
  window.ShowSelectionAgain(node);
  return true;
}

// Serves three commands. Taking control is handled first and needs no confirmation. After that
// everything that is not kCmdRestart counts as a shutdown, so a new command routed here without
// its own branch would switch the terminal off.
bool RunTerminalPower(ICommandWindow& window, int command, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  const bool isLinux = window.KindOf(node) == CommandNodeKind::TerminalLinux;
  const std::string caption = window.CaptionOf(node);
  std::string error;
  if (command == kCmdTakeControl) {
    constexpr char kControlFailure[] = "Error while trying to get remote control on terminal '%s' (%s)";
    window.AttachToHost(*terminal);
    // A failure can show up in two ways: a refused start returns false and is told at once from
    // the error string, while one that fails after starting is told later through FailureLater.
    if (!StartTakeRemoteControl(window.OperationServices(), *terminal, FailureLater(window, kControlFailure, caption),
                                &error))
      TellFailure(window, kControlFailure, caption, error);
    return true;
  }
  const bool restart = command == kCmdRestart;
  if (!Confirm(window, LabelWith(restart ? 180 : 181, caption), Label(122), false)) return true;
  window.AttachToHost(*terminal);
  bool started = false;
  if (isLinux) {
    // Only the Linux operations take an end callback. For kCmdRestart on a Linux terminal the user
    // confirms label 180, StartRebootSynchronous gets the callback, and a false return is told
    // below. The Windows functions have no callback, so their return value is the only failure
    // this handler can report.
    const TerminalActionDone done = FailureLater(window, kExecutionFailure, caption);
    started = restart ? StartRebootSynchronous(window.OperationServices(), *terminal, done, &error)
                      : StartShutdown(window.OperationServices(), *terminal, done, &error);
  } else {
    started = (restart ? RebootWindows(*terminal, &error) : ShutdownWindows(*terminal, &error)) != 0;
  }
  if (!started) TellFailure(window, kExecutionFailure, caption, error);
  return true;
}

bool RunWakeUp(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  // A virtual terminal is woken by the window, without the confirmation asked below.
  if (!terminal->m_virtualFolder.empty()) {
    window.WakeUpVirtualTerminal(node);
    return true;
  }
  const std::string caption = window.CaptionOf(node);
  if (!Confirm(window, LabelWith(182, caption), Label(122), false)) return true;
  std::string error;
  // The target comes from the environment, not from the terminal, and AttachToHost is not called
  // on this path.
  if (!WakeOnLan(*terminal, &error, WakeOnLanTargetFromEnvironment()))
    TellFailure(window, kExecutionFailure, caption, error);
  return true;
}

bool RunRenameTerminal(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (TerminalOf(window, node) != nullptr) window.StartRename(node);
  return true;
}

bool RunSetHostName(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  std::string name;
  // A failed read is explained only when the terminal is busy. In other cases RefuseBusy shows
  // nothing and the command ends silently.
  if (!ReadConfiguredHostName(*terminal, name)) {
    RefuseBusy(window, *terminal, window.CaptionOf(node));
    return true;
  }
  // A terminal named "till-06" whose configuration says "till-07" is renamed to "till-07"; an
  // empty or equal name leaves the node alone.
  if (!name.empty() && name != terminal->GetName()) window.RenameNode(node, name);
  return true;
}

// Each call flips the setting, and the password is asked for only when it has just been turned on.
// The flip comes before the dialog, so cancelling keeps the old password but leaves password
// authentication on.
bool RunPasswordAuthentication(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  terminal->m_useAuthentPassword = terminal->m_useAuthentPassword ? 0 : 1;
  if (terminal->m_useAuthentPassword) {
    // The dialog opens with the password the terminal logs in with (its
    // own, else the default one); OK without a change keeps the terminal's
    // own as it was, so that one without a password of its own still
    // follows the default. A stored password that cannot be read opens it
    // empty, and OK sets what it holds.
    const bool unreadable = !terminal->m_unreadableRootPassword.why.empty();
    std::string shown = terminal->GetRootPassword();
    std::string password = shown;
    // If the dialog opened with "abc" and OK returns "abc", nothing is stored. If the stored
    // password was unreadable, even an unchanged empty field is stored on OK.
    if (AskPassword(window, Label(159), password) && (unreadable || password != shown))
      terminal->SetRootPassword(password);
    // Both copies hold the password as plain text, so they are overwritten whichever way the
    // dialog ended.
    std::fill(password.begin(), password.end(), '\0');
    std::fill(shown.begin(), shown.end(), '\0');
  }
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Password authentication of '%s': %s", window.CaptionOf(node).c_str(),
                      terminal->m_useAuthentPassword ? "on" : "off");
  window.RefreshIcons(node);
  return true;
}

bool RunPermanentPing(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (TerminalOf(window, node) != nullptr) window.OpenRemoteSession(node, RemoteSession::Ping);
  return true;
}

// Works only for a terminal directly under a group or Home, since the proposed value is the
// parent's name; under another parent it ends without a message. When the parent node has no
// object the dialog opens empty. Failures of the upload go to the window's group reporter, not to
// a box made here.
bool RunSetSshInfos(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  const CommandNode parent = window.ParentOf(node);
  const CommandNodeKind parentKind = window.KindOf(parent);
  if (parentKind != CommandNodeKind::Group && parentKind != CommandNodeKind::Home) return true;
  CConfigurationObject* group = window.ObjectOf(parent);
  std::string value = group != nullptr ? group->GetName() : std::string();
  if (!AskText(window, Label(72), Label(71), value)) return true;
  window.AttachToHost(*terminal);
  // The value goes from a file of this command's own (made and removed by
  // the upload), never from a shared one.
  StartSendSSHInfos(window.OperationServices(), *terminal, value, window.GroupFailureReporter());
  return true;
}

bool RunAgentLog(ICommandWindow& window, int /*command*/, CommandNode node) {
  // The kind is tested separately because TerminalOf also accepts Linux terminals, as
  // RunSetDateTime shows.
  if (window.KindOf(node) != CommandNodeKind::TerminalWindows) return true;
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  window.AttachToHost(*terminal);
  // The window id, the command and the node travel with the request, so that the arriving log can
  // be matched to the node that asked for it. A false return means the request did not start, and
  // the reason is read from the terminal.
  if (!terminal->StartGetLog(window.WindowId(), kCmdAgentLogArrived, static_cast<std::int64_t>(node)))
    TellFailure(window, kExecutionFailure, window.CaptionOf(node), terminal->GetErrorText());
  return true;
}

bool RunListUsbDevices(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  window.AttachToHost(*terminal);
  std::string error;
  // The device list and the text arrive as references, so the inner lambda copies them before the
  // call is posted to the window's thread. On failure the reason is logged and the window gets an
  // empty list, whatever the array held.
  auto done = [&window, post = window.MakePoster()](bool ok, const CStringArray& devices, const std::string& text) {
    post([&window, ok, devices, text] {
      if (!ok && Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->ErrorFormat("Error: %s", text.c_str());
      window.ShowUsbDevices(ok ? devices : CStringArray());
    });
  };
  // A refused start shows the same empty list directly, so the window gets a list to show on this
  // path too.
  if (!StartGetQelUSBDevices(window.OperationServices(), *terminal, done, &error)) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->ErrorFormat("Error: %s", error.c_str());
    window.ShowUsbDevices(CStringArray());
  }
  return true;
}
