// Environment variables, their expansion in texts, and the special folders.
//
// Variable names are matched exactly. The values the programs expect from
// Windows are supplied once at start by SupplyWindowsEnvironment.
#pragma once

#include <map>
#include <string>

#include "platform/wintypes.h"

// The value of the variable, or the empty text when it is not set or its
// value has 3000 characters or more.
std::string GetEnvVar(const char* name);
// Sets the variable in the process's own environment.
BOOL SetEnvVar(const char* name, const char* value);
// Writes the variable as REG_SZ under HKEY_CURRENT_USER "Environment" (the
// key is not created); TRUE when written.
BOOL SetUserEnvVar(const char* name, const char* value);

// The first %NAME% reference of `text`: FALSE with start and length untouched
// when the text has no two percent signs; otherwise start and length (both
// percent signs included) are set, `value` gets the variable's value and the
// result is TRUE when the variable is set and not empty.
BOOL FindEnvVarReference(const std::string& text, std::string& value, int* start, int* length);

// Replaces the %NAME% references of `text` by the variables' values, from
// left to right; the first reference whose variable is unset or empty stops
// the expansion, and it and the rest stay as written. Values are not
// expanded again. With `matchCase`, a value is turned to lower case for a
// reference with no upper-case letter, else to upper case for one with no
// lower-case letter.
std::string ExpandEnvVars(const std::string& text, BOOL matchCase = FALSE);
// The same, where a variable of `variables` (names matched exactly) takes
// the place of the process's variable of that name: a caller may expand
// values of its own without touching the environment other threads read.
std::string ExpandEnvVars(const std::string& text, const std::map<std::string, std::string>& variables,
                          BOOL matchCase = FALSE);

// TRUE when no letter of the text is upper-case (respectively lower-case).
BOOL IsAllLower(const std::string& text);
BOOL IsAllUpper(const std::string& text);

// Special folder numbers of the callers.
enum : int {
  CSIDL_PERSONAL = 0x05,
  CSIDL_APPDATA = 0x1A,
  CSIDL_LOCAL_APPDATA = 0x1C,
  CSIDL_PROFILE = 0x28,
};

// The folder of a special folder number: the application-data folder
// (CSIDL_APPDATA) is ${XDG_CONFIG_HOME:-~/.config}, the local one
// ${XDG_DATA_HOME:-~/.local/share}, the profile and documents folder the home
// folder; the empty text for any other number or when the home folder is
// unknown. Safe from any thread.
std::string GetSpecialFolderPath(int csidl);

// The user's home folder: $HOME, else the password database's entry.
std::string GetHomeFolder();

// Supplies, where they are absent (unset or empty), the variables that the
// programs expect from Windows: TEMP (a private per-user folder
// ${XDG_CACHE_HOME:-~/.cache}/harbix/temp, created 0700 and checked),
// USERPROFILE ($HOME), COMPUTERNAME (host name), USERNAME (login name) and
// APPDATA (the application-data folder). Called once at start, before any
// thread runs. FALSE with `errorText` set when the TEMP folder cannot be
// made private; the other variables are supplied anyway.
BOOL SupplyWindowsEnvironment(std::string* errorText = nullptr);
