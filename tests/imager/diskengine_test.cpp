/*
 * Runs whole copies through CDiskEngine on plain files that stand in for drives, and compares the
 * bytes that land, the control sums, the callback texts and the error texts with values worked out
 * from the source. A test registers its files with the fixture's TestDrives and calls Create,
 * which builds a new engine whose callbacks feed one Recorder. The callbacks also act back on the
 * copy: OnProgress can raise the cancel flag or damage the destination while the engine runs.
 * Recorder, drives and flag last for the whole test, so the texts and percentages of a second copy
 * are added behind those of the first.
 */
#include "imager/diskengine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "imager/imagerapp.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace imager_test;

// What the callbacks saw.
struct Recorder {
  std::vector<int> percents;  // of the "writing" phase
  std::vector<std::string> progressTexts;
  std::vector<std::string> starts;
  std::vector<std::string> ends;
  std::vector<std::string> logs;
  std::atomic<bool>* cancel = nullptr;
  // The default matches no percentage from 0 to 100, so a copy is cancelled only where a test sets
  // this.
  int cancelAt = -1;  // sets the cancel flag at this writing percentage
  const CDiskEngine* engine = nullptr;
  ULONGLONG writtenAtCancel = 0;  // the write control sum's bytes when the flag was set
  std::string corruptPath;        // overwrites sector 0 of this file when checking starts
};

int OnStart(void* user, const std::string& text) {
  static_cast<Recorder*>(user)->starts.push_back(text);
  return 0;
}
// The phase is known only from the word in the text, so the percentages of checking and finishing
// stay out of percents. The percentage is recorded before the flag is raised, which makes the
// cancelling one the last entry.
void OnProgress(void* user, const std::string& text, DiskProgress* progress) {
  auto* r = static_cast<Recorder*>(user);
  r->progressTexts.push_back(text);
  if (text.find("writing") != std::string::npos) r->percents.push_back(progress->percent);
  // Once the flag is up this is skipped, so a repeated report of the same percentage could not
  // move writtenAtCancel.
  if (r->cancel && progress->percent == r->cancelAt && text.find("writing") != std::string::npos && !*r->cancel) {
    *r->cancel = true;
    // The sum is read inside the callback, before the chunk under way has been added to it. The
    // cancel test therefore adds one chunk to this value.
    if (r->engine) r->writtenAtCancel = r->engine->WriteControlSum().bytes;
  }
  if (!r->corruptPath.empty() && text.find("checking") != std::string::npos) {
    // Opened without O_TRUNC: only the first eight bytes change and the rest of the drive keeps
    // what the copy wrote.
    int fd = open(r->corruptPath.c_str(), O_WRONLY);
    EXPECT_EQ(pwrite(fd, "garbage!", 8, 0), 8);
    close(fd);
    // Clearing the path makes the damage happen once, at the first checking report.
    r->corruptPath.clear();
  }
}
void OnEnd(void* user, const std::string& text) { static_cast<Recorder*>(user)->ends.push_back(text); }
void OnLog(void* user, int, const std::string& text) { static_cast<Recorder*>(user)->logs.push_back(text); }

// File-backed drives that count preparations and can lose the volume's device.
class TestDrives : public CFileBackedDrives {
 public:
  // Counts before passing the call on, so an attempt that fails counts too. A count of 0 shows
  // that a copy was refused before it came to preparing the drive.
  bool PrepareDisk(DWORD index, char* letter, bool* reinsert, std::string* error) override {
    ++prepared;
    return CFileBackedDrives::PrepareDisk(index, letter, reinsert, error);
  }
  // On the forced failure *number is left as the caller had it, so a caller that ignored the
  // result would go on with its own starting value.
  bool GetDeviceID(int fd, DWORD* number) override {
    if (deviceIdFails) return false;
    return CFileBackedDrives::GetDeviceID(fd, number);
  }
  int prepared = 0;
  bool deviceIdFails = false;
};

class ImagerEngine : public ::testing::Test {
 protected:
  // MaxCopySize outlives a single test and one test lowers it, so it is reset both before and
  // after.
  void SetUp() override { MaxCopySize = kDefaultMaxCopySize; }
  void TearDown() override { MaxCopySize = kDefaultMaxCopySize; }

  // A drive file of `size` bytes filled with 0xEE, as drive number 3, letter E.
  std::string MakeDrive(size_t size, DWORD number = 3, char letter = 'E') {
    // The file name depends on the number alone: a second call with the same number in one test
    // replaces the file's content.
    std::string path = tmp / ("drive" + std::to_string(number));
    WriteFile(path, std::string(size, '\xEE'));
    drives.AddDrive(number, path, letter);
    return path;
  }
  // For a drive, index is 128 plus the drive number, so 131 means drive 3. Exports to a file pass
  // 0xFFFFFFFF or 0 instead. The sums and the error text stay readable through engine until the
  // next call replaces it.
  bool Create(const std::string& dst, DWORD index, BOOL dstGzip, const std::string& src, BOOL srcGzip) {
    engine = std::make_unique<CDiskEngine>(OnStart, OnProgress, OnEnd, OnLog, &rec, &drives);
    rec.cancel = &cancel;
    // Must be set before CreateDisk, because OnProgress reads the write control sum through it
    // during the copy.
    rec.engine = engine.get();
    bool result = engine->CreateDisk(dst, index, dstGzip, src, srcGzip, FALSE, &cancel, &reinsert);
    engine->CloseHandles();
    return result;
  }

  TempFolder tmp;
  TestDrives drives;
  Recorder rec;
  std::atomic<bool> cancel{false};
  bool reinsert = false;
  // Declared last and so destroyed first, while the drives, recorder and flag it was given
  // pointers to still exist.
  std::unique_ptr<CDiskEngine> engine;
};

TEST_F(ImagerEngine, RawImageOntoDriveWithControlSums) {
  // 1,347,585-sector shape in small: an image that does not end on a sector.
  std::string image = ImageData(5 * 1024 * 512 + 1);
  WriteFile(tmp / "img.iso", image);
  std::string drive = MakeDrive(8 * 1024 * 1024);
  ASSERT_TRUE(Create("E", 131, FALSE, tmp / "img.iso", FALSE)) << engine->ErrorText();
  EXPECT_FALSE(cancel);

  // The image is 2,621,441 bytes, one more than 5,120 sectors. With 511 zeros it fills 5,121
  // sectors, 2,621,952 bytes.
  std::string padded = image + std::string(511, '\0');
  std::string written = ReadFile(drive);
  EXPECT_EQ(written.substr(0, padded.size()), padded);
  EXPECT_EQ(written.substr(padded.size()), std::string(written.size() - padded.size(), '\xEE'));

  // The read sum covers the image as it is in the file, while the write and check sums cover it
  // with the padding, so their digests differ from this one.
  EXPECT_EQ(engine->ReadControlSum().bytes, image.size());
  EXPECT_EQ(engine->ReadControlSum().digest.Text(), Md5Hex(image));
  EXPECT_EQ(engine->WriteControlSum().bytes, padded.size());
  EXPECT_EQ(engine->WriteControlSum().digest.Text(), Md5Hex(padded));
  EXPECT_EQ(engine->CheckControlSum().bytes, padded.size());
  EXPECT_EQ(engine->CheckControlSum().digest.Text(), Md5Hex(padded));
  EXPECT_EQ(drives.prepared, 1);

  // 6 chunks of at most 1,024 sectors: one progress call per new percentage.
  std::vector<int> expected = {0, 19, 39, 59, 79, 99};
  // One chunk of 1,024 sectors out of 5,121 is just under 20 percent and is cut to 19; five chunks
  // give 99, not 100.
  EXPECT_EQ(rec.percents, expected);
  EXPECT_EQ(rec.progressTexts.front(), "Progress writing:  0%");
  // rfind with position 0 can match only at the start, which makes it a prefix test; the rest of
  // the text is left open.
  EXPECT_EQ(rec.progressTexts.back().rfind("Progress finishing:100%", 0), 0u);
  EXPECT_EQ(rec.starts, std::vector<std::string>{"Disk creation started"});
  ASSERT_EQ(rec.ends.size(), 2u);
  EXPECT_EQ(rec.ends[0].rfind("Disk creation sucesssfull [", 0), 0u);
  EXPECT_EQ(rec.ends[1], "Disk creation ended");
  EXPECT_NE(
      std::find(rec.logs.begin(), rec.logs.end(),
                "Control Check: " + std::to_string(padded.size()) + " bytes. MD5Sum:" + Md5Hex(padded) + " [GZip:No]"),
      rec.logs.end());
}

TEST_F(ImagerEngine, ProgressAtEveryPercent) {
  // 101 chunks: every percentage from 0 to 99 is reported once while writing.
  std::string image = ImageData(101 * 1024 * 512);
  WriteFile(tmp / "big.img", image);
  MakeDrive(image.size());
  ASSERT_TRUE(Create("3", 131, FALSE, tmp / "big.img", FALSE)) << engine->ErrorText();
  // After k chunks the percentage is 100 * k / 101 cut to a whole number: 0 for the first chunk, 1
  // for the second, 99 for the hundredth. The 0 of the first chunk is not reported again after the
  // one at the start.
  std::vector<int> expected;
  for (int p = 0; p < 100; ++p) expected.push_back(p);
  EXPECT_EQ(rec.percents, expected);
  EXPECT_EQ(rec.progressTexts.back().rfind("Progress finishing:100% [", 0), 0u);
}

TEST_F(ImagerEngine, GzipImageIsCopiedWhole) {
  // The 700 bytes past 3 MiB and the 324 zeros added below make 1,024, two whole sectors.
  std::string image = ImageData(3 * 1024 * 1024 + 700);
  WriteFile(tmp / "img", image);
  MakeDrive(6 * 1024 * 1024, 1, 'F');
  // Make the gzip image with the engine itself: export of a drive.
  std::string source = MakeDrive(image.size() + 324, 2, 'G');  // whole sectors
  WriteFile(source, image + std::string(324, '\0'));
  ASSERT_TRUE(Create(tmp / "img.gz", 0xFFFFFFFF, TRUE, "2", FALSE)) << engine->ErrorText();
  ASSERT_LT(ReadFile(tmp / "img.gz").size(), image.size());

  // This replaces the exporting engine, so the counts and digests below belong to the import
  // alone.
  ASSERT_TRUE(Create("F", 129, FALSE, tmp / "img.gz", TRUE)) << engine->ErrorText();
  std::string written = ReadFile(tmp / "drive1");
  EXPECT_EQ(written.substr(0, image.size() + 324), image + std::string(324, '\0'));
  EXPECT_EQ(engine->InflatedBytes(), image.size() + 324);
  EXPECT_EQ(engine->InflatedDigest().Text(), Md5Hex(image + std::string(324, '\0')));
  EXPECT_EQ(engine->CompressedBytesRead(), ReadFile(tmp / "img.gz").size());
  EXPECT_EQ(engine->CompressedReadDigest().Text(), Md5Hex(ReadFile(tmp / "img.gz")));
  EXPECT_EQ(engine->WriteControlSum().digest.Text(), Md5Hex(image + std::string(324, '\0')));
  EXPECT_EQ(engine->WriteControlSum().bytes, image.size() + 324);
  EXPECT_EQ(engine->CheckControlSum().digest.Text(), engine->WriteControlSum().digest.Text());
  EXPECT_EQ(engine->ReadControlSum().bytes, 0u);  // a gzip source keeps its own counts
  // The last entry comes from the import. Its writing phase reaches 100, where that of a raw image
  // ends at 99.
  EXPECT_EQ(rec.percents.back(), 100);
}

TEST_F(ImagerEngine, ExportToGzipDecompressesWithGzip) {
  std::string content = ImageData(2 * 1024 * 1024);
  std::string drive = MakeDrive(content.size());
  WriteFile(drive, content);
  ASSERT_TRUE(Create(tmp / "export.gz", 0xFFFFFFFF, TRUE, "3", FALSE)) << engine->ErrorText();
  EXPECT_EQ(engine->ReadControlSum().digest.Text(), Md5Hex(content));
  EXPECT_EQ(engine->WriteControlSum().digest.Text(), Md5Hex(content));
  EXPECT_EQ(engine->CompressorInputBytes(), content.size());
  EXPECT_EQ(engine->CompressorInputDigest().Text(), Md5Hex(content));
  // Taken over the compressed bytes as they lie in the file, unlike the write control sum above,
  // which covers the data before compression.
  EXPECT_EQ(engine->CompressedWrittenDigest().Text(), Md5Hex(ReadFile(tmp / "export.gz")));
  EXPECT_EQ(rec.ends.back(),
            "Disk creation ended (inflate:0, deflate:" + std::to_string(engine->CompressedBytesWritten()) + ")");
  EXPECT_EQ(engine->CheckControlSum().bytes, 0u);  // no read-back of a gzip file
  EXPECT_EQ(drives.prepared, 0);
  // gzip -d removes export.gz once it has unpacked it, so this has to follow the checks that read
  // that file.
  ASSERT_EQ(RunShell("gzip -d '" + tmp / "export.gz" + "'"), 0);
  EXPECT_EQ(ReadFile(tmp / "export"), content);
}

TEST_F(ImagerEngine, GzipFromGzipToolIsRefused) {
  WriteFile(tmp / "img", ImageData(100000));
  // The -n option leaves name and time out of the header and -k keeps the input. The file is valid
  // gzip; the engine refuses it for the OS byte in its header.
  ASSERT_EQ(RunShell("gzip -n -k '" + tmp / "img" + "'"), 0);
  MakeDrive(1024 * 1024);
  EXPECT_FALSE(Create("E", 131, FALSE, tmp / "img.gz", TRUE));
  EXPECT_EQ(engine->ErrorText(), "Unable to open GZip file (Bad OS_CODE)");
  EXPECT_EQ(drives.prepared, 0);
}

TEST_F(ImagerEngine, DamagedGzipImageFails) {
  std::string content = ImageData(1024 * 1024);
  WriteFile(MakeDrive(content.size(), 2, 'G'), content);
  ASSERT_TRUE(Create(tmp / "good.gz", 0xFFFFFFFF, TRUE, "2", FALSE)) << engine->ErrorText();
  std::string gz = ReadFile(tmp / "good.gz");
  std::string badCrc = gz;
  // A gzip file ends with four bytes of CRC and four of length. The sixth byte from the end lies
  // in the CRC, so data and length stay right and only the checksum can reveal the damage.
  badCrc[gz.size() - 6] ^= 0x10;
  // Cut in the middle of the data; the length at its end still looks right.
  WriteFile(tmp / "cut.gz", gz.substr(0, gz.size() * 2 / 3) + gz.substr(gz.size() - 4));
  WriteFile(tmp / "crc.gz", badCrc);
  MakeDrive(2 * 1024 * 1024);
  for (const char* name : {"cut.gz", "crc.gz"}) {
    EXPECT_FALSE(Create("E", 131, FALSE, tmp / name, TRUE)) << name;
    EXPECT_EQ(engine->ErrorText().rfind("Unable to read sectors -- (", 0), 0u) << engine->ErrorText();
    EXPECT_EQ(rec.ends.back(), "Disk creation stopped on error");
    // A gzip image copied to a file fails the same way.
    EXPECT_FALSE(Create(tmp / "out.img", 0, FALSE, tmp / name, TRUE)) << name;
    // The text says "sector" when the destination is a file and "sectors" when it is a drive.
    EXPECT_EQ(engine->ErrorText().rfind("Unable to read sector -- (", 0), 0u) << engine->ErrorText();
  }
}

TEST_F(ImagerEngine, ReadBackThatDiffersFails) {
  WriteFile(tmp / "img", ImageData(1024 * 1024));
  std::string drive = MakeDrive(2 * 1024 * 1024);
  rec.corruptPath = drive;
  EXPECT_FALSE(Create("E", 131, FALSE, tmp / "img", FALSE));
  EXPECT_EQ(engine->ErrorText().rfind("The data read back from the destination differs from the data written -- (", 0),
            0u)
      << engine->ErrorText();
  // The write sum was taken from the data on its way out, so damage done afterwards shows only in
  // the check sum.
  EXPECT_NE(engine->CheckControlSum().digest.Text(), engine->WriteControlSum().digest.Text());
  EXPECT_EQ(rec.ends.back(), "Disk creation stopped on error");
}

TEST_F(ImagerEngine, CancelStopsAtNextChunkAndSkipsCheck) {
  std::string image = ImageData(100 * 1024 * 512);
  WriteFile(tmp / "img", image);
  std::string drive = MakeDrive(image.size());
  rec.cancelAt = 10;
  // A cancelled copy still returns true; only the flag and the end text tell it from a finished
  // one.
  ASSERT_TRUE(Create("E", 131, FALSE, tmp / "img", FALSE));
  EXPECT_TRUE(cancel);
  EXPECT_EQ(rec.ends, std::vector<std::string>{"Disk creation cancelled"});
  EXPECT_EQ(rec.percents.back(), 10);
  EXPECT_EQ(engine->CheckControlSum().bytes, 0u);
  // The chunk under way when the flag was set was still written, nothing after it.
  const ULONGLONG written = rec.writtenAtCancel + 1024 * 512;
  // With 100 chunks each one is a percent, so at least ten were written when 10 was reported.
  EXPECT_GE(rec.writtenAtCancel, 10u * 1024 * 512);
  EXPECT_EQ(engine->WriteControlSum().bytes, written);
  EXPECT_EQ(ReadFile(drive).substr(0, written), image.substr(0, written));
  EXPECT_EQ(ReadFile(drive).substr(written, 512), std::string(512, '\xEE'));
}

TEST_F(ImagerEngine, TooSmallDestinationFailsBeforePreparation) {
  WriteFile(tmp / "img", ImageData(3 * 1024 * 1024));
  std::string drive = MakeDrive(2 * 1024 * 1024);
  EXPECT_FALSE(Create("E", 131, FALSE, tmp / "img", FALSE));
  EXPECT_FALSE(cancel);
  // 2 MiB is 4,096 sectors and 3 MiB is 6,144.
  EXPECT_EQ(engine->ErrorText().rfind("The destination is too small for the source (4096 < 6144 sectors)", 0), 0u)
      << engine->ErrorText();
  EXPECT_EQ(drives.prepared, 0);
  EXPECT_EQ(ReadFile(drive), std::string(2 * 1024 * 1024, '\xEE'));
}

TEST_F(ImagerEngine, DriveIndexOutsideRangeIsRefused) {
  WriteFile(tmp / "img", ImageData(4096));
  MakeDrive(1024 * 1024, 0, 'C');
  // These give drive numbers 0 and 27, the nearest values outside 1 to 26. Drive 0 is registered,
  // so for it the range is the only ground for refusal.
  for (DWORD index : {128u, 155u}) {
    EXPECT_FALSE(Create("C", index, FALSE, tmp / "img", FALSE));
    EXPECT_EQ(engine->ErrorText().rfind("DriveIndexDst " + std::to_string(index - 128) + " <1 or >26 -- (", 0), 0u)
        << engine->ErrorText();
  }
  EXPECT_EQ(drives.prepared, 0);
}

TEST_F(ImagerEngine, MaxCopySizeCapsDriveSourcesOnly) {
  MaxCopySize = 1024 * 1024;
  std::string image = ImageData(3 * 1024 * 1024);
  WriteFile(tmp / "img", image);
  MakeDrive(4 * 1024 * 1024);
  ASSERT_TRUE(Create("E", 131, FALSE, tmp / "img", FALSE)) << engine->ErrorText();
  EXPECT_EQ(engine->ReadControlSum().bytes, image.size());

  // Relies on the copy above, which left the image at the start of drive 3. That drive holds 4
  // MiB, but the export ends at the 1 MiB cap.
  ASSERT_TRUE(Create(tmp / "export.img", 0xFFFFFFFF, FALSE, "3", FALSE)) << engine->ErrorText();
  EXPECT_EQ(ReadFile(tmp / "export.img"), image.substr(0, 1024 * 1024));
}

TEST_F(ImagerEngine, UnknownVolumeDeviceNeverFallsBackToADrive) {
  WriteFile(tmp / "img", ImageData(100000));
  // A real drive 0 is there to be hit: if the failed lookup left a number of zero in use, this
  // file would lose its filler.
  std::string zero = MakeDrive(1024 * 1024, 0, 'C');
  std::string drive = MakeDrive(1024 * 1024);
  drives.deviceIdFails = true;
  EXPECT_FALSE(Create("E", 131, FALSE, tmp / "img", FALSE));
  EXPECT_EQ(engine->ErrorText().rfind("Unable to get the device of the destination volume", 0), 0u)
      << engine->ErrorText();
  EXPECT_EQ(ReadFile(zero), std::string(1024 * 1024, '\xEE'));
  EXPECT_EQ(ReadFile(drive), std::string(1024 * 1024, '\xEE'));
}

TEST_F(ImagerEngine, CheckDiskDigestsTheWholeDrive) {
  std::string content = ImageData(1024 * 1024 + 512);
  WriteFile(MakeDrive(content.size()), content);
  // CheckDisk does not go through Create, so the engine is built here and the recorder's cancel
  // pointer stays null.
  engine = std::make_unique<CDiskEngine>(OnStart, OnProgress, OnEnd, OnLog, &rec, &drives);
  std::string summary;
  ASSERT_TRUE(engine->CheckDisk("3", &summary, &cancel)) << engine->ErrorText();
  EXPECT_EQ(summary, "Total bytes read: " + std::to_string(content.size()) + "\n Checksum: " + Md5Hex(content));
  // The first text is compared with itself, so this line checks that there are two texts and what
  // the last one says; the next line looks at the first.
  EXPECT_EQ(rec.ends, (std::vector<std::string>{rec.ends[0], "Disk checking ended"}));
  EXPECT_EQ(rec.ends[0].rfind("Disk checking sucesssfull [", 0), 0u);
}

TEST_F(ImagerEngine, MissingSourceFileFails) {
  MakeDrive(1024 * 1024);
  EXPECT_FALSE(Create("E", 131, FALSE, tmp / "missing.img", FALSE));
  // The slash binds tighter than the plus signs, so the quoted part is the full path of the
  // missing file.
  EXPECT_EQ(engine->ErrorText().rfind("Unable to open image file \"" + tmp / "missing.img" + "\" -- (", 0), 0u)
      << engine->ErrorText();
  EXPECT_EQ(rec.ends.back(), "Disk creation stopped on error");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
