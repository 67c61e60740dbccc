// Helpers the console's modules share for texts and small files: Base64 and
// digests of texts, 8-bit Windows text and UTF-8, file-name and permission
// texts, line ends, host and port texts, the server address, and small files
// moved as Base64 text with an MD5 check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// Largest file ReadFileAsBase64 accepts.
inline constexpr DWORD kMaxBase64FileSize = 2048000;

// Base64 of the text's bytes followed by its terminating zero byte (so "abc"
// is encoded as the four bytes a, b, c, 0; the empty text gives "AA==").
std::string Base64EncodeText(const std::string& text);
// The decoded bytes cut at the first zero byte; an incomplete last group is
// not decoded.
std::string Base64DecodeText(const std::string& base64);
// MD5 hex digest of the Base64 text of the text's bytes (no terminating zero
// here), whatever the text's length.
std::string Base64Md5Hex(const std::string& text);

// 8-bit Windows text (code page 1252) to UTF-8 and back; what the code page
// cannot hold becomes '?', bytes with no character U+FFFD. A length of -1
// means up to the source's terminating zero. The Buffer forms return the
// number of bytes written.
int AnsiToUtf8Buffer(std::string& destination, const char* source, int length = -1);
std::string AnsiToUtf8(const std::string& text);
int Utf8ToAnsiBuffer(std::string& destination, const char* source, int length = -1);
std::string Utf8ToAnsi(const std::string& text);

// Every character other than a-z, A-Z, 0-9 and '-' becomes '_'; '.' stays
// when `allowDot`.
std::string SanitizeFileName(const std::string& text, BOOL allowDot);
// "-rwxr-x---" gives "750": the first character is ignored, any character
// other than '-' counts as set. A text of another length than 10 gives
// "0660".
std::string PermissionTextToOctal(const std::string& text);
// Lines split at '\n', one '\r' dropped at each line's end, empty lines left
// out, every remaining line followed by '\n'.
std::string NormalizeLineEnds(const std::string& text);
// "name-v3.2" gives 3 and 2; both 0 when the text has no second item starting
// with 'v' and digits.
void ParseVersionSuffix(const std::string& text, UINT* major, UINT* minor);
// 3 x level blanks (none for a negative level).
std::string IndentText(int level);
// With `doubleThem` every backslash doubled, otherwise every pair made one.
std::string DoubleBackslashes(const std::string& text, BOOL doubleThem);
// host[:port] split at the last ':'; the port is the default without one.
void SplitHostPort(const std::string& text, const std::string& defaultPort, std::string& host,
                   std::string& port);
// Dotted text of an IPv4 address in network byte order; with `swap` the
// value is first turned from host to network byte order.
std::string IPv4ToText(std::uint32_t address, BOOL swap);

// The server connection's scheme, host and port, set by the server client
// when the server address is configured; empty at start.
void SetServerAddressParts(const std::string& scheme, const std::string& host, const std::string& port);
// "<scheme>://<host>:<port>".
std::string GetServerUrl();

// Copies every file of `sourceFolder` matching `pattern` (Windows wildcard
// rules) into `destinationFolder` under its own name, overwriting; folders
// (and "." and "..") are skipped. `names`, when given, receives the name of
// every file tried. A listing failure replaces `errorText` ("Unable to open
// '<folder>/<pattern>' (<error>)"); each failed copy appends "Unable to copy
// '<source>' to '<destination>' (<error>)\n". TRUE when every copy succeeded.
BOOL CopyFolderFiles(const std::string& destinationFolder, const std::string& sourceFolder,
                     const std::string& pattern, std::string* errorText,
                     std::vector<std::string>* names = nullptr);
// Decodes the Base64 text and checks the MD5 of the bytes against the
// expected hex digest (case not counting) before anything is written; the
// file is then replaced through a private temporary file in the same folder.
// A mismatch or a failed write leaves the previous file untouched and gives
// FALSE with a text. An empty Base64 text writes nothing and gives TRUE.
BOOL WriteFileFromBase64(const std::string& path, const std::string& base64, const std::string& md5Hex,
                         std::string* errorText);
// Reads a file of at most 2,048,000 bytes: its Base64 text and MD5 hex digest.
BOOL ReadFileAsBase64(const std::string& path, std::string& base64, std::string& md5Hex,
                      std::string* errorText);
