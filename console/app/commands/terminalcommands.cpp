#include "console/app/commands/terminalcommands.h"

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/operations/agentoperations.h"
#include "console/operations/configformat.h"
#include "console/operations/termactions.h"
#include "console/operations/termpower.h"
#include "logging/logfactory.h"

namespace {

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }
std::string LabelWith(UINT id, const std::string& value) { return ReplaceNamePlaceholder(Label(id), value); }

CLogger* Log() {
  static CLogger* log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.Commands");
  return log;
}

CConfigurationTerminal* TerminalOf(ICommandWindow& window, CommandNode node) {
  const CommandNodeKind kind = window.KindOf(node);
  if (kind != CommandNodeKind::TerminalLinux && kind != CommandNodeKind::TerminalWindows) return nullptr;
  return dynamic_cast<CConfigurationTerminal*>(window.ObjectOf(node));
}

CConfigurationTerminalLinux* LinuxTerminalOf(ICommandWindow& window, CommandNode node) {
  if (window.KindOf(node) != CommandNodeKind::TerminalLinux) return nullptr;
  return dynamic_cast<CConfigurationTerminalLinux*>(window.ObjectOf(node));
}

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
  window.Tell(text.substr(0, text.find('\n')), Label(121), CommandBoxIcon::Warning);
  return true;
}

// The error text of a refused start: the operation's, else the terminal's.
std::string StartError(const std::string& error, const CConfigurationTerminal& terminal) {
  if (!error.empty()) return error;
  const std::string text = terminal.GetErrorText();
  return text.empty() ? std::string("the terminal is busy") : text;
}

}  // namespace

std::string ConfigArchiveFilter() {
  return ReplaceNamePlaceholder("%s (config*.tgz)|config*.tgz|All files|*.*||", Label(164));
}

bool RunSendMessage(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  std::string text;
  if (!window.AskMessageText(text)) return true;
  const std::string caption = window.CaptionOf(node);
  if (RefuseBusy(window, *terminal, caption)) return true;
  window.AttachToHost(*terminal);
  std::string error;
  if (!SendTextMessage(*terminal, &error, text, 0))
    window.Tell(StrFormat("Error while sending message to terminal '%s' (%s)", caption.c_str(),
                          StartError(error, *terminal).c_str()),
                Label(121), CommandBoxIcon::Warning);
  return true;
}

bool RunModulesSignatures(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (window.IsKeyDown(CommandKey::Control)) {
    window.RunCommand(kCmdApplyTemplate, node);
    return true;
  }
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  std::string folder = terminal->GetTerminalDir();
  if (!window.ChooseFolder(Label(160), folder) || folder.empty()) return true;
  const std::string caption = window.CaptionOf(node);
  if (RefuseBusy(window, *terminal, caption)) return true;
  window.AttachToHost(*terminal);
  if (!terminal->GetModulesSignatures(folder))
    window.Tell(StrFormat("Error while executing command on terminal '%s' (%s)", caption.c_str(),
                          StartError(std::string(), *terminal).c_str()),
                Label(121), CommandBoxIcon::Warning);
  return true;
}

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

bool RunDisplayConfiguration(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (window.IsKeyDown(CommandKey::Control)) {
    window.RunCommand(kCmdCreateTemplate, node);
    return true;
  }
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  window.SaveTabs(node);
  std::string text;
  window.ShowText(Label(177), Label(178), GetConfigurationText(*terminal, text));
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
  if (!writeError.empty()) {
    window.Tell(writeError, Label(120), CommandBoxIcon::Error);
    return true;
  }
  if (window.EditText(Label(174), text)) {
    const std::string caption = window.CaptionOf(node);
    if (!RefuseBusy(window, *terminal, caption)) {
      std::string error;
      if (ParseConfigurationText(*terminal, &error, text)) {
        terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
        if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
          Log()->InfoFormat("Configuration of '%s' edited as text", caption.c_str());
      } else {
        // The tree stays as it was; the status says the terminal must be
        // read again.
        window.Tell(error, Label(120), CommandBoxIcon::Error);
        terminal->ResetStatus();
      }
    }
  }
  window.ReloadTabs(node);
  window.RefreshIcons(node);
  return true;
}

bool RunSendFactorySettings(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  std::string path;
  if (!window.ChooseFileToOpen(ConfigArchiveFilter(), path) || path.empty()) return true;
  if (!window.Confirm(LabelWith(186, terminal->GetName()), Label(122), false)) return true;
  window.AttachToHost(*terminal);
  std::string error;
  if (!QueueConfigArchive(*terminal, &error, path)) {
    if (!error.empty() && Log()->IsEnabledFor(LOG_LEVEL_ERROR))
      Log()->ErrorFormat("New factory settings for '%s' not sent (%s)", terminal->GetName().c_str(), error.c_str());
    window.Tell(
        "An error has occured while trying to set \"current configuration\" to \"factory configuration\" on terminal",
        Label(120), CommandBoxIcon::Error);
  }
  return true;
}

bool RunFactoryReset(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr || !window.Confirm(LabelWith(184, terminal->GetName()), Label(122), false)) return true;
  window.AttachToHost(*terminal);
  std::string error;
  if (!ResetToFactorySettings(*terminal, &error))
    window.Tell("Error while trying to reset to \"factory configuration\" on terminal", Label(120),
                CommandBoxIcon::Error);
  return true;
}

bool RunSetFactorySettings(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr || !window.Confirm(LabelWith(185, terminal->GetName()), Label(122), false)) return true;
  window.AttachToHost(*terminal);
  if (!SetDefaultSettings(*terminal))
    window.Tell(
        "An error has occured while trying to set \"current configuration\" to \"factory configuration\" on terminal",
        Label(120), CommandBoxIcon::Error);
  return true;
}

bool RunSetDateTime(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr || !window.Confirm(Label(92), Label(122), false)) return true;
  window.AttachToHost(*terminal);
  std::string error;
  bool ok = false;
  if (window.KindOf(node) == CommandNodeKind::TerminalLinux) {
    ok = SetDateTimeNow(*terminal, 1) != 0;
    if (!ok) error = terminal->GetErrorText();
  } else {
    ok = SetWindowsDateTime(*terminal, &error) != 0;
  }
  if (!ok)
    window.Tell(StrFormat("Error while sending date/time on terminal '%s' (%s)", window.CaptionOf(node).c_str(),
                          error.c_str()),
                Label(121), CommandBoxIcon::Warning);
  return true;
}
