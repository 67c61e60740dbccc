/*
 * Reads the display devices and network adapters of a machine, stores them as XML and applies a
 * wanted screen resolution. CWinTermSettings does this through the IWinDisplaySystem interface,
 * whose implementation here answers from XRandR outputs and Linux network interfaces in Win32
 * terms. GetSettings() fills the two lists, WriteXml() saves them, and ReadXml() brings back the
 * display part. ApplySettings() then compares a list of current devices with a list of wanted
 * ones, position by position, and changes those whose width or height differs. The lists grow with
 * each read, so an object that is used again needs Clear() first. Errors go both to the caller's
 * text and to the log through Fail().
 */
#include "console/model/wintermsettings.h"

#include <net/if_arp.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/xdoc.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"
#include "platform/display/displaymodes.h"
#include "platform/netadapters.h"
#include "platform/winerror.h"

namespace {

// Upper limit for the enumeration loop, which normally ends earlier, at the first index the system
// refuses.
constexpr DWORD kMaxDisplayDevices = 20;
// Names are cut to this length both when they are enumerated and when they are read from XML.
// ApplyNewValues() compares them exactly, so both sides have to be cut alike.
constexpr size_t kDeviceNameLength = 31;

// The logger is looked up once, at the first call, and kept for the life of the process.
CLogger* WinTermLogger() {
  static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.Harbix.QelTerm.WinTermSettings");
  return log;
}

void LogAt(int level, const std::string& text) {
  CLogger* log = WinTermLogger();
  // The level is tested before the line is passed on, but the caller has already built the text;
  // costly groups of lines should test LogEnabled() themselves, as EnumerateNetworkAdapters()
  // does.
  if (!LogEnabled(log, level)) return;
  switch (level) {
    case LOG_LEVEL_ERROR: log->Error(text.c_str()); break;
    case LOG_LEVEL_INFO: log->Info(text.c_str()); break;
    // Levels other than error and info are written as debug lines.
    default: log->Debug(text.c_str()); break;
  }
}

// The error text for the caller and the same as an Error line.
void Fail(std::string* errorText, const std::string& text) {
  SetErrorText(errorText, text);
  LogAt(LOG_LEVEL_ERROR, text);
}

// The system of this machine: the X display's outputs through XRandR stand
// for the display devices, an output connected and driven by a CRTC being
// one attached to the desktop; the adapters are the network interfaces.
class CLinuxWinDisplaySystem final : public IWinDisplaySystem {
 public:
  // Null means that the system can be used. A text here would make the enumerations and
  // ApplySettings() fail with it as their error.
  const char* UnavailableText() const override { return nullptr; }

  BOOL EnumDisplayDevices(DWORD index, DWORD, CDisplayDeviceInfo& device) override {
    DisplayScreenInfo screen;
    // The outputs are read afresh on each call, so an index refers to the state at that moment.
    // FALSE for an index past the last output is how the caller's loop learns that the list has
    // ended.
    if (!ReadDisplayOutputs(screen) || index >= screen.outputs.size()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const DisplayOutputInfo& output = screen.outputs[index];
    device = CDisplayDeviceInfo();
    device.deviceName = output.name;
    const char* displayName = std::getenv("DISPLAY");
    device.deviceString = displayName != nullptr ? displayName : "";
    // An output that is unplugged or switched off is still returned, but with flags 0; the caller
    // decides whether to skip it.
    device.stateFlags = output.connected && output.active ? static_cast<DWORD>(DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) : 0u;
    return TRUE;
  }

  BOOL EnumDisplaySettings(const std::string& deviceName, DWORD modeNumber, CDisplayMode& mode) override {
    DisplayScreenInfo screen;
    if (ReadDisplayOutputs(screen)) {
      for (const DisplayOutputInfo& output : screen.outputs) {
        // An output that is not driven by a CRTC is passed over, so asking for its settings ends
        // in FALSE.
        if (output.name != deviceName || !output.active) continue;
        // The preferred mode stands in for the registry settings; any other mode number gives the
        // current mode.
        const DisplayModeInfo& chosen = modeNumber == ENUM_REGISTRY_SETTINGS ? output.preferred : output.current;
        mode = CDisplayMode();
        mode.deviceName = output.name;
        mode.bitsPerPel = static_cast<DWORD>(screen.depth);
        mode.pelsWidth = chosen.width;
        mode.pelsHeight = chosen.height;
        mode.displayFrequency = chosen.refreshHz;
        return TRUE;
      }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }

  // The mode's device name picks the output; the width and height pick one
  // of its modes. An X server keeps no settings across its restarts, so
  // CDS_UPDATEREGISTRY changes nothing more.
  LONG ChangeDisplaySettings(const CDisplayMode& mode, DWORD) override {
    // Just the name, width and height are handed on; colour depth, frequency and the `fields` mask
    // of the mode have no influence here. Both sizes must therefore be filled in, even when one of
    // them does not change.
    switch (SetDisplayOutputResolution(mode.deviceName, mode.pelsWidth, mode.pelsHeight)) {
      case DisplayModeChange::kDone: return DISP_CHANGE_SUCCESSFUL;
      case DisplayModeChange::kNoMode: return DISP_CHANGE_BADMODE;
      default: return DISP_CHANGE_FAILED;
    }
  }

  DWORD GetAdaptersInfo(std::vector<CAdapterInfoRecord>& adapters) override {
    std::vector<NetAdapterInfo> list;
    // errno is read straight after the failed call, before anything else can overwrite it. The
    // caller's list is not cleared in this case.
    if (!ListNetAdapters(list)) return Win32ErrorFromErrno(errno);
    adapters.clear();
    for (const NetAdapterInfo& info : list) {
      CAdapterInfoRecord record;
      record.comboIndex = info.index;
      record.adapterName = info.name;
      record.description = info.description;
      record.address = info.hardwareAddress;
      record.type = AdapterTypeOf(info.linkType);
      for (const NetAdapterAddress& address : info.addresses)
        record.ipAddresses.emplace_back(address.address, address.netmask);
      record.gateways = info.gateways;
      record.dhcpEnabled = info.dhcp ? 1 : 0;
      record.dhcpServer = info.dhcpServer;
      record.leaseExpires = info.leaseExpires;
      adapters.push_back(std::move(record));
    }
    return 0;
  }

 private:
  // The system's adapter type for a Linux link type.
  static UINT AdapterTypeOf(unsigned short linkType) {
    // The numbers must be ones that HardwareTypeText() knows: ARPHRD_ETHER gives 6, which is shown
    // as "Ethernet". A link type without a case here gives 1, "Other".
    switch (linkType) {
      case ARPHRD_ETHER: return 6;
      case ARPHRD_IEEE802_TR: return 9;
      case ARPHRD_FDDI: return 15;
      case ARPHRD_PPP: return 23;
      case ARPHRD_LOOPBACK: return 24;
      case ARPHRD_SLIP:
      case ARPHRD_CSLIP: return 28;
      default: return 1;
    }
  }
};

std::string Cut(const std::string& text) { return text.substr(0, kDeviceNameLength); }

// Turns seconds since 1970 into local time for the log; a value that cannot be converted gives an
// empty text and an error line.
std::string LeaseTimeText(long long seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    LogAt(LOG_LEVEL_ERROR, "Invalid Argument to _localtime32_s");
    return std::string();
  }
  // asctime_r() needs room for at least 26 bytes.
  char buffer[32];
  if (asctime_r(&local, buffer) == nullptr) {
    LogAt(LOG_LEVEL_ERROR, "Invalid Argument to asctime_s");
    return std::string();
  }
  // asctime_r() ends its text with a line break, which would split the log line, so trailing
  // breaks are removed.
  std::string text = buffer;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void LogMode(const char* kind, const CDisplayDeviceInfo& device, const CDisplayMode& mode) {
  LogAt(LOG_LEVEL_INFO,
        StrFormat("%s display settings for display device '%s' (%s), colordepth:%u, %ux%u, %uHz", kind,
                  device.deviceName.c_str(), device.deviceString.c_str(), static_cast<unsigned>(mode.bitsPerPel),
                  static_cast<unsigned>(mode.pelsWidth), static_cast<unsigned>(mode.pelsHeight),
                  static_cast<unsigned>(mode.displayFrequency)));
}

// A decimal attribute as the system's number fields hold it.
DWORD NumberOf(const std::string& text) { return static_cast<DWORD>(std::strtol(text.c_str(), nullptr, 10)); }

}  // namespace

IWinDisplaySystem& GetWinDisplaySystem() {
  // Created at the first call and shared by all settings objects that were not given a system of
  // their own.
  static CLinuxWinDisplaySystem system;
  return system;
}

// These texts are what the adapter record keeps and what WriteXml() stores, so a changed wording
// also changes the XML. The numbers match those from AdapterTypeOf().
std::string HardwareTypeText(UINT type) {
  switch (type) {
    case 1: return "Other";
    case 6: return "Ethernet";
    case 9: return "Token Ring";
    case 15: return "FDDI";
    case 23: return "PPP";
    case 24: return "Lookback";
    case 28: return "Slip";
    default: return StrFormat("Unknown adapter type %ld", static_cast<long>(type));
  }
}

// The last byte gets no dash: the bytes 00, 1A, 2B give "00-1A-2B". An address without bytes gives
// an empty text.
std::string HardwareAddressText(const std::vector<BYTE>& address) {
  std::string text;
  for (size_t i = 0; i < address.size(); ++i)
    text += StrFormat(i + 1 == address.size() ? "%.2X" : "%.2X-", static_cast<unsigned>(address[i]));
  return text;
}

// Supplies the wording for both the log line and the error text of ApplyNewValues(); a code
// without a case is shown by its number.
std::string ChangeDisplaySettingsText(LONG code) {
  switch (code) {
    case DISP_CHANGE_SUCCESSFUL: return "The settings change was successful.";
    case DISP_CHANGE_BADDUALVIEW: return "The settings change was unsuccessful because the system is DualView capable.";
    case DISP_CHANGE_BADFLAGS: return "An invalid set of flags was passed in.";
    case DISP_CHANGE_BADMODE: return "The graphics mode is not supported.";
    case DISP_CHANGE_BADPARAM:
      return "An invalid parameter was passed in. This can include an invalid flag or combination of flags.";
    case DISP_CHANGE_FAILED: return "The display driver failed the specified graphics mode.";
    case DISP_CHANGE_NOTUPDATED: return "Unable to write settings to the registry.";
    case DISP_CHANGE_RESTART: return "The computer must be restarted for the graphics mode to work.";
    default: return StrFormat("[Unknown ChangeDisplaySettingsReturnCode %d]", static_cast<int>(code));
  }
}

// Looks at depth, size and frequency of the current mode; the device name and the registry mode do
// not count. ApplyNewValues() is narrower and reacts to width and height alone.
bool CDisplayDevice::SettingsDiffer(const CDisplayMode& mode) const {
  return mode.bitsPerPel != m_current.bitsPerPel || mode.pelsWidth != m_current.pelsWidth ||
         mode.pelsHeight != m_current.pelsHeight || mode.displayFrequency != m_current.displayFrequency;
}

// Ignores upper and lower case and returns the first match, or -1. The name compared is the one in
// the current mode, not the one in m_device.
int CDisplayDevices::FindByName(const std::string& name) const {
  for (size_t i = 0; i < m_items.size(); ++i)
    if (strcasecmp(m_items[i].m_current.deviceName.c_str(), name.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

// A null system selects the one of this machine; passing another lets the same logic run against a
// different source.
CWinTermSettings::CWinTermSettings(IWinDisplaySystem* system) : m_system(system ? *system : GetWinDisplaySystem()) {
  WinTermLogger();
}

// Displays are read before adapters, so when the adapters fail the display list is already filled
// although the result is FALSE. New entries are added behind those already in the lists.
BOOL CWinTermSettings::GetSettings(BOOL allDevices, std::string* errorText) {
  LogAt(LOG_LEVEL_INFO, StrFormat("Getting WinTerm settings (AllDisplayDevices:%d)...", allDevices));
  if (!EnumerateDisplayDevices(allDevices, errorText)) return FALSE;
  if (!EnumerateNetworkAdapters(errorText)) return FALSE;
  LogAt(LOG_LEVEL_INFO, StrFormat("Display devices count: %u", static_cast<unsigned>(m_displayDevices.m_items.size())));
  LogAt(LOG_LEVEL_INFO,
        StrFormat("Network adapters count: %u", static_cast<unsigned>(m_networkAdapters.m_items.size())));
  return TRUE;
}

BOOL CWinTermSettings::EnumerateDisplayDevices(BOOL allDevices, std::string* errorText) {
  LogAt(LOG_LEVEL_INFO, "Enumerating display devices...");
  // Asked before the loop, so that an unusable system gives an error instead of an empty list.
  if (const char* unavailable = m_system.UnavailableText()) {
    Fail(errorText, unavailable);
    return FALSE;
  }
  for (DWORD index = 0; index < kMaxDisplayDevices; ++index) {
    CDisplayDevice device;
    // A refused index ends the list and is not an error: with no device at all the result is still
    // TRUE.
    if (!m_system.EnumDisplayDevices(index, EDD_GET_DEVICE_INTERFACE_NAME, device.m_device)) {
      if (index == 0) LogAt(LOG_LEVEL_INFO, "No display device.");
      break;
    }
    device.m_device.deviceName = Cut(device.m_device.deviceName);
    LogAt(LOG_LEVEL_INFO,
          StrFormat("  Display device %s [%u]: flags:%08lX", device.m_device.deviceName.c_str(),
                    static_cast<unsigned>(index), static_cast<unsigned long>(device.m_device.stateFlags)));
    // Devices that are not part of the desktop are left out unless the caller asked for all of
    // them.
    if (!(device.m_device.stateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) && !allDevices) continue;
    const std::string& name = device.m_device.deviceName;
    // A device whose current or registry mode cannot be read is logged and skipped, and the loop
    // goes on with the next one. The function still returns TRUE, so a text in errorText does not
    // by itself mean failure.
    if (!m_system.EnumDisplaySettings(name, ENUM_CURRENT_SETTINGS, device.m_current)) {
      Fail(errorText, StrFormat("Unable to enumerate current display settings for '%s'", name.c_str()));
      continue;
    }
    if (!m_system.EnumDisplaySettings(name, ENUM_REGISTRY_SETTINGS, device.m_registry)) {
      Fail(errorText, StrFormat("Unable to enumerate registry display settings for '%s'", name.c_str()));
      continue;
    }
    // The mode carries its own copy of the name, which is cut like the one in m_device because
    // ApplyNewValues() compares both.
    device.m_current.deviceName = Cut(device.m_current.deviceName);
    device.m_registry.deviceName = Cut(device.m_registry.deviceName);
    LogMode("Current", device.m_device, device.m_current);
    LogMode("Registry", device.m_device, device.m_registry);
    m_displayDevices.m_items.push_back(std::move(device));
  }
  return TRUE;
}

BOOL CWinTermSettings::EnumerateNetworkAdapters(std::string* errorText) {
  LogAt(LOG_LEVEL_INFO, "Enumerating network adapters...");
  if (const char* unavailable = m_system.UnavailableText()) {
    Fail(errorText, unavailable);
    return FALSE;
  }
  std::vector<CAdapterInfoRecord> records;
  // Zero is success; any other value is a Win32 error code, which FormatErrorText() turns into
  // words.
  const DWORD status = m_system.GetAdaptersInfo(records);
  if (status != 0) {
    Fail(errorText, StrFormat("GetAdaptersInfo returns %s", FormatErrorText(status)));
    return FALSE;
  }
  CLogger* log = WinTermLogger();
  for (const CAdapterInfoRecord& record : records) {
    CNetworkAdapter adapter;
    adapter.m_comboIndex = static_cast<int>(record.comboIndex);
    adapter.m_adapterName = record.adapterName;
    adapter.m_description = record.description;
    adapter.m_hardwareAddress = HardwareAddressText(record.address);
    adapter.m_hardwareType = HardwareTypeText(record.type);
    // Addresses and masks go into two lists that belong together by position: entry i of one is
    // the partner of entry i of the other. The log lines below and WriteXml() rely on this.
    for (const auto& [address, mask] : record.ipAddresses) {
      adapter.m_ipAddresses.push_back(address);
      adapter.m_netmasks.push_back(mask);
    }
    adapter.m_gateways = record.gateways;
    adapter.m_dhcpEnabled = record.dhcpEnabled ? 1 : 0;
    // One test around the whole group saves formatting all these lines when debug output is off.
    if (LogEnabled(log, LOG_LEVEL_DEBUG)) {
      LogAt(LOG_LEVEL_DEBUG, StrFormat("     ComboIndex: \t%d", adapter.m_comboIndex));
      LogAt(LOG_LEVEL_DEBUG, StrFormat("     Adapter Name: \t%s", adapter.m_adapterName.c_str()));
      LogAt(LOG_LEVEL_DEBUG, StrFormat("     Adapter Desc: \t%s", adapter.m_description.c_str()));
      LogAt(LOG_LEVEL_DEBUG, StrFormat("     Adapter Addr: \t%s", adapter.m_hardwareAddress.c_str()));
      LogAt(LOG_LEVEL_DEBUG, StrFormat("     Type: \t%s", adapter.m_hardwareType.c_str()));
      for (size_t i = 0; i < adapter.m_ipAddresses.size(); ++i)
        LogAt(LOG_LEVEL_DEBUG,
              StrFormat("     IP Address: \t%s/%s", adapter.m_ipAddresses[i].c_str(), adapter.m_netmasks[i].c_str()));
      for (const std::string& gateway : adapter.m_gateways)
        LogAt(LOG_LEVEL_DEBUG, StrFormat("     Gateway: \t%s", gateway.c_str()));
      // The DHCP server and lease times are taken from the system's record for the log; they are
      // not copied into the adapter and so do not reach the XML.
      if (adapter.m_dhcpEnabled) {
        LogAt(LOG_LEVEL_DEBUG, "     DHCP Enabled: Yes");
        LogAt(LOG_LEVEL_DEBUG, StrFormat("       DHCP Server: \t%s", record.dhcpServer.c_str()));
        LogAt(LOG_LEVEL_DEBUG, StrFormat("     Lease Obtained: %s", LeaseTimeText(record.leaseObtained).c_str()));
        LogAt(LOG_LEVEL_DEBUG, StrFormat("     Lease Expires:  %s", LeaseTimeText(record.leaseExpires).c_str()));
      } else {
        LogAt(LOG_LEVEL_DEBUG, "     DHCP Enabled: No");
      }
    }
    m_networkAdapters.m_items.push_back(std::move(adapter));
  }
  return TRUE;
}

// Returns TRUE when nothing had to change as well as after a successful change. `current` is not
// updated, so after a change the stored list still shows the old size until the settings are read
// again.
BOOL ApplyNewValues(IWinDisplaySystem& system, const CDisplayDevice& current, const CDisplayDevice& newDevice,
                    std::string* errorText) {
  // Both names have to match exactly, including case, so that a mode meant for one screen is not
  // applied to another when the lists are in a different order.
  if (current.m_device.deviceName != newDevice.m_device.deviceName) {
    Fail(errorText, StrFormat("Device name doesn't match '%s' != '%s'", current.m_device.deviceName.c_str(),
                              newDevice.m_device.deviceName.c_str()));
    return FALSE;
  }
  if (current.m_current.deviceName != newDevice.m_current.deviceName) {
    Fail(errorText, StrFormat("Device name doesn't match '%s' != '%s'", current.m_current.deviceName.c_str(),
                              newDevice.m_current.deviceName.c_str()));
    return FALSE;
  }
  // Starts from the current mode so that everything not changed below keeps its present value.
  // Going from 1920x1080 to 1920x1200 sets DM_PELSHEIGHT alone, but the width 1920 is still in the
  // mode for systems that read both sizes.
  CDisplayMode mode = current.m_current;
  mode.fields = 0;
  LogAt(LOG_LEVEL_DEBUG, StrFormat(" ApplyNewValues dmPelsWidth:%u, New:%u", static_cast<unsigned>(mode.pelsWidth),
                                   static_cast<unsigned>(newDevice.m_current.pelsWidth)));
  if (newDevice.m_current.pelsWidth != mode.pelsWidth) {
    mode.pelsWidth = newDevice.m_current.pelsWidth;
    mode.fields |= DM_PELSWIDTH;
  }
  LogAt(LOG_LEVEL_DEBUG, StrFormat(" ApplyNewValues dmPelsHeight:%u, New:%u", static_cast<unsigned>(mode.pelsHeight),
                                   static_cast<unsigned>(newDevice.m_current.pelsHeight)));
  if (newDevice.m_current.pelsHeight != mode.pelsHeight) {
    mode.pelsHeight = newDevice.m_current.pelsHeight;
    mode.fields |= DM_PELSHEIGHT;
  }
  // Nothing was marked, so the system is not called. A new device that differs just in colour
  // depth or frequency ends here too.
  if (mode.fields == 0) {
    LogAt(LOG_LEVEL_INFO, StrFormat("No change display settings needed for '%s/%s'.",
                                    current.m_device.deviceName.c_str(), current.m_current.deviceName.c_str()));
    return TRUE;
  }
  LogAt(LOG_LEVEL_INFO, StrFormat("Changing display settings for '%s - %s'...", current.m_device.deviceName.c_str(),
                                  current.m_current.deviceName.c_str()));
  const LONG code = system.ChangeDisplaySettings(mode, CDS_UPDATEREGISTRY);
  LogAt(LOG_LEVEL_INFO, StrFormat(" ChangeDisplaySettings returns '%s'.", ChangeDisplaySettingsText(code).c_str()));
  if (code != DISP_CHANGE_SUCCESSFUL) {
    Fail(errorText, StrFormat("Unable to change display settings: %s", ChangeDisplaySettingsText(code).c_str()));
    return FALSE;
  }
  LogAt(LOG_LEVEL_INFO, "Display settings have been changed succesfully.");
  return TRUE;
}

// This object has to hold the current devices, read beforehand with GetSettings(), and
// `newSettings` the wanted ones, for example from ReadXml().
BOOL CWinTermSettings::ApplySettings(const CWinTermSettings& newSettings, std::string* errorText) {
  LogAt(LOG_LEVEL_INFO, "Changing win terminal settings...");
  if (const char* unavailable = m_system.UnavailableText()) {
    Fail(errorText, unavailable);
    return FALSE;
  }
  const size_t have = m_displayDevices.m_items.size();
  const size_t wanted = newSettings.m_displayDevices.m_items.size();
  // The loop below uses one index for both lists, so their lengths must be equal before it starts.
  if (have != wanted) {
    Fail(errorText, StrFormat("Display devices count differs between current and new settings (%u != %u)",
                              static_cast<unsigned>(have), static_cast<unsigned>(wanted)));
    return FALSE;
  }
  for (size_t i = 0; i < have; ++i) {
    // Stops at the first device that fails; devices changed before it keep their new size, as
    // nothing is rolled back.
    if (!ApplyNewValues(m_system, m_displayDevices.m_items[i], newSettings.m_displayDevices.m_items[i], errorText))
      return FALSE;
  }
  return TRUE;
}

// Saves the current mode of each display, not the registry mode or the state flags. A null parent
// writes nothing and still counts as success.
BOOL CWinTermSettings::WriteXml(CXDocNode* parent) const {
  LogAt(LOG_LEVEL_DEBUG, "Inserting win settings params into XML stream...");
  if (parent == nullptr) return TRUE;
  // An earlier node is removed first, so that saving into the same parent again replaces the list
  // instead of adding a second one.
  if (const CXDocNode* old = parent->GetChild("DisplayDevices")) parent->RemoveChild(old);
  CXDocNode* devices = parent->AppendChild("DisplayDevices", "");
  for (const CDisplayDevice& device : m_displayDevices.m_items) {
    CXDocNode* node = devices->AppendChild("DisplayDevice", "");
    node->AppendAttr("DeviceName", device.m_device.deviceName.c_str());
    node->AppendAttr("dmDeviceName", device.m_current.deviceName.c_str());
    node->AppendAttr("dmBitsPerPel", StrFormat("%d", static_cast<int>(device.m_current.bitsPerPel)).c_str());
    node->AppendAttr("dmPelsWidth", StrFormat("%d", static_cast<int>(device.m_current.pelsWidth)).c_str());
    node->AppendAttr("dmPelsHeight", StrFormat("%d", static_cast<int>(device.m_current.pelsHeight)).c_str());
    node->AppendAttr("dmDisplayFrequency",
                     StrFormat("%d", static_cast<int>(device.m_current.displayFrequency)).c_str());
  }
  if (const CXDocNode* old = parent->GetChild("NetworkAdapters")) parent->RemoveChild(old);
  CXDocNode* adapters = parent->AppendChild("NetworkAdapters", "");
  for (const CNetworkAdapter& adapter : m_networkAdapters.m_items) {
    CXDocNode* node = adapters->AppendChild("NetworkAdapter", "");
    node->AppendAttr("adapterName", adapter.m_adapterName.c_str());
    node->AppendAttr("description", adapter.m_description.c_str());
    node->AppendAttr("comboIndex", StrFormat("%d", adapter.m_comboIndex).c_str());
    node->AppendAttr("hdwrType", adapter.m_hardwareType.c_str());
    node->AppendAttr("hdwrAddress", adapter.m_hardwareAddress.c_str());
    node->AppendAttr("isDHCP", StrFormat("%d", adapter.m_dhcpEnabled).c_str());
    for (size_t i = 0; i < adapter.m_ipAddresses.size(); ++i) {
      CXDocNode* ip = node->AppendChild("IP", "");
      ip->AppendAttr("ipAddress", adapter.m_ipAddresses[i].c_str());
      // A missing mask is written as an empty attribute, so the two lists may differ in length
      // here without a read past the end.
      ip->AppendAttr("ipNetmask", i < adapter.m_netmasks.size() ? adapter.m_netmasks[i].c_str() : "");
    }
    // Just the first gateway is stored; an adapter without one gets an empty attribute.
    node->AppendAttr("ipGateway", adapter.m_gateways.empty() ? "" : adapter.m_gateways.front().c_str());
  }
  return TRUE;
}

// Reads display devices only and adds them to the list already held; the network adapters in the
// XML are not read back.
BOOL CWinTermSettings::ReadXml(const CXDocNode* parent, std::string* errorText) {
  LogAt(LOG_LEVEL_INFO, "Reading win settings params from XML stream...");
  if (parent == nullptr) {
    Fail(errorText, "XML node is null");
    return FALSE;
  }
  const CXDocNode* devices = parent->GetChild("DisplayDevices");
  // Settings without display devices are valid: the list stays as it is and the result is TRUE.
  if (devices == nullptr) {
    LogAt(LOG_LEVEL_INFO, "DisplayDevices node not found.");
    return TRUE;
  }
  for (int i = 0; i < devices->GetChildCount(); ++i) {
    const CXDocNode* node = devices->GetChildAt(i);
    // Children with other names are ignored; case does not matter in the comparison.
    if (node == nullptr || strcasecmp(node->m_name.c_str(), "DisplayDevice") != 0) continue;
    const std::string* values[6];
    const char* names[6] = {"DeviceName",  "dmDeviceName", "dmBitsPerPel",
                            "dmPelsWidth", "dmPelsHeight", "dmDisplayFrequency"};
    for (int k = 0; k < 6; ++k) {
      values[k] = node->GetAttrValue(names[k]);
      // All six attributes are required. Devices read before the incomplete one stay in the list.
      if (values[k] == nullptr) return FALSE;
    }
    // The positions in values[] follow names[], so a change to one has to be made in the other as
    // well. The registry mode and state flags are not in the XML and keep their defaults.
    CDisplayDevice device;
    device.m_device.deviceName = Cut(*values[0]);
    device.m_current.deviceName = Cut(*values[1]);
    device.m_current.bitsPerPel = NumberOf(*values[2]);
    device.m_current.pelsWidth = NumberOf(*values[3]);
    device.m_current.pelsHeight = NumberOf(*values[4]);
    device.m_current.displayFrequency = NumberOf(*values[5]);
    m_displayDevices.m_items.push_back(std::move(device));
  }
  LogAt(LOG_LEVEL_DEBUG, StrFormat("Display devices count:%u", static_cast<unsigned>(m_displayDevices.m_items.size())));
  LogAt(LOG_LEVEL_DEBUG,
        StrFormat("Network devices count:%u", static_cast<unsigned>(m_networkAdapters.m_items.size())));
  return TRUE;
}

// Empties both lists and leaves the chosen system in place, so the object can be filled again.
void CWinTermSettings::Clear() {
  m_displayDevices.m_items.clear();
  m_networkAdapters.m_items.clear();
}
