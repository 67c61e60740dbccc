// The two text forms of a configuration tree that terminals and template
// folders exchange: the TCL-like form of "namespace eval" blocks and
// "variable" lines, and the JSON form (one object member per node).
//
// Text inside the console is UTF-8. A file with the utf8 flag off is in the
// 8-bit Windows code page (CP1252) that older-generation terminals use: it
// is converted at the file boundary.
//
// The TCL form escapes nothing, so the TCL writer refuses, with an error
// naming the variable or namespace, a name holding a character names may
// not hold and any value its own reader would read back differently (a
// value holding " #", a brace, a quote, a tab or a line break in the wrong
// place): nothing leaves the console changed on its way to a terminal. The
// form lays out each namespace's variables ahead of its nested namespaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/model/configtree.h"

// The value as a TCL value word: "{}" when empty, in braces when it holds a
// blank, else unchanged.
std::string GetTCLValueText(std::string_view value);

// The tree as the TCL form lays it out: in every node, the non-namespace
// children in their order ahead of the namespaces in theirs.
CConfigTreeItem TCLLayoutOrder(const CConfigTreeItem& tree);

// Writers. On failure they return the empty text and set *err (err may be
// null). `dateText` replaces the current local time in the header when
// given ("%04d/%02d/%02d %02d:%02d:%02d").
std::string WriteTCLConfiguration(std::string* err, const CConfigTreeItem& tree, const char* lineEnd,
                                  const char* dateText = nullptr);
std::string GetTCLConfigurationText(std::string* err, const CConfigTreeItem& tree);
std::string WriteJSONConfiguration(std::string* err, const CConfigTreeItem& tree, const char* lineEnd);
std::string GetJSONConfigurationText(std::string* err, const CConfigTreeItem& tree);

// Writes the form with LF line ends; the file is replaced only once the new
// text is completely written. 1 on success, 0 with *err set.
int SaveConfigTreeTCL(std::string* err, const CConfigTreeItem& tree, const std::string& path, int utf8,
                      const char* dateText = nullptr);
// With `finalLineEnd` the text ends in a line end (as the file it was read
// from did); cJSON's text ends at the closing brace.
int SaveConfigTreeJSON(std::string* err, const CConfigTreeItem& tree, const std::string& path, int utf8,
                       bool finalLineEnd = false);

// A flat listing of the node's descendants, one CR LF line each, indented
// by depth tabs.
std::string FormatConfigFlat(const CConfigTreeItem& node, int depth = 0);

// Readers: append what the text describes to tree; 1 on success, 0 with
// *err set (nodes read before the error stay in the tree).
int ParseTCLConfiguration(std::string* err, CConfigTreeItem& tree, std::string_view text);
// Text that is not empty and does not begin with '{' gives 0 and leaves
// *err untouched.
int ParseJSONConfiguration(std::string* err, CConfigTreeItem& tree, std::string_view text);
int SetConfigTreeFromTCL(std::string* err, CConfigTreeItem& tree, std::string_view text);
int SetConfigTreeFromJSON(std::string* err, CConfigTreeItem& tree, std::string_view text);
// The file loaders read at most kConfigFileMaxSize bytes: a larger file is
// no configuration (a terminal's is some tens of KB) and is refused before
// it is read (ConfigFileSizeFits).
inline constexpr std::size_t kConfigFileMaxSize = 16u * 1024u * 1024u;
// False when the file is larger than kConfigFileMaxSize, with the text
// "configuration file '%s' is larger than 16 MB" in *err.
bool ConfigFileSizeFits(const std::string& path, std::string* err);
int LoadConfigFileTCL(std::string* err, CConfigTreeItem& tree, const std::string& path, int utf8);
int LoadConfigFileJSON(std::string* err, CConfigTreeItem& tree, const std::string& path, int utf8);
// JSON first, TCL when that fails; *err is meaningful only when 0 returns.
int LoadConfigFile(std::string* err, CConfigTreeItem& tree, const std::string& path, int utf8);
