// Drive discovery without devices: the classification of fixture snapshots,
// the mount and swap readers, the test switch, the drive list texts and the
// uevent reader; and on this machine, that no system disk is ever offered.
#include "imager/drivediscovery.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "imager/blockdevices.h"
#include "imager/devicechange.h"

namespace HARBIX_TEST_FILE {

namespace {

// Baseline for the USB cases: a removable USB stick with one unmounted partition and no holders,
// which must classify as eligible. Tests copy it and change as little as they can, so a different
// verdict comes from that change. If the baseline itself broke a rule, the verdicts expected below
// would shift.
BlockDiskSnapshot UsbStick() {
  BlockDiskSnapshot disk;
  disk.name = "sdb";
  disk.node = "/dev/sdb";
  disk.major = 8;
  disk.minor = 16;
  disk.sizeBytes = 8004304896ULL;
  disk.removable = true;
  disk.bus = "usb";
  disk.driver = "usb-storage";
  disk.vendor = "SanDisk";
  disk.model = "Cruzer Blade";
  disk.serial = "4C530000";
  disk.diskseq = 17;
  BlockPartitionSnapshot part;
  part.name = "sdb1";
  part.node = "/dev/sdb1";
  part.number = 1;
  part.major = 8;
  part.minor = 17;
  part.fsType = "vfat";
  part.label = "STICK";
  disk.partitions.push_back(part);
  return disk;
}

// One row of the table: a snapshot, the mount points passed as the imager's own, and the verdict
// the two must give together.
struct ClassifyCase {
  const char* name;
  BlockDiskSnapshot disk;
  std::set<std::string> imagerMounts;
  DriveVerdict expected;
};

std::vector<ClassifyCase> Cases() {
  std::vector<ClassifyCase> cases;
  cases.push_back({"usb stick", UsbStick(), {}, DriveVerdict::Eligible});

  BlockDiskSnapshot system;
  system.name = "vda";
  system.node = "/dev/vda";
  system.sizeBytes = 1ULL << 38;
  system.bus = "virtio";
  system.mountPoints = {"/"};
  // A virtio disk is not USB either, so expecting SystemDisk also fixes the order of the checks:
  // holding / is reported ahead of the wrong bus.
  cases.push_back({"disk holding /", system, {}, DriveVerdict::SystemDisk});

  // Even a removable USB disk that holds the running system is refused.
  BlockDiskSnapshot usbSystem = UsbStick();
  usbSystem.partitions[0].mountPoints = {"/"};
  // Naming / among the imager's own mounts must not lift the refusal.
  cases.push_back({"usb disk holding /", usbSystem, {"/"}, DriveVerdict::SystemDisk});

  BlockDiskSnapshot foreign = UsbStick();
  foreign.partitions[0].mountPoints = {"/media/user/STICK"};
  cases.push_back({"foreign mount", foreign, {}, DriveVerdict::ForeignMount});
  // Same snapshot as the row before; the set of own mounts alone turns ForeignMount into Eligible.
  cases.push_back({"imager's own mount", foreign, {"/media/user/STICK"}, DriveVerdict::Eligible});

  BlockDiskSnapshot swap = UsbStick();
  // [SWAP] is a marker in the mount point list, the same one AttachMounts must write for active
  // swap, so swap is refused like a mount the imager did not make.
  swap.partitions[0].mountPoints = {"[SWAP]"};
  cases.push_back({"active swap", swap, {}, DriveVerdict::ForeignMount});

  BlockDiskSnapshot lvm = UsbStick();
  lvm.partitions[0].holders = {"dm-0"};
  cases.push_back({"LVM member partition", lvm, {}, DriveVerdict::Held});

  BlockDiskSnapshot md = UsbStick();
  // A holder on the whole disk counts as much as one on a partition, which the row before covers.
  md.holders = {"md127"};
  cases.push_back({"MD member disk", md, {}, DriveVerdict::Held});

  BlockDiskSnapshot loop;
  loop.name = "loop3";
  loop.node = "/dev/loop3";
  loop.major = 7;
  loop.minor = 3;
  // Neither bus nor removable flag is set for the loop device, yet its admitted copy below must be
  // eligible: admission takes the place of the USB and removable checks.
  loop.isLoop = true;
  loop.sizeBytes = 256ULL << 20;
  cases.push_back({"loop not admitted", loop, {}, DriveVerdict::LoopNotAdmitted});
  BlockDiskSnapshot admitted = loop;
  admitted.loopAdmitted = true;
  cases.push_back({"loop admitted", admitted, {}, DriveVerdict::Eligible});
  BlockDiskSnapshot heldLoop = admitted;
  heldLoop.holders = {"dm-1"};
  cases.push_back({"admitted loop held by dm", heldLoop, {}, DriveVerdict::Held});

  BlockDiskSnapshot readOnly = UsbStick();
  readOnly.readOnly = true;
  cases.push_back({"read-only card", readOnly, {}, DriveVerdict::ReadOnly});

  BlockDiskSnapshot empty = UsbStick();
  // Bus and removable flag stay as on the stick, so the missing size has to give NoMedium.
  empty.sizeBytes = 0;
  empty.partitions.clear();
  cases.push_back({"card reader without medium", empty, {}, DriveVerdict::NoMedium});

  BlockDiskSnapshot fixed = UsbStick();
  fixed.removable = false;
  cases.push_back({"fixed USB disk", fixed, {}, DriveVerdict::NotRemovable});

  BlockDiskSnapshot sd = UsbStick();
  sd.bus = "mmc";
  cases.push_back({"SD slot", sd, {}, DriveVerdict::NotUsb});
  return cases;
}

TEST(DriveClassify, FixtureSnapshots) {
  for (const ClassifyCase& c : Cases()) {
    DriveClassification result = ClassifyDrive(c.disk, c.imagerMounts);
    // Compared as int so that a failure prints plain numbers beside the classifier's own reason.
    // The next check ties eligible() to the same verdict.
    EXPECT_EQ(static_cast<int>(result.verdict), static_cast<int>(c.expected)) << c.name << ": " << result.reason;
    EXPECT_EQ(result.eligible(), c.expected == DriveVerdict::Eligible) << c.name;
  }
}

TEST(DriveClassify, NamesAndEnumerators) {
  BlockDiskSnapshot disk = UsbStick();
  // The model carries an escape byte and a trailing newline. The escape must come out as '?', so
  // it cannot act on a terminal, while the newline leaves no mark: the expected text has a single
  // '?'.
  disk.model = std::string("Evil\x1b[2JName\n");
  EXPECT_EQ(FriendlyName(disk), "SanDisk Evil?[2JName USB Device");
  EXPECT_EQ(EnumeratorName(disk), "USBSTOR");
  disk.driver = "uas";
  EXPECT_EQ(EnumeratorName(disk), "UASPSTOR");
  // The driver is still uas here, so SD shows that the mmc bus decides before the driver does.
  disk.bus = "mmc";
  EXPECT_EQ(EnumeratorName(disk), "SD");
  EXPECT_TRUE(IsCardReader(disk));
}

TEST(DriveDiscovery, ReadsMountInfoAndSwaps) {
  // The second line has two optional fields, shared:5 and master:1, before the lone dash and the
  // first line has none, so the parser must find the dash instead of counting fields. The kernel
  // writes a space in a path as the octal escape 040. The third line must yield no entry.
  const std::string text =
      "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "90 27 0:52 / /tmp/my\\040stick rw,nosuid shared:5 master:1 - fuseblk /dev/sdb1 rw,user_id=0\n"
      "garbage line\n";
  std::vector<MountEntry> mounts = ParseMountInfo(text);
  ASSERT_EQ(mounts.size(), 2u);
  EXPECT_EQ(mounts[0].major, 254u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[1].mountPoint, "/tmp/my stick");
  EXPECT_EQ(mounts[1].fsType, "fuseblk");
  EXPECT_EQ(mounts[1].source, "/dev/sdb1");

  // The header line must not count as a swap device.
  std::vector<std::string> swaps = ParseSwaps("Filename\tType\tSize\tUsed\tPriority\n/dev/sdb2 partition 1000 0 -2\n");
  ASSERT_EQ(swaps.size(), 1u);

  BlockDiskSnapshot disk = UsbStick();
  // The copy gets its own name, node, number and minor, so that the swap entry for /dev/sdb2
  // matches this partition and not the first.
  BlockPartitionSnapshot second = disk.partitions[0];
  second.name = "sdb2";
  second.node = "/dev/sdb2";
  second.number = 2;
  second.minor = 18;
  disk.partitions.push_back(second);
  // The FUSE mount carries device number 0:52, not the 8:17 of sdb1, so its source /dev/sdb1 has
  // to tie it to the partition. The root mount on 254:0 belongs to neither partition and must not
  // show up.
  AttachMounts(&disk, mounts, swaps);
  EXPECT_EQ(disk.partitions[0].mountPoints, std::vector<std::string>{"/tmp/my stick"});
  EXPECT_EQ(disk.partitions[1].mountPoints, std::vector<std::string>{"[SWAP]"});
  // The first partition's mount is excused as the imager's own; the swap on the second still
  // refuses the whole disk.
  EXPECT_FALSE(ClassifyDrive(disk, {"/tmp/my stick"}).eligible());
}

TEST(DriveDiscovery, TestSwitchAdmitsOnlyLoopDevices) {
  // Spaces around an entry are dropped. Refused are a disk that is no loop device, a loop name
  // without a number, one with a letter after the number, and a relative path.
  AdmittedLoops loops = ParseAdmittedLoops(" /dev/loop3,/dev/sda,/dev/loop12 ,/dev/loop,/dev/loop1x,../dev/loop4");
  EXPECT_EQ(loops.nodes, (std::set<std::string>{"/dev/loop3", "/dev/loop12"}));
  // /dev/sda is no regular file: it names no backing file either.
  EXPECT_TRUE(loops.backingFiles.empty());
  // getenv returns null for an unset variable, so null must admit nothing.
  EXPECT_TRUE(ParseAdmittedLoops(nullptr).empty());
  EXPECT_TRUE(loops.Admits("/dev/loop3", ""));
  // The second argument is a backing file: a node name passed there must not match the list of
  // admitted nodes.
  EXPECT_FALSE(loops.Admits("/dev/loop4", "/dev/loop3"));
}

TEST(DriveDiscovery, TestSwitchAdmitsLoopsByTheirBackingFiles) {
  // The process id keeps parallel runs apart. mkdir fails if the folder already exists, which ends
  // the test before it can use stale files.
  const std::string folder = testing::TempDir() + "admit-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string file = folder + "/stick.img";
  { std::ofstream(file) << "disk"; }
  ASSERT_EQ(symlink(file.c_str(), (folder + "/link.img").c_str()), 0);
  char resolved[PATH_MAX];
  // The temporary folder may itself lie behind a link, so the expected path is resolved too.
  ASSERT_NE(realpath(file.c_str(), resolved), nullptr);
  // Named by a link, a relative path, a missing file or a folder: only the
  // regular file itself is taken, by its resolved path.
  AdmittedLoops loops =
      ParseAdmittedLoops((folder + "/link.img,stick.img," + folder + "/missing.img," + folder).c_str());
  EXPECT_EQ(loops.backingFiles, std::set<std::string>{resolved});
  EXPECT_TRUE(loops.nodes.empty());
  EXPECT_TRUE(loops.Admits("/dev/loop9", resolved));
  EXPECT_FALSE(loops.Admits("/dev/loop9", folder + "/other.img"));
  EXPECT_FALSE(loops.Admits("/dev/loop9", ""));
  // A gathered loop device over it is admitted by that file, any node.
  BlockDiskSnapshot disk;
  disk.isLoop = true;
  disk.node = "/dev/loop42";
  disk.backingFile = resolved;
  // The size must not be 0, which would mean no medium.
  disk.sizeBytes = 1 << 20;
  disk.loopAdmitted = loops.Admits(disk.node, disk.backingFile);
  EXPECT_TRUE(ClassifyDrive(disk, {}).eligible());
  std::filesystem::remove_all(folder);
}

// A drive's identity: another medium, backing file, size or serial is another drive.
TEST(DriveDiscovery, DriveIdentityChangesWithMediumSizeAndSerial) {
  const BlockDiskSnapshot stick = UsbStick();
  const DriveIdentity id = DriveIdentity::Of(stick);
  BlockDiskSnapshot same = stick;
  same.partitions.clear();
  same.mountPoints = {"/media/x"};
  same.readOnly = true;
  EXPECT_TRUE(DriveIdentity::Of(same) == id) << "what a preparation or a mount changes keeps the drive";
  // Each pass starts from a fresh copy and changes one field, so the sequence number, the size,
  // the serial and the device number must each suffice to tell two drives apart.
  for (int i = 0; i < 4; ++i) {
    BlockDiskSnapshot other = stick;
    if (i == 0) other.diskseq = 99;
    if (i == 1) other.sizeBytes /= 2;
    if (i == 2) other.serial = "4C530001";
    if (i == 3) other.minor = 32;
    EXPECT_FALSE(DriveIdentity::Of(other) == id) << i;
  }
}

TEST(DriveDiscovery, DriveListTexts) {
  CDriveInfo drive;
  drive.driveNumber = 3;
  // 2048000000 / 10^9 is 2.048, shown as 2.0; divided by 2^30 it would show as 1.9. The expected
  // texts thus fix decimal gigabytes.
  drive.size = 2048000000ULL;
  EXPECT_EQ(FormatDriveListText(drive), "<NO_LABEL> [2.0GB]{idx:3} (<NO_PARTITION>)");
  CDriveLetter one;
  one.mountPoint = "/dev/sdb1";
  drive.letters.push_back(one);
  EXPECT_EQ(FormatDriveListText(drive), "<NO_LABEL> [2.0GB]{idx:3} (/dev/sdb1)");
  drive.letters[0].volumeLabel = "PIVODADRIVE";
  EXPECT_EQ(FormatDriveListText(drive), "PIVODADRIVE [2.0GB]{idx:3} (/dev/sdb1)");
  CDriveLetter two;
  two.mountPoint = "/dev/sdb2";
  drive.letters.push_back(two);
  // With two partitions the label of the first is no longer used, and each mount point is followed
  // by a space, including the last; the text for a single partition ends without one.
  EXPECT_EQ(FormatDriveListText(drive), "Several partitions [2.0GB]{idx:3} (/dev/sdb1) (/dev/sdb2) ");
}

TEST(DriveDiscovery, ThisMachineOffersNoSystemDiskNorLoop) {
  // A loop device admitted through the caller's environment could be listed and fail the check on
  // device paths below.
  unsetenv(kTestLoopDevicesVariable);
  GatherOptions options;
  options.probeFileSystems = false;
  for (const BlockDiskSnapshot& disk : GatherBlockDisks(options)) {
    // The root file system may sit on the bare disk or on one of its partitions, so both lists are
    // searched.
    bool holdsRoot = std::count(disk.mountPoints.begin(), disk.mountPoints.end(), "/") > 0;
    for (const auto& part : disk.partitions)
      holdsRoot = holdsRoot || std::count(part.mountPoints.begin(), part.mountPoints.end(), "/") > 0;
    if (holdsRoot) {
      EXPECT_EQ(static_cast<int>(ClassifyDrive(disk, {}).verdict), static_cast<int>(DriveVerdict::SystemDisk));
    }
  }
  CBlockDeviceDrives drives(testing::TempDir() + "/imager-mnt-unused");
  std::vector<CDriveInfo> list;
  ASSERT_TRUE(drives.GetUSBDevices(&list));
  for (const CDriveInfo& drive : list) EXPECT_EQ(drive.devicePath.find("/dev/loop"), std::string::npos);
  // Numbers that were never listed are refused, 0 above all.
  for (DWORD number : {0u, 1u, 26u}) {
    // A stick plugged into this machine may own one of these numbers. Skipping it keeps the test
    // from opening or preparing a real drive.
    if (std::any_of(list.begin(), list.end(), [&](const CDriveInfo& d) { return d.driveNumber == (int)number; }))
      continue;
    EXPECT_LT(drives.OpenPhysicalDrive(number, true), 0) << number;
    EXPECT_LT(drives.OpenPhysicalDrive(number, false), 0) << number;
    char letter = 0;
    bool reinsert = false;
    std::string error;
    // PrepareDisk takes the drive number plus 128: 129 is reported as drive 1 and 154 as drive 26.
    // Index 128 would be drive 0, which has a message of its own that names the index.
    EXPECT_FALSE(drives.PrepareDisk(128 + number, &letter, &reinsert, &error)) << number;
    EXPECT_EQ(error, number == 0 ? std::string("No drive with index 128")
                                 : "Drive " + std::to_string(number) + " is not a listed USB drive");
  }
}

TEST(DeviceChange, ReadsKernelMessagesOnly) {
  const char kernel[] =
      "change@/devices/virtual/block/loop3\0ACTION=change\0DEVPATH=/devices/virtual/block/loop3\0"
      "SUBSYSTEM=block\0DEVNAME=loop3\0DEVTYPE=disk\0SEQNUM=4711";
  UeventMessage message;
  // The size leaves out the terminator the compiler adds, so the last field, SEQNUM, ends at the
  // buffer's end without a null byte, and the parser has to go by the length.
  ASSERT_TRUE(ParseUevent(kernel, sizeof kernel - 1, &message));
  EXPECT_EQ(message.action, "change");
  EXPECT_EQ(message.subsystem, "block");
  EXPECT_EQ(message.devName, "loop3");
  EXPECT_EQ(message.devType, "disk");
  // udev's daemon sends messages that start with its own name instead of the kernel's action@path
  // header, and those must be refused.
  const char daemon[] = "libudev\0\xfe\xed\xca\xfe";
  EXPECT_FALSE(ParseUevent(daemon, sizeof daemon - 1, &message));
  EXPECT_FALSE(ParseUevent("no header", 9, &message));
}

// The listing worker: a burst of requests while a listing runs folds into
// one more listing, and a stop reaches a job that is still running.
TEST(DeviceChange, BurstOfRequestsFoldsIntoOneMoreRun) {
  std::mutex mutex;
  std::condition_variable changed;
  bool firstStarted = false, releaseFirst = false;
  std::atomic<int> runs{0};
  CCoalescingWorker worker([&](std::stop_token) {
    std::unique_lock<std::mutex> lock(mutex);
    // fetch_add returns the count before this run, so just the first run blocks. Its wait gives
    // the mutex up, which lets the test set releaseFirst.
    if (runs.fetch_add(1) == 0) {
      firstStarted = true;
      changed.notify_all();
      changed.wait(lock, [&] { return releaseFirst; });
    }
  });
  worker.Request();
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The burst must arrive while the first run is blocked. Sent earlier, the requests could fold
    // into that first run and the count would stay at 1.
    changed.wait(lock, [&] { return firstStarted; });
  }
  for (int i = 0; i < 100; ++i) worker.Request();
  {
    std::lock_guard<std::mutex> lock(mutex);
    releaseFirst = true;
  }
  changed.notify_all();
  // Polls for at most 3000 * 10 ms = 30 s, so a missing second run fails the test instead of
  // hanging it.
  for (int i = 0; i < 3000 && runs.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  worker.Stop();
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(worker.Runs(), 2u);
}

TEST(DeviceChange, StopReachesARunningJob) {
  std::atomic<bool> started{false}, sawStop{false};
  CCoalescingWorker worker([&](std::stop_token stop) {
    started = true;
    // A job that would run on and on, but heeds its token.
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is never true and nobody notifies, so a stop request is the way out of this
    // wait. It needs condition_variable_any, since the plain condition_variable has no wait that
    // takes a stop token.
    never.wait(lock, stop, [] { return false; });
    sawStop = stop.stop_requested();
  });
  worker.Request();
  // Stop must meet a job that is running, not a request still waiting to be picked up.
  for (int i = 0; i < 3000 && !started.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(started.load());
  worker.Stop();
  // Read straight after Stop, so Stop must not return before the job has ended.
  EXPECT_TRUE(sawStop.load());
  worker.Request();  // after Stop: nothing runs, nothing breaks
  EXPECT_EQ(worker.Runs(), 1u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
