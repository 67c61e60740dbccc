// The General configuration page without its window: what the page's
// controls show for a terminal's configuration (load), what a store writes
// back, which controls are shown and enabled, and how the edits filter what
// the administrator types. GUI-free, tested without a display; the page
// (console/ui/tabs/tabgeneral.h) puts a CTabGeneralForm on its controls and
// reads it back.
//
// A store writes a configuration value only when the administrator changed
// the control (or controls) bound to it since the load: a value the page
// cannot show as it is stored (a keyboard map the list does not know, a
// kiosk action other than 0, 1 or 2, "TRUE" in a check box, a host name
// taken from the terminal because the configuration has none, a quoted
// port) stays in the configuration exactly as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/stringlist.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;

// Dialog and control ids of the General page.
enum TabGeneralId {
  IDD_TAB_GENERAL = 136,
  IDC_GENERAL_HOSTNAME = 1017,
  IDC_GENERAL_DOMAIN = 1020,
  IDC_GENERAL_MOUSE_PS2 = 1021,
  IDC_GENERAL_STARTUP_URL = 1023,
  IDC_GENERAL_MOUSE_USB = 1025,
  IDC_GENERAL_MOUSE_2BUTTONS = 1028,
  IDC_GENERAL_MOUSE_3BUTTONS = 1030,
  IDC_GENERAL_VNC_PASSWORD = 1031,
  IDC_GENERAL_KEYMAP = 1032,
  IDC_GENERAL_LANGUAGE = 1033,
  IDC_GENERAL_TIMEZONE = 1034,
  IDC_GENERAL_SSH_PORT = 1048,
  IDC_GENERAL_SERVER_URL = 1211,
  IDC_GENERAL_SERVER_URL_LABEL = 1280,
  IDC_GENERAL_NTP_SERVER = 1287,
  IDC_GENERAL_KEYBOARD_GROUP = 1296,
  IDC_GENERAL_KEYMAP_LABEL = 1297,
  IDC_GENERAL_AUDIO_GROUP = 1298,
  IDC_GENERAL_LANGUAGE_GROUP = 1299,
  IDC_GENERAL_LANGUAGE_LABEL = 1300,
  IDC_GENERAL_TIMEZONE_GROUP = 1301,
  IDC_GENERAL_TIMEZONE_LABEL = 1302,
  IDC_GENERAL_DISK_GROUP = 1303,
  IDC_GENERAL_FQDN_GROUP = 1306,
  IDC_GENERAL_HOSTNAME_LABEL = 1307,
  IDC_GENERAL_DOMAIN_LABEL = 1308,
  IDC_GENERAL_REMOTE_GROUP = 1309,
  IDC_GENERAL_VNC_PASSWORD_LABEL = 1310,
  IDC_GENERAL_SCAN_PORT_GROUP = 1311,
  IDC_GENERAL_SSH_PORT_LABEL = 1312,
  IDC_GENERAL_NTP_GROUP = 1313,
  IDC_GENERAL_NTP_SERVER_LABEL = 1314,
  IDC_GENERAL_SNMP_GROUP = 1315,
  IDC_GENERAL_STARTUP_URL_LABEL = 1316,
  IDC_GENERAL_SNMP_COMMUNITY_LABEL = 1317,
  IDC_GENERAL_SHOW_VNC_PASSWORD = 1506,
  IDC_GENERAL_SNMP_COMMUNITY = 1507,
  IDC_GENERAL_WEBCAM_MICRO = 1551,
  IDC_GENERAL_HDMI_SOUND = 1552,
  IDC_GENERAL_DISABLE_OPTICAL_DISK = 1553,
  IDC_GENERAL_DISABLE_USB_DISK = 1554,
  IDC_GENERAL_HARBIXLITE_GROUP = 1636,
  IDC_GENERAL_HIDE_HARBIXLITE = 1637,
  IDC_GENERAL_DISABLE_HARBIXLITE_KEYS = 1638,
  IDC_GENERAL_KIOSK_GROUP = 1639,
  IDC_GENERAL_KIOSK_NOTHING = 1640,
  IDC_GENERAL_KIOSK_SHUTDOWN = 1641,
  IDC_GENERAL_KIOSK_RESTART = 1642,
  IDC_GENERAL_MOUSE_CONNECTION_LABEL = 32837,
  IDC_GENERAL_MOUSE_BUTTONS_LABEL = 32838,
  IDC_GENERAL_MOUSE_GROUP = 32839,
};

// The controls that exist for Linux terminals only, and the mouse controls.
const std::vector<int>& GetTabGeneralLinuxOnlyControls();
const std::vector<int>& GetTabGeneralMouseControls();
// The kiosk and HarbixLite controls: shown for both kinds, used by Linux
// terminals only.
const std::vector<int>& GetTabGeneralLinuxOptionControls();

// Kiosk action of Ctrl+Alt+Del: the checked radio button, or none.
enum TabGeneralKiosk { kKioskUnchecked = -1, kKioskNothing = 0, kKioskShutdown = 1, kKioskRestart = 2 };

// What the page's controls show. The lists show the row of a value: the
// keyboard map and language by code (empty: no row selected), the time zone
// by its entry's text among `timeZones`.
struct CTabGeneralForm {
  std::string hostName;       // 1017
  std::string domain;         // 1020
  std::string vncPassword;    // 1031
  std::string sshPort;        // 1048
  std::string ntpServer;      // 1287
  std::string snmpCommunity;  // 1507
  std::string startupUrl;     // 1023
  std::string serverUrl;      // 1211

  std::string keymap;      // 1032
  std::string language;    // 1033
  CStringArray timeZones;  // the entries of 1034
  std::string timeZone;    // 1034's selected entry

  bool mousePs2 = true;         // 1021 checked, else 1025 (USB)
  bool mouseTwoButtons = true;  // 1028 checked, else 1030 ("3")
  int kiosk = kKioskShutdown;   // 1640-1642

  bool webcamMicro = false;            // 1551
  bool hdmiSound = false;              // 1552
  bool hideHarbixLite = false;         // 1637
  bool disableHarbixLiteKeys = false;  // 1638
  bool disableOpticalDisk = false;     // 1553
  bool disableUsbDisk = false;         // 1554

  // The keyboard list (and on a Linux terminal the language and zone
  // lists) hold their rows: after a load, not after a reset.
  bool listsFilled = false;

  bool operator==(const CTabGeneralForm&) const = default;
};

// What the page knows of the terminal besides its configuration.
struct CTabGeneralFacts {
  bool isLinux = true;           // else a Windows terminal
  bool mouseOptions = false;     // Linux models 1, 3, 4 and 5
  bool hdmiSound = false;        // Linux: model 4002 or an HDMI output was reported
  bool sshPortEditable = false;  // Linux with a network/sshd_port value
};
CTabGeneralFacts GetTabGeneralFacts(const CConfigurationTerminal& terminal);

// The terminal's own network/name (no default objects), empty when missing.
std::string GetTerminalHostName(const CConfigurationTerminal& terminal);

// Which controls are shown and enabled, for a terminal's facts, the
// controls' state, the page's editable flag and the user's administrator
// right.
struct CTabGeneralView {
  bool linuxControlsShown = true;  // GetTabGeneralLinuxOnlyControls
  bool mouseControlsShown = true;  // GetTabGeneralMouseControls
  bool showPasswordShown = false;  // 1506: administrators, Linux terminals
  bool sshPortEnabled = false;
  bool hdmiSoundEnabled = false;
  bool mouseButtonsEnabled = false;  // 1028 and 1030
  bool linuxOptionsEnabled = false;  // GetTabGeneralLinuxOptionControls
};

class CTabGeneralRules {
 public:
  // The controls' state after the page's reset: PS/2 and "2" checked, lists
  // and texts empty, the disk boxes unchecked; the other check boxes and
  // the kiosk radios keep the states `form` gives them.
  static void Reset(CTabGeneralForm& form);

  // The configuration shown in the controls (an editable load). For a
  // Windows terminal it also recomputes the terminal's remainder of the NTP
  // server list (the servers after the first), which a store puts back
  // after the edited first server.
  static void Load(CTabGeneralForm& form, const CConfigurationTerminal& terminal);

  // Writes into the terminal's configuration the values whose controls
  // differ between `loaded` (what Load gave for this terminal) and
  // `current`. The SSH-port and VNC-password change flags are set when the
  // written value differs from the stored one; they are never cleared
  // here. The result's log lines are for the page logger and never hold a
  // password.
  static CTabStoreResult Store(CConfigurationTerminal& terminal, const CTabGeneralForm& loaded,
                               const CTabGeneralForm& current);

  static CTabGeneralView View(const CTabGeneralFacts& facts, const CTabGeneralForm& form, bool editable,
                              bool administrator);
  // What the page's EnableControls sets, {control, enabled}: the view's
  // enabled controls.
  static std::vector<std::pair<int, bool>> Enabling(const CTabGeneralFacts& facts, const CTabGeneralForm& form,
                                                    bool editable, bool administrator);

  // The filter of what is typed into an edit (FilterTypedText below): false
  // for an edit without one (the VNC password) and for other controls.
  static bool FilterTyped(int controlId, const std::wstring& before, const std::wstring& after, long selectionEnd,
                          EditFilterResult* result);

  // What the page cannot send: a host name (1017) emptied since the load
  // (the store keeps the stored name instead); the message that says so
  // with the control to fix, or "".
  static std::string Check(const CTabGeneralForm& loaded, const CTabGeneralForm& current, int* controlId);

  // Caption rows of the page: {control, label, colon}, 36 rows.
  static const std::vector<DialogItemLabel>& CaptionRows();
};

// The shared FilterTypedText (only what was typed is filtered); the listen
// port also refuses a change that would leave a number outside 1-65535: the
// field goes back to `before`.
EditFilterResult FilterTypedText(int controlId, const EditFilter& filter, const std::wstring& before,
                                 const std::wstring& after, long selectionEnd);

// 1 to 65535 written in decimal digits only (leading zeros allowed); the
// number in *port.
bool ParseListenPort(const std::string& text, unsigned* port);

// Why a port field's text cannot be sent, "" when it can: a port is a
// number from 1 to 65535; an empty field passes unless `required`. `what`
// names the field in the message ("VPN port").
std::string PortFieldRefusal(const char* what, const std::string& text, bool required);
