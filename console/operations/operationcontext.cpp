#include "console/operations/operationcontext.h"

#include <algorithm>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/terminallog.h"
#include "console/operations/sshtransport.h"
#include "logging/logfactory.h"

namespace {

// "The host key of terminal '%s' has changed.\nAccept the new key only when
// the terminal was re-installed."
constexpr UINT kChangedHostKeyLabel = 1100;

}  // namespace

COperationContext::COperationContext(IOperationServices* services)
    : m_services(services),
      m_log(TerminalOperationsLogger()),
      m_libssh2Log(services != nullptr ? services->LibSSH2Logger() : FetchLibSSH2Logger()) {}

COperationContext::~COperationContext() = default;

ITerminalScriptTransport* COperationContext::ScriptTransport() const {
  return m_services != nullptr ? m_services->ScriptTransport() : nullptr;
}

ITerminalScriptFileTransport* COperationContext::ScriptFileTransport() const {
  return m_services != nullptr ? m_services->ScriptFileTransport() : nullptr;
}

CVncRelays* COperationContext::VncRelays() const { return m_services != nullptr ? &m_services->VncRelays() : nullptr; }

void COperationContext::PostWindowCommand(OperationWindowId window, int commandId, std::int64_t value) const {
  if (m_services != nullptr) {
    m_services->PostWindowCommand(window, commandId, value);
    return;
  }
  if (m_log && m_log->IsEnabledFor(LOG_LEVEL_DEBUG)) m_log->DebugFormat("Posting command %d to its window", commandId);
}

void COperationContext::ShowMessage(const std::string& text, const std::string& caption) const {
  if (m_services != nullptr) {
    m_services->ShowMessage(text, caption);
    return;
  }
  if (m_log) m_log->ErrorFormat("%s: %s", caption.c_str(), text.c_str());
}

CTerminalSession* COperationContext::SessionOf(const CConfigurationTerminal& terminal) const {
  for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it) {
    if (it->first == &terminal) return it->second;
  }
  return nullptr;
}

void COperationContext::AddSession(const CConfigurationTerminal& terminal, CTerminalSession& session) {
  m_sessions.emplace_back(&terminal, &session);
}

void COperationContext::RemoveSession(const CTerminalSession& session) {
  auto at =
      std::find_if(m_sessions.begin(), m_sessions.end(), [&](const auto& entry) { return entry.second == &session; });
  if (at != m_sessions.end()) m_sessions.erase(at);
}

std::function<SSHHostKeyDecision(const std::string&, const std::string&, const std::string&)> ChangedHostKeyQuestion(
    const COperationContext& context, const CConfigurationTerminal& terminal) {
  IOperationServices* services = context.Services();
  if (services == nullptr) return nullptr;
  const OperationWindowId window = terminal.GetRunningOperation().window;
  const CConfigurationTerminal* asking = &terminal;
  return [services, window, asking](const std::string& label, const std::string& pinned, const std::string& offered) {
    // The terminal on one line, the advice on the next; the window shows
    // the two keys below them, each on a line of its own.
    const std::string text = label_text::LabelWith(kChangedHostKeyLabel, label);
    switch (services->Ask(window, QuestionKind::ChangedHostKey, label, text, pinned, offered)) {
      case QuestionAnswer::Yes: return SSHHostKeyDecision::Accept;
      case QuestionAnswer::No: return SSHHostKeyDecision::Refuse;
      case QuestionAnswer::NoAnswer: break;
    }
    // The operation's own error texts may not carry the session's reason.
    services->NoteUnconfirmedHostKey(
        *asking, StrFormat("The host key of terminal '%s' has changed and the new key was not confirmed: known %s, "
                           "offered %s; nothing was sent to it",
                           label.c_str(), pinned.c_str(), offered.c_str()));
    return SSHHostKeyDecision::NoAnswer;
  };
}
