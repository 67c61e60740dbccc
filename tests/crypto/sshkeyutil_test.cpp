/*
 * Exercises the SSH key helpers against literal expected bytes: pattern lists, wire-format fields,
 * BER headers, CRC, hex text, and random bytes. The tests don't depend on each other and share
 * just two small converters, one turning bytes into hex for comparison and one turning hex into
 * big numbers for input. The wire code is tested first as free functions on raw buffers, then
 * through the writer and reader classes, whose fields must be read back in the order they were
 * written. Wildcard matching is also compared with a simple recursive matcher on generated input.
 */
#include "crypto/sshkeyutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace HARBIX_TEST_FILE {

namespace {

std::string Hex(const BYTE* p, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    char b[3];
    snprintf(b, sizeof b, "%02x", p[i]);
    out += b;
  }
  return out;
}

// Goes through a byte buffer, so the text is read as a big-endian number: "0100" gives 256.
CBignum FromHexText(const char* hex) {
  CSecureBinData bytes;
  bytes.FromHex(hex);
  return CBignum(bytes.Data(), bytes.Length());
}

}  // namespace

// The expected result has three values: 1 for a match, 0 for no match, -1 when a negated entry
// matches.
struct PatternCase {
  const char* text;
  const char* list;
  int expected;
};

class PatternListTest : public testing::TestWithParam<PatternCase> {};

TEST_P(PatternListTest, MatchesAsTheListSays) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(MatchPatternList(c.text, c.list, int(std::strlen(c.list)), 0), c.expected) << c.text << " / " << c.list;
}

// A matching negation wins wherever it stands: "host1" fits "host*", yet the later "!host1" turns
// the result into -1. A negation that doesn't match is no match by itself, so "x" against "!y"
// gives 0.
INSTANTIATE_TEST_SUITE_P(Lists, PatternListTest,
                         testing::Values(PatternCase{"host1", "host*,!host1", -1}, PatternCase{"host1", "*,!other", 1},
                                         PatternCase{"host1", "a*", 0}, PatternCase{"host1", "", 0},
                                         PatternCase{"host1", "h?st?", 1}, PatternCase{"host1", "h*1", 1},
                                         PatternCase{"host12", "h*1", 0}, PatternCase{"abc", "*?*c", 1},
                                         PatternCase{"abc", "**", 1}, PatternCase{"", "*", 1},
                                         PatternCase{"x", "!y", 0}, PatternCase{"a.b.c", "*.c,!a.*", -1}));

TEST(SSHKeyUtil, PatternEdgeCases) {
  // MatchHostname ignores case on both sides. In the next two calls the text is already lower
  // case, so the last argument alone decides whether the upper-case pattern can match.
  EXPECT_EQ(MatchHostname("Host1", "HOST?", 5), 1);
  EXPECT_EQ(MatchPatternList("host1", "HOST?", 5, 0), 0);
  EXPECT_EQ(MatchPatternList("host1", "HOST?", 5, 1), 1);
  // The list length bounds the list, not the terminating zero.
  EXPECT_EQ(MatchPatternList("ab", "ab,zz", 2, 0), 1);
  // Just the first two characters, "ab", belong to the list here, so the "zz" behind them must not
  // be found.
  EXPECT_EQ(MatchPatternList("zz", "ab,zz", 2, 0), 0);
  std::string longPattern(1023, 'a');
  std::string text(1023, 'a');
  // An entry of 1023 characters is too long to be matched, so the result is 0 although text and
  // pattern are identical.
  EXPECT_EQ(MatchPatternList(text.c_str(), longPattern.c_str(), int(longPattern.size()), 0), 0);
  EXPECT_TRUE(MatchPattern("anything", "*"));
  EXPECT_FALSE(MatchPattern("abc", "ab"));
  EXPECT_FALSE(MatchPattern("ab", "abc"));
}

TEST(SSHKeyUtil, WireWritersAndMinimalMpint) {
  BYTE out[16] = {};
  // 0x80 has its top bit set and would read as negative, so a zero byte goes in front; 0x7f needs
  // none. This function returns the body alone, without a length field.
  EXPECT_EQ(WriteMinimalMpint(out, FromHexText("80")), 2);
  EXPECT_EQ(Hex(out, 2), "0080");
  EXPECT_EQ(WriteMinimalMpint(out, FromHexText("7f")), 1);
  EXPECT_EQ(Hex(out, 1), "7f");
  EXPECT_EQ(WriteMinimalMpint(out, Zero), 0);
  // A null output only measures: 80ff is two bytes plus the leading zero, so 3.
  EXPECT_EQ(WriteMinimalMpint(nullptr, FromHexText("0080ff")), 3);
  EXPECT_EQ(WriteStringFromText(out, "ab"), 6);
  EXPECT_EQ(Hex(out, 6), "000000026162");
  EXPECT_EQ(WriteUint32(out, 0x01020304), 4);
  EXPECT_EQ(Hex(out, 4), "01020304");
  EXPECT_EQ(WriteString(out, nullptr, 0), 4);
  EXPECT_EQ(Hex(out, 4), "00000000");
}

TEST(SSHKeyUtil, WireReadersRefuseFieldsThatDoNotFit) {
  // Two fields back to back: a string of 4 length bytes and 3 data bytes (7 in all), then an mpint
  // of 4 + 2 bytes starting at offset 7.
  const BYTE blob[] = {0, 0, 0, 3, 'a', 0, 'c', 0, 0, 0, 2, 0x01, 0x00};
  std::string text;
  EXPECT_EQ(ReadStringToText(blob, sizeof blob, text), 7);
  EXPECT_EQ(text, "a");  // cut at the zero byte
  CSecureBinData buffer;
  EXPECT_EQ(ReadStringToBuffer(blob, sizeof blob, buffer), 7);
  EXPECT_EQ(buffer.Length(), 3);
  CBignum n;
  EXPECT_EQ(ReadMpint(blob + 7, 6, n), 6);
  EXPECT_EQ(n.Compare(FromHexText("0100")), 0);
  // Every shorter buffer is refused and leaves the output alone.
  for (int available = 0; available < 6; ++available) {
    // A fresh value each round, so a write during any one failed read shows up.
    CBignum untouched = FromHexText("05");
    EXPECT_EQ(ReadMpint(blob + 7, available, untouched), -1) << available;
    EXPECT_EQ(untouched.Compare(FromHexText("05")), 0);
  }
  for (int available = 0; available < 7; ++available) {
    EXPECT_EQ(ReadStringToText(blob, available, text), -1) << available;
    EXPECT_EQ(ReadStringToBuffer(blob, available, buffer), -1) << available;
  }
  DWORD v = 7;
  EXPECT_EQ(ReadUint32(blob, 3, &v), -1);
  EXPECT_EQ(v, 7u);
  // The length 0xFFFFFFF0 is -16 as a signed int, so a signed comparison with the bytes left would
  // let it through.
  const BYTE huge[] = {0xFF, 0xFF, 0xFF, 0xF0, 1, 2};
  EXPECT_EQ(ReadStringToBuffer(huge, sizeof huge, buffer), -1);

  // The reader advances past each field it reads: 7 + 6 uses up all 13 bytes, and the next read
  // fails.
  CSSHReader reader(blob, sizeof blob);
  std::string s;
  CBignum m;
  EXPECT_TRUE(reader.ReadString(s));
  EXPECT_TRUE(reader.ReadMpint(m));
  EXPECT_EQ(reader.Remaining(), 0);
  DWORD more;
  EXPECT_FALSE(reader.ReadUint32(more));
  EXPECT_TRUE(reader.Failed());
  EXPECT_FALSE(reader.ReadString(s));  // stays failed
}

TEST(SSHKeyUtil, WriterAndReaderAgree) {
  // Each mpint gets a length field here, so 0x80 becomes 00000002 0080 and zero is a bare
  // 00000000.
  CSSHWriter w;
  w.String("ssh-test");
  w.Uint32(42);
  w.Mpint(FromHexText("80"));
  w.MinimalMpint(Zero);
  w.Byte(9);
  CSecureBinData blob;
  w.TakeInto(blob);
  EXPECT_EQ(Hex(blob.Data(), blob.Length()),
            "000000087373682d74657374"
            "0000002a"
            "000000020080"
            "00000000"
            "09");
  CSSHReader r(blob.Data(), blob.Length());
  std::string name;
  DWORD value = 0;
  CBignum a, b;
  int byte = 0;
  EXPECT_TRUE(r.ReadString(name) && r.ReadUint32(value) && r.ReadMpint(a) && r.ReadMpint(b) && r.ReadByte(byte));
  EXPECT_EQ(name, "ssh-test");
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(a.Compare(FromHexText("80")), 0);
  EXPECT_EQ(b.BitCount(), 0);
  EXPECT_EQ(byte, 9);
}

TEST(SSHKeyUtil, BerHeaders) {
  BYTE out[8];
  // 300 is 0x012c and doesn't fit the one-byte length form, so 0x82 announces two length bytes: 1
  // + 1 + 2 = 4.
  EXPECT_EQ(WriteBERHeader(out, 2, 300, 0), 4);
  EXPECT_EQ(Hex(out, 4), "0282012c");
  EXPECT_EQ(WriteBERHeader(nullptr, 2, 300, 0), 4);
  EXPECT_EQ(WriteBERHeader(out, 16, 5, 0x20), 2);
  EXPECT_EQ(Hex(out, 2), "3005");
  // Tag 200 is too big for the five tag bits, so they are all set (0xA0 | 0x1f = 0xbf) and the tag
  // follows in base 128: 1 * 128 + 72 gives 81 48.
  EXPECT_EQ(WriteBERHeader(out, 200, 0, 0xA0), 4);
  EXPECT_EQ(Hex(out, 4), "bf814800");

  struct Case {
    std::vector<BYTE> data;
    int header, tag, length, cls;
  } cases[] = {
      {{0x02, 0x82, 0x01, 0x2c}, 4, 2, 300, 0},
      {{0x30, 0x05}, 2, 16, 5, 0x20},
      {{0xbf, 0x81, 0x48, 0x00}, 4, 200, 0, 0xA0},
      {{0x02, 0x82, 0x01}, -1, 0, 0, 0},           // length bytes missing
      {{0x02}, -1, 0, 0, 0},                       // length missing
      {{0x1f, 0x81}, -1, 0, 0, 0},                 // long tag runs out
      {{}, -1, 0, 0, 0},                           // no data
      {{0x04, 0x85, 1, 2, 3, 4, 5}, -1, 0, 0, 0},  // length beyond an int
  };
  for (const Case& c : cases) {
    int tag = -7, length = -7, cls = -7;
    int header = ReadBERHeader(c.data.data(), int(c.data.size()), &tag, &length, &cls);
    EXPECT_EQ(header, c.header) << Hex(c.data.data(), int(c.data.size()));
    // Outputs are compared only after a successful parse; for refused input just the -1 is
    // checked.
    if (c.header > 0) {
      EXPECT_EQ(tag, c.tag);
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(cls, c.cls);
    }
  }
}

TEST(SSHKeyUtil, CrcAndHexHelpers) {
  EXPECT_EQ(CRC32("", 0), 0u);
  // The published CRC-32 check value is this CRC with inversion around it.
  EXPECT_EQ(~CRC32Update(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  // With no inversion at either end, a finished CRC can be passed back in as the running value to
  // continue over more data.
  EXPECT_EQ(CRC32Update(CRC32("1234", 4), "56789", 5), CRC32("123456789", 9));
  EXPECT_EQ(HexDigitsToByte("3F"), 0x3F);
  EXPECT_EQ(HexDigitsToByte("A0"), 0xA0);
  const BYTE data[18] = {'H', 'i', 0, 200, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'};
  std::vector<std::string> lines = HexDump(data, sizeof data);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "0000 48 69 00 C8 61 62 63 64  65 66 67 68 69 6A 6B 6C  |Hi..abcd efghijkl|");
  // Missing bytes keep the columns: three blanks each, one blank in the text.
  EXPECT_EQ(lines[1], "0010 6D 6E " + std::string(14 * 3 + 1, ' ') + " |mn" + std::string(6 + 1 + 8, ' ') + "|");
  EXPECT_EQ(lines[1].size(), lines[0].size());
  EXPECT_TRUE(HexDump(data, 0).empty());
  EXPECT_EQ(HexNumberText(Zero), "0x0");
  EXPECT_EQ(HexNumberText(FromHexText("001f")), "0x1f");
}

TEST(SSHKeyUtil, RandomBytesComeFromTheSystemWithoutSeeding) {
  // No seeding call: the bytes are not zeros and two draws differ.
  std::vector<BYTE> first(512), second(512);
  for (BYTE& b : first) b = GetRandomByte();
  for (BYTE& b : second) b = GetRandomByte();
  // About 2 zeros are expected in 512 random bytes, so these limits leave wide room for chance.
  EXPECT_GT(std::count_if(first.begin(), first.end(), [](BYTE b) { return b != 0; }), 400);
  EXPECT_NE(first, second);
  std::set<BYTE> distinct(first.begin(), first.end());
  EXPECT_GT(distinct.size(), 150u);
  // Stirring or re-seeding keeps them random.
  SeedRandomPool();
  AddToRandomPool(0);
  std::vector<BYTE> third(256);
  for (BYTE& b : third) b = GetRandomByte();
  EXPECT_GT(std::count_if(third.begin(), third.end(), [](BYTE b) { return b != 0; }), 200);
  // Safe from several threads at once.
  std::atomic<int> nonZero{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i)
        if (GetRandomByte()) nonZero++;
    });
  for (auto& t : threads) t.join();
  // Of 8000 draws about 31 should be zero; the limit tolerates almost 200.
  EXPECT_GT(nonZero.load(), 7800);
  BYTE block[64] = {};
  GetRandomBytes(block, sizeof block);
  EXPECT_GT(std::count_if(block, block + 64, [](BYTE b) { return b != 0; }), 40);
}

namespace {

// Tries every split at each star: the plain definition of the pattern.
bool ReferenceMatch(const char* s, const char* p) {
  if (!*p) return !*s;
  // The star either matches nothing or takes one character and stays in place. The cost grows
  // quickly with length, which is bearable for the short generated inputs below.
  if (*p == '*') return ReferenceMatch(s, p + 1) || (*s && ReferenceMatch(s + 1, p));
  return *s && (*p == '?' || *p == *s) && ReferenceMatch(s + 1, p + 1);
}

}  // namespace

TEST(SSHKeyUtil, PatternsAgreeWithThePlainDefinition) {
  // The fixed seed makes a failing case number reproducible.
  std::mt19937 rng(20261214);
  const char alphabet[] = "ab*?";
  for (int i = 0; i < 20000; ++i) {
    std::string text, pattern;
    for (int n = int(rng() % 9); n > 0; --n) text += "ab"[rng() % 2];
    // Lengths run from 0 to 8, so empty patterns occur too; the modulus 4 keeps the alphabet's
    // terminating zero out.
    for (int n = int(rng() % 9); n > 0; --n) pattern += alphabet[rng() % 4];
    ASSERT_EQ(MatchPattern(text.c_str(), pattern.c_str()), ReferenceMatch(text.c_str(), pattern.c_str()))
        << "seed 20261214 case " << i << ": '" << text << "' against '" << pattern << "'";
  }
  // Many stars against a long text that almost matches: answered, not
  // searched split by split.
  std::string longText(4000, 'a');
  std::string stars;
  for (int i = 0; i < 200; ++i) stars += "*a";
  // The text has no "b", so the final "*b" can't match; appending one makes the same pattern
  // succeed.
  EXPECT_FALSE(MatchPattern(longText.c_str(), (stars + "*b").c_str()));
  EXPECT_TRUE(MatchPattern((longText + "b").c_str(), (stars + "*b").c_str()));
}

}  // namespace HARBIX_TEST_FILE
