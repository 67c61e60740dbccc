// The main window's side of the operations' notices: progress and results
// in the status bar, window commands to the dispatcher, message boxes, and
// the questions of the workers (a changed host key) asked of the user.
#include "console/app/mainwindownotices.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include "commonlib/labeltext.h"
#include "console/app/dispatchrules.h"
#include "console/model/configobjects.h"
#include "console/ui/questionbox.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

// The part of the status bar that tells of the window's operations: the
// last one, which takes the width left.
constexpr int kOperationStatusPart = 5;

// "The host key of terminal '%s' has changed.\n...", "Known key: %s" and
// "Offered key: %s".
constexpr UINT kChangedHostKeyLabel = 1100;
constexpr UINT kKnownKeyLabel = 1101;
constexpr UINT kOfferedKeyLabel = 1102;

using label_text::Label;
using label_text::LabelWith;

}  // namespace

IOperationNotices& CHarbixDlg::Notices() {
  if (!m_noticeSink) m_noticeSink = std::make_unique<NoticeSink>(*this);
  return *m_noticeSink;
}

void CHarbixDlg::NoticeSink::OnWindowCommand(const WindowCommandNotice& notice) {
  // Only the commands of this window's operations: another window's item
  // means nothing here.
  if (!m_window.m_windowId.IsSet() || !(notice.window == m_window.m_windowId)) {
    if (m_window.m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
      m_window.m_log->DebugFormat("Window command %d for window %u ignored", notice.commandId, notice.window.value);
    return;
  }
  if (m_window.m_shuttingDown) return;
  m_window.OnCommand(notice.commandId, notice.value);
}

void CHarbixDlg::NoticeSink::OnMessage(const OperationMessageNotice& notice) {
  if (m_window.m_log->IsEnabledFor(LOG_LEVEL_ERROR))
    m_window.m_log->ErrorFormat("%s: %s", notice.caption.c_str(), notice.text.c_str());
  if (m_window.m_shuttingDown) return;
  m_window.ShowMessage(notice.text, notice.caption.empty() ? Label(120) : notice.caption, wxOK | wxICON_ERROR);
}

void CHarbixDlg::OnOperationProgress(const OperationProgressNotice& notice) {
  if (m_shuttingDown) return;
  if (notice.step == OperationStep::Running) SetStatusPartText(kOperationStatusPart, OperationProgressText(notice));
}

void CHarbixDlg::OnOperationFinished(const OperationFinishedNotice& notice) {
  if (notice.succeeded) {
    if (m_log->IsEnabledFor(LOG_LEVEL_DEBUG))
      m_log->DebugFormat("Operation on '%s' ended successfully", notice.terminal.c_str());
  } else if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) {
    m_log->ErrorFormat("Operation on '%s' failed: %s %s", notice.terminal.c_str(), notice.errorText.c_str(),
                       notice.errorDetail.c_str());
  }
  if (m_shuttingDown) return;
  SetStatusPartText(kOperationStatusPart, OperationFinishedText(notice));
  FinishCertificateFetch(notice);
  if ((notice.operation == TerminalOperation::GetConfig || notice.operation == TerminalOperation::GetWinConfig) &&
      m_windowId.IsSet() && notice.window == m_windowId)
    ShowReadConfiguration(notice.terminal);
  // The icons follow the terminal's status word at once, not at the next
  // tick.
  if (!m_treeLoading) m_tree->RefreshStatusIcons(m_tree->GetHomeItem());
}

void CHarbixDlg::ShowReadConfiguration(const std::string& label) {
  const wxTreeItemId selected = m_tree->GetSelection();
  if (!m_tree->IsTerminal(selected)) return;
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(selected));
  if (terminal == nullptr || terminal->GetDisplayLabel() != label) return;
  // The notice comes just before the worker lets the terminal go: a
  // terminal still claimed is shown by the timer once its status word
  // changes. Values typed on the pages since are kept.
  const DWORD status = terminal->GetStatus();
  if ((status & (STATUS_BUSY | STATUS_QUEUED | STATUS_CONFIG_CHANGED)) != 0) return;
  ReloadTabs(selected);
  FillTerminalInfoPanel(*terminal);
  UpdateToolStates();
}

void CHarbixDlg::OnOperationQuestion(const std::shared_ptr<COperationQuestion>& question) {
  if (m_shuttingDown || !question->IsOpen()) {
    question->Answer(QuestionAnswer::No);
    return;
  }
  // The terminal named by its caption in the tree, as the other questions
  // name it (with the mark of an unsaved change); each key on a line of its
  // own, below the question.
  std::string text = question->Text();
  if (question->Kind() == QuestionKind::ChangedHostKey) {
    const std::string caption = TerminalCaptionFor(question->Terminal());
    if (!caption.empty()) text = LabelWith(kChangedHostKeyLabel, caption);
  }
  if (!question->PinnedFingerprint().empty() || !question->OfferedFingerprint().empty())
    text += "\n\n" + LabelWith(kKnownKeyLabel, question->PinnedFingerprint()) + "\n" +
            LabelWith(kOfferedKeyLabel, question->OfferedFingerprint());
  const std::string caption = Label(122);
  m_question = question;
  m_questionBoxClosed = false;
  int answer = wxNO;
  if (m_options.messageBox) {
    answer = m_options.messageBox(text, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
  } else {
    // The box closes by itself when the worker stops waiting (a box of the
    // toolkit's own, which the window can end); its text fits the screen.
    CQuestionBox box(this, text, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    m_questionDialog = &box;
    answer = box.ShowModal() == wxID_YES ? wxYES : wxNO;
    m_questionDialog = nullptr;
  }
  m_question.reset();
  const bool answered = question->Answer(answer == wxYES ? QuestionAnswer::Yes : QuestionAnswer::No);
  // A box the window closed was not answered; one the user answered after
  // the worker stopped waiting was answered too late.
  if (!answered && m_log->IsEnabledFor(LOG_LEVEL_WARN)) {
    if (m_questionBoxClosed)
      m_log->WarnFormat("The question on '%s' was not answered", question->Terminal().c_str());
    else
      m_log->WarnFormat("The question on '%s' was answered too late", question->Terminal().c_str());
  }
  m_questionBoxClosed = false;
}

std::string CHarbixDlg::TerminalCaptionFor(const std::string& label) const {
  for (CConfigurationObject* object : m_tree->Objects().Objects()) {
    if (!object->IsTerminal() || static_cast<CConfigurationTerminal*>(object)->GetDisplayLabel() != label) continue;
    const wxTreeItemId item = TreeItemOf(object->m_treeItem);
    if (item.IsOk()) return m_tree->GetItemNamingText(item);
  }
  return std::string();
}

void CHarbixDlg::OnOperationQuestionClosed(const std::shared_ptr<COperationQuestion>& question) {
  if (m_question != question || m_questionDialog == nullptr) return;
  m_questionBoxClosed = true;
  m_questionDialog->EndModal(wxID_NO);
}
