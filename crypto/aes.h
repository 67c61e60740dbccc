// Rijndael (FIPS 197) with 16-, 24- and 32-byte keys and blocks, table-driven,
// with CBC and CTR over buffers and the one-shot functions of the fixed uses.
#pragma once

#include "platform/wintypes.h"

class CAesCipher {
 public:
  using BlockFunction = void (*)(const CAesCipher& cipher, DWORD* words);

  // Block and key sizes are 16, 24 or 32 bytes. The chaining region is not
  // touched. Returns false (and changes nothing) for any other size.
  bool SetKey(int blockSize, const BYTE* key, int keySize);
  // One block of Nb words (big-endian readings of the block's bytes), in place.
  void EncryptBlock(DWORD* words) const { m_encrypt(*this, words); }
  void DecryptBlock(DWORD* words) const { m_decrypt(*this, words); }
  // CBC in place over whole blocks (a trailing partial block is left as it
  // is); the last cipher block becomes the chaining value.
  void CbcEncrypt(BYTE* data, int length);
  void CbcDecrypt(BYTE* data, int length);
  // CTR in place (same call both ways); the counter is the first block of the
  // chaining region, big-endian, and advances once per (partial) block.
  void CtrCrypt(BYTE* data, int length);

  // The chaining region: the IV for CBC, the counter for CTR.
  BYTE* Chaining() { return m_chaining; }
  int BlockWords() const { return m_nb; }
  int Rounds() const { return m_nr; }

  DWORD m_encKeys[120] = {};
  DWORD m_decKeys[120] = {};

 private:
  BlockFunction m_encrypt = nullptr;
  BlockFunction m_decrypt = nullptr;
  BYTE m_chaining[32] = {};
  int m_nb = 0;
  int m_nr = 0;
};

// One-shot AES-CBC in place with a zero IV (the crypted-value form and the
// key-file reader).
void Aes256CbcDecryptZeroIv(const BYTE key[32], BYTE* data, int length);
void Aes256CbcEncryptZeroIv(const BYTE key[32], BYTE* data, int length);
// One-shot AES-128-CBC decryption in place with the given IV.
void Aes128CbcDecrypt(const BYTE key[16], const BYTE iv[16], BYTE* data, int length);
