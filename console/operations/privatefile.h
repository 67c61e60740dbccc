// A whole text written into a file only the console's user may read.
#pragma once

#include <string>

// Writes `text` into `path` (mode 0600, never through a link): a fresh file
// when `exclusive` (an existing one is an error), else truncated. False with
// the system's text in `error`.
bool WritePrivateFile(const std::string& path, const std::string& text, bool exclusive, std::string& error);
