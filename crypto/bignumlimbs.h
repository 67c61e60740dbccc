// Internal to the big-integer code: numbers as flat arrays of 32-bit limbs,
// least significant first, with 64-bit intermediates. The long operations
// copy their operands in, compute, and copy the result back into the target's
// 16-bit words. Every temporary is overwritten with zeros before it is
// released.
#pragma once

#include <cstdint>
#include <vector>

#include "crypto/bignum.h"

namespace bignum_detail {

class Limbs {
 public:
  Limbs() = default;
  explicit Limbs(size_t count) : m_v(count, 0) {}
  Limbs(const Limbs& other) : m_v(other.m_v) {}
  Limbs(Limbs&& other) noexcept : m_v(std::move(other.m_v)) {}
  Limbs& operator=(const Limbs& other);
  Limbs& operator=(Limbs&& other) noexcept;
  ~Limbs() { Wipe(); }

  size_t size() const { return m_v.size(); }
  bool empty() const { return m_v.empty(); }
  uint32_t& operator[](size_t i) { return m_v[i]; }
  uint32_t operator[](size_t i) const { return m_v[i]; }
  uint32_t* data() { return m_v.data(); }
  const uint32_t* data() const { return m_v.data(); }
  // Grows or shrinks (new limbs are 0; dropped limbs are wiped first).
  void resize(size_t count);
  // Removes zero top limbs; zero becomes empty.
  void Trim();
  bool IsZero() const;
  bool IsOne() const;
  int BitCount() const;
  int GetBit(int i) const;

 private:
  void Wipe();
  std::vector<uint32_t> m_v;
};

Limbs ToLimbs(const CBignum& number);
// The value into exactly `words` 16-bit words of target (high limbs that do
// not fit are dropped).
void StoreLimbs(CBignum& target, const Limbs& value, int words);
// The 16-bit words a value needs (0 for zero).
int WordsNeeded(const Limbs& value);

int Compare(const Limbs& a, const Limbs& b);
Limbs Multiply(const Limbs& a, const Limbs& b);
// a += b (a grows as needed).
void AddInPlace(Limbs& a, const Limbs& b);
// a -= b for a >= b.
void SubtractInPlace(Limbs& a, const Limbs& b);
// Quotient and remainder of a / b for a non-zero b; either output may be
// null. Both come out trimmed.
void DivideLimbs(const Limbs& a, const Limbs& b, Limbs* quotient, Limbs* remainder);
// base^exponent mod m for a non-zero m.
Limbs PowerMod(const Limbs& base, const Limbs& exponent, const Limbs& m);

}  // namespace bignum_detail
