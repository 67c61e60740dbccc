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

const SettingRow* FindRow(const char* identifier, bool text) {
  int count = 0;
  const SettingRow* rows = CRegistrySettings::Rows(&count);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(rows[i].identifier, identifier) == 0 && (rows[i].type == SettingType::Str) == text) return &rows[i];
  return nullptr;
}
const SettingRow* FindTextRow(const char* identifier) { return FindRow(identifier, true); }

// Why a read under `root` failed: the store's code and its text, or the
// value's type and the row's.
struct ReadFailure {
  LONG code = ERROR_SUCCESS;
  std::string wrongType;
};

// 1 with the value, 1 and `code` 2 or 3 when the key or the value is
// missing, 0 with the reason when the store refused or failed the read or
// the value is of another type than the row's.
template <class T>
int ReadChecked(HKEY root, const SettingRow& row, T& value, ReadFailure& failure) {
  T read{};
  failure = ReadFailure();
  if (CRegistrySettings::ReadRow(root, row, read, &failure.code, &failure.wrongType)) {
    value = std::move(read);
    failure.code = ERROR_SUCCESS;
    return 1;
  }
  return failure.code == ERROR_FILE_NOT_FOUND || failure.code == ERROR_PATH_NOT_FOUND ? 1 : 0;
}

BOOL ReadFailed(HKEY root, const SettingRow& row, const ReadFailure& failure, bool userHint, SettingReadError* error) {
  if (error != nullptr) {
    error->code = failure.code;
    error->text = failure.wrongType.empty() ? SettingReadErrorText(root, row, failure.code)
                                            : SettingWhereText(root, row) + ": " + failure.wrongType;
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
  ReadFailure failure;
  if (!ReadChecked(root, row, read, failure)) return ReadFailed(root, row, failure, userHint, error);
  value = failure.code == ERROR_SUCCESS ? std::move(read) : CRegistrySettings::DefaultText(row.def);
  return TRUE;
}

}  // namespace

BOOL ReadSettingText(const char* identifier, std::string& value, SettingReadError* error) {
  const SettingRow* row = FindTextRow(identifier);
  if (row == nullptr) return UnknownRow(error);
  std::string read;
  ReadFailure failure;
  if (!ReadChecked(HKEY_CURRENT_USER, *row, read, failure))
    return ReadFailed(HKEY_CURRENT_USER, *row, failure, false, error);
  if (failure.code == ERROR_SUCCESS) {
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
  const SettingRow* row = FindRow(identifier, false);
  if (row == nullptr) return UnknownRow(error);
  DWORD read = 0;
  ReadFailure failure;
  if (!ReadChecked(HKEY_CURRENT_USER, *row, read, failure))
    return ReadFailed(HKEY_CURRENT_USER, *row, failure, false, error);
  value = failure.code == ERROR_SUCCESS ? read : row->def.number;
  return TRUE;
}

BOOL ReadMachineSettingText(const char* identifier, std::string& value, SettingReadError* error) {
  const SettingRow* row = FindTextRow(identifier);
  if (row == nullptr) return UnknownRow(error);
  return ReadUnder(HKEY_LOCAL_MACHINE, *row, value, false, error);
}

std::string SettingWhereText(HKEY root, const SettingRow& row) {
  const char* rootName = root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  const std::string where = std::string(rootName) + "\\" + row.key + "\\" + row.valueName;
  return label_text::LabelWith(kLabelUnreadableSetting, where);
}

std::string SettingReadErrorText(HKEY root, const SettingRow& row, LONG code) {
  return SettingWhereText(root, row) + ": " + RegistryErrorText(root, code);
}
