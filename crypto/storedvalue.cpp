/*
 * Turns clear text into three hex forms and back, with DES, AES-256 in CBC mode or three-pass
 * triple DES. An encoder copies the text into a zero-filled buffer of whole cipher blocks,
 * enciphers it in place and writes hex. A decoder runs the same steps backwards, and the
 * std::string versions cut the result at its first zero byte, so text after an embedded zero is
 * lost. Keys are fetched anew in each call unless the caller passes one. The std::string versions
 * assign `out` last, so a failure leaves it untouched.
 */
#include "crypto/storedvalue.h"

#include <cstring>
#include <vector>

#include "commonlib/base/bindata.h"
#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "crypto/aes.h"
#include "crypto/des.h"
#include "crypto/storedvaluekeys.h"
#include "crypto/tripledes.h"

const char* const kHexPasswordError = "[Error]";
const char* const kCryptedValuePrefix = "{CRYPTED_VALUE}";

namespace {

// Must equal the length of kCryptedValuePrefix, since the hex part is taken from this offset.
constexpr size_t kPrefixLength = 15;
constexpr size_t kHexPasswordMax = 16;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The clear text: the bytes up to the first zero byte, or all of them.
std::string UpToZero(const BYTE* data, size_t n) {
  if (n == 0) return std::string();
  const void* zero = std::memchr(data, 0, n);
  return std::string(reinterpret_cast<const char*>(data), zero ? size_t(static_cast<const BYTE*>(zero) - data) : n);
}

// A hex digit as the stored-value readers take it: '9' and below minus 48,
// anything else minus 55 (upper-case digits give their exact values).
int LenientDigit(char c) { return static_cast<signed char>(c) <= '9' ? c - 48 : c - 55; }

// The crypted-value reader: (16 * first + second) modulo 256.
BYTE CryptedValuePair(char high, char low) { return BYTE((LenientDigit(high) * 16 + LenientDigit(low)) & 0xff); }

// The string-cipher reader: the first value shifted into the high nibble, kept
// to 8 bits, OR the second value in 8 bits.
BYTE StringCipherPair(char high, char low) {
  // With upper-case digits this agrees with CryptedValuePair, but a lower-case low digit can part
  // them: for "2a", LenientDigit('a') is 42, so the OR gives 0x20 | 0x2A = 0x2A, while the sum
  // there gives 32 + 42 = 0x4A. Merging the two would change how such values decode.
  return BYTE(((LenientDigit(high) * 16) & 0xff) | (LenientDigit(low) & 0xff));
}

std::string UpperHex(const BYTE* data, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out(2 * n, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = kHex[data[i] >> 4];
    out[2 * i + 1] = kHex[data[i] & 15];
  }
  return out;
}

BOOL HexDesSchedule(DesKeySchedule& schedule, std::string* error) {
  std::vector<BYTE> key;
  if (!GetStoredValueKey(StoredValueKeyId::HexDes, key, error)) return FALSE;
  // No length check is needed: GetStoredValueKey yields 8 bytes for this id, replacing a
  // provider's key of another size by the default.
  schedule = DesSetKey(key.data(), KeyBitOrder::Vnc);
  return TRUE;
}

// The configured key of the crypted-value form when `key` is null.
const BYTE* CryptedValueKey(const BYTE* key, std::vector<BYTE>& configured, std::string* error) {
  // The configured key is returned as a pointer into `configured`, so the caller's vector has to
  // outlive its use.
  if (key) return key;
  if (!GetStoredValueKey(StoredValueKeyId::CryptedValue, configured, error)) return nullptr;
  return configured.data();
}

}  // namespace

// ---- Hex DES form ----

BOOL EncodeHexPassword(std::string_view text, std::string& out, std::string* error) {
  // The limit counts bytes, so UTF-8 text with multi-byte characters reaches it sooner. It also
  // keeps the copy below inside the 16-byte block.
  if (text.size() > kHexPasswordMax) {
    SetError(error, StrFormat("The value is %zu characters long; this stored form holds at most %zu characters",
                              text.size(), kHexPasswordMax));
    return FALSE;
  }
  BYTE block[16] = {};
  std::memcpy(block, text.data(), text.size());
  DesKeySchedule schedule;
  if (!HexDesSchedule(schedule, error)) return FALSE;
  DesEncryptBlock(schedule, block, block);
  DesEncryptBlock(schedule, block + 8, block + 8);
  out = cstr::MakeLower(UpperHex(block, 16));
  return TRUE;
}

std::string EncodeHexPassword(std::string_view text) {
  std::string out;
  // An empty result means failure only, because even an empty text encodes to 32 digits.
  if (!EncodeHexPassword(text, out, nullptr)) return std::string();
  return out;
}

BOOL DecodeHexPassword(std::string_view text, std::string& out, std::string* error) {
  if (text.size() != 32) {
    SetError(error, StrFormat("The stored value has %zu characters instead of 32 hex digits", text.size()));
    return FALSE;
  }
  BYTE block[16];
  for (size_t i = 0; i < 16; ++i) {
    // Unlike the lenient readers above, this form rejects a bad digit, and does so before `out` is
    // touched.
    int high = HexDigitValue(text[2 * i]), low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      SetError(error, "The stored value holds characters that are not hex digits");
      return FALSE;
    }
    block[i] = BYTE(high << 4 | low);
  }
  DesKeySchedule schedule;
  if (!HexDesSchedule(schedule, error)) return FALSE;
  DesDecryptBlock(schedule, block, block);
  DesDecryptBlock(schedule, block + 8, block + 8);
  out = UpToZero(block, 16);
  return TRUE;
}

std::string DecodeHexPassword(std::string_view text) {
  std::string out;
  if (!DecodeHexPassword(text, out, nullptr)) return kHexPasswordError;
  return out;
}

// ---- Crypted-value form ----

bool IsCryptedValue(std::string_view text) {
  return text.size() >= kPrefixLength && cstr::EqualsNoCase(text.substr(0, kPrefixLength), kCryptedValuePrefix);
}

BOOL EncodeCryptedValue(std::string_view text, std::string& out, const BYTE* key, std::string* error) {
  // Empty text stays empty, without prefix or key, so it succeeds even when the key cannot be
  // read.
  if (text.empty()) {
    out.clear();
    return TRUE;
  }
  std::vector<BYTE> configured;
  key = CryptedValueKey(key, configured, error);
  if (!key) return FALSE;
  // One byte beyond the text is reserved so that a zero byte ends it: 15 characters take 16 bytes,
  // 16 characters take 32 and so 64 hex digits.
  std::vector<BYTE> data(16 * ((text.size() + 1 + 15) / 16), 0);
  std::memcpy(data.data(), text.data(), text.size());
  Aes256CbcEncryptZeroIv(key, data.data(), int(data.size()));
  out = kCryptedValuePrefix + UpperHex(data.data(), data.size());
  return TRUE;
}

int DecodeCryptedValue(std::string_view text, std::string& out, const BYTE* key, std::string* error) {
  if (!IsCryptedValue(text)) {
    out = std::string(text);
    return 1;
  }
  std::string_view hex = text.substr(kPrefixLength);
  if (hex.size() % 16 != 0) {
    SetError(error, StrFormat("The stored value's hex part has %zu digits, not a multiple of 16", hex.size()));
    return 0;
  }
  std::vector<BYTE> configured;
  key = CryptedValueKey(key, configured, error);
  if (!key) return 0;
  std::vector<BYTE> data(hex.size() / 2);
  for (size_t i = 0; i < data.size(); ++i) data[i] = CryptedValuePair(hex[2 * i], hex[2 * i + 1]);
  // A hex part of an odd number of 16-digit groups ends in half a cipher block,
  // which no encoder writes: only the whole blocks are deciphered and kept.
  size_t whole = data.size() - data.size() % 16;
  // For example, 48 digits give 24 bytes; 16 are deciphered and the last 8 dropped.
  Aes256CbcDecryptZeroIv(key, data.data(), int(whole));
  out = UpToZero(data.data(), whole);
  return 1;
}

BOOL EncodeCryptedString(std::string_view text, std::string& out, std::string* error) {
  if (text.substr(0, kPrefixLength) == kCryptedValuePrefix) {
    out = std::string(text);
    return TRUE;
  }
  return EncodeCryptedValue(text, out, nullptr, error);
}

std::string EncodeCryptedString(std::string_view text) {
  std::string out;
  // Empty text also gives an empty result, so a caller who must tell failure apart needs the BOOL
  // version.
  if (!EncodeCryptedString(text, out, nullptr)) return std::string();
  return out;
}

BOOL DecodeCryptedString(std::string_view text, std::string& out, std::string* error) {
  return DecodeCryptedValue(text, out, nullptr, error) ? TRUE : FALSE;
}

std::string DecodeCryptedString(std::string_view text) {
  std::string out;
  if (!DecodeCryptedString(text, out, nullptr)) return std::string();
  return out;
}

// ---- String-cipher form ----

namespace {

// Works in place and expects `length` to be a multiple of 8; both callers see to that, the encoder
// by padding and the decoder by its check.
BOOL StringCipher(BYTE* data, int length, bool encrypt, std::string* error) {
  std::vector<BYTE> key;
  if (!GetStoredValueKey(StoredValueKeyId::StringCipher, key, error)) return FALSE;
  StringCipherContext context(key.data());
  if (encrypt)
    TripleDesEncrypt3Pass(context.encrypt, data, length);
  else
    TripleDesDecrypt3Pass(context.decrypt, data, length);
  return TRUE;
}

int DecryptInto(const char* hexText, char* out, std::string* error) {
  // Half the length is rounded down, so an odd last digit is ignored: 33 digits give n = 16 and
  // are accepted, while 20 digits give n = 10 and are refused.
  size_t n = std::strlen(hexText) / 2;
  if (n % 8 != 0) {
    SetError(error, StrFormat("The stored value has %zu hex digits, not a multiple of 16", 2 * n));
    return 0;
  }
  std::vector<BYTE> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = StringCipherPair(hexText[2 * i], hexText[2 * i + 1]);
  if (!StringCipher(data.data(), int(n), false, error)) return 0;
  if (n) std::memcpy(out, data.data(), n);
  return 1;
}

}  // namespace

int EncryptString(const char* text, char* out) {
  std::string hex;
  if (!EncryptString(std::string_view(text ? text : ""), hex, nullptr)) {
    *out = '\0';
    return 0;
  }
  std::memcpy(out, hex.c_str(), hex.size() + 1);
  return 1;
}

BOOL EncryptString(std::string_view text, std::string& out, std::string* error) {
  text = text.substr(0, text.find('\0'));
  // Leaves room for at least one zero byte: 7 characters fill 8 bytes and give 16 digits, 8
  // characters take 16 bytes and give 32.
  std::vector<BYTE> data(8 * ((text.size() + 1 + 7) / 8), 0);
  std::memcpy(data.data(), text.data(), text.size());
  if (!StringCipher(data.data(), int(data.size()), true, error)) return FALSE;
  out = UpperHex(data.data(), data.size());
  return TRUE;
}

std::string EncryptString(std::string_view text) {
  std::string out;
  if (!EncryptString(text, out, nullptr)) return std::string();
  return out;
}

int DecryptString(const char* hexText, char* out) { return DecryptInto(hexText, out, nullptr); }

BOOL DecryptString(std::string_view hexText, std::string& out, std::string* error) {
  // DecryptInto measures its input with strlen, hence the terminated copy. Cutting it at the first
  // zero keeps copy.size() / 2 equal to the byte count DecryptInto writes.
  std::string copy(hexText.substr(0, hexText.find('\0')));
  std::vector<char> clear(copy.size() / 2 + 1, '\0');
  if (!DecryptInto(copy.c_str(), clear.data(), error)) return FALSE;
  out = UpToZero(reinterpret_cast<const BYTE*>(clear.data()), copy.size() / 2);
  return TRUE;
}
