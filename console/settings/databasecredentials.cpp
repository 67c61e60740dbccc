/*
 * Works out which database name, user and password to connect with, taking a branch of its own
 * when the name starts with "@". Both branches return false only over the stored password; without
 * an alias, a given password skips that read.
 */
#include "console/settings/databasecredentials.h"

#include "commonlib/base/strformat.h"
#include "commonlib/registry.h"
#include "console/settings/registrysettings.h"
#include "console/settings/settingsread.h"
#include "platform/winerror.h"
#include "crypto/storedvalue.h"

bool GetDatabaseCredentials(std::string& user, std::string& password, std::string& databaseName,
                            const std::string& givenUser, const std::string& givenPassword,
                            const std::string& givenDatabaseName, std::string* error) {
  databaseName = !givenDatabaseName.empty() ? givenDatabaseName : CRegistrySettings::GetMachineHarbixDBName();
  if (!databaseName.empty() && databaseName[0] == '@') {
    // A name "@test" gives the alias "test" and the values "HarbixDB.test.Name",
    // "HarbixDB.test.User" and "HarbixDB.test.Pwd".
    const std::string alias = databaseName.substr(1);
    CRegistry key(HKEY_LOCAL_MACHINE, kSettingsKey_Svc, nullptr, KEY_READ);
    if (!key.Open(FALSE)) return true;
    std::string name = alias;
    key.QueryValue(StrFormat("HarbixDB.%s.Name", alias.c_str()).c_str(), name);
    std::string storedUser;
    std::string storedPassword;
    key.QueryValue(StrFormat("HarbixDB.%s.User", alias.c_str()).c_str(), storedUser);
    const std::string passwordName = StrFormat("HarbixDB.%s.Pwd", alias.c_str());
    if (!key.QueryValue(passwordName.c_str(), storedPassword)) {
      const LONG code = key.GetErrorCode();
      // A missing password is allowed; with other codes it may be there unread.
      if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
        // This row is not from the catalogue; it only lends its names to the error text.
        const SettingRow row{"HarbixDBPwd",    passwordName.c_str(),       kSettingsKey_Svc,
                             SettingType::Str, settings_default::Text(""), true};
        if (error) *error = SettingReadErrorText(HKEY_LOCAL_MACHINE, row, code);
        return false;
      }
    }
    // Set only after the password read, so a failure leaves user and password as they came in.
    databaseName = name;
    user = DecodeCryptedString(storedUser);
    password = DecodeCryptedString(storedPassword);
    return true;
  }
  user = !givenUser.empty() ? givenUser : DecodeCryptedString(CRegistrySettings::GetMachineHarbixDBUser());
  if (!givenPassword.empty()) {
    password = givenPassword;
    return true;
  }
  std::string stored;
  SettingReadError failure;
  if (!ReadMachineSettingText("HarbixDBPwd", stored, &failure)) {
    if (error) *error = failure.text;
    return false;
  }
  password = DecodeCryptedString(stored);
  return true;
}
