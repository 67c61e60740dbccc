// The files that live beside a Linux terminal's configuration: the desktop
// background image, the Citrix and OpenVPN certificates and the launch files
// of remote connections. Fetched into the terminal's local mirror after a
// configuration read, sent back with a configuration.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class COperationContext;

// icewm/desktopbackgroundimage names a file under "/config/".
bool HasConfigBackgroundImage(const CConfigurationTerminal& terminal);
bool GetBackgroundImageFile(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText);
bool GetCitrixCertificates(COperationContext& context, CConfigurationTerminal& terminal, int genericOS,
                           std::string* errorText);
bool GetVPNCertificates(COperationContext& context, CConfigurationTerminal& terminal, int genericOS,
                        std::string* errorText);
// A missing file fails the fetch unless ForceLoadTerminalConfigOnError or the
// terminal's Alt-held flag is set.
bool FetchRemoteConnectionFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText);
// Queues one certificate file for the terminal's put-files worker and starts it.
int QueueCertificateFile(CConfigurationTerminalLinux& terminal, std::string* errorText, const std::string& localFile,
                         const std::string& kind);
// Sends every certificate mirror file; removes on the terminal the
// certificates of the terminal's certificate list.
bool ResendCertificateFiles(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText);
// Sends the ".ica" and ".remmina" mirror files (mode 644 on the terminal).
bool SendRemoteConnectionFiles(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText);
