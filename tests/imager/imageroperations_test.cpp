// The imagers' page logic without a window: the manifest and the zip, the
// export and check, duplication and the lite edition's creation over drives
// backed by plain files, and the single-instance lock.
#include "imager/imageroperations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <set>

#include "imager/exportmanifest.h"
#include "imager/singleinstance.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using imager_test::TempFolder;

// 4 x 1,048,576 = 4,194,304 bytes: small enough to keep three drives as plain files and compare
// them whole.
constexpr size_t kDriveSize = 4u << 20;

// stat follows links, and whatever error it gives counts as absent, so a dangling link reads as
// missing too.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A set makes the comparison independent of the order inside the archive. The names are collected
// before the map is moved out to the caller, because afterwards it can no longer be relied on.
std::set<std::string> ZipEntries(const std::string& path, std::map<std::string, std::string>* contents = nullptr) {
  std::map<std::string, std::string> all = imager_test::ZipContents(path);
  std::set<std::string> names;
  for (const auto& entry : all) names.insert(entry.first);
  if (contents) *contents = std::move(all);
  return names;
}

using imager_test::Drive;

// File-backed drives: drive 1 holds a known image, 2 and 3 are blank.
class ImagerOperations : public testing::Test {
 protected:
  // The targets start as zeros, so an image found there later, or zeros still in place, tells
  // whether a write took place.
  void SetUp() override {
    image = imager_test::ImageData(kDriveSize, 11);
    imager_test::WriteFile(temp / "drive1", image);
    imager_test::WriteFile(temp / "drive2", std::string(kDriveSize, '\0'));
    imager_test::WriteFile(temp / "drive3", std::string(kDriveSize, '\0'));
    drives.AddDrive(1, temp / "drive1", 'E');
    drives.AddDrive(2, temp / "drive2", 'F');
    drives.AddDrive(3, temp / "drive3", 'G');
    mkdir((temp / "out").c_str(), 0700);
  }
  // The source's size equals that of its backing file. With noGzip the export is the raw "pivoda",
  // otherwise "pivoda.gz"; tests adjust the other fields afterwards.
  ExportRequest Request(bool noGzip) {
    ExportRequest request;
    request.source = Drive(1, kDriveSize);
    request.sourceText = "E: source";
    request.folder = temp / "out";
    request.noGzip = noGzip;
    return request;
  }
  // Declared before the drives, so it is destroyed after them and the backing files outlive the
  // object that refers to them.
  TempFolder temp;
  CFileBackedDrives drives;
  std::string image;
  COperationMonitor monitor;
};

TEST(ImagerManifest, WritesTheFourLinesExactly) {
  ExportManifest manifest;
  manifest.date = "2021/03/08 18:40:02";
  // Larger than 2,147,483,647, so a size squeezed through a signed 32-bit number would not come
  // out right.
  manifest.originalSize = 2150400000ULL;
  manifest.md5sum = "0123456789abcdef0123456789abcdef";
  manifest.compressedSize = 0;
  EXPECT_EQ(FormatExportManifest(manifest),
            "date=2021/03/08 18:40:02\r\noriginalSize=2150400000\r\nmd5sum=0123456789abcdef0123456789abcdef\r\n"
            "compressedSize=0\r\n");
  TempFolder temp;
  ASSERT_TRUE(WriteExportManifest(temp / "pivoda.mf", manifest, nullptr));
  EXPECT_EQ(imager_test::ReadFile(temp / "pivoda.mf"), FormatExportManifest(manifest));
  ExportManifest back;
  ASSERT_TRUE(ReadExportManifest(temp / "pivoda.mf", &back));
  EXPECT_EQ(back.date, manifest.date);
  EXPECT_EQ(back.originalSize, manifest.originalSize);
  EXPECT_EQ(back.md5sum, manifest.md5sum);
  EXPECT_FALSE(ReadExportManifest(temp / "missing.mf", &back));
  // The fixed form "2021/03/08 18:40:02" has 10 + 1 + 8 = 19 characters.
  EXPECT_EQ(ManifestDateNow().size(), 19u);
}

TEST(ImagerManifest, ReadingRules) {
  // Reading reports no errors: a line that can't be used leaves its field at the default, an empty
  // date or a size of 0. So "originalSize=abc" gives 0, and " 42" gives 42 because leading blanks
  // are skipped.
  struct Case {
    const char* text;
    const char* date;
    ULONGLONG size;
  } cases[] = {
      {"date=2021/03/08 18:40:02\r\n", "2021/03/08 18:40:02", 0},
      {"Date=2021/03/08 18:40:02\r\noriginalSize=12\r\n", "", 12},  // keys keep their case
      {"date=a=b\noriginalSize=abc\n", "", 0},                      // a second "=" spoils the line
      {"originalSize=-1\n", "", static_cast<ULONGLONG>(-1)},        // read as a signed number
      {"noise\n\noriginalSize= 42\n", "", 42},
  };
  for (const Case& c : cases) {
    ExportManifest manifest = ParseExportManifest(c.text);
    EXPECT_EQ(manifest.date, c.date) << c.text;
    EXPECT_EQ(manifest.originalSize, c.size) << c.text;
    EXPECT_EQ(manifest.version, "") << c.text;
  }
  // A manifest that names its image's version.
  EXPECT_EQ(ParseExportManifest("date=2021/03/08 18:40:02\r\nversion=6.1\r\n").version, "6.1");
}

TEST(ImagerZip, BareNamesAndAReplacedArchive) {
  TempFolder temp;
  mkdir((temp / "a").c_str(), 0700);
  // The file lies in a subfolder, yet its entry must be "pivoda": the folder part is dropped from
  // the name in the archive.
  imager_test::WriteFile(temp / "a/pivoda", "image bytes");
  imager_test::WriteFile(temp / "pivoda.mf", "manifest");
  // libzip can't open such a file as an archive to extend, so success shows that the old content
  // is discarded.
  imager_test::WriteFile(temp / "pivoda.zip", "not a zip at all");
  std::string error;
  ASSERT_TRUE(ZipFiles(temp / "pivoda.zip", {temp / "a/pivoda", temp / "pivoda.mf"}, &error)) << error;
  std::map<std::string, std::string> contents;
  EXPECT_EQ(ZipEntries(temp / "pivoda.zip", &contents), (std::set<std::string>{"pivoda", "pivoda.mf"}));
  EXPECT_EQ(contents["pivoda"], "image bytes");
  // A second archive replaces the first rather than extending it.
  ASSERT_TRUE(ZipFiles(temp / "pivoda.zip", {temp / "pivoda.mf"}, &error)) << error;
  EXPECT_EQ(ZipEntries(temp / "pivoda.zip"), (std::set<std::string>{"pivoda.mf"}));
  // A missing file fails with the library's text.
  EXPECT_FALSE(ZipFiles(temp / "pivoda.zip", {temp / "missing"}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ZipFiles(temp / "no/such/folder/x.zip", {temp / "pivoda.mf"}, &error));
  // libzip writes the archive when it is closed: a missing folder shows there.
  EXPECT_NE(error.find("zip file '" + temp.path + "/no/such/folder/x.zip'"), std::string::npos) << error;
}

TEST_F(ImagerOperations, ExportWritesImageManifestAndZip) {
  imager_test::WriteFile(temp / "PivodaImagerLite", "lite program");
  ExportRequest request = Request(true);
  // The lite program joins the archive because it is named here; the gzip test leaves this empty
  // and gets two entries.
  request.liteProgram = temp / "PivodaImagerLite";
  EXPECT_EQ(ExportConfirmationText(request),
            "Do you confirm you want to export device from 'E: source' to '" + temp.path + "/out/pivoda' ?");
  monitor.Begin();
  OperationResult result = RunExport(request, &monitor, &drives);
  ASSERT_EQ(result.outcome, OperationOutcome::Done) << result.errorText;
  ASSERT_EQ(result.messages.size(), 1u);
  // The message goes on with the time taken, which varies, so the prefix alone is compared.
  EXPECT_EQ(result.messages[0].text.rfind("Zip file '" + temp.path + "/out/pivoda.zip' created in ", 0), 0u);
  EXPECT_EQ(imager_test::ReadFile(temp / "out/pivoda"), image);
  ExportManifest manifest;
  ASSERT_TRUE(ReadExportManifest(temp / "out/pivoda.mf", &manifest));
  EXPECT_EQ(manifest.originalSize, image.size());
  EXPECT_EQ(manifest.md5sum, imager_test::Md5Hex(image));
  // A raw export records 0 here, since nothing was compressed.
  EXPECT_EQ(manifest.compressedSize, 0u);
  // Formatting the parsed fields must give the file back byte for byte, which rules out extra
  // lines that the reader would skip silently.
  EXPECT_EQ(imager_test::ReadFile(temp / "out/pivoda.mf"), FormatExportManifest(manifest));
  std::map<std::string, std::string> contents;
  EXPECT_EQ(ZipEntries(temp / "out/pivoda.zip", &contents),
            (std::set<std::string>{"pivoda", "pivoda.mf", "PivodaImagerLite"}));
  EXPECT_EQ(contents["pivoda"], image);
  EXPECT_EQ(monitor.Status(), "Zip successfull");
}

TEST_F(ImagerOperations, GzipExportCountsTheCompressorInput) {
  monitor.Begin();
  OperationResult result = RunExport(Request(false), &monitor, &drives);
  ASSERT_EQ(result.outcome, OperationOutcome::Done) << result.errorText;
  ExportManifest manifest;
  ASSERT_TRUE(ReadExportManifest(temp / "out/pivoda.mf", &manifest));
  // The field holds the bytes fed into the compressor, here 4,194,304 like the original, and not
  // the size of the .gz file. Code that reads the manifest can't take the archive's size from it.
  EXPECT_EQ(manifest.compressedSize, manifest.originalSize);
  EXPECT_TRUE(Exists(temp / "out/pivoda.gz"));
  EXPECT_FALSE(Exists(temp / "out/pivoda"));
  EXPECT_EQ(ZipEntries(temp / "out/pivoda.zip"), (std::set<std::string>{"pivoda.gz", "pivoda.mf"}));
}

TEST_F(ImagerOperations, CancelledExportLeavesNoFilesAndSaysSo) {
  monitor.Begin();
  // Raised after Begin and before the run, so the export meets the request at its start and the
  // result does not depend on timing.
  monitor.cancel = true;
  OperationResult result = RunExport(Request(true), &monitor, &drives);
  EXPECT_EQ(result.outcome, OperationOutcome::Cancelled);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].text, "Device export 'E: source' has been cancelled");
  EXPECT_FALSE(Exists(temp / "out/pivoda"));
  EXPECT_FALSE(Exists(temp / "out/pivoda.mf"));
  EXPECT_FALSE(Exists(temp / "out/pivoda.zip"));
}

TEST_F(ImagerOperations, FailedExportRemovesThePartialImage) {
  ExportRequest request = Request(true);
  // Drive 9 was not added in SetUp, so the source fails while the target folder is fine.
  request.source = Drive(9, kDriveSize);  // no such drive
  monitor.Begin();
  OperationResult result = RunExport(request, &monitor, &drives);
  EXPECT_EQ(result.outcome, OperationOutcome::Failed);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].icon, MessageIcon::Error);
  EXPECT_FALSE(Exists(temp / "out/pivoda"));
  EXPECT_FALSE(Exists(temp / "out/pivoda.mf"));
}

TEST_F(ImagerOperations, CheckOnlyWritesNothing) {
  ExportRequest request = Request(true);
  request.checkOnly = true;
  // A check needs no folder. CanExport mirrors this: with an empty folder its last argument, check
  // only, decides.
  request.folder.clear();
  EXPECT_TRUE(CanExport(true, true, "", true));
  EXPECT_FALSE(CanExport(true, true, "", false));
  EXPECT_EQ(ExportConfirmationText(request), "Do you confirm you want to check device 'E: source' ?");
  monitor.Begin();
  OperationResult result = RunExport(request, &monitor, &drives);
  ASSERT_EQ(result.outcome, OperationOutcome::Done) << result.errorText;
  ASSERT_EQ(result.messages.size(), 1u);
  // A check leaves no manifest behind, so the digest has to reach the user in the message.
  EXPECT_NE(result.messages[0].text.find(imager_test::Md5Hex(image)), std::string::npos) << result.messages[0].text;
  EXPECT_FALSE(Exists(temp / "out/pivoda"));
}

TEST_F(ImagerOperations, DuplicateWritesEveryDestinationAndReportsACancelledOne) {
  std::vector<CDriveInfo> all = {Drive(1, kDriveSize), Drive(2, kDriveSize), Drive(3, kDriveSize)};
  // The source is recognised by its drive index and left out, so a device can't be offered as its
  // own target. Drive 2 carries index 130.
  std::vector<CDriveInfo> destinations = CDuplicateLogic::DestinationsFor(all, all[0].driveIndex);
  ASSERT_EQ(destinations.size(), 2u);
  EXPECT_EQ(destinations[0].driveIndex, 130u);
  EXPECT_FALSE(CDuplicateLogic::CanDuplicate(true, true, 0));
  EXPECT_TRUE(CDuplicateLogic::CanDuplicate(true, true, 1));
  EXPECT_EQ(CDuplicateLogic::ConfirmationText("src", destinations),
            "Do you confirm you want to duplicate device 'src' to '/dev/test2,/dev/test3' ?");

  CDuplicateLogic logic(&drives);
  logic.Begin(all[0], destinations, &monitor);
  // Comes after Begin, which takes the list of destinations, and before the workers start, so the
  // second one is cancelled in every run.
  logic.Cancel(1);
  // Sized in advance, so each thread writes its own element and the vector doesn't move while they
  // run; no lock is needed.
  std::vector<OperationResult> results(2);
  std::vector<std::thread> workers;
  // The index is captured by value because the loop changes it while the threads run. The rest is
  // captured by reference, so the join must come before these locals go away.
  for (size_t i = 0; i < 2; ++i) workers.emplace_back([&, i] { results[i] = logic.RunDestination(i, false); });
  for (std::thread& worker : workers) worker.join();
  // A cancelled destination counts as done; otherwise the whole operation would not finish.
  EXPECT_TRUE(logic.AllDone());
  ASSERT_EQ(results[0].outcome, OperationOutcome::Done) << results[0].errorText;
  EXPECT_EQ(results[0].messages.at(0).text.rfind("Device duplicated in ", 0), 0u);
  // Digests are compared instead of the contents, so a mismatch prints two short strings and not
  // megabytes of data.
  EXPECT_EQ(imager_test::Md5Hex(imager_test::ReadFile(temp / "drive2")), imager_test::Md5Hex(image));
  EXPECT_EQ(results[1].outcome, OperationOutcome::Cancelled);
  EXPECT_EQ(results[1].messages.at(0).text, "Device duplication to '/dev/test3' has been cancelled");
}

TEST(ImagerDriveList, SelectionAndMeanProgress) {
  std::vector<CDriveInfo> drives = {Drive(1, 1), Drive(2, 1)};
  // The result is a position in the list, not a drive index: 130 is found at position 1. An index
  // that has gone, like 140, or none falls back to the first drive, and an empty list gives -1.
  EXPECT_EQ(SelectAfterRefresh(drives, 130), 1);
  EXPECT_EQ(SelectAfterRefresh(drives, 140), 0);
  EXPECT_EQ(SelectAfterRefresh(drives, 0), 0);
  EXPECT_EQ(SelectAfterRefresh({}, 130), -1);
  CFileBackedDrives none;
  COperationMonitor monitor;
  CDuplicateLogic logic(&none);
  logic.Begin(drives[0], {Drive(2, 1), Drive(3, 1)}, &monitor);
  // The overall figure is the mean of the destinations: (40 + 60) / 2 = 50.
  logic.At(0).percent = 40;
  logic.At(1).percent = 60;
  EXPECT_EQ(logic.OverallPercent(), 50);
  // The monitor was not started here directly: the logic's Begin did it.
  EXPECT_TRUE(monitor.Running());
  EXPECT_FALSE(monitor.cancel.load());
  // Cancelling reaches the destinations' own flags, which lets one of them be stopped without the
  // others.
  logic.CancelAll();
  EXPECT_TRUE(logic.At(0).cancel.load());
  EXPECT_TRUE(logic.At(1).cancel.load());
  monitor.End();
  EXPECT_FALSE(monitor.Running());
}

TEST(ImagerBuildMaster, ConfirmationNamesTheChosenFile) {
  TempFolder temp;
  // Set before Init so that work files would land in the temporary folder.
  setenv("TEMP", temp.path.c_str(), 1);
  CFileBackedDrives drives;
  CBuildMasterLogic logic(&drives);
  logic.Init(temp / "no-such-program");  // carries no image
  EXPECT_FALSE(logic.HasImage());
  // Both flags are true, so the missing image alone blocks creation.
  EXPECT_FALSE(logic.CanCreate(true, true));
  ImagerMessage message;
  EXPECT_FALSE(logic.ChooseImage(temp / "missing.iso", &message));
  EXPECT_EQ(message.text, "File '" + temp.path + "/missing.iso' doesn't exist");
  imager_test::WriteFile(temp / "other.img", std::string(4096, 'x'));
  ASSERT_TRUE(logic.ChooseImage(temp / "other.img", &message));
  EXPECT_TRUE(logic.CanCreate(true, true));
  // A chosen file has no version: the word is left out.
  EXPECT_EQ(logic.ConfirmationText("E: stick"),
            "Do you confirm you want to create a Pivoda bootable device on 'E: stick' from 'Image: other.img ?");
  unsetenv("TEMP");
}

TEST(ImagerConfirmation, NamesTheVersionOnlyWhenThereIsOne) {
  // The version brings its own separator, so an empty one drops " / version: " as a whole and
  // leaves no dangling slash.
  EXPECT_EQ(BuildConfirmationText("E: stick", "Pivoda", "6.1"),
            "Do you confirm you want to create a Pivoda bootable device on 'E: stick' from 'Image: Pivoda / "
            "version: 6.1 ?");
  EXPECT_EQ(BuildConfirmationText("E: stick", "Pivoda", ""),
            "Do you confirm you want to create a Pivoda bootable device on 'E: stick' from 'Image: Pivoda ?");
}

class ImagerLite : public ImagerOperations {
 protected:
  // Exports drive 1 into the folder "lite" beside a stand-in lite program.
  void Export(bool noGzip) {
    ExportRequest request = Request(noGzip);
    request.folder = temp / "lite";
    // The result is not checked because a second export in the same test finds the folder already
    // there.
    mkdir(request.folder.c_str(), 0700);
    monitor.Begin();
    // ASSERT needs a function returning void, and on failure it leaves this helper, not the test
    // that called it.
    ASSERT_EQ(RunExport(request, &monitor, &drives).outcome, OperationOutcome::Done);
  }
};

TEST_F(ImagerLite, WritesTheExportedImageAfterCheckingItsManifest) {
  // Both forms must restore the same bytes, so the checks are shared and just the file's name and
  // compression differ.
  for (bool noGzip : {true, false}) {
    SCOPED_TRACE(noGzip ? "raw" : "gzip");
    Export(noGzip);
    CLiteLogic logic(&drives);
    ImagerMessage fatal;
    ASSERT_TRUE(logic.Init(temp / "lite", &fatal));
    ASSERT_TRUE(logic.HasImage());
    EXPECT_EQ(logic.ImageGzip(), !noGzip);
    // The size named is that of the drive image, 4,194,304 bytes, for the compressed file too.
    EXPECT_EQ(logic.Description(), "Image name:Pivoda [Size:" + std::to_string(image.size()) +
                                       " / Build date:" + logic.Manifest().date + "]");
    // The manifest written by the export has no version: the question names
    // none, rather than an empty one.
    EXPECT_EQ(logic.ConfirmationText("F: stick"),
              "Do you confirm you want to create a Pivoda bootable device on 'F: stick' from 'Image: Pivoda ?");
    ImagerMessage message;
    // One 512-byte sector short, 4,193,792 bytes, is refused; a drive of exactly the image's size
    // is accepted below.
    EXPECT_FALSE(logic.CheckImageFitsDrive(Drive(2, image.size() - 512), &message));
    EXPECT_NE(message.text.find("is larger than destination device"), std::string::npos);
    ASSERT_TRUE(logic.CheckImageFitsDrive(Drive(2, kDriveSize), &message));
    // The raw round leaves the right image on this drive. Without blanking it, the gzip round
    // would pass even if it wrote nothing.
    imager_test::WriteFile(temp / "drive2", std::string(kDriveSize, '\0'));
    monitor.Begin();
    OperationResult result = logic.Run(Drive(2, kDriveSize), "F: stick", false, &monitor);
    ASSERT_EQ(result.outcome, OperationOutcome::Done) << result.errorText;
    EXPECT_EQ(imager_test::Md5Hex(imager_test::ReadFile(temp / "drive2")), logic.Manifest().md5sum);
    // Each round leaves one of the two files, and removing the absent one does no harm. The next
    // round then finds a single image in the folder.
    std::remove((temp / "lite/pivoda").c_str());
    std::remove((temp / "lite/pivoda.gz").c_str());
  }
}

TEST_F(ImagerLite, RefusesAnImageThatDiffersFromItsManifest) {
  Export(true);
  // Same size, other bytes: only the digest tells.
  std::string altered = imager_test::ReadFile(temp / "lite/pivoda");
  altered[1000] ^= 1;
  imager_test::WriteFile(temp / "lite/pivoda", altered);
  CLiteLogic logic(&drives);
  ASSERT_TRUE(logic.Init(temp / "lite", nullptr));
  monitor.Begin();
  OperationResult result = logic.Run(Drive(2, kDriveSize), "F: stick", false, &monitor);
  EXPECT_EQ(result.outcome, OperationOutcome::Failed);
  EXPECT_NE(result.errorText.find("doesn't match its manifest"), std::string::npos) << result.errorText;
  // The drive is still blank, so the digest is checked before the first write and not while
  // copying.
  EXPECT_EQ(imager_test::ReadFile(temp / "drive2"), std::string(kDriveSize, '\0')) << "nothing was written";
}

TEST_F(ImagerLite, StopsWithoutAManifestAndOpensEmptyWithoutAnImage) {
  mkdir((temp / "lite").c_str(), 0700);
  CLiteLogic logic(&drives);
  // A folder with no image is no error: the program opens and leaves the choice to the user. An
  // image without its manifest, set up below, is fatal, since nothing could vouch for its bytes.
  ASSERT_TRUE(logic.Init(temp / "lite", nullptr));
  EXPECT_FALSE(logic.HasImage());
  imager_test::WriteFile(temp / "lite/pivoda.gz", "x");
  ImagerMessage fatal;
  EXPECT_FALSE(logic.Init(temp / "lite", &fatal));
  EXPECT_EQ(fatal.text, "Manifest file '" + temp.path + "/lite/pivoda.mf' doesn't exist. Unable to go further");
  EXPECT_EQ(fatal.caption, "PivodaImagerLite");
}

TEST(ImagerSingleInstance, OneHolderPerTitle) {
  TempFolder temp;
  // The locks live in one process, so they have to exclude each other as objects; a POSIX record
  // lock, which belongs to the process, would let the second one in.
  CSingleInstanceLock first, second, other;
  bool running = false;
  std::string error;
  ASSERT_TRUE(first.Acquire(temp / "private", "PivodaImager [version 0.1.0011]", &running, &error)) << error;
  EXPECT_FALSE(second.Acquire(temp / "private", "PivodaImager [version 0.1.0011]", &running, &error));
  // This flag tells "already running" apart from a failure to take the lock at all.
  EXPECT_TRUE(running);
  // The title includes the version, so another version gets a lock of its own in the same folder.
  EXPECT_TRUE(other.Acquire(temp / "private", "PivodaImager [version 0.2]", &running, &error)) << error;
  // The title is free at once after a release, and the object that was refused before can be used
  // to try again.
  first.Release();
  EXPECT_TRUE(second.Acquire(temp / "private", "PivodaImager [version 0.1.0011]", &running, &error)) << error;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
