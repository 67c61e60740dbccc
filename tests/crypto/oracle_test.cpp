// Agreement with OpenSSL on random inputs of every length from 0 to 1000
// bytes, fed in several chunkings; for a few lengths, every split into two
// and three pieces.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "commonlib/base/md5.h"
#include "crypto/aes.h"
#include "crypto/des.h"
#include "crypto/sha.h"
#include "crypto/tripledes.h"
#include "tests/crypto/opensslcompare.h"

namespace HARBIX_TEST_FILE {

namespace {

using openssl_compare::Bytes;

using openssl_compare::LegacyAvailable;
using openssl_compare::OsslCipher;
using openssl_compare::RandomBytes;

// The buffer has room for the largest digest and is cut to the length OpenSSL reports. An unknown
// name fails the test through EXPECT, since ASSERT can't be used in a function that returns a
// value.
Bytes OsslDigest(const char* name, const Bytes& data) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EXPECT_NE(md, nullptr) << name;
  if (!md) return {};
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr);
  EVP_MD_free(md);
  out.resize(len);
  return out;
}

// Our incremental digest: init, updates of the given piece sizes, final.
struct OurDigest {
  // Names the algorithm for EVP_MD_fetch and is also what the tests compare to leave out MD4 when
  // the legacy provider is absent.
  const char* opensslName;
  size_t size;
  // The pieces must add up to the size of data: a smaller sum would hash only a prefix, a larger
  // one would read past the end.
  std::function<Bytes(const Bytes& data, const std::vector<size_t>& pieces)> run;
};

// Ctx is named by the caller and the function types are deduced. There is no init step, as the
// context is ready once constructed; both digests run through here give 16 bytes.
template <typename Ctx, typename Update, typename Final>
Bytes RunMd(const Bytes& data, const std::vector<size_t>& pieces, Update update, Final final) {
  Ctx ctx;
  size_t pos = 0;
  for (size_t p : pieces) {
    update(&ctx, data.data() + pos, DWORD(p));
    pos += p;
  }
  Bytes out(16);
  final(&ctx, out.data());
  return out;
}

// Unlike RunMd, the state needs an explicit init call before the first update. N is the digest
// length and sizes the output buffer.
template <typename State, size_t N, typename Init, typename Update, typename Final>
Bytes RunSha(const Bytes& data, const std::vector<size_t>& pieces, Init init, Update update, Final final) {
  State s;
  init(&s);
  size_t pos = 0;
  for (size_t p : pieces) {
    update(&s, data.data() + pos, int(p));
    pos += p;
  }
  Bytes out(N);
  final(&s, out.data());
  return out;
}

// Each lambda binds one algorithm's functions to the common signature, so the tests can loop over
// all five alike.
std::vector<OurDigest> Digests() {
  return {
      {"MD5", 16,
       [](const Bytes& d, const std::vector<size_t>& p) { return RunMd<CMD5Context>(d, p, MD5Update, MD5Final); }},
      {"MD4", 16,
       [](const Bytes& d, const std::vector<size_t>& p) { return RunMd<CMD4Context>(d, p, MD4Update, MD4Final); }},
      {"SHA1", 20,
       [](const Bytes& d, const std::vector<size_t>& p) {
         return RunSha<SHAState, 20>(d, p, SHA1Init, SHA1Update, SHA1Final);
       }},
      {"SHA256", 32,
       [](const Bytes& d, const std::vector<size_t>& p) {
         return RunSha<SHA256State, 32>(d, p, SHA256Init, SHA256Update, SHA256Final);
       }},
      {"SHA512", 64,
       [](const Bytes& d, const std::vector<size_t>& p) {
         return RunSha<SHA512State, 64>(d, p, SHA512Init, SHA512Update, SHA512Final);
       }},
  };
}

// The last piece takes what is left: length 130 with chunk 64 gives 64, 64, 2. Length 0 gives no
// pieces, so the digest goes from init straight to final. A chunk of 0 would loop forever.
std::vector<size_t> Pieces(size_t length, size_t chunk) {
  std::vector<size_t> pieces;
  for (size_t pos = 0; pos < length; pos += chunk) pieces.push_back(std::min(chunk, length - pos));
  return pieces;
}

// Bit i moves to bit 7 - i. For 0x13, bits 0, 1 and 4 become 0x80, 0x40 and 0x08, together 0xC8.
BYTE Reverse(BYTE b) {
  BYTE r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= BYTE(0x80 >> i);
  return r;
}

}  // namespace

TEST(CryptoOracle, DigestsAgreeForEveryLengthAndChunking) {
  // A fixed seed makes each run use the same inputs, so a reported length can be reproduced.
  std::mt19937 rng(1);
  // This also loads the provider, so it has to come before the first fetch of MD4.
  bool legacy = LegacyAvailable();
  for (size_t len = 0; len <= 1000; ++len) {
    Bytes data = RandomBytes(rng, len);
    for (const auto& d : Digests()) {
      if (std::string(d.opensslName) == "MD4" && !legacy) continue;
      Bytes expected = OsslDigest(d.opensslName, data);
      // 7 makes pieces straddle block boundaries, 64 is a full block of all but SHA-512, 129 is
      // one more than SHA-512's 128-byte block, and 1000 passes any of these inputs in one update.
      for (size_t chunk : {size_t(1), size_t(7), size_t(64), size_t(129), size_t(1000)}) {
        if (chunk == 1 && len > 300) continue;  // byte at a time: the short lengths suffice
        ASSERT_EQ(d.run(data, Pieces(len, chunk)), expected) << d.opensslName << " len " << len << " chunk " << chunk;
      }
    }
  }
}

TEST(CryptoOracle, DigestsAgreeForEverySplit) {
  std::mt19937 rng(2);
  // The lengths sit around the block edges: 63, 64 and 65 for the 64-byte blocks, 129 just past
  // SHA-512's 128.
  for (size_t len : {size_t(0), size_t(63), size_t(64), size_t(65), size_t(129), size_t(200)}) {
    Bytes data = RandomBytes(rng, len);
    for (const auto& d : Digests()) {
      if (std::string(d.opensslName) == "MD4" && !LegacyAvailable()) continue;
      Bytes expected = OsslDigest(d.opensslName, data);
      for (size_t a = 0; a <= len; ++a) {
        // At a = 0 and a = len one of the two updates is empty, which must not change the digest.
        ASSERT_EQ(d.run(data, {a, len - a}), expected) << d.opensslName << " split " << a;
        // The number of three-way splits grows with the square of the length, so the longest input
        // is left out and b moves in steps of 3. At 129 bytes that is still 2882 splits per
        // digest.
        if (len <= 129) {
          for (size_t b = 0; a + b <= len; b += 3) ASSERT_EQ(d.run(data, {a, b, len - a - b}), expected);
        }
      }
    }
  }
}

TEST(CryptoOracle, HmacMd5AgreesForEveryLength) {
  std::mt19937 rng(3);
  for (size_t len = 0; len <= 1000; ++len) {
    // Key lengths run through 0 to 129 again and again. That covers both sides of MD5's 64-byte
    // block, above which HMAC replaces the key by its digest.
    Bytes key = RandomBytes(rng, len % 130);
    Bytes data = RandomBytes(rng, len);
    BYTE ours[16];
    HMACMD5(key.data(), int(key.size()), data.data(), int(data.size()), ours);
    unsigned char theirs[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    static const unsigned char kNoKey[1] = {0};  // OpenSSL takes a null key as "no key given"
    HMAC(EVP_md5(), key.empty() ? kNoKey : key.data(), int(key.size()), data.data(), data.size(), theirs, &n);
    ASSERT_EQ(n, 16u);
    ASSERT_EQ(0, std::memcmp(ours, theirs, 16)) << len;
  }
}

TEST(CryptoOracle, AesCbcAndCtrAgree) {
  std::mt19937 rng(4);
  const char* cbcNames[] = {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC"};
  const char* ctrNames[] = {"AES-128-CTR", "AES-192-CTR", "AES-256-CTR"};
  for (size_t len = 0; len <= 1000; ++len) {
    // Picks the key size: 0, 1 and 2 stand for 16, 24 and 32 bytes. CBC runs only at multiples of
    // 16, but these still reach each size, as 0, 16 and 32 leave remainders 0, 1 and 2.
    int which = int(len % 3);
    Bytes key = RandomBytes(rng, size_t(16 + 8 * which));
    Bytes iv = RandomBytes(rng, 16);
    Bytes data = RandomBytes(rng, len);

    // CTR: one call over everything, and pieces of whole blocks then the rest.
    Bytes expected = OsslCipher(ctrNames[which], key, iv, data, true);
    CAesCipher aes;
    ASSERT_TRUE(aes.SetKey(16, key.data(), int(key.size())));
    Bytes ours = data;
    // The IV goes straight into the cipher's chaining block. CtrCrypt advances that block, so it
    // is loaded again before every run that starts from the beginning.
    std::memcpy(aes.Chaining(), iv.data(), 16);
    aes.CtrCrypt(ours.data(), int(ours.size()));
    ASSERT_EQ(ours, expected) << "CTR len " << len;
    ours = data;
    std::memcpy(aes.Chaining(), iv.data(), 16);
    // Half the length rounded down to a whole block: for 100 bytes, 50 becomes 48 and the second
    // call takes 52. The first call thus ends on a block boundary, where the counter can simply
    // continue.
    size_t first = (len / 2) & ~size_t(15);
    aes.CtrCrypt(ours.data(), int(first));
    aes.CtrCrypt(ours.data() + first, int(len - first));
    ASSERT_EQ(ours, expected) << "CTR split len " << len;

    // Without padding CBC is defined only for whole blocks. For those lengths first is still a
    // multiple of 16, so both parts of the split are whole blocks too.
    if (len % 16) continue;
    expected = OsslCipher(cbcNames[which], key, iv, data, true);
    ours = data;
    std::memcpy(aes.Chaining(), iv.data(), 16);
    aes.CbcEncrypt(ours.data(), int(first));
    aes.CbcEncrypt(ours.data() + first, int(len - first));  // the chain carries over
    ASSERT_EQ(ours, expected) << "CBC len " << len;
    // Encryption left its last ciphertext block in the chain; decrypting the first block needs the
    // original IV back.
    std::memcpy(aes.Chaining(), iv.data(), 16);
    aes.CbcDecrypt(ours.data(), int(len));
    ASSERT_EQ(ours, data);
  }
}

TEST(CryptoOracle, AesOneShotFunctions) {
  std::mt19937 rng(5);
  Bytes zeroIv(16, 0);
  for (size_t len = 0; len <= 256; len += 16) {
    Bytes key256 = RandomBytes(rng, 32), key128 = RandomBytes(rng, 16), iv = RandomBytes(rng, 16);
    Bytes data = RandomBytes(rng, len);
    Bytes ours = data;
    // These functions work in place, so the ciphertext in ours is the direct input of the
    // decryption below.
    Aes256CbcEncryptZeroIv(key256.data(), ours.data(), int(len));
    ASSERT_EQ(ours, OsslCipher("AES-256-CBC", key256, zeroIv, data, true));
    Aes256CbcDecryptZeroIv(key256.data(), ours.data(), int(len));
    ASSERT_EQ(ours, data);
    ours = data;
    // Random data serves as ciphertext here: any whole number of blocks can be decrypted, so no
    // matching encryption is needed to compare with OpenSSL.
    Aes128CbcDecrypt(key128.data(), iv.data(), ours.data(), int(len));
    ASSERT_EQ(ours, OsslCipher("AES-128-CBC", key128, iv, data, false));
  }
}

TEST(CryptoOracle, DesBothKeyOrdersAndCbcAgree) {
  if (!LegacyAvailable()) GTEST_SKIP() << "OpenSSL legacy provider (DES) not available";
  std::mt19937 rng(6);
  for (size_t len = 0; len <= 1000; len += 8) {
    Bytes key = RandomBytes(rng, 8), iv = RandomBytes(rng, 8), data = RandomBytes(rng, len);
    DesKeySchedule schedule = DesSetKey(key.data(), KeyBitOrder::Standard);
    Bytes ours = data;
    // Source and destination are the same block, so this also checks that the block functions work
    // in place.
    for (size_t i = 0; i < len; i += 8) DesEncryptBlock(schedule, ours.data() + i, ours.data() + i);
    ASSERT_EQ(ours, OsslCipher("DES-ECB", key, {}, data, true)) << len;
    for (size_t i = 0; i < len; i += 8) DesDecryptBlock(schedule, ours.data() + i, ours.data() + i);
    ASSERT_EQ(ours, data);

    // Vnc order is standard DES with every key byte bit-reversed.
    Bytes reversed(8);
    // OpenSSL has no such key order, so the bits are turned round before its key setup to get the
    // same cipher.
    for (int i = 0; i < 8; ++i) reversed[size_t(i)] = Reverse(key[size_t(i)]);
    DesKeySchedule vnc = DesSetKey(key.data(), KeyBitOrder::Vnc);
    ours = data;
    for (size_t i = 0; i < len; i += 8) DesEncryptBlock(vnc, ours.data() + i, ours.data() + i);
    ASSERT_EQ(ours, OsslCipher("DES-ECB", reversed, {}, data, true));

    // CBC with an IV loaded into the chaining values, in two calls.
    ours = data;
    // The chaining values are two words with the first byte highest: IV bytes 01 02 03 04 become
    // 0x01020304.
    schedule.encryptIv[0] = DWORD(iv[0]) << 24 | DWORD(iv[1]) << 16 | DWORD(iv[2]) << 8 | iv[3];
    schedule.encryptIv[1] = DWORD(iv[4]) << 24 | DWORD(iv[5]) << 16 | DWORD(iv[6]) << 8 | iv[7];
    // Each direction has its own chaining values. Both are loaded now, so the decryption below
    // starts from the IV even though encryption has moved its own pair on.
    schedule.decryptIv[0] = schedule.encryptIv[0];
    schedule.decryptIv[1] = schedule.encryptIv[1];
    // Rounded down to whole 8-byte blocks: for 24 bytes, 12 becomes 8 and the second call takes
    // 16, continuing the chain.
    size_t first = (len / 2) & ~size_t(7);
    DesCbcEncrypt(schedule, ours.data(), int(first));
    DesCbcEncrypt(schedule, ours.data() + first, int(len - first));
    ASSERT_EQ(ours, OsslCipher("DES-CBC", key, iv, data, true));
    DesCbcDecrypt(schedule, ours.data(), int(len));
    ASSERT_EQ(ours, data);
  }
}

TEST(CryptoOracle, TripleDesThreePassAgrees) {
  if (!LegacyAvailable()) GTEST_SKIP() << "OpenSSL legacy provider (DES) not available";
  std::mt19937 rng(7);
  Bytes zeroIv(8, 0);
  for (size_t len = 8; len <= 1000; len += 8) {
    Bytes key = RandomBytes(rng, 24), data = RandomBytes(rng, len);
    // The 24 key bytes are three independent DES keys, used in this order for encryption.
    Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.begin() + 16), k3(key.begin() + 16, key.end());
    // Three whole-buffer CBC passes, each from a zero IV.
    Bytes expected = OsslCipher("DES-CBC", k1, zeroIv, data, true);
    // The middle pass decrypts, the usual encrypt-decrypt-encrypt order of triple DES.
    expected = OsslCipher("DES-CBC", k2, zeroIv, expected, false);
    expected = OsslCipher("DES-CBC", k3, zeroIv, expected, true);
    TripleDesKeySet set;
    TripleDesSetKey(set, key.data());
    Bytes ours = data;
    TripleDesEncrypt3Pass(set, ours.data(), int(len));
    ASSERT_EQ(ours, expected) << len;
    // A newly keyed set keeps whatever chaining state the encryption left out of the decryption.
    TripleDesKeySet fresh;
    TripleDesSetKey(fresh, key.data());
    TripleDesDecrypt3Pass(fresh, ours.data(), int(len));
    ASSERT_EQ(ours, data);
    if (len == 8) {
      // With one block and zero IVs the chaining XORs change nothing, so the three passes equal
      // plain triple DES on that block.
      ASSERT_EQ(expected, OsslCipher("DES-EDE3", key, {}, data, true));
    }
    if (len == 16) {
      // From the second block on, it is not outer-CBC triple DES.
      Bytes outer = OsslCipher("DES-EDE3-CBC", key, zeroIv, data, true);
      // The first blocks agree for the same reason. In the second block the three passes chain
      // inside each DES layer, while outer CBC mixes in only the final ciphertext, so the results
      // part.
      EXPECT_TRUE(std::equal(outer.begin(), outer.begin() + 8, expected.begin()));
      EXPECT_FALSE(std::equal(outer.begin() + 8, outer.end(), expected.begin() + 8));
    }
  }
}

}  // namespace HARBIX_TEST_FILE
