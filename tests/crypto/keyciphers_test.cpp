// Blowfish in both byte orders, outer-CBC triple DES, the key-blob operations
// and the cipher selector, against OpenSSL on random inputs of many lengths.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commonlib/base/bindata.h"
#include "crypto/blowfish.h"
#include "crypto/cipher.h"
#include "crypto/des.h"
#include "crypto/keyblobdes.h"
#include "tests/support/logrecorder.h"
#include "tests/crypto/opensslcompare.h"

namespace HARBIX_TEST_FILE {

namespace {

using openssl_compare::Bytes;

using openssl_compare::LegacyAvailable;
using openssl_compare::RandomBytes;

// Reverses the bytes of each 4-byte half: the little-endian form of a block
// seen as the big-endian form.
Bytes SwapHalves(Bytes b) {
  // The parameter is a copy, so the caller's bytes stay as they are. 01 02 03 04 becomes 04 03 02
  // 01, and a second call restores the order. A tail shorter than four bytes would be left alone.
  for (size_t i = 0; i + 4 <= b.size(); i += 4) std::reverse(b.begin() + long(i), b.begin() + long(i) + 4);
  return b;
}

// The casts come before the shifts, because a byte of 0x80 or more moved up by 24 would not fit a
// signed int.
DWORD Be32(const BYTE* p) { return DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3]; }

// Loads the chaining value as two big-endian numbers. The CBC calls move it along, so it must be
// set again before a new message or a change of direction.
void SetIv(BlowfishContext& c, const Bytes& iv) {
  c.iv[0] = Be32(iv.data());
  c.iv[1] = Be32(iv.data() + 4);
}

// Fixed vectors test the bare block function without OpenSSL, so this check also runs where the
// legacy provider is missing.
TEST(BlowfishTest, PublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
      {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
  };
  for (const auto& c : cases) {
    CBinData key, plain, cipher;
    key.FromHex(c.key);
    plain.FromHex(c.plain);
    cipher.FromHex(c.cipher);
    BlowfishContext ctx{};
    BlowfishSetKey(ctx, key.Data(), 8);
    DWORD l = Be32(plain.Data()), r = Be32(plain.Data() + 4);
    BlowfishEncryptBlock(ctx, l, r);
    EXPECT_EQ(l, Be32(cipher.Data())) << c.key;
    EXPECT_EQ(r, Be32(cipher.Data() + 4)) << c.key;
    // The two halves still hold the ciphertext from the step above, so decrypting in place must
    // bring back the plaintext.
    BlowfishDecryptBlock(ctx, l, r);
    EXPECT_EQ(l, Be32(plain.Data()));
    EXPECT_EQ(r, Be32(plain.Data() + 4));
  }
}

TEST(BlowfishTest, SixteenByteKeyEqualsItsRepetition) {
  std::mt19937 rng(11);
  const Bytes key = RandomBytes(rng, 16);
  Bytes repeated;
  for (int i = 0; i < 5; ++i) repeated.insert(repeated.end(), key.begin(), key.end());
  // Five copies are 80 bytes, cut to 72. The key schedule mixes the key into 18 subkeys of 4
  // bytes, which is 72 bytes, and starts the key again when it runs out, so both contexts must end
  // up the same.
  repeated.resize(72);
  BlowfishContext a{}, b{};
  BlowfishSetKey(a, key.data(), 16);
  BlowfishSetKey(b, repeated.data(), 72);
  // Equal tables mean equal output for each block, so nothing needs to be encrypted here.
  EXPECT_EQ(0, std::memcmp(a.P, b.P, sizeof a.P));
  EXPECT_EQ(0, std::memcmp(a.S, b.S, sizeof a.S));
}

TEST(BlowfishTest, CbcBothByteOrdersAgreeWithOpenSsl) {
  // Blowfish is in OpenSSL's legacy provider, which an installation may lack. Without it there is
  // no reference, and the test is skipped, not failed.
  if (!LegacyAvailable()) GTEST_SKIP() << "OpenSSL legacy provider (Blowfish) not available";
  std::mt19937 rng(1);
  for (int keyLength : {8, 16, 32, 56}) {
    // The count starts at zero blocks, so an empty message is covered as well.
    for (int blocks = 0; blocks <= 40; ++blocks) {
      const Bytes key = RandomBytes(rng, size_t(keyLength));
      const Bytes iv = RandomBytes(rng, 8);
      const Bytes data = RandomBytes(rng, size_t(blocks) * 8);

      BlowfishContext ctx{};
      BlowfishSetKey(ctx, key.data(), keyLength);
      SetIv(ctx, iv);
      Bytes msb = data;
      // Two calls continue the chain as one.
      const int half = blocks / 2 * 8;
      BlowfishCbcEncryptMsb(ctx, msb.data(), half);
      BlowfishCbcEncryptMsb(ctx, msb.data() + half, int(msb.size()) - half);
      ASSERT_EQ(msb, openssl_compare::OsslCipher("BF-CBC", key, iv, data, true)) << keyLength << "/" << blocks;
      // The encryption left the last ciphertext block in the chain, so the start value has to come
      // back before decrypting.
      SetIv(ctx, iv);
      BlowfishCbcDecryptMsb(ctx, msb.data(), int(msb.size()));
      ASSERT_EQ(msb, data);

      SetIv(ctx, iv);
      Bytes lsb = data;
      BlowfishCbcEncryptLsb(ctx, lsb.data(), int(lsb.size()));
      // The little-endian variant is the standard cipher on data whose halves are reversed, so
      // input and output are swapped for OpenSSL. The IV is not swapped, because SetIv loads it as
      // numbers and no byte order applies to it.
      ASSERT_EQ(SwapHalves(lsb), openssl_compare::OsslCipher("BF-CBC", key, iv, SwapHalves(data), true));
      SetIv(ctx, iv);
      BlowfishCbcDecryptLsb(ctx, lsb.data(), int(lsb.size()));
      ASSERT_EQ(lsb, data);
    }
  }
}

// OpenSSL's EDE3-CBC chains once around the three DES steps, and both the one-shot functions and
// the key set must match it.
TEST(KeyBlobDesTest, OuterCbcAgreesWithOpenSsl) {
  if (!LegacyAvailable()) GTEST_SKIP() << "OpenSSL legacy provider (DES) not available";
  std::mt19937 rng(2);
  for (int blocks = 0; blocks <= 64; ++blocks) {
    const Bytes key = RandomBytes(rng, 24);
    const Bytes iv = RandomBytes(rng, 8);
    const Bytes data = RandomBytes(rng, size_t(blocks) * 8);
    Bytes ours = data;
    TripleDesEncryptKeyBlob(key.data(), iv.data(), ours.data(), int(ours.size()));
    ASSERT_EQ(ours, openssl_compare::OsslCipher("DES-EDE3-CBC", key, iv, data, true)) << blocks;
    // The IV is an argument of each call, so nothing has to be reset between the two directions.
    TripleDesDecryptKeyBlob(key.data(), iv.data(), ours.data(), int(ours.size()));
    ASSERT_EQ(ours, data);

    // A set that keeps its chain across calls.
    TripleDesKeySet set;
    TripleDesSetKey(set, key.data());
    // For encryption the outer chain is kept in the first key's schedule. It is set after the key
    // and then left alone, so that the second call below goes on where the first stopped.
    set.k1.encryptIv[0] = Be32(iv.data());
    set.k1.encryptIv[1] = Be32(iv.data() + 4);
    Bytes chained = data;
    const int half = blocks / 2 * 8;
    TripleDesCbcEncrypt(set, chained.data(), half);
    TripleDesCbcEncrypt(set, chained.data() + half, int(chained.size()) - half);
    ASSERT_EQ(chained, openssl_compare::OsslCipher("DES-EDE3-CBC", key, iv, data, true));
  }
}

TEST(KeyBlobDesTest, OneBlockZeroIvIsThreeKeyEde) {
  if (!LegacyAvailable()) GTEST_SKIP() << "OpenSSL legacy provider (DES) not available";
  std::mt19937 rng(3);
  const Bytes key = RandomBytes(rng, 24);
  const Bytes block = RandomBytes(rng, 8);
  const BYTE zero[8] = {};
  Bytes ours = block;
  // With a zero IV the first block is XORed with nothing, so CBC gives the same as the bare block
  // cipher. That is why the reference is the mode without chaining and takes an empty IV.
  TripleDesEncryptKeyBlob(key.data(), zero, ours.data(), 8);
  EXPECT_EQ(ours, openssl_compare::OsslCipher("DES-EDE3", key, {}, block, true));
}

TEST(KeyBlobDesTest, Ssh1BlobIsThreeCbcPasses) {
  if (!LegacyAvailable()) GTEST_SKIP() << "OpenSSL legacy provider (DES) not available";
  std::mt19937 rng(4);
  const Bytes zeroIv(8, 0);
  for (int blocks = 1; blocks <= 33; ++blocks) {
    const Bytes key = RandomBytes(rng, 16);
    // The 16-byte key holds two DES keys; the first serves again for the third pass.
    const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.end());
    const Bytes data = RandomBytes(rng, size_t(blocks) * 8);
    // Each pass runs over the whole data with its own chain from a zero IV. From the second block
    // on this differs from the outer chaining tested above, so the two kinds of function cannot
    // stand in for each other.
    Bytes expected = openssl_compare::OsslCipher("DES-CBC", k1, zeroIv, data, false);
    expected = openssl_compare::OsslCipher("DES-CBC", k2, zeroIv, expected, true);
    expected = openssl_compare::OsslCipher("DES-CBC", k1, zeroIv, expected, false);
    Bytes ours = data;
    TripleDesDecryptKeyBlobSSH1(key.data(), ours.data(), int(ours.size()));
    ASSERT_EQ(ours, expected) << blocks;
    // Encrypts the result again, which must bring back the data and so checks the other direction
    // without a second reference.
    TripleDesEncryptKeyBlobSSH1(key.data(), ours.data(), int(ours.size()));
    ASSERT_EQ(ours, data);
  }
}

// When both halves are equal, the second pass undoes the first and a single DES decryption is
// left. The expected value comes from our own DES, so the test needs no legacy provider.
TEST(KeyBlobDesTest, Ssh1BlobWithEqualHalvesIsSingleDes) {
  std::mt19937 rng(5);
  const Bytes half = RandomBytes(rng, 8);
  Bytes key = half;
  key.insert(key.end(), half.begin(), half.end());
  const Bytes data = RandomBytes(rng, 48);
  Bytes ours = data;
  TripleDesDecryptKeyBlobSSH1(key.data(), ours.data(), int(ours.size()));
  DesKeySchedule single = DesSetKey(half.data(), KeyBitOrder::Standard);
  Bytes expected = data;
  DesCbcDecrypt(single, expected.data(), int(expected.size()));
  EXPECT_EQ(ours, expected);
}

struct SelectorCase {
  BYTE number;
  int version;
  // For SSH-1 triple DES no single OpenSSL cipher fits, and the test builds the reference from
  // three passes.
  const char* openssl;  // nullptr: our own reference below
  // In bytes, parity bits of DES included, unlike GetKeyLen, which answers in bits.
  int keyLength;
  int ivLength;
};

class CipherSelectorOracle : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(CipherSelectorOracle, BothDirectionsAgreeWithOpenSsl) {
  const SelectorCase c = GetParam();
  if (!LegacyAvailable()) GTEST_SKIP() << "OpenSSL legacy provider not available";
  std::mt19937 rng(100 + c.number * 3 + c.version);
  CCipher selector;
  // Init has to come first, since it also drops the chosen cipher. The version decides between the
  // SSH-1 and SSH-2 variants of the same cipher number.
  selector.Init(c.version);
  selector.SetCipher(c.number);
  // Each direction has its own key and IV, so a selector that mixes up the two would give wrong
  // bytes instead of passing unnoticed.
  const Bytes csKey = RandomBytes(rng, size_t(c.keyLength)), scKey = RandomBytes(rng, size_t(c.keyLength));
  const Bytes csIv = RandomBytes(rng, size_t(c.ivLength)), scIv = RandomBytes(rng, size_t(c.ivLength));
  // Key before IV: the triple-DES key setters clear the chaining values.
  ASSERT_TRUE(selector.Setcskey(csKey.data()));
  ASSERT_TRUE(selector.Setsckey(scKey.data()));
  ASSERT_TRUE(selector.Setcsiv(csIv.data()));
  ASSERT_TRUE(selector.Setsciv(scIv.data()));
  const int block = selector.GetBlockSize();
  // The packets are collected into one stream for each direction. The comparison at the end then
  // proves that the chain or counter runs on from packet to packet.
  Bytes sentPlain, sentCipher, recvPlain, recvCipher;
  for (int packets = 0; packets < 12; ++packets) {
    // A packet has 0 to 8 whole blocks, so empty ones occur in the middle of a stream.
    const Bytes out = RandomBytes(rng, size_t(block) * (rng() % 9));
    Bytes buffer = out;
    ASSERT_TRUE(selector.Cipher(buffer.data(), int(buffer.size())));
    sentPlain.insert(sentPlain.end(), out.begin(), out.end());
    sentCipher.insert(sentCipher.end(), buffer.begin(), buffer.end());
    // The received data is random and not something encrypted before. There is no padding to
    // check, so any whole blocks can be decrypted, and the two directions stay independent.
    const Bytes in = RandomBytes(rng, size_t(block) * (rng() % 9));
    buffer = in;
    ASSERT_TRUE(selector.UnCipher(buffer.data(), int(buffer.size())));
    recvCipher.insert(recvCipher.end(), in.begin(), in.end());
    recvPlain.insert(recvPlain.end(), buffer.begin(), buffer.end());
  }
  // SSH-1 Blowfish uses the little-endian block form, so both streams are swapped before and after
  // OpenSSL.
  if (c.number == CIPHER_BLOWFISH && c.version == 1) {
    EXPECT_EQ(SwapHalves(sentCipher), openssl_compare::OsslCipher(c.openssl, csKey, csIv, SwapHalves(sentPlain), true));
    EXPECT_EQ(SwapHalves(recvPlain),
              openssl_compare::OsslCipher(c.openssl, scKey, scIv, SwapHalves(recvCipher), false));
  } else if (c.number == CIPHER_3DES && c.version == 1) {
    // SSH-1 triple DES chains inside each of the three passes. The IV belongs to the pass with the
    // first key, and the other two start from zero.
    auto threePass = [](const Bytes& key, const Bytes& iv, const Bytes& data, bool encrypt) {
      const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.begin() + 16),
          k3(key.begin() + 16, key.end()), zero(8, 0);
      if (encrypt) {
        Bytes r = openssl_compare::OsslCipher("DES-CBC", k1, iv, data, true);
        r = openssl_compare::OsslCipher("DES-CBC", k2, zero, r, false);
        return openssl_compare::OsslCipher("DES-CBC", k3, zero, r, true);
      }
      // Undoes the passes in reverse order, third key first, so the IV now goes to the last step.
      Bytes r = openssl_compare::OsslCipher("DES-CBC", k3, zero, data, false);
      r = openssl_compare::OsslCipher("DES-CBC", k2, zero, r, true);
      return openssl_compare::OsslCipher("DES-CBC", k1, iv, r, false);
    };
    EXPECT_EQ(sentCipher, threePass(csKey, csIv, sentPlain, true));
    EXPECT_EQ(recvPlain, threePass(scKey, scIv, recvCipher, false));
  } else {
    EXPECT_EQ(sentCipher, openssl_compare::OsslCipher(c.openssl, csKey, csIv, sentPlain, true));
    EXPECT_EQ(recvPlain, openssl_compare::OsslCipher(c.openssl, scKey, scIv, recvCipher, false));
  }
}

INSTANTIATE_TEST_SUITE_P(Ciphers, CipherSelectorOracle,
                         ::testing::Values(SelectorCase{CIPHER_3DES, 2, "DES-EDE3-CBC", 24, 8},
                                           SelectorCase{CIPHER_3DES, 1, nullptr, 24, 8},
                                           SelectorCase{CIPHER_BLOWFISH, 2, "BF-CBC", 16, 8},
                                           SelectorCase{CIPHER_BLOWFISH, 1, "BF-CBC", 16, 8},
                                           SelectorCase{CIPHER_AES256_CBC, 2, "AES-256-CBC", 32, 16},
                                           SelectorCase{CIPHER_AES192_CBC, 2, "AES-192-CBC", 24, 16},
                                           SelectorCase{CIPHER_AES128_CBC, 2, "AES-128-CBC", 16, 16},
                                           SelectorCase{CIPHER_RIJNDAEL_CBC, 2, "AES-256-CBC", 32, 16},
                                           SelectorCase{CIPHER_AES256_CTR, 2, "AES-256-CTR", 32, 16},
                                           SelectorCase{CIPHER_AES192_CTR, 2, "AES-192-CTR", 24, 16},
                                           SelectorCase{CIPHER_AES128_CTR, 2, "AES-128-CTR", 16, 16}));

TEST(CipherSelectorTest, NamesAndNumbers) {
  EXPECT_EQ(14, CipherNumberFromName("aes128-ctr (ssh v2 only)"));
  // The whole text is compared with its case. The short form that CipherName gives is not accepted
  // here and yields 0, the same number as "No Cipher", so callers cannot tell an unknown name from
  // no cipher.
  EXPECT_EQ(0, CipherNumberFromName("AES128-CTR"));
  EXPECT_EQ(3, CipherNumberFromName("Triple-DES in CBC mode"));
  // The second argument picks the long or the short text, and an unknown number still gets a
  // printable name in both.
  EXPECT_EQ("Unknown cipher", CipherName(77, 0));
  EXPECT_EQ("Unknown", CipherName(77, 1));
  EXPECT_EQ("No Cipher", CipherName(0, 1));
  EXPECT_EQ("AES192-CTR", CipherName(13, 1));
  EXPECT_EQ("Blowfish", CipherName(6, 0));
}

TEST(CipherSelectorTest, SizesFollowTheCipher) {
  CCipher c;
  // A new selector holds 255, which is no cipher and differs from 0, the choice of no encryption.
  EXPECT_EQ(255, c.GetCipher());
  EXPECT_EQ(0, c.IsReady());
  c.SetReady();
  EXPECT_EQ(1, c.IsReady());
  c.SetCipher(CIPHER_AES192_CTR);
  const Bytes key(24, 7);
  ASSERT_TRUE(c.Setcskey(key.data()));
  // The length is in bits: 24 bytes are 192.
  EXPECT_EQ(192, c.GetKeyLen());
  EXPECT_EQ(16, c.GetBlockSize());
  c.SetCipher(CIPHER_3DES);
  // Triple DES reports 3 times 56 bits. Its key still takes 24 bytes, so this number must not be
  // used to size a key buffer.
  EXPECT_EQ(168, c.GetKeyLen());
  EXPECT_EQ(8, c.GetBlockSize());
  c.SetCipher(CIPHER_BLOWFISH);
  EXPECT_EQ(128, c.GetKeyLen());
  // Init takes back both the cipher and the ready flag, so a reused selector has to be set up
  // again.
  c.Init(2);
  EXPECT_EQ(255, c.GetCipher());
  EXPECT_EQ(0, c.IsReady());
}

TEST(CipherSelectorTest, UnservedOperationsFailAndSayWhich) {
  auto& log = test_support::RecorderFor("net.trevalo.common.Cipher", 600);
  // The recorder is shared, so older lines are removed before the search below.
  log.lines.clear();
  CCipher c;
  BYTE data[16] = {1, 2, 3};
  EXPECT_FALSE(c.Cipher(data, 16));
  // A refused call must leave the buffer as it was.
  EXPECT_EQ(1, data[0]);
  EXPECT_NE(log.All().find("CCipher::Cipher not existing for cipher Unknown (255)"), std::string::npos) << log.All();
  c.SetCipher(CIPHER_AES256_CBC);
  const BYTE key[32] = {};
  // The session key call is not served for AES, which needs the separate keys of the two
  // directions. The call returns false and names itself, the cipher and its number in the log.
  EXPECT_FALSE(c.SetSessionKey(key));
  EXPECT_NE(log.All().find("CCipher::SetSessionKey not existing for cipher AES256-CBC (9)"), std::string::npos);
  c.SetCipher(CIPHER_NONE);
  // With no cipher the block size is 0, so a caller must not divide by it. The query is logged
  // like the other refusals.
  EXPECT_EQ(0, c.GetBlockSize());
  EXPECT_NE(log.All().find("CCipher::GetBlockSize not existing for cipher No Cipher (0)"), std::string::npos);
}

TEST(CipherSelectorTest, SessionKeyServesBothDirections) {
  std::mt19937 rng(6);
  const Bytes key = RandomBytes(rng, 32);
  for (BYTE number : {CIPHER_BLOWFISH, CIPHER_3DES}) {
    CCipher c;
    c.SetCipher(number);
    // One key is set for both directions and no IV is given, so both chains must start from the
    // same value for the round trip to work.
    ASSERT_TRUE(c.SetSessionKey(key.data()));
    const Bytes data = RandomBytes(rng, 64);
    Bytes buffer = data;
    ASSERT_TRUE(c.Cipher(buffer.data(), int(buffer.size())));
    // Without this check a selector that changes nothing would pass the round trip.
    EXPECT_NE(buffer, data);
    ASSERT_TRUE(c.UnCipher(buffer.data(), int(buffer.size())));
    EXPECT_EQ(buffer, data) << int(number);
  }
}

TEST(CipherSelectorTest, CtrRoundTripWithSameKeyAndIv) {
  std::mt19937 rng(7);
  CCipher c;
  c.Init(2);
  c.SetCipher(CIPHER_AES256_CTR);
  const Bytes key = RandomBytes(rng, 32), iv = RandomBytes(rng, 16);
  // Counter mode XORs the data with a key stream, so decrypting needs the same stream again. Both
  // directions get the same key and IV here, and each must count for itself: with a shared counter
  // the second call would go on at block eleven and give other bytes.
  c.Setcskey(key.data());
  c.Setsckey(key.data());
  c.Setcsiv(iv.data());
  c.Setsciv(iv.data());
  const Bytes data = RandomBytes(rng, 160);
  Bytes buffer = data;
  c.Cipher(buffer.data(), int(buffer.size()));
  c.UnCipher(buffer.data(), int(buffer.size()));
  EXPECT_EQ(buffer, data);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
