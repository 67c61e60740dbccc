// The VPN page of a Linux terminal without its window: the OpenVPN client
// (namespace "openvpn": enabled, server, port, the certificate and key file
// names, LZO, nsCertType, cipher, device, protocol) and the console gateway
// through which the terminal is reached ("hbgateway": host, port, key). The
// page copies its controls into a CTabOpenVPNForm and back.
//
// A store writes a value only when its control changed since the load, so
// a value the controls cannot show (an unknown cipher) stays as stored.
// The three file buttons put the chosen file on the terminal at once; the
// file's name reaches the configuration with the next store, and only a
// bare file name is taken.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;

// Dialog 203 and its controls.
enum TabOpenVPNId {
  IDD_TAB_OPENVPN = 203,
  IDC_OPENVPN_HOST_LABEL = 1513,
  IDC_OPENVPN_HOST = 1514,
  IDC_OPENVPN_PORT_LABEL = 1515,
  IDC_OPENVPN_PORT = 1516,
  IDC_OPENVPN_CIPHER_LABEL = 1517,
  IDC_OPENVPN_CIPHER = 1518,
  IDC_OPENVPN_LZO_LABEL = 1519,
  IDC_OPENVPN_LZO_ON = 1520,
  IDC_OPENVPN_LZO_OFF = 1521,
  IDC_OPENVPN_PROTOCOL_LABEL = 1522,
  IDC_OPENVPN_PROTOCOL = 1523,
  IDC_OPENVPN_DEVICE_LABEL = 1524,
  IDC_OPENVPN_DEVICE = 1525,
  IDC_OPENVPN_NSCERTTYPE = 1526,
  IDC_OPENVPN_GATEWAY_PORT_LABEL = 1527,
  IDC_OPENVPN_GATEWAY_PORT = 1528,
  IDC_OPENVPN_CA_LABEL = 1530,
  IDC_OPENVPN_CA = 1531,
  IDC_OPENVPN_CA_BROWSE = 1532,
  IDC_OPENVPN_CERT_LABEL = 1533,
  IDC_OPENVPN_CERT = 1534,
  IDC_OPENVPN_CERT_BROWSE = 1535,
  IDC_OPENVPN_KEY_LABEL = 1536,
  IDC_OPENVPN_KEY = 1537,
  IDC_OPENVPN_KEY_BROWSE = 1538,
  IDC_OPENVPN_GATEWAY_HOST_LABEL = 1539,
  IDC_OPENVPN_ENABLED = 1540,
  IDC_OPENVPN_GATEWAY_HOST = 1541,
  IDC_OPENVPN_GATEWAY_KEY_LABEL = 1542,
  IDC_OPENVPN_GATEWAY_KEY = 1543,
  IDC_OPENVPN_GATEWAY_GROUP = 1754,
};

// The gateway key's length (44 characters of base64).
inline constexpr int kGatewayKeyLength = 44;

// What the controls hold; the lists hold the selected row's value.
struct CTabOpenVPNForm {
  bool enabled = false;                              // 1540
  std::string server, port;                          // 1514, 1516
  std::string ca, cert, key;                         // 1531, 1534, 1537 (file names)
  std::string gatewayHost, gatewayPort, gatewayKey;  // 1541, 1528, 1543
  bool lzo = true;                                   // 1520 checked, else 1521
  bool nsCertType = false;                           // 1526
  std::string cipher = "BF-CBC";                     // 1518
  std::string device = "tun";                        // 1525
  std::string protocol = "udp";                      // 1523

  bool operator==(const CTabOpenVPNForm&) const = default;
};

// The three file rows: the button, the edit that shows the name, the
// configuration variable, the open dialog's filter and the change name.
struct OpenVPNFileRow {
  int button;
  int edit;
  const char* variable;
  const char* filter;
  const char* controlName;
  std::string CTabOpenVPNForm::*member;
};

class CTabOpenVPNRules {
 public:
  // The page's reset: every control cleared (the previous terminal's values,
  // the gateway key among them, leave the screen), LZO "Enabled", the first
  // row of each list.
  static void Reset(CTabOpenVPNForm& form);
  // The form from the terminal's configuration (the page is editable).
  static void Load(CTabOpenVPNForm& form, const CConfigurationTerminal& terminal);

  // The "namespace/variable" names a store wrote, in order, and those it
  // refused (a file name that is not a bare name, a port that is not one:
  // the stored value stays).
  using StoreResult = CTabStoreResult;
  // Writes the values whose controls differ between `loaded` and `current`.
  static StoreResult Store(CConfigurationTerminal& terminal, const CTabOpenVPNForm& loaded,
                           const CTabOpenVPNForm& current);

  // The ports the page cannot send: the VPN port (required while OpenVPN
  // is enabled) and the gateway port, each a number from 1 to 65535. The
  // message of the first, with its control, or "".
  static std::string CheckPorts(const CTabOpenVPNForm& form, int* controlId = nullptr);

  static const std::vector<OpenVPNFileRow>& FileRows();
  // The row of a button, or null.
  static const OpenVPNFileRow* FileRowOfButton(int button);
  // The name a chosen file gets on the terminal and in the configuration:
  // the last part of its path; false when it is not a bare name.
  static bool FileNameOfChoice(const std::string& path, std::string* name);

  // The 23 OpenVPN controls that follow the "Enable OpenVPN" box.
  static const std::vector<int>& VpnControls();
  static const std::vector<int>& GatewayControls();
  // What the page's EnableControls sets, {control, enabled}: the OpenVPN
  // controls when the box is checked and the page editable, the box and the
  // gateway controls when the page is editable.
  static std::vector<std::pair<int, bool>> Enabling(const CTabOpenVPNForm& form, bool editable);

  // The filter of what is typed into an edit (host names, ports, the 44
  // characters of the key); false for a control without one.
  static bool FilterTyped(int controlId, const std::wstring& before, const std::wstring& after, long selectionEnd,
                          EditFilterResult* result);

  static const std::vector<DialogItemLabel>& CaptionRows();
};
