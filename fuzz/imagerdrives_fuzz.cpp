// What drive discovery reads from the system as text: /proc/self/mountinfo,
// /proc/swaps and the test switch's list of admitted loop devices; the mount
// entries and swap areas are then attached to a USB disk with two partitions
// and the disk classified. The first byte picks the reader; the rest is the
// text.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "imager/drivediscovery.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<MountEntry> mounts;
  std::vector<std::string> swaps;
  switch (data[0] % 3) {
    case 0: mounts = ParseMountInfo(text); break;
    case 1: swaps = ParseSwaps(text); break;
    default: {
      const AdmittedLoops loops = ParseAdmittedLoops(text.c_str());
      (void)loops.Admits("/dev/loop3", "/tmp/disks/stick.img");
      return 0;
    }
  }

  BlockDiskSnapshot disk;
  disk.name = "sdb";
  disk.node = "/dev/sdb";
  disk.major = 8;
  disk.minor = 16;
  disk.sizeBytes = 8ull << 30;
  disk.removable = true;
  disk.bus = "usb";
  disk.driver = "usb-storage";
  disk.vendor = "Vendor";
  disk.model = "Stick";
  for (unsigned n = 1; n <= 2; ++n) {
    BlockPartitionSnapshot part;
    part.name = "sdb" + std::to_string(n);
    part.node = "/dev/" + part.name;
    part.number = n;
    part.major = 8;
    part.minor = 16 + n;
    part.sizeBytes = 1ull << 30;
    disk.partitions.push_back(part);
  }
  AttachMounts(&disk, mounts, swaps);
  (void)ClassifyDrive(disk, {"/tmp/pivoda/mnt/E"});
  (void)FriendlyName(disk);
  return 0;
}
