/*
 * Runs the same content checks on CBinData and CSecureBinData, then checks that the secure buffer
 * zeroes memory before releasing it. An observer installed by ReleaseWatch counts the releases and
 * inspects the bytes through shared globals.
 */
#include "commonlib/base/bindata.h"

#include <gtest/gtest.h>

#include <string>

namespace HARBIX_TEST_FILE {

namespace {

template <class Buffer>
std::string Bytes(const Buffer& b) {
  // An empty buffer has a null Data, so it is not read.
  return b.Length() ? std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Length())) : std::string();
}

int g_released = 0;
bool g_allWiped = true;
void WatchRelease(const BYTE* data, int length) {
  ++g_released;
  for (int i = 0; i < length; ++i) g_allWiped = g_allWiped && data[i] == 0;
}

// Watches the wipe of CSecureBinData for one test.
class ReleaseWatch {
 public:
  // The counters are cleared before the observer is installed, so each test starts from zero.
  ReleaseWatch() {
    g_released = 0;
    g_allWiped = true;
    CSecureBinData::SetReleaseObserver(WatchRelease);
  }
  ~ReleaseWatch() { CSecureBinData::SetReleaseObserver(nullptr); }
};

template <class Buffer>
class BinDataBoth : public ::testing::Test {};
using BufferTypes = ::testing::Types<CBinData, CSecureBinData>;
TYPED_TEST_SUITE(BinDataBoth, BufferTypes);

}  // namespace

// Both buffers hold and change their bytes the same way.
TYPED_TEST(BinDataBoth, ContentOperations) {
  TypeParam b(3);
  EXPECT_EQ(Bytes(b), std::string(3, '\0'));
  b.Set("abc", 3);
  b.Append("de", 2);
  EXPECT_EQ(Bytes(b), "abcde");
  b.Set(b.Data() + 1, 3);  // from inside itself
  EXPECT_EQ(Bytes(b), "bcd");
  b.Resize(5);
  EXPECT_EQ(Bytes(b), std::string("bcd\0\0", 5));
  b.Resize(2);
  EXPECT_EQ(Bytes(b), "bc");
  // An odd digit count puts the first digit in a byte of its own.
  b.FromHex("a0B");
  EXPECT_EQ(Bytes(b), "\x0a\x0b");
  TypeParam copy = b;
  b.Alloc(2, 'z');
  EXPECT_EQ(Bytes(copy), "\x0a\x0b");
  EXPECT_EQ(Bytes(b), "zz");
  b.Resize(0);
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.Data(), nullptr);
  // A null source empties the buffer, whatever the length.
  b.Set(nullptr, 4);
  EXPECT_EQ(b.Length(), 0);
}

TEST(BinDataWipe, SecureBufferWipesWhatItReleases) {
  // Declared outside the block so that it still watches when the buffer is destroyed.
  ReleaseWatch watch;
  {
    CSecureBinData secret("secret", 6);
    secret.Append("!", 1);  // the shorter copy is released
    secret.Resize(3);
    secret.Set("x", 1);
  }
  // One release each for Append, Resize, Set and the destructor.
  EXPECT_EQ(g_released, 4);
  EXPECT_TRUE(g_allWiped);
}

TEST(BinDataWipe, PlainBufferIsNotWatched) {
  ReleaseWatch watch;
  {
    CBinData plain("plain", 5);
    plain.Append("!", 1);
    plain.Resize(2);
  }
  EXPECT_EQ(g_released, 0);
}

}  // namespace HARBIX_TEST_FILE
