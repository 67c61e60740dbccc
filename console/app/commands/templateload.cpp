/*
 * Works out which kind of terminal a template folder is for and loads its configuration into a
 * tree the caller owns. LoadChosenTemplate settles which file to read and hands over to
 * LoadTemplateConfigurationFile, whose result carries a label number and the path.
 * TemplateLoadMessage turns that result into text afterwards, so nothing here shows a box or keeps
 * state between calls.
 */
#include "console/app/commands/templateload.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "commonlib/base/paths.h"
#include "commonlib/labeltext.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/ui/labels/labeltable.h"

int GetTemplateTerminalTypeOfFolder(const std::string& templateFolder) {
  std::ifstream in(MakePath(templateFolder, "termtype.txt"), std::ios::binary);
  if (!in) return kTemplateForLinux;
  std::string line;
  // The stream is binary, so the carriage return of a CRLF file stays in the line until the loop
  // below strips it: "Windows\r\n" ends as "windows" and gives 4.
  char c;
  while (line.size() < 256 && in.get(c) && c != '\n') line.push_back(c);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  std::string lower = line;
  // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative values,
  // which would be undefined behaviour.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return lower == "windows" ? kTemplateForWindows : kTemplateForLinux;
}

int GetTemplateTerminalType(const CConfigurationTemplate& templ) {
  return GetTemplateTerminalTypeOfFolder(templ.GetTemplateDir());
}

CTemplateLoadResult LoadTemplateConfigurationFile(const std::string& file, bool clientServer, CConfigTreeItem& tree) {
  CTemplateLoadResult result;
  result.path = file;
  if (clientServer) {
    result.ok = true;
    return result;
  }
  struct stat info {};
  // A folder of that name counts as missing too, and gets label 74 rather than a parse error.
  if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    result.label = 74;
    return result;
  }
  std::string error;
  if (!LoadConfigFile(&error, tree, file, 0)) {
    result.label = 75;
    return result;
  }
  result.ok = true;
  return result;
}

CTemplateLoadResult LoadChosenTemplate(const CConfigurationTemplate* templ, bool clientServer, CConfigTreeItem& tree) {
  // Tested before the mode, so a missing choice gives 73 in client-server mode as well.
  if (templ == nullptr) {
    CTemplateLoadResult result;
    result.label = 73;
    return result;
  }
  if (clientServer) return LoadTemplateConfigurationFile(std::string(), true, tree);
  return LoadTemplateConfigurationFile(templ->GetConfigurationFile(), false, tree);
}

std::string TemplateLoadMessage(const CTemplateLoadResult& result, WORD language) {
  if (result.ok || result.label == 0) return {};
  if (result.label == 73) return FormatLabelText(language, 0, 73);
  return FormatLabelText(language, 0, result.label, result.path.c_str());
}
