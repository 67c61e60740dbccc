/*
 * Looks for a named log configuration in the user's profile folder, then in the machine's
 * installation folder; the first file that can be read ends the search.
 */
#include "console/settings/consolesettingshelpers.h"

#include "commonlib/base/paths.h"
#include "commonlib/environment.h"
#include "console/settings/registrysettings.h"
#include "logging/loghelpers.h"

namespace {
constexpr const char kLogConfigExtension[] = "log4cpp.xml";
}  // namespace

BOOL ReadLogConfigText(const char* name, std::string& text) {
  // Cleared first, so a null name leaves no old text behind.
  text.clear();
  if (name == nullptr) return FALSE;
  std::string profile = GetEnvVar("USERPROFILE");
  if (!profile.empty() && ReadFileToString(MakePath(profile, name, kLogConfigExtension).c_str(), text)) return TRUE;
  std::string installDir = CRegistrySettings::GetMachineInstallDir();
  if (installDir.empty()) return FALSE;
  return ReadFileToString(MakePath(installDir, name, kLogConfigExtension).c_str(), text);
}
