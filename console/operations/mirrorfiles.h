// The local mirror of terminal files, and reading a local text file into
// lines.
//
// Mirror files live in the terminal's local "config" folder under the
// terminal path with every '/' written '~' (see console/model/termworkdirs.h);
// a mirror file is replaced only once its new content is completely written.
#pragma once

#include <string>

#include "commonlib/stringlist.h"

class CConfigurationTerminal;
class COperationContext;

// Writes the lines (each followed by CR LF) to the mirror file of the
// terminal path; the local path, or "" when the file could not be written
// (or the terminal path cannot be mirrored).
std::string& WriteMirrorFileLines(const CConfigurationTerminal& terminal, std::string& localPath,
                                  const std::string& terminalPath, const CStringArray& lines);
// Writes the text's bytes unchanged to the mirror file.
bool WriteMirrorFileText(const CConfigurationTerminal& terminal, const std::string& terminalPath,
                         const std::string& text);

// Empties the list and appends the file's lines (LF cut, CR dropped, at most
// 4,999 characters a line). A file that does not open: label 33 ("Unable to
// open file '%s' (%s)") shown with the caption of label 120 in the host's
// message box (the error log without a host), and false.
bool LoadTextFileLines(const std::string& path, CStringArray& lines, const COperationContext* context = nullptr);
