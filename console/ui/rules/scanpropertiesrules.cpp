/*
 * Decides which controls of the scan dialog can be used and what OK makes of the fields. Check
 * starts from the caller's members, handles addresses in host byte order so that they compare and
 * subtract as numbers, and turns them back to network order when it stores them. Its tests run in
 * a fixed order and the first refusal ends it. The question about a large scan comes last, so it
 * is asked only when nothing else is wrong. No state is kept between calls.
 */
#include "console/ui/rules/scanpropertiesrules.h"

#include <cerrno>
#include <cstdlib>

#include "commonlib/base/strformat.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/ipv4text.h"
#include "console/ui/rules/tabgeneralrules.h"

namespace {

// The count field's number; none when it is empty, not a number or larger
// than 32 bits.
std::optional<std::uint32_t> ParseCount(const std::string& text) {
  // Ten characters are enough for 4294967295 and keep the 64-bit sum from overflowing. Leading
  // zeros count towards the length.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Ten digits can still pass 32 bits: 4294967296 gives none.
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

ScanControlStates CScanPropertiesRules::States(bool broadcast, bool choiceTo, const std::string& firstText,
                                               const std::string& lastText) {
  ScanControlStates states;
  states.rangeShown = !broadcast;
  states.lastEnabled = choiceTo;
  states.countEnabled = !choiceTo;
  // The last address matters only when the range is given by its end. The count is not looked at
  // here, so Check has to refuse a bad one.
  bool rangeComplete = ParseIPv4Text(firstText).has_value() && (!choiceTo || ParseIPv4Text(lastText).has_value());
  states.okEnabled = broadcast || rangeComplete;
  return states;
}

std::optional<std::string> CScanPropertiesRules::FindBadPort(const std::string& ports) {
  size_t start = 0;
  // An empty item is tested like the others, so "443," has two items. The item comes back trimmed
  // and may be empty, so callers test whether there is a result, not its text.
  for (;;) {
    const size_t comma = ports.find(',', start);
    std::string item = ports.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!ParseListenPort(item, nullptr)) return item;
    if (comma == std::string::npos) return std::nullopt;
    start = comma + 1;
  }
}

ScanCheckResult CScanPropertiesRules::Check(const ScanFields& fields, const ScanMembers& before,
                                            unsigned short language) {
  ScanCheckResult result;
  ScanMembers& m = result.members;
  m = before;
  m.bBroadcast = fields.broadcast ? 1 : 0;
  m.strPorts = fields.ports;
  std::optional<std::uint32_t> first = ParseIPv4Text(fields.firstText);
  std::optional<std::uint32_t> last = ParseIPv4Text(fields.lastText);
  if (!fields.broadcast && (!first || (fields.choiceTo && !last))) {
    result.verdict = ScanVerdict::RefuseAddress;
    return result;
  }
  // A missing first address gets here only in a broadcast scan, a missing last one also when a
  // count is used.
  std::uint32_t firstHost = first ? *first : IPv4NetworkToHost(before.dwFirstIP);
  std::uint32_t lastHost = last ? *last : IPv4NetworkToHost(before.dwLastIP);
  std::uint32_t count = 0;
  if (fields.choiceTo) {
    if (lastHost < firstHost) {
      result.verdict = ScanVerdict::RefuseOrder;
      result.text = LabelTableText(language, 0, 867);
      return result;
    }
    // At most 2^32: the whole space; kept within 32 bits, which is refused
    // below as too many anyway.
    std::uint64_t span = static_cast<std::uint64_t>(lastHost) - firstHost + 1;
    count = span > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(span);
  } else {
    std::optional<std::uint32_t> typed = ParseCount(fields.countText);
    if (!typed) {
      if (!fields.broadcast) {
        result.verdict = ScanVerdict::RefuseCount;
        std::string name = LabelTableText(language, 0, 864);
        // The field's label without its mnemonic, colon and blanks.
        std::string plain;
        for (char c : name) {
          if (c != '&') plain += c;
        }
        while (!plain.empty() && (plain.back() == ' ' || plain.back() == ':')) plain.pop_back();
        result.text = FormatLabelText(language, 0, 14, plain.c_str(), 0, static_cast<int>(kMaxScanCount), 0);
        return result;
      }
      // The count field is hidden in a broadcast scan, so unusable text there must not block OK.
      typed = before.nIPCount;
    }
    count = *typed;
  }
  // With a typed count the last address is not recalculated from it; it keeps its field's or the
  // member's value.
  m.nIPCount = count;
  m.dwFirstIP = IPv4HostToNetwork(firstHost);
  m.dwLastIP = IPv4HostToNetwork(lastHost);
  m.bChoiceTo = fields.choiceTo ? 1 : 0;
  if (count > kMaxScanCount) {
    result.verdict = ScanVerdict::RefuseTooMany;
    result.text = FormatLabelText(language, 0, 868, kMaxScanCount, count);
    return result;
  }
  if (const std::optional<std::string> bad = FindBadPort(fields.ports)) {
    result.verdict = ScanVerdict::RefusePort;
    result.text = StrFormat("'%s' is not a port number: each port must be a number from 1 to 65535 (%s).", bad->c_str(),
                            PortsExample().c_str());
    return result;
  }
  // 512 is accepted at once, 513 asks. The members are already complete, so a Yes needs no second
  // check.
  if (count > kAskScanCount) {
    result.verdict = ScanVerdict::AskHuge;
    result.text = FormatLabelText(language, 0, 869, count);
    return result;
  }
  result.verdict = ScanVerdict::Accept;
  return result;
}
