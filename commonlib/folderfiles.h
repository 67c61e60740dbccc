// Copying the files of a folder that match a pattern.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Copies every file of `sourceFolder` matching `pattern` (Windows wildcard
// rules) into `destinationFolder` under its own name, overwriting; folders
// (and "." and "..") are skipped. `names`, when given, receives the name of
// every file tried. A listing failure replaces `errorText` ("Unable to open
// '<folder>/<pattern>' (<error>)"); each failed copy appends "Unable to copy
// '<source>' to '<destination>' (<error>)\n". TRUE when every copy succeeded.
BOOL CopyFolderFiles(const std::string& destinationFolder, const std::string& sourceFolder, const std::string& pattern,
                     std::string* errorText, std::vector<std::string>* names = nullptr);
