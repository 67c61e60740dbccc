// The program's own file and the system's error texts, as the logging
// framework shows them.
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "logging/loghelpers.h"
#include "platform/winerror.h"

// A message text ends in "\r\n", and cutting at the first "\r" lets the code follow on the same
// line: "Access is denied.\r\n" for code 5 gives "Access is denied. [5]".
std::string GetSystemErrorText(unsigned code) {
  const char* message = GetSystemMessageText(code);
  if (message == nullptr) return StrFormat("[Unknown error code:%u]", code);
  std::string text = message;
  size_t cr = text.find('\r');
  if (cr != std::string::npos) text.resize(cr);
  return StrFormat("%s [%u]", text.c_str(), code);
}

// The last separator goes too, whichever kind it is: "/opt/app/prog" gives "/opt/app" here and
// "prog" in GetProgramFileName.
std::string GetProgramFolder() {
  std::string path = GetModulePath();
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return std::string();
  return path.substr(0, sep);
}

std::string GetProgramFileName() {
  std::string path = GetModulePath();
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return "[NoModuleName]";
  return path.substr(sep + 1);
}
