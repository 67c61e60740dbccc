// The drive layer on real block devices: loop devices over sparse files that
// each test creates and detaches, admitted by the test switch through their
// backing files. Never any other disk of the machine, and never a loop device
// the test did not make. Needs root, /dev/loop-control, /dev/fuse and the
// ntfs-3g tools; skipped otherwise. The slow and hanging disks are loop
// devices over the slowdisk stand-in (a FUSE file system).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "imager/blockdevices.h"
#include "imager/devicechange.h"
#include "imager/diskengine.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using imager_test::Capture;
using imager_test::LoopDevice;
using imager_test::TempFolder;

std::string MissingPrerequisite() {
  if (geteuid() != 0) return "needs root";
  if (access("/dev/loop-control", F_OK) != 0) return "needs /dev/loop-control";
  if (access("/dev/fuse", F_OK) != 0) return "needs /dev/fuse";
  for (const char* tool : {"losetup", "mkntfs", "ntfs-3g", "ntfsinfo", "blkid", "sfdisk"})
    if (imager_test::RunShell(std::string("command -v ") + tool + " >/dev/null 2>&1 || test -x /sbin/" + tool +
                              " || test -x /usr/sbin/" + tool) != 0)
      return std::string("needs ") + tool;
  return "";
}

class BlockDevice : public testing::Test {
 protected:
  void SetUp() override {
    std::string missing = MissingPrerequisite();
    if (!missing.empty()) GTEST_SKIP() << "block device tests skipped: " << missing;
  }
  void TearDown() override { unsetenv(kTestLoopDevicesVariable); }

  // Admits the loop devices over these backing files (or these nodes).
  static void Admit(const std::vector<std::string>& items) {
    setenv(kTestLoopDevicesVariable, imager_test::AdmitFiles(items).c_str(), 1);
  }
  static const CDriveInfo* Find(const std::vector<CDriveInfo>& list, const std::string& node) {
    for (const CDriveInfo& drive : list)
      if (drive.devicePath == node) return &drive;
    return nullptr;
  }
  // Lists the drives; `drive` the one on `node`. False when it is not listed.
  static bool Listed(CBlockDeviceDrives* drives, const std::string& node, CDriveInfo* drive) {
    std::vector<CDriveInfo> list;
    if (!drives->GetUSBDevices(&list) || !Find(list, node)) return false;
    *drive = *Find(list, node);
    return true;
  }
  static bool IsMounted(const std::string& mountPoint) {
    return imager_test::ReadFile("/proc/self/mountinfo").find(" " + mountPoint + " ") != std::string::npos;
  }

  // The prepared layout, judged by the system's own tools.
  static void ExpectPreparedLayout(const std::string& node) {
    std::string dump = Capture("sfdisk --dump " + node + " 2>&1");
    EXPECT_NE(dump.find("label: dos"), std::string::npos) << dump;
    EXPECT_NE(dump.find("start=          63"), std::string::npos) << dump;
    EXPECT_NE(dump.find("type=e"), std::string::npos) << dump;
    EXPECT_EQ(dump.find(node + "2"), std::string::npos) << dump;
    EXPECT_EQ(dump.find(node + "p2"), std::string::npos) << dump;
    const std::string part = node + "p1";
    std::string blkid = Capture("blkid -p -o export " + part + " 2>&1");
    EXPECT_NE(blkid.find("TYPE=ntfs"), std::string::npos) << blkid;
    EXPECT_NE(blkid.find("LABEL=PIVODADRIVE"), std::string::npos) << blkid;
    std::string info = Capture("ntfsinfo -m " + part + " 2>&1");
    EXPECT_NE(info.find("Cluster Size: 4096"), std::string::npos) << info;
    EXPECT_EQ(imager_test::RunShell("ntfsfix --no-action " + part + " >/dev/null 2>&1"), 0);
  }

  // Prepares the listed drive, checks it is mounted in a private folder, then
  // releases the mount (as the writer does) and checks the layout.
  static void PrepareAndCheck(CBlockDeviceDrives* drives, const CDriveInfo& drive, const std::string& node) {
    char letter = 0;
    bool reinsert = false;
    std::string error;
    ASSERT_TRUE(drives->PrepareDisk(drive.driveIndex, &letter, &reinsert, &error)) << error;
    EXPECT_FALSE(reinsert);
    std::string mountPoint;
    ASSERT_TRUE(drives->MountPointOfLetter(letter, &mountPoint));
    EXPECT_TRUE(IsMounted(mountPoint)) << mountPoint;
    struct stat st {};
    ASSERT_EQ(stat(mountPoint.c_str(), &st), 0);
    int fd = drives->OpenPhysicalDrive(static_cast<DWORD>(drive.driveNumber), true);
    ASSERT_GE(fd, 0) << "the writer's open releases the imager's own mount";
    close(fd);
    EXPECT_FALSE(IsMounted(mountPoint));
    ExpectPreparedLayout(node);
  }
};

TEST_F(BlockDevice, ListsOnlyAdmittedLoopsWithTheirSize) {
  TempFolder temp;
  LoopDevice loop(temp.path, "disk.img");
  ASSERT_FALSE(loop.node.empty());
  CBlockDeviceDrives drives(temp / "mnt");
  std::vector<CDriveInfo> list;
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  EXPECT_EQ(Find(list, loop.node), nullptr) << "a loop device is listed only when the switch names it";

  // By its node, as a person names it...
  Admit({loop.node});
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  ASSERT_NE(Find(list, loop.node), nullptr);
  // ...or by its backing file, as the tests do.
  Admit({loop.file});
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  const CDriveInfo* drive = Find(list, loop.node);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->size, 256ULL << 20);
  EXPECT_EQ(drive->isUSB, 1u);
  EXPECT_EQ(drive->driveIndex, static_cast<DWORD>(drive->driveNumber) + 128);
  EXPECT_GE(drive->driveNumber, 1);
  EXPECT_EQ(FormatDriveListText(*drive),
            "<NO_LABEL> [0.3GB]{idx:" + std::to_string(drive->driveNumber) + "} (<NO_PARTITION>)");
  const int number = drive->driveNumber;
  // The same device keeps its number.
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  ASSERT_NE(Find(list, loop.node), nullptr);
  EXPECT_EQ(Find(list, loop.node)->driveNumber, number);
  int fd = drives.OpenPhysicalDrive(static_cast<DWORD>(number), false);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);

  // Withdrawn from the switch: no longer listed, and its number is refused.
  unsetenv(kTestLoopDevicesVariable);
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  EXPECT_EQ(Find(list, loop.node), nullptr);
  EXPECT_LT(drives.OpenPhysicalDrive(static_cast<DWORD>(number), true), 0);
}

TEST_F(BlockDevice, PreparesThenWritesAndReadsBackTheWholeDisk) {
  TempFolder temp;
  LoopDevice loop(temp.path, "disk.img");
  ASSERT_FALSE(loop.node.empty());
  Admit({loop.file});
  CBlockDeviceDrives drives(temp / "mnt");
  std::vector<CDriveInfo> list;
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  const CDriveInfo* drive = Find(list, loop.node);
  ASSERT_NE(drive, nullptr);
  const CDriveInfo picked = *drive;
  PrepareAndCheck(&drives, picked, loop.node);

  // The prepared drive is listed with its file system.
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  ASSERT_NE(Find(list, loop.node), nullptr);
  EXPECT_NE(FormatDriveListText(*Find(list, loop.node)).find("PIVODADRIVE"), std::string::npos);

  // A raw image over the whole disk: prepared again by the engine, written,
  // read back past the page cache, ejected.
  // 256 blocks of 1 MiB, each marked with its number.
  const std::string block = imager_test::ImageData(1u << 20, 7);
  std::string image;
  image.reserve(256u << 20);
  for (int i = 0; i < 256; ++i) image += std::to_string(i) + block.substr(0, block.size() - std::to_string(i).size());
  imager_test::WriteFile(temp / "pivoda.img", image);
  CDiskEngine engine(nullptr, nullptr, nullptr, nullptr, nullptr, &drives);
  std::atomic<bool> cancel{false};
  bool reinsert = false;
  ASSERT_TRUE(engine.CreateDisk(" ", picked.driveIndex, FALSE, temp / "pivoda.img", FALSE, TRUE, &cancel, &reinsert))
      << engine.ErrorText();
  EXPECT_FALSE(reinsert);
  const std::string digest = imager_test::Md5Hex(image);
  EXPECT_EQ(engine.WriteControlSum().digest.Text(), digest);
  EXPECT_EQ(engine.CheckControlSum().digest.Text(), digest);
  EXPECT_EQ(engine.CheckControlSum().bytes, image.size());
  engine.CloseHandles();
  EXPECT_EQ(imager_test::Md5Hex(imager_test::ReadFile(loop.file)), digest);
  // The loop device stays attached to its file after the eject.
  EXPECT_TRUE(imager_test::LoopBackedBy(loop.node, loop.file));
}

TEST_F(BlockDevice, PreparesBlankErasedAndPartitionedDisks) {
  TempFolder temp;
  LoopDevice loop(temp.path, "disk.img");
  ASSERT_FALSE(loop.node.empty());
  Admit({loop.file});
  CBlockDeviceDrives drives(temp / "mnt");
  CDriveInfo drive;

  // Blank: no partition table at all.
  ASSERT_TRUE(Listed(&drives, loop.node, &drive));
  PrepareAndCheck(&drives, drive, loop.node);

  // Just erased: start and end zeroed.
  {
    int fd = open(loop.node.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string zero(2176 * 512, '\0');
    ASSERT_EQ(pwrite(fd, zero.data(), zero.size(), 0), static_cast<ssize_t>(zero.size()));
    ASSERT_EQ(pwrite(fd, zero.data(), 128 * 512, (256 << 20) - 128 * 512), 128 * 512);
    fsync(fd);
    close(fd);
  }
  ASSERT_TRUE(Listed(&drives, loop.node, &drive));
  PrepareAndCheck(&drives, drive, loop.node);

  // An older table with two partitions that the kernel knows.
  ASSERT_EQ(imager_test::RunShell("printf 'size=64MiB, type=83\\nsize=64MiB, type=7\\n' | sfdisk -q " + loop.node +
                                  " >/dev/null 2>&1; partx -a " + loop.node + " >/dev/null 2>&1; true"),
            0);
  ASSERT_TRUE(Listed(&drives, loop.node, &drive));
  PrepareAndCheck(&drives, drive, loop.node);
  EXPECT_NE(access((loop.node + "p1").c_str(), F_OK), -1);
  EXPECT_EQ(access(("/sys/class/block/" + loop.name() + "p2").c_str(), F_OK), -1);
}

TEST_F(BlockDevice, RefusesADiskMountedByAnotherProgram) {
  TempFolder temp;
  LoopDevice loop(temp.path, "disk.img");
  ASSERT_FALSE(loop.node.empty());
  Admit({loop.file});
  CBlockDeviceDrives drives(temp / "mnt");
  std::vector<CDriveInfo> list;
  CDriveInfo picked;
  ASSERT_TRUE(Listed(&drives, loop.node, &picked));

  // Someone else mounts the whole disk after it was listed.
  ASSERT_EQ(imager_test::RunShell("mkntfs -F -Q -L FOREIGN " + loop.node + " >/dev/null 2>&1"), 0);
  const std::string foreign = temp / "foreign";
  ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
  ASSERT_EQ(imager_test::RunShell("ntfs-3g " + loop.node + " " + foreign), 0);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), 0); }
  } unmount{foreign};

  // Refused when the writer opens it and when it would be prepared...
  EXPECT_LT(drives.OpenPhysicalDrive(static_cast<DWORD>(picked.driveNumber), true), 0);
  char letter = 0;
  bool reinsert = false;
  std::string error;
  EXPECT_FALSE(drives.PrepareDisk(picked.driveIndex, &letter, &reinsert, &error));
  EXPECT_NE(error.find("mounted on"), std::string::npos) << error;
  // ...and no longer listed, its number refused.
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  EXPECT_EQ(Find(list, loop.node), nullptr);
  EXPECT_LT(drives.OpenPhysicalDrive(static_cast<DWORD>(picked.driveNumber), false), 0);
  // Nothing was written: the foreign file system is intact.
  umount2(foreign.c_str(), 0);
  EXPECT_NE(Capture("blkid -p -o export " + loop.node).find("LABEL=FOREIGN"), std::string::npos);
}

TEST_F(BlockDevice, TwoDrivesPreparedAtOnceShareNoState) {
  TempFolder temp;
  LoopDevice first(temp.path, "first.img");
  LoopDevice second(temp.path, "second.img", 192ULL << 20);
  ASSERT_FALSE(first.node.empty());
  ASSERT_FALSE(second.node.empty());
  Admit({first.file, second.file});
  CBlockDeviceDrives drives(temp / "mnt");
  std::vector<CDriveInfo> list;
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  ASSERT_NE(Find(list, first.node), nullptr);
  ASSERT_NE(Find(list, second.node), nullptr);
  const CDriveInfo a = *Find(list, first.node), b = *Find(list, second.node);
  struct Result {
    bool ok = false;
    char letter = 0;
    bool reinsert = true;
    std::string error;
  } ra, rb;
  std::thread ta([&] { ra.ok = drives.PrepareDisk(a.driveIndex, &ra.letter, &ra.reinsert, &ra.error); });
  std::thread tb([&] { rb.ok = drives.PrepareDisk(b.driveIndex, &rb.letter, &rb.reinsert, &rb.error); });
  ta.join();
  tb.join();
  ASSERT_TRUE(ra.ok) << ra.error;
  ASSERT_TRUE(rb.ok) << rb.error;
  EXPECT_NE(ra.letter, rb.letter);
  std::string ma, mb;
  ASSERT_TRUE(drives.MountPointOfLetter(ra.letter, &ma));
  ASSERT_TRUE(drives.MountPointOfLetter(rb.letter, &mb));
  EXPECT_NE(ma, mb);
  // Each drive got its own geometry: the partitions run to each disk's end.
  for (const auto& [drive, node, size] :
       {std::tuple{a, first.node, 256ULL << 20}, std::tuple{b, second.node, 192ULL << 20}}) {
    int fd = drives.OpenPhysicalDrive(static_cast<DWORD>(drive.driveNumber), true);
    ASSERT_GE(fd, 0);
    close(fd);
    ExpectPreparedLayout(node);
    std::string dump = Capture("sfdisk --dump " + node);
    EXPECT_NE(dump.find(std::to_string(size / 512 - 63)), std::string::npos) << dump;
  }
}

TEST_F(BlockDevice, DeviceChangesArriveFromTheKernel) {
  CDeviceChangeMonitor monitor;
  std::string error;
  ASSERT_TRUE(monitor.Start(&error)) << error;
  // Other programs' devices change too: only the test's own loop device counts.
  std::mutex mutex;
  std::set<std::string> names;
  monitor.Subscribe([&](const UeventMessage& message) {
    std::lock_guard<std::mutex> lock(mutex);
    if (message.subsystem == "block") names.insert(message.devName);
  });
  TempFolder temp;
  LoopDevice loop(temp.path, "disk.img", 16ULL << 20);
  ASSERT_FALSE(loop.node.empty());
  auto seen = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return names.count(loop.name()) != 0;
  };
  for (int i = 0; i < 200 && !seen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(seen());
  EXPECT_GT(monitor.ChangeCount(), 0u);
  monitor.Stop();
}

// A listing decides from sysfs and udev what it may offer and reads only the
// disks it offers: a slow disk that is never offered (here a loop device the
// switch does not name, and every disk of the machine) costs it nothing.
TEST_F(BlockDevice, ListingReadsOnlyTheDisksItOffers) {
  TempFolder temp;
  LoopDevice offered(temp.path, "offered.img", 16ULL << 20);
  LoopDevice other(temp.path, "other.img", 16ULL << 20);
  ASSERT_FALSE(offered.node.empty() || other.node.empty());
  Admit({offered.file});
  CBlockDeviceDrives drives(temp / "mnt");
  std::vector<std::string> probed;
  drives.SetFileSystemProbe([&](BlockDiskSnapshot* disk, std::stop_token stop) {
    probed.push_back(disk->node);
    return ProbeFileSystems(disk, stop);
  });
  std::vector<CDriveInfo> list;
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  EXPECT_NE(Find(list, offered.node), nullptr);
  EXPECT_EQ(Find(list, other.node), nullptr);
  EXPECT_EQ(probed, std::vector<std::string>{offered.node}) << "a listing read a disk it does not offer";

  // Offered too, the other disk is read for its file systems.
  probed.clear();
  Admit({offered.file, other.file});
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  EXPECT_NE(Find(list, other.node), nullptr);
  EXPECT_EQ(std::set<std::string>(probed.begin(), probed.end()), (std::set<std::string>{offered.node, other.node}));
}

// A listing that is stopped while an offered disk hangs in its probe ends
// without waiting for the probe; the probe ends alone once the disk answers.
TEST_F(BlockDevice, StoppedListingDoesNotWaitForAHangingDisk) {
  TempFolder temp;
  imager_test::SlowDisk slow(temp / "slow", 16, 0, true);
  ASSERT_TRUE(slow.mounted) << "the slowdisk stand-in did not mount";
  const std::string node = imager_test::AttachLoop(slow.file);
  ASSERT_FALSE(node.empty());
  struct Detach {
    std::string node, file;
    ~Detach() { imager_test::DetachLoop(node, file); }
  } detach{node, slow.file};
  Admit({slow.file});
  CBlockDeviceDrives drives(temp / "mnt");
  std::promise<bool> listed;
  std::future<bool> result = listed.get_future();
  std::jthread lister([&](std::stop_token stop) {
    std::vector<CDriveInfo> list;
    listed.set_value(drives.GetUSBDevices(&list, stop));
  });
  // The probe hangs on the held disk.
  for (int i = 0; i < 3000 && slow.Begun() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GT(slow.Begun(), 0u);
  lister.request_stop();
  const bool ended = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  unsigned long long begun = 0, finished = 0;
  slow.Reads(&begun, &finished);
  EXPECT_TRUE(ended) << "the stopped listing waited for the hanging disk";
  EXPECT_LT(finished, begun) << "the disk answered before the listing ended";
  slow.Release();
  lister.join();
  if (ended) {
    EXPECT_FALSE(result.get()) << "a stopped listing is dropped";
  }
}

// A drive keeps its number while it stays plugged in, whether it is offered
// meanwhile or not, and a number whose drive left is not handed to the next
// drive: drives that come and go never redirect a number a worker holds.
TEST_F(BlockDevice, DrivesKeepTheirNumbersWhileOthersComeAndGo) {
  TempFolder temp;
  LoopDevice a(temp.path, "a.img", 16ULL << 20);
  LoopDevice b(temp.path, "b.img", 16ULL << 20);
  ASSERT_FALSE(a.node.empty() || b.node.empty());
  imager_test::WriteFile(temp / "c.img", "");
  ASSERT_EQ(truncate((temp / "c.img").c_str(), 16 << 20), 0);
  imager_test::WriteFile(temp / "d.img", "");
  ASSERT_EQ(truncate((temp / "d.img").c_str(), 16 << 20), 0);
  Admit({a.file, b.file, temp / "c.img", temp / "d.img"});
  CBlockDeviceDrives drives(temp / "mnt");
  CDriveInfo da, db;
  ASSERT_TRUE(Listed(&drives, a.node, &da));
  ASSERT_TRUE(Listed(&drives, b.node, &db));
  const std::set<int> first = {da.driveNumber, db.driveNumber};

  // b is not offered for a while (read-only) while c comes: c gets a number
  // of its own, and b gets its number back.
  ASSERT_EQ(imager_test::RunShell("blockdev --setro " + b.node), 0);
  std::vector<CDriveInfo> list;
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  EXPECT_EQ(Find(list, b.node), nullptr);
  EXPECT_LT(drives.OpenPhysicalDrive(static_cast<DWORD>(db.driveNumber), true), 0);
  LoopDevice c(temp.path, "c.img", 16ULL << 20);
  ASSERT_FALSE(c.node.empty());
  CDriveInfo dc;
  ASSERT_TRUE(Listed(&drives, c.node, &dc));
  EXPECT_EQ(first.count(dc.driveNumber), 0u) << dc.driveNumber;
  ASSERT_EQ(imager_test::RunShell("blockdev --setrw " + b.node), 0);
  CDriveInfo again;
  ASSERT_TRUE(Listed(&drives, b.node, &again));
  EXPECT_EQ(again.driveNumber, db.driveNumber);
  ASSERT_TRUE(Listed(&drives, a.node, &again));
  EXPECT_EQ(again.driveNumber, da.driveNumber);

  // a leaves: its number is refused, and d, plugged in after, does not get it.
  const DWORD goneNumber = static_cast<DWORD>(da.driveNumber);
  imager_test::DetachLoop(a.node, a.file);
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  EXPECT_EQ(Find(list, a.node), nullptr);
  EXPECT_LT(drives.OpenPhysicalDrive(goneNumber, false), 0);
  LoopDevice d(temp.path, "d.img", 16ULL << 20);
  ASSERT_FALSE(d.node.empty());
  CDriveInfo dd;
  ASSERT_TRUE(Listed(&drives, d.node, &dd));
  EXPECT_NE(static_cast<DWORD>(dd.driveNumber), goneNumber);
  EXPECT_NE(dd.driveNumber, db.driveNumber);
  EXPECT_NE(dd.driveNumber, dc.driveNumber);
  EXPECT_LT(drives.OpenPhysicalDrive(goneNumber, false), 0);
  // The others are still theirs.
  for (const auto& [loop, number] : {std::pair{&b, db.driveNumber}, std::pair{&c, dc.driveNumber}}) {
    ASSERT_TRUE(Listed(&drives, loop->node, &again));
    EXPECT_EQ(again.driveNumber, number) << loop->node;
  }
}

// Drives prepared at the same time each end with a letter whose volume lies
// on that drive, also when one remounts while another mounts for the first
// time.
TEST_F(BlockDevice, DrivesPreparedAtOnceKeepTheirOwnLetters) {
  TempFolder temp;
  std::vector<std::unique_ptr<LoopDevice>> loops;
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    loops.push_back(std::make_unique<LoopDevice>(temp.path, "disk" + std::to_string(i) + ".img", 48ULL << 20));
    ASSERT_FALSE(loops.back()->node.empty());
    files.push_back(loops.back()->file);
  }
  Admit(files);
  CBlockDeviceDrives drives(temp / "mnt");
  for (int round = 0; round < 2; ++round) {
    std::vector<CDriveInfo> picked(loops.size());
    for (size_t i = 0; i < loops.size(); ++i) ASSERT_TRUE(Listed(&drives, loops[i]->node, &picked[i]));
    struct Result {
      bool ok = false;
      char letter = 0;
      bool reinsert = false;
      std::string error;
    };
    std::vector<Result> results(loops.size());
    {
      std::vector<std::jthread> threads;
      for (size_t i = 0; i < loops.size(); ++i)
        threads.emplace_back([&, i] {
          // Started a little apart, so that one drive's first mount falls
          // into another's remount.
          std::this_thread::sleep_for(std::chrono::milliseconds(150 * i));
          Result& r = results[i];
          r.ok = drives.PrepareDisk(picked[i].driveIndex, &r.letter, &r.reinsert, &r.error);
        });
    }
    for (size_t i = 0; i < loops.size(); ++i) {
      ASSERT_TRUE(results[i].ok) << results[i].error;
      int volume = drives.OpenVolume(results[i].letter, false);
      ASSERT_GE(volume, 0) << results[i].letter;
      DWORD number = 0;
      EXPECT_TRUE(drives.GetDeviceID(volume, &number));
      close(volume);
      EXPECT_EQ(number, static_cast<DWORD>(picked[i].driveNumber))
          << "round " << round << ": the letter " << results[i].letter << " of " << loops[i]->node
          << " lies on another drive";
    }
    // The writer's opens release the mounts before the next round.
    for (const CDriveInfo& drive : picked) {
      int fd = drives.OpenPhysicalDrive(static_cast<DWORD>(drive.driveNumber), true);
      EXPECT_GE(fd, 0);
      if (fd >= 0) close(fd);
    }
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
