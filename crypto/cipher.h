// CCipher: the packet cipher of one SSH connection, selected by its SSH cipher
// number, holding the keys and chaining values of both directions (client to
// server for Cipher, server to client for UnCipher).
#pragma once

#include <string>

#include "crypto/aes.h"
#include "crypto/blowfish.h"
#include "crypto/tripledes.h"
#include "platform/wintypes.h"

enum : BYTE {
  CIPHER_NONE = 0,
  CIPHER_IDEA = 1,
  CIPHER_DES = 2,
  CIPHER_3DES = 3,
  CIPHER_RC4 = 5,
  CIPHER_BLOWFISH = 6,
  CIPHER_AES256_CBC = 9,
  CIPHER_AES192_CBC = 10,
  CIPHER_AES128_CBC = 11,
  CIPHER_AES256_CTR = 12,
  CIPHER_AES192_CTR = 13,
  CIPHER_AES128_CTR = 14,
  CIPHER_RIJNDAEL_CBC = 19,
  CIPHER_UNKNOWN = 99,
  CIPHER_NOT_SELECTED = 255,
};

// The number of a long cipher name (case ignored); 0 for any other name.
BYTE CipherNumberFromName(const std::string& name);
// The long name, or the short one when `shortName` is non-zero.
std::string CipherName(BYTE number, int shortName);

class CCipher {
 public:
  CCipher();
  virtual ~CCipher();

  // Forgets the cipher and every key; `version` (1 or 2) selects the SSH
  // version forms of triple DES and Blowfish.
  void Init(int version);
  void SetCipher(BYTE number) { m_cipher = number; }
  BYTE GetCipher() const { return m_cipher; }
  void SetReady() { m_ready = 1; }
  int IsReady() const { return m_ready; }

  // In place over whole cipher blocks. FALSE (and nothing changed) for a
  // cipher that has no such operation.
  BOOL Cipher(BYTE* data, int length);
  BOOL UnCipher(BYTE* data, int length);

  // The SSH-1 session key (32 bytes), for triple DES and Blowfish only.
  BOOL SetSessionKey(const BYTE* key);
  // The key of one direction: 24 bytes (triple DES), 16 (Blowfish), or the
  // AES cipher's key size.
  BOOL Setcskey(const BYTE* key);
  BOOL Setsckey(const BYTE* key);
  // The IV (initial counter for CTR) of one direction: 8 or 16 bytes.
  BOOL Setcsiv(const BYTE* iv);
  BOOL Setsciv(const BYTE* iv);

  int GetBlockSize();
  int GetKeyLen();

 private:
  BOOL NotExisting(const char* operation);
  int AesKeyBytes() const;
  bool IsAes() const;
  bool IsAesCtr() const;
  void Wipe();

  BlowfishContext m_bfEncrypt;
  BlowfishContext m_bfDecrypt;
  int m_bfVersion = 1;
  TripleDesKeySet m_desEncrypt;
  TripleDesKeySet m_desDecrypt;
  int m_desVersion = 1;
  int m_aesBlockSize = 16;
  int m_aesKeyBits = 256;
  CAesCipher m_aesCs;
  CAesCipher m_aesSc;
  BYTE m_cipher = CIPHER_NOT_SELECTED;
  int m_ready = 0;
};
