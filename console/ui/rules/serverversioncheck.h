// The preferences' "Validate..." button: the words of its answers. The
// request itself goes through the fleet server calls
// (CFleetServer::GetServerVersion, console/operations/serverversion.h).
#pragma once

#include <string>

#include "console/ui/rules/preferencesdlgrules.h"
#include "platform/wintypes.h"

class CServerVersionCheck {
 public:
  // The message for an empty server name (label 842, the application's name
  // as caption), for a version (label 844) and for a failure (label 843,
  // captioned "Harbix", error icon).
  static CDialogMessage EmptyServerMessage(WORD language, const std::string& applicationName);
  static CDialogMessage VersionMessage(WORD language, const std::string& applicationName, const std::string& version);
  static CDialogMessage FailureMessage(WORD language, const std::string& error);
};
