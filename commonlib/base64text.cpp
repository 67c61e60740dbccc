/*
 * Converts texts to and from Base64 and computes the MD5 of the encoded form.
 */
#include "commonlib/base64text.h"

#include <vector>

#include "commonlib/base/base64.h"
#include "commonlib/base/md5.h"
#include "platform/wintypes.h"

std::string Base64EncodeText(const std::string& text) {
  return Base64EncodeToString(text.c_str(), static_cast<int>(text.size()) + 1);
}

std::string Base64DecodeText(const std::string& base64) {
  std::vector<BYTE> bytes = Base64DecodeToBytes(base64);
  std::string text(bytes.begin(), bytes.end());
  // Without a zero byte find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\0'));
}

std::string Base64Md5Hex(const std::string& text) {
  std::string encoded = Base64EncodeToString(text.data(), static_cast<int>(text.size()));
  std::string hex;
  // Hashes the Base64 characters, not the raw bytes: for "abc" the input is "YWJj".
  MD5HexOfString(encoded.c_str(), hex);
  return hex;
}
