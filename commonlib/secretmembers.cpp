/*
 * Recognises secrets by name and puts a fixed text in place of their values. JSON trees are
 * changed in place by a recursive walk, while header text is rebuilt line by line into a new
 * string. Both rest on the same name test, which the header test widens with names of its own.
 */
#include "commonlib/secretmembers.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>

#include "commonlib/base/strformat.h"
#include "commonlib/jsonitem.h"

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A secret object or array is replaced whole, without a walk inside it. Array elements carry no
// name, so they are only searched.
void HideIn(cJSON* item) {
  for (cJSON* child = item ? item->child : nullptr; child != nullptr; child = child->next) {
    if (child->string != nullptr && IsSecretMemberName(child->string)) {
      cJSON* hidden = cJSON_CreateString(kHiddenValueText);
      cJSON_ReplaceItemViaPointer(item, child, hidden);
      // The replacement frees the old node, so the walk has to go on from the new one, which took
      // over its next link.
      child = hidden;
      continue;
    }
    HideIn(child);
  }
}

}  // namespace

bool IsSecretMemberName(std::string_view name) {
  std::string n = Lower(name);
  if (n.empty()) return false;
  if (EndsWith(n, "pwd")) return true;
  for (const char* part : {"password", "passphrase", "sessionid", "secret", "privatekey"})
    if (n.find(part) != std::string::npos) return true;
  return n == "contentbase64" || n == "authorization";
}

bool IsSecretHeaderName(std::string_view name) {
  std::string n = Lower(name);
  while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.pop_back();
  return n == "proxy-authorization" || n == "cookie" || n == "set-cookie" || IsSecretMemberName(n);
}

void HideSecretMembers(CJSonItem& item) { HideIn(item.GetItem()); }

std::string HideSecretHeaders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start <= text.size()) {
    // The length is explicit because the set holds a 0 byte, where a plain literal would end.
    size_t end = text.find_first_of(std::string_view("\n\r\0", 3), start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && IsSecretHeaderName(line.substr(0, colon))) {
      size_t valueStart = line.find_first_not_of(" \t", colon + 1);
      // For "Cookie: a=1" the value starts at 8 of 11 bytes, giving 3; trailing blanks are counted
      // too.
      size_t length = valueStart == std::string_view::npos ? 0 : line.size() - valueStart;
      out.append(line.substr(0, colon + 1));
      out += StrFormat(" %s (%zu characters)", kHiddenValueText, length);
    } else {
      out.append(line);
    }
    if (end >= text.size()) break;
    out.push_back(text[end]);
    start = end + 1;
  }
  return out;
}

std::string HideSecretsInJsonText(std::string_view text) {
  CJSonItem item(std::string(text).c_str());
  if (item.GetItem() == nullptr) return StrFormat("[%zu bytes, not JSON: not shown]", text.size());
  HideSecretMembers(item);
  return item.Print();
}
