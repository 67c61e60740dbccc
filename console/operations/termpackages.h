// The package list of a Linux terminal read from the terminal, and the `pkg`
// actions run on it.
#pragma once

#include <string>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class COperationContext;

// The listing command for the terminal (generic-OS or older tools).
std::string BuildPackagesListCommand(int genericOS);

// Rebuilds the terminal's package list from its configuration (basic/preloadpkg,
// basic/morepkg) and the listing command's answer. 1 on success; 0 with the
// error text ("bad response to GetPackagesConfig command", "bad package info
// format while computing GetPackagesConfig command", or the transport's).
int GetPackagesConfig(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText);
// The parse alone, on an answer already read (the list is rebuilt).
int ParsePackagesConfig(CConfigurationTerminalLinux& terminal, const CStringArray& lines, std::string* errorText);

// Package actions.
enum : int {
  PACKAGE_ACTION_STOP = 0,
  PACKAGE_ACTION_START = 1,
  PACKAGE_ACTION_RESTART = 2,
  PACKAGE_ACTION_INSTALL = 3,
  PACKAGE_ACTION_UNINSTALL = 4,
};
// "pkg <name> <verb>>/dev/null 2>&1" on the terminal; the package list is
// read again afterwards when the terminal's package re-read flag is set.
// A name that is not a plain package name is refused without running
// anything. Runs on the caller's thread.
BOOL RunPackageCommand(COperationContext& context, CConfigurationTerminalLinux& terminal, const std::string& name,
                       int action, std::string* errorText);

// Copies "/mnt/pkg/<stored package name>" to the stored local destination,
// then reads the package list again.
bool DownloadPackageFile(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText);
