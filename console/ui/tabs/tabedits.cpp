#include "console/ui/tabs/tabedits.h"

#include <wx/textctrl.h>

#include "console/ui/tabs/tabdialog.h"
#include "logging/logfactory.h"

void LogTabStore(const char* tabName, const std::string& terminalName, const CTabStoreResult& result) {
  CLogger* log = CTabDialog::Logger();
  if (log == nullptr) return;
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG) && !result.written.empty()) {
    std::string names;
    for (const std::string& name : result.written) names += (names.empty() ? "" : " ") + name;
    log->DebugFormat("%s stored for '%s': %s", tabName, terminalName.c_str(), names.c_str());
  }
  for (const std::string& name : result.refused) {
    if (log->IsEnabledFor(LOG_LEVEL_WARN))
      log->WarnFormat("%s: '%s' of '%s' not stored: the value is not valid, the stored value is kept", tabName,
                      name.c_str(), terminalName.c_str());
  }
}

bool FilterTypedEdit(wxTextCtrl& edit, std::wstring& before, const TypedTextFilter& filter) {
  std::wstring text = edit.GetValue().ToStdWstring();
  long from = 0;
  long to = 0;
  edit.GetSelection(&from, &to);
  EditFilterResult result;
  if (filter && filter(before, text, to, &result) && result.changed) {
    text = result.text;
    edit.ChangeValue(wxString(text));
    edit.SetSelection(result.caret, result.caret);
  }
  const bool changed = text != before;
  before = text;
  return changed;
}
