// An image file the user chose for a terminal (a desktop background, a
// store logo): the checks that let its name become part of a terminal file
// name, and its copy into the terminal's local mirror. GUI-free.
#pragma once

#include <string>

#include "platform/wintypes.h"

// The folder a Windows terminal keeps its images in.
inline constexpr char kWindowsImageFolder[] = "%RUZIDUROVIDEZIVIZID_INSTALL_DIR%\\images";

// The chosen file's bare name and its extension (without the dot): false
// when the name is not a bare name (nor, for a Windows terminal, free of a
// drive or stream colon) or the extension is not 1 to 5 letters or digits.
// *name is set in both cases.
bool SplitImageFileName(const std::string& chosenPath, bool isLinux, std::string* name, std::string* extension);
// "Bad file format for file '<name>'" in the interface language.
std::string BadImageFileMessage(WORD language, const std::string& name);

// Whether the file holds an image of the kind its extension names, by the
// bytes it starts with: PNG, JPEG (jpg, jpeg, jpe), GIF, BMP, TIFF (tif,
// tiff), XPM or SVG. False, with the message to show, for another content,
// another extension, a folder or a file that cannot be read.
bool CheckImageFileKind(const std::string& path, std::string* message);

// Copies `source` to `target` through a partial file beside it, which
// replaces the former copy only once it is whole; false with the system's
// error text when the copy or the rename failed (the former copy is then
// untouched and no partial file stays).
bool CopyFileIntoMirror(const std::string& source, const std::string& target, std::string* systemError);
