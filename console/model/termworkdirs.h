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

// The folder of a terminal's Java key store. java/key_store names a file of
// that folder, in one of two forms that the read, the send, the template
// and the Security page all accept: the terminal's own form, the full path
// "/config/cert/java/<name>" (what the Security page writes), or the bare
// "<name>" that configurations stored by earlier consoles may hold.
inline constexpr const char* JAVA_CERT_FOLDER = "/config/cert/java";
// The key store written by the Security page.
inline constexpr const char* JAVA_KEY_STORE_PATH = "/config/cert/java/trusted.certs";
// "/config/cert/java/<name>" for a key store value (quotes around it
// removed) of either form whose name is a bare file name making a plain
// terminal path; false, with the path empty, otherwise (another folder, a
// further '/', "..", blanks, an empty name).
bool JavaKeyStoreTerminalPath(std::string_view name, std::string& path);

// The terminal path of a Citrix certificate of a kind ("cacerts" or
// "intcerts"): "/config/cert/<kind>/<name>" on terminals that keep a folder
// per kind (`perKindFolders`), "/config/<name>" on the others. False, with
// the path empty, when the name or the kind is not a bare file name or the
// path is not a plain terminal path (it becomes a word of root commands).
bool CertificateTerminalPath(std::string_view name, std::string_view kind, bool perKindFolders, std::string& path);
