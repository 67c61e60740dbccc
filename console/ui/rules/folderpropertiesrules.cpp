#include "console/ui/rules/folderpropertiesrules.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/fleettreerules.h"

namespace {

// The number of a field of digits; none when it is empty or not a number.
// A value too large for the message is kept at the largest int.
std::optional<std::uint64_t> ParseNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 0x7FFFFFFF);
  }
  return value;
}

// The label of a field as the range message names it: no "&", no text in
// parentheses, no trailing blanks or colon.
std::string FieldName(unsigned short language, unsigned labelId) {
  std::string label = LabelTableText(language, 0, labelId);
  std::string name;
  for (char c : label) {
    if (c != '&') name += c;
  }
  size_t paren = name.find(" (");
  if (paren != std::string::npos) name.resize(paren);
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  return name;
}

}  // namespace

bool CFolderPropertiesRules::CanConfirm(const std::string& name) { return !name.empty() && !NameHoldsChangeMark(name); }

FolderCheckResult CFolderPropertiesRules::Check(const FolderFields& fields, unsigned short language) {
  FolderCheckResult result;
  struct Field {
    const std::string& text;
    unsigned limit;
    int control;
    unsigned label;
    unsigned* out;
  } checks[] = {{fields.maxTerminals, kMaxTerminalsLimit, 1613, 890, &result.maxTerminals},
                {fields.maxBandwidth, kMaxBandwidthLimit, 1615, 891, &result.maxBandwidth}};
  for (const Field& field : checks) {
    std::optional<std::uint64_t> value = ParseNumber(field.text);
    if (!value || *value > field.limit) {
      result.refusedControl = field.control;
      result.text = FormatLabelText(language, 0, 14, FieldName(language, field.label).c_str(), 0,
                                    static_cast<int>(field.limit), static_cast<int>(value.value_or(0)));
      return result;
    }
    *field.out = static_cast<unsigned>(*value);
  }
  result.ipRanges = fields.ipRanges;
  std::replace(result.ipRanges.begin(), result.ipRanges.end(), ',', ';');
  result.accepted = true;
  return result;
}
