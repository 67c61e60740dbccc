// The configuration template a command applies: the kind of terminal it is
// for, read from its folder, and its configuration loaded from the folder
// once chosen. No window is needed.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CConfigTreeItem;
class CConfigurationTemplate;

enum : int { kTemplateForLinux = 3, kTemplateForWindows = 4 };
// The first line (at most 256 characters) of "termtype.txt" in the folder:
// "windows" in any case gives 4; anything else, a missing or empty file
// too, 3.
int GetTemplateTerminalTypeOfFolder(const std::string& templateFolder);
int GetTemplateTerminalType(const CConfigurationTemplate& templ);

// The end of the template choice: what loading the chosen template's
// configuration gave. label 0: done; 73 "Unable to find the selected
// template"; 74 "The configuration file '%s' doesn't exist in the template
// directory."; 75 "Unable to parse configuration file '%s'." (path beside).
struct CTemplateLoadResult {
  bool ok = false;
  UINT label = 0;
  std::string path;
};
// No template: label 73. Client-server mode: done without reading anything
// (the content is on the server). Standalone: the file is loaded into the
// tree, JSON first, else TCL.
CTemplateLoadResult LoadChosenTemplate(const CConfigurationTemplate* templ, bool clientServer, CConfigTreeItem& tree);
CTemplateLoadResult LoadTemplateConfigurationFile(const std::string& file, bool clientServer, CConfigTreeItem& tree);
// The box text of a failed result in the language (label 73, or 74/75 with
// the path).
std::string TemplateLoadMessage(const CTemplateLoadResult& result, WORD language);
