// Power, identity and remote control of terminals: reboot, factory reset and
// power-off, the VNC server start and the viewer, the USB device list, and
// bringing a terminal up to date from a scanned or server record.
//
// The synchronous forms block their caller until the terminal answered
// (and wait for an operation slot first): the GUI calls the Start... forms,
// which run them on a worker thread and hand the result to a callback on
// that thread.
#pragma once

#include <functional>
#include <string>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class CDateTimeEx;
class COperationContext;
class IOperationServices;

// Copies the identity of `other` (a terminal just scanned or read from the
// server) into `terminal`; 1 when something that counts changed.
BOOL UpdateIdentFromScan(CConfigurationTerminal& terminal, const CConfigurationTerminal& other);

// Powers a Linux terminal off; always 1.
int Shutdown(COperationContext& context, CConfigurationTerminal& terminal, int synchronous, std::string* errorText);
// "pkg vncserv start" on a Linux terminal ("Not a linux terminal" otherwise).
BOOL StartVNCServer(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText);
// Always 1: a failure is recorded on the terminal by the operation.
int Reboot(COperationContext& context, CConfigurationTerminal& terminal, int synchronous, std::string* errorText);
int RebootWindows(CConfigurationTerminal& terminal, std::string* errorText);
int ResetToFactorySettings(CConfigurationTerminal& terminal, std::string* errorText);
// Starts the VNC server, writes the session file and starts the viewer.
bool TakeRemoteControl(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText);
// The devices the terminal's USB tool lists.
bool GetQelUSBDevices(COperationContext& context, CConfigurationTerminal& terminal, CStringArray& devices);

// The devices of the USB tool's output lines: none for no line or the lone
// line "No QelUSB"; otherwise the first line is a heading and every later
// line is one device.
void ParseQelUSBDevices(const CStringArray& lines, CStringArray& devices);

// The factory-reset command for a terminal of that OS major.
std::string GetFactoryResetCommand(int osMajor);

// Operations present for completeness; the console does not call them. The
// values they put into the terminal's shell commands are checked first: a
// password hash must be a crypt hash ("$id$salt$hash" or the 13-character
// DES form), a key line one ssh public key ("<type> <base64> [comment]" on
// one line), a checksum 32 hexadecimal digits; anything else is refused with
// an error recorded on the terminal (or in *errorText) and no command runs.
BOOL WriteRootShadowEntry(COperationContext& context, CConfigurationTerminal& terminal, const std::string& passwordHash,
                          const CDateTimeEx& date);
BOOL UpdateSSHInfosFile(COperationContext& context, CConfigurationTerminal& terminal, const std::string& request,
                        const std::string& text);
BOOL UpdateAuthorizedKeys(COperationContext& context, CConfigurationTerminal& terminal, const std::string& keyLine,
                          const CStringArray& checksumsToRemove, std::string* errorText);
bool IsCryptPasswordHash(const std::string& hash);
bool IsSSHPublicKeyLine(const std::string& line);
bool IsMD5Checksum(const std::string& text);

// The synchronous forms on a worker thread of their own, for callers on the
// GUI thread. Each returns false (with the system's text in *errorText) when
// the thread could not be started, and then never calls `done`; otherwise
// `done` runs on the worker thread with the result (the GUI hands it over
// with CallAfter). The terminal must stay alive until `done` has run. The
// worker makes its operation's context on `services` (null: none).
using TerminalActionDone = std::function<void(bool ok, const std::string& errorText)>;
using TerminalUSBDevicesDone = std::function<void(bool ok, const CStringArray& devices, const std::string& errorText)>;
bool StartTakeRemoteControl(IOperationServices* services, CConfigurationTerminal& terminal, TerminalActionDone done,
                            std::string* errorText);
bool StartGetQelUSBDevices(IOperationServices* services, CConfigurationTerminal& terminal, TerminalUSBDevicesDone done,
                           std::string* errorText);
bool StartRebootSynchronous(IOperationServices* services, CConfigurationTerminal& terminal, TerminalActionDone done,
                            std::string* errorText);
bool StartShutdown(IOperationServices* services, CConfigurationTerminal& terminal, TerminalActionDone done,
                   std::string* errorText);
