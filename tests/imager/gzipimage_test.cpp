// gzip images on their way to a drive: the copy engine and PivodaImagerLite
// over file-backed drives, with images made by gzip, pigz and the imager's
// own stream. The written bytes are checked with md5sum.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imager/diskengine.h"
#include "imager/exportmanifest.h"
#include "imager/imagerapp.h"
#include "imager/imagerlog.h"
#include "imager/imageroperations.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace imager_test;

constexpr size_t kDriveSize = 4u << 20;

std::vector<std::string>* g_ends = nullptr;
void OnEnd(void*, const std::string& text) {
  if (g_ends) g_ends->push_back(text);
}

// The MD5 of the first `bytes` bytes of a file, as md5sum gives it.
std::string Md5sumOfHead(const std::string& path, size_t bytes) {
  return Capture("head -c " + std::to_string(bytes) + " '" + path + "' | md5sum").substr(0, 32);
}

// One gzip member of `data`: from a common tool (no name, no time; the
// system byte changed to the one the imager accepts) or from the imager's
// own stream.
std::string Member(const TempFolder& tmp, const std::string& tool, const std::string& data) {
  WriteFile(tmp / "member.plain", data);
  if (tool.empty()) {
    int fd = open((tmp / "member.gz").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    GzipWrapper gz;
    DWORD consumed = 0;
    bool ok = gz.OpenWrite(fd) && gz.Write(fd, data.data(), static_cast<DWORD>(data.size()), &consumed) && gz.Close(fd);
    close(fd);
    return ok ? ReadFile(tmp / "member.gz") : std::string();
  }
  std::string gz = Capture(tool + " -n -c '" + tmp / "member.plain" + "'");
  if (gz.size() >= 10) gz[9] = static_cast<char>(GzipWrapper::kOsCode);
  return gz;
}

class ImagerGzipImage : public ::testing::Test {
 protected:
  void SetUp() override {
    MaxCopySize = kDefaultMaxCopySize;
    g_ends = &ends;
    parts = {ImageData(1'000'000, 21), ImageData(700'001, 22), ImageData(900'000, 23)};
    whole = parts[0] + parts[1] + parts[2];
    concatenated = Member(tmp, "gzip", parts[0]) + Member(tmp, "pigz", parts[1]) + Member(tmp, "", parts[2]);
    ASSERT_GT(concatenated.size(), 1000u) << "gzip and pigz are needed";
    WriteFile(tmp / "all.gz", concatenated);
    // gzip itself reads it whole.
    ASSERT_EQ(Capture("gzip -dc '" + tmp / "all.gz" + "' | md5sum").substr(0, 32), Md5Hex(whole));
    drive = tmp / "drive2";
    WriteFile(drive, std::string(kDriveSize, '\0'));
    drives.AddDrive(2, drive, 'F');
  }
  void TearDown() override { g_ends = nullptr; }

  bool Create(const std::string& source) {
    engine = std::make_unique<CDiskEngine>(nullptr, nullptr, OnEnd, nullptr, nullptr, &drives);
    ends.clear();
    bool reinsert = false;
    std::atomic<bool> cancel{false};
    bool ok = engine->CreateDisk("F", 130, FALSE, source, TRUE, FALSE, &cancel, &reinsert);
    engine->CloseHandles();
    return ok;
  }

  TempFolder tmp;
  CFileBackedDrives drives;
  std::string drive;
  std::vector<std::string> parts;
  std::string whole;
  std::string concatenated;
  std::vector<std::string> ends;
  std::unique_ptr<CDiskEngine> engine;
};

TEST_F(ImagerGzipImage, ConcatenatedMembersAreWrittenWhole) {
  ASSERT_TRUE(Create(tmp / "all.gz")) << engine->ErrorText();
  EXPECT_EQ(Md5sumOfHead(drive, whole.size()), Md5Hex(whole));
  EXPECT_EQ(engine->InflatedBytes(), whole.size());
  EXPECT_EQ(engine->CompressedBytesRead(), concatenated.size());
  EXPECT_EQ(ends.back(), "Disk creation ended");
}

// Bytes after the last member, a member cut short, a bad trailer: the
// creation fails with the gzip reader's reason and never reports success.
TEST_F(ImagerGzipImage, DamagedImagesFailWithTheReadersReason) {
  std::string badCrc = concatenated;
  badCrc[concatenated.size() - 8] ^= 0x01;
  std::string badLength = concatenated;
  badLength[concatenated.size() - 4] ^= 0x01;
  const std::string at = std::to_string(concatenated.size());
  struct Case {
    const char* name;
    std::string file;
    std::string error;
  } cases[] = {
      // Its last bytes read as a large size, so it is measured before the copy.
      {"garbage", concatenated + "trailing text",
       "Unable to read GZip file -- (Trailing garbage after the compressed data (at offset " + at + "))"},
      {"zeros", concatenated + std::string(4096, '\0'),
       "Unable to read sectors -- (Trailing garbage after the compressed data (at offset " + at + "))"},
      {"crc", badCrc, "Unable to read sectors -- (CRC error"},
      {"length", badLength, "Unable to read sectors -- (Length error"},
      // Found while measuring (its last bytes read as a large size) or while
      // copying.
      {"cut in a later member", concatenated.substr(0, concatenated.size() - 5000),
       "Unable to read * -- (Unexpected end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(tmp / "bad.gz", c.file);
    EXPECT_FALSE(Create(tmp / "bad.gz"));
    const std::string& error = engine->ErrorText();
    const size_t star = c.error.find('*');
    if (star == std::string::npos) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    } else {
      EXPECT_EQ(error.rfind(c.error.substr(0, star), 0), 0u) << error;
      EXPECT_NE(error.find(c.error.substr(star + 1)), std::string::npos) << error;
    }
    EXPECT_EQ(ends.back(), "Disk creation stopped on error");
  }
}

// A file cut short ends in compressed data, not in a trailer: the size read
// from its last bytes means nothing. It is not refused as too large for the
// drive, but for what it is, before the drive is touched.
TEST_F(ImagerGzipImage, ACutImageIsNotTakenForOneTooLarge) {
  // Where the last four bytes read as more than the drive holds.
  size_t cut = concatenated.size() / 2;
  auto le32 = [&](size_t end) {
    const auto* p = reinterpret_cast<const unsigned char*>(concatenated.data()) + end - 4;
    return static_cast<size_t>(p[0]) | static_cast<size_t>(p[1]) << 8 | static_cast<size_t>(p[2]) << 16 |
           static_cast<size_t>(p[3]) << 24;
  };
  while (le32(cut) <= kDriveSize) ++cut;
  WriteFile(tmp / "cut.gz", concatenated.substr(0, cut));
  const std::string untouched = ReadFile(drive);
  EXPECT_FALSE(Create(tmp / "cut.gz"));
  EXPECT_EQ(engine->ErrorText().rfind("Unable to read GZip file -- (Unexpected end of file", 0), 0u)
      << engine->ErrorText();
  EXPECT_EQ(ReadFile(drive), untouched);

  // A sound image that does not fit is still refused as too large.
  const std::string big = ImageData(kDriveSize + 4096, 24);
  WriteFile(tmp / "big.gz", Member(tmp, "gzip", big));
  EXPECT_FALSE(Create(tmp / "big.gz"));
  EXPECT_EQ(engine->ErrorText().rfind("The destination is too small for the source (8192 < 8200 sectors)", 0), 0u)
      << engine->ErrorText();
  EXPECT_EQ(ReadFile(drive), untouched);
}

using imager_test::Drive;

// PivodaImagerLite with pivoda.gz and its manifest beside the program.
class ImagerLiteGzip : public ImagerGzipImage {
 protected:
  void SetUp() override {
    ImagerGzipImage::SetUp();
    folder = tmp / "lite";
    mkdir(folder.c_str(), 0700);
    manifest.date = "2021/03/08 18:40:02";
    manifest.originalSize = whole.size();
    manifest.md5sum = Md5Hex(whole);
    manifest.compressedSize = whole.size();
    // The log of this run, to find the reasons in.
    log = tmp / "lite.log";
    ASSERT_TRUE(ImagerOpenLogFile(log, nullptr));
    g_LogMain.output = true;
  }
  void TearDown() override {
    g_LogMain.output = false;
    ImagerCloseLogFile();
    ImagerGzipImage::TearDown();
  }
  void Place(const std::string& image, const std::string& manifestText) {
    WriteFile(folder + "/pivoda.gz", image);
    WriteFile(folder + "/pivoda.mf", manifestText);
  }
  OperationResult Run(CLiteLogic* logic) {
    monitor.Begin();
    return logic->Run(Drive(2, kDriveSize), "F: stick", false, &monitor);
  }

  std::string folder;
  std::string log;
  ExportManifest manifest;
  COperationMonitor monitor;
};

TEST_F(ImagerLiteGzip, ConcatenatedImageMatchesItsManifestAndIsWritten) {
  // The digest written in capitals is the same digest.
  for (bool capitals : {false, true}) {
    SCOPED_TRACE(capitals ? "capitals" : "lower case");
    ExportManifest written = manifest;
    if (capitals)
      for (char& c : written.md5sum) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    Place(concatenated, FormatExportManifest(written));
    WriteFile(drive, std::string(kDriveSize, '\0'));
    CLiteLogic logic(&drives);
    ImagerMessage fatal;
    ASSERT_TRUE(logic.Init(folder, &fatal)) << fatal.text;
    ASSERT_TRUE(logic.ImageGzip());
    OperationResult result = Run(&logic);
    ASSERT_EQ(result.outcome, OperationOutcome::Done) << result.errorText;
    EXPECT_EQ(Md5sumOfHead(drive, whole.size()), Md5Hex(whole));
  }
}

// Without a digest the image could not be checked: such a manifest stops the
// program at start, so an altered image of the right size is never written.
TEST_F(ImagerLiteGzip, AManifestWithoutAUsableDigestIsRefused) {
  std::string altered = whole;
  altered[5000] ^= 1;
  const std::string head = "date=2021/03/08 18:40:02\r\noriginalSize=" + std::to_string(whole.size()) + "\r\n";
  struct Case {
    const char* name;
    std::string manifest;
    std::string why;
  } cases[] = {
      {"no md5sum line", head + "compressedSize=0\r\n", "it has no md5sum line"},
      {"empty md5sum", head + "md5sum=\r\ncompressedSize=0\r\n", "its md5sum is empty"},
      {"md5sum not a digest", head + "md5sum=none\r\n", "its md5sum 'none' is not 32 hexadecimal digits"},
      {"md5sum too long", head + "md5sum=" + Md5Hex(altered) + "0\r\n",
       "its md5sum '" + Md5Hex(altered) + "0' is not 32 hexadecimal digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(Member(tmp, "gzip", altered), c.manifest);
    CLiteLogic logic(&drives);
    ImagerMessage fatal;
    EXPECT_FALSE(logic.Init(folder, &fatal));
    EXPECT_EQ(fatal.text,
              "Manifest file '" + folder + "/pivoda.mf' is not usable: " + c.why + ". Unable to go further");
    EXPECT_EQ(fatal.caption, "PivodaImagerLite");
  }

  // With the digest of the original, the altered image is refused.
  Place(Member(tmp, "gzip", altered), FormatExportManifest(manifest));
  CLiteLogic logic(&drives);
  ASSERT_TRUE(logic.Init(folder, nullptr));
  OperationResult result = Run(&logic);
  EXPECT_EQ(result.outcome, OperationOutcome::Failed);
  EXPECT_NE(result.errorText.find("doesn't match its manifest"), std::string::npos) << result.errorText;
  EXPECT_EQ(ReadFile(drive), std::string(kDriveSize, '\0'));
}

// A damaged pivoda.gz is refused with the gzip reader's own reason, in the
// message and in the log, and nothing is written.
TEST_F(ImagerLiteGzip, ADamagedImageIsRefusedWithItsReason) {
  std::string badCrc = concatenated;
  badCrc[concatenated.size() - 8] ^= 0x01;
  std::string badLength = concatenated;
  badLength[concatenated.size() - 4] ^= 0x01;
  struct Case {
    const char* name;
    std::string file;
    std::string reason;
  } cases[] = {
      {"cut", concatenated.substr(0, concatenated.size() * 2 / 3), "Unexpected end of file"},
      {"crc", badCrc, "CRC error"},
      {"length", badLength, "Length error"},
      {"garbage", concatenated + "garbage", "Trailing garbage after the compressed data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(c.file, FormatExportManifest(manifest));
    CLiteLogic logic(&drives);
    ASSERT_TRUE(logic.Init(folder, nullptr));
    OperationResult result = Run(&logic);
    EXPECT_EQ(result.outcome, OperationOutcome::Failed);
    const std::string start = "Unable to read '" + folder + "/pivoda.gz' (" + c.reason;
    EXPECT_EQ(result.errorText.rfind(start, 0), 0u) << result.errorText;
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back().text, result.errorText);
    EXPECT_NE(ReadFile(log).find("[ERROR ] " + start), std::string::npos);
    EXPECT_EQ(ReadFile(drive), std::string(kDriveSize, '\0'));
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
