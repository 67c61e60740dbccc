// Published known-answer tests and the edge cases of the ciphers and digests.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commonlib/base/bindata.h"
#include "crypto/aes.h"
#include "crypto/bignum.h"
#include "crypto/des.h"
#include "crypto/sha.h"
#include "crypto/sshmd5.h"
#include "crypto/storedvaluekeys.h"
#include "crypto/tripledes.h"

namespace HARBIX_TEST_FILE {

namespace {

using Bytes = std::vector<BYTE>;

// Copies the decoded bytes into a vector, because the CBinData that holds them is local to this
// call.
Bytes Hex(const char* text) {
  CBinData b;
  b.FromHex(text);
  return Bytes(b.Data(), b.Data() + b.Length());
}

// Writes the high nibble of each byte first, in lower case, so 0x5a becomes "5a". The vectors
// below are compared as text and must therefore be written in lower case too.
std::string ToHex(const BYTE* p, size_t n) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[p[i] >> 4];
    s += k[p[i] & 15];
  }
  return s;
}

std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

// The length comes from size(), not from a terminator, so zero bytes inside s are hashed as well.
// The mpint checks further down rely on this when they pass expected byte strings that begin with
// zeros.
std::string Sha1Hex(const std::string& s) {
  BYTE d[20];
  SHA1OfBuffer(s.data(), int(s.size()), d);
  return ToHex(d, 20);
}

std::string Sha256Hex(const std::string& s) {
  SHA256State st;
  SHA256Init(&st);
  SHA256Update(&st, s.data(), int(s.size()));
  BYTE d[32];
  SHA256Final(&st, d);
  return ToHex(d, 32);
}

std::string Sha512Hex(const std::string& s) {
  SHA512State st;
  SHA512Init(&st);
  SHA512Update(&st, s.data(), int(s.size()));
  BYTE d[64];
  SHA512Final(&st, d);
  return ToHex(d, 64);
}

}  // namespace

// Each case encrypts in place and then decrypts the result with the same schedule, so one
// DesSetKey call has to serve both directions. The keys of the last two rows have only the low bit
// of each byte set. DES treats that bit as parity, so the effective key there is all zeros.
TEST(CryptoDes, KnownAnswers) {
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
      {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
      {"0101010101010101", "0000000000000000", "8ca64de9c1b123a7"},
  };
  for (const auto& c : cases) {
    DesKeySchedule s = DesSetKey(Hex(c.key).data(), KeyBitOrder::Standard);
    Bytes block = Hex(c.plain);
    DesEncryptBlock(s, block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.cipher) << c.key;
    DesDecryptBlock(s, block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.plain);
  }
}

TEST(CryptoDes, VncOrderIgnoresTopBitAndCbcCarriesChain) {
  Bytes key = Hex("a7d03fb2916ec84b"), flipped = key;
  // Changes only the top bit of each key byte, for example 0xa7 to 0x27. Equal ciphertexts then
  // mean that this bit takes no part in the key under the Vnc order.
  for (auto& b : flipped) b ^= 0x80;
  Bytes a = Hex("0011223344556677"), b = a;
  DesEncryptBlock(DesSetKey(key.data(), KeyBitOrder::Vnc), a.data(), a.data());
  DesEncryptBlock(DesSetKey(flipped.data(), KeyBitOrder::Vnc), b.data(), b.data());
  EXPECT_EQ(a, b);

  Bytes data(16, 0x5a), twice = data;
  // The schedule also holds the CBC chaining value, so two is copied before either is used and
  // both start from the same state.
  DesKeySchedule one = DesSetKey(key.data(), KeyBitOrder::Standard), two = one;
  DesCbcEncrypt(one, data.data(), 16);
  DesCbcEncrypt(two, twice.data(), 8);
  // The second call must continue from the chaining value that the first one left in two. If each
  // call started afresh, the last eight bytes would differ from those of the single 16-byte call.
  DesCbcEncrypt(two, twice.data() + 8, 8);
  EXPECT_EQ(data, twice);
  EXPECT_EQ(one.encryptIv[0], two.encryptIv[0]);
  DWORD before = one.encryptIv[1];
  // Encrypting zero bytes must leave the chaining value alone, or an empty write in the middle of
  // a stream would change everything after it.
  DesCbcEncrypt(one, data.data(), 0);
  EXPECT_EQ(one.encryptIv[1], before);
}

TEST(CryptoDes, VncPasswordEncoding) {
  CVNCPassword vnc;
  std::string nine, eight, empty;
  // Only the first eight characters count: the ninth is dropped without an error, and the result
  // is one 8-byte block written as 16 hex digits.
  EXPECT_EQ(vnc.Encode("secretpw9", nine), 1);
  vnc.Encode("secretpw", eight);
  EXPECT_EQ(nine, eight);
  EXPECT_EQ(nine.size(), 16u);
  vnc.Encode("", empty);
  // The empty password is the encryption of eight zero bytes with the
  // viewer's key in the Vnc order.
  Bytes zero(8, 0);
  std::vector<BYTE> key = DefaultStoredValueKey(StoredValueKeyId::VncPasswordFile);
  DesEncryptBlock(DesSetKey(key.data(), KeyBitOrder::Vnc), zero.data(), zero.data());
  EXPECT_EQ(empty, ToHex(zero));
  // The widely published form of the password "password" in VNC files.
  std::string password;
  // Eight characters fill the block exactly, so this value does not depend on how shorter
  // passwords are padded.
  vnc.Encode("password", password);
  EXPECT_EQ(password, "db3fc3ef7dab6b03");
}

TEST(CryptoTripleDes, OneBlockIsEdeAndSetsAreInterchangeableWhenFresh) {
  Bytes key = Hex("0123456789abcdef23456789abcdef01456789abcdef0123");
  Bytes block = Hex("6bc1bee22e409f96");
  Bytes expected = block;
  // Builds the expected value from single DES: encrypt with key bytes 0 to 7, decrypt with 8 to
  // 15, encrypt with 16 to 23. With one block and a fresh context, no earlier block can influence
  // the result.
  DesEncryptBlock(DesSetKey(key.data(), KeyBitOrder::Standard), expected.data(), expected.data());
  DesDecryptBlock(DesSetKey(key.data() + 8, KeyBitOrder::Standard), expected.data(), expected.data());
  DesEncryptBlock(DesSetKey(key.data() + 16, KeyBitOrder::Standard), expected.data(), expected.data());
  StringCipherContext ctx(key.data());
  TripleDesEncrypt3Pass(ctx.encrypt, block.data(), 8);
  EXPECT_EQ(block, expected);

  Bytes twoSame(16, 0x42);
  StringCipherContext fresh(key.data());
  TripleDesEncrypt3Pass(fresh.encrypt, twoSame.data(), 16);
  // Equal plaintext blocks must give different ciphertext blocks, which shows that the first block
  // is chained into the second.
  EXPECT_NE(Bytes(twoSame.begin(), twoSame.begin() + 8), Bytes(twoSame.begin() + 8, twoSame.end()));
  // Decryption needs a new context, since its chaining state must be where that of fresh was
  // before it encrypted.
  StringCipherContext other(key.data());
  TripleDesDecrypt3Pass(other.encrypt, twoSame.data(), 16);  // the encrypt set, fresh
  EXPECT_EQ(twoSame, Bytes(16, 0x42));
}

TEST(CryptoAes, Fips197KnownAnswers) {
  struct Case {
    const char *key, *cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto& c : cases) {
    Bytes key = Hex(c.key);
    CAesCipher aes;
    ASSERT_TRUE(aes.SetKey(16, key.data(), int(key.size())));
    // Key sizes of 16, 24 and 32 bytes give 4 + 6 = 10, 6 + 6 = 12 and 8 + 6 = 14 rounds.
    EXPECT_EQ(aes.Rounds(), int(key.size() / 4 + 6));
    // The cipher works on big-endian words: 0x00112233 stands for the bytes 00 11 22 33. The loop
    // below unpacks in the same order, taking the top byte first with a shift of 24.
    DWORD words[4] = {0x00112233, 0x44556677, 0x8899aabb, 0xccddeeff};
    aes.EncryptBlock(words);
    BYTE out[16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) out[4 * i + j] = BYTE(words[i] >> (24 - 8 * j));
    EXPECT_EQ(ToHex(out, 16), c.cipher);
    aes.DecryptBlock(words);
    EXPECT_EQ(words[0], 0x00112233u);
    EXPECT_EQ(words[3], 0xccddeeffu);
  }
  CAesCipher bad;
  BYTE key[20] = {};
  // The arguments are block size, key, key size. 20 is refused in either position, and the array
  // has 20 bytes so that it matches the length passed here.
  EXPECT_FALSE(bad.SetKey(16, key, 20));
  EXPECT_FALSE(bad.SetKey(20, key, 16));
}

TEST(CryptoAes, WideRijndaelBlocksRoundTrip) {
  // 24- and 32-byte blocks: no library offers them to compare with; they must
  // invert, chain, and differ from each other and from the 16-byte block.
  std::mt19937 rng(9);
  for (int blockSize : {24, 32}) {
    for (int keySize : {16, 24, 32}) {
      Bytes key(static_cast<size_t>(keySize));
      for (auto& b : key) b = BYTE(rng());
      CAesCipher aes;
      ASSERT_TRUE(aes.SetKey(blockSize, key.data(), keySize));
      EXPECT_EQ(aes.BlockWords(), blockSize / 4);
      // The larger of block and key sets the round count: a 24-byte block with a 16-byte key takes
      // 24 / 4 + 6 = 12 rounds.
      EXPECT_EQ(aes.Rounds(), std::max(blockSize, keySize) / 4 + 6);
      DWORD words[8], original[8];
      for (int i = 0; i < 8; ++i) original[i] = words[i] = DWORD(rng());
      aes.EncryptBlock(words);
      EXPECT_NE(0, std::memcmp(words, original, size_t(blockSize)));
      aes.DecryptBlock(words);
      // Compares all eight words, though a 24-byte block uses only six. The last two must come
      // through both calls untouched.
      EXPECT_EQ(0, std::memcmp(words, original, sizeof words));

      Bytes data(size_t(blockSize) * 5);
      for (auto& b : data) b = BYTE(rng());
      Bytes enc = data;
      std::memset(aes.Chaining(), 0, 32);
      aes.CbcEncrypt(enc.data(), int(enc.size()));
      // CbcEncrypt moves the chaining value on, so it is reset to the starting value before
      // decrypting. The 32 bytes cover the largest block.
      std::memset(aes.Chaining(), 0, 32);
      aes.CbcDecrypt(enc.data(), int(enc.size()));
      EXPECT_EQ(enc, data);
    }
  }
}

TEST(CryptoAes, CtrCounterEdges) {
  Bytes key(16, 7);
  CAesCipher aes;
  aes.SetKey(16, key.data(), 16);

  // Computes the expected keystream without CtrCrypt: packs the counter into big-endian words,
  // encrypts that one block and unpacks it again.
  auto keystream = [&](const Bytes& counter) {
    DWORD w[4];
    for (int i = 0; i < 4; ++i)
      w[i] = DWORD(counter[4 * i]) << 24 | DWORD(counter[4 * i + 1]) << 16 | DWORD(counter[4 * i + 2]) << 8 |
             counter[4 * i + 3];
    aes.EncryptBlock(w);
    Bytes out(16);
    for (int i = 0; i < 16; ++i) out[size_t(i)] = BYTE(w[i / 4] >> (24 - 8 * (i % 4)));
    return out;
  };

  Bytes c00ff(16, 0);
  c00ff[15] = 0xff;
  Bytes c0100(16, 0);
  c0100[14] = 1;
  // CTR combines the data with the keystream by XOR, so zero input leaves the bare keystream in
  // the buffer.
  Bytes zeros(32, 0);
  std::memcpy(aes.Chaining(), c00ff.data(), 16);
  aes.CtrCrypt(zeros.data(), 32);
  // The first block uses counter 00ff, and the second must use 0100, with the carry moving from
  // byte 15 into byte 14. After both blocks the stored counter is 0101, the next unused value.
  EXPECT_EQ(Bytes(zeros.begin() + 16, zeros.end()), keystream(c0100));
  Bytes expectedCounter(16, 0);
  expectedCounter[14] = 1;
  expectedCounter[15] = 1;
  EXPECT_EQ(Bytes(aes.Chaining(), aes.Chaining() + 16), expectedCounter);

  // An increment of the highest counter must carry through all 16 bytes and wrap to zero.
  Bytes allOnes(16, 0xff);
  std::memcpy(aes.Chaining(), allOnes.data(), 16);
  Bytes one(16, 0);
  aes.CtrCrypt(one.data(), 16);
  EXPECT_EQ(Bytes(aes.Chaining(), aes.Chaining() + 16), Bytes(16, 0));

  // 20 bytes: the counter advances by 2 and exactly 20 bytes change.
  Bytes buf(24, 0);
  std::memset(aes.Chaining(), 0, 32);
  aes.CtrCrypt(buf.data(), 20);
  EXPECT_EQ(aes.Chaining()[15], 2);
  // The last four bytes are a guard: they would hold keystream if the partial second block were
  // written out in full.
  EXPECT_EQ(Bytes(buf.begin() + 20, buf.end()), Bytes(4, 0));
}

TEST(CryptoSha, Fips180Vectors) {
  EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // At 56 bytes this message leaves 8 bytes in a 64-byte block, too few for the padding byte and
  // the 8-byte length, so the padding runs into a second block.
  EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha512Hex(""),
            "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
            "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e");
  EXPECT_EQ(Sha512Hex("abc"),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(CryptoSha, CopyStateForksAndSshFeeding) {
  SHAState a, b;
  SHA1Init(&a);
  SHA1Update(&a, "ab", 2);
  // The destination comes first. Both states then take the final "c" separately, so the digests
  // match only if the copy shares no progress with its source.
  SHA1CopyState(&b, &a);
  SHA1Update(&a, "c", 1);
  SHA1Update(&b, "c", 1);
  BYTE da[20], db[20];
  SHA1Final(&a, da);
  SHA1Final(&b, db);
  EXPECT_EQ(ToHex(da, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(0, std::memcmp(da, db, 20));

  auto sha1Of = [](auto feed) {
    SHAState s;
    SHA1Init(&s);
    feed(&s);
    BYTE d[20];
    SHA1Final(&s, d);
    return ToHex(d, 20);
  };
  // An empty string still feeds its 4-byte length, hence four zero bytes.
  EXPECT_EQ(sha1Of([](SHAState* s) { SHA1UpdateString(s, "", 0); }), Sha1Hex(std::string(4, '\0')));
  EXPECT_EQ(sha1Of([](SHAState* s) { SHA1UpdateUint32(s, 0x01020304); }), Sha1Hex("\x01\x02\x03\x04"));

  // Minimal mpint: a leading zero byte only when the top bit is set.
  BYTE high[] = {0x80, 0x01}, low[] = {0x7f, 0x01};
  // 0x80 has its top bit set, so the number is fed as length 3 and the bytes 00 80 01. The
  // explicit 7 is needed because the literal starts with a zero byte, where a std::string built
  // without a length would end.
  EXPECT_EQ(sha1Of([&](SHAState* s) { SHA1UpdateMpint(s, CBignum(high, 2)); }),
            Sha1Hex(std::string("\0\0\0\x03\0\x80\x01", 7)));
  EXPECT_EQ(sha1Of([&](SHAState* s) { SHA1UpdateMpint(s, CBignum(low, 2)); }),
            Sha1Hex(std::string("\0\0\0\x02\x7f\x01", 6)));
  EXPECT_EQ(sha1Of([&](SHAState* s) { SHA1UpdateMpint(s, Zero); }), Sha1Hex(std::string(4, '\0')));

  auto sha512Of = [](const CBignum& n) {
    SHA512State s;
    SHA512Init(&s);
    SHA512UpdateMpint(&s, n);
    BYTE d[64];
    SHA512Final(&s, d);
    return ToHex(d, 64);
  };
  // The fixed-length form: zero is length 1 and one zero byte; non-zero
  // numbers give the same bytes as the minimal form.
  EXPECT_EQ(sha512Of(Zero), Sha512Hex(std::string("\0\0\0\x01\0", 5)));
  EXPECT_EQ(sha512Of(CBignum(high, 2)), Sha512Hex(std::string("\0\0\0\x03\0\x80\x01", 7)));
  EXPECT_EQ(sha512Of(CBignum(low, 2)), Sha512Hex(std::string("\0\0\0\x02\x7f\x01", 6)));
}

TEST(CryptoSshMd5, MpintFeedsLengthAndBytes) {
  BYTE high[] = {0x80, 0x01};
  CSSHMD5Context ctx;
  // 11 is the 4-byte length plus the seven characters of "ssh-dss".
  ctx.Update("\0\0\0\x07ssh-dss", 11);
  ctx.UpdateMpint(CBignum(high, 2));
  ctx.UpdateMpint(Zero);
  std::string fingerprint;
  ctx.FinalHex(fingerprint);
  // The 23 bytes are 11 for the name, 4 + 3 for the number with its leading zero, and 4 + 1 for
  // Zero, which takes the one-byte form here. The temporary string lives until the end of the
  // statement, so data() stays valid during the call.
  std::string expected = GetMD5Hex(std::string("\0\0\0\x07ssh-dss\0\0\0\x03\0\x80\x01\0\0\0\x01\0", 23).data(), 23);
  EXPECT_EQ(fingerprint, expected);
}

}  // namespace HARBIX_TEST_FILE
