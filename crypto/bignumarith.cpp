// Arithmetic on CBignum: the operations copy their operands into 32-bit limb
// arrays (bignumlimbs.h), compute there and write the result back in the
// word count each operation gives.
#include <algorithm>

#include "crypto/bignum.h"
#include "crypto/bignumlimbs.h"

using bignum_detail::Limbs;

// Lets StoreLimbs, a free function, write to the private word array. The pointer is to word 0, the
// count, so value word i is at index i + 1.
struct CBignumAccess {
  static WORD* Words(CBignum& n) { return n.m_words.get(); }
};

namespace bignum_detail {

// Two words make one limb and an odd last word fills the low half of its limb, so 3 words give 2
// limbs before trimming. Zero and absent numbers both become an empty array.
Limbs ToLimbs(const CBignum& number) {
  int words = number.WordCount();
  Limbs out((size_t(words) + 1) / 2);
  for (int i = 0; i < words; ++i) out[size_t(i / 2)] |= uint32_t(number.Word(i)) << ((i % 2) * 16);
  out.Trim();
  return out;
}

void StoreLimbs(CBignum& target, const Limbs& value, int words) {
  target.Resize(words);
  WORD* w = CBignumAccess::Words(target);
  for (int i = 0; i < words; ++i) {
    size_t limb = size_t(i / 2);
    w[i + 1] = limb < value.size() ? WORD(value[limb] >> ((i % 2) * 16)) : 0;
  }
}

}  // namespace bignum_detail

using namespace bignum_detail;

namespace {

// Stores the value in as many words as it needs (0 words for zero).
void StoreShortest(CBignum& target, const Limbs& value) { StoreLimbs(target, value, WordsNeeded(value)); }

// Stores in `words` words, then removes zero top words down to one word.
void StoreShortened(CBignum& target, const Limbs& value, int words) {
  // The cap matches the one in Resize, so the loop in StoreLimbs stays inside the array it got.
  StoreLimbs(target, value, std::min(words, 65535));
  target.Normalise();
}

}  // namespace

DWORD CBignum::AddSmall(const CBignum& a, DWORD value) {
  Limbs sum = ToLimbs(a);
  Limbs addend(1);
  addend[0] = value;
  AddInPlace(sum, addend);
  StoreShortest(*this, sum);
  // A carry lengthens the limb array instead of being lost, so there is none to report.
  return 0;
}

void CBignum::SetInt(DWORD value) {
  Resize(value >> 16 ? 2 : 1);
  m_words[1] = WORD(value);
  if (value >> 16) m_words[2] = WORD(value >> 16);
}

// For k = 20 this takes 20 / 16 + 1 = 2 words and sets bit 4 of the upper one. Resize has to come
// first, because SetBit ignores bits beyond the array.
void CBignum::PowerOfTwo(int k) {
  if (k < 0) k = 0;
  if (k / 16 + 1 > 65535) k = 65534 * 16;
  Resize(k / 16 + 1);
  SetBit(k, 1);
}

void CBignum::Decrement() {
  // Without this return the borrow would run through all the words and turn zero into all ones.
  if (IsAbsent() || BitCount() == 0) return;
  int n = WordCount();
  for (int i = 1; i <= n; ++i) {
    if (m_words[i]) {
      m_words[i]--;
      break;
    }
    // A zero word borrows from the next one up: 0x10000 has the words 0 and 1, which become 0xFFFF
    // and 0. The word count stays at 2.
    m_words[i] = 0xFFFF;
  }
}

void CBignum::ShiftRight(const CBignum& a, int k) {
  int bits = a.BitCount();
  if (k < 0) k = 0;
  if (k >= bits) {
    Resize(0);
    return;
  }
  // Shifting 0x12345 (17 bits) right by 4 leaves 13 bits, so (13 + 15) / 16 = 1 word, holding
  // 0x1234.
  int words = (bits - k + 15) / 16;
  Resize(words);
  for (int i = 0; i < bits - k; ++i)
    if (a.GetBit(i + k)) m_words[1 + i / 16] |= WORD(1u << (i % 16));
}

void CBignum::Mul(const CBignum& a, const CBignum& b) { MulAdd(a, b, Absent); }

void CBignum::MulAdd(const CBignum& a, const CBignum& b, const CBignum& c) {
  Limbs product = Multiply(ToLimbs(a), ToLimbs(b));
  if (!c.IsAbsent()) AddInPlace(product, ToLimbs(c));
  StoreShortest(*this, product);
}

void CBignum::DivMod(const CBignum& divisor, CBignum* remainder, CBignum* quotient) const {
  Limbs d = ToLimbs(divisor);
  Limbs q, r;
  // A zero divisor skips the division and leaves q and r empty, so the remainder is stored as zero
  // and the quotient keeps its words.
  if (!d.empty()) DivideLimbs(ToLimbs(*this), d, quotient ? &q : nullptr, remainder ? &r : nullptr);
  if (remainder && !remainder->IsAbsent()) StoreLimbs(*remainder, r, remainder->WordCount());
  if (quotient && !quotient->IsAbsent() && !q.empty()) {
    Limbs sum = ToLimbs(*quotient);
    AddInPlace(sum, q);
    StoreLimbs(*quotient, sum, quotient->WordCount());
  }
}

void CBignum::Div(const CBignum& a, const CBignum& b) {
  // Resize clears the target, which DivMod needs because it adds the quotient in. A quotient is
  // never longer than its dividend, so a's word count is enough.
  Resize(a.WordCount());
  a.DivMod(b, nullptr, this);
}

void CBignum::Mod(const CBignum& a, const CBignum& b) {
  Resize(b.WordCount());
  a.DivMod(b, this, nullptr);
}

WORD CBignum::ModSmall(WORD m) const {
  if (!m) return 0;
  // Horner's scheme from the top word down, with 65536 already reduced. For 65537 mod 10 the
  // weight is 6, and r goes 1, then (1 * 6 + 1) % 10 = 7. As r and weight are below m, the sum
  // fits 32 bits.
  DWORD weight = 65536u % m;
  DWORD r = 0;
  for (int i = WordCount() - 1; i >= 0; --i) r = (r * weight + Word(i)) % m;
  return WORD(r);
}

void CBignum::ModMul(const CBignum& a, const CBignum& b, const CBignum& m) {
  int words = std::min(m.WordCount(), 2 * std::max(a.WordCount(), b.WordCount()));
  Limbs mod = ToLimbs(m);
  Limbs r;
  if (!mod.empty()) DivideLimbs(Multiply(ToLimbs(a), ToLimbs(b)), mod, nullptr, &r);
  StoreShortened(*this, r, words);
}

void CBignum::ModPow(const CBignum& base, const CBignum& exponent, const CBignum& m) {
  Limbs mod = ToLimbs(m);
  Limbs r;
  if (!mod.empty()) r = PowerMod(ToLimbs(base), ToLimbs(exponent), mod);
  StoreShortened(*this, r, m.WordCount());
}

bool CBignum::ModInverse(const CBignum& a, const CBignum& m) {
  Limbs mod = ToLimbs(m);
  Limbs b0;
  if (!mod.empty()) DivideLimbs(ToLimbs(a), mod, nullptr, &b0);
  if (mod.empty() || mod.IsOne() || b0.empty()) {
    Resize(1);
    return false;
  }
  // Extended Euclid on (m, a), keeping only the coefficients of a and the
  // sign they alternate with.
  Limbs a0 = mod;
  Limbs xPrev, x(1);
  x[0] = 1;
  bool negative = false;
  while (!b0.IsOne()) {
    if (b0.empty()) {  // gcd > 1: no inverse
      Resize(1);
      return false;
    }
    Limbs q, t;
    DivideLimbs(a0, b0, &q, &t);
    a0 = std::move(b0);
    b0 = std::move(t);
    // Since the signs alternate, subtracting q * x from the previous coefficient adds the
    // magnitudes, so no signed numbers are needed.
    Limbs next = Multiply(q, x);
    AddInPlace(next, xPrev);
    next.Trim();
    xPrev = std::move(x);
    x = std::move(next);
    negative = !negative;
  }
  Limbs result;
  DivideLimbs(x, mod, nullptr, &result);
  if (negative && !result.empty()) {
    Limbs diff = mod;
    SubtractInPlace(diff, result);
    result = std::move(diff);
  }
  StoreShortened(*this, result, std::max(1, WordsNeeded(result)));
  return true;
}

// For a = 5, which has 3 bits, the result is 7. It keeps at least as many words as a, even when a
// has zero top words.
void CBignum::SetBitMask(const CBignum& a) {
  int bits = a.BitCount();
  Resize(std::max(a.WordCount(), (bits + 15) / 16));
  for (int i = 0; i < bits; ++i) m_words[1 + i / 16] |= WORD(1u << (i % 16));
}
