/*
 * Turns settings, labels and fleet data into the strings and yes/no answers the command handlers
 * act on; no function here opens a window or sends a request. An expert password that cannot be
 * read comes back empty, and the comparison refuses an empty password, so a failed read keeps the
 * mode shut. Group names are escaped before they enter an HTML label, while PlainTextOfHtml goes
 * the other way for plain boxes. An empty move path tells StartMove that there is no server
 * request to make.
 */
#include "console/app/commands/grouprules.h"

#include "commonlib/base/htmltext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingsread.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/passwordfieldrules.h"
#include "net/serverentities.h"

namespace {

// The error level of the label table.
constexpr int kErrorLevel = 3;
constexpr std::size_t kReassignListLimit = 150;
constexpr UINT kLabelUnreadableExpertPassword = 1115;

}  // namespace

// ---- expert mode ----

bool ReadExpertModePassword(std::string& password, std::string* error) {
  // The value is a secret of the machine store: a user who may not read it
  // gets no password (nothing matches), never the default in its place.
  SettingReadError failure;
  if (ReadMachineSettingText("ExpertModePassword", password, &failure)) return true;
  password.clear();
  if (error != nullptr)
    *error = label_text::LabelWith(kLabelUnreadableExpertPassword, RegistryErrorText(HKEY_LOCAL_MACHINE, failure.code));
  return false;
}

std::string ExpertModePassword() {
  std::string password;
  // With no error pointer, an unreadable setting and an empty one look the same to the caller:
  // both give "".
  ReadExpertModePassword(password, nullptr);
  return password;
}

bool ExpertPasswordMatches(const std::string& entered, const std::string& password) {
  // Must come before the loop, where an empty password would make the modulo divide by zero.
  if (password.empty()) return false;
  // Every byte of the entered text is looked at, whatever matched so far.
  unsigned difference = entered.size() == password.size() ? 0u : 1u;
  // The index wraps so that a longer entry never reads past the password. Wrapping alone would let
  // "abab" match "ab", but the differing sizes have already set `difference` to 1, and OR never
  // clears it.
  for (std::size_t i = 0; i < entered.size(); ++i) {
    const unsigned char expected = static_cast<unsigned char>(password[i % password.size()]);
    difference |= static_cast<unsigned>(static_cast<unsigned char>(entered[i]) ^ expected);
  }
  return difference == 0;
}

// ---- reassignment ----

std::string ReassignGroupsListText(const std::vector<std::string>& names, WORD language) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  // Tests the names, not the text: one chosen group with an empty name gives an empty text, not
  // the "none" label.
  if (names.empty()) return "[" + GetLabelText(language, 0, 430) + "]";
  if (text.size() > kReassignListLimit) {
    // text[cut] is the first byte dropped. If a two-byte character fills bytes 149 and 150, byte
    // 150 is a continuation byte, so the cut steps back to 149 and the result is 152 bytes with
    // the dots.
    std::size_t cut = kReassignListLimit;
    // Not inside a character of several bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "...";
  }
  return text;
}

std::string ReassignConfirmationHtml(const std::string& listText, WORD language) {
  return FormatLabelText(language, 0, 93, HtmlEscapeText(listText).c_str());
}

// ---- groups ----

bool RootPasswordChanged(const std::string& passwordField) { return passwordField != kPasswordNotChanged; }

void BuildGroupBody(const CGroupEntity& group, bool edit, CJSonItem& body) {
  const bool changed = RootPasswordChanged(group.rootPassword);
  BuildServerGroupBody(group, edit ? &changed : nullptr, body);
}

std::string ServerFailureText(WORD language, UINT label, const std::string& name, const std::string& error) {
  return FormatLabelText(language, kErrorLevel, label, name.c_str(), error.c_str());
}

// ---- moves ----

std::string MoveRequestPath(FleetItemKind kind, DWORD id, DWORD destinationId) {
  const char* format = nullptr;
  // A new kind needs a case here, or the null format reaches StrFormat. Moving terminal 12 to
  // group 5 gives "/terminals/12/5".
  switch (kind) {
    case FleetItemKind::Template: format = "/templates/%u/%u"; break;
    case FleetItemKind::TerminalLinux:
    case FleetItemKind::TerminalWindows: format = "/terminals/%u/%u"; break;
    case FleetItemKind::Group: format = "/groups/%u/%u"; break;
    case FleetItemKind::None: return std::string();
  }
  return StrFormat(format, static_cast<unsigned>(id), static_cast<unsigned>(destinationId));
}

std::string MoveRefusedText(WORD language, const std::string& name, const std::string& destination,
                            const std::string& error) {
  return FormatLabelText(language, kErrorLevel, 124, name.c_str(), destination.c_str(), error.c_str());
}

// ---- the other mode ----

const char* OtherModeName(bool clientServer) { return clientServer ? "STANDALONEMODE" : "CLIENTSERVERMODE"; }

std::vector<std::string> OtherModeCommand(bool clientServer, const std::string& programFile) {
  // env(1) sets the variable for the new instance alone: changing this
  // process's environment while its threads read it is not safe.
  return {"/usr/bin/env", std::string("HARBIX_MODE=") + OtherModeName(clientServer), programFile};
}

// ---- messages ----

std::string PlainTextOfHtml(const std::string& html) {
  std::string text;
  for (std::size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '<') {
      const std::size_t end = html.find('>', i);
      if (end == std::string::npos) {
        // A '<' that is never closed is not a tag: the rest is kept as it stands, its entities
        // undecoded.
        text += html.substr(i);
        break;
      }
      std::string tag = html.substr(i + 1, end - i - 1);
      for (char& t : tag) t = static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
      if (tag == "br" || tag == "br/" || tag == "br /") text += '\n';
      i = end + 1;
      continue;
    }
    if (c == '&') {
      // Each entity is decoded once, since `i` moves past it: "&amp;lt;" becomes "&lt;", not "<".
      // Others, such as "&nbsp;", stay as written.
      static const std::pair<const char*, char> kEntities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
      bool matched = false;
      for (const auto& [entity, value] : kEntities) {
        if (html.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
          text += value;
          i += std::char_traits<char>::length(entity);
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    text += c;
    ++i;
  }
  return text;
}
