// Small operations of the main window's commands that need the window: the
// template namespaces' check and the agent log opened in its viewer.
#include <wx/msgdlg.h>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configobjects.h"
#include "console/operations/hookscript.h"
#include "console/operations/operationshost.h"
#include "console/ui/filedialogs.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

using label_text::Label;

}  // namespace

// ---- templates ----

BOOL CHarbixDlg::CheckTemplateNamespaces(const CConfigTreeItem& tree, std::string& errorText) {
  // The leading :: picks the free function; without it the name would find this member again and
  // the call would recurse without end.
  return ::CheckTemplateNamespaces(tree, errorText);
}

// Works in two steps, writing the log to a file and then starting a viewer on it, and each step
// reports its own failure.
void CHarbixDlg::OpenAgentLog(CConfigurationTerminal& terminal) {
  std::string error;
  // An empty path is the sign of failure, with the reason in `error`.
  const std::string file = WriteAgentLogFile(terminal, &error);
  if (file.empty()) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(error.c_str());
    ShowMessage(error, Label(1), wxOK | wxICON_ERROR);
    return;
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Agent log of '%s' written to '%s'", terminal.GetDisplayLabel().c_str(), file.c_str());
  // A viewer that does not start is told in a box only and not logged here. The file has already
  // been written by then, and the info entry above gives its path.
  if (!Launch(BuildLogViewerCommand(file, false), &error))
    ShowMessage(StrFormat(kAgentLogViewerFailure, error.c_str()), Label(1), wxOK | wxICON_ERROR);
}
