// Big-number arithmetic and the prime search, checked against OpenSSL's BN on
// fixed cases and on random operands from a fixed seed.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crypto/bignum.h"

namespace HARBIX_TEST_FILE {

namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// The pointer carries its own deleter, so the number is freed on each way out of a test, including
// a fatal failure.
BnPtr NewBn() { return BnPtr(BN_new(), &BN_free); }

// The conversion goes through the big-endian magnitude without a bit count. Comparisons with
// OpenSSL thus rest on ToSSH1Bytes being right as well.
BnPtr ToBn(const CBignum& x) {
  CSecureBinData bytes;
  int n = x.ToSSH1Bytes(bytes);
  return BnPtr(BN_bin2bn(bytes.Data(), n, nullptr), &BN_free);
}

// The text shows the value and not the width, since zero top words are lost on the way. Where the
// width matters the tests ask for WordCount separately.
std::string Hex(const CBignum& x) {
  BnPtr bn = ToBn(x);
  char* text = BN_bn2hex(bn.get());
  std::string out = text;
  OPENSSL_free(text);
  return out;
}

std::string Hex(const BIGNUM* bn) {
  char* text = BN_bn2hex(bn);
  std::string out = text;
  // OpenSSL allocated the text, so its own function must release it, after the copy is made.
  OPENSSL_free(text);
  return out;
}

CBignum FromHex(const std::string& hex) {
  CSecureBinData bytes;
  bytes.FromHex(hex.c_str());
  return CBignum(bytes.Data(), bytes.Length());
}

// A number with `words` words (zero top words kept), from explicit words.
CBignum FromWords(std::initializer_list<WORD> lowFirst) {
  // The constructor's argument is a count of words, so {7, 0, 0} becomes the value 7 held in three
  // words.
  CBignum x(int(lowFirst.size()));
  // Set bit by bit so that zero top words survive.
  for (size_t i = 0; i < lowFirst.size(); ++i)
    for (int b = 0; b < 16; ++b) x.SetBit(int(i) * 16 + b, (std::data(lowFirst)[i] >> b) & 1);
  return x;
}

// Goes through SetInt because CBignum's integer constructor would take the value as a word count.
CBignum Int(DWORD v) {
  CBignum x;
  x.SetInt(v);
  return x;
}

// Random operands from a fixed seed; the seed and the case number appear in
// every failure message.
constexpr unsigned kSeed = 20261214;

// Each test that creates one starts from the same seed and sees the same sequence. The operands
// depend on the order of the draws, so an added or moved draw changes all later cases.
struct RandomNumbers {
  std::mt19937_64 rng{kSeed};

  // A number of about `bytes` bytes; some have zero top words, some a top
  // word of exactly 1 (the largest normalising shift), some all ones.
  CBignum Next(int bytes) {
    std::vector<BYTE> data(size_t(bytes > 0 ? bytes : 0));
    for (BYTE& b : data) b = BYTE(rng());
    // Three of the six shapes, 0, 4 and 5, leave the bytes as drawn.
    int shape = int(rng() % 6);
    if (!data.empty()) {
      if (shape == 1) data[0] = 0;                                   // zero top byte(s)
      if (shape == 2 && data.size() >= 2) data[0] = 0, data[1] = 1;  // top word 1
      if (shape == 3) std::fill(data.begin(), data.end(), 0xFF);
    }
    return CBignum(data.data(), int(data.size()));
  }
  // The upper limit is included and 0 is possible, so empty operands occur as well.
  int Size(int max) { return int(rng() % unsigned(max + 1)); }
};

}  // namespace

TEST(BignumArith, FixedCases) {
  CBignum r;
  r.Mod(Int(10), Int(3));
  // The remainder has the width of the divisor.
  EXPECT_EQ(r.WordCount(), 1);
  EXPECT_EQ(Hex(r), "01");
  // The dividend is one above the largest single-word divisor, so the quotient and the remainder
  // are both 1.
  r.Mod(Int(65536), Int(65535));
  EXPECT_EQ(Hex(r), "01");
  EXPECT_EQ(r.WordCount(), 1);

  CBignum two32, two16, q;
  two32.PowerOfTwo(32);
  two16.PowerOfTwo(16);
  // Bit 32 lies in the third 16-bit word.
  EXPECT_EQ(two32.WordCount(), 3);
  q.Div(two32, two16);
  // The quotient keeps the dividend's three words although 2^16 needs two, so the value is
  // compared and not the width.
  EXPECT_EQ(q.WordCount(), 3);
  EXPECT_EQ(q.Compare(two16), 0);

  // 2^10 is 1024, which leaves 24, or 0x18, modulo 1000.
  r.ModPow(Int(2), Int(10), Int(1000));
  EXPECT_EQ(Hex(r), "18");
  r.ModPow(Int(7), Zero, Int(1000));
  EXPECT_EQ(Hex(r), "01");
  // The base is larger than the modulus and must be reduced even with exponent 1: 1234 leaves 234,
  // or 0xEA.
  r.ModPow(Int(1234), One, Int(1000));
  EXPECT_EQ(Hex(r), "EA");

  // 3 times 5 is 15, one more than twice 7.
  EXPECT_TRUE(r.ModInverse(Int(3), Int(7)));
  EXPECT_EQ(Hex(r), "05");
  EXPECT_TRUE(r.ModInverse(One, Int(99991)));
  EXPECT_EQ(Hex(r), "01");

  CBignum big = FromHex("8000000000000001");
  EXPECT_EQ(big.ModSmall(65521), WORD(((uint64_t(1) << 63) + 1) % 65521));
  EXPECT_EQ(Zero.ModSmall(7), 0);

  // The carry out of the only word must add a second one.
  EXPECT_EQ(r.AddSmall(Int(0xFFFF), 1), 0u);
  EXPECT_EQ(r.WordCount(), 2);
  EXPECT_EQ(Hex(r), "010000");
  r.AddSmall(Zero, 0);
  EXPECT_EQ(r.WordCount(), 0);
  r.AddSmall(Zero, 0xFFFFFFFF);
  EXPECT_EQ(Hex(r), "FFFFFFFF");

  CBignum shifted, expected;
  CBignum a = FromHex("010000100000");  // 2^40 + 2^20
  // 2^40 + 2^20 shifted by 20 is 2^20 + 1, so both set bits move across a word border.
  shifted.ShiftRight(a, 20);
  EXPECT_EQ(Hex(shifted), "100001");
  // The number has 41 bits, so this shift removes the last of them.
  shifted.ShiftRight(a, 41);
  EXPECT_EQ(shifted.BitCount(), 0);

  CBignum d = Int(0x10000);
  // The low word is zero, so the subtraction has to borrow from the word above.
  d.Decrement();
  EXPECT_EQ(Hex(d), "FFFF");
  CBignum zero;
  // Zero stays zero and does not wrap round to a large number.
  zero.Decrement();
  EXPECT_EQ(zero.BitCount(), 0);

  // 0x0123 has 9 bits, and the mask is that many ones: 0x01FF.
  r.SetBitMask(FromHex("0123"));
  EXPECT_EQ(Hex(r), "01FF");
  r.SetBitMask(Zero);
  EXPECT_EQ(r.BitCount(), 0);
}

TEST(BignumArith, DivisorWithTopWordOneMatchesPreShiftedDivisor) {
  // 0x0001_xxxx needs the largest normalising shift; 0x8000_xxxx none.
  CBignum dividend = FromHex("123456789ABCDEF0FEDCBA9876543210");
  // The top word 0x0001 has to move 15 places before its highest bit is set, while 0x89AB has that
  // bit already. A fault in undoing the shift would show in the remainder of the first.
  CBignum small = FromHex("00011234"), large = FromHex("89AB1234");
  for (const CBignum* divisor : {&small, &large}) {
    CBignum q, r;
    q.Div(dividend, *divisor);
    r.Mod(dividend, *divisor);
    BnPtr bq = NewBn(), br = NewBn();
    BN_CTX* ctx = BN_CTX_new();
    BN_div(bq.get(), br.get(), ToBn(dividend).get(), ToBn(*divisor).get(), ctx);
    BN_CTX_free(ctx);
    EXPECT_EQ(Hex(q), Hex(bq.get()));
    EXPECT_EQ(Hex(r), Hex(br.get()));
    EXPECT_EQ(r.WordCount(), divisor->WordCount());
  }
}

// Zero, one, equal operands, a divisor larger than the dividend, modulus 1,
// zero divisors and zero top words: defined results and no fault.
TEST(BignumArith, EdgeOperandsGiveDefinedResults) {
  // The same two results are used again throughout, so each call must replace what the previous
  // one left in them.
  CBignum r, q;
  CBignum x = FromHex("ABCDEF0123456789");
  r.Mod(x, x);
  EXPECT_EQ(r.BitCount(), 0);
  q.Div(x, x);
  EXPECT_EQ(Hex(q), "01");
  r.Mod(Int(5), x);  // divisor larger than dividend
  EXPECT_EQ(Hex(r), "05");
  q.Div(Int(5), x);
  EXPECT_EQ(q.BitCount(), 0);
  r.ModPow(x, x, One);  // modulus 1
  EXPECT_EQ(r.BitCount(), 0);
  // Anything to the power of zero is 1, but modulo 1 even that is 0, so the modulus has to be
  // considered before the short answer for a zero exponent.
  r.ModPow(x, Zero, One);
  EXPECT_EQ(r.BitCount(), 0);
  r.ModMul(x, x, One);
  EXPECT_EQ(r.BitCount(), 0);
  // Modulo 1 no inverse is reported, and zero has none either.
  EXPECT_FALSE(r.ModInverse(x, One));
  EXPECT_FALSE(r.ModInverse(Zero, x));
  EXPECT_FALSE(r.ModInverse(Int(6), Int(9)));  // not coprime
  // Zero divisors and moduli are outside the callers' contract but answer 0.
  r.Mod(x, Zero);
  EXPECT_EQ(r.BitCount(), 0);
  q.Div(x, Zero);
  EXPECT_EQ(q.BitCount(), 0);
  r.ModPow(x, x, Zero);
  EXPECT_EQ(r.BitCount(), 0);
  // Zero top words on the divisor, the modulus and the operands.
  CBignum padded = FromWords({7, 0, 0});
  // 100 leaves 2 modulo 7, and the result keeps the three words of the padded divisor.
  r.Mod(Int(100), padded);
  EXPECT_EQ(Hex(r), "02");
  EXPECT_EQ(r.WordCount(), 3);
  // 3 to the fourth is 81, which leaves 4 modulo 7.
  r.ModPow(FromWords({3, 0, 0, 0, 0}), Int(4), padded);  // base longer than modulus
  EXPECT_EQ(Hex(r), "04");
  r.Mul(Zero, x);
  EXPECT_EQ(r.BitCount(), 0);
  // The third operand is added to the product of the first two.
  r.MulAdd(Zero, Zero, Zero);
  EXPECT_EQ(r.BitCount(), 0);
  r.Mul(One, One);
  EXPECT_EQ(Hex(r), "01");
}

TEST(BignumArith, RandomOperandsAgreeWithOpenSSL) {
  RandomNumbers rnd;
  BN_CTX* ctx = BN_CTX_new();
  for (int i = 0; i < 1500; ++i) {
    SCOPED_TRACE("seed " + std::to_string(kSeed) + " case " + std::to_string(i));
    // The first 1000 cases use operands of up to 40 bytes, the rest up to 300.
    int maxBytes = i < 1000 ? 40 : 300;
    CBignum a = rnd.Next(rnd.Size(maxBytes)), b = rnd.Next(rnd.Size(maxBytes)), c = rnd.Next(rnd.Size(maxBytes));
    // Random operands would hardly ever be equal, so each seventh case forces it: quotient 1 and
    // remainder 0, unless both are zero.
    if (i % 7 == 0) b = a;
    BnPtr ba = ToBn(a), bb = ToBn(b), bc = ToBn(c), out = NewBn(), rem = NewBn();
    SCOPED_TRACE("a=" + Hex(a) + " b=" + Hex(b) + " c=" + Hex(c));

    CBignum r;
    r.Mul(a, b);
    BN_mul(out.get(), ba.get(), bb.get(), ctx);
    ASSERT_EQ(Hex(r), Hex(out.get()));

    r.MulAdd(a, b, c);
    // The product from the step above is still in out, so this step must follow it directly.
    BN_add(out.get(), out.get(), bc.get());
    ASSERT_EQ(Hex(r), Hex(out.get()));

    // The rest of the case divides by b, and OpenSSL refuses a zero divisor. The edge test above
    // covers our answers for that.
    if (b.BitCount() == 0) continue;
    CBignum q, m;
    q.Div(a, b);
    m.Mod(a, b);
    BN_div(out.get(), rem.get(), ba.get(), bb.get(), ctx);
    ASSERT_EQ(Hex(q), Hex(out.get()));
    ASSERT_EQ(Hex(m), Hex(rem.get()));
    // Callers may count on these widths: the quotient is as wide as the dividend, the remainder as
    // the divisor, zero top words included.
    ASSERT_EQ(q.WordCount(), a.WordCount());
    ASSERT_EQ(m.WordCount(), b.WordCount());

    r.ModMul(a, c, b);
    BN_mod_mul(out.get(), ba.get(), bc.get(), bb.get(), ctx);
    ASSERT_EQ(Hex(r), Hex(out.get()));

    // The draw gives 1 to 65535, so the divisor is never zero.
    WORD small = WORD(1 + rnd.rng() % 65535);
    BN_ULONG w = BN_mod_word(ba.get(), small);
    ASSERT_EQ(a.ModSmall(small), WORD(w));

    if (i % 3 == 0) {
      // An exponentiation costs a step for each bit of the exponent, so the long cases get a short
      // one. The OpenSSL copy must then be made again from the new c.
      if (i >= 1000) c = rnd.Next(rnd.Size(40));  // long moduli, shorter exponents
      bc = ToBn(c);
      r.ModPow(a, c, b);
      BN_mod_exp(out.get(), ba.get(), bc.get(), bb.get(), ctx);
      ASSERT_EQ(Hex(r), Hex(out.get()));
    }

    BIGNUM* inv = BN_mod_inverse(nullptr, ba.get(), bb.get(), ctx);
    bool ours = r.ModInverse(a, b);
    // OpenSSL gives null when the operands share a factor. A modulus of 1 is set apart because
    // ModInverse reports no inverse there, whatever OpenSSL answers.
    if (inv && !BN_is_one(bb.get())) {
      ASSERT_TRUE(ours);
      ASSERT_EQ(Hex(r), Hex(inv));
    } else {
      ASSERT_FALSE(ours);
    }
    BN_free(inv);
    // A failed inverse leaves an entry in OpenSSL's error queue of this thread; it is an expected
    // result here and must not pile up.
    ERR_clear_error();
  }
  BN_CTX_free(ctx);
}

TEST(BignumArith, ShiftsAndSmallAdditionsAgreeWithOpenSSL) {
  RandomNumbers rnd;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE("seed " + std::to_string(kSeed) + " case " + std::to_string(i));
    CBignum a = rnd.Next(1 + rnd.Size(60));
    SCOPED_TRACE("a=" + Hex(a));
    int bits = a.BitCount();
    BnPtr ba = ToBn(a), out = NewBn();
    if (bits > 0) {
      // The shift stays below the bit count, so at least one bit is left. Zero is kept out because
      // the modulus of the draw would be zero.
      int k = int(rnd.rng() % unsigned(bits));
      CBignum r;
      r.ShiftRight(a, k);
      BN_rshift(out.get(), ba.get(), k);
      ASSERT_EQ(Hex(r), Hex(out.get())) << "k=" << k;
      // The result is as narrow as its value allows: 21 bits shifted by 4 leave 17, which take two
      // words.
      ASSERT_EQ(r.WordCount(), (bits - k + 15) / 16);
    }
    DWORD v = DWORD(rnd.rng());
    CBignum s;
    s.AddSmall(a, v);
    BN_copy(out.get(), ba.get());
    BN_add_word(out.get(), v);
    ASSERT_EQ(Hex(s), Hex(out.get()));
    // Decrement leaves zero at zero, while OpenSSL would go to minus one, so zero is not compared.
    if (bits > 0) {
      CBignum d = a;
      d.Decrement();
      BN_copy(out.get(), ba.get());
      BN_sub_word(out.get(), 1);
      ASSERT_EQ(Hex(d), Hex(out.get()));
    }
  }
}

namespace {

bool OpenSSLSaysPrime(const CBignum& p) {
  BN_CTX* ctx = BN_CTX_new();
  // The answer is 1 for a prime, 0 for a composite and negative on an error, so an error counts as
  // not prime.
  int result = BN_check_prime(ToBn(p).get(), ctx, nullptr);
  BN_CTX_free(ctx);
  return result == 1;
}

// FindPrime hands the pointer back untyped; it must point to an int.
void CountCalls(void* data) { ++*static_cast<int*>(data); }

}  // namespace

struct PrimeCase {
  int bits;
  // The prime must not leave this residue. A residue equal to the modulus stands for 0, so 2 and 2
  // ask for an odd prime.
  WORD modulus, residue;
  int factorBits;  // 0: no factor
};

class FindPrimeTest : public testing::TestWithParam<PrimeCase> {};

TEST_P(FindPrimeTest, GivesAPrimeOfTheAskedForm) {
  const PrimeCase& c = GetParam();
  CBignum factor = Absent;
  // The factor is itself a prime from the same search, made once and shared by the three rounds.
  if (c.factorBits) factor.FindPrime(c.factorBits, 2, 2, Absent, nullptr, nullptr);
  for (int round = 0; round < 3; ++round) {
    CBignum p;
    int calls = 0;
    p.FindPrime(c.bits, c.modulus, c.residue, factor, &CountCalls, &calls);
    SCOPED_TRACE("p=" + Hex(p));
    EXPECT_TRUE(OpenSSLSaysPrime(p));
    EXPECT_GE(calls, 3);
    // The residue is reduced first, because a remainder is always below the modulus and could
    // never equal a residue of 2 modulo 2.
    EXPECT_NE(p.ModSmall(c.modulus), c.residue % c.modulus);
    if (c.factorBits) {
      // With a factor given, p - 1 must be a multiple of it, the relation DSA needs between p and
      // q.
      CBignum pm1 = p, r;
      pm1.Decrement();
      r.Mod(pm1, factor);
      EXPECT_EQ(r.BitCount(), 0);
      EXPECT_TRUE(OpenSSLSaysPrime(factor));
    } else {
      // The exact size is checked for the forms without a factor. With one, bits is not the size
      // of p: the case of 352 bits and a 160-bit factor is meant for a 512-bit p.
      EXPECT_EQ(p.BitCount(), c.bits);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FindPrimeTest,
                         testing::Values(PrimeCase{160, 2, 2, 0},    // DSA q
                                         PrimeCase{352, 2, 2, 160},  // DSA p for 512 bits
                                         PrimeCase{256, 31, 1, 0},   // RSA halves
                                         PrimeCase{257, 31, 1, 0}, PrimeCase{12, 31, 1, 0}, PrimeCase{20, 3, 1, 0}));

}  // namespace HARBIX_TEST_FILE
