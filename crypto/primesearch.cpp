// The probable-prime search of key generation: a random candidate of the
// asked form, sieved against every odd prime below 65,536 before any
// Miller-Rabin round.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "crypto/bignum.h"
#include "crypto/sshkeyutil.h"

namespace {

// The 6,541 odd primes below 65,536, in increasing order.
const std::vector<WORD>& SmallPrimes() {
  static const std::vector<WORD> primes = [] {
    std::vector<bool> composite(65536, false);
    std::vector<WORD> out;
    for (unsigned i = 3; i < 65536; i += 2) {
      if (composite[i]) continue;
      out.push_back(WORD(i));
      for (unsigned j = i * i; j < 65536; j += 2 * i) composite[j] = true;
    }
    return out;
  }();
  return primes;
}

// Random bits from GetRandomByte, least significant bit of each byte first;
// what is left of a byte carries over to the next draw.
class RandomBits {
 public:
  int Next() {
    if (m_left == 0) {
      m_byte = GetRandomByte();
      m_left = 8;
    }
    int bit = m_byte & 1;
    m_byte >>= 1;
    --m_left;
    return bit;
  }

 private:
  unsigned m_byte = 0;
  int m_left = 0;
};

int MillerRabinRounds(int bits) {
  static const struct {
    int bits, rounds;
  } table[] = {{1300, 2}, {850, 3}, {650, 4},  {550, 5},  {450, 6}, {400, 7},
               {350, 8},  {300, 9}, {250, 12}, {200, 15}, {150, 18}};
  for (const auto& row : table)
    if (bits >= row.bits) return row.rounds;
  return 27;
}

void Call(CBignum::Progress progress, void* progressData) {
  if (progress) progress(progressData);
}

}  // namespace

void CBignum::FindPrime(int bits, WORD modulus, WORD residue, const CBignum& factor, Progress progress,
                        void* progressData) {
  bits = std::clamp(bits, 2, 65535 * 16 / 2);
  const bool hasFactor = !factor.IsAbsent() && factor.BitCount() > 0;
  const std::vector<WORD>& primes = SmallPrimes();
  const size_t slots = primes.size() + 1;
  std::vector<DWORD> moduli(slots), residues(slots), multipliers(slots);
  RandomBits random;

  for (;;) {
    // A random candidate of the asked size.
    CBignum p;
    p.PowerOfTwo(bits - 1);
    Call(progress, progressData);
    for (int i = 0; i < bits; ++i) {
      int bit = i == 0 ? (hasFactor ? 0 : 1) : i == bits - 1 ? 1 : random.Next();
      p.SetBit(i, bit);
    }
    if (hasFactor) {
      CBignum product;
      product.Mul(p, factor);
      p = product;
      p.SetBit(0, 1);  // p = 1 mod factor
    }

    // Residues of the candidate and of the step for every slot. A small prime
    // that is not below the candidate's least value is left out, so that a
    // short candidate is not refused for being that prime itself.
    Call(progress, progressData);
    size_t used = 0;
    for (WORD s : primes) {
      if (bits <= 17 && DWORD(s) >= (DWORD(1) << (bits - 1))) break;
      moduli[used] = s;
      residues[used] = p.ModSmall(s);
      multipliers[used] = hasFactor ? factor.ModSmall(s) : 1;
      ++used;
    }
    if (modulus) {
      moduli[used] = modulus;
      residues[used] = DWORD(p.ModSmall(modulus)) + modulus - residue % modulus;
      multipliers[used] = hasFactor ? factor.ModSmall(modulus) : 1;
      ++used;
    }

    // The first step that no slot divides.
    Call(progress, progressData);
    DWORD delta = 0;
    bool found = false;
    for (delta = 0; delta <= 65536; delta += 2) {
      size_t i = 0;
      for (; i < used; ++i)
        if ((uint64_t(residues[i]) + uint64_t(delta) * multipliers[i]) % moduli[i] == 0) break;
      if (i == used) {
        found = true;
        break;
      }
    }
    if (!found) continue;
    if (hasFactor) {
      CBignum step, next;
      step.SetInt(delta);
      next.MulAdd(step, factor, p);
      p = next;
    } else {
      CBignum next;
      next.AddSmall(p, delta);
      p = next;
    }

    // Miller-Rabin: p - 1 = 2^k q with q odd.
    CBignum pMinusOne = p;
    pMinusOne.Decrement();
    pMinusOne.Normalise();
    int k = 0;
    while (!pMinusOne.GetBit(k)) ++k;
    CBignum q;
    q.ShiftRight(pMinusOne, k);

    bool composite = false;
    for (int round = MillerRabinRounds(bits); round > 0 && !composite; --round) {
      CBignum w;
      do {
        w.PowerOfTwo(bits - 1);
        for (int i = 0; i < bits; ++i) w.SetBit(i, random.Next());
        w.Normalise();
      } while (w.Compare(p) >= 0 || w.BitCount() == 0);
      CBignum x;
      x.ModPow(w, q, p);
      if (x.Compare(One) == 0 || x.Compare(pMinusOne) == 0) continue;
      bool passed = false;
      for (int j = 1; j < k; ++j) {
        CBignum squared;
        squared.ModMul(x, x, p);
        x = squared;
        if (x.Compare(pMinusOne) == 0) {
          passed = true;
          break;
        }
      }
      if (!passed) composite = true;
    }
    if (composite) continue;
    *this = p;
    return;
  }
}
