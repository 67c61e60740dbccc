/*
 * Turns a terminal's stored values into the state of the General page's controls and writes the
 * edited ones back. Load builds a form, the caller keeps it as the baseline, and Store compares
 * that baseline with the edited form field by field, sending differences through CStoreWriter.
 * GetTabGeneralFacts picks the Linux or Windows branch in both directions and also feeds View and
 * Enabling. On a Windows terminal the two halves share state, since Load leaves the extra NTP
 * servers in the terminal and Store joins them back, so Load has to run first. ParseListenPort is
 * the common port test for typing, storing and refusal messages.
 */
#include "console/ui/rules/tabgeneralrules.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/rules/combolist.h"
#include "console/ui/rules/valuecombos.h"

namespace {

// Info lines report a port or password that was changed, warn lines an entry that was not stored.
constexpr int kLogInfo = 600;
constexpr int kLogWarn = 400;

// The third column asks for a colon. Captions 579 and 580 are each used twice, plain for the group
// box and with a colon for the label inside it.
const std::vector<DialogItemLabel> kLabels = {
    {IDC_GENERAL_FQDN_GROUP, 601, 0},
    {IDC_GENERAL_HOSTNAME_LABEL, 602, 1},
    {IDC_GENERAL_DOMAIN_LABEL, 603, 1},
    {IDC_GENERAL_REMOTE_GROUP, 604, 0},
    {IDC_GENERAL_VNC_PASSWORD_LABEL, 605, 1},
    {IDC_GENERAL_SHOW_VNC_PASSWORD, 644, 0},
    {IDC_GENERAL_SCAN_PORT_GROUP, 606, 0},
    {IDC_GENERAL_SSH_PORT_LABEL, 607, 0},
    {IDC_GENERAL_NTP_GROUP, 608, 0},
    {IDC_GENERAL_NTP_SERVER_LABEL, 609, 0},
    {IDC_GENERAL_SNMP_GROUP, 610, 0},
    {IDC_GENERAL_SNMP_COMMUNITY_LABEL, 611, 0},
    {IDC_GENERAL_MOUSE_GROUP, 581, 0},
    {IDC_GENERAL_MOUSE_CONNECTION_LABEL, 582, 0},
    {IDC_GENERAL_MOUSE_BUTTONS_LABEL, 583, 0},
    {IDC_GENERAL_AUDIO_GROUP, 612, 0},
    {IDC_GENERAL_WEBCAM_MICRO, 613, 0},
    {IDC_GENERAL_HDMI_SOUND, 614, 0},
    {IDC_GENERAL_KEYBOARD_GROUP, 577, 0},
    {IDC_GENERAL_KEYMAP_LABEL, 578, 1},
    {IDC_GENERAL_LANGUAGE_GROUP, 579, 0},
    {IDC_GENERAL_LANGUAGE_LABEL, 579, 1},
    {IDC_GENERAL_TIMEZONE_GROUP, 580, 0},
    {IDC_GENERAL_TIMEZONE_LABEL, 580, 1},
    {IDC_GENERAL_STARTUP_URL_LABEL, 633, 0},
    {IDC_GENERAL_SERVER_URL_LABEL, 529, 0},
    {IDC_GENERAL_HARBIXLITE_GROUP, 615, 0},
    {IDC_GENERAL_HIDE_HARBIXLITE, 616, 0},
    {IDC_GENERAL_DISABLE_HARBIXLITE_KEYS, 617, 0},
    {IDC_GENERAL_KIOSK_GROUP, 618, 0},
    {IDC_GENERAL_KIOSK_NOTHING, 620, 0},
    {IDC_GENERAL_KIOSK_SHUTDOWN, 621, 0},
    {IDC_GENERAL_KIOSK_RESTART, 622, 0},
    {IDC_GENERAL_DISK_GROUP, 623, 0},
    {IDC_GENERAL_DISABLE_OPTICAL_DISK, 624, 0},
    {IDC_GENERAL_DISABLE_USB_DISK, 625, 0},
};

// Shown values of the configuration: unquoted like every edit of the page.
std::string Value(const CConfigurationTerminal& t, const char* ns, const char* variable) {
  // Gives the text as stored, quotes included. Callers that show it go through Unquoted, while
  // those comparing with a fixed word mostly use this form directly.
  return GetConfigValue(t, ns, variable, 0);
}
std::string Unquoted(const CConfigurationTerminal& t, const char* ns, const char* variable) {
  return UnquoteValue(Value(t, ns, variable));
}
// The stored value as it stands (a quoted "true" is not true here), so not
// through ReadUnquoted.
bool IsTrue(const CConfigurationTerminal& t, const char* ns, const char* variable) {
  // The leading :: is required: inside this namespace the three-argument IsTrue hides the global
  // one, and an unqualified call would not find it.
  return ::IsTrue(Value(t, ns, variable));
}

// The kiosk value read as a signed decimal number from its start, as the C
// runtime's atoi reads it; 1 when empty.
int KioskAction(const std::string& value) {
  // A missing value means shutdown, which is also the form's default, whereas text without leading
  // digits, such as "abc", ends up as 0 (nothing).
  if (value.empty()) return kKioskShutdown;
  size_t i = 0;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long number = 0;
  // Reading stops at the first character that is not a digit, so " 2x" gives 2.
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
    number = number * 10 + (value[i] - '0');
    // Stopping just past INT_MAX keeps the long long from overflowing on a long run of digits; the
    // number is already far outside the range tested below.
    if (number > INT_MAX) break;
  }
  if (negative) number = -number;
  // Anything but 0, 1 or 2 checks no radio button: "3" and "-1" both give kKioskUnchecked.
  return number >= kKioskNothing && number <= kKioskRestart ? static_cast<int>(number) : kKioskUnchecked;
}

// Writes the values in the page's order, each through ToConfigValue.
class CStoreWriter {
 public:
  // Holds references only, so the terminal and the result must outlive the writer; Store creates
  // all of this on its own stack and returns the result afterwards.
  CStoreWriter(CConfigurationTerminal& terminal, CTabStoreResult& result) : m_terminal(terminal), m_result(result) {}
  void Write(const char* ns, const char* variable, const std::string& text) {
    SetConfigValue(m_terminal, ns, variable, ToConfigValue(text));
    // Records the name as namespace/variable, for example "network/sshd_port", so the caller can
    // tell which values this store touched.
    m_result.written.push_back(std::string(ns) + "/" + variable);
  }
  // The text argument is built before the test, so the helpers that make it must accept an
  // unchanged form too.
  void WriteIf(bool changed, const char* ns, const char* variable, const std::string& text) {
    if (changed) Write(ns, variable, text);
  }
  // For the settings Load reads back through IsTrue; the disk boxes need WriteCheck instead.
  void WriteBool(bool changed, const char* ns, const char* variable, bool checked) {
    WriteIf(changed, ns, variable, checked ? "true" : "false");
  }
  // The disk settings are stored as digits because Load checks their boxes only for exactly "1"; a
  // "true" written here would come back unchecked.
  void WriteCheck(bool changed, const char* ns, const char* variable, bool checked) {
    WriteIf(changed, ns, variable, checked ? "1" : "0");
  }
  void Log(int level, std::string text) { m_result.logLines.push_back({level, std::move(text)}); }

 private:
  CConfigurationTerminal& m_terminal;
  CTabStoreResult& m_result;
};

// Joins both mouse choices in one word. "USB" has no room for the button count, so a USB mouse is
// loaded again with mouseTwoButtons false, while "PS2" stands for two buttons and "IMPS2" for
// three.
std::string MouseValue(const CTabGeneralForm& f) {
  if (!f.mousePs2) return "USB";
  return f.mouseTwoButtons ? "PS2" : "IMPS2";
}

// Only 0 and 2 have a case of their own; any other state, kKioskUnchecked included, becomes "1".
// Store calls this for an unchanged form as well, but then the result is discarded.
std::string KioskValue(int kiosk) {
  return std::to_string(kiosk == kKioskNothing ? 0u : (kiosk == kKioskRestart ? 2u : 1u));
}

// Ends a server address with one slash, so "host/cfg" is stored as "host/cfg/". Empty text stays
// empty, otherwise clearing the field would store a lone "/".
std::string ServerUrlValue(const std::string& text) {
  if (text.empty() || text.back() == '/') return text;
  return text + "/";
}

// The first server and the rest of a comma-separated server list.
void SplitNtpServers(const std::string& list, std::string* first, std::string* rest) {
  // "a,b,c" gives "a" and "b,c". Without a comma find returns npos, so substr takes the whole text
  // as the first server and the rest is empty.
  const size_t comma = list.find(',');
  *first = list.substr(0, comma);
  *rest = comma == std::string::npos ? std::string() : list.substr(comma + 1);
}

// Undoes SplitNtpServers after an edit: "x" with the rest "b,c" gives "x,b,c". An emptied first
// server leaves "b,c" without a leading comma, so the next load shows "b".
std::string JoinNtpServers(const std::string& first, const std::string& rest) {
  if (rest.empty()) return first;
  if (first.empty()) return rest;
  return first + "," + rest;
}

// Called once the field's text differs from the loaded one; decides by number whether that is a
// real change.
void StoreListenPort(CConfigurationTerminal& t, const CTabGeneralForm& current, CStoreWriter& w) {
  if (current.sshPort.empty()) return;  // an empty field keeps the stored port
  unsigned port = 0;
  if (!ParseListenPort(current.sshPort, &port)) {
    w.Log(kLogWarn, StrFormat("Listen port '%s' is not a port number (1-65535): sshd_port kept for '%s'",
                              current.sshPort.c_str(), GetTerminalHostName(t).c_str()));
    return;
  }
  // Rebuilt from the number, so leading zeros are dropped: "0022" is stored as "22".
  const std::string text = std::to_string(port);
  const std::string stored = Value(t, "network", "sshd_port");
  unsigned storedPort = 0;
  // Compares numbers, not text: typing "0022" over a stored 22 writes nothing and sets no flag. A
  // stored text that is no valid port never counts as equal, so it gets replaced.
  if (ParseListenPort(UnquoteValue(stored), &storedPort) && storedPort == port) return;
  w.Log(kLogInfo, StrFormat("%s has changed '%s-->%s' has changed for '%s'", "sshd_port", stored.c_str(), text.c_str(),
                            GetTerminalHostName(t).c_str()));
  // Reached only for a different port, so the flag is not raised by a mere change of spelling.
  t.m_sshPortChanged = 1;
  w.Write("network", "sshd_port", text);
}

// The comparison is repeated against the terminal's present value, which may have moved on since
// the baseline form was loaded. An equal password then raises no flag and writes nothing.
void StoreVncPassword(CConfigurationTerminal& t, const CTabGeneralForm& current, CStoreWriter& w) {
  if (current.vncPassword == UnquoteValue(Value(t, "network", "vncpasswd"))) return;
  w.Log(kLogInfo, StrFormat("%s has changed for '%s'", "vncpasswd", GetTerminalHostName(t).c_str()));
  t.m_vncPasswordChanged = 1;
  w.Write("network", "vncpasswd", current.vncPassword);
}

// The input filter of an edit of the page; false for an edit without one.
bool EditFilterOf(int controlId, EditFilter* filter) {
  EditFilter f;
  switch (controlId) {
    case IDC_GENERAL_HOSTNAME:
    case IDC_GENERAL_DOMAIN:
    case IDC_GENERAL_NTP_SERVER: f.kind = EditFilterKind::URLChars; break;
    case IDC_GENERAL_STARTUP_URL:
      f.kind = EditFilterKind::URLChars;
      f.urlFlag = true;
      f.commaFlag = true;
      break;
    case IDC_GENERAL_SERVER_URL:
    case IDC_GENERAL_SNMP_COMMUNITY:
      f.kind = EditFilterKind::URLChars;
      f.urlFlag = true;
      break;
    case IDC_GENERAL_SSH_PORT: f.kind = EditFilterKind::Digits; break;
    // The password edit ends up here too, so its text is taken as typed; the output filter is left
    // untouched.
    default: return false;
  }
  if (filter) *filter = f;
  return true;
}

}  // namespace

const std::vector<DialogItemLabel>& CTabGeneralRules::CaptionRows() { return kLabels; }

const std::vector<int>& GetTabGeneralLinuxOnlyControls() {
  // Built at the first call and returned by reference afterwards, so callers share one vector.
  static const std::vector<int> ids = {
      IDC_GENERAL_LANGUAGE_GROUP,    IDC_GENERAL_LANGUAGE_LABEL,     IDC_GENERAL_LANGUAGE,
      IDC_GENERAL_AUDIO_GROUP,       IDC_GENERAL_WEBCAM_MICRO,       IDC_GENERAL_HDMI_SOUND,
      IDC_GENERAL_REMOTE_GROUP,      IDC_GENERAL_VNC_PASSWORD_LABEL, IDC_GENERAL_VNC_PASSWORD,
      IDC_GENERAL_SHOW_VNC_PASSWORD, IDC_GENERAL_SNMP_GROUP,         IDC_GENERAL_SNMP_COMMUNITY_LABEL,
      IDC_GENERAL_SNMP_COMMUNITY,    IDC_GENERAL_SERVER_URL_LABEL,   IDC_GENERAL_SERVER_URL,
      IDC_GENERAL_TIMEZONE_GROUP,    IDC_GENERAL_TIMEZONE_LABEL,     IDC_GENERAL_TIMEZONE};
  return ids;
}

const std::vector<int>& GetTabGeneralMouseControls() {
  static const std::vector<int> ids = {IDC_GENERAL_MOUSE_GROUP,         IDC_GENERAL_MOUSE_CONNECTION_LABEL,
                                       IDC_GENERAL_MOUSE_BUTTONS_LABEL, IDC_GENERAL_MOUSE_PS2,
                                       IDC_GENERAL_MOUSE_USB,           IDC_GENERAL_MOUSE_2BUTTONS,
                                       IDC_GENERAL_MOUSE_3BUTTONS};
  return ids;
}

const std::vector<int>& GetTabGeneralLinuxOptionControls() {
  static const std::vector<int> ids = {
      IDC_GENERAL_HARBIXLITE_GROUP, IDC_GENERAL_HIDE_HARBIXLITE, IDC_GENERAL_DISABLE_HARBIXLITE_KEYS,
      IDC_GENERAL_KIOSK_GROUP,      IDC_GENERAL_KIOSK_NOTHING,   IDC_GENERAL_KIOSK_SHUTDOWN,
      IDC_GENERAL_KIOSK_RESTART};
  return ids;
}

CTabGeneralFacts GetTabGeneralFacts(const CConfigurationTerminal& terminal) {
  CTabGeneralFacts facts;
  facts.isLinux = terminal.GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  // A Windows terminal keeps the defaults of the other facts, all false, so they need no check of
  // their own for the system.
  if (!facts.isLinux) return facts;
  const DWORD model = terminal.m_modelId;
  facts.mouseOptions = model == 1 || model == 3 || model == 4 || model == 5;
  facts.hdmiSound = model == 4002 || terminal.m_hdmiAudio != 0;
  // Without a stored port the field is greyed by View, so the page does not introduce one where
  // none was set.
  facts.sshPortEditable = !Value(terminal, "network", "sshd_port").empty();
  return facts;
}

std::string GetTerminalHostName(const CConfigurationTerminal& terminal) {
  // The 1 restricts the lookup to the terminal's own value, unlike the 0 that Value passes for the
  // page's fields.
  return GetConfigValue(terminal, "network", "name", 1);
}

// Starts from a default form and copies back five states. A new field is therefore cleared by a
// reset unless it is added to this list.
void CTabGeneralRules::Reset(CTabGeneralForm& form) {
  CTabGeneralForm reset;
  reset.webcamMicro = form.webcamMicro;
  reset.hdmiSound = form.hdmiSound;
  reset.hideHarbixLite = form.hideHarbixLite;
  reset.disableHarbixLiteKeys = form.disableHarbixLiteKeys;
  reset.kiosk = form.kiosk;
  form = std::move(reset);
}

void CTabGeneralRules::Load(CTabGeneralForm& form, const CConfigurationTerminal& t) {
  const CTabGeneralFacts facts = GetTabGeneralFacts(t);
  CTabGeneralForm f;
  f.listsFilled = true;

  // One list serves the keyboard maps, the languages and the zones in turn, so each selection is
  // read out before the next Fill.
  CComboListMemory list;
  CComboBoxKeymapRules keymap(list);
  keymap.Fill();
  keymap.SelectValue(Unquoted(t, "basic", "keymap"));
  f.keymap = keymap.GetValue();

  if (facts.isLinux) {
    CComboBoxTermLangRules language(list);
    language.Fill();
    language.SelectValue(Value(t, "basic", "lang"));
    f.language = language.GetValue();
    f.sshPort = Unquoted(t, "network", "sshd_port");

    f.mousePs2 = cstr::EqualsNoCase(Value(t, "basic", "nousbmouse"), "y");
    f.mouseTwoButtons = cstr::EqualsNoCase(Value(t, "basic", "mouse"), "PS2");
    f.kiosk = KioskAction(Value(t, "basic", "kioskctrlaltdel"));
    f.timeZones = t.m_timeZones.zones;
    CComboBoxTimeZonesRules zones(list);
    zones.Fill(f.timeZones);
    const std::string zone = Value(t, "basic", "timezone");
    // A terminal that reported no list of zones (no /tmp/timezone.txt)
    // still has its zone: the list shows that one.
    if (f.timeZones.empty() && !UnquoteValue(zone).empty()) {
      f.timeZones.push_back(UnquoteValue(zone));
      zones.Fill(f.timeZones);
    }
    // The form keeps the text of the selected row, not the stored value, so Store compares two
    // texts from the same list.
    zones.SelectName(UnquoteValue(zone).c_str());
    f.timeZone = zones.GetSelectedText();

    f.webcamMicro = IsTrue(t, "basic", "defaultrec_webcam");
    // Without HDMI sound the box stays unchecked whatever is stored; Store applies the same test
    // and leaves the stored value alone.
    if (facts.hdmiSound) f.hdmiSound = IsTrue(t, "basic", "defaultsnd_hdmi");
    f.hideHarbixLite = IsTrue(t, "basic", "hideharbixlite");
    f.disableHarbixLiteKeys = IsTrue(t, "basic", "disablekeyboardharbixlite");
  } else {
    // Comes from the terminal object and is for display: Store writes sshd_port for Linux
    // terminals only.
    f.sshPort = std::to_string(static_cast<unsigned>(t.GetPort()));
    // The kiosk action is not a setting of Windows terminals: no button.
    f.kiosk = kKioskUnchecked;
  }

  f.disableOpticalDisk = Value(t, "basic", "disable_opticaldisk") == "1";
  f.disableUsbDisk = Value(t, "basic", "disable_usbdisk") == "1";

  f.hostName = Unquoted(t, "network", "name");
  // This fallback also lands in the baseline form, so it is not written to network/name unless the
  // field is edited.
  if (f.hostName.empty()) f.hostName = t.GetHostName();
  f.domain = Unquoted(t, "network", "domain");

  if (facts.isLinux) {
    f.ntpServer = Unquoted(t, "network", "ntpserv");
    f.snmpCommunity = Unquoted(t, "network", "snmp_community_ro");
    f.vncPassword = Unquoted(t, "network", "vncpasswd");
  } else {
    // Recomputed at every load, so a server list of an earlier load never
    // comes back after the value changed.
    SplitNtpServers(Unquoted(t, "network", "ntpserv"), &f.ntpServer, &t.m_ntpServerRemainder);
  }

  f.startupUrl = Unquoted(t, "network", "homeurl");
  if (facts.isLinux) f.serverUrl = Unquoted(t, "network", "configuri");
  // Replaces the whole form at the end, so fields the Windows branch skips hold defaults rather
  // than leftovers of a terminal shown before.
  form = std::move(f);
}

CTabStoreResult CTabGeneralRules::Store(CConfigurationTerminal& t, const CTabGeneralForm& loaded,
                                        const CTabGeneralForm& current) {
  const CTabGeneralFacts facts = GetTabGeneralFacts(t);
  CTabStoreResult result;
  CStoreWriter w(t, result);
  const CTabGeneralForm& l = loaded;
  const CTabGeneralForm& c = current;

  w.WriteIf(c.keymap != l.keymap, "basic", "keymap", c.keymap);
  if (facts.isLinux) {
    w.WriteIf(c.language != l.language, "basic", "lang", c.language);
    if (c.sshPort != l.sshPort) StoreListenPort(t, c, w);

    const bool connection = c.mousePs2 != l.mousePs2;
    // Either choice changes the combined word, so both are tested here, while nousbmouse depends
    // on the connection alone. Going from PS/2 with two buttons to USB writes mouse "USB" and
    // nousbmouse "n".
    w.WriteIf(connection || c.mouseTwoButtons != l.mouseTwoButtons, "basic", "mouse", MouseValue(c));
    w.WriteIf(connection, "basic", "nousbmouse", c.mousePs2 ? "y" : "n");
    w.WriteIf(c.kiosk != l.kiosk, "basic", "kioskctrlaltdel", KioskValue(c.kiosk));
    w.WriteIf(c.timeZone != l.timeZone, "basic", "timezone", c.timeZone);

    w.WriteBool(c.webcamMicro != l.webcamMicro, "basic", "defaultrec_webcam", c.webcamMicro);
    if (facts.hdmiSound) w.WriteBool(c.hdmiSound != l.hdmiSound, "basic", "defaultsnd_hdmi", c.hdmiSound);
    w.WriteBool(c.hideHarbixLite != l.hideHarbixLite, "basic", "hideharbixlite", c.hideHarbixLite);
    w.WriteBool(c.disableHarbixLiteKeys != l.disableHarbixLiteKeys, "basic", "disablekeyboardharbixlite",
                c.disableHarbixLiteKeys);
  }

  w.WriteCheck(c.disableOpticalDisk != l.disableOpticalDisk, "basic", "disable_opticaldisk", c.disableOpticalDisk);
  w.WriteCheck(c.disableUsbDisk != l.disableUsbDisk, "basic", "disable_usbdisk", c.disableUsbDisk);
  // Tested before the write so that an emptied name never replaces the stored one. Check reports
  // the same case to the user.
  if (c.hostName != l.hostName && c.hostName.empty()) {
    // A terminal without a name: the stored one stays.
    w.Log(kLogWarn, StrFormat("Host name emptied: network/name kept for '%s'", GetTerminalHostName(t).c_str()));
  } else {
    w.WriteIf(c.hostName != l.hostName, "network", "name", c.hostName);
  }
  w.WriteIf(c.domain != l.domain, "network", "domain", c.domain);

  if (facts.isLinux) {
    w.WriteIf(c.ntpServer != l.ntpServer, "network", "ntpserv", c.ntpServer);
    w.WriteIf(c.snmpCommunity != l.snmpCommunity, "network", "snmp_community_ro", c.snmpCommunity);
    if (c.vncPassword != l.vncPassword) StoreVncPassword(t, c, w);
  } else {
    // Uses the remainder left by the last Load of this terminal; without it, editing the first
    // server would drop the others.
    w.WriteIf(c.ntpServer != l.ntpServer, "network", "ntpserv", JoinNtpServers(c.ntpServer, t.m_ntpServerRemainder));
  }

  w.WriteIf(c.startupUrl != l.startupUrl, "network", "homeurl", c.startupUrl);
  if (facts.isLinux) w.WriteIf(c.serverUrl != l.serverUrl, "network", "configuri", ServerUrlValue(c.serverUrl));
  return result;
}

CTabGeneralView CTabGeneralRules::View(const CTabGeneralFacts& facts, const CTabGeneralForm& form, bool editable,
                                       bool administrator) {
  CTabGeneralView v;
  v.linuxControlsShown = facts.isLinux;
  v.mouseControlsShown = facts.isLinux && facts.mouseOptions;
  v.showPasswordShown = facts.isLinux && administrator;
  v.sshPortEnabled = editable && facts.isLinux && facts.sshPortEditable;
  v.hdmiSoundEnabled = editable && facts.isLinux && facts.hdmiSound;
  // Follows the PS/2 choice without asking for Linux. On a Windows terminal it can be true, but
  // mouseControlsShown then hides the buttons anyway.
  v.mouseButtonsEnabled = editable && form.mousePs2;
  v.linuxOptionsEnabled = editable && facts.isLinux;
  return v;
}

// Derives all flags from View so that both agree. The administrator right has no effect here,
// because it only governs whether the show-password box is visible.
std::vector<std::pair<int, bool>> CTabGeneralRules::Enabling(const CTabGeneralFacts& facts, const CTabGeneralForm& form,
                                                             bool editable, bool administrator) {
  const CTabGeneralView view = View(facts, form, editable, administrator);
  std::vector<std::pair<int, bool>> out = {{IDC_GENERAL_MOUSE_2BUTTONS, view.mouseButtonsEnabled},
                                           {IDC_GENERAL_MOUSE_3BUTTONS, view.mouseButtonsEnabled},
                                           {IDC_GENERAL_SSH_PORT, view.sshPortEnabled},
                                           {IDC_GENERAL_HDMI_SOUND, view.hdmiSoundEnabled}};
  // The kiosk action and the HarbixLite options are settings of Linux
  // terminals: a Windows terminal shows them greyed.
  for (int id : GetTabGeneralLinuxOptionControls()) out.emplace_back(id, view.linuxOptionsEnabled);
  return out;
}

bool CTabGeneralRules::FilterTyped(int controlId, const std::wstring& before, const std::wstring& after,
                                   long selectionEnd, EditFilterResult* result) {
  EditFilter filter;
  if (!EditFilterOf(controlId, &filter)) return false;
  *result = FilterTypedText(controlId, filter, before, after, selectionEnd);
  return true;
}

std::string CTabGeneralRules::Check(const CTabGeneralForm& loaded, const CTabGeneralForm& current, int* controlId) {
  // A name that was already empty at load is accepted; only emptying an existing one is refused.
  // controlId is set just for a refusal and may be null.
  if (!current.hostName.empty() || loaded.hostName.empty()) return std::string();
  if (controlId) *controlId = IDC_GENERAL_HOSTNAME;
  return "The host name is empty: the terminal needs a name of letters, digits, '-', '.', ':' and '_'.";
}

EditFilterResult FilterTypedText(int controlId, const EditFilter& filter, const std::wstring& before,
                                 const std::wstring& after, long selectionEnd) {
  // Calls the shared four-argument overload first; the port range is tested on what that filter
  // let through.
  EditFilterResult r = FilterTypedText(filter, before, after, selectionEnd);
  // An unchanged or emptied field skips the range test, so a bad stored port can be cleared and
  // retyped.
  if (controlId == IDC_GENERAL_SSH_PORT && r.text != before && !r.text.empty()) {
    unsigned port = 0;
    std::string narrow(r.text.begin(), r.text.end());
    bool digitsOnly = std::all_of(r.text.begin(), r.text.end(), [](wchar_t ch) { return ch >= L'0' && ch <= L'9'; });
    // Text still holding other characters is left alone, since the shared filter looks only at
    // what was typed and older content may remain.
    if (digitsOnly && !ParseListenPort(narrow, &port)) {
      r.changed = true;
      r.text = before;
      // Moves the caret back by the length the change added. Typing 6 after "6553" gives "65536"
      // with the caret at 5; the text returns to "6553" and the caret to 5 - 1 = 4. A deletion
      // makes the difference negative and moves it forward; the clamp keeps it inside the text.
      r.caret = std::clamp<long>(selectionEnd - static_cast<long>(after.size() - before.size()), 0,
                                 static_cast<long>(before.size()));
    }
  }
  return r;
}

bool ParseListenPort(const std::string& text, unsigned* port) {
  if (text.empty() || text.size() > 10) return false;
  unsigned long value = 0;
  for (char ch : text) {
    // Signs and spaces are refused as well, so "+22" and " 22" are not ports.
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<unsigned>(ch - '0');
  }
  if (value < 1 || value > 65535) return false;
  // Written only on success, and null is allowed for callers such as PortFieldRefusal that need
  // just the verdict.
  if (port) *port = static_cast<unsigned>(value);
  return true;
}

std::string PortFieldRefusal(const char* what, const std::string& text, bool required) {
  // Emptiness is settled first because ParseListenPort rejects empty text, which would turn an
  // optional blank field into an error.
  if (text.empty()) {
    return required ? StrFormat("The %s is empty: the port must be a number from 1 to 65535.", what) : std::string();
  }
  if (ParseListenPort(text, nullptr)) return std::string();
  return StrFormat("The %s '%s' is not a valid port: the port must be a number from 1 to 65535.", what, text.c_str());
}
