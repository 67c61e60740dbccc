// The rules of the ICA client parameter dialog: the catalogue of [WFClient]
// parameters, the list entries, what a selection shows and what OK stores.
#pragma once

#include <string>
#include <vector>

enum WFClientParamKind : int {
  WFPARAM_HEADING = 0,
  WFPARAM_TRUE_FALSE = 1,
  WFPARAM_VALUE = 2,
  WFPARAM_ALWAYS_NEVER_ASK = 3,
  WFPARAM_ON_ONLY = 4,
};

struct WFClientParamRow {
  const char* heading;  // heading rows only
  const char* name;
  int kind;
  const char* defaultValue;
  const char* description;  // nullptr: none
};

// The 24 rows in their order.
const std::vector<WFClientParamRow>& WFClientParamCatalogue();

// One entry of the list: its text and its catalogue row (-1 for a heading).
struct WFClientParamEntry {
  std::string text;
  int row = -1;
};

// What the dialog shows for the selected entry.
struct WFClientParamView {
  int kind = WFPARAM_HEADING;
  std::string name;          // the row's name
  std::string defaultValue;  // the row's default
  std::string value;         // the value shown
  bool showAlwaysNeverAsk = false;
  bool showTrue = false;
  bool showFalse = false;
  bool showValue = false;
  // Checked: 1571 always, 1572 never, 1573 ask, 1557 true, 1558 false; 0 none.
  int checkedAlwaysNeverAsk = 0;
  bool checkedTrue = false;
  bool checkedFalse = false;
  std::string expertLine;
  bool okEnabled = false;
};

class CWFClientParamRules {
 public:
  // The list's entries; the index of the entry to select for the given name
  // (ignoring case), 0 when none matches.
  static std::vector<WFClientParamEntry> Entries(bool expert);
  static int InitialSelection(const std::string& givenName);
  // The view of the selected entry, for the name and value the caller gave.
  static WFClientParamView Select(int entry, const std::string& givenName, const std::string& givenValue);
  // OK with the value edit's text: enabled for kind value exactly when the
  // text is not empty.
  static bool OkEnabledForValue(const std::string& editText) { return !editText.empty(); }
  // The value OK stores, from the checked buttons and the edit.
  static std::string ResultValue(int kind, int checkedAlwaysNeverAsk, bool checkedTrue, const std::string& editText);
};
