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

// The folder of a terminal's Java key store: java/key_store holds a bare
// file name in it, the same when the configuration is read and when it is
// sent.
inline constexpr const char* JAVA_CERT_FOLDER = "/config/cert/java";
// "/config/cert/java/<name>" for a key store name (quotes around it
// removed) that is a bare file name making a plain terminal path; false,
// with the path empty, otherwise (a '/', "..", blanks, an empty name).
bool JavaKeyStoreTerminalPath(std::string_view name, std::string& path);
