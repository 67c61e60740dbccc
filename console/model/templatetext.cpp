// A configuration template's content read from a text: the fleet server
// sends templates as JSON or TCL, and so may a template file.
#include <string>

#include "console/model/configfile.h"
#include "console/model/configobjects.h"

BOOL CConfigurationTemplate::LoadConfigurationText(const std::string& text, std::string* error) {
  // Read into a scratch tree first: a text in neither format leaves the
  // template's configuration as it was.
  std::string ignored;
  CConfigTreeItem loaded;
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
  if (!blank && (SetConfigTreeFromJSON(&ignored, loaded, text) || SetConfigTreeFromTCL(&ignored, loaded, text))) {
    GetConfigTree().Copy(loaded);
    return TRUE;
  }
  if (error != nullptr)
    *error = "Unable to load configuration template stream. Neither JSON nor TCL format recognized.";
  return FALSE;
}
