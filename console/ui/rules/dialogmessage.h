// A message box that a dialog shows: its text, caption and icon. The rules
// decide it; the window shows it.
#pragma once

#include <string>

struct CDialogMessage {
  enum Icon { None, Information, Warning, Error };
  std::string text;
  std::string caption;
  Icon icon = None;
};
