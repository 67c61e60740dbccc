/*
 * Reads the softphone accounts and the automatic answer of a terminal into a form, and writes back
 * what changed. Load collects the account numbers, drops duplicates and keeps the accounts that
 * have a user name; their old numbers are not kept in the form. Store treats the account list as
 * one value: after a change it removes the numbered namespaces and writes the list again from 1.
 * The two answer settings are compared and written on their own.
 */
#include "console/ui/rules/tabzoiperrules.h"

#include <algorithm>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/rules/configlists.h"

namespace {

constexpr char kZoiper[] = "zoiper";
constexpr char kAccountPrefix[] = "zoiper_account";
// Numbers the page also asks the default objects about.
constexpr unsigned kDefaultAccounts = 100;

const std::vector<DialogItemLabel> kZoiperCaptions = {
    {IDC_ZOIPER_ADD, 713, 0},     {IDC_ZOIPER_DELETE, 715, 0},      {IDC_ZOIPER_EDIT, 714, 0},
    {IDC_ZOIPER_OPTIONS, 547, 0}, {IDC_ZOIPER_AUTO_ANSWER, 519, 0}, {IDC_ZOIPER_SECONDS_LABEL, 520, 0},
    {IDC_ZOIPER_GROUP, 517, 0},
};

}  // namespace

// Number 3 gives "zoiper/zoiper_account3". Load and Store both build the name here, so they agree
// on it.
std::string CTabZoiperRules::AccountNamespace(unsigned number) {
  return StrFormat("%s/%s%u", kZoiper, kAccountPrefix, number);
}

void CTabZoiperRules::Reset(CTabZoiperForm& form) { form = CTabZoiperForm(); }

void CTabZoiperRules::Load(CTabZoiperForm& form, const CConfigurationTerminal& terminal) {
  // Every numbered account of the terminal, and the first hundred numbers
  // of the default objects, in the order of their numbers.
  std::vector<unsigned> numbers = NumberedNames(terminal, kZoiper, kAccountPrefix, true);
  for (unsigned n = 1; n <= kDefaultAccounts; ++n) numbers.push_back(n);
  // std::unique drops neighbours only, so the sort must come first. A terminal with accounts 3 and
  // 120 gives 1 to 100 and then 120, with 3 once.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  form.accounts.clear();
  for (unsigned n : numbers) {
    // Store numbers from 1, so a namespace with number 0 is not taken as an account.
    if (n == 0) continue;
    const std::string ns = AccountNamespace(n);
    const std::string user = UnquoteValue(GetConfigValue(terminal, ns, "username", 0));
    // A number without a user name is a gap. Accounts 1 and 3 become the first two rows, and a
    // later store of a changed list numbers them 1 and 2.
    if (user.empty()) continue;
    form.accounts.push_back({user, UnquoteValue(GetConfigValue(terminal, ns, "password", 0)),
                             UnquoteValue(GetConfigValue(terminal, ns, "context", 0))});
  }
  form.autoAnswer = cstr::EqualsNoCase(UnquoteValue(GetConfigValue(terminal, kZoiper, "autoanswer", 0)), "1");
  form.seconds = UnquoteValue(GetConfigValue(terminal, kZoiper, "autoanswer_seconds", 0));
  // The default goes into the loaded form too, so showing "5" for an empty setting does not by
  // itself count as a change.
  if (form.seconds.empty()) form.seconds = "5";
}

CTabStoreResult CTabZoiperRules::Store(CConfigurationTerminal& terminal, const CTabZoiperForm& loaded,
                                       const CTabZoiperForm& current) {
  CTabStoreResult result;
  // The comparison covers order as well as content, so moving a row also rewrites the list.
  if (loaded.accounts != current.accounts) {
    // The accounts are numbered by their order: all of them are written
    // again, and only they go.
    RemoveNumberedNamespaces(terminal, kZoiper, kAccountPrefix);
    // Counting starts after the old namespaces are gone. When a list of three shrinks to two,
    // "zoiper_account3" therefore does not survive the store.
    unsigned number = 0;
    for (const CZoiperAccount& account : current.accounts) {
      const std::string ns = AccountNamespace(++number);
      SetConfigValue(terminal, ns, "username", ToConfigValue(account.user));
      SetConfigValue(terminal, ns, "password", ToConfigValue(account.password));
      SetConfigValue(terminal, ns, "context", ToConfigValue(account.context));
      result.written.push_back(ns);
    }
    // With an empty list the loop notes nothing, so the bare prefix is noted to show that the
    // accounts changed.
    if (current.accounts.empty()) result.written.push_back(std::string(kZoiper) + "/" + kAccountPrefix);
  }
  if (loaded.autoAnswer != current.autoAnswer) {
    SetConfigValue(terminal, kZoiper, "autoanswer", current.autoAnswer ? "1" : "0");
    result.written.push_back("zoiper/autoanswer");
  }
  if (loaded.seconds != current.seconds) {
    SetConfigValue(terminal, kZoiper, "autoanswer_seconds", ToConfigValue(current.seconds));
    result.written.push_back("zoiper/autoanswer_seconds");
  }
  return result;
}

// Row 0 is a valid selection, hence the test against 0 rather than for a non-zero value.
std::vector<std::pair<int, bool>> CTabZoiperRules::Enabling(const CTabZoiperForm& form, int selected, bool editable) {
  return {{IDC_ZOIPER_ACCOUNTS, editable},
          {IDC_ZOIPER_ADD, editable},
          {IDC_ZOIPER_EDIT, editable && selected >= 0},
          {IDC_ZOIPER_DELETE, editable && selected >= 0},
          {IDC_ZOIPER_AUTO_ANSWER, editable},
          {IDC_ZOIPER_SECONDS, editable && form.autoAnswer},
          {IDC_ZOIPER_SECONDS_LABEL, editable && form.autoAnswer}};
}

bool CTabZoiperRules::FilterTyped(int controlId, const std::wstring& before, const std::wstring& after,
                                  long selectionEnd, EditFilterResult* result) {
  if (controlId != IDC_ZOIPER_SECONDS) return false;
  EditFilter filter;
  filter.kind = EditFilterKind::NumberRange;
  filter.minimum = 0;
  filter.maximum = 600;
  filter.defaultValue = 0;
  *result = FilterTypedText(filter, before, after, selectionEnd);
  return true;
}

const std::vector<DialogItemLabel>& CTabZoiperRules::CaptionRows() { return kZoiperCaptions; }
