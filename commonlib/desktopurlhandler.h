// The desktop's side of a URL protocol handler: a desktop entry
// "${XDG_DATA_HOME:-~/.local/share}/applications/<program>-<scheme>-handler.desktop"
// that starts the program with the URL, made the default of
// "x-scheme-handler/<scheme>" with xdg-mime (Debian package xdg-utils).
// The default it replaces is kept in the entry and put back on removal.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// The file name of the desktop entry (no folder).
std::string DesktopUrlHandlerFileName(const std::string& programPath, const std::string& scheme);
// The folder of the user's desktop entries.
std::string DesktopApplicationsFolder();
// The "Exec" line's value: the program and the arguments (a command line,
// split with the Windows rules) quoted for a desktop entry, then
// "-@:%u" for the URL.
std::string DesktopUrlHandlerExec(const std::string& programPath, const std::string& arguments);
// A scheme as RFC 3986 allows it (a letter, then letters, digits, + - .).
bool IsValidUrlScheme(const std::string& scheme);

// Writes the entry and makes it the scheme's default; FALSE with a text.
BOOL InstallDesktopUrlHandler(const std::string& scheme, const std::string& programPath, const std::string& arguments,
                              std::string& errorText);
// Removes the entry and its default (putting back the default it
// replaced); TRUE when there was nothing to remove.
BOOL RemoveDesktopUrlHandler(const std::string& scheme, const std::string& programPath, std::string& errorText);
// "xdg-mime query default x-scheme-handler/<scheme>" ("" when none).
BOOL QueryDesktopUrlHandler(const std::string& scheme, std::string& desktopFile, std::string& errorText);
