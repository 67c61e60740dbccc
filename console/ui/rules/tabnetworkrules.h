// The Network page of a terminal without its window: the wired addressing
// (DHCP or static, namespace "network"), the DNS servers, the LAN switches,
// and the Wi-Fi block (addressing "wifi/ip", access point "wifi/ap",
// authentication "wifi/auth"). The page copies its controls into a
// CTabNetworkForm and back; everything it reads and writes is here.
//
// A store writes a value only when the administrator changed the control
// (or controls) bound to it since the load: a missing addressing mode shows
// DHCP and stays missing, a WEP key or passphrase that does not decode stays
// as stored, and a Windows terminal, whose Wi-Fi controls are hidden, gets
// no Wi-Fi value it never had.
//
// The WEP keys and the passphrase are kept in the configuration in the
// string cipher's hex form and shown decoded; they are never logged.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;

// Dialog 132 and its controls.
enum TabNetworkId {
  IDD_TAB_NETWORK = 132,
  IDC_NETWORK_LAN_IP = 1002,
  IDC_NETWORK_LAN_MASK = 1003,
  IDC_NETWORK_LAN_GATEWAY = 1004,
  IDC_NETWORK_LAN_STATIC = 1005,
  IDC_NETWORK_LAN_DHCP = 1006,
  IDC_NETWORK_DNS1 = 1007,
  IDC_NETWORK_DNS2 = 1008,
  IDC_NETWORK_DNS3 = 1013,
  IDC_NETWORK_DNS4 = 1015,
  IDC_NETWORK_DHCP_AUTOCONF = 1049,
  IDC_NETWORK_LAN_GROUP = 1298,
  IDC_NETWORK_LAN_IP_LABEL = 1299,
  IDC_NETWORK_LAN_MASK_LABEL = 1300,
  IDC_NETWORK_LAN_GATEWAY_LABEL = 1301,
  IDC_NETWORK_DNS1_LABEL = 1302,
  IDC_NETWORK_DNS2_LABEL = 1303,
  IDC_NETWORK_DNS3_LABEL = 1304,
  IDC_NETWORK_DNS4_LABEL = 1305,
  IDC_NETWORK_CHANNEL_LABEL = 1324,
  IDC_NETWORK_MODE_LABEL = 1325,
  IDC_NETWORK_AP_GROUP = 1326,
  IDC_NETWORK_AUTH_LABEL = 1327,
  IDC_NETWORK_CHANNEL = 1406,
  IDC_NETWORK_MODE = 1407,
  IDC_NETWORK_ESSID = 1424,
  IDC_NETWORK_WEP_KEY1 = 1426,
  IDC_NETWORK_AP_MAC = 1427,
  IDC_NETWORK_WEP_KEY2 = 1430,
  IDC_NETWORK_WEP_KEY3 = 1431,
  IDC_NETWORK_WEP_KEY4 = 1432,
  IDC_NETWORK_PSK_LABEL = 1434,
  IDC_NETWORK_PSK = 1437,
  IDC_NETWORK_AP_MAC_OFF = 1442,
  IDC_NETWORK_AP_MAC_AUTO = 1443,
  IDC_NETWORK_AP_MAC_FIXED = 1444,
  IDC_NETWORK_WIFI_IP_GROUP = 1450,
  IDC_NETWORK_WIFI_MASK_LABEL = 1452,
  IDC_NETWORK_WIFI_GATEWAY_LABEL = 1453,
  IDC_NETWORK_WIFI_DHCP = 1454,
  IDC_NETWORK_WIFI_STATIC = 1455,
  IDC_NETWORK_WIFI_IP = 1456,
  IDC_NETWORK_WIFI_MASK = 1457,
  IDC_NETWORK_WIFI_GATEWAY = 1458,
  IDC_NETWORK_AUTH = 1462,
  IDC_NETWORK_WEP_TX1 = 1463,
  IDC_NETWORK_WEP_TX2 = 1464,
  IDC_NETWORK_WEP_TX3 = 1465,
  IDC_NETWORK_WEP_TX4 = 1466,
  IDC_NETWORK_WEP_GROUP = 1467,
  IDC_NETWORK_PSK_GROUP = 1468,
  IDC_NETWORK_WEP_DEFAULT_LABEL = 1469,
  IDC_NETWORK_SHOW_PSK = 1507,
  IDC_NETWORK_WIFI_IP_LABEL = 1541,
  IDC_NETWORK_WIFI_GROUP = 1542,
  IDC_NETWORK_ESSID_LABEL = 1552,
  IDC_NETWORK_AP_MAC_LABEL = 1553,
  IDC_NETWORK_AUTH_GROUP = 1554,
  IDC_NETWORK_ADVANCED_GROUP = 1575,
  IDC_NETWORK_DISABLE_IPV6 = 1710,
  IDC_NETWORK_BRIDGE = 1711,
  IDC_NETWORK_NO_WLAN_ON_LAN = 1712,
  IDC_NETWORK_DOH_LABEL = 1742,
  IDC_NETWORK_DOH = 1743,
  IDC_NETWORK_VLAN_LABEL = 1745,
  IDC_NETWORK_VLAN = 1748,
  IDC_NETWORK_SSID_BLACKLIST = 1756,
  IDC_NETWORK_SSID_BLACKLIST_LABEL = 1760,
  IDC_NETWORK_DNS_GROUP = 1761,  // the "DNS" group box (no id of its own in the dialog)
};

// The access point's MAC address choice (radio buttons 1442-1444).
enum TabNetworkApMac { kApMacOff = 0, kApMacAuto = 1, kApMacFixed = 2 };

// The placeholder shown for a stored key that does not decode.
inline constexpr char kNotDecodedKey[] = "[NotDecoded]";

// The protocol's limits of the key fields (characters typed).
inline constexpr int kWepKeyMaxLength = 26;  // 104-bit key as hex digits
inline constexpr int kPskMinLength = 8;
inline constexpr int kPskMaxLength = 63;

// What the controls hold. Addresses are the fields' texts; the lists hold
// the selected row's value (empty: no row selected).
struct CTabNetworkForm {
  bool lanDhcp = true;  // 1006 checked, else 1005
  std::string lanIp, lanMask, lanGateway;
  std::array<std::string, 4> dns;
  bool dhcpAutoconf = false;      // 1049
  bool bridge = false;            // 1711
  bool disableIpv6 = false;       // 1710
  bool disableWlanOnLan = false;  // 1712
  std::string doh;                // 1743
  std::string vlan;               // 1748

  bool wifiDhcp = true;  // 1454 checked, else 1455
  std::string wifiIp, wifiMask, wifiGateway;
  std::string essid;                   // 1424
  int apMac = kApMacOff;               // 1442-1444
  std::string apMacText;               // 1427
  std::string channel;                 // 1406
  std::string mode = "managed";        // 1407
  std::string ssidBlacklist;           // 1756
  std::string auth;                    // 1462
  std::array<std::string, 4> wepKeys;  // 1426, 1430, 1431, 1432 (clear text)
  int wepTxKey = -1;                   // 1463-1466 (0-3), -1 none checked
  std::string psk;                     // 1437 (clear text)

  bool operator==(const CTabNetworkForm&) const = default;
};

class CTabNetworkRules {
 public:
  // The page's reset: every control cleared (the switches too), DHCP on
  // both sides, no channel or authentication row, "managed mode", MAC
  // address "Off", no default key.
  static void Reset(CTabNetworkForm& form);

  // The form from the terminal's configuration (the page is editable). With
  // DHCP the LAN address shows the terminal's current address.
  static void Load(CTabNetworkForm& form, const CConfigurationTerminal& terminal);

  // What a store did: the "namespace/variable" names written or removed, in
  // order, and the controls whose text could not be stored (an incomplete
  // address, a passphrase outside 8-63 characters): their values stay as
  // they were.
  using StoreResult = CTabStoreResult;
  // Writes the values whose controls differ between `loaded` (what the load
  // gave) and `current`.
  static StoreResult Store(CConfigurationTerminal& terminal, const CTabNetworkForm& loaded,
                           const CTabNetworkForm& current);

  // The authentication row's kind.
  static bool IsWepMode(const std::string& auth);
  static bool IsPskMode(const std::string& auth);
  // An address field's text as stored: the dotted address, "0.0.0.0" for a
  // blank field; false for a text that is not an address.
  static bool AddressToStore(const std::string& text, std::string* stored);
  // A passphrase the page writes: empty (no passphrase) or 8 to 63
  // characters.
  static bool IsStorablePsk(const std::string& psk);

  // The control groups of the enabling rules.
  static const std::vector<int>& WifiControls();
  static const std::vector<int>& WifiAddressControls();
  static const std::vector<int>& WepControls();
  static const std::vector<int>& PskControls();
  static const std::vector<int>& DnsControls();

  // What the page's EnableControls sets, {control, on}. Controls not listed
  // keep the state the load gave them (enabled when the page is editable).
  static std::vector<std::pair<int, bool>> Enabling(const CTabNetworkForm& form, bool wifiSupported, bool editable);
  static std::vector<std::pair<int, bool>> Visibility(const CTabNetworkForm& form, bool wifiSupported, bool editable,
                                                      bool administrator);

  // The filter of what is typed into an edit: the text to keep, or the text
  // before the change when the change is refused. False for a control
  // without a filter.
  static bool FilterTyped(int controlId, const std::wstring& before, const std::wstring& after, long selectionEnd,
                          EditFilterResult* result);

  // Caption rows of the dialog: {control id, label id, no colon}.
  static const std::vector<DialogItemLabel>& CaptionRows();
};

// Filters only what was typed between `before` and `after` (as the General
// page does), keeping a stored value's characters; then refuses a change
// that makes the text longer than `maxLength` (0: no limit) or, with a
// range, leaves a number outside it: the text goes back to `before`.
EditFilterResult FilterTypedWithLimits(const EditFilter& filter, const std::wstring& before, const std::wstring& after,
                                       long selectionEnd, size_t maxLength, int minimum = 0, int maximum = 0);
