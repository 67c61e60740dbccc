// Values holding backslashes that every XML record must give back as they
// were written: a display device, a Windows folder, a share, a password.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& BackslashValues() {
  static const std::vector<std::string> values = {
      "\\\\.\\DISPLAY1", "C:\\dir", "C:\\dir\\", "\\\\server\\share\\x.log", "p\\ss\\\\w\"rd&<1>", "\\", "end\\"};
  return values;
}
