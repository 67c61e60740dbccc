// The small decoders of stored and received values: Base64 (the lenient
// group decoder and its conveniences, the console's zero-terminated text
// form), the stored-value forms (32-hex-digit password, "{CRYPTED_VALUE}",
// the string cipher), the version suffix of a terminal's OS text, and the
// permission text. Encoded forms of clear texts must decode back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commonlib/base/base64.h"
#include "commonlib/base64text.h"
#include "commonlib/textforms.h"
#include "crypto/storedvalue.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string cText = text.substr(0, text.find('\0'));

  // Base64.
  {
    std::vector<char> buffer(cText.begin(), cText.end());
    buffer.push_back('\0');
    std::vector<BYTE> out(3 * (cText.size() / 4) + 3);
    int tail = -1;
    const int n = Base64Decode(buffer.data(), out.data(), &tail);
    if (n < 0 || static_cast<size_t>(n) > 3 * (cText.size() / 4) || tail < 0 || tail > 3) std::abort();
    (void)Base64DecodeToBytes(text);
    (void)Base64DecodeText(text);
    const std::string encoded = Base64EncodeToString(data, static_cast<int>(size));
    const std::vector<BYTE> back = Base64DecodeToBytes(encoded);
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
    if (Base64DecodeText(Base64EncodeText(cText)) != cText) std::abort();
  }

  // Stored values.
  {
    std::string out, error;
    (void)DecodeHexPassword(text, out, &error);
    (void)DecodeHexPassword(text);
    std::string crypted;
    (void)DecodeCryptedValue(text, crypted, nullptr);
    (void)DecodeCryptedString(text);
    (void)IsCryptedValue(text);
    std::string clear;
    (void)DecryptString(text, clear);
    std::vector<char> raw(cText.size() / 2 + 1);
    (void)DecryptString(cText.c_str(), raw.data());

    if (cText.size() <= 16) {
      std::string hex;
      if (EncodeHexPassword(cText, hex, &error)) {
        std::string again;
        if (!DecodeHexPassword(hex, again, &error) || again != cText) std::abort();
      }
    }
    std::string encodedValue;
    EncodeCryptedValue(cText, encodedValue, nullptr);
    std::string decodedValue;
    if (DecodeCryptedValue(encodedValue, decodedValue, nullptr) != 1 || decodedValue != cText) std::abort();
    std::string cipherClear;
    if (!DecryptString(EncryptString(cText), cipherClear) || cipherClear != cText) std::abort();
  }

  // Version suffix and permission text.
  UINT major = 0, minor = 0;
  ParseVersionSuffix(text, &major, &minor);
  (void)PermissionTextToOctal(text);
  return 0;
}
