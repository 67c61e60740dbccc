/*
 * Checks a gzip stream class against known bytes, against itself and against the gzip and pigz
 * tools, and checks the MD5 digest type used to compare results. Two helpers drive the class as a
 * client would: open, then write or read in pieces, then close, on a descriptor that the helper
 * opens and closes itself. The tests build files in a temporary folder, often damage one byte or
 * cut the end, and compare the error text as well as the failure. The later tests join several
 * members in one file, where counts, digests and error offsets must refer to the whole file.
 */
#include "imager/gzipwrapper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace imager_test;

// Writes `data` through the stream in pieces of `piece` bytes.
bool GzipFile(const std::string& path, const std::string& data, size_t piece = 100000) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  GzipWrapper gz;
  bool ok = gz.OpenWrite(fd);
  // Empty data skips this loop, so only OpenWrite and Close run and the file still has to become a
  // complete empty stream. With 3,000,000 bytes in pieces of 65536 there are 45 full writes and a
  // last one of 50,880.
  for (size_t pos = 0; ok && pos < data.size(); pos += piece) {
    DWORD n = static_cast<DWORD>(std::min(piece, data.size() - pos));
    DWORD consumed = 0;
    // A write that takes only part of the piece counts as failure, because the next round moves on
    // by a whole piece and would leave a gap.
    ok = gz.Write(fd, data.data() + pos, n, &consumed) && consumed == n;
  }
  // Close has to come before the descriptor is closed, and its result counts: the end of the
  // stream is still written through that descriptor.
  ok = ok && gz.Close(fd);
  close(fd);
  return ok;
}

// Reads a whole file through the stream, `piece` bytes per read; false with
// the error text on failure.
bool GunzipFile(const std::string& path, std::string* data, std::string* error, size_t piece = 70000,
                unsigned* members = nullptr) {
  int fd = open(path.c_str(), O_RDONLY);
  GzipWrapper gz;
  data->clear();
  bool ok = gz.OpenRead(fd);
  std::vector<char> buffer(piece);
  while (ok) {
    DWORD got = 0;
    ok = gz.Read(fd, buffer.data(), static_cast<DWORD>(buffer.size()), &got);
    // A successful read of zero bytes is the end signal; without this test the loop would never
    // leave a good file.
    if (!ok || got == 0) break;
    data->append(buffer.data(), got);
  }
  if (ok) {
    // Zero bytes alone do not prove a complete file, so the stream must also say that it reached
    // its end.
    ok = gz.ReadEnded();
    gz.Close(fd);
  } else {
    // A failed stream stays failed.
    DWORD got = 0;
    EXPECT_FALSE(gz.Read(fd, buffer.data(), static_cast<DWORD>(buffer.size()), &got));
  }
  *error = gz.GzipErrorText();
  if (members) *members = gz.Members();
  close(fd);
  return ok;
}

// One gzip member as a common tool writes it (`gzip -n`, `pigz -n`: no name,
// no time), with the system byte changed to the one this stream accepts.
std::string ToolMember(const std::string& tool, const std::string& plainPath) {
  std::string gz = Capture(tool + " -n -c '" + plainPath + "'");
  // The system byte is the last of the 10 header bytes and, in a header without a header checksum,
  // nothing covers it, so the member stays valid. Output shorter than a header, such as when the
  // tool is not installed, is passed on as it is for the caller to reject.
  if (gz.size() >= 10) gz[9] = static_cast<char>(GzipWrapper::kOsCode);
  return gz;
}

TEST(ImagerMd5, DigestTextOfKnownValues) {
  md5digest_t d;
  // A digest that was given no data, and no Init call either, must read as the MD5 of empty input.
  EXPECT_EQ(d.HexDigest(), "d41d8cd98f00b204e9800998ecf8427e");
  // Init starts over after a digest has been read, so the next result covers "abc" alone.
  d.Init();
  d.Update("abc", 3);
  EXPECT_EQ(d.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(d.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");  // stays readable
  EXPECT_EQ(d.Text(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(ImagerGzip, RoundTripAndCommonToolsAgree) {
  TempFolder tmp;
  std::string data = ImageData(3'000'000);
  ASSERT_TRUE(GzipFile(tmp / "a.gz", data, 65536));
  std::string back, error;
  ASSERT_TRUE(GunzipFile(tmp / "a.gz", &back, &error)) << error;
  EXPECT_EQ(back, data);
  // gzip itself reads it and checks CRC and length.
  ASSERT_EQ(RunShell("gzip -dc '" + tmp / "a.gz" + "' > '" + tmp / "a.out" + "'"), 0);
  EXPECT_EQ(ReadFile(tmp / "a.out"), data);
  std::string gz = ReadFile(tmp / "a.gz");
  // Byte 3 holds the header flags; zero means that no name, comment or extra field follows the 10
  // fixed bytes.
  EXPECT_EQ(static_cast<unsigned char>(gz[3]), 0u);
  EXPECT_EQ(static_cast<unsigned char>(gz[9]), 0x0Bu);
}

TEST(ImagerGzip, CountsAndDigestsBothSides) {
  TempFolder tmp;
  std::string data = ImageData(200'000);
  int fd = open((tmp / "c.gz").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  GzipWrapper w;
  ASSERT_TRUE(w.OpenWrite(fd));
  DWORD consumed = 0;
  ASSERT_TRUE(w.Write(fd, data.data(), static_cast<DWORD>(data.size()), &consumed));
  ASSERT_TRUE(w.Close(fd));
  close(fd);
  std::string file = ReadFile(tmp / "c.gz");
  // The counts are compared after Close, since the file includes the trailer and whatever
  // compressed data was held back until then.
  EXPECT_EQ(w.CompressorInputBytes(), data.size());
  EXPECT_EQ(w.CompressorInputDigest().Text(), Md5Hex(data));
  EXPECT_EQ(w.CompressedBytesWritten(), file.size());
  EXPECT_EQ(w.CompressedWrittenDigest().Text(), Md5Hex(file));

  fd = open((tmp / "c.gz").c_str(), O_RDONLY);
  GzipWrapper r;
  ASSERT_TRUE(r.OpenRead(fd));
  // The 10 spare bytes let one read ask for more than there is: 200,010 requested, 200,000
  // delivered.
  std::string buffer(data.size() + 10, '\0');
  DWORD got = 0;
  ASSERT_TRUE(r.Read(fd, buffer.data(), static_cast<DWORD>(buffer.size()), &got));
  ASSERT_TRUE(r.Close(fd));
  close(fd);
  EXPECT_EQ(got, data.size());
  EXPECT_EQ(r.InflatedBytes(), data.size());
  EXPECT_EQ(r.InflatedDigest().Text(), Md5Hex(data));
  EXPECT_EQ(r.CompressedBytesRead(), file.size());
  EXPECT_EQ(r.CompressedReadDigest().Text(), Md5Hex(file));
}

TEST(ImagerGzip, EmptyStreamIsTwentyBytes) {
  TempFolder tmp;
  ASSERT_TRUE(GzipFile(tmp / "e.gz", ""));
  std::string file = ReadFile(tmp / "e.gz");
  // 10 header bytes, 2 bytes for an empty deflate block and 8 trailer bytes.
  ASSERT_EQ(file.size(), 20u);
  EXPECT_EQ(file.substr(12), std::string(8, '\0'));  // CRC-32 and length are 0
  std::string back, error;
  EXPECT_TRUE(GunzipFile(tmp / "e.gz", &back, &error)) << error;
  EXPECT_TRUE(back.empty());
}

TEST(ImagerGzip, RefusesHeadersOfOtherWriters) {
  TempFolder tmp;
  WriteFile(tmp / "plain", ImageData(5000));
  // gzip on Unix: system byte 3; with -n no name, without it the name flag.
  ASSERT_EQ(RunShell("gzip -n -c '" + tmp / "plain" + "' > '" + tmp / "unix.gz" + "'"), 0);
  ASSERT_EQ(RunShell("gzip -c '" + tmp / "plain" + "' > '" + tmp / "named.gz" + "'"), 0);
  std::string good = ReadFile(tmp / "unix.gz");
  // With the system byte made acceptable, each file derived from this one has a single fault, so
  // its error text can only come from that fault.
  good[9] = 0x0B;
  WriteFile(tmp / "method.gz", good.substr(0, 2) + '\x07' + good.substr(3));
  WriteFile(tmp / "magic.gz", "\x1f\x8c" + good.substr(2));
  // Nine bytes are one short of the fixed header.
  WriteFile(tmp / "short.gz", good.substr(0, 9));
  struct Case {
    const char* file;
    const char* error;
  } cases[] = {
      {"unix.gz", "Bad OS_CODE"},
      {"named.gz", "Unknown flags"},
      {"method.gz", "Unknown compression mode"},
      {"magic.gz", "Magic number doesn't match"},
      {"short.gz", "Bad file format"},
  };
  // named.gz keeps the system byte that gzip wrote and still expects the flags error, so this also
  // fixes the order of the checks: flags before system byte.
  for (const Case& c : cases) {
    int fd = open((tmp / c.file).c_str(), O_RDONLY);
    GzipWrapper gz;
    EXPECT_FALSE(gz.OpenRead(fd)) << c.file;
    EXPECT_EQ(gz.GzipErrorText(), c.error) << c.file;
    close(fd);
  }
}

TEST(ImagerGzip, TruncatedOrWrongTrailerFails) {
  TempFolder tmp;
  std::string data = ImageData(500'000);
  ASSERT_TRUE(GzipFile(tmp / "ok.gz", data));
  std::string file = ReadFile(tmp / "ok.gz");
  std::string badCrc = file, badLength = file;
  // The trailer is the last 8 bytes: CRC-32 first, then the length, both with the low byte first.
  // This changes the lowest CRC byte, the next line the highest length byte.
  badCrc[file.size() - 8] ^= 0x55;
  badLength[file.size() - 1] ^= 0x01;
  WriteFile(tmp / "cut-data.gz", file.substr(0, file.size() / 2));
  // Leaves 5 of the 8 trailer bytes: all the data can be inflated, but the file must still fail.
  WriteFile(tmp / "cut-trailer.gz", file.substr(0, file.size() - 3));
  WriteFile(tmp / "crc.gz", badCrc);
  WriteFile(tmp / "length.gz", badLength);
  struct Case {
    const char* file;
    const char* errorStart;
  } cases[] = {
      {"cut-data.gz", "Unexpected end of file"},
      {"cut-trailer.gz", "Unexpected end of file"},
      {"crc.gz", "CRC error"},
      {"length.gz", "Length error"},
  };
  for (const Case& c : cases) {
    std::string back, error;
    EXPECT_FALSE(GunzipFile(tmp / c.file, &back, &error)) << c.file;
    // rfind with position 0 tests only the start of the text, so details after the expected words
    // are allowed.
    EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << c.file << ": " << error;
  }
}

// What `cat a.gz b.gz ...` makes: members of gzip, pigz and this stream one
// after the other, an empty one among them. gzip reads the whole; so does
// the stream, whatever the size of its reads.
TEST(ImagerGzip, ReadsEveryMemberOfConcatenatedFiles) {
  TempFolder tmp;
  // Different seeds and sizes make a lost, repeated or swapped member show in the digest. Together
  // they are 2,000,001 bytes.
  const std::string a = ImageData(700'000, 1), b = ImageData(300'001, 2), d = ImageData(1'000'000, 3);
  WriteFile(tmp / "a", a);
  WriteFile(tmp / "b", b);
  ASSERT_TRUE(GzipFile(tmp / "c.gz", ""));
  ASSERT_TRUE(GzipFile(tmp / "d.gz", d, 65536));
  const std::string gzipMember = ToolMember("gzip", tmp / "a");
  const std::string pigzMember = ToolMember("pigz -b 32", tmp / "b");
  // 18 bytes are the header and trailer alone, so a larger result means the tool really produced
  // data.
  ASSERT_GT(gzipMember.size(), 18u) << "gzip is needed";
  ASSERT_GT(pigzMember.size(), 18u) << "pigz is needed";
  WriteFile(tmp / "all.gz", gzipMember + pigzMember + ReadFile(tmp / "c.gz") + ReadFile(tmp / "d.gz"));
  const std::string whole = a + b + d;
  // The common tools' view of the same file.
  ASSERT_EQ(RunShell("gzip -t '" + tmp / "all.gz" + "'"), 0);
  EXPECT_EQ(Capture("gzip -dc '" + tmp / "all.gz" + "' | md5sum").substr(0, 32), Md5Hex(whole));

  // With 511 bytes per read the first member ends 441 bytes into a read, so a read has to run on
  // into the next member. 4 MiB is more than the whole content and takes all members in one call.
  for (size_t piece : {size_t{511}, size_t{70000}, size_t{4u << 20}}) {
    SCOPED_TRACE(piece);
    std::string back, error;
    unsigned members = 0;
    ASSERT_TRUE(GunzipFile(tmp / "all.gz", &back, &error, piece, &members)) << error;
    EXPECT_EQ(back.size(), whole.size());
    EXPECT_EQ(Md5Hex(back), Md5Hex(whole));
    EXPECT_EQ(members, 4u);
  }

  // The counts and digests cover the whole file on both sides.
  const std::string file = ReadFile(tmp / "all.gz");
  int fd = open((tmp / "all.gz").c_str(), O_RDONLY);
  GzipWrapper r;
  ASSERT_TRUE(r.OpenRead(fd));
  std::string buffer(whole.size() + 10, '\0');
  DWORD got = 0;
  ASSERT_TRUE(r.Read(fd, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) << r.GzipErrorText();
  EXPECT_EQ(got, whole.size());
  EXPECT_TRUE(r.ReadEnded());
  // Reading again after the end succeeds with zero bytes, which is what the loop in GunzipFile
  // relies on.
  ASSERT_TRUE(r.Read(fd, buffer.data(), static_cast<DWORD>(buffer.size()), &got));
  EXPECT_EQ(got, 0u);
  ASSERT_TRUE(r.Close(fd));
  close(fd);
  EXPECT_EQ(r.InflatedBytes(), whole.size());
  EXPECT_EQ(r.InflatedDigest().Text(), Md5Hex(whole));
  EXPECT_EQ(r.CompressedBytesRead(), file.size());
  EXPECT_EQ(r.CompressedReadDigest().Text(), Md5Hex(file));

  ULONGLONG measured = 0;
  std::string error;
  ASSERT_TRUE(MeasureGzipFile(tmp / "all.gz", &measured, &error)) << error;
  // The length field at the end of the file covers only the last member, 1,000,000 bytes, so a
  // right answer has to add up all members.
  EXPECT_EQ(measured, whole.size());
}

// A file that goes on after a member must go on with another whole, sound
// member; anything else fails with the reason, never as a short success.
TEST(ImagerGzip, FaultsAfterTheFirstMemberFail) {
  TempFolder tmp;
  ASSERT_TRUE(GzipFile(tmp / "first.gz", ImageData(200'000, 4)));
  ASSERT_TRUE(GzipFile(tmp / "second.gz", ImageData(300'000, 5)));
  const std::string first = ReadFile(tmp / "first.gz");
  const std::string second = ReadFile(tmp / "second.gz");
  std::string badCrc = second, badLength = second;
  badCrc[second.size() - 8] ^= 0x01;
  // Changes the lowest length byte: 300,000 becomes 300,001.
  badLength[second.size() - 4] ^= 0x01;
  WriteFile(tmp / "plain", "named member");
  std::string named = Capture("gzip -c '" + tmp / "plain" + "'");  // carries the file name (flag 0x08)
  ASSERT_GT(named.size(), 10u);
  // Leaves the name flag as the only reason to refuse this member.
  named[9] = static_cast<char>(GzipWrapper::kOsCode);
  // The second member starts where the first ends, so error offsets count from the start of the
  // file.
  const std::string at = std::to_string(first.size());
  struct Case {
    const char* name;
    // A std::string, because tails may contain zero bytes that would end a C string.
    std::string tail;
    std::string error;  // how the error text starts
  } cases[] = {
      {"text", "garbage after the image", "Trailing garbage after the compressed data (at offset " + at + ")"},
      {"zeros", std::string(512, '\0'), "Trailing garbage after the compressed data (at offset " + at + ")"},
      {"other magic", "\x1f\x8c" + second.substr(2), "Trailing garbage after the compressed data"},
      {"lone magic byte", "\x1f", "Unexpected end of file (the gzip member at offset " + at + " is cut short)"},
      {"cut header", second.substr(0, 6), "Unexpected end of file (the gzip member at offset " + at},
      {"cut data", second.substr(0, second.size() / 2), "Unexpected end of file"},
      {"cut trailer", second.substr(0, second.size() - 2), "Unexpected end of file"},
      {"crc", badCrc, "CRC error"},
      {"length", badLength, "Length error"},
      {"named member", named, "Unknown flags (gzip member at offset " + at + ")"},
      {"member then garbage", second + "x",
       "Trailing garbage after the compressed data (at offset " + std::to_string(first.size() + second.size()) + ")"},
  };
  // A lone 0x1f could still begin a member and is reported as cut short, while 0x1f 0x8c cannot
  // and is garbage.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(tmp / "bad.gz", first + c.tail);
    // Small reads meet the fault after earlier reads succeeded; 1 MiB exceeds the content of both
    // members, so the fault falls in the same read as good data.
    for (size_t piece : {size_t{4096}, size_t{1u << 20}}) {
      std::string back, error;
      EXPECT_FALSE(GunzipFile(tmp / "bad.gz", &back, &error, piece)) << piece;
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << piece << ": " << error;
    }
    ULONGLONG measured = 0;
    std::string error;
    EXPECT_FALSE(MeasureGzipFile(tmp / "bad.gz", &measured, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TEST(ImagerGzip, ZlibTexts) {
  EXPECT_EQ(ZLibErrorText(0), "No Zlib error");
  EXPECT_EQ(ZLibErrorText(-3), "ZLib:invalid or incomplete deflate data");
  EXPECT_EQ(ZLibErrorText(2), "ZLib:dictonnary is needed");
  // A code without a text of its own falls back to its number.
  EXPECT_EQ(ZLibErrorText(-42), "ZLib error -42");
}

TEST(ImagerGzip, FlushWhileReadingAndAfterReleaseFail) {
  GzipWrapper gz;
  TempFolder tmp;
  ASSERT_TRUE(GzipFile(tmp / "f.gz", "x"));
  int fd = open((tmp / "f.gz").c_str(), O_RDONLY);
  ASSERT_TRUE(gz.OpenRead(fd));
  EXPECT_FALSE(gz.Flush(fd));
  EXPECT_EQ(gz.GzipErrorText(), "Unable to flush when inflating process");
  close(fd);
  gz.Release();
  // The expected text shows that the call is refused for the released state, not for the invalid
  // descriptor.
  EXPECT_FALSE(gz.OpenWrite(-1));
  EXPECT_EQ(gz.GzipErrorText(), "GzipWrapper not initialized");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
