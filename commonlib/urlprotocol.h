// CURLProtocolRegistering: makes a program the handler of a custom URL
// protocol in the registry store ("Software\Classes\<protocol>", under
// HKEY_CURRENT_USER, or HKEY_LOCAL_MACHINE for all users), tells whether it
// already is, reads the settings it replaces and writes them back when the
// program gives the protocol up. Logs on "net.trevalo.common.URLProtocolRegistering".
//
// For the current user, registering also makes the program the desktop's
// handler of the scheme (a desktop entry and its x-scheme-handler default,
// desktopurlhandler.h), and unregistering takes both away again.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The handler settings of one protocol.
struct URLProtocolEntry {
  std::string URLProtocolName;   // default value of the protocol's key
  std::string URLProtocol;       // its value "URL Protocol"
  std::string DefaultIcon;       // default value of "DefaultIcon"
  std::string ShellOpenCommand;  // default value of "shell\<operation>\command"

  // "'name':'protocol':'icon':'command'".
  std::string GetText() const;
  void Clear();
};

class CURLProtocolRegistering {
 public:
  CURLProtocolRegistering();
  virtual ~CURLProtocolRegistering() = default;

  // Whether the command of the operation holds the program's file name.
  BOOL IsRegistered(BOOL allUsers, const char* protocol, const char* programPath, const char* operation = "open");
  // All users first, then the current user; `allUsers` tells which one.
  BOOL IsRegisteredAnyUser(BOOL& allUsers, const char* protocol, const char* programPath,
                           const char* operation = "open");
  // Reads the current settings into `entry`; a missing key leaves it as it
  // is, with the reason in `errorText`. Always TRUE.
  BOOL GetProtocolEntry(BOOL allUsers, const char* protocol, URLProtocolEntry& entry, std::string& errorText,
                        const char* operation = "open");
  // Writes the settings; an empty name and command remove every value and
  // sub-key of the protocol's key.
  BOOL SetProtocolEntry(BOOL allUsers, const char* protocol, const char* name, const char* urlProtocol,
                        const char* icon, const char* command, std::string& errorText, const char* operation = "open");
  // Makes the program the handler; `replaced` gets the settings that were
  // there before (unchanged when the program already is the handler).
  BOOL Register(BOOL allUsers, const char* protocol, const char* programPath, const char* arguments,
                URLProtocolEntry& replaced, std::string& errorText, const char* operation = "open");
  // Puts `previous` back when the program is the handler.
  BOOL Unregister(BOOL allUsers, const char* protocol, const char* programPath, const URLProtocolEntry& previous,
                  std::string& errorText, const char* operation = "open");
};
