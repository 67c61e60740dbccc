// The program's own file and the system's error texts, as the logging
// framework shows them.
#include <unistd.h>

#include "commonlib/base/strformat.h"
#include "logging/loghelpers.h"

namespace {

std::string ProgramPath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

std::string GetSystemErrorText(unsigned code) { return StrFormat("[Unknown error code:%u]", code); }

std::string GetProgramFolder() {
  std::string path = ProgramPath();
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return std::string();
  return path.substr(0, sep);
}

std::string GetProgramFileName() {
  std::string path = ProgramPath();
  size_t sep = path.find_last_of("/\\");
  if (sep == std::string::npos) return "[NoModuleName]";
  return path.substr(sep + 1);
}
