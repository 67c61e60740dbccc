// Small files moved as Base64 text with an MD5 check.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Largest file ReadFileAsBase64 accepts.
inline constexpr DWORD kMaxBase64FileSize = 2048000;

// Decodes the Base64 text and checks the MD5 of the bytes against the
// expected hex digest (case not counting) before anything is written; the
// file is then replaced through a private temporary file in the same folder.
// A mismatch or a failed write leaves the previous file untouched and gives
// FALSE with a text. An empty Base64 text writes nothing and gives TRUE.
BOOL WriteFileFromBase64(const std::string& path, const std::string& base64, const std::string& md5Hex,
                         std::string* errorText);

// Reads a file of at most 2,048,000 bytes: its Base64 text and MD5 hex digest.
BOOL ReadFileAsBase64(const std::string& path, std::string& base64, std::string& md5Hex, std::string* errorText);
