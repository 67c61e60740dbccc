#include "console/settings/settingsread.h"

#include <cstring>

#include "commonlib/base/errortext.h"
#include "commonlib/labeltext.h"
#include "commonlib/registry.h"

namespace {

// The labels of a setting that cannot be read, and of where a user keeps
// their own value.
constexpr UINT kLabelUnreadableSetting = 1113;
constexpr UINT kLabelOwnValueUnderUser = 1114;

const SettingRow* FindTextRow(const char* identifier) {
  int count = 0;
  const SettingRow* rows = CRegistrySettings::Rows(&count);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(rows[i].identifier, identifier) == 0 && rows[i].type == SettingType::Str) return &rows[i];
  return nullptr;
}

// 1 with the value, 1 and `code` 2 or 3 when the key or the value is
// missing, 0 with the code when the store refused or failed the read.
int ReadChecked(HKEY root, const SettingRow& row, std::string& value, LONG& code) {
  CRegistry reg(root, row.key, nullptr, KEY_READ);
  std::string read;
  if (reg.Open(FALSE) && reg.QueryValue(row.valueName, read)) {
    value = std::move(read);
    code = ERROR_SUCCESS;
    return 1;
  }
  code = reg.GetErrorCode();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 1 : 0;
}

BOOL ReadFailed(HKEY root, const SettingRow& row, LONG code, bool userHint, SettingReadError* error) {
  if (error != nullptr) {
    error->code = code;
    error->text = SettingReadErrorText(root, row, code);
    if (userHint)
      error->text += "; " + label_text::LabelWith(kLabelOwnValueUnderUser, std::string(row.key) + "\\" + row.valueName);
  }
  return FALSE;
}

BOOL UnknownRow(SettingReadError* error) {
  if (error != nullptr) {
    error->code = ERROR_INVALID_PARAMETER;
    error->text = FormatErrorText(ERROR_INVALID_PARAMETER);
  }
  return FALSE;
}

// The value under `root`, or the default when it is missing there.
BOOL ReadUnder(HKEY root, const SettingRow& row, std::string& value, bool userHint, SettingReadError* error) {
  std::string read;
  LONG code = ERROR_SUCCESS;
  if (!ReadChecked(root, row, read, code)) return ReadFailed(root, row, code, userHint, error);
  value = code == ERROR_SUCCESS ? std::move(read) : CRegistrySettings::DefaultText(row.def);
  return TRUE;
}

}  // namespace

BOOL ReadSettingText(const char* identifier, std::string& value, SettingReadError* error) {
  const SettingRow* row = FindTextRow(identifier);
  if (row == nullptr) return UnknownRow(error);
  std::string read;
  LONG code = ERROR_SUCCESS;
  if (!ReadChecked(HKEY_CURRENT_USER, *row, read, code)) return ReadFailed(HKEY_CURRENT_USER, *row, code, false, error);
  if (code == ERROR_SUCCESS) {
    value = std::move(read);
    return TRUE;
  }
  return ReadUnder(HKEY_LOCAL_MACHINE, *row, value, true, error);
}

BOOL ReadUserSettingText(const char* identifier, std::string& value, SettingReadError* error) {
  const SettingRow* row = FindTextRow(identifier);
  if (row == nullptr) return UnknownRow(error);
  return ReadUnder(HKEY_CURRENT_USER, *row, value, false, error);
}

BOOL ReadUserSettingNumber(const char* identifier, DWORD& value, SettingReadError* error) {
  int count = 0;
  const SettingRow* rows = CRegistrySettings::Rows(&count);
  const SettingRow* row = nullptr;
  for (int i = 0; i < count && row == nullptr; ++i)
    if (std::strcmp(rows[i].identifier, identifier) == 0 && rows[i].type != SettingType::Str) row = &rows[i];
  if (row == nullptr) return UnknownRow(error);
  CRegistry reg(HKEY_CURRENT_USER, row->key, nullptr, KEY_READ);
  DWORD read = 0;
  if (reg.Open(FALSE) && reg.QueryValue(row->valueName, read)) {
    value = read;
    return TRUE;
  }
  // A missing value, or one of another type, reads as the default, as
  // GetUser<Id> reads it.
  const LONG code = reg.GetErrorCode();
  if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND && code != ERROR_MORE_DATA)
    return ReadFailed(HKEY_CURRENT_USER, *row, code, false, error);
  value = row->def.number;
  return TRUE;
}

BOOL ReadMachineSettingText(const char* identifier, std::string& value, SettingReadError* error) {
  const SettingRow* row = FindTextRow(identifier);
  if (row == nullptr) return UnknownRow(error);
  return ReadUnder(HKEY_LOCAL_MACHINE, *row, value, false, error);
}

std::string SettingReadErrorText(HKEY root, const SettingRow& row, LONG code) {
  const char* rootName = root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  const std::string where = std::string(rootName) + "\\" + row.key + "\\" + row.valueName;
  return label_text::LabelWith(kLabelUnreadableSetting, where) + ": " + RegistryErrorText(root, code);
}
