// Console helpers that read the console's settings.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Reads "<name>.log4cpp.xml" into `text`: first from the folder named by
// USERPROFILE, then from the installation folder (the per-machine setting
// "InstallDir"). FALSE, with `text` empty, when neither can be read. A
// missing USERPROFILE skips the first place (a bare name would be read from
// the current folder).
BOOL ReadLogConfigText(const char* name, std::string& text);
