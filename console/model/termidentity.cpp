// Identity, addresses and credentials of a terminal, and the model-table
// helpers.
#include "commonlib/base/inetaddress.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/termenvironment.h"

namespace {

const char* const kZeroMAC = "00:00:00:00:00:00";

// Red sits in the lowest byte and blue in the third: Rgb(150, 64, 180) gives 0xB44096.
constexpr DWORD Rgb(int r, int g, int b) { return static_cast<DWORD>(r | (g << 8) | (b << 16)); }

}  // namespace

int ModelIdFromName(const std::string& name) { return EnvModelIdByName(name.c_str()); }
int ModelIdFromUnameName(const std::string& unameWord) { return EnvModelIdByAltName(unameWord.c_str()); }
DWORD GetModelCapabilities(DWORD modelId) { return static_cast<DWORD>(EnvModelCapabilities(modelId)); }
DWORD GetModelMaxFileSize(DWORD modelId) { return static_cast<DWORD>(EnvModelMaxSize(modelId)); }
DWORD GetModelColor(DWORD modelId) { return static_cast<DWORD>(EnvModelColor(modelId)); }
std::string GetTerminalModelName(DWORD modelId) { return EnvModelName(modelId); }
int IsWindowsTerminalModel(DWORD modelId) { return modelId == WINDOWS_TERMINAL_MODEL ? 1 : 0; }

std::string CConfigurationTerminal::GetConfiguredPortText() const { return StrFormat("%u", m_configuredPort); }

std::string CConfigurationTerminal::GetModelName() const { return GetTerminalModelName(m_modelId); }

DWORD CConfigurationTerminal::GetMaxFileSize() const { return GetModelMaxFileSize(m_modelId); }

const char* CConfigurationTerminal::GetConfigFormatName() const {
  switch (m_fileFormat) {
    case 1: return "TCL";
    case 2: return "JSON";
    default: return "[UnknownFormat]";
  }
}

// The second adapter is tested first, so its address wins when both others show the zero MAC. An
// empty MAC text is not the zero MAC and falls through. The result refers to a member and changes
// with it.
const std::string& CConfigurationTerminal::GetActiveIPAddress() const {
  if (m_mac2 == kZeroMAC) return m_ip2;
  if (m_mac3 == kZeroMAC) return m_ip3;
  return m_ip1;
}

const std::string& CConfigurationTerminal::GetConnectAddress() const {
  return m_connectAddress.empty() ? GetActiveIPAddress() : m_connectAddress;
}

// Uses the active address even when a connect address is set, unlike GetDisplayLabel.
std::string CConfigurationTerminal::GetAddressAndPort() const {
  return StrFormat("%s:%u", GetActiveIPAddress().c_str(), static_cast<unsigned>(m_port));
}

// The subnet broadcast of the terminal's address and netmask; without a
// netmask, or at 0.0.0.0 (no address, so no subnet), the limited broadcast.
void CConfigurationTerminal::GetBroadcastAddress(std::string& out) const {
  const std::uint32_t ip = TextToNetIPv4(GetActiveIPAddress().c_str());
  const std::uint32_t mask = ip == 0 ? 0 : TextToNetIPv4(m_netmask1.c_str());
  out = NetIPv4ToText((ip & mask) | ~mask);
}

std::string CConfigurationTerminal::GetDisplayLabel() const {
  return StrFormat("%s/%s/%s/%s/%d.%d", m_name.c_str(), GetConnectAddress().c_str(), m_mac1.c_str(),
                   GetModelName().c_str(), m_osMajor, m_osMinor);
}

DWORD CConfigurationTerminal::GetTreeTextColor() const {
  // The order is a priority: the status bit hides the connect address colour, which in turn hides
  // the model's.
  if (HasStatusBit(STATUS_BIT_LAST_CONFIG_MESSAGE)) return Rgb(255, 0, 0);
  if (!m_connectAddress.empty()) return Rgb(150, 64, 180);
  return GetModelColor(m_modelId);
}

std::string CConfigurationTerminal::GetPrivateKeyFile() const {
  // The terminal's own file comes first; the console's is looked up on each call and not stored in
  // the object, so a changed default is picked up.
  return m_privateKeyFile.empty() ? std::string(EnvPrivKeyPath()) : m_privateKeyFile;
}

std::string CConfigurationTerminal::GetSessionKeyFile() const {
  return m_sessionKeyFile.empty() ? std::string(EnvPrivKeyPpkPath()) : m_sessionKeyFile;
}

std::string CConfigurationTerminalLinux::GetRootPassword() const {
  // A stored password that could not be read must not be passed off as the default one, so the
  // answer is empty. Callers therefore cannot take an empty result to mean that no password was
  // set.
  if (!m_unreadableRootPassword.why.empty()) return std::string();
  return m_rootPassword.empty() ? std::string(EnvDefaultRootPassword()) : m_rootPassword;
}

void CConfigurationTerminalLinux::SetRootPassword(const std::string& password) {
  m_rootPassword = password;
  // The old failure record has to go as well, or GetRootPassword would keep returning an empty
  // text despite the new password. Setting an empty password leads back to the default.
  m_unreadableRootPassword = CUnreadableRootPassword();
}
