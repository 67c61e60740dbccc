/*
 * Builds the shell text that prepares folders and permissions on a terminal, running nothing
 * itself; both command makers check their input before it enters a command, and a refused value
 * leaves the command empty.
 */
#include "console/operations/remotecommands.h"

#include "commonlib/base/strformat.h"
#include "commonlib/stringlist.h"
#include "console/model/shellquote.h"

// For "/a/b/site1" the result is "/config/site1"; a path ending in '/' gives just "/config/".
std::string& MakeConfigDirPath(std::string& out, const std::string& terminalPath) {
  const size_t slash = terminalPath.rfind('/');
  out = slash == std::string::npos ? terminalPath : "/config/" + terminalPath.substr(slash + 1);
  return out;
}

bool MakeRemoteMkdirCommand(std::string& command, const std::string& folder, std::string* errorText) {
  command.clear();
  // The path goes into a root shell command as it is: it must be a plain
  // terminal path.
  if (!IsSafeTerminalPath(folder)) {
    if (errorText) *errorText = StrFormat("invalid terminal folder '%s'", folder.c_str());
    return false;
  }
  if (folder.find("/config/") == std::string::npos) {
    command = StrFormat("if [ ! -d %s ]; then mkdir -m 755 -p %s; fi", folder.c_str(), folder.c_str());
    return true;
  }
  // mkdir -p gives the -m mode to the last folder alone, so here one mkdir per level sets 755 on
  // each folder it makes. For "/config/a/b" running starts as "/config", for which no mkdir is
  // written, and the commands cover "/config/a" and then "/config/a/b".
  CStringArraySplit items(folder, '/');
  std::string running = "/" + items.GetAt(1);
  for (size_t i = 2; i < items.size(); ++i) {
    if (items[i].empty()) continue;
    running += "/" + items[i];
    if (!command.empty()) command += ";";
    command += StrFormat("if [ ! -d %s ]; then mkdir -m 755 %s; fi", running.c_str(), running.c_str());
  }
  return true;
}

bool MakePermissionCommands(std::string& command, const std::string& path, const std::string& mode,
                            const std::string& owner, const std::string& group, std::string* errorText) {
  command.clear();
  if (!IsSafeTerminalPath(path) || !IsSafeFileMode(mode) || !IsSafeAccountName(owner) || !IsSafeAccountName(group)) {
    if (errorText) {
      *errorText = StrFormat("invalid permission entry for '%s' (%s;%s;%s)", path.c_str(), mode.c_str(), owner.c_str(),
                             group.c_str());
    }
    return false;
  }
  command =
      StrFormat("chmod %s %s;chown %s:%s %s", mode.c_str(), path.c_str(), owner.c_str(), group.c_str(), path.c_str());
  return true;
}
