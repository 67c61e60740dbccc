/*
 * Checks the big-integer class and the byte buffer it writes into: building, comparing, SSH-1 and
 * SSH-2 encodings, trace output and the wiping of released memory. Small numbers are built from
 * big-endian bytes, and results are turned into strings so that length and content are compared
 * together. The trace test and the wipe test touch state that outlives them, namely the logger's
 * level with its recording appender, and the buffer class's release observer with two counters.
 * Each of them therefore sets that state at its start, and puts the level or the observer back at
 * its end.
 */
#include "crypto/bignum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "logging/appender.h"
#include "logging/logfactory.h"

namespace HARBIX_TEST_FILE {

namespace {

// The length is passed explicitly because the data may hold zero bytes, which would end a C string
// early.
std::string Bytes(const CSecureBinData& b) {
  return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Length()));
}

// The caller must own at least n readable bytes; nothing is checked here.
std::string Bytes(const BYTE* p, int n) { return std::string(reinterpret_cast<const char*>(p), size_t(n)); }

// The most significant byte comes first: {0x01, 0x00} is 256.
CBignum From(std::initializer_list<BYTE> bytes) { return CBignum(std::data(bytes), int(bytes.size())); }

// Counts released blocks and whether every one was all zeros when released.
std::atomic<int> g_released{0};
// The observer can only turn this false, so one unwiped block stays visible until a test sets it
// to true again.
std::atomic<bool> g_allWiped{true};

// Reads the block during its release, so it must be called while the memory is still valid. A
// plain function with global counters serves because the observer is given as a bare function
// pointer.
void WatchRelease(const BYTE* data, int length) {
  g_released++;
  if (!std::all_of(data, data + length, [](BYTE b) { return b == 0; })) g_allWiped = false;
}

// Keeps the written texts in memory, across tests as well, so a test must clear them before it
// looks at its own output.
class RecordingAppender : public CAppenderSkeleton {
 public:
  RecordingAppender() : CAppenderSkeleton("record", 900, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "RecordingAppender"; }
  void Write(const std::string& text, CLoggingEvent*) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// The big-integer logger with a recording appender that lives as long as the
// process (the logger keeps the pointer).
RecordingAppender& BignumLog() {
  // The initialiser runs once, however often the function is called, so the appender is not
  // attached a second time.
  static RecordingAppender* const appender = [] {
    static RecordingAppender a;
    std::string error;
    a.Start(error);
    g_LogFactory.GetLogger("net.trevalo.common.Bignum")->AddAppender(&a);
    return &a;
  }();
  return *appender;
}

}  // namespace

TEST(Bignum, DumpWritesAtTraceLevelOnly) {
  RecordingAppender& log = BignumLog();
  CLogger* logger = g_LogFactory.GetLogger("net.trevalo.common.Bignum");
  // A larger level lets more through: at 700 the dump is silent, at 800 it writes.
  logger->SetLevel(700);
  log.lines.clear();
  From({0x01, 0x02}).Dump("p", 0);
  EXPECT_TRUE(log.lines.empty());

  logger->SetLevel(800);
  From({0x01, 0x02}).Dump("p", 0);
  Absent.Dump("q", 0);
  From({0x7f}).Dump("g", 1);
  // The pieces are joined before searching, so the test does not depend on how a dump is split
  // into writes.
  std::string all;
  for (const auto& l : log.lines) all += l;
  // 0x0102 is 258, which needs 9 bits and fits one 16-bit word.
  EXPECT_NE(all.find("Bignum p (size=1 bitcount=9)"), std::string::npos) << all;
  EXPECT_NE(all.find("Bignum q is NULL"), std::string::npos);
  EXPECT_NE(all.find("Bignum g (size=1 bitcount=7)"), std::string::npos);
  EXPECT_NE(all.find("0x7F"), std::string::npos) << all;  // the array form: 01 00 7F 00
  // Back to a level below 700, at which the dump was silent, so later tests do not trace.
  logger->SetLevel(600);
}

TEST(Bignum, ConstructionAndConstants) {
  // Leading zero bytes take no room: three bytes give one word.
  CBignum one = From({0x00, 0x00, 0x01});
  EXPECT_EQ(one.WordCount(), 1);
  EXPECT_EQ(one.Compare(One), 0);
  CBignum empty(nullptr, 0);
  EXPECT_EQ(empty.WordCount(), 0);
  EXPECT_EQ(empty.BitCount(), 0);
  EXPECT_EQ(Zero.WordCount(), 0);
  EXPECT_EQ(One.WordCount(), 1);
  EXPECT_TRUE(Absent.IsAbsent());
  EXPECT_EQ(Absent.BitCount(), 0);
  EXPECT_EQ(Absent.Compare(Absent), 0);
  // An absent number has no bits, as zero has none, yet the two are not equal: absent sorts below
  // zero.
  EXPECT_EQ(Absent.Compare(Zero), -1);
  EXPECT_EQ(Zero.Compare(Absent), 1);

  CBignum copy(one);
  copy.SetBit(1, 1);
  EXPECT_EQ(one.Compare(One), 0);  // deep copy
  EXPECT_EQ(copy.GetByte(0), 3);
  // An integer argument is a count of words, not a value. This is a zero of three words.
  CBignum words(3);
  EXPECT_EQ(words.WordCount(), 3);
  EXPECT_EQ(words.Compare(Zero), 0);
}

TEST(Bignum, SshTwoForms) {
  CSecureBinData buf;
  // The top bit of 0x80 is set, so a zero byte goes in front to keep the SSH-2 form from reading
  // as negative; 0x7f needs none.
  EXPECT_EQ(From({0x80}).ToBytes(buf), 2);
  EXPECT_EQ(Bytes(buf), std::string("\x00\x80", 2));
  EXPECT_EQ(From({0x7f}).ToBytes(buf), 1);
  EXPECT_EQ(Bytes(buf), "\x7f");
  // The two forms differ for zero: one byte of zero here, no bytes at all in the minimal form.
  EXPECT_EQ(Zero.ToBytes(buf), 1);
  EXPECT_EQ(Bytes(buf), std::string(1, '\0'));
  EXPECT_EQ(Zero.ToMinimalMpint(buf), 0);
  EXPECT_EQ(buf.Length(), 0);
  EXPECT_EQ(From({0x80, 0x00}).ToMinimalMpint(buf), 3);
  EXPECT_EQ(Bytes(buf), std::string("\x00\x80\x00", 3));
  EXPECT_EQ(From({0x01, 0x00}).ToMinimalMpint(buf), 2);

  CBignum n;
  const BYTE twoFiveSix[] = {0, 0, 0, 2, 1, 0};
  // Four bytes of length and two of data are consumed, so the return value tells where the next
  // field starts.
  EXPECT_EQ(n.ReadSSH2(twoFiveSix), 6);
  EXPECT_EQ(n.Compare(From({0x01, 0x00})), 0);
  const BYTE ff[] = {0, 0, 0, 1, 0xff};
  EXPECT_EQ(n.ReadSSH2(ff), 5);
  EXPECT_EQ(n.GetByte(0), 0xff);
  EXPECT_EQ(n.BitCount(), 8);  // an unsigned magnitude
  // With 1 the SSH-2 size is given: four length bytes, the sign byte and 0xff. With 0 it is the
  // SSH-1 size: two bytes of bit count and one of data.
  EXPECT_EQ(n.EncodedLength(1), 2 + 4);
  EXPECT_EQ(n.EncodedLength(0), 1 + 2);
}

TEST(Bignum, SshOneForms) {
  BYTE out[16] = {};
  // The SSH-1 form starts with the count of bits, not bytes: 256 has 9 bits, hence 00 09 before 01
  // 00.
  EXPECT_EQ(From({0x01, 0x00}).WriteSSH1(out), 4);
  EXPECT_EQ(Bytes(out, 4), std::string("\x00\x09\x01\x00", 4));
  EXPECT_EQ(Zero.WriteSSH1(out), 2);
  EXPECT_EQ(Bytes(out, 2), std::string(2, '\0'));

  CBignum big = From({0xde, 0xad, 0xbe, 0xef, 0x01});
  int written = big.WriteSSH1(out);
  EXPECT_EQ(written, 7);
  CBignum back;
  EXPECT_EQ(back.ReadSSH1(out), 7);
  EXPECT_EQ(back.Compare(big), 0);
  CSecureBinData buf;
  // These two calls leave out the bit count, so five bytes come out instead of seven.
  EXPECT_EQ(big.ToSSH1Bytes(buf), 5);
  EXPECT_EQ(Bytes(buf), "\xde\xad\xbe\xef\x01");
  EXPECT_EQ(big.WriteSSH1Bytes(out), 5);
}

TEST(Bignum, BitsBytesAndCompare) {
  CBignum n = From({0x12, 0x34, 0x56});
  EXPECT_EQ(n.WordCount(), 2);
  // The top byte 0x12 needs 5 bits and 16 more lie below it, which makes 21.
  EXPECT_EQ(n.BitCount(), 21);
  EXPECT_EQ(n.GetByte(0), 0x56);
  EXPECT_EQ(n.GetByte(2), 0x12);
  // Reading just past the top word gives 0, for bytes and for bits.
  EXPECT_EQ(n.GetByte(2 * n.WordCount()), 0);
  EXPECT_EQ(n.GetBit(16 * n.WordCount()), 0);
  EXPECT_EQ(n.GetBit(1), 1);
  n.SetBit(0, 1);
  EXPECT_EQ(n.GetByte(0), 0x57);
  n.SetBit(40, 1);  // beyond 16 n: no effect
  EXPECT_EQ(n.BitCount(), 21);

  // Zero top words compare equal to the value without them.
  CBignum padded = From({0, 0, 0, 0, 0x12, 0x34, 0x57});
  CBignum wide(4);
  // The lower 24 bits are copied into four words, so the same value now stands with two zero words
  // on top.
  for (int i = 0; i < 24; ++i) wide.SetBit(i, n.GetBit(i));
  EXPECT_EQ(wide.WordCount(), 4);
  EXPECT_EQ(wide.Compare(n), 0);
  EXPECT_EQ(padded.Compare(n), 0);
  wide.Normalise();
  EXPECT_EQ(wide.WordCount(), 2);
  // Both numbers have two words like n, so the top word decides: 0x01 is below 0x12, and 0x13 is
  // above it.
  EXPECT_EQ(From({0x01, 0x00, 0x00}).Compare(n), -1);
  EXPECT_EQ(From({0x13, 0x00, 0x00}).Compare(n), 1);
}

TEST(SecureBinData, BufferOperationsAndHex) {
  CSecureBinData b;
  EXPECT_EQ(b.Length(), 0);
  // An odd count of digits is filled with a zero on the left: "abc" becomes 0a bc.
  b.FromHex("abc");
  EXPECT_EQ(Bytes(b), "\x0a\xbc");
  b.FromHex("ABCD");
  EXPECT_EQ(Bytes(b), "\xab\xcd");
  b.Resize(1);
  EXPECT_EQ(Bytes(b), "\xab");
  CSecureBinData c(4);
  EXPECT_EQ(Bytes(c), std::string(4, '\0'));
  c = b;
  EXPECT_EQ(Bytes(c), "\xab");
  CSecureBinData d("xyz", 3);
  // Alloc drops the old content and fills the new length with the given byte.
  c.Alloc(2, 'q');
  EXPECT_EQ(Bytes(c), "qq");
  c.Set(d.Data(), 3);
  EXPECT_EQ(Bytes(c), "xyz");
}

TEST(SecureBinData, WipesEveryReleaseIncludingResize) {
  // The observer belongs to the class, not to one buffer, so releases of other buffers would be
  // counted too while it is set.
  CSecureBinData::SetReleaseObserver(WatchRelease);
  g_released = 0;
  g_allWiped = true;
  {
    CSecureBinData secret("top secret", 10);
    secret.Resize(4);  // the old bytes are wiped too
    CSecureBinData copy = secret;
    copy.Set("other", 5);  // replaces its bytes
    secret.Free();
    EXPECT_EQ(secret.Length(), 0);
    EXPECT_EQ(secret.Data(), nullptr);
    CBignum n = From({0x80, 0x01});
    CSecureBinData mpint;
    n.ToBytes(mpint);
  }  // copy and mpint released here
  CSecureBinData::SetReleaseObserver(nullptr);
  // The five are the old block at Resize, the bytes replaced by Set, the Free, and then copy and
  // mpint at the end of the scope. The big integer adds none.
  EXPECT_EQ(g_released, 5);
  EXPECT_TRUE(g_allWiped);
}

}  // namespace HARBIX_TEST_FILE
