// Description of the machine: names, version and processor.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The machine's host name.
std::string GetComputerNameText();
// "USERDOMAIN", else "CachePrimaryDomain" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon", else empty.
std::string GetComputerDomainName();
// Security identifiers have no meaning here: FALSE, last error 120.
BOOL LookupAccountBySidText(const std::string& sidText, std::string& accountName, std::string& domainName);

// "64Bits/MBCS".
const char* GetBuildKind();
const char* GetProductTypeName(int productType);
const char* GetProcessorArchitectureName(int architecture);
const char* GetProcessorTypeName(DWORD processorType);

// Kernel release as major and minor version (0 when unknown).
DWORD GetOSMajorVersion();
DWORD GetOSMinorVersion();

// The multi-line report of the build, the system version and the processor.
std::string GetSystemInfoReport();
