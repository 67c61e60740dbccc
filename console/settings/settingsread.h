// Reading a setting of the catalogue so that a value the store holds but
// will not give is never taken for a missing one: a value of another type
// than the catalogue's (a REG_SZ "1" for a number, a REG_DWORD for a text)
// is a refused read named with both types (CTypedValueRead); a secret of the
// machine store read by another user (error 5) or a store that fails is
// named with its reason, and neither the machine's value nor the default
// takes its place. A missing value is no failure: the next root's value or
// the default is read, as the Get accessors do (registrysettings.h).
#pragma once

#include <string>

#include "console/settings/registrysettings.h"
#include "platform/wintypes.h"

// Why a setting could not be read: the store's code and the text that says
// so (SettingReadErrorText, and where a user keeps their own value).
struct SettingReadError {
  LONG code = ERROR_SUCCESS;
  std::string text;
};

// The user's value, else the machine's, else the default (as Get<Id>);
// FALSE with `error` when a store refused or failed the read. A failure of
// the machine's value adds that the user may keep their own value under
// HKEY_CURRENT_USER, which is read first. `identifier` names a text row of
// the catalogue (for example "ClientCertPassword").
BOOL ReadSettingText(const char* identifier, std::string& value, SettingReadError* error);
// The user's value, else the default (as GetUser<Id>); FALSE with `error`
// when the user's store refused or failed the read.
BOOL ReadUserSettingText(const char* identifier, std::string& value, SettingReadError* error);
// The user's number (a numeric row of the catalogue, for example
// "ProxyType", stored as REG_DWORD), else the default when it is missing
// (as GetUser<Id>); FALSE with `error` when the user's store refused or
// failed the read or the value is of another type.
BOOL ReadUserSettingNumber(const char* identifier, DWORD& value, SettingReadError* error);
// The machine's value, else the default (as GetMachine<Id>); FALSE with
// `error` when the store refused or failed the read.
BOOL ReadMachineSettingText(const char* identifier, std::string& value, SettingReadError* error);

// "The setting <root>\<key>\<value> cannot be read", in the interface
// language.
std::string SettingWhereText(HKEY root, const SettingRow& row);
// SettingWhereText, ": " and the code's text.
std::string SettingReadErrorText(HKEY root, const SettingRow& row, LONG code);
