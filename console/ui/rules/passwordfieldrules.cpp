#include "console/ui/rules/passwordfieldrules.h"

std::string CPasswordFieldRules::Shown(const std::string& stored) {
  return stored.empty() ? std::string() : std::string(kPasswordNotChanged);
}

std::string CPasswordFieldRules::OnFocus(const std::string& fieldText) {
  return fieldText == kPasswordNotChanged ? std::string() : fieldText;
}

std::string CPasswordFieldRules::Result(const std::string& fieldText, const std::string& stored) {
  return fieldText == kPasswordNotChanged ? stored : fieldText;
}
