// Description of the machine: names, version and processor.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The machine's host name.
std::string GetComputerNameText();
// "USERDOMAIN", else "CachePrimaryDomain" under HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon", else empty.
std::string GetComputerDomainName();

// "64Bits/MBCS".
const char* GetBuildKind();
const char* GetProductTypeName(int productType);
const char* GetProcessorArchitectureName(int architecture);
const char* GetProcessorTypeName(DWORD processorType);

// The multi-line report of the build, the system version and the processor.
std::string GetSystemInfoReport();
