#include "console/app/commands/configurationcommands.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/app/commands/grouprules.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configobjects.h"
#include "console/operations/termactions.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

// The window's refresh: its next tick polls the server and reloads the
// tree.
constexpr int kRefreshCommand = 1599;

bool Busy(const CConfigurationTerminal& terminal) {
  return terminal.HasStatusBit(STATUS_BIT_BUSY) || terminal.HasStatusBit(STATUS_BIT_QUEUED);
}

// The nodes whose server record is being read before their configuration,
// per window: a second read command meanwhile does nothing. A claim ends
// when the answer's body has run or was dropped (the window went).
class AddressReadClaim {
 public:
  static std::shared_ptr<AddressReadClaim> Take(const ICommandWindow& window, CommandNode node) {
    const Key key(&window, node);
    std::lock_guard<std::mutex> hold(Lock());
    if (!Claims().insert(key).second) return nullptr;
    return std::shared_ptr<AddressReadClaim>(new AddressReadClaim(key));
  }
  ~AddressReadClaim() {
    std::lock_guard<std::mutex> hold(Lock());
    Claims().erase(m_key);
  }
  AddressReadClaim(const AddressReadClaim&) = delete;
  AddressReadClaim& operator=(const AddressReadClaim&) = delete;

 private:
  using Key = std::pair<const ICommandWindow*, CommandNode>;
  explicit AddressReadClaim(Key key) : m_key(key) {}
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::set<Key>& Claims() {
    static std::set<Key> claims;
    return claims;
  }
  Key m_key;
};

}  // namespace

bool IsAcceptableServerAddress(const std::string& text, bool emptyAllowed) {
  if (text.empty()) return emptyAllowed;
  if (text.size() > 15) return false;
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

void ApplyServerAddresses(ICommandWindow& window, CConfigurationTerminal& terminal,
                          const CServerTerminalAddresses& addresses) {
  const std::string& address = addresses.ipAddress;
  const std::string& gateway = addresses.gatewayAddress;
  if (address == terminal.GetIPAddress() && gateway == terminal.GetGatewayAddress()) return;
  // The addresses become program arguments and file names later: only
  // addresses are taken.
  if (IsAcceptableServerAddress(address, false) && IsAcceptableServerAddress(gateway, true)) {
    SetIPAddress(terminal, address);
    SetGatewayIP(terminal, gateway);
    window.RunCommand(kRefreshCommand, 0);
  } else if (Log()->IsEnabledFor(LOG_LEVEL_WARN)) {
    Log()->WarnFormat("Terminal '%s': the server's addresses are not addresses, kept the known ones",
                      terminal.GetName().c_str());
  }
}

void StartConfigurationRead(ICommandWindow& window, CommandNode node, bool tolerant) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return;
  const bool isLinux = window.KindOf(node) == CommandNodeKind::TerminalLinux;
  window.SaveTabs(node);
  window.AttachToHost(*terminal);
  terminal->m_tolerantRead = tolerant ? 1 : 0;
  const int started =
      isLinux ? terminal->StartGetConfigNotify(window.WindowId(), kCmdConfigReadFailed, static_cast<std::int64_t>(node))
              : terminal->StartGetConfig();
  if (!started)
    Tell(window, "An error has occured while loading terminal configuration", Label(120), CommandBoxIcon::Error);
  // The pages show the terminal locked while its read is claimed: the worker
  // empties and refills the configuration, so no value is read from it
  // until the read's end is told.
  if (node == window.SelectedNode()) window.ReloadTabs(node);
}

bool RunLoadConfiguration(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr || Busy(*terminal)) return true;
  if (terminal->HasStatusBit(STATUS_BIT_CONFIG_CHANGED) && !Confirm(window, Label(188), Label(122), true)) return true;
  // Alt held when the command is given: the read goes on past the optional
  // side files it cannot get.
  const bool tolerant = window.IsKeyDown(CommandKey::Alt);
  if (window.KindOf(node) != CommandNodeKind::TerminalLinux || !window.IsClientServer()) {
    StartConfigurationRead(window, node, tolerant);
    return true;
  }
  // The server's record of the terminal first: its addresses may have
  // changed. The request runs away from the window; the read starts with
  // its answer.
  std::shared_ptr<AddressReadClaim> claim = AddressReadClaim::Take(window, node);
  if (!claim) return true;
  const DWORD id = terminal->GetId();
  window.FleetServer().StartGetTerminalAddresses(
      static_cast<unsigned>(id), window.MakePoster(),
      [&window, node, id, tolerant, claim](const CFleetServerResult& result,
                                           const CServerTerminalAddresses& addresses) {
        if (!HoldsObject(window, node, id)) return;
        CConfigurationTerminal* current = TerminalOf(window, node);
        if (current == nullptr || Busy(*current)) return;
        if (!result.ok) {
          window.ReportServerFailure(ServerFailureText(GetInterfaceLanguage(), 125, current->GetName(), result.error));
          return;
        }
        ApplyServerAddresses(window, *current, addresses);
        StartConfigurationRead(window, node, tolerant);
      });
  return true;
}

bool RunSendConfiguration(ICommandWindow& window, int command, CommandNode /*node*/) {
  // The send always takes the selected terminal: its pages are what goes.
  const CommandNode node = window.SelectedNode();
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  const bool restart = command == kCmdSendConfigRestart;
  // A value the terminal cannot take is shown on its page; nothing is sent.
  if (const std::string refused = window.CheckTabs(); !refused.empty()) {
    Tell(window, refused, Label(120), CommandBoxIcon::Error);
    return true;
  }
  window.SaveTabs(node);
  if (Confirm(window, LabelWith(restart ? 190 : 189, window.CaptionOf(node)), Label(122), false)) {
    window.AttachToHost(*terminal);
    const int started = window.KindOf(node) == CommandNodeKind::TerminalLinux
                            ? terminal->StartSendConfig(restart ? 1 : 0)
                            : terminal->StartSendWinConfig(restart ? 1 : 0);
    if (!started) Tell(window, Label(192), Label(120), CommandBoxIcon::Error);
  }
  window.ReloadTabs(node);
  return true;
}

bool RunRemoveTerminal(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  if (Busy(*terminal)) {
    Tell(window, LabelWith(191, window.CaptionOf(node)), Label(121), CommandBoxIcon::Warning);
    return true;
  }
  if (!Confirm(window, LabelWith(183, terminal->GetName()), Label(122), false)) return true;
  if (!window.IsClientServer() || window.KindOf(node) != CommandNodeKind::TerminalLinux) {
    window.RemoveBranch(node);
    return true;
  }
  // The server removes it first, away from the window; the node goes with
  // its answer when it still holds the terminal.
  const DWORD id = terminal->GetId();
  const std::string name = terminal->GetName();
  StartServerRequest<CFleetServerResult>(
      window, [id](const CFleetServer& server) { return server.DeleteTerminal(static_cast<unsigned>(id)); },
      [&window, node, id, name](const CFleetServerResult& removed) {
        if (!removed.ok) {
          window.ReportServerFailure(ServerFailureText(GetInterfaceLanguage(), 126, name, removed.error));
          return;
        }
        if (!HoldsObject(window, node, id) || window.KindOf(node) != CommandNodeKind::TerminalLinux) return;
        const CConfigurationTerminal* current = TerminalOf(window, node);
        if (current == nullptr) return;
        if (Busy(*current)) {
          Tell(window, LabelWith(191, window.CaptionOf(node)), Label(121), CommandBoxIcon::Warning);
          return;
        }
        window.RemoveBranch(node);
      });
  return true;
}

bool StartWindowsAgentUpdate(CConfigurationTerminal& terminal, const std::string& agentFile, OperationWindowId window,
                             std::int64_t item, std::string* errorText) {
  if (terminal.GetType() != CONFIG_TYPE_TERMINAL_WINDOWS) {
    if (errorText) *errorText = "Not a windows terminal";
    return false;
  }
  struct stat info {};
  if (stat(agentFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(agentFile.c_str(), R_OK) != 0) {
    if (errorText) *errorText = StrFormat("Unable to read the agent file '%s'", agentFile.c_str());
    return false;
  }
  if (!terminal.StartUpdateAgent(agentFile, window, kAgentUpdatedCommand, item)) {
    if (errorText) {
      *errorText = terminal.GetErrorText();
      if (errorText->empty())
        *errorText = StrFormat("Operations are running on terminal '%s'", terminal.GetName().c_str());
    }
    return false;
  }
  return true;
}

bool RunUpdateAgent(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (window.KindOf(node) != CommandNodeKind::TerminalWindows) return true;
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return true;
  CommandFileRequest request;
  request.filter = kAgentFileFilter;
  request.extension = kAgentFileExtension;
  request.folder = GetModuleFolder();
  std::string path;
  if (!ChooseFile(window, request, path) || path.empty()) return true;
  window.AttachToHost(*terminal);
  std::string error;
  if (!StartWindowsAgentUpdate(*terminal, path, window.WindowId(), static_cast<std::int64_t>(node), &error)) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR))
      Log()->ErrorFormat("Agent update of '%s' not started: %s", terminal->GetDisplayLabel().c_str(), error.c_str());
    Tell(
        window,
        StrFormat("Error while executing command on terminal '%s' (%s)", window.CaptionOf(node).c_str(), error.c_str()),
        Label(121), CommandBoxIcon::Warning);
  }
  return true;
}
