/*
 * Turns the COM port and USB redirection settings of a configuration object into lists of rows and
 * back, and holds the decisions of the two dialogs that edit one row. A page loads a list, keeps
 * that copy, and passes it to the matching store function together with the edited list; equal
 * lists write nothing. Stores name the changed paths in the result's written list. USB rules
 * appear in the reverse of their stored numbering, so loading and storing must both walk backwards
 * to keep the order.
 */
#include "console/ui/rules/icadeviceredirrules.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <set>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/configlists.h"
#include "console/ui/rules/tabnetworkrules.h"

namespace {

constexpr char kClient[] = "ica/client";
constexpr char kUsb[] = "ica/usb";

std::string RuleNamespace(unsigned number) { return StrFormat("%s/%s", kUsb, StrFormat("icausb%u", number).c_str()); }

// An empty list gives 0, the same as a list holding only port 0, so StorePorts handles the empty
// list before it uses this.
int GreatestPort(const std::vector<CICAComPort>& ports) {
  int greatest = 0;
  for (const CICAComPort& p : ports) greatest = std::max(greatest, p.port);
  return greatest;
}

const CICAComPort* FindPort(const std::vector<CICAComPort>& ports, int port) {
  for (const CICAComPort& p : ports) {
    if (p.port == port) return &p;
  }
  return nullptr;
}

}  // namespace

std::vector<CICAComPort> CICADeviceRedirRules::LoadPorts(const CConfigurationObject& object) {
  // Ports 0 to 4 are looked up even when the object has no variable of its own for them; the set
  // also removes duplicates and makes the list ascend by port number.
  std::set<unsigned> numbers = {0, 1, 2, 3, 4};
  for (unsigned n : NumberedNames(object, kClient, "ComPort", false)) numbers.insert(n);
  std::vector<CICAComPort> ports;
  for (unsigned n : numbers) {
    const std::string device = UnquoteValue(GetConfigValue(object, kClient, StrFormat("ComPort%u", n), 0));
    if (!device.empty()) ports.push_back({static_cast<int>(n), device});
  }
  return ports;
}

std::vector<CICAUsbRule> CICADeviceRedirRules::LoadRules(const CConfigurationObject& object, bool* truncated) {
  // The rules 1 to 17 (which the defaults may hold too) and every further
  // number the terminal holds, up to the bound (the lowest numbers).
  std::map<unsigned, const CConfigTreeItem*> numbers;
  for (unsigned n = 1; n <= 17; ++n) numbers[n] = nullptr;
  for (const auto& [n, node] : NumberedNamespaces(object, kUsb, "icausb")) {
    // The reference points into the map, so the assignment below fills the entry. A number whose
    // namespace is spelt otherwise still gets an entry, but a null one, and its rule is then read
    // from the defaults alone.
    const CConfigTreeItem*& at = numbers[n];
    // Only a namespace spelt as the rule's own name holds the rule, and the
    // first one of that name.
    if (at == nullptr && cstr::EqualsNoCase(node->GetName(), StrFormat("icausb%u", n))) at = node;
  }
  // Must be taken before the loop below shrinks the map. It tells the caller that the list is
  // incomplete: StoreRules renumbers only the rules it is given, so a truncated list must not be
  // stored.
  if (truncated) *truncated = numbers.size() > kMaxUsbRules;
  while (numbers.size() > kMaxUsbRules) numbers.erase(std::prev(numbers.end()));
  std::vector<CICAUsbRule> rules;
  // The highest number becomes the first row: icausb1, icausb2 and icausb3 load as rows 3, 2, 1.
  for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
    const std::string ns = RuleNamespace(it->first);
    // The terminal's own rule namespace is read directly; what it lacks
    // comes from the defaults, as every value lookup does.
    auto read = [&](const char* variable) {
      // A variable that the terminal holds with an empty value still counts as its own and hides
      // the default.
      const CConfigTreeItem* own = it->second ? it->second->FindOwnVariable(variable) : nullptr;
      return own ? own->GetValue() : GetDefaultValue(object, ns, variable);
    };
    CICAUsbRule rule;
    rule.fields[0] = read(kICAUsbVariables[0]);
    // A rule without its first field does not exist; skipping it leaves no gap in the rows, and a
    // later store numbers them without one.
    if (rule.fields[0].empty()) continue;
    for (size_t i = 1; i < kICAUsbVariables.size(); ++i) rule.fields[i] = read(kICAUsbVariables[i]);
    rules.push_back(std::move(rule));
  }
  return rules;
}

std::string CICADeviceRedirRules::TooManyRulesMessage(const std::string& terminal) {
  return StrFormat(
      "The terminal '%s' holds more than %u USB redirection rules: the page shows the first %u and "
      "leaves the stored rules as they are; they cannot be changed here.",
      terminal.c_str(), static_cast<unsigned>(kMaxUsbRules), static_cast<unsigned>(kMaxUsbRules));
}

// Works by difference: ports gone from the current list are removed, new or changed ones are
// written, and untouched ones are left alone. LastComPortNum is brought in line last.
void CICADeviceRedirRules::StorePorts(CConfigurationObject& object, const std::vector<CICAComPort>& loaded,
                                      const std::vector<CICAComPort>& current, CTabStoreResult& result) {
  if (loaded == current) return;
  auto name = [](int port) { return StrFormat("ComPort%d", port); };
  for (const CICAComPort& old : loaded) {
    // The path is reported only if the object really held the variable; a port that came from
    // elsewhere has nothing to remove.
    if (FindPort(current, old.port) == nullptr && RemoveVariableNoCase(object, kClient, name(old.port)))
      result.written.push_back(std::string(kClient) + "/" + name(old.port));
  }
  for (const CICAComPort& port : current) {
    const CICAComPort* old = FindPort(loaded, port.port);
    if (old != nullptr && old->device == port.device) continue;
    SetConfigValue(object, kClient, name(port.port), ToConfigValue(port.device));
    result.written.push_back(std::string(kClient) + "/" + name(port.port));
  }
  const std::string last = std::string(kClient) + "/LastComPortNum";
  if (current.empty()) {
    if (RemoveVariableNoCase(object, kClient, "LastComPortNum")) result.written.push_back(last);
    return;
  }
  // The greatest port number, not the count: ports 1 and 3 give "3".
  const std::string greatest = StrFormat("%u", static_cast<unsigned>(GreatestPort(current)));
  if (GetConfigValue(object, kClient, "LastComPortNum", 1) != greatest) {
    SetConfigValue(object, kClient, "LastComPortNum", ToConfigValue(greatest));
    result.written.push_back(last);
  }
}

void CICADeviceRedirRules::StoreRules(CConfigurationObject& object, const std::vector<CICAUsbRule>& loaded,
                                      const std::vector<CICAUsbRule>& current, CTabStoreResult& result) {
  if (loaded == current) return;
  // All the old namespaces go first, because the rules are numbered anew from 1; with fewer rules
  // than before, the old higher numbers would otherwise stay and load again.
  RemoveNumberedNamespaces(object, kUsb, "icausb");
  unsigned number = 1;
  // The last row gets number 1, the inverse of LoadRules: rows A, B, C are stored as C in icausb1,
  // B in icausb2 and A in icausb3.
  for (auto it = current.rbegin(); it != current.rend(); ++it, ++number) {
    const CICAUsbRule rule = Lowered(*it);
    const std::string ns = RuleNamespace(number);
    for (size_t i = 0; i < kICAUsbVariables.size(); ++i)
      SetConfigValue(object, ns, kICAUsbVariables[i], ToConfigValue(rule.fields[i]));
    result.written.push_back(ns);
  }
  // With no rule left the loop reports nothing, so the parent path stands for the removal.
  if (current.empty()) result.written.push_back(kUsb);
}

// Starts at field 1: the action in field 0 keeps its case.
CICAUsbRule CICADeviceRedirRules::Lowered(CICAUsbRule rule) {
  for (size_t i = 1; i < rule.fields.size(); ++i) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a signed char may hold.
    for (char& c : rule.fields[i]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return rule;
}

// Both the row and its destination must lie in the list: with 3 rows, row 2 cannot move by 1, and
// row -1 (no selection) cannot move at all.
bool CICADeviceRedirRules::CanMove(int row, int delta, int count) {
  const int to = row + delta;
  return row >= 0 && row < count && to >= 0 && to < count;
}

// ---- the COM port dialog ----

std::vector<DialogItemLabel> CComPortDlgRules::CaptionRows() {
  return {{1, 238, 0}, {2, 239, 0}, {IDC_COMPORT_PORT_LABEL, 308, 0}, {IDC_COMPORT_DEVICE_LABEL, 309, 0}};
}

std::string CComPortDlgRules::Title(WORD language) { return GetLabelText(language, 0, 307); }

// Offers the ports 1 to 4 that are not in use. The selected index counts within the offered list:
// with 2 used and port 3 asked for, the list is 1, 3, 4 and the index 1. It stays -1 when the port
// is used or outside 1 to 4, and OkEnabled then refuses until a port is chosen.
std::vector<int> CComPortDlgRules::OfferedPorts(const std::vector<int>& used, int port, int* selected) {
  std::vector<int> offered;
  *selected = -1;
  for (int i = 1; i <= 4; ++i) {
    if (std::find(used.begin(), used.end(), i) != used.end()) continue;
    if (i == port) *selected = static_cast<int>(offered.size());
    offered.push_back(i);
  }
  return offered;
}

bool CComPortDlgRules::OkEnabled(const std::string& device, int selectedIndex) {
  return !device.empty() && selectedIndex >= 0;
}

CDialogMessage CComPortDlgRules::NoPortsLeftMessage(WORD language) {
  return {GetLabelText(language, 0, 310), GetLabelText(language, 0, 121), CDialogMessage::Warning};
}

// ---- the USB rule dialog ----

std::vector<DialogItemLabel> CICAUsbDlgRules::CaptionRows() {
  return {{1, 238, 0},
          {2, 239, 0},
          {IDC_ICAUSB_ALLOW, 747, 0},
          {IDC_ICAUSB_DENY, 748, 0},
          {IDC_ICAUSB_CLASS_LABEL, 749, 0},
          {IDC_ICAUSB_SUBCLASS_LABEL, 750, 0},
          {IDC_ICAUSB_PROT_LABEL, 751, 0},
          {IDC_ICAUSB_VID_LABEL, 752, 0},
          {IDC_ICAUSB_PID_LABEL, 753, 0},
          {IDC_ICAUSB_REL_LABEL, 754, 0}};
}

std::string CICAUsbDlgRules::Title(WORD language) { return GetLabelText(language, 0, 743); }

bool CICAUsbDlgRules::IsAllow(const std::string& action) { return cstr::EqualsNoCase(action, "ALLOW"); }

// Returns false and leaves the result untouched for a control that is not one of the rule's edit
// fields. The id and length tables are parallel, so they must keep the same order.
bool CICAUsbDlgRules::FilterTyped(int controlId, const std::wstring& before, const std::wstring& after,
                                  long selectionEnd, EditFilterResult* result) {
  for (size_t i = 0; i < kICAUsbEditIds.size(); ++i) {
    if (kICAUsbEditIds[i] != controlId) continue;
    EditFilter filter;
    filter.kind = EditFilterKind::HexDigits;
    filter.maximum = kICAUsbEditLengths[i];
    *result = FilterTypedWithLimits(filter, before, after, selectionEnd, static_cast<size_t>(kICAUsbEditLengths[i]));
    return true;
  }
  return false;
}

CICAUsbRule CICAUsbDlgRules::Result(bool allow, const std::array<std::string, 6>& texts) {
  CICAUsbRule rule;
  rule.fields[0] = allow ? "ALLOW" : "DENY";
  // The six texts fill fields 1 to 6 behind the action, so they must come in the order of
  // kICAUsbVariables, by which StoreRules writes them.
  for (size_t i = 0; i < texts.size(); ++i) rule.fields[i + 1] = texts[i];
  return CICADeviceRedirRules::Lowered(rule);
}

CDialogMessage DeleteRowsQuestion(WORD language, UINT textLabel) {
  CDialogMessage message{GetLabelText(language, 0, textLabel), GetLabelText(language, 0, 122), CDialogMessage::Question,
                         CDialogMessage::YesNo};
  // No is preset, so that a hasty Enter does not delete the rows.
  message.noByDefault = true;
  return message;
}
