// A message box that a dialog shows: its text, caption, icon and buttons.
// The rules decide it; the window shows it.
#pragma once

#include <string>

struct CDialogMessage {
  enum Icon { None, Information, Warning, Error, Question };
  enum Buttons { Ok, YesNo };
  std::string text;
  std::string caption;
  Icon icon = None;
  Buttons buttons = Ok;
  bool noByDefault = false;  // YesNo: No is the default button
};
