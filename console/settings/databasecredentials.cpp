#include "console/settings/databasecredentials.h"

#include "commonlib/base/strformat.h"
#include "commonlib/registry.h"
#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"

void GetDatabaseCredentials(std::string& user, std::string& password, std::string& databaseName,
                            const std::string& givenUser, const std::string& givenPassword,
                            const std::string& givenDatabaseName) {
  databaseName = !givenDatabaseName.empty() ? givenDatabaseName : CRegistrySettings::GetMachineHarbixDBName();
  if (!databaseName.empty() && databaseName[0] == '@') {
    const std::string alias = databaseName.substr(1);
    CRegistry key(HKEY_LOCAL_MACHINE, kSettingsKey_Svc, nullptr, KEY_READ);
    if (!key.Open(FALSE)) return;
    std::string name = alias;
    key.QueryValue(StrFormat("HarbixDB.%s.Name", alias.c_str()).c_str(), name);
    std::string storedUser;
    std::string storedPassword;
    key.QueryValue(StrFormat("HarbixDB.%s.User", alias.c_str()).c_str(), storedUser);
    key.QueryValue(StrFormat("HarbixDB.%s.Pwd", alias.c_str()).c_str(), storedPassword);
    databaseName = name;
    user = DecodeCryptedString(storedUser);
    password = DecodeCryptedString(storedPassword);
    return;
  }
  user = !givenUser.empty() ? givenUser : DecodeCryptedString(CRegistrySettings::GetMachineHarbixDBUser());
  password = !givenPassword.empty() ? givenPassword : DecodeCryptedString(CRegistrySettings::GetMachineHarbixDBPwd());
}
