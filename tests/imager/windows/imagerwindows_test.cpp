// PivodaImager's sheet and PivodaImagerLite's dialog under Xvfb, on loop
// devices admitted by the test switch through the backing files each test
// makes (never another disk of the machine, never a loop device the test did
// not make).
// The questions are answered Yes and the message boxes recorded instead of
// shown. Needs root, /dev/loop-control, /dev/fuse and the NTFS tools that a
// drive preparation runs; skipped otherwise. Each page is saved as a PNG
// under the build tree's screenshots folder for review.
#include "imager/windows/imagerwindows.h"
#include "testpaths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "imager/blockdevices.h"
#include "imager/drivediscovery.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using imager_test::LoopDevice;
using imager_test::TempFolder;

// 48 MiB, 50331648 bytes: the size of the drives that must hold a full copy. The tests set it
// against an 8 MiB image, which leaves part of the drive untouched, and against 16 MiB drives,
// which are too small for such a copy.
constexpr unsigned long long kLoopSize = 48ULL << 20;

// Gives the first thing that is lacking as the text of the skip notice, or an empty string when
// the tests can run. The cheap checks come first; the tools are looked up through a shell only
// after them.
std::string MissingPrerequisite() {
  if (geteuid() != 0) return "needs root";
  if (access("/dev/loop-control", F_OK) != 0) return "needs /dev/loop-control";
  if (access("/dev/fuse", F_OK) != 0) return "needs /dev/fuse";
  // The two sbin folders are tried as well because a PATH without them is common. The shell's
  // status is non-zero only when all three lookups fail.
  for (const char* tool : {"losetup", "mkntfs", "ntfs-3g"})
    if (imager_test::RunShell(std::string("command -v ") + tool + " >/dev/null 2>&1 || test -x /sbin/" + tool +
                              " || test -x /usr/sbin/" + tool) != 0)
      return std::string("needs ") + tool;
  return "";
}

// Stands in for the user. The fixture passes its address to each window through the options, so it
// must outlive them. Nothing clears the two lists, so within one test they hold what all its
// windows asked and showed, in order; a new test starts with a new fixture and empty lists.
class RecordingPrompter : public IImagerPrompter {
 public:
  // Yes at once, without a modal loop: a handler called by a test runs straight through its
  // confirmation and returns with the operation under way.
  bool Ask(wxWindow*, const std::string& text, const std::string&) override {
    questions.push_back(text);
    return true;
  }
  void Show(wxWindow*, const ImagerMessage& message) override { messages.push_back(message); }
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  // Callers use it where the rest of the message varies, such as a device name or a duration.
  bool Saw(const std::string& prefix) const {
    for (const ImagerMessage& message : messages)
      if (message.text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string All() const {
    std::string all;
    for (const ImagerMessage& message : messages) all += message.text + "\n";
    return all;
  }
  std::vector<std::string> questions;
  std::vector<ImagerMessage> messages;
};

// Runs the GUI's events until `done` holds (a generous safety net, no timing
// is asserted).
bool PumpUntil(const std::function<bool()>& done) {
  // The condition is tested before any event is handled, so one that holds already costs a single
  // pass of events. Tests use that with a condition that is just true, to let posted events and
  // deferred window deletions happen.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // Two sources of events are drained: those queued for the application's handlers, also by
    // worker threads, and those of the toolkit itself. The sleep then leaves the CPU to the
    // workers.
    wxTheApp->ProcessPendingEvents();
    wxYield();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One more pass once the condition holds, so that events posted together with the change that
  // was awaited are handled before the caller checks their effects.
  wxTheApp->ProcessPendingEvents();
  wxYield();
  return true;
}

// Copies the window's pixels from the screen into a bitmap and saves it. The folder may exist from
// an earlier call; mkdir then fails, which does no harm.
void SaveScreenshot(wxWindow* window, const std::string& name) {
  mkdir(IMAGER_SCREENSHOT_DIR, 0755);
  window->Raise();
  window->Refresh();
  // Let the X server map and paint the window before it is read back.
  for (int i = 0; i < 30; ++i) {
    // 30 rounds of at least 20 ms, so 0.6 s or more, each repainting and handling events.
    window->Update();
    PumpUntil([] { return true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const wxSize size = window->GetSize();
  wxBitmap bitmap(size.x, size.y);
  {
    // The inner scope ends the memory DC before the bitmap is saved: a bitmap still selected into
    // a DC must not be used elsewhere.
    wxMemoryDC memory(bitmap);
    wxWindowDC source(window);
    memory.Blit(0, 0, size.x, size.y, &source, 0, 0);
  }
  bitmap.SaveFile(std::string(IMAGER_SCREENSHOT_DIR) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

// Starts the toolkit once for all tests and gives each test its own TEMP folder, drive access,
// prompter and options. A test adjusts the options and admits its loop devices first, then creates
// a window, picks drives with Select, calls the page's handlers directly and pumps events until
// the page reports the end. The options hold plain pointers to the drives and the prompter, so the
// windows have to go before the fixture does.
class ImagerWindows : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, because the toolkit may keep using the argument count and vector after wxEntryStart
    // returns.
    static int argc = 1;
    static char name[] = "imager_windows_tests";
    static char* argv[] = {name, nullptr};
    // The application object is handed over to the toolkit, which deletes it in wxEntryCleanup;
    // hence the release.
    wxApp::SetInstance(std::make_unique<wxApp>().release());
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    // Registers the PNG handler that SaveScreenshot needs.
    wxInitAllImageHandlers();
  }
  static void TearDownTestSuite() { wxEntryCleanup(); }

  void SetUp() override {
    std::string missing = MissingPrerequisite();
    // Returns before the drives exist. The test body is then skipped but TearDown still runs, so
    // it may not rely on anything set below.
    if (!missing.empty()) GTEST_SKIP() << "imager window tests skipped: " << missing;
    setenv("TEMP", temp.path.c_str(), 1);
    drives = std::make_unique<CBlockDeviceDrives>(temp / "mnt");
    options.devices = drives.get();
    // Windows call this on a thread of their own and hand it their stop token, so a listing can be
    // ended when its window closes. Tests that need a listing they control replace it.
    options.lister = [this](std::vector<CDriveInfo>* list, std::stop_token stop) {
      return drives->GetUSBDevices(list, stop);
    };
    options.prompter = &prompter;
    // Off by default, so that a disk coming or going on the machine does not refresh a list in the
    // middle of a test. The tests about device changes turn it on before they create the sheet.
    options.watchDevices = false;
    options.programFolder = temp / "app";
    mkdir(options.programFolder.c_str(), 0700);
  }
  void TearDown() override {
    // Windows a failed test left open go first: their listing workers read
    // the switch.
    DestroyWindows();
    unsetenv(kTestLoopDevicesVariable);
    unsetenv("TEMP");
  }
  static void DestroyWindows() {
    // A copy is walked, since destroying windows changes the toolkit's own list. Destroy defers
    // the deletion of a top-level window, so events are then pumped until the list is empty.
    std::vector<wxWindow*> left(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* window : left) window->Destroy();
    if (!left.empty()) PumpUntil([] { return wxTopLevelWindows.empty(); });
  }
  // Destroys the windows still open when a test's scope ends (also after a
  // failed assertion), before the listers they use go.
  struct WindowsGoFirst {
    ~WindowsGoFirst() { DestroyWindows(); }
  };
  // Admits the loop devices over these tests' backing files. Set before a
  // window exists: its listing worker reads the switch.
  static void Admit(const std::vector<std::string>& files) {
    // The value is replaced, not extended: a test names all its files in one call, including one
    // that becomes a loop device only later.
    setenv(kTestLoopDevicesVariable, imager_test::AdmitFiles(files).c_str(), 1);
  }
  static void Admit(const std::vector<const LoopDevice*>& loops) {
    std::vector<std::string> files;
    for (const LoopDevice* loop : loops) files.push_back(loop->file);
    Admit(files);
  }
  // Lists the drives of a window again and waits until the new list is shown.
  template <typename Window>
  static bool Relist(Window* window) {
    // Waits for the listing this request stands for, not just for any refresh: one that was
    // already running may have looked at the drives before the test changed them.
    const unsigned serial = window->RequestDriveListing();
    return PumpUntil([&] { return window->DriveListCovers(serial); });
  }
  // Selects the item of `node` in a drive choice of `window`, once a fresh
  // listing is shown; false when it is not there.
  template <typename Window>
  bool Select(Window* window, wxChoice* choice, const std::string& node) {
    // The choice shows text, not device nodes. The drives are therefore listed a second time here,
    // the one with the node is found, and its text is formatted as the window formats it to find
    // the item. SetSelection sends no event, so callers run UpdateControls or FillDestinations
    // themselves where they need the page to follow.
    if (!Relist(window)) return false;
    std::vector<CDriveInfo> list;
    if (!drives->GetUSBDevices(&list)) return false;
    for (const CDriveInfo& drive : list)
      if (drive.devicePath == node) {
        const int item = choice->FindString(wxString::FromUTF8(FormatDriveListText(drive)));
        // FindString gives -1 when no item has that text.
        if (item < 0) return false;
        choice->SetSelection(item);
        return true;
      }
    return false;
  }
  // Declared first and so destroyed last: the drives object, whose mount folder lies inside, goes
  // before the folder does.
  TempFolder temp;
  std::unique_ptr<CBlockDeviceDrives> drives;
  RecordingPrompter prompter;
  ImagerWindowOptions options;
};

// Packs an 8 MiB image into a dummy program, lets the sheet find it there, and writes it to a 48
// MiB drive. On the way it checks that a running build locks the other pages and the Close button,
// and that both come free afterwards.
TEST_F(ImagerWindows, BuildMasterWritesThePackedImageAndTheSheetRefusesToCloseMeanwhile) {
  // A program that carries a test image, as scripts/pack-imager makes it.
  const std::string image = imager_test::ImageData(8u << 20, 3);
  imager_test::WriteFile(temp / "pivoda.img", image);
  imager_test::WriteFile(temp / "pivoda.ini", "[ISOImage]\nTITLE=Pivoda\nVERSION=6.1\nBUILDDATE=2021/02/01\n");
  imager_test::WriteFile(temp / "program", std::string(4096, 'p'));
  ASSERT_EQ(imager_test::RunShell(std::string(HARBIX_SOURCE_DIR) + "/scripts/pack-imager '" + temp / "pivoda.img" +
                                  "' '" + temp / "pivoda.ini" + "' '" + temp / "program" + "'"),
            0);
  // Set before the sheet is created, which looks for its packed image in this file.
  options.module = temp / "program";
  LoopDevice loop(temp.path, "disk.img", kLoopSize);
  ASSERT_FALSE(loop.node.empty());
  Admit({&loop});

  // No delete follows in these tests: a top-level window belongs to the toolkit, which deletes it
  // after it has been closed or destroyed.
  auto* sheet = new CPSPivodaImager(nullptr, options);
  sheet->Show();
  wxBookCtrlBase* book = sheet->GetBookCtrl();
  ASSERT_EQ(book->GetPageCount(), 4u);
  EXPECT_EQ(book->GetPageText(0), "Build master");
  EXPECT_EQ(book->GetPageText(3), "About");
  EXPECT_EQ(sheet->GetTitle(), "PivodaImager [version 0.1.0011]");
  const char* shots[] = {"buildmaster", "duplicate", "export", "about"};
  for (size_t i = 0; i < 4; ++i) {
    // ChangeSelection switches the page without sending page events, which is enough for a
    // picture. SetSelection below does send them, as a click on the tab would.
    book->ChangeSelection(i);
    EXPECT_EQ(book->GetSelection(), static_cast<int>(i));
    SaveScreenshot(sheet, std::string("pivodaimager-") + shots[i]);
  }
  book->SetSelection(0);

  CPPBuildMaster* page = sheet->BuildMaster();
  ASSERT_TRUE(page->Logic().HasImage());
  ASSERT_TRUE(Select(sheet, page->Drives(), loop.node));
  // Selecting the drive sent no event, so the button's state has to be refreshed by hand before it
  // is checked.
  page->UpdateControls();
  ASSERT_TRUE(sheet->FindWindow(IDC_CREATE)->IsEnabled());
  page->OnCreateBootDevice();
  ASSERT_EQ(prompter.questions.size(), 1u);
  // Title and version in the question come from the packed pivoda.ini.
  EXPECT_NE(prompter.questions[0].find("from 'Image: Pivoda / version: 6.1 ?"), std::string::npos)
      << prompter.questions[0];
  ASSERT_TRUE(page->Running());

  // While it runs: the other pages are locked and the sheet stays open.
  ASSERT_TRUE(PumpUntil([&] { return !sheet->Duplicate()->Drives()->IsEnabled() || !page->Running(); }));
  // Close gives false when the window vetoes it, so the sheet and the page pointers remain valid
  // for the checks that follow.
  EXPECT_FALSE(sheet->Close());
  EXPECT_TRUE(prompter.Saw("A build process is still running"));
  EXPECT_FALSE(sheet->FindWindow(wxID_OK)->IsEnabled());

  ASSERT_TRUE(PumpUntil([&] { return page->Completed() == 1; }));
  EXPECT_TRUE(prompter.Saw("Device created '")) << prompter.All();
  EXPECT_GT(page->MaxPercentShown(), 0);
  // Only the first 8 MiB are compared, since the image is smaller than the drive. Digests keep a
  // failure message short where the raw bytes would fill the log.
  EXPECT_EQ(imager_test::Md5Hex(loop.Head(image.size())), imager_test::Md5Hex(image));
  ASSERT_TRUE(PumpUntil([&] { return sheet->Export()->Drives()->IsEnabled(); }));
  EXPECT_TRUE(sheet->FindWindow(wxID_OK)->IsEnabled());

  // Idle again: the sheet closes and takes the written-out image with it.
  const std::string writtenOut = page->Logic().WrittenOutImage();
  EXPECT_TRUE(sheet->Close());
  PumpUntil([] { return true; });
  EXPECT_NE(access(writtenOut.c_str(), F_OK), 0);
}

// A round trip: a drive is exported, the zip is unpacked, and the lite dialog writes the unpacked
// image to another drive. The manifest's size and MD5 tie the stages together, so the last drive
// must equal the first.
TEST_F(ImagerWindows, ExportThenLiteWritesTheUnpackedImage) {
  // The data fills the whole drive, so the size and MD5 of the export can be compared directly
  // with those of this string.
  const std::string data = imager_test::ImageData(kLoopSize, 5);
  LoopDevice source(temp.path, "source.img", kLoopSize, data);
  LoopDevice target(temp.path, "target.img", kLoopSize);
  LoopDevice small(temp.path, "small.img", 16ULL << 20);
  ASSERT_FALSE(source.node.empty());
  ASSERT_FALSE(target.node.empty());
  ASSERT_FALSE(small.node.empty());
  Admit({&source, &target, &small});
  // PivodaImagerLite lies beside the program, so the zip carries it.
  ASSERT_EQ(imager_test::RunShell(std::string("cp '") + IMAGER_LITE_PROGRAM + "' '" + options.programFolder +
                                  "/PivodaImagerLite'"),
            0);
  mkdir((temp / "out").c_str(), 0700);

  auto* sheet = new CPSPivodaImager(nullptr, options);
  sheet->Show();
  CPPExportGzip* page = sheet->Export();
  sheet->GetBookCtrl()->SetSelection(2);
  page->SetExportDir(wxString::FromUTF8(temp / "out"));
  ASSERT_TRUE(Select(sheet, page->Drives(), source.node));
  page->UpdateControls();
  page->OnExportDevice();
  ASSERT_TRUE(page->Running());
  ASSERT_TRUE(PumpUntil([&] { return page->Completed() == 1; }));
  EXPECT_TRUE(prompter.Saw("Zip file '" + temp / "out/pivoda.zip' created in ")) << prompter.All();
  sheet->Close();
  PumpUntil([] { return true; });

  ExportManifest manifest;
  ASSERT_TRUE(ReadExportManifest(temp / "out/pivoda.mf", &manifest));
  EXPECT_EQ(manifest.originalSize, kLoopSize);
  EXPECT_EQ(manifest.md5sum, imager_test::Md5Hex(data));
  // The image here is a plain copy: the MD5 of the file itself is the one the manifest gives for
  // the original.
  EXPECT_EQ(manifest.compressedSize, 0u);
  EXPECT_EQ(imager_test::Md5Hex(imager_test::ReadFile(temp / "out/pivoda")), manifest.md5sum);

  // Unpack the zip into a folder of its own: the lite program, the image and
  // the manifest side by side.
  mkdir((temp / "unpacked").c_str(), 0700);
  int error = 0;
  zip_t* archive = zip_open((temp / "out/pivoda.zip").c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  std::set<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    // The entry's size from the archive's directory sets the buffer, so a single read must deliver
    // all of it; a short read fails the test.
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st), 0);
    std::string bytes(st.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(zip_fread(file, bytes.data(), st.size), static_cast<zip_int64_t>(st.size));
    zip_fclose(file);
    names.insert(st.name);
    imager_test::WriteFile(temp / ("unpacked/" + std::string(st.name)), bytes);
  }
  zip_close(archive);
  // Comparing whole sets catches an extra entry as well as a missing one, whatever their order in
  // the archive.
  EXPECT_EQ(names, (std::set<std::string>{"pivoda", "pivoda.mf", "PivodaImagerLite"}));

  // The lite dialog takes its image and manifest from the program folder, so it is pointed at the
  // unpacked files before it is created.
  options.programFolder = temp / "unpacked";
  auto* lite = new CPivodaImagerLiteDlg(nullptr, options);
  ASSERT_TRUE(lite->Init());
  lite->Show();
  SaveScreenshot(lite, "pivodaimagerlite");
  // A drive smaller than the manifest's size is refused before the question.
  ASSERT_TRUE(Select(lite, lite->Drives(), small.node));
  lite->UpdateControls();
  // The count is taken first because the export's question is already recorded. An unchanged count
  // shows that the refusal, 48 MiB against 16 MiB, came without a question.
  const size_t questions = prompter.questions.size();
  lite->OnCreateBootDevice();
  EXPECT_FALSE(lite->Running());
  EXPECT_EQ(prompter.questions.size(), questions);
  EXPECT_TRUE(prompter.Saw("Source image (" + temp / "unpacked/pivoda) is larger than destination device"))
      << prompter.All();

  // The target is exactly as large as the image, so this also covers the limit: equal sizes are
  // accepted.
  ASSERT_TRUE(Select(lite, lite->Drives(), target.node));
  lite->UpdateControls();
  lite->OnCreateBootDevice();
  ASSERT_TRUE(lite->Running());
  ASSERT_TRUE(PumpUntil([&] { return lite->Completed() == 1; }));
  EXPECT_TRUE(prompter.Saw("Device created '")) << prompter.All();
  EXPECT_EQ(imager_test::Md5Hex(target.Head(manifest.originalSize)), manifest.md5sum);
  lite->Close();
  PumpUntil([] { return true; });
}

// Runs the same duplication twice, first to the end on both drives, then with one destination
// cancelled, to show that a cancel stops only its own copy.
TEST_F(ImagerWindows, DuplicateWritesTwoDrivesAtOnceAndReportsACancelledOne) {
  const std::string data = imager_test::ImageData(kLoopSize, 9);
  LoopDevice source(temp.path, "source.img", kLoopSize, data);
  LoopDevice first(temp.path, "first.img", kLoopSize);
  LoopDevice second(temp.path, "second.img", kLoopSize);
  ASSERT_FALSE(source.node.empty() || first.node.empty() || second.node.empty());
  Admit({&source, &first, &second});

  auto* sheet = new CPSPivodaImager(nullptr, options);
  sheet->Show();
  sheet->GetBookCtrl()->SetSelection(1);
  CPPDuplicate* page = sheet->Duplicate();
  ASSERT_TRUE(Select(sheet, page->Drives(), source.node));
  // The destinations depend on the chosen source. Of the three admitted drives the source is left
  // out, which gives the two expected here.
  page->FillDestinations();
  ASSERT_EQ(page->Destinations()->GetCount(), 2u);
  for (unsigned i = 0; i < 2; ++i) page->Destinations()->Check(i);
  page->UpdateControls();
  ASSERT_TRUE(sheet->FindWindow(IDC_DUPLICATE)->IsEnabled());

  page->OnDuplicateDevice();
  ASSERT_TRUE(page->Running());
  ASSERT_TRUE(PumpUntil([&] { return page->Results().size() == 2; }));
  for (const OperationResult& result : page->Results())
    EXPECT_EQ(result.outcome, OperationOutcome::Done) << result.errorText;
  EXPECT_FALSE(page->Running());
  EXPECT_EQ(imager_test::Md5Hex(imager_test::ReadFile(first.file)), imager_test::Md5Hex(data));
  EXPECT_EQ(imager_test::Md5Hex(imager_test::ReadFile(second.file)), imager_test::Md5Hex(data));

  // Again, with the second destination cancelled.
  imager_test::RunShell("dd if=/dev/zero of=" + second.node + " bs=1M count=1 conv=fsync status=none");
  // The Duplicate button must be back before the page can be used for another run.
  ASSERT_TRUE(PumpUntil([&] { return sheet->FindWindow(IDC_DUPLICATE)->IsShown(); }));
  ASSERT_TRUE(Select(sheet, page->Drives(), source.node));
  page->FillDestinations();
  for (unsigned i = 0; i < 2; ++i) page->Destinations()->Check(i);
  page->OnDuplicateDevice();
  ASSERT_TRUE(page->Running());
  // The index is the destination's place in this run, counted from 0. The same index gives the
  // device name for the expected message below.
  page->Logic().Cancel(1);
  ASSERT_TRUE(PumpUntil([&] { return page->Results().size() == 2; }));
  std::vector<std::string> texts;
  // The two copies may end in either order, so the texts are collected and searched instead of
  // being compared by position.
  for (const OperationResult& result : page->Results()) texts.push_back(result.messages.at(0).text);
  const std::string cancelledName = page->Logic().At(1).drive.devicePath;
  EXPECT_TRUE(
      std::count(texts.begin(), texts.end(), "Device duplication to '" + cancelledName + "' has been cancelled") == 1)
      << prompter.All();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
    return text.rfind("Device duplicated in ", 0) == 0;
  })) << prompter.All();
  sheet->Close();
  PumpUntil([] { return true; });
}

}  // namespace

namespace {

// No listing is requested after the disk appears: the new entry can reach the three pages only
// through the device watch.
TEST_F(ImagerWindows, PluggingADriveRefreshesTheThreeDriveLists) {
  options.watchDevices = true;
  const std::string file = temp / "plugged.img";
  imager_test::WriteFile(file, "");
  // Gives the empty file a length of 16 MiB without writing data. It has to exist and be admitted
  // before the sheet is created, although the loop device is attached to it only later.
  ASSERT_EQ(truncate(file.c_str(), 16 << 20), 0);
  Admit(std::vector<std::string>{file});
  auto* sheet = new CPSPivodaImager(nullptr, options);
  sheet->Show();
  // The first list must be complete before it is counted. The count serves as a base because the
  // machine may have other drives that are listed.
  ASSERT_TRUE(Relist(sheet));
  const unsigned before = sheet->BuildMaster()->Drives()->GetCount();
  // The kernel reports the new loop disk; the sheet lists it on every page.
  LoopDevice loop(temp.path, "plugged.img", 16ULL << 20);
  ASSERT_FALSE(loop.node.empty());
  EXPECT_TRUE(PumpUntil([&] {
    return sheet->BuildMaster()->Drives()->GetCount() == before + 1 &&
           sheet->Duplicate()->Drives()->GetCount() == before + 1 &&
           sheet->Export()->Drives()->GetCount() == before + 1;
  }));
  sheet->Close();
  PumpUntil([] { return true; });
}

}  // namespace

namespace {

TEST_F(ImagerWindows, CancelledExportSaysSoAndLeavesNoFiles) {
  LoopDevice source(temp.path, "source.img", 16ULL << 20, imager_test::ImageData(1u << 20, 4));
  ASSERT_FALSE(source.node.empty());
  Admit({&source});
  mkdir((temp / "out").c_str(), 0700);
  auto* sheet = new CPSPivodaImager(nullptr, options);
  sheet->Show();
  CPPExportGzip* page = sheet->Export();
  page->SetExportDir(wxString::FromUTF8(temp / "out"));
  ASSERT_TRUE(Select(sheet, page->Drives(), source.node));
  page->UpdateControls();
  page->OnExportDevice();
  ASSERT_TRUE(page->Running());
  // Asks for confirmation, which the prompter gives at once, so the cancel is requested before
  // this returns.
  page->OnCancelOperation();
  EXPECT_EQ(prompter.questions.back(), "Are you sure you want to cancel disk duplication ?");
  // A cancelled export counts as completed too, so the same counter ends the wait.
  ASSERT_TRUE(PumpUntil([&] { return page->Completed() == 1; }));
  EXPECT_TRUE(prompter.Saw("Device export '")) << prompter.All();
  EXPECT_NE(prompter.All().find("has been cancelled"), std::string::npos) << prompter.All();
  EXPECT_FALSE(prompter.Saw("Zip file"));
  for (const char* name : {"pivoda", "pivoda.mf", "pivoda.zip"})
    EXPECT_NE(access((temp / ("out/" + std::string(name))).c_str(), F_OK), 0) << name;
  sheet->Close();
  PumpUntil([] { return true; });
}

}  // namespace

namespace {

// A listing that hangs (a disk that never answers) until its window stops
// it; the test's safety net ends it after a minute.
struct HangingLister {
  // Guards the thread id. The two flags are atomic because the GUI thread polls them without the
  // lock.
  std::mutex mutex;
  // The _any kind is needed: only it has waits that take a stop token.
  std::condition_variable_any changed;
  std::atomic<bool> started{false};
  std::atomic<bool> sawStop{false};
  std::thread::id thread;
  DriveListFunction Function() {
    return [this](std::vector<CDriveInfo>*, std::stop_token stop) {
      std::unique_lock<std::mutex> lock(mutex);
      thread = std::this_thread::get_id();
      started = true;
      // The condition is always false, so a notification cannot end the wait; only a stop request
      // or the minute running out can. The flag set next tells the two apart.
      changed.wait_for(lock, stop, std::chrono::minutes(1), [] { return false; });
      sawStop = stop.stop_requested();
      return false;
    };
  }
};

// The drives are listed off the GUI thread: while a listing hangs the window
// answers, and Quit closes it without waiting for the listing to end.
TEST_F(ImagerWindows, ListsOffTheGuiThreadAndQuitsWhileAListingHangs) {
  HangingLister hanging, liteHanging;
  // Declared after the listers, so it is destroyed before them: when an assertion leaves the test
  // early, the windows and their workers go while the listers still exist.
  WindowsGoFirst windowsGoFirst;
  options.lister = hanging.Function();
  auto* sheet = new CPSPivodaImager(nullptr, options);
  sheet->Show();
  ASSERT_TRUE(PumpUntil([&] { return hanging.started.load(); }));
  {
    // The hanging listing does not keep this lock, as its wait releases the mutex. The id was
    // stored before the started flag was set.
    std::lock_guard<std::mutex> lock(hanging.mutex);
    EXPECT_NE(hanging.thread, std::this_thread::get_id());
  }
  sheet->GetBookCtrl()->SetSelection(1);
  PumpUntil([] { return true; });
  EXPECT_EQ(sheet->GetBookCtrl()->GetSelection(), 1);
  EXPECT_TRUE(sheet->FindWindow(wxID_OK)->IsEnabled());
  // Shows that the listing still hung while the page was changed, so the window did answer during
  // it.
  EXPECT_FALSE(hanging.sawStop.load());
  EXPECT_TRUE(sheet->Close());
  ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
  // Had the window merely waited for the minute to pass, no stop would have been recorded and the
  // flag would be false.
  EXPECT_TRUE(hanging.sawStop.load()) << "the sheet waited for the listing to end on its own";

  options.lister = liteHanging.Function();
  auto* lite = new CPivodaImagerLiteDlg(nullptr, options);
  ASSERT_TRUE(lite->Init());
  lite->Show();
  ASSERT_TRUE(PumpUntil([&] { return liteHanging.started.load(); }));
  {
    std::lock_guard<std::mutex> lock(liteHanging.mutex);
    EXPECT_NE(liteHanging.thread, std::this_thread::get_id());
  }
  EXPECT_TRUE(lite->FindWindow(wxID_OK)->IsEnabled());
  lite->Close();
  ASSERT_TRUE(PumpUntil([] { return wxTopLevelWindows.empty(); }));
  EXPECT_TRUE(liteHanging.sawStop.load()) << "the dialog waited for the listing to end on its own";
}

// A burst of device changes while a listing runs costs one more listing, and
// the three pages get its list.
TEST_F(ImagerWindows, ABurstOfDeviceChangesCostsOneMoreListing) {
  std::mutex mutex;
  std::condition_variable_any changed;
  bool release = false;
  std::atomic<int> calls{0};
  options.lister = [&](std::vector<CDriveInfo>* list, std::stop_token stop) {
    // fetch_add gives the old value, so only the first call sees 0 and waits; later ones return
    // their list at once. The stop token lets a window that closes early end the wait too.
    if (calls.fetch_add(1) == 0) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, stop, [&] { return release; });
    }
    CDriveInfo drive;
    drive.driveNumber = 4;
    drive.driveIndex = 132;
    drive.size = 8000000000ULL;
    list->assign(1, drive);
    return true;
  };
  WindowsGoFirst windowsGoFirst;
  auto* sheet = new CPSPivodaImager(nullptr, options);
  sheet->Show();
  ASSERT_TRUE(PumpUntil([&] { return calls.load() == 1; }));
  unsigned last = 0;
  // All 100 requests arrive while the first listing is held, and from a thread other than the
  // GUI's. The join makes the last serial readable here without a lock.
  std::thread burst([&] {
    for (int i = 0; i < 100; ++i) last = sheet->RequestDriveListing();
  });
  burst.join();
  {
    // Set under the mutex, so the change cannot fall between the lister's check of the condition
    // and its sleep and leave the notification unheard.
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(PumpUntil([&] { return sheet->DriveListCovers(last); }));
  // One call for the listing at start-up and one for the whole burst: 2, not 101.
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(sheet->DriveListings(), 2u);
  for (COperationPage* page :
       {static_cast<COperationPage*>(sheet->BuildMaster()), static_cast<COperationPage*>(sheet->Duplicate()),
        static_cast<COperationPage*>(sheet->Export())}) {
    ASSERT_EQ(page->Drives()->GetCount(), 1u);
    // The made-up drive as the pages show it: idx is its drive number 4, not its index 132, and
    // the 8000000000 bytes read 7.8GB.
    EXPECT_EQ(page->Drives()->GetString(0), "<NO_LABEL> [7.8GB]{idx:4} (<NO_PARTITION>)");
  }
  sheet->Close();
  PumpUntil([] { return wxTopLevelWindows.empty(); });
}

// Another drive that is plugged in and out while a duplication runs (each
// time a device change and a new listing) changes nothing of the drives the
// workers write.
TEST_F(ImagerWindows, DuplicateKeepsItsDrivesWhileAnotherDriveComesAndGoes) {
  const std::string data = imager_test::ImageData(kLoopSize, 11);
  LoopDevice source(temp.path, "source.img", kLoopSize, data);
  LoopDevice first(temp.path, "first.img", kLoopSize);
  LoopDevice second(temp.path, "second.img", kLoopSize);
  ASSERT_FALSE(source.node.empty() || first.node.empty() || second.node.empty());
  const std::string unrelated = temp / "unrelated.img";
  imager_test::WriteFile(unrelated, "");
  ASSERT_EQ(truncate(unrelated.c_str(), 16 << 20), 0);
  // All four files are admitted before the sheet exists, so the variable need not change while
  // listing workers may read it.
  Admit({source.file, first.file, second.file, unrelated});
  options.watchDevices = true;

  auto* sheet = new CPSPivodaImager(nullptr, options);
  sheet->Show();
  sheet->GetBookCtrl()->SetSelection(1);
  CPPDuplicate* page = sheet->Duplicate();
  ASSERT_TRUE(Select(sheet, page->Drives(), source.node));
  page->FillDestinations();
  ASSERT_EQ(page->Destinations()->GetCount(), 2u);
  for (unsigned i = 0; i < 2; ++i) page->Destinations()->Check(i);
  page->UpdateControls();
  const unsigned listingsBefore = sheet->DriveListings();

  page->OnDuplicateDevice();
  ASSERT_TRUE(page->Running());
  std::atomic<bool> done{false};
  std::atomic<int> cycles{0};
  // Each round keeps the disk attached for 150 ms and away for 150 ms. The flag is checked only
  // between rounds, so a disk that was attached is detached again before the thread ends. An empty
  // node means that attaching failed and there is nothing to detach.
  std::thread plugging([&] {
    while (!done.load()) {
      const std::string node = imager_test::AttachLoop(unrelated);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (!node.empty()) imager_test::DetachLoop(node, unrelated);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      cycles.fetch_add(1);
    }
  });
  // The result is kept and asserted only after the join: leaving the test with the thread still
  // joinable would terminate the whole program.
  const bool ended = PumpUntil([&] { return page->Results().size() == 2; });
  done = true;
  plugging.join();
  ASSERT_TRUE(ended);
  // These two checks make sure the disturbance took place: the disk went through at least one
  // round, and a listing was made while the copies ran.
  EXPECT_GT(cycles.load(), 0);
  EXPECT_GT(sheet->DriveListings(), listingsBefore) << "no device change was listed during the duplication";
  for (const OperationResult& result : page->Results())
    EXPECT_EQ(result.outcome, OperationOutcome::Done) << result.errorText << "\n" << prompter.All();
  EXPECT_EQ(imager_test::Md5Hex(imager_test::ReadFile(first.file)), imager_test::Md5Hex(data));
  EXPECT_EQ(imager_test::Md5Hex(imager_test::ReadFile(second.file)), imager_test::Md5Hex(data));
  sheet->Close();
  PumpUntil([] { return wxTopLevelWindows.empty(); });
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
