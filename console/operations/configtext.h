// A terminal's configuration as a file or a text in the terminal's own
// format (TCL below OS 5.1, JSON from 5.1 on), the local mirror of terminal
// files, the shell command that makes a terminal folder, and reading a local
// text file into lines.
//
// Mirror files live in the terminal's local "config" folder under the
// terminal path with every '/' written '~' (see console/model/termworkdirs.h);
// a mirror file is replaced only once its new content is completely written.
#pragma once

#include <functional>
#include <string>

#include "commonlib/stringlist.h"

class CConfigurationTerminal;

// Configuration file formats of a terminal.
enum : int { CONFIG_FORMAT_UNKNOWN = 0, CONFIG_FORMAT_TCL = 1, CONFIG_FORMAT_JSON = 2 };

// TCL (1), then JSON (2) when the OS is 5.1 or later.
void SetConfigFormatFromOSVersion(CConfigurationTerminal& terminal);

// Writes the terminal's tree in its format. Errors: "unable to make file
// '%s' (%s)", "Unable to make configuration file '%s'. Format not
// supported: %u" (nothing written).
bool WriteConfigurationFile(const CConfigurationTerminal& terminal, const std::string& path,
                            std::string* errorText, int utf8);
// The tree as text with CR LF line ends: "[Unknow conf. file format]" for
// format 0, TCL for 1, JSON otherwise. When the writer refuses the tree the
// text is empty and *errorText (when given) says why.
std::string& GetConfigurationText(const CConfigurationTerminal& terminal, std::string& text,
                                  std::string* errorText = nullptr);
// Read the tree from the file or the text in the terminal's format; the
// new tree replaces the old one only when the whole file or text was read,
// so a failed read leaves the tree as it was. Errors: "unable to parse configuration file '%s' (%s)", "Unable to
// parse configuration file '%s'. Format not supported: %u", "unable to parse
// configuration (%s)", "unable to parse configuration. Format not
// supported:%u".
bool ParseConfigurationFile(CConfigurationTerminal& terminal, std::string* errorText, const std::string& path,
                            int utf8);
bool ParseConfigurationText(CConfigurationTerminal& terminal, std::string* errorText, const std::string& text);

// The file name in the terminal's local config folder ("configuration.new.txt").
std::string& GetLocalConfigFilePath(const CConfigurationTerminal& terminal, std::string& path,
                                    const std::string& fileName);
// Writes the lines (each followed by CR LF) to the mirror file of the
// terminal path; the local path, or "" when the file could not be written
// (or the terminal path cannot be mirrored).
std::string& WriteMirrorFileLines(const CConfigurationTerminal& terminal, std::string& localPath,
                                  const std::string& terminalPath, const CStringArray& lines);
// Writes the text's bytes unchanged to the mirror file.
bool WriteMirrorFileText(const CConfigurationTerminal& terminal, const std::string& terminalPath,
                         const std::string& text);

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

// Shows an error text with a caption to the user (the console installs its
// message box; until then the text goes to the error log).
using OperationMessageBox = std::function<void(const std::string& text, const std::string& caption)>;
void SetOperationMessageBox(OperationMessageBox show);
void ShowOperationMessageBox(const std::string& text, const std::string& caption);

// Empties the list and appends the file's lines (LF cut, CR dropped, at most
// 4,999 characters a line). A file that does not open: label 33 ("Unable to
// open file '%s' (%s)") shown with the caption of label 120, and false.
bool LoadTextFileLines(const std::string& path, CStringArray& lines);
