/*
 * Maps SSH cipher numbers to names and routes keying, encryption and decryption to triple DES,
 * Blowfish or AES according to m_cipher. Calls follow an order: Init clears state and picks the
 * protocol version, SetCipher picks the number, then come the keys, after them the IVs, and only
 * then Cipher and UnCipher. The two directions use separate contexts whose chaining values carry
 * over between calls, so data must pass through in stream order. A number with no branch in an
 * operation ends in NotExisting, which logs it and returns FALSE.
 */
#include "crypto/cipher.h"

#include <strings.h>

#include <cstring>

#include "crypto/keyblobdes.h"
#include "logging/logfactory.h"

namespace {

struct CipherRow {
  BYTE number;
  const char* longName;
  const char* shortName;
};

// A row gives a cipher a name, not an implementation: IDEA, DES and RC4 are listed, yet the
// CCipher operations refuse them. CIPHER_NOT_SELECTED has no row, so CipherName answers it with
// its fallback text.
constexpr CipherRow kCiphers[] = {
    {CIPHER_NONE, "No Cipher", "No Cipher"},
    {CIPHER_IDEA, "IDEA in CFB mode", "IDEA"},
    {CIPHER_DES, "DES in CBC mode", "DES"},
    {CIPHER_3DES, "Triple-DES in CBC mode", "3DES"},
    {CIPHER_RC4, "RC4", "RC4"},
    {CIPHER_BLOWFISH, "Blowfish", "Blowfish"},
    {CIPHER_AES256_CBC, "AES256-CBC (SSH V2 only)", "AES256-CBC"},
    {CIPHER_AES192_CBC, "AES192-CBC (SSH V2 only)", "AES192-CBC"},
    {CIPHER_AES128_CBC, "AES128-CBC (SSH V2 only)", "AES128-CBC"},
    {CIPHER_AES256_CTR, "AES256-CTR (SSH V2 only)", "AES256-CTR"},
    {CIPHER_AES192_CTR, "AES192-CTR (SSH V2 only)", "AES192-CTR"},
    {CIPHER_AES128_CTR, "AES128-CTR (SSH V2 only)", "AES128-CTR"},
    {CIPHER_RIJNDAEL_CBC, "rijndael-cbc@lysator.liu.se", "rijndael-cbc@lysator.liu.se"},
    {CIPHER_UNKNOWN, "Unknown", "Unknown"},
};

CLogger* Log() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.Cipher");
  return s_log;
}

DWORD Be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

// Writing through a volatile pointer obliges the compiler to carry out the stores, even when the
// memory is about to go away, as in the destructor.
void ZeroBytes(void* p, size_t n) {
  volatile BYTE* b = static_cast<volatile BYTE*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = 0;
}

}  // namespace

// Compares long names only: "aes256-cbc (ssh v2 only)" gives 9, but the short form "AES256-CBC"
// matches nothing and gives 0. A result of 0 therefore means either "No Cipher" or an unmatched
// name.
BYTE CipherNumberFromName(const std::string& name) {
  for (const auto& row : kCiphers) {
    if (strcasecmp(row.longName, name.c_str()) == 0) return row.number;
  }
  return CIPHER_NONE;
}

std::string CipherName(BYTE number, int shortName) {
  for (const auto& row : kCiphers) {
    if (row.number == number) return shortName ? row.shortName : row.longName;
  }
  return shortName ? "Unknown" : "Unknown cipher";
}

CCipher::CCipher() {
  std::memset(&m_bfEncrypt, 0, sizeof m_bfEncrypt);
  std::memset(&m_bfDecrypt, 0, sizeof m_bfDecrypt);
  m_aesBlockSize = 16;
  m_aesKeyBits = 256;
  Init(1);
}

CCipher::~CCipher() { Wipe(); }

void CCipher::Wipe() {
  ZeroBytes(&m_bfEncrypt, sizeof m_bfEncrypt);
  ZeroBytes(&m_bfDecrypt, sizeof m_bfDecrypt);
  ZeroBytes(&m_desEncrypt, sizeof m_desEncrypt);
  ZeroBytes(&m_desDecrypt, sizeof m_desDecrypt);
  ZeroBytes(&m_aesCs, sizeof m_aesCs);
  ZeroBytes(&m_aesSc, sizeof m_aesSc);
}

void CCipher::Init(int version) {
  Log();
  // Because the number is reset here, SetCipher has to follow Init; until then every keying or
  // crypting call fails.
  m_cipher = CIPHER_NOT_SELECTED;
  m_ready = 0;
  ZeroBytes(&m_bfEncrypt, sizeof m_bfEncrypt);
  ZeroBytes(&m_bfDecrypt, sizeof m_bfDecrypt);
  ZeroBytes(&m_desEncrypt, sizeof m_desEncrypt);
  ZeroBytes(&m_desDecrypt, sizeof m_desDecrypt);
  m_bfVersion = version;
  m_desVersion = version;
}

// Returns FALSE in every case, so that a caller can log and fail in one return statement.
BOOL CCipher::NotExisting(const char* operation) {
  CLogger* log = Log();
  if (log && log->IsEnabledFor(LOG_LEVEL_ERROR)) {
    log->ErrorFormat("%s not existing for cipher %s (%d)\n", operation, CipherName(m_cipher, 1).c_str(), int(m_cipher));
  }
  return FALSE;
}

bool CCipher::IsAes() const {
  // Relies on the numbers 9 to 14 being consecutive in the enum, CBC first and then CTR; 19 lies
  // apart and is tested by itself.
  return (m_cipher >= CIPHER_AES256_CBC && m_cipher <= CIPHER_AES128_CTR) || m_cipher == CIPHER_RIJNDAEL_CBC;
}

bool CCipher::IsAesCtr() const { return m_cipher >= CIPHER_AES256_CTR && m_cipher <= CIPHER_AES128_CTR; }

int CCipher::AesKeyBytes() const {
  switch (m_cipher) {
    case CIPHER_AES256_CBC:
    case CIPHER_AES256_CTR:
    case CIPHER_RIJNDAEL_CBC: return 32;
    case CIPHER_AES192_CBC:
    case CIPHER_AES192_CTR: return 24;
    // Covers the two 128-bit ciphers, but also any number that is not AES, so callers check IsAes
    // first.
    default: return 16;
  }
}

BOOL CCipher::Cipher(BYTE* data, int length) {
  if (m_cipher == CIPHER_3DES) {
    // Version 2 chains once around the whole encrypt-decrypt-encrypt step; any other version value
    // takes the three-pass SSH-1 form. Both ends must use the same form or the data will not
    // decrypt.
    if (m_desVersion == 2)
      TripleDesCbcEncrypt(m_desEncrypt, data, length);
    else
      TripleDesEncrypt3Pass(m_desEncrypt, data, length);
  } else if (m_cipher == CIPHER_BLOWFISH) {
    if (m_bfVersion == 2)
      BlowfishCbcEncryptMsb(m_bfEncrypt, data, length);
    else
      BlowfishCbcEncryptLsb(m_bfEncrypt, data, length);
  } else if (IsAesCtr()) {
    // CTR has to be tested before IsAes, which is also true for the CTR numbers and would send
    // them to CBC.
    m_aesCs.CtrCrypt(data, length);
  } else if (IsAes()) {
    m_aesCs.CbcEncrypt(data, length);
  } else {
    return NotExisting("CCipher::Cipher");
  }
  return TRUE;
}

BOOL CCipher::UnCipher(BYTE* data, int length) {
  if (m_cipher == CIPHER_3DES) {
    if (m_desVersion == 2)
      TripleDesCbcDecrypt(m_desDecrypt, data, length);
    else
      TripleDesDecrypt3Pass(m_desDecrypt, data, length);
  } else if (m_cipher == CIPHER_BLOWFISH) {
    if (m_bfVersion == 2)
      BlowfishCbcDecryptMsb(m_bfDecrypt, data, length);
    else
      BlowfishCbcDecryptLsb(m_bfDecrypt, data, length);
  } else if (IsAesCtr()) {
    // CTR decryption is the same operation as encryption, an XOR with the key stream, so only the
    // context differs from Cipher.
    m_aesSc.CtrCrypt(data, length);
  } else if (IsAes()) {
    m_aesSc.CbcDecrypt(data, length);
  } else {
    return NotExisting("CCipher::UnCipher");
  }
  return TRUE;
}

BOOL CCipher::SetSessionKey(const BYTE* key) {
  if (m_cipher == CIPHER_3DES) {
    TripleDesSetKey(m_desEncrypt, key);
    TripleDesSetKey(m_desDecrypt, key);
  } else if (m_cipher == CIPHER_BLOWFISH) {
    // Blowfish takes all 32 bytes of the session key here, against 16 in Setcskey and Setsckey.
    BlowfishSetKey(m_bfEncrypt, key, 32);
    m_bfEncrypt.iv[0] = m_bfEncrypt.iv[1] = 0;
    // Copied after the IV is cleared, so both directions start with the same key and a zero
    // chaining value.
    m_bfDecrypt = m_bfEncrypt;
  } else {
    return NotExisting("CCipher::SetSessionKey");
  }
  return TRUE;
}

BOOL CCipher::Setcskey(const BYTE* key) {
  if (m_cipher == CIPHER_3DES) {
    TripleDesSetKey(m_desEncrypt, key);
  } else if (m_cipher == CIPHER_BLOWFISH) {
    BlowfishSetKey(m_bfEncrypt, key, 16);
  } else if (IsAes()) {
    m_aesBlockSize = 16;
    // The size follows from m_cipher, so the cipher must be chosen before the key is set: number
    // 13 gives 24 bytes and 192 bits.
    m_aesKeyBits = AesKeyBytes() * 8;
    m_aesCs.SetKey(m_aesBlockSize, key, AesKeyBytes());
  } else {
    return NotExisting("CCipher::Setcskey");
  }
  return TRUE;
}

BOOL CCipher::Setsckey(const BYTE* key) {
  if (m_cipher == CIPHER_3DES) {
    TripleDesSetKey(m_desDecrypt, key);
  } else if (m_cipher == CIPHER_BLOWFISH) {
    BlowfishSetKey(m_bfDecrypt, key, 16);
  } else if (IsAes()) {
    m_aesBlockSize = 16;
    m_aesKeyBits = AesKeyBytes() * 8;
    m_aesSc.SetKey(m_aesBlockSize, key, AesKeyBytes());
  } else {
    return NotExisting("CCipher::Setsckey");
  }
  return TRUE;
}

BOOL CCipher::Setcsiv(const BYTE* iv) {
  if (m_cipher == CIPHER_3DES) {
    // The chaining value lives in k1 alone, where TripleDesCbcEncrypt loads it as two big-endian
    // words; the decrypting direction uses k1.decryptIv in the same way.
    m_desEncrypt.k1.encryptIv[0] = Be32(iv);
    m_desEncrypt.k1.encryptIv[1] = Be32(iv + 4);
  } else if (m_cipher == CIPHER_BLOWFISH) {
    m_bfEncrypt.iv[0] = Be32(iv);
    m_bfEncrypt.iv[1] = Be32(iv + 4);
  } else if (IsAes()) {
    std::memcpy(m_aesCs.Chaining(), iv, 16);
  } else {
    return NotExisting("CCipher::Setcsiv");
  }
  return TRUE;
}

BOOL CCipher::Setsciv(const BYTE* iv) {
  if (m_cipher == CIPHER_3DES) {
    m_desDecrypt.k1.decryptIv[0] = Be32(iv);
    m_desDecrypt.k1.decryptIv[1] = Be32(iv + 4);
  } else if (m_cipher == CIPHER_BLOWFISH) {
    m_bfDecrypt.iv[0] = Be32(iv);
    m_bfDecrypt.iv[1] = Be32(iv + 4);
  } else if (IsAes()) {
    std::memcpy(m_aesSc.Chaining(), iv, 16);
  } else {
    return NotExisting("CCipher::Setsciv");
  }
  return TRUE;
}

int CCipher::GetBlockSize() {
  if (m_cipher == CIPHER_3DES || m_cipher == CIPHER_BLOWFISH) return 8;
  if (IsAes()) return m_aesBlockSize;
  NotExisting("CCipher::GetBlockSize");
  // Zero means that no usable cipher is selected, so test it before dividing or rounding by the
  // block size.
  return 0;
}

int CCipher::GetKeyLen() {
  // Lengths are in bits. Triple DES counts 3 * 56 = 168 effective bits, although its key occupies
  // 24 bytes, because DES ignores one bit of every key byte.
  if (m_cipher == CIPHER_3DES) return 168;
  if (m_cipher == CIPHER_BLOWFISH) return 128;
  if (IsAes()) return m_aesKeyBits;
  NotExisting("CCipher::GetKeyLen");
  return 0;
}
