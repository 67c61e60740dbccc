// The registry settings catalogue: for every row of the settings table, nine
// static accessors named by kind and identifier (GetUserServerHostName,
// SetMachineLogDir, ...):
//   GetUser<Id>, GetMachine<Id>  the value under HKEY_CURRENT_USER,
//                                respectively HKEY_LOCAL_MACHINE, or the
//                                setting's default;
//   QueryUser<Id>, QueryMachine<Id>  TRUE with the value, else FALSE and the
//                                out-parameter untouched (no default);
//   Get<Id>                      the user's value, else the machine's, else
//                                the default;
//   SetUser<Id>, SetMachine<Id>  write (creating the key path), TRUE/FALSE;
//   DeleteUser<Id>, DeleteMachine<Id>  remove the value (the key stays).
// Every read is typed: a text setting reads only a REG_SZ, a numeric one only
// a REG_DWORD; a value of another type is a failed read (code 13), read as
// a missing one would be by the Get accessors (the default, or the next
// root's value) but for a secret, which is withheld. A caller that needs a
// setting reads it with the checked reads of settingsread.h, which name
// both types.
// The settings the table marks as secret (HARBIX_SECRET_SETTINGS) are
// written under HKEY_LOCAL_MACHINE to the machine store's secrets file:
// another user reading one gets error 5 (see platform/registry.h). A
// secret's read that a store refuses or fails is never answered with the
// default: its Get accessors give an empty value and leave the store's code
// as the thread's last error; only a missing value gives the default (or
// the next root's value). A caller that shows or uses a secret reads it
// with ReadSettingText (settingsread.h), which names it in its error.
// Nothing is cached: each call opens the key, reads, writes or deletes, and
// closes it. A failing Set or Delete leaves the failed registry call's code
// as the thread's last error (5 when the user may not write the root). Any
// thread may call them; no accessor logs anything of its own.
#pragma once

#include <string>
#include <string_view>

#include "console/settings/settingstable.h"
#include "platform/registry.h"
#include "platform/wintypes.h"

// The C++ type of each setting type of the table.
using SettingValue_Str = std::string;
using SettingValue_Int = int;
using SettingValue_Dword = DWORD;
using SettingValue_Uint = UINT;
using SettingValue_Word = WORD;

enum class SettingType { Str, Int, Dword, Uint, Word };

// How a setting's default is formed (see settingstable.h).
struct SettingDefault {
  enum class Form { Text, Num, Folder, FolderPlus, AppDataPlus } form;
  const char* text;  // literal or relative path
  DWORD number;
};

namespace settings_default {
constexpr SettingDefault Text(const char* t) { return {SettingDefault::Form::Text, t, 0}; }
constexpr SettingDefault Num(DWORD n) { return {SettingDefault::Form::Num, "", n}; }
constexpr SettingDefault Folder() { return {SettingDefault::Form::Folder, "", 0}; }
constexpr SettingDefault FolderPlus(const char* p) { return {SettingDefault::Form::FolderPlus, p, 0}; }
constexpr SettingDefault AppDataPlus(const char* p) { return {SettingDefault::Form::AppDataPlus, p, 0}; }
}  // namespace settings_default

// The key paths below either root.
inline constexpr const char kSettingsKey_Main[] = "Software\\Trevalo\\Harbix";
inline constexpr const char kSettingsKey_Client[] = "Software\\Trevalo\\Harbix\\HarbixClient";
inline constexpr const char kSettingsKey_Svc[] = "Software\\Trevalo\\Harbix\\HarbixSvc";
inline constexpr const char kSettingsKey_Agent[] = "Software\\Trevalo\\Harbix\\QelTermAgentSvc";

// One row of the table as data.
struct SettingRow {
  const char* identifier;
  const char* valueName;
  const char* key;
  SettingType type;
  SettingDefault def;
  bool secret = false;  // kept in the machine store's secrets file
};

class CRegistrySettings {
 public:
#define HARBIX_DECLARE_SETTING(id, name, key, type, def)        \
  static SettingValue_##type GetUser##id();                     \
  static BOOL QueryUser##id(SettingValue_##type& value);        \
  static SettingValue_##type GetMachine##id();                  \
  static BOOL QueryMachine##id(SettingValue_##type& value);     \
  static SettingValue_##type Get##id();                         \
  static BOOL SetUser##id(const SettingValue_##type& value);    \
  static BOOL SetMachine##id(const SettingValue_##type& value); \
  static BOOL DeleteUser##id();                                 \
  static BOOL DeleteMachine##id();
  HARBIX_ALL_SETTINGS(HARBIX_DECLARE_SETTING)
#undef HARBIX_DECLARE_SETTING

  // The one typed read of a row's value under `root`: a text row reads a
  // REG_SZ, a numeric row a REG_DWORD. FALSE with the store's code in
  // `code` (2 or 3 when the key or the value is missing), or for a value of
  // another type 13 and `wrongType` naming both types (CTypedValueRead);
  // no default.
  static BOOL ReadRow(HKEY root, const SettingRow& row, std::string& value, LONG* code, std::string* wrongType);
  static BOOL ReadRow(HKEY root, const SettingRow& row, DWORD& value, LONG* code, std::string* wrongType);

  // Reads any value of any key with the type of `value` (no default; the
  // last error is left alone).
  // UINT is DWORD here, so one overload serves both.
  static BOOL QueryValue(HKEY root, const char* subKey, const char* valueName, std::string& value);
  static BOOL QueryValue(HKEY root, const char* subKey, const char* valueName, WORD& value);
  static BOOL QueryValue(HKEY root, const char* subKey, const char* valueName, int& value);
  static BOOL QueryValue(HKEY root, const char* subKey, const char* valueName, DWORD& value);

  // Every row of the table, in catalogue order.
  static const SettingRow* Rows(int* count);
  // Tells the registry of this process which machine values are secret: the
  // rows marked secret and the patterns of HARBIX_SECRET_VALUE_PATTERNS.
  // Done once before the first write of a setting and at start-up; a
  // program that writes such values by other means may call it first.
  static void MarkSecretValues();
  // The default of a text setting as it is computed now.
  static std::string DefaultText(const SettingDefault& def);
};
