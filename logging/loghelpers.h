// Small free functions shared by the logging framework's factory,
// configuration, appenders and layouts.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// A local path taken apart. Splitting accepts '/' and '\\' as separators;
// the parts are written with '/'.
struct CLogPathParts {
  std::string fullPath;   // at most 259 characters
  std::string drive;      // "C:", "//server" or empty; at most 255
  std::string folder;     // up to and including the last separator; at most 255
  std::string name;       // file name without extension; at most 255
  std::string extension;  // without the leading '.'; at most 255
};

// Empties `text`, then appends the whole file (each 64 KiB chunk up to its
// first NUL byte). FALSE when the file cannot be opened for reading or is
// not a regular file (a folder, a pipe, a device).
BOOL ReadFileToString(const char* path, std::string& text);
// Fills drive, folder, name and extension; always TRUE.
BOOL SplitPath(const char* path, CLogPathParts& parts);
// Name = text before the first '.', extension = text after it.
void SetNameAndExtension(CLogPathParts& parts, const char* fileName);
// drive + folder + name, then "." and the extension when there is one.
std::string ComposePath(const CLogPathParts& parts);

// The variable's value, at most 1,999 characters; empty when not set.
std::string GetEnvironmentText(const char* variable);
// "<system text> [<code>]", or "[Unknown error code:<code>]".
std::string GetSystemErrorText(unsigned code);
std::string GetLastSystemErrorText();
// The program's folder (without trailing separator), empty when unknown.
std::string GetProgramFolder();
// The program's file name, "[NoModuleName]" when unknown.
std::string GetProgramFileName();
// "\r\n".
const char* GetLineEnd();
std::string FormatUnsigned(unsigned value);
std::string BoolToText(BOOL value);
// TRUE for "true" or "1" (case-insensitive), FALSE for anything else.
BOOL TextToBool(const char* text);
// Every character of `separators` separates; empty pieces are kept, so the
// result (the number of pieces appended) is the separator count plus one.
int SplitText(std::vector<std::string>& pieces, const std::string& text, const std::string& separators);

// Writes one message to the system log (syslog) under "<prefix>/<source>"
// or "<source>".
void WriteEventLogMessage(const char* source, const char* text, BOOL isError);
void SetEventLogSourcePrefix(const char* prefix);
void PrintDebugBanner();

// atoi as the C runtime reads it: leading blanks and a sign, digits up to the
// first other character, 0 when there is none. Never overflows.
long long LogAtoi(const char* text);
