// The rules of the softphone account dialog.
#pragma once

#include <string>

class CZoiperParametersRules {
 public:
  // OK needs the user name, the password and the context.
  static bool CanConfirm(const std::string& user, const std::string& password, const std::string& context) {
    return !user.empty() && !password.empty() && !context.empty();
  }
};
