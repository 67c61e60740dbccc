/*
 * Checks Base64 encoding and decoding, the CBinData buffer and hex parsing against fixed values,
 * then against pseudo-random input from fixed seeds. The Encode and Decode helpers wrap the
 * pointer-based calls, and Decode also reports what the decoder leaves in its input buffer.
 * Decoding works in groups of four characters: a bad group yields nothing, and leftover characters
 * are moved to the front of the text.
 */
#include "commonlib/base/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace HARBIX_TEST_FILE {

namespace {

// The length is passed explicitly, so zero bytes inside the string are encoded too.
std::string Encode(const std::string& s) { return Base64EncodeToString(s.data(), int(s.size())); }

// The decoded bytes, the number of characters left over after the last whole group, and the input
// text as the decoder left it.
struct Decoded {
  std::string bytes;
  int tail;
  std::string textAfter;
};

Decoded Decode(const std::string& text) {
  std::vector<char> buf(text.begin(), text.end());
  // The decoder gets no length, so the text must end in a zero. It works on a copy because it
  // writes to its input.
  buf.push_back('\0');
  // Three bytes for each whole group; the extra one also keeps the vector from being empty.
  std::vector<BYTE> out(3 * (text.size() / 4) + 1, 0xEE);
  int tail = -1;
  int n = Base64Decode(buf.data(), out.data(), &tail);
  return {std::string(out.begin(), out.begin() + n), tail, std::string(buf.data(), text.size())};
}

}  // namespace

TEST(Base64, Rfc4648Vectors) {
  const char* pairs[][2] = {{"", ""},
                            {"f", "Zg=="},
                            {"fo", "Zm8="},
                            {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="},
                            {"fooba", "Zm9vYmE="},
                            {"foobar", "Zm9vYmFy"}};
  for (auto& p : pairs) {
    EXPECT_EQ(Encode(p[0]), p[1]);
    Decoded d = Decode(p[1]);
    EXPECT_EQ(d.bytes, p[0]);
    EXPECT_EQ(d.tail, 0);
  }
}

TEST(Base64, EncodeWritesTerminatorAndNothingForEmpty) {
  char out[8];
  std::memset(out, 'x', sizeof out);
  Base64Encode("abc", 0, out);
  EXPECT_EQ(out[0], '\0');
  Base64Encode("abc", -5, out);
  EXPECT_EQ(out[0], '\0');
  std::memset(out, 'x', sizeof out);
  // The 16 bits split into 63, 63 and 56, giving two slashes and a 4, then one pad character.
  Base64Encode("\xff\xfe", 2, out);
  EXPECT_STREQ(out, "//4=");
}

// The count is the number of bytes a group yields, and 0 means it is refused. Padding is accepted
// only at the end, as one or two signs; blanks, line breaks, foreign characters and a text that
// ends early are refused.
TEST(Base64, GroupRules) {
  struct Case {
    const char* group;
    int count;
  } cases[] = {
      {"QUJD", 3}, {"QUI=", 2}, {"QQ==", 1},  {"Q=I=", 0}, {"=QI=", 0},
      {"QU=I", 0}, {"QU I", 0}, {"QU\nI", 0}, {"QU", 0},   {"QUJ*", 0},
  };
  for (auto& c : cases) {
    BYTE out[3];
    EXPECT_EQ(Base64DecodeGroup(c.group, out), c.count) << c.group;
  }
  BYTE out[3];
  ASSERT_EQ(Base64DecodeGroup("QUJD", out), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "ABC");
}

TEST(Base64, LenientDecodeSkipsBadGroupsAndMovesTail) {
  // Two whole groups, the second ending in "==".
  Decoded d = Decode("QUJDRA==");
  EXPECT_EQ(d.bytes, "ABCD");
  EXPECT_EQ(d.tail, 0);

  // Six characters: the first group, and the last two moved to the front.
  d = Decode("QUJDRE");
  EXPECT_EQ(d.bytes, "ABC");
  EXPECT_EQ(d.tail, 2);
  // Only the first two characters are overwritten; the rest of the text stays.
  EXPECT_EQ(d.textAfter, "REJDRE");

  // A blank in the first group loses that group only.
  d = Decode("QU JRUZH");
  EXPECT_EQ(d.bytes, "EFG");
  EXPECT_EQ(d.tail, 0);

  // A line break loses the group it falls into and shifts the later ones.
  d = Decode("QUJD\nRUZHSElK");
  // The 13 characters split into QUJD, a group starting with the line break, HSEl and a lone K.
  // The third group is valid but out of step, so it adds three bytes that are not those originally
  // encoded.
  EXPECT_EQ(d.bytes.size(), 6u);
  EXPECT_EQ(d.bytes.substr(0, 3), "ABC");
  EXPECT_EQ(d.tail, 1);
  EXPECT_EQ(d.textAfter.substr(0, 1), "K");

  // Padding in the middle of a text ends that group only.
  d = Decode("QQ==QUJD");
  EXPECT_EQ(d.bytes, "AABC");
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::mt19937 rng(105);
  for (int len = 0; len <= 300; ++len) {
    std::string data(size_t(len), '\0');
    for (auto& c : data) c = char(rng());
    std::string text = Encode(data);
    // Each started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
    EXPECT_EQ(text.size(), size_t(4 * ((len + 2) / 3)));
    EXPECT_EQ(Decode(text).bytes, data) << len;
    std::vector<BYTE> bytes = Base64DecodeToBytes(text);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  EXPECT_EQ(Decode(Encode(all)).bytes, all);
}

TEST(BinData, BufferOperations) {
  CBinData b;
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.Data(), nullptr);
  b.Append("abc", 3);
  // Appending zero bytes changes nothing.
  b.Append("xyz", 0);
  b.Append("de", 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data()), 5), "abcde");
  b.Resize(2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Data()), size_t(b.Length())), "ab");
  b.Resize(4);
  EXPECT_EQ(b.Length(), 4);
  // Growing keeps the earlier contents.
  EXPECT_EQ(b.Data()[1], 'b');

  CBinData c(3);
  EXPECT_EQ(c.Length(), 3);
  EXPECT_EQ(c.Data()[2], 0);
  c = b;
  EXPECT_EQ(c.Length(), 4);
  // Self-assignment must not release the bytes it is about to copy.
  c = c;
  EXPECT_EQ(c.Length(), 4);
  EXPECT_EQ(c.Data()[0], 'a');
  c.Set(c.Data() + 1, 2);  // from its own bytes
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.Data()), 2), "b" + std::string(1, char(c.Data()[1])));
  CBinData copy(b);
  EXPECT_EQ(copy.Length(), 4);
  c.Free();
  EXPECT_EQ(c.Length(), 0);
  EXPECT_EQ(c.Data(), nullptr);
  c.Alloc(2, 0x5a);
  EXPECT_EQ(c.Data()[1], 0x5a);
}

TEST(BinData, FromHex) {
  CBinData b;
  // With an odd number of digits the first stands alone, so the result is 0a bc.
  b.FromHex("abc");
  ASSERT_EQ(b.Length(), 2);
  EXPECT_EQ(b.Data()[0], 0x0a);
  EXPECT_EQ(b.Data()[1], 0xbc);
  CBinData upper;
  upper.FromHex("ABC");
  EXPECT_EQ(0, std::memcmp(b.Data(), upper.Data(), 2));
  b.FromHex("00ff7F");
  ASSERT_EQ(b.Length(), 3);
  EXPECT_EQ(b.Data()[1], 0xff);
  EXPECT_EQ(b.Data()[2], 0x7f);
  b.FromHex("");
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(HexPairToByte('f', 'F'), 0xff);
  // A character that is not a hex digit counts as zero.
  EXPECT_EQ(HexPairToByte('z', '1'), 0x01);
}

TEST(Base64, ArbitraryTextsDecodeWithinTheirBound) {
  std::mt19937 rng(7);
  const char alphabet[] = "QUJDRA=+/ \n\x80\x01z9";
  for (int round = 0; round < 2000; ++round) {
    std::string text(size_t(rng() % 40), 'A');
    // The terminating zero of the alphabet is left out, since it would end the text early.
    for (auto& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
    Decoded d = Decode(text);  // the output buffer is exactly 3 * (L / 4) (+1 guard)
    EXPECT_LE(d.bytes.size(), 3 * (text.size() / 4));
    // The tail depends on the length alone, even when groups are refused.
    EXPECT_EQ(d.tail, int(text.size() % 4));
  }
}

}  // namespace HARBIX_TEST_FILE
