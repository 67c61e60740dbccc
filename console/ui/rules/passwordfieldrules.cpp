/*
 * Swaps a stored password for a placeholder and back by comparing texts.
 */
#include "console/ui/rules/passwordfieldrules.h"

std::string CPasswordFieldRules::Shown(const std::string& stored, const std::string& placeholder) {
  return stored.empty() ? std::string() : placeholder;
}

std::string CPasswordFieldRules::OnFocus(const std::string& fieldText, const std::string& placeholder) {
  return fieldText == placeholder ? std::string() : fieldText;
}

std::string CPasswordFieldRules::Result(const std::string& fieldText, const std::string& stored,
                                        const std::string& placeholder) {
  // A field left empty gives an empty password; only the placeholder brings the stored one back.
  return fieldText == placeholder ? stored : fieldText;
}
