// Base64 and digests of texts as the console and the fleet server exchange
// them.
#pragma once

#include <string>

// Base64 of the text's bytes followed by its terminating zero byte (so "abc"
// is encoded as the four bytes a, b, c, 0; the empty text gives "AA==").
std::string Base64EncodeText(const std::string& text);

// The decoded bytes cut at the first zero byte; an incomplete last group is
// not decoded.
std::string Base64DecodeText(const std::string& base64);

// MD5 hex digest of the Base64 text of the text's bytes (no terminating zero
// here), whatever the text's length.
std::string Base64Md5Hex(const std::string& text);
