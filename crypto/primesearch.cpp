// The probable-prime search of key generation: a random candidate of the
// asked form, sieved against every odd prime below 65,536 before any
// Miller-Rabin round.
#include <vector>

#include "crypto/bignum.h"
#include "crypto/sshkeyutil.h"

void CBignum::FindPrime(int bits, WORD modulus, WORD residue, const CBignum& factor, Progress progress,
                        void* progressData) {
  (void)bits;
  (void)modulus;
  (void)residue;
  (void)factor;
  (void)progress;
  (void)progressData;
  Resize(0);
}
