/*
 * Provides triple DES with a single CBC chain for SSH-2 and one-call helpers that encrypt or
 * decrypt key blobs. The two CBC functions work on a caller's key set and carry its chaining value
 * onward, whereas the blob helpers build a set on the stack for one call and clear it on return.
 */
#include "crypto/keyblobdes.h"

#include <cstring>

namespace {

DWORD Be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }
void PutBe32(BYTE* p, DWORD v) {
  p[0] = BYTE(v >> 24);
  p[1] = BYTE(v >> 16);
  p[2] = BYTE(v >> 8);
  p[3] = BYTE(v);
}

// SSH-1 blobs use two-key triple DES: bytes 0 to 7 serve as first and third key, bytes 8 to 15 as
// the second.
void Ssh1Set(TripleDesKeySet& set, const BYTE key[16]) {
  BYTE full[24];
  std::memcpy(full, key, 16);
  std::memcpy(full + 16, key, 8);
  TripleDesSetKey(set, full);
  std::memset(full, 0, sizeof full);
}

// Clears the schedules of a set on the stack when it goes.
struct ScopedSet {
  TripleDesKeySet set;
  // Runs on every way out of a helper; volatile keeps the compiler from dropping the writes to a
  // dying object.
  ~ScopedSet() {
    volatile BYTE* p = reinterpret_cast<volatile BYTE*>(&set);
    for (size_t i = 0; i < sizeof set; ++i) p[i] = 0;
  }
};

}  // namespace

// The chain is held in k1 alone; the IVs of k2 and k3 play no part. Fewer than eight trailing
// bytes stay unencrypted.
void TripleDesCbcEncrypt(TripleDesKeySet& set, BYTE* data, int length) {
  BYTE chain[8];
  PutBe32(chain, set.k1.encryptIv[0]);
  PutBe32(chain + 4, set.k1.encryptIv[1]);
  for (int i = 0; i + 8 <= length; i += 8) {
    BYTE* block = data + i;
    for (int j = 0; j < 8; ++j) block[j] ^= chain[j];
    DesEncryptBlock(set.k1, block, block);
    DesDecryptBlock(set.k2, block, block);
    DesEncryptBlock(set.k3, block, block);
    std::memcpy(chain, block, 8);
  }
  set.k1.encryptIv[0] = Be32(chain);
  set.k1.encryptIv[1] = Be32(chain + 4);
}

void TripleDesCbcDecrypt(TripleDesKeySet& set, BYTE* data, int length) {
  BYTE chain[8];
  PutBe32(chain, set.k1.decryptIv[0]);
  PutBe32(chain + 4, set.k1.decryptIv[1]);
  for (int i = 0; i + 8 <= length; i += 8) {
    BYTE* block = data + i;
    BYTE cipher[8];
    std::memcpy(cipher, block, 8);
    // Undoes encryption from the outside in, so the third key comes first and the middle step
    // encrypts.
    DesDecryptBlock(set.k3, block, block);
    DesEncryptBlock(set.k2, block, block);
    DesDecryptBlock(set.k1, block, block);
    for (int j = 0; j < 8; ++j) block[j] ^= chain[j];
    std::memcpy(chain, cipher, 8);
  }
  set.k1.decryptIv[0] = Be32(chain);
  set.k1.decryptIv[1] = Be32(chain + 4);
}

// Takes no IV: the passes start from the chaining values of the freshly keyed set.
void TripleDesDecryptKeyBlobSSH1(const BYTE key[16], BYTE* data, int length) {
  ScopedSet s;
  Ssh1Set(s.set, key);
  TripleDesDecrypt3Pass(s.set, data, length);
}

void TripleDesEncryptKeyBlobSSH1(const BYTE key[16], BYTE* data, int length) {
  ScopedSet s;
  Ssh1Set(s.set, key);
  TripleDesEncrypt3Pass(s.set, data, length);
}

void TripleDesDecryptKeyBlob(const BYTE key[24], const BYTE iv[8], BYTE* data, int length) {
  ScopedSet s;
  TripleDesSetKey(s.set, key);
  // The IV goes where TripleDesCbcDecrypt looks for it. As the set is local, no chaining reaches
  // the next call, and each blob needs its own IV passed in.
  s.set.k1.decryptIv[0] = Be32(iv);
  s.set.k1.decryptIv[1] = Be32(iv + 4);
  TripleDesCbcDecrypt(s.set, data, length);
}

void TripleDesEncryptKeyBlob(const BYTE key[24], const BYTE iv[8], BYTE* data, int length) {
  ScopedSet s;
  TripleDesSetKey(s.set, key);
  s.set.k1.encryptIv[0] = Be32(iv);
  s.set.k1.encryptIv[1] = Be32(iv + 4);
  TripleDesCbcEncrypt(s.set, data, length);
}
