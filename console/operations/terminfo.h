// Terminal information gathering: one shell command that prints the kernel
// release, host name, uptime and a series of keyed lines and marker blocks,
// and the parse of its answer into the terminal object (model and system
// version, MAC check, netmask, disk usage, running programs, displays...).
#pragma once

#include <string>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;
class COperationContext;
struct CTimeZonesArray;

// False for an empty text and for the placeholders "To be filled by O.E.M."
// and "OEM_Serial" (any case).
bool IsValidSerialNumber(const std::string& text);
// Every one of `bits` is set in the model's capability column.
bool TerminalModelHasFlags(DWORD modelId, DWORD bits);
// The terminal's OS is major.minor or later.
bool IsOSVersionAtLeast(const CConfigurationTerminal& terminal, int major, int minor);
// Sets model id and OS major (minor 0) from a kernel release such as
// "4.19.0-lrp5001.4-amd64"; false with the error text and nothing changed
// when the release is malformed or names an unknown model.
bool SetTypeFromUname(CConfigurationTerminal& terminal, const std::string& kernel, std::string* errorText);

// The information command for this terminal as it stands (the resolution,
// xrandr and display-name parts depend on its current model and version).
// `scriptTransport` doubles the '%' that passes through a command script.
std::string BuildTerminalInfoCommand(const CConfigurationTerminal& terminal, bool scriptTransport);

// Applies the information command's answer to the terminal. 1 on success; 0
// with the error text (MAC mismatch: the mismatch flag set and nothing else
// written; unknown model: the other fields written). The two flags are only
// ever set to 1: the time-zone list and the Java site exceptions exist.
// Each line is read without its line end.
unsigned ParseTerminalInfos(CConfigurationTerminal& terminal, const CStringArray& lines, std::string* errorText,
                            int* timeZonesAvailable, int* siteExceptionsAvailable);

// Runs the command on the terminal and parses its answer (a virtual terminal
// runs nothing: its generic-OS flag follows its OS major). Blocks the
// calling thread; takes no operation slot of its own.
unsigned LoadTerminalInfos(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText,
                           int* timeZonesAvailable, int* siteExceptionsAvailable);

// Reads a time-zone listing: "--Region--" lines open a region, the lines
// after one are zone names (lines before the first region and lines shorter
// than two characters are skipped). 1 when read; 0 with the error text when
// the file cannot be opened.
int ReadTimeZonesFile(CTimeZonesArray& list, const std::string& localPath, std::string* errorText);
// Fetches the terminal's "/tmp/timezone.txt" into its mirror (or, with
// `localCopy`, reads "timezone.txt" of its local config folder) and reads it
// into the terminal's time-zone list. A file that cannot be fetched leaves
// the list as it was. Always 1.
int LoadTimeZones(COperationContext& context, CConfigurationTerminal& terminal, std::string* errorText, int localCopy);
