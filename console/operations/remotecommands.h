// The shell commands that a configuration send runs on a terminal to make
// its folders and set the permissions of its files.
#pragma once

#include <string>

// "/config/" and the text after the last '/', or the text unchanged when it
// holds no '/'.
std::string& MakeConfigDirPath(std::string& out, const std::string& terminalPath);
// The command that creates a terminal folder with mode 755 at every level:
// one test-and-mkdir per level below "/config" for a path holding "/config/",
// else one "mkdir -m 755 -p". A path that is not a plain terminal path
// (IsSafeTerminalPath) is refused: false, the command empty and *errorText
// "invalid terminal folder '%s'".
bool MakeRemoteMkdirCommand(std::string& command, const std::string& folder, std::string* errorText = nullptr);
// "chmod <mode> <path>;chown <owner>:<group> <path>" of a permission entry
// (path; mode; owner; group). Each value must be what it can legitimately be
// (a plain terminal path, three or four octal digits, account names
// [a-z_][a-z0-9_-]*); otherwise false, the command empty and *errorText
// "invalid permission entry for '%s' (%s;%s;%s)".
bool MakePermissionCommands(std::string& command, const std::string& path, const std::string& mode,
                            const std::string& owner, const std::string& group, std::string* errorText = nullptr);
