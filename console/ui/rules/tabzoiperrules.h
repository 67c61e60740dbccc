// The Softphone page of a Linux terminal without its window: the Zoiper
// accounts, one numbered namespace "zoiper/zoiper_account<n>" each, and the
// automatic answer ("autoanswer", "autoanswer_seconds" of "zoiper").
//
// Accounts are read for every number the configuration holds, without a
// limit, and a store after a change of the list writes them again numbered
// 1 to N; it removes only the account namespaces, so the other variables
// of "zoiper" stay. The passwords are never logged.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;

// Dialog 230 and its controls. The group, list and buttons take ids below
// the toolkit's limit of 32767.
enum TabZoiperId {
  IDD_TAB_ZOIPER = 230,
  IDC_ZOIPER_SECONDS = 1699,
  IDC_ZOIPER_AUTO_ANSWER = 1718,
  IDC_ZOIPER_SECONDS_LABEL = 1719,
  IDC_ZOIPER_GROUP = 1750,
  IDC_ZOIPER_ACCOUNTS = 1751,
  IDC_ZOIPER_ADD = 1752,
  IDC_ZOIPER_DELETE = 1753,
  IDC_ZOIPER_EDIT = 1754,
  IDC_ZOIPER_OPTIONS = 1755,
};

struct CZoiperAccount {
  std::string user;
  std::string password;
  std::string context;
  bool operator==(const CZoiperAccount&) const = default;
};

struct CTabZoiperForm {
  std::vector<CZoiperAccount> accounts;  // in their order
  bool autoAnswer = false;               // 1718
  std::string seconds;                   // 1699
  bool operator==(const CTabZoiperForm&) const = default;
};

class CTabZoiperRules {
 public:
  static void Reset(CTabZoiperForm& form);
  static void Load(CTabZoiperForm& form, const CConfigurationTerminal& terminal);
  static CTabStoreResult Store(CConfigurationTerminal& terminal, const CTabZoiperForm& loaded,
                               const CTabZoiperForm& current);
  // The namespace of account `number` (from 1).
  static std::string AccountNamespace(unsigned number);
  // {control, enabled}; `selected`: the first selected row, -1 none.
  static std::vector<std::pair<int, bool>> Enabling(const CTabZoiperForm& form, int selected, bool editable);
  // The seconds edit keeps a number from 0 to 600 (another one becomes 0).
  static bool FilterTyped(int controlId, const std::wstring& before, const std::wstring& after, long selectionEnd,
                          EditFilterResult* result);
  // What the list shows for a password: a fixed mask, whatever its length.
  static const char* PasswordMask() { return "********"; }
  static const std::vector<DialogItemLabel>& CaptionRows();
};
