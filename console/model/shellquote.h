// Values that go into shell commands run as root on a terminal.
//
// A value that may legitimately hold any text is quoted for the shell; a
// value of a known kind (a terminal path, a file mode, an account name, a
// package name) is checked against what it can be and refused otherwise, so
// the command that carries it stays the plain command the terminal expects.
#pragma once

#include <string>
#include <string_view>

// Every "'" of the text written as '"'"' (for a text that the caller puts
// between single quotes).
std::string QuoteForShell(std::string_view text);
// The text as one single-quoted shell word: "'" + QuoteForShell(text) + "'".
std::string ShellQuote(std::string_view text);

// An absolute terminal path made only of [A-Za-z0-9._/+-], without a ".."
// component (so "/config/cert/vpn" passes, "/config/../etc" and "/a b" fail).
bool IsSafeTerminalPath(std::string_view path);
// A file mode of three or four octal digits ("755", "0644").
bool IsSafeFileMode(std::string_view mode);
// A user or group name: [a-z_][a-z0-9_-]*.
bool IsSafeAccountName(std::string_view name);
// A name that stands for one file inside a folder: not empty, not "." or
// "..", without a separator or a NUL.
bool IsBareFileName(std::string_view name);
// A package name: one or more of [A-Za-z0-9._+-], neither "." nor "..".
bool IsSafePackageName(std::string_view name);
