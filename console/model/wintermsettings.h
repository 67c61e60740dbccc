// A snapshot of a Windows machine's display devices (with their current and
// registry display modes) and network adapters, its XML form, and the
// change of display resolutions it allows.
//
// The display and adapter enumeration come through IWinDisplaySystem; this
// machine's (GetWinDisplaySystem) answers from the X display's outputs
// (XRandR) and the network interfaces. The XML form and the decisions of a
// change (which device, which fields) need no system at all.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CXDocNode;
class CLogger;

// The values the display functions of the system use.
enum : DWORD {
  DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1,
  EDD_GET_DEVICE_INTERFACE_NAME = 0x1,
  ENUM_CURRENT_SETTINGS = static_cast<DWORD>(-1),
  ENUM_REGISTRY_SETTINGS = static_cast<DWORD>(-2),
  DM_BITSPERPEL = 0x40000,
  DM_PELSWIDTH = 0x80000,
  DM_PELSHEIGHT = 0x100000,
  DM_DISPLAYFREQUENCY = 0x400000,
  CDS_UPDATEREGISTRY = 0x1,
};
enum : LONG {
  DISP_CHANGE_SUCCESSFUL = 0,
  DISP_CHANGE_RESTART = 1,
  DISP_CHANGE_FAILED = -1,
  DISP_CHANGE_BADMODE = -2,
  DISP_CHANGE_NOTUPDATED = -3,
  DISP_CHANGE_BADFLAGS = -4,
  DISP_CHANGE_BADPARAM = -5,
  DISP_CHANGE_BADDUALVIEW = -6,
};

// The display device record of the system (its names at most 31
// characters, as its fixed fields hold).
struct CDisplayDeviceInfo {
  std::string deviceName;
  std::string deviceString;
  DWORD stateFlags = 0;
  std::string deviceId;
  std::string deviceKey;
};

// The display mode fields of the system's mode record that the snapshot uses.
struct CDisplayMode {
  std::string deviceName;  // at most 31 characters
  DWORD fields = 0;        // DM_* bits of the fields a change sets
  DWORD bitsPerPel = 0;
  DWORD pelsWidth = 0;
  DWORD pelsHeight = 0;
  DWORD displayFrequency = 0;
};

class CDisplayDevice {
 public:
  // Colour depth, width, height or frequency differs from the current mode.
  bool SettingsDiffer(const CDisplayMode& mode) const;

  CDisplayDeviceInfo m_device;
  CDisplayMode m_registry;
  CDisplayMode m_current;
};

class CDisplayDevices {
 public:
  // The index of the device whose current mode's device name equals `name`
  // without regard to case; -1 when none.
  int FindByName(const std::string& name) const;

  std::vector<CDisplayDevice> m_items;
};

class CNetworkAdapter {
 public:
  int m_comboIndex = 0;
  std::string m_adapterName;
  std::string m_description;
  std::string m_hardwareType;     // HardwareTypeText
  std::string m_hardwareAddress;  // HardwareAddressText
  CStringArray m_ipAddresses;
  CStringArray m_netmasks;  // one per address
  CStringArray m_gateways;
  int m_dhcpEnabled = 0;
};

class CNetworkAdapters {
 public:
  std::vector<CNetworkAdapter> m_items;
};

// One adapter as the system lists it.
struct CAdapterInfoRecord {
  DWORD comboIndex = 0;
  std::string adapterName;
  std::string description;
  std::vector<BYTE> address;
  UINT type = 0;
  std::vector<std::pair<std::string, std::string>> ipAddresses;  // address, mask
  CStringArray gateways;
  UINT dhcpEnabled = 0;
  std::string dhcpServer;
  long long leaseObtained = 0;  // seconds since 1970
  long long leaseExpires = 0;
};

// The system's display and adapter functions.
class IWinDisplaySystem {
 public:
  virtual ~IWinDisplaySystem() = default;
  // Null when the functions work here; else why they do not.
  virtual const char* UnavailableText() const = 0;
  // EnumDisplayDevicesA on the primary adapter list.
  virtual BOOL EnumDisplayDevices(DWORD index, DWORD flags, CDisplayDeviceInfo& device) = 0;
  // EnumDisplaySettingsA; modeNumber ENUM_CURRENT_SETTINGS or ENUM_REGISTRY_SETTINGS.
  virtual BOOL EnumDisplaySettings(const std::string& deviceName, DWORD modeNumber, CDisplayMode& mode) = 0;
  // ChangeDisplaySettingsA: a DISP_CHANGE_* code.
  virtual LONG ChangeDisplaySettings(const CDisplayMode& mode, DWORD flags) = 0;
  // GetAdaptersInfo: 0 with the list, else a Windows error number.
  virtual DWORD GetAdaptersInfo(std::vector<CAdapterInfoRecord>& adapters) = 0;
};

// The system of this machine. Display devices are the outputs of the X
// display $DISPLAY names (none without one): device and mode device name
// the output's name, current mode the one its CRTC drives, registry mode its
// preferred one (else the current), colour depth the screen's, frequency
// the mode's refresh rate rounded. A change sets one of the output's own
// modes of that width and height (DISP_CHANGE_BADMODE when it has none,
// DISP_CHANGE_FAILED without a display). Adapters are the network
// interfaces but the loopback (ListNetAdapters).
IWinDisplaySystem& GetWinDisplaySystem();

// "Other", "Ethernet", "Token Ring", "FDDI", "PPP", "Lookback", "Slip" for the
// system's adapter types 1, 6, 9, 15, 23, 24, 28; else "Unknown adapter type
// %ld".
std::string HardwareTypeText(UINT type);
// Each byte as two upper-case hex digits, joined by "-".
std::string HardwareAddressText(const std::vector<BYTE>& address);
// The text of a DISP_CHANGE_* code; "[Unknown ChangeDisplaySettingsReturnCode
// %d]" for any other.
std::string ChangeDisplaySettingsText(LONG code);

class CWinTermSettings {
 public:
  // Without a system: GetWinDisplaySystem().
  explicit CWinTermSettings(IWinDisplaySystem* system = nullptr);

  // Both enumerations, the first failure stops. TRUE when both succeeded.
  BOOL GetSettings(BOOL allDevices, std::string* errorText);
  // Appends the devices attached to the desktop (every device with
  // `allDevices`), at most 20; a device whose current or registry mode
  // cannot be read is left out. FALSE only when the system has no display
  // functions.
  BOOL EnumerateDisplayDevices(BOOL allDevices, std::string* errorText);
  // Appends the system's adapters.
  BOOL EnumerateNetworkAdapters(std::string* errorText);
  // Applies the new settings' resolutions device by device (same count,
  // same names, in order); the first failure stops. FALSE with the system's
  // unavailable text when it has no display functions.
  BOOL ApplySettings(const CWinTermSettings& newSettings, std::string* errorText);
  // Inserts "DisplayDevices" and "NetworkAdapters" into the parent node,
  // replacing earlier ones. TRUE.
  BOOL WriteXml(CXDocNode* parent) const;
  // Appends the display devices of the parent's "DisplayDevices" (adapters
  // are not read back). TRUE also when the node has none; FALSE for a null
  // node ("XML node is null") or a device missing one of its attributes
  // (the devices read before it kept).
  BOOL ReadXml(const CXDocNode* parent, std::string* errorText);
  void Clear();

  CDisplayDevices m_displayDevices;
  CNetworkAdapters m_networkAdapters;

 private:
  IWinDisplaySystem& m_system;
};

// Changes the current device's resolution to the new device's: width and
// height only, each when it differs. TRUE when nothing needed a change or
// the system changed it; FALSE with the error text when the names differ
// or the change failed.
BOOL ApplyNewValues(IWinDisplaySystem& system, const CDisplayDevice& current, const CDisplayDevice& newDevice,
                    std::string* errorText);
