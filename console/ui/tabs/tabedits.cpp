/*
 * Shared steps for pages that store values, filter typed text or take over image files. Outcomes
 * go to the one page logger, and the logging helpers do nothing when there is none. The image
 * helpers return false on failure and hand back the same text they log, so the page can show it.
 */
#include "console/ui/tabs/tabedits.h"

#include <wx/textctrl.h>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/ui/rules/mirrorimage.h"
#include "console/ui/tabs/tabdialog.h"
#include "logging/logfactory.h"

void LogTabLines(const std::vector<CTabLogLine>& lines) {
  CLogger* log = CTabDialog::Logger();
  if (log == nullptr) return;
  for (const CTabLogLine& line : lines) {
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    if (log->IsEnabledFor(line.level)) log->LogFormat(line.level, "%s", line.text.c_str());
  }
}

void LogTabStore(const char* tabName, const std::string& terminalName, const CTabStoreResult& result) {
  LogTabLines(result.logLines);
  CLogger* log = CTabDialog::Logger();
  if (log == nullptr) return;
  // The summary is built only at debug level and only when a name was written or removed; the
  // restart and proxy flags alone give no line.
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG) && (!result.written.empty() || !result.removed.empty())) {
    std::string names;
    for (const std::string& name : result.written) names += (names.empty() ? "" : " ") + name;
    // Written A and B with removed C give "A B -C"; removed C alone gives "-C".
    for (const std::string& name : result.removed) names += (names.empty() ? "-" : " -") + name;
    if (result.printDaemonRestart) names += " (print daemon restart: yes)";
    if (result.cronRestart) names += " (cron restart: yes)";
    if (result.proxyChanged) names += " (proxy changed: yes)";
    log->DebugFormat("%s stored for '%s': %s", tabName, terminalName.c_str(), names.c_str());
  }
  for (const std::string& name : result.refused)
    LogIf(log, LOG_LEVEL_WARN, "%s: '%s' of '%s' not stored: the value is not valid, the stored value is kept", tabName,
          name.c_str(), terminalName.c_str());
}

bool FilterTypedEdit(wxTextCtrl& edit, std::wstring& before, const TypedTextFilter& filter) {
  std::wstring text = edit.GetValue().ToStdWstring();
  long from = 0;
  long to = 0;
  edit.GetSelection(&from, &to);
  EditFilterResult result;
  // An empty filter is allowed and leaves the text as typed. The end of the selection is passed as
  // the caret.
  if (filter && filter(before, text, to, &result) && result.changed) {
    text = result.text;
    edit.ChangeValue(wxString(text));
    // Replacing the text loses the caret position, so it is put back where the filter says.
    edit.SetSelection(result.caret, result.caret);
  }
  // Compared after filtering: if "12" became "12x" and the filter cut it back to "12", the result
  // is false and the caller sees no change.
  const bool changed = text != before;
  before = text;
  return changed;
}

bool IsChosenImageTaken(const std::string& chosen, std::string* refusal) {
  if (CheckImageFileKind(chosen, refusal)) return true;
  CLogger* log = CTabDialog::Logger();
  // The refusal text is read here, so unlike errorText below the pointer must not be null.
  LogIf(log, LOG_LEVEL_WARN, "%s", refusal->c_str());
  return false;
}

bool CopyChosenImageIntoMirror(CConfigurationTerminal& terminal, const std::string& chosen,
                               const std::string& localCopy, std::string* errorText) {
  CLogger* log = CTabDialog::Logger();
  LogIf(log, LOG_LEVEL_INFO, "Trying to copy '%s' --> '%s'...", chosen.c_str(), localCopy.c_str());
  // The mirror's directories may not exist yet, and the copy needs the target directory.
  if (!DirectoryExists(GetPathPart(localCopy, 0))) terminal.CreateTerminalDirs();
  std::string systemError;
  if (CopyFileIntoMirror(chosen, localCopy, &systemError)) return true;
  const std::string text = StrFormat("Unable to copy image file to terminal config directory (%s --> %s) (%s)",
                                     chosen.c_str(), localCopy.c_str(), systemError.c_str());
  LogIf(log, LOG_LEVEL_ERROR, "%s", text.c_str());
  if (errorText != nullptr) *errorText = text;
  return false;
}
