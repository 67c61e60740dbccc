// Drive discovery in three steps: gather what the system says about every
// block disk (sysfs, libudev, libblkid, /proc/self/mountinfo, /proc/swaps)
// into plain snapshots, then classify each snapshot with a pure function.
// Only removable USB disks (and the loop devices a test names) are eligible;
// the disk holding the running system, a disk with a mounted partition the
// imager did not make, and a disk held by LVM, MD or device-mapper never are.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The test-only switch: a comma-separated list of loop devices
// ("/dev/loop3,/dev/loop4") admitted as USB drives. Without it loop devices
// are never listed.
constexpr const char* kTestLoopDevicesVariable = "PIVODA_TEST_LOOP_DEVICES";

struct BlockPartitionSnapshot {
  std::string name;  // "sdb1", "loop3p1"
  std::string node;  // "/dev/sdb1"
  unsigned number = 0;
  unsigned major = 0, minor = 0;
  ULONGLONG startSector = 0;  // in 512-byte units, as sysfs gives it
  ULONGLONG sizeBytes = 0;
  std::string fsType, label;
  std::vector<std::string> mountPoints;  // "[SWAP]" for an active swap area
  std::vector<std::string> holders;
};

struct BlockDiskSnapshot {
  std::string name;  // "sdb"
  std::string node;  // "/dev/sdb"
  unsigned major = 0, minor = 0;
  ULONGLONG diskseq = 0;
  ULONGLONG sizeBytes = 0;
  unsigned logicalSectorSize = 512;
  bool removable = false;
  bool readOnly = false;
  bool isLoop = false;
  bool loopAdmitted = false;  // named by the test switch
  std::string bus;            // "usb", "mmc", "memstick", "virtio", ... or empty
  std::string driver;         // "usb-storage", "uas", ...
  std::string vendor, model, serial;
  std::string fsType, label;             // a file system on the whole disk
  std::vector<std::string> mountPoints;  // mounts of the whole disk
  std::vector<std::string> holders;      // dm-0, md127, ...
  std::vector<BlockPartitionSnapshot> partitions;
};

struct MountEntry {
  unsigned major = 0, minor = 0;
  std::string mountPoint;
  std::string fsType;
  std::string source;
};

// Parses /proc/self/mountinfo text (octal escapes such as \040 decoded).
std::vector<MountEntry> ParseMountInfo(const std::string& text);
// The device paths of active swap areas in /proc/swaps text.
std::vector<std::string> ParseSwaps(const std::string& text);
// The admitted loop device nodes named in the switch's value.
std::set<std::string> ParseAdmittedLoops(const char* value);

struct GatherOptions {
  std::set<std::string> admittedLoops;
  bool probeFileSystems = true;
};

// Reads every block disk of the machine (nothing is written, nothing opened
// for writing).
std::vector<BlockDiskSnapshot> GatherBlockDisks(const GatherOptions& options);
// Gathers one disk by its kernel name; false when it is gone.
bool GatherBlockDisk(const std::string& name, const GatherOptions& options, BlockDiskSnapshot* disk);
// Fills the mount points of a disk and its partitions from mount entries and
// swap areas (by device number, or by source path for FUSE mounts).
void AttachMounts(BlockDiskSnapshot* disk, const std::vector<MountEntry>& mounts,
                  const std::vector<std::string>& swaps);

enum class DriveVerdict {
  Eligible,
  LoopNotAdmitted,
  NotUsb,
  NotRemovable,
  NoMedium,
  ReadOnly,
  SystemDisk,
  ForeignMount,
  Held,
};

struct DriveClassification {
  DriveVerdict verdict = DriveVerdict::NotUsb;
  std::string reason;
  bool eligible() const { return verdict == DriveVerdict::Eligible; }
};

// The pure rule. `imagerMounts`: the mount points the imager made itself
// (a disk mounted only there stays eligible).
DriveClassification ClassifyDrive(const BlockDiskSnapshot& disk, const std::set<std::string>& imagerMounts);

// The device's enumerator in the names the drive records use: "USBSTOR",
// "UASPSTOR", "SD", ... or empty.
std::string EnumeratorName(const BlockDiskSnapshot& disk);
bool IsCardReader(const BlockDiskSnapshot& disk);
// "Vendor Model USB Device" with control characters replaced by '?'.
std::string FriendlyName(const BlockDiskSnapshot& disk);
