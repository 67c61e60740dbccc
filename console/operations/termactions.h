// The short actions of the main window and the tabs on a terminal: a message
// on its screen, its clock, its default settings, the single files queued
// for upload, and the package names the terminal knows.
//
// The asynchronous forms start a worker (the terminal's starters) and
// return the starter's result (0 when the terminal is busy); the forms with
// the wait flag run the command on the caller's thread as a whole operation.
#pragma once

#include <string>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class CConfigurationTerminalLinux;
class CDateTimeEx;
class COperationContext;

// Writes the text unchanged into "xmessage.txt" of the terminal's work
// folder, queues it for "/tmp/xmessage.txt" and shows it centred on the
// terminal's display with one button (label 15: "Close" / "Fermer").
int SendTextMessage(COperationContext& context, CConfigurationTerminalLinux& terminal, std::string* errorText,
                    const std::string& message, int wait);
std::string BuildTextMessageCommand(const std::string& buttonText);
// Where the message text lies on the terminal, and its button's text in the
// interface language.
constexpr const char* kTextMessageTerminalPath = "/tmp/xmessage.txt";
std::string TextMessageButtonText();

// The clock command for the calendar fields of `when` (no zone conversion):
// "date MMDDhhmmYYYY.ss --utc;hwclock --utc --systohc" from OS 5.0 on, the
// older form before.
std::string BuildSetDateTimeCommand(const CDateTimeEx& when, int osMajor);
int SetDateTime(COperationContext& context, CConfigurationTerminal& terminal, const CDateTimeEx& when, int wait);
int SetDateTimeNow(COperationContext& context, CConfigurationTerminal& terminal, int wait);

// Clears the restart-after flag and runs "config setdefaults"; always 1.
int SetDefaultSettings(CConfigurationTerminal& terminal);

// Each replaces the pending-transfer list with its one file and starts the
// put-files worker. The file name must be a bare name.
int QueueConfigArchive(CConfigurationTerminalLinux& terminal, std::string* errorText, const std::string& localFile);
int QueueVPNCertificateFile(CConfigurationTerminalLinux& terminal, std::string* errorText,
                            const std::string& localFile);
int SendSSHInfosFile(CConfigurationTerminalLinux& terminal, std::string* errorText, const std::string& localFile);

// Removes every name that is not the part before the first '.' of one of the
// terminal's package files (case matters); the order of the others stays.
void KeepKnownPackages(const CConfigurationTerminalLinux& terminal, CStringArray& names);
// The preloaded and loaded flags of every package record from the two lists
// of package names (exact comparison).
void MarkPackagesFromLists(CConfigurationTerminalLinux& terminal, const CStringArray& preloaded,
                           const CStringArray& loaded);

// Setters of the terminal's fields (null means empty).
void SetTemplateName(CConfigurationTerminal& terminal, const char* text);
const std::string& SetIPAddress(CConfigurationTerminal& terminal, const std::string& address);
const std::string& SetGatewayIP(CConfigurationTerminal& terminal, const std::string& address);
