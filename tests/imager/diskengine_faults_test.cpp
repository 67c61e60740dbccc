// The copy engine's read-back catches the faults of real media: a stick
// whose capacity is faked (the end of the image lands on its start), a
// medium that fails to read back what it took, writes that never reach the
// medium, and a byte changed on the device between the write and the
// read-back. Each medium is a loop device over a FUSE stand-in, written and
// read back through the block layer as a USB stick is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>
#include "testpaths.h"

#include <atomic>
#include <functional>
#include <memory>

#include "imager/diskengine.h"
#include "imager/imagerapp.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace imager_test;

// The faulty disk stand-in mounted in a folder of the test.
struct FaultyDisk {
  FaultyDisk(const std::string& folder, unsigned sizeMiB, unsigned realMiB) : mountPoint(folder) {
    mkdir(folder.c_str(), 0700);
    mounted = RunShell(std::string("'") + IMAGER_FAULTYDISK + "' " + std::to_string(sizeMiB) + " " +
                       std::to_string(realMiB) + " '" + folder + "'") == 0;
    file = folder + "/disk.img";
  }
  ~FaultyDisk() {
    if (mounted) umount2(mountPoint.c_str(), MNT_DETACH);
    rmdir(mountPoint.c_str());
  }
  // From now on reads touching [start, start + length) fail.
  void FailReads(unsigned long long start, unsigned long long length) const {
    int fd = open((mountPoint + "/fail").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string text = std::to_string(start) + " " + std::to_string(length) + "\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  }
  std::string mountPoint;
  std::string file;
  bool mounted = false;
};

struct Loop {
  explicit Loop(const std::string& backing) : file(backing), node(AttachLoop(backing)) {}
  ~Loop() {
    if (!node.empty()) DetachLoop(node, file);
  }
  std::string file;
  std::string node;
};

struct Seen {
  std::vector<std::string> ends;
  std::function<void()> onChecking;  // once, when the read-back starts
};

void OnProgress(void* user, const std::string& text, DiskProgress*) {
  auto* seen = static_cast<Seen*>(user);
  if (text.find("checking") != std::string::npos && seen->onChecking) {
    seen->onChecking();
    seen->onChecking = nullptr;
  }
}
void OnEnd(void* user, const std::string& text) { static_cast<Seen*>(user)->ends.push_back(text); }

class ImagerMediaFaults : public testing::Test {
 protected:
  void SetUp() override {
    MaxCopySize = kDefaultMaxCopySize;
    if (geteuid() != 0 || access("/dev/loop-control", F_OK) != 0 || access("/dev/fuse", F_OK) != 0)
      GTEST_SKIP() << "needs root, /dev/loop-control and /dev/fuse for loop devices over FUSE media";
  }

  // Writes `image` onto the loop device `node`; the engine's result.
  bool Write(const std::string& node, const std::string& image, Seen* seen) {
    WriteFile(tmp / "image.img", image);
    CFileBackedDrives drives;
    drives.AddDrive(5, node, 'Q');
    engine = std::make_unique<CDiskEngine>(nullptr, OnProgress, OnEnd, nullptr, seen, &drives);
    std::atomic<bool> cancel{false};
    bool reinsert = false;
    bool ok = engine->CreateDisk("Q", 133, FALSE, tmp / "image.img", FALSE, FALSE, &cancel, &reinsert);
    engine->CloseHandles();
    return ok;
  }

  void ExpectCaught(bool ok, const Seen& seen, const std::string& message) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(engine->ErrorText().rfind(message + " -- (", 0), 0u) << engine->ErrorText();
    ASSERT_FALSE(seen.ends.empty());
    EXPECT_EQ(seen.ends.back(), "Disk creation stopped on error");
  }

  TempFolder tmp;
  std::unique_ptr<CDiskEngine> engine;
};

TEST_F(ImagerMediaFaults, ASoundMediumTakesTheImage) {
  // The stand-in itself, without a fault: what the faults below are measured against.
  FaultyDisk disk(tmp / "faulty", 16, 16);
  ASSERT_TRUE(disk.mounted) << "the faultydisk stand-in did not mount";
  Loop loop(disk.file);
  if (loop.node.empty()) GTEST_SKIP() << "losetup could not make a loop device";
  Seen seen;
  const std::string image = ImageData(12 << 20, 30);
  ASSERT_TRUE(Write(loop.node, image, &seen)) << engine->ErrorText();
  EXPECT_EQ(engine->CheckControlSum().digest.Text(), Md5Hex(image));
  EXPECT_EQ(engine->WriteControlSum().digest.Text(), Md5Hex(image));
  EXPECT_EQ(seen.ends.back(), "Disk creation ended");
}

TEST_F(ImagerMediaFaults, FakedCapacityIsCaughtByTheReadBack) {
  // 16 MiB claimed, 8 MiB held: the last 4 MiB of a 12 MiB image overwrite its start.
  FaultyDisk disk(tmp / "faulty", 16, 8);
  ASSERT_TRUE(disk.mounted) << "the faultydisk stand-in did not mount";
  Loop loop(disk.file);
  if (loop.node.empty()) GTEST_SKIP() << "losetup could not make a loop device";
  Seen seen;
  ExpectCaught(Write(loop.node, ImageData(12 << 20, 31), &seen), seen,
               "The data read back from the destination differs from the data written");
  EXPECT_NE(engine->CheckControlSum().digest.Text(), engine->WriteControlSum().digest.Text());
}

TEST_F(ImagerMediaFaults, AReadErrorOfTheReadBackStopsTheCopy) {
  FaultyDisk disk(tmp / "faulty", 16, 16);
  ASSERT_TRUE(disk.mounted) << "the faultydisk stand-in did not mount";
  Loop loop(disk.file);
  if (loop.node.empty()) GTEST_SKIP() << "losetup could not make a loop device";
  Seen seen;
  // The medium took everything, then a sector in the middle no longer reads.
  seen.onChecking = [&] { disk.FailReads(5 << 20, 512); };
  ExpectCaught(Write(loop.node, ImageData(8 << 20, 32), &seen), seen, "Unable to read sectors on dest device");
}

TEST_F(ImagerMediaFaults, ATamperedSectorIsCaughtByTheReadBack) {
  FaultyDisk disk(tmp / "faulty", 16, 16);
  ASSERT_TRUE(disk.mounted) << "the faultydisk stand-in did not mount";
  Loop loop(disk.file);
  if (loop.node.empty()) GTEST_SKIP() << "losetup could not make a loop device";
  Seen seen;
  // One byte flipped on the medium, behind the engine's back.
  seen.onChecking = [&] {
    int fd = open(disk.file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char byte = 0;
    ASSERT_EQ(pread(fd, &byte, 1, 7 << 20), 1);
    byte = static_cast<char>(byte ^ 0x20);
    ASSERT_EQ(pwrite(fd, &byte, 1, 7 << 20), 1);
    close(fd);
  };
  ExpectCaught(Write(loop.node, ImageData(8 << 20, 33), &seen), seen,
               "The data read back from the destination differs from the data written");
}

TEST_F(ImagerMediaFaults, WritesThatNeverReachTheMediumAreCaught) {
  // The slow disk stand-in drops what is written and reads zeros.
  SlowDisk disk(tmp / "slow", 16, 0, false);
  ASSERT_TRUE(disk.mounted) << "the slowdisk stand-in did not mount";
  Loop loop(disk.file);
  if (loop.node.empty()) GTEST_SKIP() << "losetup could not make a loop device";
  Seen seen;
  ExpectCaught(Write(loop.node, ImageData(6 << 20, 34), &seen), seen,
               "The data read back from the destination differs from the data written");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
