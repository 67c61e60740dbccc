/*
 * Reads, writes and takes apart the text values of a configuration object. A read looks in the
 * object's own tree first and, if defaults are allowed, goes on to the default object of its type
 * and then to the generic one. Those default reads use the same function with noDefault set, which
 * is what ends the chain. Writes touch the tree of the passed object alone. The word functions cut
 * a value into a list and join it again, which is how a list value is edited.
 */
#include "console/model/configvalues.h"

#include <algorithm>

#include "commonlib/base/cstringex.h"
#include "console/model/configobjects.h"

namespace {

constexpr int kMaxWords = 50;

bool IsValueBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The next word from pos; a brace outside quotes ends the word and is not
// consumed.
std::string NextWord(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsValueBlank(text[pos])) ++pos;
  std::string word;
  // A quote switches this state and stays in the word, so blanks and braces between quotes do not
  // end it. An unclosed quote runs to the end of the text.
  bool quoted = false;
  while (pos < text.size()) {
    const char c = text[pos];
    if (!quoted && (IsValueBlank(c) || c == '{' || c == '}')) break;
    if (c == '"') quoted = !quoted;
    word += c;
    ++pos;
  }
  return word;
}

}  // namespace

std::string GetConfigValue(const CConfigurationObject& object, std::string_view ns, std::string_view variable,
                           int noDefault) {
  std::string value = object.GetConfigTree().GetVariableValue(ns, variable);
  // A variable that exists with an empty text is returned as it is; only a missing one leads on to
  // the defaults.
  if (value != CONFIG_VALUE_NOT_FOUND) return value;
  if (noDefault) return std::string();
  return GetDefaultValue(object, ns, variable);
}

std::string GetDefaultValue(const CConfigurationObject& object, std::string_view ns, std::string_view variable) {
  const CConfigurationObject* typeDefault = nullptr;
  switch (object.GetType()) {
    case CONFIG_TYPE_GROUP: typeDefault = &GetGroupDefault(); break;
    case CONFIG_TYPE_TERMINAL_LINUX: typeDefault = &GetTerminalLinuxDefault(); break;
    case CONFIG_TYPE_TERMINAL_WINDOWS: typeDefault = &GetTerminalWindowsDefault(); break;
    case CONFIG_TYPE_TEMPLATE: return std::string();
    default: return CONFIG_VALUE_NOT_FOUND;
  }
  // With noDefault 1 a missing and an empty value look alike, so an empty text in the type's
  // default object also falls through to the generic one.
  std::string value = GetConfigValue(*typeDefault, ns, variable, 1);
  if (!value.empty()) return value;
  return GetConfigValue(GetGenericDefault(), ns, variable, 1);
}

int SetConfigValue(CConfigurationObject& object, std::string_view ns, std::string_view variable,
                   std::string_view value) {
  if (CConfigTreeItem* v = object.GetConfigTree().FindVariable(ns, variable)) {
    v->SetValue(std::string(value));
    return 0;
  }
  object.GetConfigTree().SetVariable(ns, variable, value);
  return 1;
}

std::string ToConfigValue(std::string_view text) { return std::string(text); }

std::string JoinWithBlanks(const CStringArray& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ' ';
    out += list[i];
  }
  return out;
}

void SplitWords(CStringArray& list, std::string_view text) { SplitWords(list, text, kMaxWords); }

void SplitWords(CStringArray& list, std::string_view text, int maxWords) {
  list.clear();
  const auto full = [&] { return maxWords > 0 && static_cast<int>(list.size()) >= maxWords; };
  size_t pos = 0;
  while (pos < text.size() && !full()) {
    const size_t before = pos;
    std::string word = NextWord(text, pos);
    // Blanks at the end of the text yield one last empty word, which must not be stored: "a  " is
    // a single word.
    if (word.empty() && pos >= text.size()) break;
    list.push_back(std::move(word));
    // A brace stops the scan where it stands: only the word limit ends the
    // list, which is filled with empty words (without a limit, it ends there).
    if (pos == before && pos < text.size()) {
      while (maxWords > 0 && !full()) list.emplace_back();
      break;
    }
  }
}

void NormalizeBlanks(std::string& out, std::string_view text) {
  CStringArray words;
  SplitWords(words, text);
  out = JoinWithBlanks(words);
}

std::string UnquoteValue(std::string_view text) {
  if (!text.empty() && (text[0] == '"' || text[0] == '\'')) {
    // A lone quote has nothing to cut at the other end, and size() - 2 would wrap around.
    if (text.size() < 2) return std::string();
    return std::string(text.substr(1, text.size() - 2));
  }
  return std::string(text);
}

std::string ReadUnquoted(const CConfigurationObject& object, std::string_view ns, std::string_view variable) {
  return UnquoteValue(GetConfigValue(object, ns, variable, 0));
}

bool IsTrue(std::string_view value) { return cstr::EqualsNoCase(value, "true"); }

void UnquoteInPlace(std::string& text) {
  auto isQuote = [](char c) { return c == '"' || c == '\''; };
  // Unlike UnquoteValue, which looks at the first character alone, this needs a quote at both
  // ends; the two may differ in kind.
  if (text.size() >= 2 && isQuote(text.front()) && isQuote(text.back())) text = text.substr(1, text.size() - 2);
}

// Keeps the word in the startup list and the variable that defines it in step: both are added or
// both removed.
int SetNumLockAtStartup(CConfigurationObject& object, int on) {
  CStringArray words;
  SplitWords(words, GetConfigValue(object, "icewm", "startup", 0));
  auto it = std::find(words.begin(), words.end(), "numlock");
  if (on && it == words.end()) {
    words.push_back("numlock");
    SetConfigValue(object, "icewm", "numlock", "{prog numlock numlock numlockx on}");
  } else if (!on && it != words.end()) {
    words.erase(it);
    object.RemoveConfigValue("icewm", "numlock");
  }
  // The list was read with defaults but is stored in this object, so an inherited list becomes its
  // own even when no word changed. Switching on with "a b" stores "a b numlock".
  SetConfigValue(object, "icewm", "startup", JoinWithBlanks(words));
  return 0;
}
