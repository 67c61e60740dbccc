// Deflate on several threads into one stream: whatever the sizes and the
// number of threads, the joined blocks inflate (with zlib and with gzip)
// to the input, the combined CRC-32 is that of the whole input, and a sink
// that fails stops the stream.
#include "imager/paralleldeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "imager/gzipwrapper.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace imager_test;

std::string Inflate(const std::string& deflated, int* rc) {
  z_stream stream{};
  inflateInit2(&stream, -MAX_WBITS);
  std::string out;
  std::string buffer(1 << 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    *rc = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer.data(), buffer.size() - stream.avail_out);
  } while (*rc == Z_OK);
  inflateEnd(&stream);
  return out;
}

TEST(ParallelDeflate, JoinedBlocksInflateToTheInputWithItsCrc) {
  const size_t block = ParallelDeflate::kBlockSize;
  struct Case {
    size_t size;
    unsigned threads;
    size_t piece;  // bytes per Write
  };
  const Case cases[] = {
      {0, 4, 1},
      {1, 4, 1},
      {block - 1, 2, 4096},
      {block, 3, block},
      {block + 1, 3, 7777},
      {5 * block + 12345, 4, 300000},
      {9 * block, 1, block},
      {3 * block + 5, 8, 3 * block + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.threads << " threads, pieces of " << c.piece);
    const std::string input = ImageData(c.size, static_cast<unsigned>(c.size + 3));
    std::string deflated;
    ParallelDeflate deflater(Z_DEFAULT_COMPRESSION, c.threads, [&](const BYTE* data, size_t length) {
      deflated.append(reinterpret_cast<const char*>(data), length);
      return true;
    });
    for (size_t at = 0; at < input.size(); at += c.piece)
      ASSERT_TRUE(
          deflater.Write(reinterpret_cast<const BYTE*>(input.data()) + at, std::min(c.piece, input.size() - at)));
    ASSERT_TRUE(deflater.Finish());
    EXPECT_TRUE(deflater.Finish());  // ending twice does nothing
    EXPECT_EQ(deflater.InputBytes(), input.size());
    EXPECT_EQ(deflater.InputWrittenOut(), input.size());
    int rc = 0;
    EXPECT_EQ(Inflate(deflated, &rc), input);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(deflater.Crc(), crc32(0L, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    if (c.size > 2 * block) {
      EXPECT_LT(deflated.size(), input.size());
    }
  }
}

TEST(ParallelDeflate, ASinkThatFailsStopsTheStream) {
  const std::string input = ImageData(40 * ParallelDeflate::kBlockSize, 9);
  int calls = 0;
  ParallelDeflate deflater(Z_DEFAULT_COMPRESSION, 4, [&](const BYTE*, size_t) { return ++calls < 3; });
  bool ok = true;
  for (size_t at = 0; ok && at < input.size(); at += 65536)
    ok = deflater.Write(reinterpret_cast<const BYTE*>(input.data()) + at, 65536);
  if (ok) ok = deflater.Finish();
  EXPECT_FALSE(ok);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(deflater.Error(), Z_OK);  // the sink's failure, not zlib's
  EXPECT_FALSE(deflater.Write(reinterpret_cast<const BYTE*>(input.data()), 1));
  EXPECT_FALSE(deflater.Finish());
}

// The gzip file the stream writes: gzip reads it, and so does the imager's
// own reader (which takes only its header form: flags 0, system byte 0x0B).
TEST(ParallelDeflate, GzipFileReadsBackWithGzipAndTheImagerReader) {
  TempFolder tmp;
  const std::string input = ImageData(7 * ParallelDeflate::kBlockSize + 999, 4);
  const std::string path = tmp / "image.gz";
  ULONGLONG size = 0;
  std::string error;
  // The engine's export writes such files (other tests); here the deflater
  // with the header and trailer written by hand.
  std::string file("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x0b", 10);
  ParallelDeflate deflater(Z_DEFAULT_COMPRESSION, 3, [&](const BYTE* data, size_t length) {
    file.append(reinterpret_cast<const char*>(data), length);
    return true;
  });
  ASSERT_TRUE(deflater.Write(reinterpret_cast<const BYTE*>(input.data()), input.size()));
  ASSERT_TRUE(deflater.Finish());
  for (uint32_t value : {static_cast<uint32_t>(deflater.Crc()), static_cast<uint32_t>(input.size())})
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(value >> (8 * i)));
  WriteFile(path, file);
  ASSERT_TRUE(MeasureGzipFile(path, &size, &error)) << error;
  EXPECT_EQ(size, input.size());
  ASSERT_EQ(RunShell("gzip -t '" + path + "'"), 0);
  ASSERT_EQ(RunShell("gzip -d '" + path + "'"), 0);
  EXPECT_EQ(ReadFile(tmp / "image"), input);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
