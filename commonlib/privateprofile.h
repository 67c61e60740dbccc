// INI files read and written with the Windows private-profile rules:
// section and key names compare without regard to case and without their
// surrounding blanks; the first section and the first key of a name count;
// lines whose first non-blank character is ';' are comments; a value loses
// its surrounding blanks and one pair of enclosing quotes (' or "); a missing
// file, section or key gives the default with its trailing blanks removed.
//
// Files may be UTF-8 or the 8-bit Windows code page of older installations;
// a file is written back in the encoding it was read in. Writes replace the
// file as a whole (a crash never leaves it half written).
#pragma once

#include <string>

#include "platform/wintypes.h"

// Copies at most size - 1 characters and a terminator into buffer and
// returns the number of characters copied. With a null key: every key name
// of the section, with a null section: every section name, each ended by a
// zero and the list by a second zero (a list that does not fit is cut and
// size - 2 returned). GetLastError is 2 when the file, section or key is
// missing.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                               const char* path);

// Sets key = value in the section, adding the section (at the end) or the
// key (after the section's last line) when missing, and creating the file.
// A null value removes the key, a null key the whole section. FALSE with
// GetLastError on failure: 87 for a null section, a key holding '=' or a
// line break, a value or section holding a line break, or a section name
// holding ']'.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path);

// The same as strings: FALSE (value = default) when the value is missing.
BOOL GetPrivateProfileValue(const std::string& section, const std::string& key, std::string& value,
                            const std::string& path, const std::string& defaultValue = "");
