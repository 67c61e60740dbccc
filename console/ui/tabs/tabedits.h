// Helpers the configuration pages share around their edits and stores.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/tabstoreresult.h"

class wxTextCtrl;
class CConfigurationTerminal;

// Logs to the page logger what a store had to say (its log lines), then
// what it wrote and removed ("-" before a removed name) and what it refused,
// by name only (the values may be keys
// or passwords).
void LogTabStore(const char* tabName, const std::string& terminalName, const CTabStoreResult& result);
// Logs lines to the page logger, each at its level.
void LogTabLines(const std::vector<CTabLogLine>& lines);

// The filter of what was typed into an edit: false when the edit has none.
using TypedTextFilter =
    std::function<bool(const std::wstring& before, const std::wstring& after, long caret, EditFilterResult* result)>;

// Runs `filter` over the edit's change since `before` (its text after the
// last change), rewrites the edit without a change event when the filter
// changed the text, and makes `before` the edit's text. True when the text
// differs from what it was.
bool FilterTypedEdit(wxTextCtrl& edit, std::wstring& before, const TypedTextFilter& filter);

// Whether an image file the user chose may replace the terminal's copy:
// an image of its extension's kind (CheckImageFileKind); otherwise false
// with the text to show, also logged.
bool IsChosenImageTaken(const std::string& chosen, std::string* refusal);

// Copies an image file the user chose into the terminal's local mirror
// (`localCopy`), logging "Trying to copy ..." first; the former copy is
// replaced only once the new one is whole. False with the text to show
// (also logged as an error) when the copy failed.
bool CopyChosenImageIntoMirror(CConfigurationTerminal& terminal, const std::string& chosen,
                               const std::string& localCopy, std::string* errorText);
