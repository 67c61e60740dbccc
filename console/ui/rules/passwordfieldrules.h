// A password field never shows a stored password: it shows a placeholder
// that stands for "unchanged", and empties itself when it takes the focus so
// that a new password is typed into an empty field. The dialog's member
// keeps the stored value; what comes back after OK is the stored value while
// the placeholder is still in the field, else what was typed.
#pragma once

#include <string>

// The placeholder of the password fields, as the dialogs' callers know it.
inline constexpr char kPasswordNotChanged[] = "[!!PasswordNotChanged!!]";

// Each function takes the placeholder of its field (the application
// dialog's administrator login has a placeholder of its own).

class CPasswordFieldRules {
 public:
  // What the field starts with: the placeholder when a password is stored,
  // else nothing.
  static std::string Shown(const std::string& stored, const std::string& placeholder = kPasswordNotChanged);
  // The field's text once it has the focus.
  static std::string OnFocus(const std::string& fieldText, const std::string& placeholder = kPasswordNotChanged);
  // The member after OK.
  static std::string Result(const std::string& fieldText, const std::string& stored,
                            const std::string& placeholder = kPasswordNotChanged);
};
