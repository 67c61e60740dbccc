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

// Copies the identity of `other` (a terminal just scanned or read from the
// server) into `terminal`; 1 when something that counts changed.
BOOL UpdateIdentFromScan(CConfigurationTerminal& terminal, const CConfigurationTerminal& other);

// Powers a Linux terminal off; always 1.
int Shutdown(CConfigurationTerminal& terminal, int synchronous, std::string* errorText);
// "pkg vncserv start" on a Linux terminal ("Not a linux terminal" otherwise).
BOOL StartVNCServer(CConfigurationTerminal& terminal, std::string* errorText);
// Always 1: a failure is recorded on the terminal by the operation.
int Reboot(CConfigurationTerminal& terminal, int synchronous, std::string* errorText);
int RebootWindows(CConfigurationTerminal& terminal, std::string* errorText);
int ResetToFactorySettings(CConfigurationTerminal& terminal, std::string* errorText);
// Starts the VNC server, writes the session file and starts the viewer.
bool TakeRemoteControl(CConfigurationTerminal& terminal, std::string* errorText);
// The devices the terminal's USB tool lists.
bool GetQelUSBDevices(CConfigurationTerminal& terminal, CStringArray& devices);
