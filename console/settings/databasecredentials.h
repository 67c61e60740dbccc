// The database connection values of the server installation.
#pragma once

#include <string>

// Decides the database name, user and password from the given values, the
// per-machine settings "HarbixDBName", "HarbixDBUser" and "HarbixDBPwd", or
// an alias.
//
// The name is the given one, else the setting. A name "@<alias>" takes its
// values from "HarbixDB.<alias>.Name", ".User" and ".Pwd" under
// HKEY_LOCAL_MACHINE "Software\Trevalo\Harbix\HarbixSvc" (the alias itself
// when there is no name; user and password decoded from their stored-value
// form); when that key cannot be opened the name keeps its "@" and user and
// password are left as they were. Otherwise user and password are the given
// ones, else the decoded settings.
//
// The password is a secret: it is never logged. A stored password that the
// store refuses (another user reading the machine's secrets) or fails to
// read is no empty password nor the default: false, with `error` naming
// the value and why (SettingReadErrorText), and the password left alone.
bool GetDatabaseCredentials(std::string& user, std::string& password, std::string& databaseName,
                            const std::string& givenUser, const std::string& givenPassword,
                            const std::string& givenDatabaseName, std::string* error = nullptr);
