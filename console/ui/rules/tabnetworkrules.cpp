/*
 * Translates between a terminal's stored network settings and the form behind its Network page,
 * and decides how that page behaves while it is edited. Load decodes the configuration into a
 * CTabNetworkForm; the caller keeps that copy and later hands it to Store with the edited form,
 * and the difference between the two decides what is written. The control lists are turned by
 * Enabling and Visibility into {control, on} pairs that follow the form's current choices.
 * FilterTyped works on one edit at a time and needs no form. Nothing is held between calls, so the
 * loaded form must be passed back unchanged for Store to tell edits from old values.
 */
#include "console/ui/rules/tabnetworkrules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "commonlib/base/cstringex.h"
#include "commonlib/stringlist.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/rules/combolist.h"
#include "console/ui/rules/ipv4text.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/rules/valuecombos.h"
#include "crypto/storedvalue.h"

namespace {

constexpr char kNetwork[] = "network";
constexpr char kWifiIp[] = "wifi/ip";
constexpr char kWifiAp[] = "wifi/ap";
constexpr char kWifiAuth[] = "wifi/auth";
// The position is the key's index: entry i belongs to wepKeys[i] in the form, and wep_tx_keyidx
// uses the same 0 to 3 numbering.
constexpr const char* kWepKeyNames[] = {"wep_key0", "wep_key1", "wep_key2", "wep_key3"};

std::string ReadNetwork(const CConfigurationObject& object, std::string_view ns, std::string_view variable) {
  return GetConfigValue(object, ns, variable, 0);
}
bool IsNoCase(const std::string& value, const char* expected) { return cstr::EqualsNoCase(value, expected); }

// What an address field shows for a text: the dotted address, or nothing.
std::string AddressShown(const std::string& text) {
  // Parsing and printing again gives one spelling for each address. A stored text that does not
  // parse shows as blank, and because the loaded and edited forms then both hold a blank, Store
  // leaves that text alone until the field is edited or the mode turns static.
  const auto address = ParseIPv4Text(text);
  return address ? IPv4TextFromHostOrder(*address) : std::string();
}

// A stored key in clear text; the placeholder when it does not decode.
std::string DecodedKey(const std::string& stored) {
  if (stored.empty()) return {};
  std::string clear;
  // The placeholder lands in the loaded form and in the edited one alike, so an untouched field
  // compares equal in Store and the undecodable stored value is not overwritten.
  if (!DecryptString(stored, clear)) return kNotDecodedKey;
  return clear;
}
// An empty key stays empty instead of being encrypted, which matches the empty test in DecodedKey
// and lets a cleared field read back as cleared.
std::string EncodedKey(const std::string& clear) { return clear.empty() ? std::string() : EncryptString(clear); }

}  // namespace

// The defaults come from the member initializers of CTabNetworkForm, so a new field needs its
// reset value there.
void CTabNetworkRules::Reset(CTabNetworkForm& form) { form = CTabNetworkForm(); }

// Sets every member of the form, so what the form held before does not matter. Missing or unknown
// values become something the controls can show, and nothing is written back here. A new field
// must be read here as well as stored in Store, otherwise the comparison there works on a stale
// value.
void CTabNetworkRules::Load(CTabNetworkForm& form, const CConfigurationTerminal& terminal) {
  // Each switch counts as on only for the exact word Store writes, in any case: "y" for this one,
  // "true" for the next three. A missing value therefore shows as off and stays missing while the
  // switch is untouched.
  form.dhcpAutoconf = IsNoCase(ReadUnquoted(terminal, kNetwork, "dhcpautoconf"), "y");
  form.bridge = IsNoCase(ReadUnquoted(terminal, kNetwork, "bridge"), "true");
  form.disableIpv6 = IsNoCase(ReadUnquoted(terminal, kNetwork, "disable_ipv6"), "true");
  form.disableWlanOnLan = IsNoCase(ReadUnquoted(terminal, kNetwork, "disablewlanonlan"), "true");
  // A terminal without an addressing mode takes its address from DHCP.
  const std::string parameter = ReadUnquoted(terminal, kNetwork, "parameter");
  // Any other non-empty word means static addressing, so the "Manual" that Store writes reads back
  // as static.
  form.lanDhcp = parameter.empty() || IsNoCase(parameter, "DHCP");
  // Under DHCP the field holds the terminal's current address, not the stored one. Switching to
  // static without touching the field then stores that current address.
  form.lanIp = AddressShown(form.lanDhcp ? terminal.GetIPAddress() : ReadUnquoted(terminal, kNetwork, "ip"));
  form.lanMask = AddressShown(ReadUnquoted(terminal, kNetwork, "netmask"));
  form.lanGateway = AddressShown(ReadUnquoted(terminal, kNetwork, "gateway"));

  CStringArray words;
  SplitWords(words, ReadNetwork(terminal, kNetwork, "dns"));
  // Words fill the fields by position: with two words, fields 0 and 1 are set and 2 and 3 are
  // blank. Words after the fourth are not shown, and a word that is no address leaves its own
  // field blank.
  for (size_t i = 0; i < form.dns.size(); ++i) form.dns[i] = i < words.size() ? AddressShown(words[i]) : std::string();

  // The test is the reverse of the wired one: only "Manual" means static here, and an empty or
  // unknown word counts as DHCP.
  form.wifiDhcp = !IsNoCase(ReadNetwork(terminal, kWifiIp, "config"), "Manual");
  form.wifiIp = AddressShown(ReadNetwork(terminal, kWifiIp, "addr"));
  form.wifiMask = AddressShown(ReadUnquoted(terminal, kWifiIp, "netmask"));
  form.wifiGateway = AddressShown(ReadUnquoted(terminal, kWifiIp, "gateway"));

  form.doh = ReadUnquoted(terminal, kNetwork, "DoH");
  form.vlan = ReadUnquoted(terminal, kNetwork, "vlan");
  form.essid = ReadUnquoted(terminal, kWifiAp, "essid");

  std::string hwaddr = ReadNetwork(terminal, kWifiAp, "hwaddr");
  // A missing value shows as "Auto", unlike Reset, which leaves the choice at "Off".
  if (hwaddr.empty()) hwaddr = "auto";
  form.apMacText.clear();
  if (IsNoCase(hwaddr, "off")) {
    form.apMac = kApMacOff;
  } else if (IsNoCase(hwaddr, "auto")) {
    form.apMac = kApMacAuto;
  } else {
    form.apMac = kApMacFixed;
    // Any text other than "off" and "auto" is taken as a fixed address and kept unparsed. For
    // those two words the text stays empty, as cleared above.
    form.apMacText = hwaddr;
  }

  // One list serves the three combo rules in turn, so each selected value must be copied into the
  // form before the next rules object fills the list.
  CComboListMemory list;
  std::string channel;
  // Blanks are normalized first so that a channel text differing only in spacing can still match a
  // row.
  NormalizeBlanks(channel, ReadNetwork(terminal, kWifiAp, "ChannelFrequency"));
  if (channel.empty()) channel = "auto";
  CComboBoxWifiChannelRules channels(list);
  channels.Fill();
  // A channel without a row gives an empty form value. The stored text survives, because Store
  // sees no difference until a row is picked.
  form.channel = channels.SelectValue(channel) ? channel : std::string();

  CComboBoxWifiModeRules modes(list);
  modes.Fill();
  modes.SelectValue(ReadNetwork(terminal, kWifiAp, "mode"));
  form.mode = modes.GetValue();

  form.ssidBlacklist = ReadUnquoted(terminal, kNetwork, "ssid_blacklist");

  CComboBoxWifiAuthenticationModeRules auth(list);
  auth.Fill();
  // Two stored settings are combined into one row value of '!'-separated parts; Store splits it
  // again.
  auth.SelectValue(CComboBoxWifiAuthenticationModeRules::ValueFromSettings(
      ReadNetwork(terminal, kWifiAuth, "key_mgmt"), ReadNetwork(terminal, kWifiAuth, "auth_alg")));
  form.auth = auth.GetValue();

  for (size_t i = 0; i < form.wepKeys.size(); ++i)
    form.wepKeys[i] = DecodedKey(ReadUnquoted(terminal, kWifiAuth, kWepKeyNames[i]));
  const long index = std::strtol(ReadNetwork(terminal, kWifiAuth, "wep_tx_keyidx").c_str(), nullptr, 10);
  // strtol gives 0 for empty or non-numeric text, so a missing index selects the first key. "2"
  // gives 2, while "7" is out of range and gives -1, no key selected.
  form.wepTxKey = index >= 0 && index <= 3 ? static_cast<int>(index) : -1;
  form.psk = DecodedKey(ReadUnquoted(terminal, kWifiAuth, "psk"));
}

bool CTabNetworkRules::IsWepMode(const std::string& auth) {
  // The text must equal the authentication row's value exactly, case included. If those row values
  // change, this test and IsPskMode must change with them, since Store and Visibility both depend
  // on them.
  return auth == "NONE!OPEN!WEPKEY" || auth == "NONE!SHARED!";
}

bool CTabNetworkRules::IsPskMode(const std::string& auth) {
  return auth == "WPA-PSK!auto!" || auth == "WPA2-PSK!auto!" || auth == "WPA/WPA2-PSK!auto!";
}

bool CTabNetworkRules::AddressToStore(const std::string& text, std::string* stored) {
  // A blank field is a valid answer and is stored as the zero address. Only a text that is neither
  // blank nor an address fails, and then *stored is left as it was.
  if (IsIPv4TextBlank(text)) {
    *stored = "0.0.0.0";
    return true;
  }
  const auto address = ParseIPv4Text(text);
  if (!address) return false;
  *stored = IPv4TextFromHostOrder(*address);
  return true;
}

bool CTabNetworkRules::IsStorablePsk(const std::string& psk) {
  // Empty is accepted so that a passphrase can be cleared; lengths 1 to 7 and above 63 are
  // refused.
  return psk.empty() || (psk.size() >= kPskMinLength && psk.size() <= kPskMaxLength);
}

// Goes through the form field by field and acts only where the two forms differ, apart from
// addresses on a switch to static. A refusal does not stop the store: the other values are still
// written, and the caller learns of both from the result.
CTabNetworkRules::StoreResult CTabNetworkRules::Store(CConfigurationTerminal& terminal, const CTabNetworkForm& loaded,
                                                      const CTabNetworkForm& current) {
  StoreResult result;
  // Values written through here pass ToConfigValue and are recorded in the same step. Code that
  // bypasses this helper, as the MAC address and the WEP key removal do, must add to the written
  // list itself.
  auto write = [&](const char* ns, const char* variable, const std::string& value) {
    SetConfigValue(terminal, ns, variable, ToConfigValue(value));
    result.written.push_back(std::string(ns) + "/" + variable);
  };
  auto refuse = [&](const char* ns, const char* variable) {
    result.refused.push_back(std::string(ns) + "/" + variable);
  };
  auto check = [&](bool CTabNetworkForm::*member, const char* variable, const char* on, const char* off) {
    if (loaded.*member != current.*member) write(kNetwork, variable, current.*member ? on : off);
  };
  auto text = [&](std::string CTabNetworkForm::*member, const char* ns, const char* variable) {
    if (loaded.*member != current.*member) write(ns, variable, current.*member);
  };
  // An address is written when its field changed, and when the mode has
  // just become static (the fields shown are then the addressing).
  auto address = [&](std::string CTabNetworkForm::*member, const char* ns, const char* variable, bool toStatic) {
    if (loaded.*member == current.*member && !toStatic) return;
    std::string value;
    if (AddressToStore(current.*member, &value))
      write(ns, variable, value);
    else
      refuse(ns, variable);
  };

  check(&CTabNetworkForm::dhcpAutoconf, "dhcpautoconf", "y", "n");
  check(&CTabNetworkForm::bridge, "bridge", "true", "false");
  check(&CTabNetworkForm::disableIpv6, "disable_ipv6", "true", "false");
  check(&CTabNetworkForm::disableWlanOnLan, "disablewlanonlan", "true", "false");
  const bool lanToStatic = loaded.lanDhcp && !current.lanDhcp;
  if (loaded.lanDhcp != current.lanDhcp) write(kNetwork, "parameter", current.lanDhcp ? "DHCP" : "Manual");
  address(&CTabNetworkForm::lanIp, kNetwork, "ip", lanToStatic);
  address(&CTabNetworkForm::lanMask, kNetwork, "netmask", lanToStatic);
  address(&CTabNetworkForm::lanGateway, kNetwork, "gateway", lanToStatic);

  // The four fields are stored as one blank-separated value, so a change in one rewrites the whole
  // list and one invalid field refuses all of it. Blank fields and zero addresses are dropped: A,
  // blank, B, blank is stored as "A B", and the next load shows B in the second field.
  if (loaded.dns != current.dns) {
    CStringArray servers;
    bool complete = true;
    for (const std::string& server : current.dns) {
      std::string value;
      if (!AddressToStore(server, &value))
        complete = false;
      else if (value != "0.0.0.0")
        servers.push_back(value);
    }
    if (complete)
      write(kNetwork, "dns", JoinWithBlanks(servers));
    else
      refuse(kNetwork, "dns");
  }

  const bool wifiToStatic = loaded.wifiDhcp && !current.wifiDhcp;
  // "Manual" must stay the word that Load tests for, because any other word reads back as DHCP.
  if (loaded.wifiDhcp != current.wifiDhcp) write(kWifiIp, "config", current.wifiDhcp ? "DHCP" : "Manual");
  address(&CTabNetworkForm::wifiIp, kWifiIp, "addr", wifiToStatic);
  address(&CTabNetworkForm::wifiMask, kWifiIp, "netmask", wifiToStatic);
  address(&CTabNetworkForm::wifiGateway, kWifiIp, "gateway", wifiToStatic);

  text(&CTabNetworkForm::doh, kNetwork, "DoH");
  text(&CTabNetworkForm::vlan, kNetwork, "vlan");
  text(&CTabNetworkForm::essid, kWifiAp, "essid");
  // The typed address counts only while the fixed choice is selected, so text left in the field
  // under "Off" or "Auto" is not a change.
  if (loaded.apMac != current.apMac || (current.apMac == kApMacFixed && loaded.apMacText != current.apMacText)) {
    // The fixed address is written as typed.
    const std::string value = current.apMac == kApMacOff    ? "off"
                              : current.apMac == kApMacAuto ? "auto"
                                                            : current.apMacText;
    SetConfigValue(terminal, kWifiAp, "hwaddr", value);
    result.written.push_back(std::string(kWifiAp) + "/hwaddr");
  }
  text(&CTabNetworkForm::channel, kWifiAp, "ChannelFrequency");
  text(&CTabNetworkForm::mode, kWifiAp, "mode");
  text(&CTabNetworkForm::ssidBlacklist, kNetwork, "ssid_blacklist");

  if (loaded.auth != current.auth) {
    // The first two parts of the row value become the two settings: "WPA-PSK!auto!" gives key_mgmt
    // "WPA-PSK" and auth_alg "auto". A third part, such as WEPKEY, is not written.
    const CStringArraySplit parts(current.auth, '!');
    write(kWifiAuth, "key_mgmt", parts.size() > 0 ? parts[0] : std::string());
    write(kWifiAuth, "auth_alg", parts.size() > 1 ? parts[1] : std::string());
  }
  if (IsWepMode(current.auth)) {
    for (size_t i = 0; i < current.wepKeys.size(); ++i) {
      // Keys are compared in clear text and encrypted only when written, so an unchanged key keeps
      // its stored form.
      if (loaded.wepKeys[i] != current.wepKeys[i]) write(kWifiAuth, kWepKeyNames[i], EncodedKey(current.wepKeys[i]));
    }
  } else if (loaded.auth != current.auth) {
    // Leaving the WEP modes drops the WEP keys.
    for (const char* name : kWepKeyNames) {
      // Absent keys are skipped so that the result names only values that were really removed.
      if (terminal.GetConfigTree().FindVariable(kWifiAuth, name) == nullptr) continue;
      terminal.RemoveConfigValue(kWifiAuth, name);
      result.written.push_back(std::string(kWifiAuth) + "/" + name);
    }
  }
  // The stored index has no form for "none selected", so -1 is written as 0.
  if (loaded.wepTxKey != current.wepTxKey)
    write(kWifiAuth, "wep_tx_keyidx", std::to_string(current.wepTxKey < 0 ? 0 : current.wepTxKey));
  // The passphrase is stored whenever it changed, whatever the authentication mode, and unlike the
  // WEP keys it is not removed when the mode changes.
  if (loaded.psk != current.psk) {
    if (IsStorablePsk(current.psk))
      write(kWifiAuth, "psk", EncodedKey(current.psk));
    else
      refuse(kWifiAuth, "psk");
  }
  return result;
}

// ---- enabling ----

const std::vector<int>& CTabNetworkRules::WifiControls() {
  // Built on the first call and kept for the life of the program, so callers may hold the
  // reference; the other lists work the same way. Address, WEP and passphrase controls are left
  // out because each of those groups follows its own rule.
  static const std::vector<int> ids = {
      IDC_NETWORK_WIFI_GROUP,     IDC_NETWORK_AP_GROUP,      IDC_NETWORK_ESSID_LABEL, IDC_NETWORK_CHANNEL_LABEL,
      IDC_NETWORK_MODE_LABEL,     IDC_NETWORK_WIFI_DHCP,     IDC_NETWORK_WIFI_STATIC, IDC_NETWORK_AP_MAC_OFF,
      IDC_NETWORK_AP_MAC_AUTO,    IDC_NETWORK_AP_MAC_FIXED,  IDC_NETWORK_AP_MAC,      IDC_NETWORK_AP_MAC_LABEL,
      IDC_NETWORK_ESSID,          IDC_NETWORK_CHANNEL,       IDC_NETWORK_MODE,        IDC_NETWORK_AUTH_LABEL,
      IDC_NETWORK_AUTH,           IDC_NETWORK_WIFI_IP_GROUP, IDC_NETWORK_AUTH_GROUP,  IDC_NETWORK_SSID_BLACKLIST_LABEL,
      IDC_NETWORK_SSID_BLACKLIST,
  };
  return ids;
}

const std::vector<int>& CTabNetworkRules::WifiAddressControls() {
  static const std::vector<int> ids = {IDC_NETWORK_WIFI_IP_LABEL,      IDC_NETWORK_WIFI_MASK_LABEL,
                                       IDC_NETWORK_WIFI_GATEWAY_LABEL, IDC_NETWORK_WIFI_IP,
                                       IDC_NETWORK_WIFI_MASK,          IDC_NETWORK_WIFI_GATEWAY};
  return ids;
}

const std::vector<int>& CTabNetworkRules::WepControls() {
  static const std::vector<int> ids = {IDC_NETWORK_WEP_GROUP, IDC_NETWORK_WEP_DEFAULT_LABEL, IDC_NETWORK_WEP_TX1,
                                       IDC_NETWORK_WEP_KEY1,  IDC_NETWORK_WEP_TX2,           IDC_NETWORK_WEP_KEY2,
                                       IDC_NETWORK_WEP_TX3,   IDC_NETWORK_WEP_KEY3,          IDC_NETWORK_WEP_TX4,
                                       IDC_NETWORK_WEP_KEY4};
  return ids;
}

const std::vector<int>& CTabNetworkRules::PskControls() {
  static const std::vector<int> ids = {IDC_NETWORK_PSK_GROUP, IDC_NETWORK_PSK_LABEL, IDC_NETWORK_PSK,
                                       IDC_NETWORK_SHOW_PSK};
  return ids;
}

const std::vector<int>& CTabNetworkRules::DnsControls() {
  static const std::vector<int> ids = {IDC_NETWORK_DNS1, IDC_NETWORK_DNS2, IDC_NETWORK_DNS3, IDC_NETWORK_DNS4};
  return ids;
}

// The DNS fields serve both adapters, so they are enabled as soon as either one is static, with
// Wi-Fi counting only where it is supported. For example, wired DHCP with static Wi-Fi enables DNS
// but leaves the wired address fields disabled. When the page is not editable, every listed
// control is off.
std::vector<std::pair<int, bool>> CTabNetworkRules::Enabling(const CTabNetworkForm& form, bool wifiSupported,
                                                             bool editable) {
  std::vector<std::pair<int, bool>> out;
  auto set = [&](const std::vector<int>& ids, bool on) {
    for (int id : ids) out.emplace_back(id, on);
  };
  set(DnsControls(), editable && (!form.lanDhcp || (wifiSupported && !form.wifiDhcp)));
  set({IDC_NETWORK_LAN_IP, IDC_NETWORK_LAN_MASK, IDC_NETWORK_LAN_GATEWAY}, editable && !form.lanDhcp);
  // Without Wi-Fi support no pairs are produced for these controls; Visibility hides them instead.
  if (wifiSupported) {
    set(WifiAddressControls(), editable && !form.wifiDhcp);
    set({IDC_NETWORK_AP_MAC}, editable && form.apMac == kApMacFixed);
  }
  return out;
}

// Gives a pair for hidden controls as well as shown ones, so applying the result again after the
// authentication row changes also takes the old group off the screen. No row value is both a WEP
// and a PSK mode, so at most one of the two key groups is shown, and for other modes neither is.
std::vector<std::pair<int, bool>> CTabNetworkRules::Visibility(const CTabNetworkForm& form, bool wifiSupported,
                                                               bool editable, bool administrator) {
  std::vector<std::pair<int, bool>> out;
  auto set = [&](const std::vector<int>& ids, bool on) {
    for (int id : ids) out.emplace_back(id, on);
  };
  set(WifiControls(), wifiSupported);
  set(WifiAddressControls(), wifiSupported);
  // The keys are on screen only while the page edits a terminal.
  set(WepControls(), wifiSupported && editable && IsWepMode(form.auth));
  // The passphrase ids are listed one by one below instead of through PskControls, because the
  // show button also requires an administrator.
  const bool psk = wifiSupported && editable && IsPskMode(form.auth);
  set({IDC_NETWORK_PSK_GROUP, IDC_NETWORK_PSK_LABEL, IDC_NETWORK_PSK}, psk);
  set({IDC_NETWORK_SHOW_PSK}, psk && administrator);
  return out;
}

// ---- typed text ----

EditFilterResult FilterTypedWithLimits(const EditFilter& filter, const std::wstring& before, const std::wstring& after,
                                       long selectionEnd, size_t maxLength, int minimum, int maximum) {
  // The limits below work on the filtered text, so characters the filter removed do not count
  // toward the length or the number.
  EditFilterResult r = FilterTypedText(0, filter, before, after, selectionEnd);
  // Example with a limit of 5: "abcd" becomes "abXYZcd", 7 characters, so the excess is 2. The
  // shared start is "ab" and the shared end "cd", so "YZ" is cut from the end of the insertion,
  // leaving "abXcd" with the caret at 3. An edit that does not lengthen the text passes even above
  // the limit.
  if (maxLength > 0 && r.text.size() > maxLength && r.text.size() > before.size()) {
    // What was typed or pasted is cut where it exceeds the limit; a stored
    // text already longer keeps its characters.
    const size_t excess = r.text.size() - std::max(maxLength, before.size());
    // The inserted part: between what the text shares with `before` at its
    // start and at its end.
    const size_t limit = std::min(before.size(), r.text.size());
    size_t prefix = 0;
    while (prefix < limit && before[prefix] == r.text[prefix]) ++prefix;
    size_t suffix = 0;
    // The bound keeps the shared end from overlapping the shared start when characters repeat.
    // From "aa" to "aaa" the start takes both characters and the end none, so the third "a" is the
    // insertion.
    while (suffix < limit - prefix && before[before.size() - 1 - suffix] == r.text[r.text.size() - 1 - suffix])
      ++suffix;
    const size_t insertedEnd = r.text.size() - suffix;
    const size_t cut = std::min(excess, insertedEnd - prefix);
    r.text.erase(insertedEnd - cut, cut);
    r.caret = static_cast<long>(insertedEnd - cut);
    r.changed = true;
  }
  bool refuse = false;
  // Empty text passes so that the field can be cleared, and an unchanged text passes even if its
  // number is out of range.
  if (maximum > 0 && !r.text.empty() && r.text != before) {
    long long number = 0;
    for (wchar_t ch : r.text) {
      // Stopping once the number exceeds the maximum keeps a long run of digits from overflowing;
      // the range test below refuses it anyway.
      if (ch < L'0' || ch > L'9' || number > maximum) break;
      number = number * 10 + (ch - L'0');
    }
    refuse = number < minimum || number > maximum;
  }
  if (refuse) {
    r.changed = true;
    r.text = before;
    // Moves the caret back by the length the edit added and keeps it inside the old text. From
    // "409" to "4097" with the caret at 4, it returns to 3.
    r.caret = std::max<long>(0, std::min<long>(selectionEnd - static_cast<long>(after.size() - before.size()),
                                               static_cast<long>(before.size())));
  }
  return r;
}

bool CTabNetworkRules::FilterTyped(int controlId, const std::wstring& before, const std::wstring& after,
                                   long selectionEnd, EditFilterResult* result) {
  EditFilter any;
  any.kind = EditFilterKind::MaxLength;
  // The largest possible maximum takes the filter's own length rule out of play; the real limit is
  // the maxLength argument, which cuts only inserted text.
  any.maximum = INT_MAX;
  switch (controlId) {
    case IDC_NETWORK_DOH: {
      EditFilter url;
      url.kind = EditFilterKind::URLChars;
      url.urlFlag = true;
      *result = FilterTypedWithLimits(url, before, after, selectionEnd, 0);
      return true;
    }
    // The range is tested at each edit, so a first "0" or a step from "409" to "4097" is refused
    // at once.
    case IDC_NETWORK_VLAN: {
      EditFilter digits;
      digits.kind = EditFilterKind::Digits;
      *result = FilterTypedWithLimits(digits, before, after, selectionEnd, 0, 1, 4096);
      return true;
    }
    case IDC_NETWORK_WEP_KEY1:
    case IDC_NETWORK_WEP_KEY2:
    case IDC_NETWORK_WEP_KEY3:
    case IDC_NETWORK_WEP_KEY4:
      *result = FilterTypedWithLimits(any, before, after, selectionEnd, kWepKeyMaxLength);
      return true;
    // Only the upper limit applies while typing, since a passphrase has to pass through shorter
    // lengths. The minimum of 8 is checked in Store.
    case IDC_NETWORK_PSK: *result = FilterTypedWithLimits(any, before, after, selectionEnd, kPskMaxLength); return true;
    // The result is left untouched here, so the caller must not read it after false.
    default: return false;
  }
}

const std::vector<DialogItemLabel>& CTabNetworkRules::CaptionRows() {
  // The wired and Wi-Fi address blocks share label ids 587 to 591, so changing one of those labels
  // changes both blocks; only the group titles, 585 and 586, differ.
  static const std::vector<DialogItemLabel> rows = {
      {IDC_NETWORK_LAN_GROUP, 585, 0},
      {IDC_NETWORK_LAN_DHCP, 587, 0},
      {IDC_NETWORK_LAN_STATIC, 588, 0},
      {IDC_NETWORK_LAN_IP_LABEL, 589, 0},
      {IDC_NETWORK_LAN_MASK_LABEL, 590, 0},
      {IDC_NETWORK_LAN_GATEWAY_LABEL, 591, 0},
      {IDC_NETWORK_DNS1_LABEL, 592, 0},
      {IDC_NETWORK_DNS2_LABEL, 593, 0},
      {IDC_NETWORK_DNS3_LABEL, 594, 0},
      {IDC_NETWORK_DNS4_LABEL, 595, 0},
      {IDC_NETWORK_ADVANCED_GROUP, 596, 0},
      {IDC_NETWORK_DHCP_AUTOCONF, 597, 0},
      {IDC_NETWORK_BRIDGE, 599, 0},
      {IDC_NETWORK_DISABLE_IPV6, 600, 0},
      {IDC_NETWORK_WIFI_IP_GROUP, 586, 0},
      {IDC_NETWORK_WIFI_DHCP, 587, 0},
      {IDC_NETWORK_WIFI_STATIC, 588, 0},
      {IDC_NETWORK_WIFI_IP_LABEL, 589, 0},
      {IDC_NETWORK_WIFI_MASK_LABEL, 590, 0},
      {IDC_NETWORK_WIFI_GATEWAY_LABEL, 591, 0},
      {IDC_NETWORK_CHANNEL_LABEL, 697, 0},
      {IDC_NETWORK_MODE_LABEL, 698, 0},
      {IDC_NETWORK_AP_GROUP, 699, 0},
      {IDC_NETWORK_AP_MAC_OFF, 700, 0},
      {IDC_NETWORK_AP_MAC_AUTO, 701, 0},
      {IDC_NETWORK_AP_MAC_FIXED, 702, 0},
      {IDC_NETWORK_AUTH_LABEL, 703, 0},
      {IDC_NETWORK_PSK_LABEL, 704, 0},
      {IDC_NETWORK_WEP_TX1, 705, 0},
      {IDC_NETWORK_WEP_TX2, 706, 0},
      {IDC_NETWORK_WEP_TX3, 707, 0},
      {IDC_NETWORK_WEP_TX4, 708, 0},
      {IDC_NETWORK_WEP_DEFAULT_LABEL, 709, 0},
      {IDC_NETWORK_SSID_BLACKLIST_LABEL, 710, 0},
  };
  return rows;
}
