// The VMware page of a Linux terminal without its window: how its Horizon
// View client connects (namespace "vmware/view") and what the terminal does
// at log-off ("logoff_action" of namespace "vmware").
//
// A store writes a value only when the administrator changed the control
// bound to it since the load: a protocol, network condition, SSL mode or
// log-off action that no control shows, and the case of a stored "true",
// stay as stored.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/editfilters.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;

// Dialog 208 and its controls.
enum TabVMwareId {
  IDD_TAB_VMWARE = 208,
  IDC_VMW_BROKER_LABEL = 1585,
  IDC_VMW_BROKER = 1586,
  IDC_VMW_AUTO_CONNECT = 1587,
  IDC_VMW_DESKTOP_LABEL = 1588,
  IDC_VMW_DESKTOP = 1589,
  IDC_VMW_PROTOCOL_LABEL = 1590,
  IDC_VMW_PCOIP = 1591,
  IDC_VMW_RDP = 1592,
  IDC_VMW_SSL_LABEL = 1593,
  IDC_VMW_SSL = 1594,
  IDC_VMW_NO_MENU_BAR = 1595,
  IDC_VMW_H264_LABEL = 1596,
  IDC_VMW_H264_ON = 1597,
  IDC_VMW_H264_OFF = 1598,
  IDC_VMW_NETWORK_LABEL = 1599,
  IDC_VMW_NETWORK_POOR = 1600,
  IDC_VMW_NETWORK_TYPICAL = 1601,
  IDC_VMW_NETWORK_EXCELLENT = 1602,
  IDC_VMW_MMR_LABEL = 1603,
  IDC_VMW_MMR_ON = 1604,
  IDC_VMW_LOGOFF_LABEL = 1605,
  IDC_VMW_LOGOFF_NONE = 1606,
  IDC_VMW_LOGOFF_POWEROFF = 1607,
  IDC_VMW_LOGOFF_REBOOT = 1608,
  IDC_VMW_MMR_OFF = 1609,
};

// Radio groups: -1 when no button of the group is checked.
enum VMwareProtocol { kVMwareProtocolOther = -1, kVMwarePCoIP = 0, kVMwareRDP = 1 };
// The stored numbers of the network condition.
enum VMwareNetwork { kVMwareNetworkOther = -1, kVMwareTypical = 0, kVMwareExcellent = 1, kVMwarePoor = 2 };

struct CTabVMwareForm {
  std::string broker;  // 1586
  bool autoConnect = false;
  std::string desktop;  // 1589
  bool noMenuBar = false;
  int protocol = kVMwarePCoIP;
  bool h264 = true;
  int network = kVMwareTypical;
  bool mmr = false;
  int sslMode = 1;  // the row number 1 to 3 of the SSL verification combo
  int logoff = 0;   // ICALogoffAction
  bool operator==(const CTabVMwareForm&) const = default;
};

class CTabVMwareRules {
 public:
  static void Reset(CTabVMwareForm& form);
  static void Load(CTabVMwareForm& form, const CConfigurationTerminal& terminal);
  // Writes the values whose controls differ between `loaded` and `current`.
  static CTabStoreResult Store(CConfigurationTerminal& terminal, const CTabVMwareForm& loaded,
                               const CTabVMwareForm& current);
  // {control, enabled}; the default desktop needs "Auto connect desktop".
  static std::vector<std::pair<int, bool>> Enabling(const CTabVMwareForm& form, bool editable);
  // The default broker keeps A-Z a-z 0-9 - . : _; false for another control.
  static bool FilterTyped(int controlId, const std::wstring& before, const std::wstring& after, long selectionEnd,
                          EditFilterResult* result);
  static const std::vector<DialogItemLabel>& CaptionRows();
};
