// The Citrix page of a Linux terminal without its window: the store URL and
// logo, the client drives with their access mapping, the USB redirection
// rules, the COM port mappings, the free [WFClient] parameters, and four
// switches (desktop appliance mode, HDX RealTime Optimization Pack, full
// screen desktops, action at logoff), in the namespaces "ica",
// "ica/client", "ica/usb" and "ica/wfclient". The page copies its controls
// into a CTabICASettingsForm and back; everything it reads and writes is
// here and in console/ui/rules/icadeviceredirrules.h.
//
// A store writes a value only when the administrator changed the control
// (or list) bound to it since the load: a logoff action that no radio
// button shows stays as stored, quoted values the page shows unquoted keep
// their quotes, and a list writes only the rows that changed (the USB rules
// are renumbered as a whole, since their numbers are their order).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/icadeviceredirrules.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;

// Dialog 175 and its controls.
enum TabICASettingsId {
  IDD_TAB_ICA_SETTINGS = 175,
  IDC_ICA_CLIENT_DRIVE = 1056,
  IDC_ICA_DRIVES = 1401,
  IDC_ICA_PORTS = 1402,
  IDC_ICA_ADD_DRIVE = 1403,
  IDC_ICA_EDIT_DRIVE = 1404,
  IDC_ICA_DELETE_DRIVE = 1405,
  IDC_ICA_ADD_PORT = 1406,
  IDC_ICA_EDIT_PORT = 1407,
  IDC_ICA_DELETE_PORT = 1408,
  IDC_ICA_PARAMETERS = 1409,
  IDC_ICA_ADD_PARAMETER = 1410,
  IDC_ICA_EDIT_PARAMETER = 1411,
  IDC_ICA_DELETE_PARAMETER = 1412,
  IDC_ICA_STORE_URL = 1417,
  IDC_ICA_STORE_LOGO = 1418,
  IDC_ICA_STORE_URL_LABEL = 1241,
  IDC_ICA_STORE_LOGO_LABEL = 1242,
  IDC_ICA_DRIVES_GROUP = 1522,
  IDC_ICA_PORTS_LABEL = 1525,
  IDC_ICA_PARAMETERS_LABEL = 1526,
  IDC_ICA_BROWSE_LOGO = 1570,
  IDC_ICA_DISPLAY_LABEL = 1597,
  IDC_ICA_FULL_SCREEN = 1598,
  IDC_ICA_WINDOWED = 1599,
  IDC_ICA_LOGOFF_LABEL = 1605,
  IDC_ICA_LOGOFF_NONE = 1606,
  IDC_ICA_LOGOFF_POWEROFF = 1607,
  IDC_ICA_LOGOFF_REBOOT = 1608,
  IDC_ICA_USB_LABEL = 1659,
  IDC_ICA_USB_RULES = 1660,
  IDC_ICA_ADD_RULE = 1661,
  IDC_ICA_EDIT_RULE = 1662,
  IDC_ICA_DELETE_RULE = 1663,
  IDC_ICA_RULE_UP = 1664,
  IDC_ICA_RULE_DOWN = 1665,
  IDC_ICA_APPLIANCE_LABEL = 1679,
  IDC_ICA_APPLIANCE_ON = 1680,
  IDC_ICA_APPLIANCE_OFF = 1681,
  IDC_ICA_HDX_LABEL = 1682,
  IDC_ICA_HDX_ON = 1683,
  IDC_ICA_HDX_OFF = 1687,
};

// The logoff action radio buttons; kLogoffOther: a stored value that none
// of them shows.
enum ICALogoffAction { kLogoffOther = -1, kLogoffNone = 0, kLogoffPowerOff = 1, kLogoffReboot = 2 };

// One client drive: its letter "A" to "Z", path, activated flag and the
// read and write accesses (0 authorized, 1 none, 2 on demand).
struct CICAClientDrive {
  std::string letter;
  std::string path;
  bool enabled = true;
  int read = 0;
  int write = 0;
  bool operator==(const CICAClientDrive&) const = default;
};

// One [WFClient] parameter.
struct CICAClientParameter {
  std::string name;
  std::string value;
  bool operator==(const CICAClientParameter&) const = default;
};

// What the page's controls show; the lists in their rows' order (the USB
// rules top row first, i.e. the highest rule number first).
struct CTabICASettingsForm {
  std::string storeUrl;                         // 1417
  std::string storeLogo;                        // 1418
  bool clientDrive = false;                     // 1056
  std::vector<CICAClientDrive> drives;          // 1401
  std::vector<CICAUsbRule> usbRules;            // 1660
  bool usbRulesTruncated = false;               // more rules than the page reads: read only
  std::vector<CICAComPort> comPorts;            // 1402
  std::vector<CICAClientParameter> parameters;  // 1409
  bool applianceMode = false;                   // 1680 (else 1681)
  bool hdxRtme = false;                         // 1683 (else 1687)
  bool fullScreen = true;                       // 1598 (else 1599)
  int logoff = kLogoffNone;                     // 1606-1608, kLogoffOther none checked

  bool operator==(const CTabICASettingsForm&) const = default;
};

// The first selected row of each list (-1: none).
struct CTabICASelection {
  int drive = -1;
  int usbRule = -1;
  int comPort = -1;
  int parameter = -1;
};

// A store logo chosen by the user: where its copy goes and what the
// configuration then names.
struct CStoreLogoPlan {
  bool ok = false;
  std::string message;    // the text shown when refused
  std::string localCopy;  // the copy in the terminal's local mirror
  std::string value;      // 1418's new text
};

class CTabICASettingsRules {
 public:
  // The page's reset: every control and list empty, full screen, the two
  // modes deactivated, logoff action "None".
  static void Reset(CTabICASettingsForm& form);
  // The form from the terminal's configuration (the page is editable).
  static void Load(CTabICASettingsForm& form, const CConfigurationTerminal& terminal);
  // Writes the values whose controls differ between `loaded` (what the load
  // gave) and `current`, in the page's order.
  static CTabStoreResult Store(CConfigurationTerminal& terminal, const CTabICASettingsForm& loaded,
                               const CTabICASettingsForm& current);

  // The logoff radio button a stored value checks; kLogoffOther for a value
  // none of them shows.
  static int LogoffFromValue(const std::string& stored);
  static const char* LogoffValue(int action);
  // A drive access read from the configuration: a missing value reads 1
  // (none), a text that is no number 0.
  static int AccessFromValue(const std::string& stored);

  // What the page's EnableControls sets, {control, enabled}; every rule is
  // ANDed with `editable`.
  static std::vector<std::pair<int, bool>> Enabling(const CTabICASettingsForm& form, const CTabICASelection& selection,
                                                    bool editable);

  // The filter of what is typed into the store URL edit (URL characters);
  // false for another control.
  static bool FilterTyped(int controlId, const std::wstring& before, const std::wstring& after, long selectionEnd,
                          EditFilterResult* result);

  // The store logo of a Linux terminal (`isLinux`) goes to the mirror name
  // of "/config/logo_store.<ext>"; of another terminal to "logo_store.<ext>"
  // of its configuration folder. The chosen file's extension (1 to 5
  // letters or digits, its case kept) becomes part of those names.
  static CStoreLogoPlan PlanStoreLogo(const CConfigurationTerminal& terminal, bool isLinux,
                                      const std::string& chosenPath);

  // Caption rows of the page: {control id, label id, no colon}.
  static const std::vector<DialogItemLabel>& CaptionRows();
};
