// The local mirror names of terminal files.
#pragma once

#include <string>
#include <string_view>

// The mirror file name of a terminal path: every '/' written '~'
// ("/config/configuration" gives "~config~configuration"). False when the
// result could not be a plain file name of the mirror folder: empty, "." or
// "..", or holding a '\\' or a NUL.
bool MirrorFileName(std::string_view terminalPath, std::string& name);
// The terminal path of a mirror file name: every '~' written '/'.
std::string TerminalPathFromLocalName(std::string_view localName);
