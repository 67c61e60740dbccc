// A terminal's configuration as a file or a text in the terminal's own
// format (TCL below OS 5.1, JSON from 5.1 on): the format, writing and
// parsing, and the file the configuration takes in the terminal's local
// config folder.
#pragma once

#include <string>

class CConfigurationTerminal;

// Configuration file formats of a terminal.
enum : int { CONFIG_FORMAT_UNKNOWN = 0, CONFIG_FORMAT_TCL = 1, CONFIG_FORMAT_JSON = 2 };

// TCL (1), then JSON (2) when the OS is 5.1 or later.
void SetConfigFormatFromOSVersion(CConfigurationTerminal& terminal);

// Writes the terminal's tree in its format. Errors: "unable to make file
// '%s' (%s)", "Unable to make configuration file '%s'. Format not
// supported: %u" (nothing written).
bool WriteConfigurationFile(const CConfigurationTerminal& terminal, const std::string& path, std::string* errorText,
                            int utf8);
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
