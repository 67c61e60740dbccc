/*
 * Runs single-DES passes with the middle one reversed, so from fresh sets equal k1 and k2 cancel,
 * leaving single DES under k3.
 */
#include "crypto/tripledes.h"

void TripleDesSetKey(TripleDesKeySet& set, const BYTE key[24]) {
  set.k1 = DesSetKey(key, KeyBitOrder::Standard);
  set.k2 = DesSetKey(key + 8, KeyBitOrder::Standard);
  set.k3 = DesSetKey(key + 16, KeyBitOrder::Standard);
}

void TripleDesEncrypt3Pass(TripleDesKeySet& set, BYTE* data, int length) {
  DesCbcEncrypt(set.k1, data, length);
  DesCbcDecrypt(set.k2, data, length);
  DesCbcEncrypt(set.k3, data, length);
}

void TripleDesDecrypt3Pass(TripleDesKeySet& set, BYTE* data, int length) {
  // The pass applied last, k3, must be undone first.
  DesCbcDecrypt(set.k3, data, length);
  DesCbcEncrypt(set.k2, data, length);
  DesCbcDecrypt(set.k1, data, length);
}
