/*
 * Encrypts and decrypts 8-byte blocks with Blowfish, alone or chained as CBC in place.
 * BlowfishSetKey must fill a context's tables before any block is processed, and the caller
 * supplies the chaining value. The CBC loops are written once and take the byte order as a pair of
 * load and store functions. Each call leaves its last cipher block in the context, so a stream can
 * continue over several calls.
 */
#include "crypto/blowfish.h"

#include <cstring>

namespace {

// The additions wrap modulo 2^32, as the cipher requires.
inline DWORD F(const BlowfishContext& c, DWORD x) {
  return ((c.S[0][x >> 24] + c.S[1][(x >> 16) & 0xff]) ^ c.S[2][(x >> 8) & 0xff]) + c.S[3][x & 0xff];
}

// The casts come before the shifts because a BYTE would be promoted to int, where a high byte
// shifted by 24 reaches the sign bit.
inline DWORD GetMsb(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }
inline void PutMsb(BYTE* p, DWORD v) {
  p[0] = BYTE(v >> 24);
  p[1] = BYTE(v >> 16);
  p[2] = BYTE(v >> 8);
  p[3] = BYTE(v);
}
inline DWORD GetLsb(const BYTE* p) { return DWORD(p[3]) << 24 | DWORD(p[2]) << 16 | DWORD(p[1]) << 8 | p[0]; }
inline void PutLsb(BYTE* p, DWORD v) {
  p[3] = BYTE(v >> 24);
  p[2] = BYTE(v >> 16);
  p[1] = BYTE(v >> 8);
  p[0] = BYTE(v);
}

template <DWORD (*Get)(const BYTE*), void (*Put)(BYTE*, DWORD)>
void CbcEncrypt(BlowfishContext& c, BYTE* data, int length) {
  for (int i = 0; i + 8 <= length; i += 8) {
    DWORD l = Get(data + i) ^ c.iv[0];
    DWORD r = Get(data + i + 4) ^ c.iv[1];
    BlowfishEncryptBlock(c, l, r);
    Put(data + i, l);
    Put(data + i + 4, r);
    c.iv[0] = l;
    c.iv[1] = r;
  }
}

template <DWORD (*Get)(const BYTE*), void (*Put)(BYTE*, DWORD)>
void CbcDecrypt(BlowfishContext& c, BYTE* data, int length) {
  for (int i = 0; i + 8 <= length; i += 8) {
    const DWORD cl = Get(data + i);
    const DWORD cr = Get(data + i + 4);
    // The cipher halves are kept apart because Put overwrites them in place, and the next block
    // needs them for chaining.
    DWORD l = cl;
    DWORD r = cr;
    BlowfishDecryptBlock(c, l, r);
    Put(data + i, l ^ c.iv[0]);
    Put(data + i + 4, r ^ c.iv[1]);
    c.iv[0] = cl;
    c.iv[1] = cr;
  }
}

}  // namespace

void BlowfishEncryptBlock(const BlowfishContext& c, DWORD& left, DWORD& right) {
  DWORD l = left;
  DWORD r = right;
  // Each pass does two rounds with the halves in alternating roles, so no swap is needed until the
  // crossed assignment at the end.
  for (int i = 0; i < 16; i += 2) {
    l ^= c.P[i];
    r ^= F(c, l);
    r ^= c.P[i + 1];
    l ^= F(c, r);
  }
  left = r ^ c.P[17];
  right = l ^ c.P[16];
}

void BlowfishDecryptBlock(const BlowfishContext& c, DWORD& left, DWORD& right) {
  DWORD l = left;
  DWORD r = right;
  for (int i = 17; i > 1; i -= 2) {
    l ^= c.P[i];
    r ^= F(c, l);
    r ^= c.P[i - 1];
    l ^= F(c, r);
  }
  left = r ^ c.P[0];
  right = l ^ c.P[1];
}

void BlowfishSetKey(BlowfishContext& c, const BYTE* key, int length) {
  std::memcpy(c.P, kBlowfishInitialP, sizeof c.P);
  std::memcpy(c.S, kBlowfishInitialS, sizeof c.S);
  // Skips the key mixing for an empty key, which would otherwise mean a modulo by zero. With 5 key
  // bytes, P[0] takes bytes 0 to 3 and P[1] takes 4, 0, 1, 2.
  if (length > 0) {
    int k = 0;
    for (int i = 0; i < 18; ++i) {
      DWORD word = 0;
      for (int j = 0; j < 4; ++j) {
        word = word << 8 | key[k];
        k = (k + 1) % length;
      }
      c.P[i] ^= word;
    }
  }
  // Each output is the next input and the tables change along the way, so the order P, then S,
  // must stay.
  DWORD l = 0;
  DWORD r = 0;
  for (int i = 0; i < 18; i += 2) {
    BlowfishEncryptBlock(c, l, r);
    c.P[i] = l;
    c.P[i + 1] = r;
  }
  for (auto& box : c.S) {
    for (int i = 0; i < 256; i += 2) {
      BlowfishEncryptBlock(c, l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void BlowfishCbcEncryptMsb(BlowfishContext& c, BYTE* data, int length) { CbcEncrypt<GetMsb, PutMsb>(c, data, length); }
void BlowfishCbcDecryptMsb(BlowfishContext& c, BYTE* data, int length) { CbcDecrypt<GetMsb, PutMsb>(c, data, length); }
void BlowfishCbcEncryptLsb(BlowfishContext& c, BYTE* data, int length) { CbcEncrypt<GetLsb, PutLsb>(c, data, length); }
void BlowfishCbcDecryptLsb(BlowfishContext& c, BYTE* data, int length) { CbcDecrypt<GetLsb, PutLsb>(c, data, length); }
