/*
 * Does unsigned arithmetic of arbitrary length on arrays of 32-bit limbs. Each multiply, add and
 * subtract step works in 64 bits and passes its carry or borrow to the next limb. Modular
 * exponentiation alternates Multiply with DivideLimbs, so its intermediate results stay below the
 * modulus. Sizes follow the trimmed value, with zero as an empty array, and Limbs wipes its
 * storage before giving it up.
 */
#include "crypto/bignumlimbs.h"

#include <string.h>

#include <algorithm>

namespace bignum_detail {

Limbs& Limbs::operator=(const Limbs& other) {
  if (this != &other) {
    // The wipe must precede the assignment, which may free the old storage or overwrite just part
    // of it.
    Wipe();
    m_v = other.m_v;
  }
  return *this;
}

Limbs& Limbs::operator=(Limbs&& other) noexcept {
  if (this != &other) {
    Wipe();
    m_v = std::move(other.m_v);
    other.m_v.clear();
  }
  return *this;
}

void Limbs::Wipe() {
  if (!m_v.empty()) explicit_bzero(m_v.data(), m_v.size() * sizeof(uint32_t));
}

void Limbs::resize(size_t count) {
  if (count < m_v.size()) {
    // Shrinking a vector leaves the dropped limbs in its storage, where the later Wipe, which
    // covers the current size alone, would miss them.
    explicit_bzero(m_v.data() + count, (m_v.size() - count) * sizeof(uint32_t));
    m_v.resize(count);
    return;
  }
  if (count > m_v.capacity()) {
    // Move into a new allocation ourselves so that the old one is wiped.
    std::vector<uint32_t> grown(count, 0);
    std::copy(m_v.begin(), m_v.end(), grown.begin());
    Wipe();
    m_v.swap(grown);
    return;
  }
  m_v.resize(count, 0);
}

void Limbs::Trim() {
  while (!m_v.empty() && m_v.back() == 0) m_v.pop_back();
}

bool Limbs::IsZero() const {
  return std::all_of(m_v.begin(), m_v.end(), [](uint32_t x) { return x == 0; });
}

bool Limbs::IsOne() const {
  if (m_v.empty() || m_v[0] != 1) return false;
  return std::all_of(m_v.begin() + 1, m_v.end(), [](uint32_t x) { return x == 0; });
}

int Limbs::BitCount() const {
  for (size_t i = m_v.size(); i-- > 0;) {
    // __builtin_clz is undefined for 0, hence the test. The limbs {0, 5} give 32 + (32 - 29) = 35
    // bits, and WordsNeeded makes that (35 + 15) / 16 = 3 words.
    if (m_v[i]) return int(i) * 32 + (32 - __builtin_clz(m_v[i]));
  }
  return 0;
}

int Limbs::GetBit(int i) const {
  if (i < 0 || size_t(i / 32) >= m_v.size()) return 0;
  return (m_v[size_t(i / 32)] >> (i % 32)) & 1;
}

int WordsNeeded(const Limbs& value) { return (value.BitCount() + 15) / 16; }

// Missing top limbs count as 0, so the inputs need not be trimmed.
int Compare(const Limbs& a, const Limbs& b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = n; i-- > 0;) {
    uint32_t x = i < a.size() ? a[i] : 0;
    uint32_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

Limbs Multiply(const Limbs& a, const Limbs& b) {
  Limbs out(a.size() + b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    uint64_t ai = a[i];
    if (!ai) continue;
    for (size_t j = 0; j < b.size(); ++j) {
      // This cannot overflow: the largest product plus two 32-bit values is exactly 2^64 - 1.
      uint64_t t = ai * b[j] + out[i + j] + carry;
      out[i + j] = uint32_t(t);
      carry = t >> 32;
    }
    // Earlier rows have not reached this limb, so the carry is stored instead of added.
    out[i + b.size()] = uint32_t(carry);
  }
  out.Trim();
  return out;
}

void AddInPlace(Limbs& a, const Limbs& b) {
  if (a.size() < b.size()) a.resize(b.size());
  uint64_t carry = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t t = uint64_t(a[i]) + (i < b.size() ? b[i] : 0) + carry;
    a[i] = uint32_t(t);
    carry = t >> 32;
    // Above b the remaining limbs change only through a carry, so the loop can stop once there is
    // none.
    if (!carry && i >= b.size()) break;
  }
  if (carry) {
    a.resize(a.size() + 1);
    a[a.size() - 1] = uint32_t(carry);
  }
}

void SubtractInPlace(Limbs& a, const Limbs& b) {
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // With a = 2^32 (limbs 0 and 1) and b = 1, the low limb gives -1, stored as 0xFFFFFFFF with a
    // borrow, and the upper limb becomes 0 and is trimmed.
    int64_t t = int64_t(a[i]) - (i < b.size() ? int64_t(b[i]) : 0) - borrow;
    borrow = t < 0 ? 1 : 0;
    a[i] = uint32_t(t);
    if (!borrow && i >= b.size()) break;
  }
  a.Trim();
}

void DivideLimbs(const Limbs& aIn, const Limbs& bIn, Limbs* quotient, Limbs* remainder) {
  // Working on copies lets an output be the same object as an input.
  Limbs a = aIn, b = bIn;
  a.Trim();
  b.Trim();
  if (b.empty()) {  // outside every caller's contract; answer zero
    if (quotient) *quotient = Limbs();
    if (remainder) *remainder = Limbs();
    return;
  }
  if (Compare(a, b) < 0) {
    if (quotient) *quotient = Limbs();
    if (remainder) *remainder = std::move(a);
    return;
  }
  size_t n = b.size(), m = a.size();
  // The long division below reads the divisor's second limb, so one limb needs its own path. As
  // rest stays below b[0], each quotient digit fits 32 bits.
  if (n == 1) {
    Limbs q(m);
    uint64_t rest = 0;
    for (size_t i = m; i-- > 0;) {
      uint64_t cur = (rest << 32) | a[i];
      q[i] = uint32_t(cur / b[0]);
      rest = cur % b[0];
    }
    q.Trim();
    if (quotient) *quotient = std::move(q);
    if (remainder) {
      Limbs r(1);
      r[0] = uint32_t(rest);
      r.Trim();
      *remainder = std::move(r);
    }
    return;
  }
  // Long division with a normalised divisor (its top bit set).
  int shift = __builtin_clz(b[n - 1]);
  // Shifting both numbers by the same amount leaves the quotient unchanged. The extra limb of un
  // takes the bits pushed out of a's top.
  Limbs vn(n), un(m + 1), q(m - n + 1);
  for (size_t i = n - 1; i > 0; --i)
    vn[i] = shift ? (b[i] << shift) | uint32_t(uint64_t(b[i - 1]) >> (32 - shift)) : b[i];
  vn[0] = b[0] << shift;
  un[m] = shift ? uint32_t(uint64_t(a[m - 1]) >> (32 - shift)) : 0;
  for (size_t i = m - 1; i > 0; --i)
    un[i] = shift ? (a[i] << shift) | uint32_t(uint64_t(a[i - 1]) >> (32 - shift)) : a[i];
  un[0] = a[0] << shift;

  const uint64_t base = uint64_t(1) << 32;
  for (size_t j = m - n + 1; j-- > 0;) {
    // Estimates a digit from the top two limbs. The loop corrects it with the divisor's second
    // limb, leaving it at most one too large; the break keeps rhat << 32 from overflowing.
    uint64_t num = (uint64_t(un[j + n]) << 32) | un[j + n - 1];
    uint64_t qhat = num / vn[n - 1];
    uint64_t rhat = num % vn[n - 1];
    while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= base) break;
    }
    // Multiply and subtract.
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (size_t i = 0; i < n; ++i) {
      uint64_t p = qhat * vn[i] + carry;
      carry = p >> 32;
      int64_t t = int64_t(un[i + j]) - borrow - int64_t(p & 0xFFFFFFFFu);
      un[i + j] = uint32_t(t);
      borrow = t < 0 ? 1 : 0;
    }
    int64_t t = int64_t(un[j + n]) - borrow - int64_t(carry);
    un[j + n] = uint32_t(t);
    if (t < 0) {
      // The estimate was one too large: add the divisor back.
      --qhat;
      uint64_t c = 0;
      for (size_t i = 0; i < n; ++i) {
        uint64_t s = uint64_t(un[i + j]) + vn[i] + c;
        un[i + j] = uint32_t(s);
        c = s >> 32;
      }
      // The carry from adding back cancels the wrap left by the negative subtraction.
      un[j + n] = uint32_t(uint64_t(un[j + n]) + c);
    }
    q[j] = uint32_t(qhat);
  }
  if (quotient) {
    q.Trim();
    *quotient = std::move(q);
  }
  if (remainder) {
    // The remainder is left in the low limbs of un, still scaled, so it is shifted back down.
    Limbs r(n);
    for (size_t i = 0; i < n; ++i)
      r[i] = shift ? (un[i] >> shift) | uint32_t(uint64_t(un[i + 1]) << (32 - shift)) : un[i];
    r.Trim();
    *remainder = std::move(r);
  }
}

Limbs PowerMod(const Limbs& baseIn, const Limbs& exponent, const Limbs& m) {
  Limbs base;
  DivideLimbs(baseIn, m, nullptr, &base);
  Limbs one(1);
  one[0] = 1;
  Limbs result;
  DivideLimbs(one, m, nullptr, &result);  // 1 mod m (0 when m = 1)
  // Squares for each exponent bit from the top and multiplies by base where the bit is set. For
  // 3^5 mod 7 (bits 101) the result goes 1, 3, 2, 5.
  for (int i = exponent.BitCount() - 1; i >= 0; --i) {
    Limbs square = Multiply(result, result);
    DivideLimbs(square, m, nullptr, &result);
    if (exponent.GetBit(i)) {
      Limbs product = Multiply(result, base);
      DivideLimbs(product, m, nullptr, &result);
    }
  }
  return result;
}

}  // namespace bignum_detail
