// Drive discovery in three steps: gather what the system says about every
// block disk (sysfs, libudev, /proc/self/mountinfo, /proc/swaps) into plain
// snapshots, classify each snapshot with a pure function, and only then read
// the file systems (libblkid) of the disks that may be offered. Gathering and
// classifying never read a disk, so a slow or failing disk that is never
// offered (a fixed disk, a USB hard disk spinning up) costs a listing nothing.
// Only removable USB disks (and the loop devices a test names) are eligible;
// the disk holding the running system, a disk with a mounted partition the
// imager did not make, and a disk held by LVM, MD or device-mapper never are.
#pragma once

#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The test-only switch: a comma-separated list of loop devices admitted as
// USB drives, each named by its node ("/dev/loop3") or by the absolute path
// of its backing file ("/tmp/disks/stick.img", a regular file that exists;
// whatever loop device it is attached to is admitted, and no other). Without
// it loop devices are never listed. Tests name their own backing files: a
// node that another program detaches and attaches again is then never taken
// for theirs.
constexpr const char* kTestLoopDevicesVariable = "PIVODA_TEST_LOOP_DEVICES";

struct AdmittedLoops {
  std::set<std::string> nodes;
  std::set<std::string> backingFiles;  // resolved paths
  bool Admits(const std::string& node, const std::string& backingFile) const;
  bool empty() const { return nodes.empty() && backingFiles.empty(); }
};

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
  std::string backingFile;    // of a loop device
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
// The loop devices the switch's value admits; items that are neither a loop
// node nor the absolute path of an existing regular file are ignored.
AdmittedLoops ParseAdmittedLoops(const char* value);

struct GatherOptions {
  AdmittedLoops admittedLoops;
  // Also reads the file systems of every gathered disk (libblkid): this
  // reads each disk. A listing leaves it off and probes only what it offers.
  bool probeFileSystems = false;
};

// Reads every block disk of the machine from sysfs and udev (nothing is
// written, nothing opened for writing, and no disk is read unless the
// options ask for the file systems).
std::vector<BlockDiskSnapshot> GatherBlockDisks(const GatherOptions& options);
// Gathers one disk by its kernel name; false when it is gone.
bool GatherBlockDisk(const std::string& name, const GatherOptions& options, BlockDiskSnapshot* disk);
// Reads the file system type and label of the disk and of its partitions.
// With a stop token that can be stopped, each probe runs on a thread of its
// own: when stop is requested the call returns false at once and the probe,
// which may hang in the kernel on a failing disk, is left to end alone.
bool ProbeFileSystems(BlockDiskSnapshot* disk, std::stop_token stop = {});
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

// What names one drive for as long as it stays plugged in: a new medium,
// another backing file, another size or another serial is another drive.
struct DriveIdentity {
  std::string name, node, serial;
  unsigned major = 0, minor = 0;
  ULONGLONG diskseq = 0, sizeBytes = 0;
  static DriveIdentity Of(const BlockDiskSnapshot& disk);
  bool operator==(const DriveIdentity&) const = default;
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
