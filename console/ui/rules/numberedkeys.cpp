/*
 * Collects the children of a configuration node whose names are a prefix plus a number. One pass
 * filters them by sort, prefix and number and drops repeats; a sort by number then gives the
 * result.
 */
#include "console/ui/rules/numberedkeys.h"

#include <algorithm>

#include "commonlib/base/cstringex.h"
#include "console/model/configtree.h"

namespace {

// The number after the prefix; false when the rest is not a plain decimal
// number (a leading zero, a sign, other characters, or too many digits).
bool ParseNumber(std::string_view digits, std::uint64_t* number) {
  // Eighteen digits stay below 10^18, which fits 64 bits, so the loop needs no overflow check.
  if (digits.empty() || digits.size() > 18) return false;
  if (digits.size() > 1 && digits[0] == '0') return false;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *number = n;
  return true;
}

}  // namespace

std::vector<CNumberedKey> FindNumberedKeys(const CConfigTreeItem* ns, std::string_view prefix, bool namespaces) {
  std::vector<CNumberedKey> keys;
  if (ns == nullptr) return keys;
  for (const CConfigTreeItem& child : ns->Children()) {
    if (namespaces ? !child.IsNamespace() : !child.IsVariable()) continue;
    const std::string& name = child.GetName();
    // A name no longer than the prefix has no number: "port" alone is skipped.
    if (name.size() <= prefix.size() || !cstr::StartsWithNoCase(name, prefix)) continue;
    std::uint64_t number = 0;
    if (!ParseNumber(std::string_view(name).substr(prefix.size()), &number)) continue;
    // As leading zeros are refused, equal numbers mean names that differ at most in case, such as
    // "Port1" and "port1"; the first child wins.
    const bool seen = std::any_of(keys.begin(), keys.end(), [&](const CNumberedKey& k) { return k.number == number; });
    if (!seen) keys.push_back({number, name});
  }
  // Sorting by value puts "command2" before "command10", which an order by name would not.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const CNumberedKey& a, const CNumberedKey& b) { return a.number < b.number; });
  return keys;
}
