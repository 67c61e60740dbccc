/*
 * Generates the typed accessors of the settings from one macro list and carries out their registry
 * reads, writes and deletions. The list is expanded several times: into the row table, into the
 * indexes for that table and into the member functions, so the three stay in step. A read goes
 * from the accessor to a typed read chosen by the setting's value type, and its error code then
 * decides between the machine's value, the default and an empty result for a withheld secret.
 * Secret values are marked with the registry once, at program start or before the first write.
 */
#include "console/settings/registrysettings.h"

#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

#include "commonlib/base/paths.h"
#include "commonlib/environment.h"
#include "commonlib/registry.h"
#include "platform/winerror.h"

namespace {

// The read of each setting type: through the typed read, so a value of
// another type than the row's is a failed read (ERROR_INVALID_DATA), never
// its bytes taken as the setting's.
BOOL ReadTyped(CTypedValueRead& read, const char* name, std::string& out) { return read.Text(name, out); }
BOOL ReadTyped(CTypedValueRead& read, const char* name, DWORD& out) { return read.Number(name, out); }
BOOL ReadTyped(CTypedValueRead& read, const char* name, int& out) {
  // Read as a DWORD and then converted, so a stored 0xFFFFFFFF comes out as -1. out keeps its
  // value when the read fails.
  DWORD number = 0;
  if (!read.Number(name, number)) return FALSE;
  out = static_cast<int>(number);
  return TRUE;
}
BOOL ReadTyped(CTypedValueRead& read, const char* name, WORD& out) {
  DWORD number = 0;
  if (!read.Number(name, number)) return FALSE;
  out = static_cast<WORD>(number);
  return TRUE;
}

template <class T>
BOOL ReadValue(HKEY root, const char* subKey, const char* valueName, T& out, LONG* code, std::string* wrongType) {
  CRegistry reg(root, subKey, nullptr, KEY_READ);
  CTypedValueRead read(reg);
  if (reg.Open(FALSE) && ReadTyped(read, valueName, out)) return TRUE;
  // A wrong type takes precedence over the registry object's code. Both outputs are written only
  // on failure, and wrongType is emptied when the failure has another cause.
  if (code) *code = read.WrongType() ? static_cast<LONG>(ERROR_INVALID_DATA) : reg.GetErrorCode();
  if (wrongType) *wrongType = read.WrongType() ? read.WrongTypeText(valueName) : std::string();
  return FALSE;
}

// TRUE with the value; else FALSE with the store's code in `code` (2 or 3
// when the key or the value is missing, 13 for a value of another type).
template <class T>
BOOL ReadSetting(HKEY root, const SettingRow& row, T& out, LONG* code = nullptr) {
  return ReadValue(root, row.key, row.valueName, out, code, nullptr);
}

// Whether a read failed for a secret that is there but that the store will
// not give (refused, damaged, ...): no other value may stand in for it.
bool SecretWithheld(const SettingRow& row, LONG code) {
  // ERROR_INVALID_DATA also counts as withheld, so a secret of the wrong type is never replaced by
  // a default.
  return row.secret && code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
}

// What a withheld secret reads as: nothing, and the store's code as the
// thread's last error.
template <class T>
T Withheld(LONG code) {
  SetLastError(static_cast<DWORD>(code));
  return T{};
}

template <class T>
T DefaultOf(const SettingRow& row) {
  if constexpr (std::is_same_v<T, std::string>)
    return CRegistrySettings::DefaultText(row.def);
  else
    return static_cast<T>(row.def.number);
}

// For a setting that is no secret, every failed read gives the default, whatever its code.
template <class T>
T ReadOrDefault(HKEY root, const SettingRow& row) {
  T value{};
  LONG code = ERROR_FILE_NOT_FOUND;
  if (ReadSetting(root, row, value, &code)) return value;
  if (SecretWithheld(row, code)) return Withheld<T>(code);
  return DefaultOf<T>(row);
}

// Missing under the user, the value is looked for under the machine, and the default comes last. A
// secret refused under the user stops there, with an empty value and the code as last error.
template <class T>
T ReadCombined(const SettingRow& row) {
  T value{};
  LONG code = ERROR_FILE_NOT_FOUND;
  if (ReadSetting(HKEY_CURRENT_USER, row, value, &code)) return value;
  if (SecretWithheld(row, code)) return Withheld<T>(code);
  // The user's own value of another type is a refused read, not a missing
  // one: the machine's value never stands in for what the user set.
  if (code == ERROR_INVALID_DATA) {
    SetLastError(ERROR_INVALID_DATA);
    return DefaultOf<T>(row);
  }
  return ReadOrDefault<T>(HKEY_LOCAL_MACHINE, row);
}

// A failed write or deletion leaves the failed registry call's code as the
// thread's last error.
BOOL Failed(const CRegistry& reg) {
  SetLastError(static_cast<DWORD>(reg.GetErrorCode()));
  return FALSE;
}

template <class T>
BOOL WriteSetting(HKEY root, const SettingRow& row, const T& value) {
  // Needed here as well as at start, since a write made while other static objects are being set
  // up could come before this file's marking.
  CRegistrySettings::MarkSecretValues();
  CRegistry reg(root, row.key, nullptr, KEY_ALL_ACCESS);
  if (!reg.Open(TRUE) || !reg.SetValue(row.valueName, value)) return Failed(reg);
  return TRUE;
}

BOOL DeleteSetting(HKEY root, const SettingRow& row) {
  CRegistry reg(root, row.key, nullptr, KEY_ALL_ACCESS);
  if (!reg.Open(FALSE) || !reg.DeleteValue(row.valueName)) return Failed(reg);
  return TRUE;
}

using namespace settings_default;

constexpr std::string_view kSecretIdentifiers[] = {
#define HARBIX_SECRET_IDENTIFIER(id) #id,
    HARBIX_SECRET_SETTINGS(HARBIX_SECRET_IDENTIFIER)
#undef HARBIX_SECRET_IDENTIFIER
};

// Can run while compiling, so each row's secret flag is a constant in the table.
constexpr bool IsSecretIdentifier(std::string_view id) {
  for (std::string_view secret : kSecretIdentifiers)
    if (secret == id) return true;
  return false;
}

// Each list entry becomes one row in list order: the key Svc turns into kSettingsKey_Svc and the
// type Str into SettingType::Str.
constexpr SettingRow kRows[] = {
#define HARBIX_SETTING_ROW(id, name, key, type, def) \
  {#id, name, kSettingsKey_##key, SettingType::type, def, IsSecretIdentifier(#id)},
    HARBIX_ALL_SETTINGS(HARBIX_SETTING_ROW)
#undef HARBIX_SETTING_ROW
};

// Every program that holds the catalogue marks the secret values at start.
const bool kSecretValuesMarked = (CRegistrySettings::MarkSecretValues(), true);

// The index of each row in kRows, by identifier.
enum RowIndex : int {
// Numbered from 0 in the order of kRows, as both come from the same list; a separately kept index
// would point to wrong rows after an insertion.
#define HARBIX_SETTING_INDEX(id, name, key, type, def) kRow_##id,
  HARBIX_ALL_SETTINGS(HARBIX_SETTING_INDEX)
#undef HARBIX_SETTING_INDEX
};

}  // namespace

// Nine member functions for each setting. The Get forms fall back on the default, while the Query
// forms return FALSE when nothing was read; only the plain Get goes from the user to the machine.
// For HarbixDBUser this makes GetMachineHarbixDBUser, among others.
#define HARBIX_DEFINE_SETTING(id, name, key, type, def)                                                            \
  SettingValue_##type CRegistrySettings::GetUser##id() {                                                           \
    return ReadOrDefault<SettingValue_##type>(HKEY_CURRENT_USER, kRows[kRow_##id]);                                \
  }                                                                                                                \
  BOOL CRegistrySettings::QueryUser##id(SettingValue_##type& value) {                                              \
    return ReadSetting(HKEY_CURRENT_USER, kRows[kRow_##id], value);                                                \
  }                                                                                                                \
  SettingValue_##type CRegistrySettings::GetMachine##id() {                                                        \
    return ReadOrDefault<SettingValue_##type>(HKEY_LOCAL_MACHINE, kRows[kRow_##id]);                               \
  }                                                                                                                \
  BOOL CRegistrySettings::QueryMachine##id(SettingValue_##type& value) {                                           \
    return ReadSetting(HKEY_LOCAL_MACHINE, kRows[kRow_##id], value);                                               \
  }                                                                                                                \
  SettingValue_##type CRegistrySettings::Get##id() { return ReadCombined<SettingValue_##type>(kRows[kRow_##id]); } \
  BOOL CRegistrySettings::SetUser##id(const SettingValue_##type& value) {                                          \
    return WriteSetting(HKEY_CURRENT_USER, kRows[kRow_##id], value);                                               \
  }                                                                                                                \
  BOOL CRegistrySettings::SetMachine##id(const SettingValue_##type& value) {                                       \
    return WriteSetting(HKEY_LOCAL_MACHINE, kRows[kRow_##id], value);                                              \
  }                                                                                                                \
  BOOL CRegistrySettings::DeleteUser##id() { return DeleteSetting(HKEY_CURRENT_USER, kRows[kRow_##id]); }          \
  BOOL CRegistrySettings::DeleteMachine##id() { return DeleteSetting(HKEY_LOCAL_MACHINE, kRows[kRow_##id]); }
HARBIX_ALL_SETTINGS(HARBIX_DEFINE_SETTING)
#undef HARBIX_DEFINE_SETTING

namespace {
// No default and no code: the caller learns only whether the value was read. The type of value
// picks the ReadTyped overload, and with it the stored type that is accepted.
template <class T>
BOOL QueryAny(HKEY root, const char* subKey, const char* valueName, T& value) {
  return ReadValue(root, subKey, valueName, value, nullptr, nullptr);
}
}  // namespace

// Gives both the code and the wrong-type text, so a caller can tell a missing value from a refused
// one without a default standing in.
BOOL CRegistrySettings::ReadRow(HKEY root, const SettingRow& row, std::string& value, LONG* code,
                                std::string* wrongType) {
  return ReadValue(root, row.key, row.valueName, value, code, wrongType);
}
BOOL CRegistrySettings::ReadRow(HKEY root, const SettingRow& row, DWORD& value, LONG* code, std::string* wrongType) {
  return ReadValue(root, row.key, row.valueName, value, code, wrongType);
}

BOOL CRegistrySettings::QueryValue(HKEY root, const char* subKey, const char* valueName, std::string& value) {
  return QueryAny(root, subKey, valueName, value);
}
BOOL CRegistrySettings::QueryValue(HKEY root, const char* subKey, const char* valueName, WORD& value) {
  return QueryAny(root, subKey, valueName, value);
}
BOOL CRegistrySettings::QueryValue(HKEY root, const char* subKey, const char* valueName, int& value) {
  return QueryAny(root, subKey, valueName, value);
}
BOOL CRegistrySettings::QueryValue(HKEY root, const char* subKey, const char* valueName, DWORD& value) {
  return QueryAny(root, subKey, valueName, value);
}

void CRegistrySettings::MarkSecretValues() {
  // The static's initialiser runs once even when several threads arrive together; later calls do
  // nothing more. It reads kRows, which is a compile-time constant and so ready even during static
  // set-up.
  static const bool marked = [] {
    for (const SettingRow& row : kRows)
      if (row.secret) RegMarkSecretValues(HKEY_LOCAL_MACHINE, row.key, row.valueName);
#define HARBIX_MARK_SECRET_PATTERN(key, pattern) RegMarkSecretValues(HKEY_LOCAL_MACHINE, kSettingsKey_##key, pattern);
    HARBIX_SECRET_VALUE_PATTERNS(HARBIX_MARK_SECRET_PATTERN)
#undef HARBIX_MARK_SECRET_PATTERN
    return true;
  }();
  (void)marked;
}

// The table lives as long as the program, so the caller does not free it; count may be null.
const SettingRow* CRegistrySettings::Rows(int* count) {
  if (count) *count = static_cast<int>(std::size(kRows));
  return kRows;
}

// Folders are looked up at each call, not stored in the table. A number becomes its decimal text,
// so 0 gives "0".
std::string CRegistrySettings::DefaultText(const SettingDefault& def) {
  switch (def.form) {
    case SettingDefault::Form::Text: return def.text;
    case SettingDefault::Form::Num: return std::to_string(def.number);
    case SettingDefault::Form::Folder: return GetModuleFolder();
    case SettingDefault::Form::FolderPlus: return MakePath(GetModuleFolder(), def.text);
    case SettingDefault::Form::AppDataPlus: return MakePath(GetSpecialFolderPath(CSIDL_APPDATA), def.text);
  }
  return {};
}
