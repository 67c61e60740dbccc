// The rules of the fleet server's tree import that need no window: the
// version check, the names and texts the import writes, the terminal object
// built from a tree record, the choice of a terminal's SSH key and the
// heart-beat filter. The document is read in console/operations
// (servertree.h); the fleet tree applies it (treeimport.cpp).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/operations/servertree.h"
#include "platform/wintypes.h"

class CConfigurationTerminalLinux;
struct CTerminalEntity;

// The console's own version, checked against the server's product version.
inline constexpr char kConsoleVersion[] = "3.3.0148";

// Compatible when both texts have at least two "."-separated parts and the
// console's (major, minor) is not lower than the server's (decimal numbers;
// later parts are ignored).
BOOL IsClientVersionCompatible(const std::string& serverVersion, const std::string& consoleVersion);

// The counters of one import.
struct CTreeImportCounters {
  unsigned groups = 0;
  unsigned terminals = 0;
  unsigned templates = 0;
  unsigned sshKeys = 0;
};

// The kinds of the selection memory (0: none).
enum : int { kSelectedNone = 0, kSelectedGroup = 1, kSelectedTerminalLinux = 2, kSelectedTemplate = 3 };

// The parts of "sshkeyssign" (joined by '_'), empty parts left out.
std::vector<std::string> SplitSSHKeySigns(const std::string& signs);

// The key files a terminal is reached with: for each sign in order, `find`
// looks the sign up (private and converted key file); the first sign whose
// converted file is not empty wins. False when none does.
struct CTerminalKeyFiles {
  std::string sign;
  std::string privateKeyFile;
  std::string convertedKeyFile;
};
using SSHKeyFinder =
    std::function<bool(const std::string& sign, std::string* privateKeyFile, std::string* convertedKeyFile)>;
bool ChooseTerminalKeyFiles(const std::string& signs, const SSHKeyFinder& find, CTerminalKeyFiles* out);

// The reference date of the heart-beat filter (seconds since 1970): 0, no
// filter, when the setting is 0 days; otherwise now minus that many days.
DWORD HeartbeatFilterReference(DWORD nowSeconds, int hideOlderThanDays);
// A terminal whose last heart beat lies before the reference is left out.
bool IsHiddenByHeartbeat(const std::string& lastHeartbeat, DWORD reference);

// The Linux terminal object of a tree record: identity, addresses, gateway
// address, port, serial, model, OS version from the firmware text, and the
// server's configuration fields, network name, user name, template name and
// last configuration message. Every terminal of the server tree is a Linux
// terminal.
std::unique_ptr<CConfigurationTerminalLinux> BuildServerTerminal(const CTerminalEntity& record);
