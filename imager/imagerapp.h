// The imagers' process frame without windows: program constants, the
// process-wide settings of the command line, the log file and the start lines.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr const char* kImagerProgramName = "PivodaImager";
constexpr const char* kImagerLiteProgramName = "PivodaImagerLite";
constexpr const char* kImagerVersion = "0.1.0011";
constexpr ULONGLONG kDefaultMaxCopySize = 2150400000ULL;

// Exit statuses of both programs.
constexpr int kImagerExitOk = 0;       // a normal end (Quit, close box, the other run's window brought forward)
constexpr int kImagerExitRefused = 1;  // a refused option, or the Lite's image without its manifest

// Set by the command line during start-up, read by the other parts.
extern ULONGLONG MaxCopySize;
extern bool g_bNoIsoExtract;
extern std::string g_strExportDir;

// Build date and time, as "Mar  8 2021" and "18:37:46".
const char* ImagerBuildDate();
const char* ImagerBuildTime();

// The TEMP folder: the TEMP variable, or the private per-user default
// ${XDG_CACHE_HOME:-~/.cache}/harbix/temp when it is not set.
std::string ImagerTempFolder();
// The imagers' work folder, "Pivoda" inside TEMP.
std::string ImagerWorkFolder();

// Makes sure `folder` is private to the user: created 0700 when missing (its
// parents too), then checked to be a real folder (not a symbolic link) owned
// by the user that no one else may write (group and others' rights removed).
// With `create` false a missing folder fails without being created.
bool EnsurePrivateFolder(const std::string& folder, bool create, std::string* errorText);

// Reads the options (the arguments after the program name; case does not
// matter) into the settings above; `-v` raises "DISK" and "MAIN" to 60. FALSE
// on a missing option value or a `-m` value that is not a byte count (decimal
// digits; 0 removes the cap), with the message box text in `messageText`.
bool ParseImagerCommandLine(const std::vector<std::string>& args, bool liteEdition, std::string* messageText);

// Start-up without windows: makes the work folder (0700, checked), opens the
// edition's log file there, logs the command line, parses its options, gives
// "DISK" and "DRIVE" the log file with echo, and writes the start lines.
// `argv` is the program's whole argument vector, the program name first, as
// main receives it. FALSE on a refused option (the caller shows
// `messageText` captioned "PivodaImager" and ends).
bool ImagerStartup(const char* programName, const std::vector<std::string>& argv, std::string* messageText);
