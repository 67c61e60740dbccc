// The copy engine's writing progress follows what has reached the device:
// written data waits in the page cache only up to the flush window, and the
// percentage shown never counts data that is not yet on the device. Checked
// through the engine's flush seam on plain files, and on a loop device the
// test creates, where the loop's backing file shows what the device took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>

#include "imager/diskengine.h"
#include "imager/imagerapp.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace imager_test;

constexpr ULONGLONG kChunkBytes = CDiskEngine::kChunkSectors * 512;

// An engine that notes every flush it asks for and what was on the device
// at each progress report.
class FlushRecordingEngine : public CDiskEngine {
 public:
  struct Report {
    std::string text;
    int percent;
    ULONGLONG synced;  // bytes the device had taken when it was made
  };
  explicit FlushRecordingEngine(IDiskDevices* devices)
      : CDiskEngine(nullptr, OnProgress, nullptr, nullptr, this, devices) {}

  ULONGLONG synced = 0;       // every byte below this is on the device
  ULONGLONG startedEnd = 0;   // end of the last range handed to the device
  ULONGLONG mostPending = 0;  // the most data handed over but not waited for
  bool waitsInOrder = true;
  std::vector<Report> reports;
  // Called at each report (the test's look at the device).
  std::function<void(const Report&)> onReport;

 protected:
  bool FlushRange(int fd, ULONGLONG offset, ULONGLONG length, bool wait) override {
    if (!CDiskEngine::FlushRange(fd, offset, length, wait)) return false;
    if (wait) {
      if (offset != synced) waitsInOrder = false;
      synced = offset + length;
    } else {
      startedEnd = offset + length;
      mostPending = std::max(mostPending, startedEnd - synced);
    }
    return true;
  }

 private:
  static void OnProgress(void* user, const std::string& text, DiskProgress* progress) {
    auto* self = static_cast<FlushRecordingEngine*>(user);
    self->reports.push_back(Report{text, progress->percent, self->synced});
    if (self->onReport) self->onReport(self->reports.back());
  }
};

bool IsWriting(const FlushRecordingEngine::Report& report) { return report.text.rfind("Progress writing:", 0) == 0; }

class ImagerFlushProgress : public testing::Test {
 protected:
  void SetUp() override { MaxCopySize = kDefaultMaxCopySize; }

  // Every writing report counts only synced bytes, the flushes came in
  // order and never let more than the window (plus the chunk being written)
  // wait in the page cache, and all was on the device before the end.
  static void ExpectFollowsTheDevice(const FlushRecordingEngine& engine, ULONGLONG total) {
    size_t writing = 0;
    for (const auto& report : engine.reports) {
      if (!IsWriting(report)) continue;
      ++writing;
      EXPECT_LE(static_cast<ULONGLONG>(report.percent) * total, report.synced * 100)
          << report.text << " with " << report.synced << " of " << total << " bytes on the device";
    }
    EXPECT_GT(writing, 4u) << "the progress moves while writing";
    EXPECT_TRUE(engine.waitsInOrder);
    EXPECT_LE(engine.mostPending, engine.FlushWindow() + kChunkBytes);
    EXPECT_EQ(engine.synced, total);
    ASSERT_FALSE(engine.reports.empty());
    EXPECT_EQ(engine.reports.back().text.rfind("Progress finishing:100%", 0), 0u);
  }

  TempFolder tmp;
  CFileBackedDrives drives;
};

TEST_F(ImagerFlushProgress, ReportsOnlyWhatReachedTheDevice) {
  // 8 MiB with a 1 MiB window: most of the copy happens while older chunks
  // are still on their way.
  const std::string image = ImageData(16 * kChunkBytes, 21);
  struct Case {
    const char* name;
    bool sourceIsDrive;
    bool destinationIsDrive;
  } cases[] = {
      {"image file onto a drive", false, true},
      {"drive into an image file", true, false},
      {"image file into an image file", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = tmp / (std::string(c.name) + ".src");
    WriteFile(source, image);
    const std::string target = tmp / (std::string(c.name) + ".dst");
    WriteFile(target, c.destinationIsDrive ? std::string(image.size(), '\xEE') : std::string());
    drives.AddDrive(1, source, 'S');
    drives.AddDrive(2, target, 'T');
    FlushRecordingEngine engine(&drives);
    engine.SetFlushWindow(2 * kChunkBytes);
    std::atomic<bool> cancel{false};
    bool reinsert = false;
    ASSERT_TRUE(engine.CreateDisk(c.destinationIsDrive ? "T" : target, c.destinationIsDrive ? 130 : 0xFFFFFFFF, FALSE,
                                  c.sourceIsDrive ? "1" : source, FALSE, FALSE, &cancel, &reinsert))
        << engine.ErrorText();
    engine.CloseHandles();
    EXPECT_EQ(ReadFile(target), image);
    ExpectFollowsTheDevice(engine, image.size());
  }
}

TEST_F(ImagerFlushProgress, GzipExportKeepsTheDirtyDataBounded) {
  // Noise hardly compresses, so the compressed file grows chunk by chunk.
  std::string image;
  std::mt19937 rng(5);
  while (image.size() < 12 * kChunkBytes) image.push_back(static_cast<char>(rng()));
  WriteFile(tmp / "drive", image);
  drives.AddDrive(1, tmp / "drive", 'S');
  FlushRecordingEngine engine(&drives);
  engine.SetFlushWindow(2 * kChunkBytes);
  std::atomic<bool> cancel{false};
  bool reinsert = false;
  ASSERT_TRUE(engine.CreateDisk(tmp / "out.gz", 0xFFFFFFFF, TRUE, "1", FALSE, FALSE, &cancel, &reinsert))
      << engine.ErrorText();
  engine.CloseHandles();
  EXPECT_TRUE(engine.waitsInOrder);
  EXPECT_LE(engine.mostPending, engine.FlushWindow() + kChunkBytes + 64 * 1024);
  EXPECT_GT(engine.synced, 8 * kChunkBytes);
  ASSERT_EQ(RunShell("gzip -d '" + tmp / "out.gz" + "'"), 0);
  EXPECT_EQ(ReadFile(tmp / "out"), image);
}

TEST_F(ImagerFlushProgress, OnALoopDeviceTheBackingFileHoldsWhatIsShown) {
  if (geteuid() != 0 || access("/dev/loop-control", F_OK) != 0)
    GTEST_SKIP() << "needs root and /dev/loop-control for a loop device";
  const std::string image = ImageData(24 * kChunkBytes, 8);
  WriteFile(tmp / "img", image);
  LoopDevice loop(tmp.path, "loop.img", 32ULL << 20);
  if (loop.node.empty()) GTEST_SKIP() << "losetup could not make a loop device";
  drives.AddDrive(4, loop.node, 'L');
  FlushRecordingEngine engine(&drives);
  engine.SetFlushWindow(4 * kChunkBytes);
  // At every report, the loop's backing file (written only when the loop
  // device carries the data out of its page cache) already holds the part
  // of the image that the percentage claims.
  size_t looked = 0;
  engine.onReport = [&](const FlushRecordingEngine::Report& report) {
    if (!IsWriting(report)) return;
    const size_t claimed = static_cast<size_t>(static_cast<ULONGLONG>(report.percent) * image.size() / 100);
    std::string held(claimed, '\0');
    int fd = open(loop.file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pread(fd, held.data(), claimed, 0), static_cast<ssize_t>(claimed));
    close(fd);
    EXPECT_TRUE(held == image.substr(0, claimed)) << report.text << ": the device holds less than shown";
    ++looked;
  };
  std::atomic<bool> cancel{false};
  bool reinsert = false;
  ASSERT_TRUE(engine.CreateDisk("L", 132, FALSE, tmp / "img", FALSE, FALSE, &cancel, &reinsert)) << engine.ErrorText();
  engine.CloseHandles();
  EXPECT_GT(looked, 4u);
  ExpectFollowsTheDevice(engine, image.size());
  EXPECT_EQ(loop.Head(image.size()), image);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
