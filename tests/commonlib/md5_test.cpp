/*
 * Checks the MD5, MD4 and HMAC-MD5 functions against known digests and against each other. Three
 * small helpers turn a string into lowercase hex, so most tests compare plain text. The streaming
 * contexts, the one-call buffer functions and the file functions must agree on the same bytes,
 * which catches a fault in one path that the known digests alone would not reach. The file tests
 * write their input into a scratch folder first.
 */
#include "commonlib/base/md5.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

std::string Md5Hex(const std::string& s) { return GetMD5Hex(s.data(), int(s.size())); }

std::string Md4Hex(const std::string& s) {
  BYTE d[16];
  MD4OfBuffer(s.data(), int(s.size()), d);
  return DigestToHex(d);
}

// Key and data are passed with explicit lengths, so both may hold zero bytes; the zero-byte key of
// the empty-key check depends on this.
std::string HmacHex(const std::string& key, const std::string& data) {
  BYTE d[16];
  HMACMD5(key.data(), int(key.size()), data.data(), int(data.size()), d);
  return DigestToHex(d);
}

struct Vector {
  const char* input;
  const char* digest;
};

// A scratch folder (the shared test environment) with a file helper.
class TempFolder {
 public:
  // The stream is a temporary, so it is flushed and closed at the end of its statement. The file
  // is complete before its path is returned and a digest function opens it.
  std::string File(const std::string& name, const std::string& content) const {
    std::string p = env_.At(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  const std::string& Path() const { return env_.Root(); }

 private:
  ScopedTestEnvironment env_{"md5test"};
};

}  // namespace

TEST(DigestMD5, Rfc1321Suite) {
  const Vector vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& v : vectors) EXPECT_EQ(Md5Hex(v.input), v.digest) << v.input;
}

TEST(DigestMD4, Rfc1320Suite) {
  const Vector vectors[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const auto& v : vectors) EXPECT_EQ(Md4Hex(v.input), v.digest) << v.input;
}

// For each length, one digest from the one-call function is the reference, and each other route to
// a digest must reproduce it. The seed is fixed, so a failure repeats with the same bytes.
TEST(DigestMD5, BlockBoundaryLengthsAndChunkingsAgree) {
  std::mt19937 rng(5);
  // The lengths sit around the padding limits of a 64-byte block. Padding needs one marker byte
  // and eight length bytes: 55 + 1 + 8 = 64 still fits one block, while 56 spills into a second.
  // 119 and 120 are the same pair one block later.
  for (int len : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000}) {
    std::string data(size_t(len), '\0');
    for (auto& c : data) c = char(rng());
    std::string whole = Md5Hex(data);
    for (int chunk : {1, 3, 64, 65}) {
      CMD5Hash ctx;
      // The last piece is shorter when the chunk does not divide the length: 119 bytes in chunks
      // of 64 go in as 64 and 55. For length 0 the loop does not run at all.
      for (int i = 0; i < len; i += chunk) MD5Update(&ctx, data.data() + i, DWORD(std::min(chunk, len - i)));
      // An update of zero bytes must leave the context as it was, also when a partly filled block
      // is waiting.
      MD5Update(&ctx, data.data(), 0);
      BYTE d[16];
      MD5Final(&ctx, d);
      EXPECT_EQ(DigestToHex(d), whole) << "len " << len << " chunk " << chunk;
    }
    CMD5Context ctx;
    ctx.Update(data.data(), DWORD(len));
    std::string viaFinalHex;
    ctx.FinalHex(viaFinalHex);
    EXPECT_EQ(viaFinalHex, whole);
    std::string viaBuffer;
    EXPECT_TRUE(MD5HexOfBuffer(data.data(), len, viaBuffer));
    EXPECT_EQ(viaBuffer, whole);
    BYTE logged[16];
    LogMD5Digest(data.data(), len, logged);
    EXPECT_EQ(DigestToHex(logged), whole);
  }
}

TEST(DigestMD5, ContextReusedAfterInit) {
  CMD5Context ctx;
  ctx.Update("junk", 4);
  BYTE d[16];
  ctx.Final(d);
  // The context has already been finished, so its state is that of the old message. Without this
  // call the digest of "abc" would start from what "junk" left behind.
  MD5Init(&ctx);
  ctx.Update("abc", 3);
  ctx.Final(d);
  EXPECT_EQ(DigestToHex(d), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(DigestMD5, TransformCompressesTheBuffer) {
  // One block fed by hand through the buffer equals the first block of a longer
  // message: compare the state words after the transform.
  std::string block(64, 'x');
  CMD5Context manual;
  std::memcpy(manual.buffer, block.data(), 64);
  MD5Transform(&manual);
  CMD5Context fed;
  // Exactly 64 bytes fill the buffer, so the update has to compress at once. If it waited for more
  // input, its state words would still be the initial ones and differ from the hand-made ones.
  fed.Update(block.data(), 64);
  EXPECT_EQ(0, std::memcmp(manual.state, fed.state, sizeof manual.state));
  CMD4Context manual4;
  std::memcpy(manual4.buffer, block.data(), 64);
  MD4Transform(&manual4);
  CMD4Context fed4;
  MD4Update(&fed4, block.data(), 64);
  EXPECT_EQ(0, std::memcmp(manual4.state, fed4.state, sizeof manual4.state));
}

TEST(DigestMD5, HexTextFormAndComparison) {
  // Values below 0x10 show that each byte gives two digits: 0x0a becomes "0a" and 0 becomes "00",
  // so the text is 32 characters long whatever the digest.
  BYTE d[16] = {0x0a, 0xff, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xab, 0xcd, 0xef, 0x10};
  std::string text = DigestToHex(d);
  EXPECT_EQ(text, "0aff00010203040506070809abcdef10");
  std::string s;
  EXPECT_TRUE(MD5HexOfString("abc", s));
  EXPECT_EQ(s, "900150983cd24fb0d6963f7d28e17f72");
  // The comparison ignores letter case, yet a difference in the last digit alone must still be
  // seen.
  EXPECT_TRUE(DigestTextEquals("900150983CD24FB0D6963F7D28E17F72", s.c_str()));
  EXPECT_FALSE(DigestTextEquals("900150983cd24fb0d6963f7d28e17f73", s.c_str()));
}

TEST(DigestMD5, HmacRfc2104AndKeyLengths) {
  EXPECT_EQ(HmacHex(std::string(16, '\x0b'), "Hi There"), "9294727a3638bb1c13f48ef8158bfc9d");
  EXPECT_EQ(HmacHex("Jefe", "what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738");
  EXPECT_EQ(HmacHex(std::string(16, '\xaa'), std::string(50, '\xdd')), "56be34521d144c88dbb8c733f0e8b3f6");
  // RFC 2202 case 6: an 80-byte key is replaced by its MD5.
  EXPECT_EQ(HmacHex(std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First"),
            "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd");
  // 65 bytes is one more than the block size and so the shortest key that is hashed first.
  std::string key65(65, 'k');
  BYTE keyDigest[16];
  MD5OfBuffer(key65.data(), 65, keyDigest);
  // The digest goes into the string with its length, since it is raw bytes and may contain a zero.
  EXPECT_EQ(HmacHex(key65, "data"), HmacHex(std::string(reinterpret_cast<char*>(keyDigest), 16), "data"));
  // A 64-byte key is used as it is: it differs from the hashed-key form.
  std::string key64(64, 'k');
  MD5OfBuffer(key64.data(), 64, keyDigest);
  EXPECT_NE(HmacHex(key64, "data"), HmacHex(std::string(reinterpret_cast<char*>(keyDigest), 16), "data"));
  // An empty key: the pads keep their plain values, as a key of zero bytes.
  EXPECT_EQ(HmacHex("", "data"), HmacHex(std::string(64, '\0'), "data"));
}

TEST(DigestMD5, FileFunctions) {
  TempFolder tmp;
  // 200000 bytes are exactly 3125 blocks of 64, so the padding takes a block of its own. The
  // content repeats every 256 bytes, as i * 7 is cut to one byte: i = 37 gives 259, stored as 3.
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  std::string path = tmp.File("data.bin", big);
  std::string empty = tmp.File("empty.bin", "");
  std::string text;
  EXPECT_TRUE(MD5HexOfFile(path, text));
  EXPECT_EQ(text, Md5Hex(big));
  EXPECT_TRUE(MD5HashHexOfFile(path, text));
  EXPECT_EQ(text, Md5Hex(big));
  EXPECT_TRUE(MD4HexOfFile(path, text));
  EXPECT_EQ(text, Md4Hex(big));
  EXPECT_TRUE(MD5HexOfFile(empty, text));
  EXPECT_EQ(text, "d41d8cd98f00b204e9800998ecf8427e");
  BYTE d[16];
  EXPECT_TRUE(MD5OfFile(path, d));
  EXPECT_EQ(DigestToHex(d), Md5Hex(big));
  EXPECT_TRUE(MD5HashOfFile(path, d));
  EXPECT_TRUE(MD4OfFile(path, d));
  EXPECT_EQ(DigestToHex(d), Md4Hex(big));

  // A marker value shows that a failed call leaves the caller's text alone instead of clearing it.
  text = "unchanged";
  std::string missing = tmp.Path() + "/missing";
  EXPECT_FALSE(MD5HexOfFile(missing, text));
  EXPECT_FALSE(MD5HashHexOfFile(missing, text));
  EXPECT_FALSE(MD4HexOfFile(missing, text));
  EXPECT_EQ(text, "unchanged");
  // A folder opens but cannot be read: a failure, not the digest of nothing.
  EXPECT_FALSE(MD5HexOfFile(tmp.Path(), text));
  EXPECT_EQ(text, "unchanged");
}

}  // namespace HARBIX_TEST_FILE
