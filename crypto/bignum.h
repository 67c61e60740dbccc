// CBignum, the non-negative big integer of the key code. CSecureBinData, the
// byte buffer that wipes its bytes before it releases them, comes with it.
//
// The arithmetic writes its result into the object it is called on (the
// target), sized as each operation says; the arguments are never changed and
// the target may not be one of them. Every operation is defined on every
// present input: a zero divisor or modulus gives a zero result, a divisor or
// modulus with zero top words is taken by its value, a base longer than the
// modulus is reduced first, and a number with no inverse gives zero.
#pragma once

#include <memory>

#include "commonlib/base/bindata.h"
#include "platform/wintypes.h"

class CBignum {
 public:
  CBignum();                               // zero, n = 0
  CBignum(const CBignum& other);           // deep copy
  explicit CBignum(int words);             // n = words, all zero
  CBignum(const BYTE* bytes, int length);  // big-endian; length -1: absent
  CBignum& operator=(const CBignum& other);
  virtual ~CBignum();

  bool IsAbsent() const { return !m_words; }
  // n, the number of value words (0 for an absent number).
  int WordCount() const { return m_words ? m_words[0] : 0; }
  // Value word i (0 is the least significant); 0 past the end.
  WORD Word(int i) const { return (m_words && i >= 0 && i < m_words[0]) ? m_words[i + 1] : 0; }

  void Resize(int words);
  void Assign(const CBignum& other);
  int SetFromBytes(const BYTE* data, int length);
  // (B + 8) / 8 bytes big-endian: the SSH-2 mpint body.
  int ToBytes(CSecureBinData& buffer) const;
  // (B + 7) / 8 bytes big-endian.
  int ToSSH1Bytes(CSecureBinData& buffer) const;
  int WriteSSH1Bytes(BYTE* out) const;
  // B as 2 bytes big-endian, then (B + 7) / 8 bytes.
  int WriteSSH1(BYTE* out) const;
  // These two trust the length field: the caller has checked that the
  // buffer holds the announced bytes. Prefer the bounded forms below.
  int ReadSSH1(const BYTE* data);
  int ReadSSH2(const BYTE* data);
  // Bounded forms: -1, with the number unchanged, when fewer than the
  // announced bytes (or fewer than the length field) are available.
  int ReadSSH1(const BYTE* data, int available);
  int ReadSSH2(const BYTE* data, int available);
  // Minimal SSH mpint bytes: a leading zero only when the top bit is set;
  // zero gives no bytes.
  int ToMinimalMpint(CSecureBinData& buffer) const;
  int EncodedLength(int sshTwo) const;
  int BitCount() const;
  int GetBit(int i) const;
  void SetBit(int i, int value);
  BYTE GetByte(int i) const;
  int Compare(const CBignum& other) const;
  void Normalise();
  // Logs the number at level 800 to "net.trevalo.common.Bignum".
  void Dump(const char* title, int asArray) const;

  // ---- arithmetic ----

  // a + value; n(a) + 1 words, then shortened to the highest non-zero word
  // (0 words for zero). Returns the carry out of the last word (always 0).
  DWORD AddSmall(const CBignum& a, DWORD value);
  // value: 1 word when its high half is 0, else 2.
  void SetInt(DWORD value);
  // 2^k with k / 16 + 1 words.
  void PowerOfTwo(int k);
  // The target minus 1 in place; zero stays zero.
  void Decrement();
  // a >> k with (B(a) - k + 15) / 16 words; zero (0 words) when k >= B(a).
  void ShiftRight(const CBignum& a, int k);
  // a * b.
  void Mul(const CBignum& a, const CBignum& b);
  // a * b + c; c may be Absent. Shortened to the highest non-zero word.
  void MulAdd(const CBignum& a, const CBignum& b, const CBignum& c);
  // Divides this (the dividend) by divisor. The remainder is written into
  // the existing words of *remainder, the quotient added into the existing
  // words of *quotient (which hold zero on entry); either may be null when
  // not wanted. Words that do not fit are dropped.
  void DivMod(const CBignum& divisor, CBignum* remainder, CBignum* quotient) const;
  // a / b, n(a) words, not shortened.
  void Div(const CBignum& a, const CBignum& b);
  // a mod b, exactly n(b) words, not shortened.
  void Mod(const CBignum& a, const CBignum& b);
  // This mod m for 0 < m < 65536; 0 for m = 0 and for n = 0.
  WORD ModSmall(WORD m) const;
  // a * b mod m; min(n(m), 2 max(n(a), n(b))) words, then shortened to at
  // least one word.
  void ModMul(const CBignum& a, const CBignum& b, const CBignum& m);
  // base^exponent mod m (1 mod m for exponent 0); n(m) words, then
  // shortened to at least one word.
  void ModPow(const CBignum& base, const CBignum& exponent, const CBignum& m);
  // The inverse of a modulo m in 1 .. m - 1; zero (one word) when there is
  // none (a shares a factor with m, a = 0 or m <= 1). Returns whether it
  // exists.
  bool ModInverse(const CBignum& a, const CBignum& m);
  // 2^B(a) - 1.
  void SetBitMask(const CBignum& a);
  // Called at fixed points of long operations (prime search, key
  // generation).
  using Progress = void (*)(void* progressData);
  // A probable prime: bits bits long without a factor; with a factor (not
  // Absent) the random part has bits bits and factor divides p - 1. Never
  // p mod modulus == residue. Random bits come from GetRandomByte.
  void FindPrime(int bits, WORD modulus, WORD residue, const CBignum& factor, Progress progress, void* progressData);

 private:
  friend struct CBignumAccess;
  void WriteBigEndian(BYTE* out, int count) const;
  std::unique_ptr<WORD[]> m_words;  // word 0: n; words 1..n: value, least significant first
};

extern const CBignum Zero;
extern const CBignum One;
extern const CBignum Absent;
