// An export replaces the files of an earlier export in its folder only as a
// whole: a refused, failed or cancelled export leaves the earlier image,
// manifest and zip exactly as they were, a successful one replaces all
// three, and no file of the export's own making stays behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <map>
#include <set>

#include "imager/exportmanifest.h"
#include "imager/imageroperations.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using imager_test::TempFolder;

// 2 MiB, or 4096 sectors of 512 bytes. The image data and the drive descriptions share this size.
constexpr size_t kDriveSize = 2u << 20;
// Never registered with AddDrive; ExportDrives answers for this number itself.
constexpr DWORD kUnreadableDrive = 7;

// File-backed drives with one drive whose every read fails, and a hook that
// cancels the operation when the written image is about to be read back.
class ExportDrives : public CFileBackedDrives {
 public:
  int OpenPhysicalDrive(DWORD number, bool write) override {
    if (number != kUnreadableDrive) return CFileBackedDrives::OpenPhysicalDrive(number, write);
    // A folder opens, but reading it fails (EISDIR).
    m_unreadable = open(unreadableFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return m_unreadable;
  }
  ULONGLONG GetNumberOfSectors(int fd, ULONGLONG* sectorSize) override {
    // A folder has no sectors to count, so a plausible 4096 is reported and the export gets as far
    // as its first read. The fd >= 0 test keeps a failed open, -1, from matching the initial
    // m_unreadable.
    if (fd >= 0 && fd == m_unreadable) {
      *sectorSize = 512;
      return kDriveSize / 512;
    }
    return CFileBackedDrives::GetNumberOfSectors(fd, sectorSize);
  }
  int OpenUncachedReader(int fd, ULONGLONG bytes) override {
    // The flag is raised before the reader is opened, so the cancellation is already pending when
    // the read-back begins.
    if (cancelAtReadBack) *cancelAtReadBack = true;
    return CFileBackedDrives::OpenUncachedReader(fd, bytes);
  }
  std::string unreadableFolder;
  // Points at the monitor's cancel flag for one run; null leaves the operation alone.
  std::atomic<bool>* cancelAtReadBack = nullptr;

 private:
  int m_unreadable = -1;
};

// Lists hidden files too, so leftovers under a dotted name are noticed. A folder that cannot be
// opened gives an empty set.
std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir))
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
  closedir(dir);
  return names;
}

CDriveInfo Drive(DWORD number) { return imager_test::Drive(number, kDriveSize); }
using imager_test::ZipContents;

class ImagerExportFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The different last arguments, 31 and 32, are there to give the drives different contents, so
    // a check can tell which drive an export came from.
    earlierImage = imager_test::ImageData(kDriveSize, 31);
    newImage = imager_test::ImageData(kDriveSize, 32);
    imager_test::WriteFile(temp / "earlier", earlierImage);
    imager_test::WriteFile(temp / "new", newImage);
    drives.AddDrive(1, temp / "earlier", 'E');
    drives.AddDrive(2, temp / "new", 'F');
    mkdir((temp / "empty").c_str(), 0700);
    drives.unreadableFolder = temp / "empty";
    mkdir(out.c_str(), 0700);
    imager_test::WriteFile(temp / "PivodaImagerLite", "lite program");
  }
  // Runs one export from start to end. Drive 1 holds the earlier image and drive 2 the new one.
  OperationResult Export(DWORD drive, bool noGzip) {
    ExportRequest request;
    request.source = Drive(drive);
    request.sourceText = "source " + std::to_string(drive);
    request.folder = out;
    request.noGzip = noGzip;
    request.liteProgram = temp / "PivodaImagerLite";
    monitor.Begin();
    return RunExport(request, &monitor, &drives);
  }
  // Maps each file name to its bytes, so comparing two snapshots catches added, missing and
  // altered files at once.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    for (const std::string& name : FolderEntries(out)) files[name] = imager_test::ReadFile(out + "/" + name);
    return files;
  }
  // The folder holds exactly the three files of one complete export of `image`.
  void ExpectCompleteExport(const std::string& image, bool noGzip) {
    const std::string imageName = noGzip ? "pivoda" : "pivoda.gz";
    EXPECT_EQ(FolderEntries(out), (std::set<std::string>{imageName, "pivoda.mf", "pivoda.zip"}));
    ExportManifest manifest;
    ASSERT_TRUE(ReadExportManifest(out + "/pivoda.mf", &manifest));
    // The digest is that of the uncompressed image, for a gzip export as well.
    EXPECT_EQ(manifest.md5sum, imager_test::Md5Hex(image));
    if (noGzip) {
      EXPECT_TRUE(imager_test::ReadFile(out + "/pivoda") == image);
    }
    std::map<std::string, std::string> zipped = ZipContents(out + "/pivoda.zip");
    // Image and manifest are compared below; the count leaves room for just one more entry.
    EXPECT_EQ(zipped.size(), 3u);
    // EXPECT_TRUE on a comparison, not EXPECT_EQ, so that a mismatch does not print megabytes of
    // image data.
    EXPECT_TRUE(zipped[imageName] == imager_test::ReadFile(out + "/" + imageName));
    EXPECT_EQ(zipped["pivoda.mf"], imager_test::ReadFile(out + "/pivoda.mf"));
  }

  TempFolder temp;
  // Built from temp, so temp has to stay declared before it.
  std::string out = temp / "out";
  ExportDrives drives;
  COperationMonitor monitor;
  std::string earlierImage, newImage;
};

TEST_F(ImagerExportFolder, AnExportThatDoesNotCompleteLeavesTheEarlierOneUntouched) {
  enum class How { Refused, ReadError, CancelledAtStart, CancelledAtReadBack };
  struct Case {
    const char* name;
    How how;
    OperationOutcome outcome;
  } cases[] = {
      {"source drive refused", How::Refused, OperationOutcome::Failed},
      {"source read error", How::ReadError, OperationOutcome::Failed},
      {"cancelled before the copy", How::CancelledAtStart, OperationOutcome::Cancelled},
      {"cancelled once the image was written", How::CancelledAtReadBack, OperationOutcome::Cancelled},
  };
  for (bool earlierRaw : {true, false}) {
    // On the second pass the folder still holds the raw export of the first, which this gzip
    // export must replace entirely.
    ASSERT_EQ(Export(1, earlierRaw).outcome, OperationOutcome::Done);
    ExpectCompleteExport(earlierImage, earlierRaw);
    const std::map<std::string, std::string> earlier = Snapshot();
    for (const Case& c : cases) {
      // Each kind of earlier export meets seven runs: four cases, raw and gzip, less the gzip
      // read-back.
      for (bool noGzip : {true, false}) {
        // A gzip image is not read back: nothing to cancel at.
        if (c.how == How::CancelledAtReadBack && !noGzip) continue;
        SCOPED_TRACE(std::string(c.name) + (noGzip ? ", raw" : ", gzip") + " over a " + (earlierRaw ? "raw" : "gzip") +
                     " export");
        // Drive 9 was never added, so opening it is refused. Drive 2 is readable and serves both
        // cancelled cases.
        DWORD drive = c.how == How::Refused ? 9 : c.how == How::ReadError ? kUnreadableDrive : 2;
        drives.cancelAtReadBack = c.how == How::CancelledAtReadBack ? &monitor.cancel : nullptr;
        // Built here and not through Export(), because the cancel flag has to be set between Begin
        // and RunExport. Set before Begin, it could be lost to whatever Begin does to the monitor.
        ExportRequest request;
        monitor.Begin();
        if (c.how == How::CancelledAtStart) monitor.cancel = true;
        request.source = Drive(drive);
        request.sourceText = "source";
        request.folder = out;
        request.noGzip = noGzip;
        request.liteProgram = temp / "PivodaImagerLite";
        OperationResult result = RunExport(request, &monitor, &drives);
        drives.cancelAtReadBack = nullptr;
        EXPECT_EQ(result.outcome, c.outcome) << result.errorText;
        ASSERT_EQ(result.messages.size(), 1u);
        if (c.outcome == OperationOutcome::Failed) {
          EXPECT_EQ(result.messages[0].icon, MessageIcon::Error);
          EXPECT_EQ(result.messages[0].text.find("-export-"), std::string::npos) << result.messages[0].text;
        } else {
          EXPECT_EQ(result.messages[0].text, "Device export 'source' has been cancelled");
        }
        if (c.how == How::ReadError) {
          // rfind with position 0 tests for a prefix: the rest of the text is the reason in
          // brackets, which is not pinned down here.
          EXPECT_EQ(result.errorText.rfind("Unable to read sectors -- (", 0), 0u) << result.errorText;
        }
        // Byte for byte the earlier export, and nothing else.
        EXPECT_TRUE(Snapshot() == earlier);
        EXPECT_EQ(FolderEntries(out).size(), 3u);
      }
    }
  }
}

TEST_F(ImagerExportFolder, ASuccessfulExportReplacesAllThreeFiles) {
  // The order goes raw, gzip, raw, raw, with the source drive changing each time. The last step
  // reuses the same file names, so the contents alone show that the files were replaced.
  ASSERT_EQ(Export(1, true).outcome, OperationOutcome::Done);
  ExpectCompleteExport(earlierImage, true);
  // A gzip export also takes away the earlier raw image, which its manifest
  // would not describe; and back again.
  OperationResult result = Export(2, false);
  ASSERT_EQ(result.outcome, OperationOutcome::Done) << result.errorText;
  ExpectCompleteExport(newImage, false);
  ASSERT_EQ(Export(1, true).outcome, OperationOutcome::Done);
  ExpectCompleteExport(earlierImage, true);
  ASSERT_EQ(Export(2, true).outcome, OperationOutcome::Done);
  ExpectCompleteExport(newImage, true);
}

TEST_F(ImagerExportFolder, AnExportThatCannotBePutInPlaceRestoresTheEarlierOne) {
  ASSERT_EQ(Export(1, false).outcome, OperationOutcome::Done);
  // Taken before the blocking folder is made, so it holds just the three exported files.
  const std::map<std::string, std::string> earlier = Snapshot();
  // A folder named like the raw image stands in the way of a raw export.
  mkdir((out + "/pivoda").c_str(), 0700);
  // A file inside keeps the folder from being removed as an empty one, and shows afterwards that
  // its contents were left alone.
  imager_test::WriteFile(out + "/pivoda/keep", "kept");
  OperationResult result = Export(2, true);
  EXPECT_EQ(result.outcome, OperationOutcome::Failed);
  EXPECT_NE(result.errorText.find("'" + out + "/pivoda'"), std::string::npos) << result.errorText;
  // Three earlier files and the blocking folder: any further name would be a leftover of the
  // failed export.
  EXPECT_EQ(FolderEntries(out), (std::set<std::string>{"pivoda", "pivoda.gz", "pivoda.mf", "pivoda.zip"}));
  for (const auto& [name, data] : earlier) EXPECT_TRUE(imager_test::ReadFile(out + "/" + name) == data) << name;
  EXPECT_EQ(imager_test::ReadFile(out + "/pivoda/keep"), "kept");
}

TEST_F(ImagerExportFolder, AFolderThatCannotBeWrittenIsRefusedCleanly) {
  OperationResult result;
  {
    // No lite program is named, since the export must already fail when it creates the image file.
    ExportRequest request;
    request.source = Drive(1);
    request.sourceText = "source";
    request.folder = temp / "missing";
    monitor.Begin();
    result = RunExport(request, &monitor, &drives);
  }
  EXPECT_EQ(result.outcome, OperationOutcome::Failed);
  // The message must name the path the image would have had in the missing folder.
  EXPECT_EQ(result.errorText.rfind("Unable to create image file \"" + temp.path + "/missing/pivoda\" -- (", 0), 0u)
      << result.errorText;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
