// Three-key triple DES in the SSH-1 construction: three whole-buffer CBC
// passes, each chaining through its own schedule (not outer-CBC EDE).
#pragma once

#include "crypto/des.h"

struct TripleDesKeySet {
  DesKeySchedule k1, k2, k3;
};

// k1, k2, k3 from key bytes 0-7, 8-15, 16-23, standard key-bit order; all
// chaining values zero.
void TripleDesSetKey(TripleDesKeySet& set, const BYTE key[24]);
// In place; length a multiple of 8.
void TripleDesEncrypt3Pass(TripleDesKeySet& set, BYTE* data, int length);
void TripleDesDecrypt3Pass(TripleDesKeySet& set, BYTE* data, int length);

// The string cipher of the stored values: an encrypt and a decrypt set from
// one 24-byte key, fresh for each string.
struct StringCipherContext {
  explicit StringCipherContext(const BYTE key[24]) {
    TripleDesSetKey(encrypt, key);
    TripleDesSetKey(decrypt, key);
  }
  TripleDesKeySet encrypt;
  TripleDesKeySet decrypt;
};
