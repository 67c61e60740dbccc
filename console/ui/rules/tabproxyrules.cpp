/*
 * Moves a terminal's proxy settings between the "network" variables of its configuration and a
 * CTabProxyForm, and works out which controls are shown, enabled and captioned. Load fills the
 * form, the two event handlers keep the per-protocol texts in step with the HTTP text, and Store
 * compares the form with the configuration and writes the differences. The field tables drive the
 * loops, so their order is the order of storing and checking. Linux terminals and the others take
 * separate branches for the mode, while the texts share one path. Nothing is kept between calls
 * except two constant lists.
 */
#include "console/ui/rules/tabproxyrules.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/rules/tabgeneralrules.h"

namespace {

constexpr char kNamespace[] = "network";

// Load and Store both read through here, so an edited text is compared with the stored one in the
// same unquoted form.
std::string ReadText(const CConfigurationObject& object, std::string_view variable) {
  return UnquoteValue(GetConfigValue(object, kNamespace, variable, 0));
}

// A stored number as the system reads it: leading blanks, a sign and the
// digits that follow; anything else reads as 0.
long ReadNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The text fields in the order they are compared and stored.
struct TextField {
  const char* variable;
  std::string CTabProxyForm::*member;
};
// Reset, Load and Store all walk this table, so a text added here is emptied, read and written
// without further code.
constexpr TextField kTextFields[] = {
    {"proxy_http", &CTabProxyForm::http},   {"proxy_ssl", &CTabProxyForm::ssl},
    {"proxy_ftp", &CTabProxyForm::ftp},     {"proxy_gopher", &CTabProxyForm::gopher},
    {"proxy_socks", &CTabProxyForm::socks}, {"proxy_except", &CTabProxyForm::except},
    {"proxy_user", &CTabProxyForm::user},   {"proxy_password", &CTabProxyForm::password},
};
// Stands outside the table, so Reset, Load and Store each have a line of their own for it. Store
// handles it last, after the SOCKS version.
constexpr TextField kAutoConfigUrl = {"proxy_autoconfig_url", &CTabProxyForm::autoConfigUrl};

// The server texts, whose port is checked, with their controls and names.
struct ServerField {
  std::string CTabProxyForm::*member;
  int controlId;
  const char* name;
};
// CheckPorts stops at the first bad entry, so this order decides which field the user is told
// about. A server added here belongs in IsServerVariable too, or Store would write it without
// checking its port.
constexpr ServerField kServerFields[] = {
    {&CTabProxyForm::http, IDC_TABPROXY_HTTP, "HTTP"},    {&CTabProxyForm::ssl, IDC_TABPROXY_SSL, "SSL"},
    {&CTabProxyForm::ftp, IDC_TABPROXY_FTP, "FTP"},       {&CTabProxyForm::gopher, IDC_TABPROXY_GOPHER, "Gopher"},
    {&CTabProxyForm::socks, IDC_TABPROXY_SOCKS, "SOCKS"},
};

bool IsServerVariable(const char* variable) {
  for (const char* name : {"proxy_http", "proxy_ssl", "proxy_ftp", "proxy_gopher", "proxy_socks"}) {
    // The string_view makes this a comparison of characters. Two char pointers would compare
    // addresses, which equal literals need not share.
    if (std::string_view(variable) == name) return true;
  }
  return false;
}

}  // namespace

void CTabProxyRules::Reset(CTabProxyForm& form) {
  for (const TextField& field : kTextFields) (form.*field.member).clear();
  form.autoConfigUrl.clear();
  form.sameForAll = false;
  // An empty configuration loads as V4, so storing a reset form over it writes "5".
  form.socksV5 = true;
  form.mode = kTabProxyModeDirect;
}

void CTabProxyRules::Load(CTabProxyForm& form, const CConfigurationTerminal& object) {
  if (object.GetType() == CONFIG_TYPE_TERMINAL_LINUX) {
    const std::string type = ReadText(object, "proxy_type");
    // A missing type counts as direct, and so does "abc", which reads as 0. "2" gives manual; "7"
    // or "-4" gives kTabProxyModeNone, which Store takes as a sign to leave the stored number
    // alone.
    const long number = type.empty() ? 0 : ReadNumber(type);
    // The range is tested on the long, before the cast, so a huge number cannot be cut down to a
    // valid mode.
    form.mode = number >= kTabProxyModeDirect && number <= kTabProxyModeAutoConfig ? static_cast<int>(number)
                                                                                   : kTabProxyModeNone;
  } else {
    // A missing value reads as 0 and unchecks all five boxes. "5" is 1 + 4 and checks automatic
    // detection and the LAN proxy.
    const auto flags = static_cast<std::uint32_t>(ReadNumber(ReadText(object, "proxy_flags")));
    form.autoDetect = (flags & kTabProxyFlagAutoDetect) != 0;
    form.autoConfig = (flags & kTabProxyFlagAutoConfig) != 0;
    form.lanProxy = (flags & kTabProxyFlagLanProxy) != 0;
    form.bypassLocal = (flags & kTabProxyFlagBypassLocal) != 0;
    form.sameForAll = (flags & kTabProxyFlagSameForAll) != 0;
  }

  const std::string http = ReadText(object, "proxy_http");
  // Five equal texts turn the box on whatever the flag said; differing texts do not turn it off.
  // Without the test for an empty text, a terminal with no servers would load with the box checked
  // and its other server fields disabled.
  if (!http.empty() && ReadText(object, "proxy_ssl") == http && ReadText(object, "proxy_ftp") == http &&
      ReadText(object, "proxy_gopher") == http && ReadText(object, "proxy_socks") == http)
    form.sameForAll = true;

  for (const TextField& field : kTextFields) form.*field.member = ReadText(object, field.variable);
  // Store repeats this exact test. The two must stay alike, or an untouched choice would be
  // written back.
  form.socksV5 = ReadText(object, "proxy_socks_version") == "5";
  form.autoConfigUrl = ReadText(object, kAutoConfigUrl.variable);
}

CTabProxyRules::StoreResult CTabProxyRules::Store(CConfigurationTerminal& terminal, const CTabProxyForm& /*loaded*/,
                                                  const CTabProxyForm& form) {
  const bool linuxTerminal = terminal.GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  StoreResult result;
  // The writes of Store go through here, so result.written lists the variables in the order they
  // were set. It holds names without values, which keeps the password out of the result.
  auto write = [&](const char* variable, const std::string& value) {
    SetConfigValue(terminal, kNamespace, variable, ToConfigValue(value));
    result.written.emplace_back(variable);
  };

  if (linuxTerminal) {
    // A mode the page does not know leaves no radio checked: the stored
    // number is kept rather than turned into "direct".
    if (form.mode != kTabProxyModeNone) {
      const std::string stored = ReadText(terminal, "proxy_type");
      // With nothing stored, direct writes nothing and manual writes "2". Otherwise numbers are
      // compared, not texts, so a stored " 2" is not rewritten for manual.
      if (stored.empty() ? form.mode != kTabProxyModeDirect : ReadNumber(stored) != form.mode) {
        result.proxyChanged = true;
        write("proxy_type", std::to_string(form.mode));
      }
    }
  } else {
    const auto stored = static_cast<std::uint32_t>(ReadNumber(ReadText(terminal, "proxy_flags")));
    // Bits outside the page's five are carried over. Stored 37 is 32 + 4 + 1: the mask leaves 32,
    // and with the LAN proxy alone still checked the result is 36.
    std::uint32_t flags = stored & ~static_cast<std::uint32_t>(kTabProxyFlagsOfPage);
    if (form.autoDetect) flags |= kTabProxyFlagAutoDetect;
    if (form.autoConfig) flags |= kTabProxyFlagAutoConfig;
    if (form.lanProxy) flags |= kTabProxyFlagLanProxy;
    if (form.bypassLocal) flags |= kTabProxyFlagBypassLocal;
    if (form.sameForAll) flags |= kTabProxyFlagSameForAll;
    // Comparing numbers keeps a missing value missing while no box is checked. This write does not
    // set proxyChanged, unlike the others in this method.
    if (flags != stored) write("proxy_flags", std::to_string(flags));
  }

  auto storeText = [&](const TextField& field) {
    const std::string& value = form.*field.member;
    // An unchanged text leaves before the port check, so a bad port that is already stored is
    // neither refused nor rewritten.
    if (value == ReadText(terminal, field.variable)) return;
    // A port the terminal could not use never reaches its configuration.
    if (IsServerVariable(field.variable) && !IsProxyPortValid(value)) {
      // The stored text stays, and the loop goes on with the next field: one refusal does not hold
      // back the other texts.
      result.refused.emplace_back(field.variable);
      return;
    }
    result.proxyChanged = true;
    write(field.variable, value);
  };
  for (const TextField& field : kTextFields) storeText(field);

  // The version is written when the choice differs from what the stored
  // value shows ("5" shows V5, anything else V4), so that a missing or
  // unusual value is not rewritten by an edit elsewhere on the page.
  const std::string version = form.socksV5 ? "5" : "4";
  if (form.socksV5 != (ReadText(terminal, "proxy_socks_version") == "5")) {
    result.proxyChanged = true;
    write("proxy_socks_version", version);
  }
  storeText(kAutoConfigUrl);

  // A store that wrote just "proxy_flags", or did nothing but refuse texts, leaves this mark as it
  // was.
  if (result.proxyChanged) terminal.m_firefoxPrefsPending = 1;
  return result;
}

// Gopher is filled even where the page hides it. That keeps the five texts equal, the state Load
// recognises as one server for all.
void CTabProxyRules::OnHttpChanged(CTabProxyForm& form) {
  if (!form.sameForAll) return;
  form.ssl = form.http;
  form.ftp = form.http;
  form.socks = form.http;
  form.gopher = form.http;
}

void CTabProxyRules::OnSameForAllClicked(CTabProxyForm& form) {
  // After this clearing OnHttpChanged returns at once, so the four texts stay empty. Checking the
  // box overwrites what was typed in them, and unchecking it does not bring that back.
  if (!form.sameForAll) {
    form.ssl.clear();
    form.ftp.clear();
    form.socks.clear();
    form.gopher.clear();
  }
  OnHttpChanged(form);
}

const std::vector<int>& CTabProxyRules::PageControls() {
  // Built on the first call and then shared; the reference stays valid while the program runs. It
  // holds the controls of both kinds of terminal, so each id still has to go through IsShown.
  static const std::vector<int> controls = {
      IDC_TABPROXY_GROUP,
      IDC_TABPROXY_RADIO_DIRECT,
      IDC_TABPROXY_RADIO_AUTODETECT,
      IDC_TABPROXY_CHECK_AUTODETECT,
      IDC_TABPROXY_RADIO_MANUAL,
      IDC_TABPROXY_CHECK_LAN_PROXY,
      IDC_TABPROXY_HTTP_LABEL,
      IDC_TABPROXY_HTTP,
      IDC_TABPROXY_SSL_LABEL,
      IDC_TABPROXY_SSL,
      IDC_TABPROXY_SAME_FOR_ALL,
      IDC_TABPROXY_FTP_LABEL,
      IDC_TABPROXY_FTP,
      IDC_TABPROXY_GOPHER_LABEL,
      IDC_TABPROXY_GOPHER,
      IDC_TABPROXY_SOCKS_LABEL,
      IDC_TABPROXY_SOCKS,
      IDC_TABPROXY_SOCKS_V4,
      IDC_TABPROXY_SOCKS_V5,
      IDC_TABPROXY_EXCEPT_LABEL,
      IDC_TABPROXY_EXCEPT,
      IDC_TABPROXY_EXAMPLES,
      IDC_TABPROXY_CHECK_BYPASS_LOCAL,
      IDC_TABPROXY_USER_LABEL,
      IDC_TABPROXY_USER,
      IDC_TABPROXY_PASSWORD_LABEL,
      IDC_TABPROXY_PASSWORD,
      IDC_TABPROXY_RADIO_AUTOCONFIG,
      IDC_TABPROXY_CHECK_AUTOCONFIG,
      IDC_TABPROXY_AUTOCONFIG_URL,
  };
  return controls;
}

bool CTabProxyRules::IsShown(int controlId, bool linuxTerminal) {
  switch (controlId) {
    case IDC_TABPROXY_RADIO_DIRECT:
    case IDC_TABPROXY_RADIO_AUTODETECT:
    case IDC_TABPROXY_RADIO_MANUAL:
    case IDC_TABPROXY_RADIO_AUTOCONFIG:
    case IDC_TABPROXY_GOPHER_LABEL:
    case IDC_TABPROXY_GOPHER:
    case IDC_TABPROXY_SOCKS_V4:
    case IDC_TABPROXY_SOCKS_V5:
    case IDC_TABPROXY_USER_LABEL:
    case IDC_TABPROXY_USER:
    case IDC_TABPROXY_PASSWORD_LABEL:
    case IDC_TABPROXY_PASSWORD: return linuxTerminal;
    case IDC_TABPROXY_CHECK_AUTODETECT:
    case IDC_TABPROXY_CHECK_LAN_PROXY:
    case IDC_TABPROXY_CHECK_AUTOCONFIG:
    case IDC_TABPROXY_CHECK_BYPASS_LOCAL: return !linuxTerminal;
    // An id not named above counts as shown, so a new control meant for one kind of terminal needs
    // a case of its own.
    default: return true;
  }
}

std::vector<std::pair<int, bool>> CTabProxyRules::Enabling(const CTabProxyForm& form, bool linuxTerminal,
                                                           bool editable) {
  std::vector<std::pair<int, bool>> out;
  auto set = [&](std::initializer_list<int> ids, bool enabled) {
    for (int id : ids) out.emplace_back(id, enabled);
  };
  // The HTTP field and the box itself do not depend on this in either branch. If they did, a
  // checked box could not be unchecked again.
  const bool same = form.sameForAll;
  if (linuxTerminal) {
    // No checked radio is handled like direct: neither enables a field listed in this branch.
    const int mode = form.mode == kTabProxyModeNone ? kTabProxyModeDirect : form.mode;
    const bool manual = editable && mode == kTabProxyModeManual;
    set({IDC_TABPROXY_HTTP_LABEL, IDC_TABPROXY_HTTP, IDC_TABPROXY_SAME_FOR_ALL, IDC_TABPROXY_EXCEPT_LABEL,
         IDC_TABPROXY_EXCEPT, IDC_TABPROXY_EXAMPLES, IDC_TABPROXY_USER_LABEL, IDC_TABPROXY_USER,
         IDC_TABPROXY_PASSWORD_LABEL, IDC_TABPROXY_PASSWORD},
        manual);
    set({IDC_TABPROXY_SSL_LABEL, IDC_TABPROXY_SSL, IDC_TABPROXY_FTP_LABEL, IDC_TABPROXY_FTP, IDC_TABPROXY_GOPHER_LABEL,
         IDC_TABPROXY_GOPHER, IDC_TABPROXY_SOCKS_LABEL, IDC_TABPROXY_SOCKS, IDC_TABPROXY_SOCKS_V4,
         IDC_TABPROXY_SOCKS_V5},
        manual && !same);
    set({IDC_TABPROXY_AUTOCONFIG_URL}, editable && mode == kTabProxyModeAutoConfig);
  } else {
    set({IDC_TABPROXY_AUTOCONFIG_URL}, editable && form.autoConfig);
    // The servers follow this box and the script address follows autoConfig, so both can be
    // enabled together, while the Linux modes exclude each other. Gopher, the SOCKS version, the
    // user and the password are left out because IsShown hides them here.
    const bool lan = editable && form.lanProxy;
    set({IDC_TABPROXY_HTTP_LABEL, IDC_TABPROXY_HTTP, IDC_TABPROXY_SAME_FOR_ALL, IDC_TABPROXY_EXCEPT_LABEL,
         IDC_TABPROXY_EXCEPT, IDC_TABPROXY_EXAMPLES, IDC_TABPROXY_CHECK_BYPASS_LOCAL},
        lan);
    set({IDC_TABPROXY_SSL_LABEL, IDC_TABPROXY_SSL, IDC_TABPROXY_FTP_LABEL, IDC_TABPROXY_FTP, IDC_TABPROXY_SOCKS_LABEL,
         IDC_TABPROXY_SOCKS},
        lan && !same);
  }
  return out;
}

const std::vector<DialogItemLabel>& CTabProxyRules::CaptionRows() {
  // Labels 629 and 632 each serve a radio button and a check box. IsShown lets one of the two
  // appear, depending on the kind of terminal.
  static const std::vector<DialogItemLabel> rows = {
      {IDC_TABPROXY_GROUP, 627, 0},
      {IDC_TABPROXY_RADIO_DIRECT, 628, 0},
      {IDC_TABPROXY_RADIO_AUTODETECT, 629, 0},
      {IDC_TABPROXY_CHECK_AUTODETECT, 629, 0},
      {IDC_TABPROXY_RADIO_MANUAL, 630, 0},
      {IDC_TABPROXY_CHECK_LAN_PROXY, 631, 0},
      {IDC_TABPROXY_RADIO_AUTOCONFIG, 632, 0},
      {IDC_TABPROXY_CHECK_AUTOCONFIG, 632, 0},
      {IDC_TABPROXY_HTTP_LABEL, 634, 0},
      {IDC_TABPROXY_SAME_FOR_ALL, 635, 0},
      {IDC_TABPROXY_SSL_LABEL, 636, 0},
      {IDC_TABPROXY_FTP_LABEL, 637, 0},
      {IDC_TABPROXY_GOPHER_LABEL, 638, 0},
      {IDC_TABPROXY_SOCKS_LABEL, 639, 0},
      {IDC_TABPROXY_EXCEPT_LABEL, 640, 0},
      {IDC_TABPROXY_EXAMPLES, 641, 0},
      {IDC_TABPROXY_USER_LABEL, 642, 0},
      {IDC_TABPROXY_PASSWORD_LABEL, 643, 0},
      {IDC_TABPROXY_CHECK_BYPASS_LOCAL, 645, 0},
  };
  return rows;
}

bool CTabProxyRules::IsProxyPortValid(const std::string& text) {
  std::string_view rest(text);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  if (const size_t scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  if (const size_t path = rest.find('/'); path != std::string_view::npos) rest = rest.substr(0, path);
  // Removes the user part, whose own colon would look like a port separator. The last '@' is used,
  // so a password may contain one. The path is already gone, so an '@' in it does no harm.
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  size_t colon = std::string_view::npos;
  if (!rest.empty() && rest.front() == '[') {
    // The colons inside the brackets belong to the address. In "[::1]:8080" the one right after
    // ']' counts; "[::1]" alone has no port and passes.
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return true;  // no port to judge
    if (close + 1 < rest.size() && rest[close + 1] == ':') colon = close + 1;
  } else if (rest.find(':') == rest.rfind(':')) {
    colon = rest.find(':');  // a bare IPv6 address has several: no port
  }
  if (colon == std::string_view::npos) return true;
  // For "host:" the colon is the last character and an empty text is handed on, which is refused.
  return ParseListenPort(std::string(rest.substr(colon + 1)), nullptr);
}

std::string CTabProxyRules::CheckPorts(const CTabProxyForm& form, int* controlId, bool linuxTerminal) {
  for (const ServerField& field : kServerFields) {
    const std::string& value = form.*field.member;
    // Hidden fields are skipped, since the user could not correct them. Store makes no such
    // exception and checks a changed text of any of the five servers.
    if (!IsShown(field.controlId, linuxTerminal) || IsProxyPortValid(value)) continue;
    // Set just when a message is returned; with valid ports the caller's variable keeps its value.
    if (controlId) *controlId = field.controlId;
    return StrFormat("The %s proxy '%s' has no valid port: the port must be a number from 1 to 65535.", field.name,
                     value.c_str());
  }
  return std::string();
}
