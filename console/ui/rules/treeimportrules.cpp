/*
 * Holds the decisions of a server tree import: whether the versions fit, which SSH key files serve
 * a terminal, which terminals the heart-beat filter hides, and how a server record becomes a
 * terminal object. The functions share no state. The filter takes two steps: one reference is
 * worked out from the current time, then each terminal's last heart beat is compared with it.
 */
#include "console/ui/rules/treeimportrules.h"

#include <cstdlib>

#include "commonlib/base/inetaddress.h"
#include "commonlib/base/strformat.h"
#include "commonlib/secretmembers.h"
#include "commonlib/textforms.h"
#include "console/model/configobjects.h"
#include "console/ui/rules/fleettreerules.h"
#include "net/serverentities.h"

namespace {

// Empty parts are kept, so n separators give n + 1 parts; callers that don't want empty ones drop
// them.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// A decimal number as the C library reads it (leading blanks, sign, digits;
// 0 when none), kept within an int.
long ReadDecimal(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return value;
}

std::uint32_t Address(const std::string& text) { return TextToNetIPv4(text.c_str()); }

}  // namespace

BOOL IsClientVersionCompatible(const std::string& serverVersion, const std::string& consoleVersion) {
  const std::vector<std::string> server = Split(serverVersion, '.');
  const std::vector<std::string> console = Split(consoleVersion, '.');
  if (server.size() < 2 || console.size() < 2) return FALSE;
  const long serverMajor = ReadDecimal(server[0]), serverMinor = ReadDecimal(server[1]);
  const long consoleMajor = ReadDecimal(console[0]), consoleMinor = ReadDecimal(console[1]);
  // The minor part counts only when the majors are equal. Parts compare as numbers: console 3.10
  // fits server 3.3, since 10 >= 3, though as text "10" sorts before "3".
  if (consoleMajor != serverMajor) return consoleMajor > serverMajor ? TRUE : FALSE;
  return consoleMinor >= serverMinor ? TRUE : FALSE;
}

std::vector<std::string> SplitSSHKeySigns(const std::string& signs) {
  std::vector<std::string> out;
  if (signs.empty()) return out;
  for (std::string& part : Split(signs, '_'))
    if (!part.empty()) out.push_back(std::move(part));
  return out;
}

bool ChooseTerminalKeyFiles(const std::string& signs, const SSHKeyFinder& find, CTerminalKeyFiles* out) {
  if (!find) return false;
  for (const std::string& sign : SplitSSHKeySigns(signs)) {
    std::string privateKeyFile, convertedKeyFile;
    // A sign that is not found, or has no converted file, passes the turn to the next one. The
    // strings are declared inside the loop, so nothing carries over from a failed lookup.
    if (!find(sign, &privateKeyFile, &convertedKeyFile) || convertedKeyFile.empty()) continue;
    if (out) *out = CTerminalKeyFiles{sign, privateKeyFile, convertedKeyFile};
    return true;
  }
  return false;
}

DWORD HeartbeatFilterReference(DWORD nowSeconds, int hideOlderThanDays) {
  if (hideOlderThanDays <= 0) return 0;
  // Worked out in 64 bits, because 50000 days are 4320000000 seconds, more than a DWORD holds.
  const unsigned long long span = static_cast<unsigned long long>(hideOlderThanDays) * 86400ull;
  // A span reaching back to 1970 or beyond gives 1, not 0, since 0 would switch the filter off; it
  // also keeps the subtraction from wrapping.
  return span >= nowSeconds ? 1 : static_cast<DWORD>(nowSeconds - span);
}

bool IsHiddenByHeartbeat(const std::string& lastHeartbeat, DWORD reference) {
  // A heart beat exactly at the reference stays visible.
  return reference != 0 && HeartbeatSeconds(lastHeartbeat) < reference;
}

std::unique_ptr<CConfigurationTerminalLinux> BuildServerTerminal(const CTerminalEntity& record) {
  // Both stay 0 when the record has no firmware text.
  UINT major = 0, minor = 0;
  if (!record.termFw.empty()) ParseVersionSuffix(record.termFw, &major, &minor);
  // Kept as a long until its range is checked: "70000" becomes port 0, where a bare cast to WORD
  // would give 4464.
  const long port = ReadDecimal(record.commPort);
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      static_cast<DWORD>(record.terminalId), record.aliasName, record.macAddress[0], record.macAddress[1],
      record.macAddress[2], Address(record.ipAddress[0]), Address(record.ipAddress[1]), Address(record.ipAddress[2]),
      Address(record.ipNetmask[0]), Address(record.ipNetmask[1]), Address(record.ipNetmask[2]), record.hbgIp,
      static_cast<WORD>(port > 0 && port <= 65535 ? port : 0), record.serialNumber, static_cast<DWORD>(record.type),
      static_cast<int>(major), static_cast<int>(minor));
  terminal->m_configToSend = record.configToSend;
  terminal->m_lastConfigUpdate = record.lastConfigUpdate;
  // The same message is also handed to SetLastConfigMessage below, so the two must be changed
  // together.
  terminal->m_serverLastConfigMessage = record.lastConfigMessage;
  terminal->m_rebootAfter = record.rebootAfterCs ? 1 : 0;
  terminal->m_lastHeartbeat = record.lastHeartbeat;
  terminal->m_creationDate = record.creationDate;
  terminal->m_lastUpdate = record.lastUpdate;
  terminal->m_networkName = record.networkName;
  terminal->SetUserName(record.userName.c_str());
  terminal->m_templateName = record.templateName;
  terminal->SetLastConfigMessage(record.lastConfigMessage.c_str());
  return terminal;
}
