// Writing and reading past the page cache: the blocks a writer thread
// takes land at their offsets in order, a tail that is not a whole sector
// goes through the ordinary descriptor, reads give back what was written,
// and a write that fails is reported and stops the writer.
#include "imager/directio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "imager_test_util.h"
#include "platform/winerror.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace imager_test;

AlignedBuffer Buffer(const std::string& data) {
  AlignedBuffer buffer(data.size());
  memcpy(buffer.data(), data.data(), data.size());
  return buffer;
}

TEST(DirectIo, BlocksLandInOrderAndReadBack) {
  TempFolder tmp;
  const std::string path = tmp / "drive";
  const std::string data = ImageData((3 << 20) + 1000, 12);  // the last block ends mid-sector
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  int direct = OpenDirect(fd, true);  // -1 where the file system refuses: the ordinary descriptor does it all
  {
    BlockWriter writer(direct, fd, 2);
    const size_t block = 1 << 20;
    size_t returned = 0;
    for (size_t at = 0; at < data.size(); at += block) {
      const size_t length = std::min(block, data.size() - at);
      ASSERT_TRUE(writer.Write(Buffer(data.substr(at, length)), length, at));
      AlignedBuffer done;
      while (writer.TakeDone(&done, false)) ++returned;
    }
    writer.Finish();
    AlignedBuffer done;
    while (writer.TakeDone(&done, true)) ++returned;
    EXPECT_EQ(returned, 4u);  // every buffer comes back
    EXPECT_EQ(writer.Error(), 0u);
  }
  if (direct >= 0) close(direct);
  EXPECT_EQ(ReadFile(path), data);

  int reader = OpenDirect(fd, false);
  AlignedBuffer back(data.size() + 4096);
  size_t got = 0;
  ASSERT_TRUE(ReadPast(reader, fd, back.data(), back.size(), 0, &got));
  EXPECT_EQ(got, data.size());  // short at the end of the file
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()), got), data);
  got = 0;
  ASSERT_TRUE(ReadPast(reader, fd, back.data(), 1000, 4096 + 3, &got));  // unaligned: the ordinary way
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.data()), got), data.substr(4096 + 3, 1000));
  if (reader >= 0) close(reader);
  close(fd);
}

TEST(DirectIo, AFailedWriteIsReportedAndStopsTheWriter) {
  TempFolder tmp;
  const std::string path = tmp / "drive";
  WriteFile(path, "");
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // writes fail: not open for writing
  ASSERT_GE(fd, 0);
  BlockWriter writer(-1, fd, 1);
  bool accepted = true;
  for (int i = 0; i < 8 && accepted; ++i) accepted = writer.Write(Buffer(std::string(4096, 'x')), 4096, i * 4096);
  writer.Finish();
  EXPECT_NE(writer.Error(), 0u);
  EXPECT_EQ(writer.Error(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(writer.Write(Buffer(std::string(4096, 'y')), 4096, 0));
  AlignedBuffer done;
  EXPECT_FALSE(writer.TakeDone(&done, true));
  close(fd);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
