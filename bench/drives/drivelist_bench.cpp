// drivelist_bench [--rounds N] [--old-rounds N] [--flush NODE]...
// Times the imagers' drive listing (CBlockDeviceDrives::GetUSBDevices: every
// disk gathered from sysfs and udev and classified, then only the offered
// ones read) and, in the same run, a libblkid probe of every disk of the
// machine (GatherBlockDisks with the file systems, as listings did before).
// --flush NODE drops the cached blocks of NODE before every pass, so a slow
// disk is read from the disk each time, as a failing one would be.
// Loop devices are offered as the PIVODA_TEST_LOOP_DEVICES switch says.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imager/blockdevices.h"
#include "imager/drivediscovery.h"

namespace {

void Flush(const std::vector<std::string>& nodes) {
  for (const std::string& node : nodes) {
    int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ioctl(fd, BLKFLSBUF, 0);
    close(fd);
  }
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5, oldRounds = 1;
  std::vector<std::string> flush;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      rounds = atoi(argv[++i]);
    else if (strcmp(argv[i], "--old-rounds") == 0 && i + 1 < argc)
      oldRounds = atoi(argv[++i]);
    else if (strcmp(argv[i], "--flush") == 0 && i + 1 < argc)
      flush.push_back(argv[++i]);
    else {
      fprintf(stderr, "usage: %s [--rounds N] [--old-rounds N] [--flush NODE]...\n", argv[0]);
      return 2;
    }
  }
  if (rounds < 1 || oldRounds < 1) return 2;

  // Nothing is prepared or mounted: the folder is never made.
  CBlockDeviceDrives drives((std::filesystem::temp_directory_path() / "drivelist-bench-unused").string());
  std::vector<double> listing;
  size_t offered = 0;
  for (int r = 0; r < rounds; ++r) {
    Flush(flush);
    std::vector<CDriveInfo> list;
    const auto start = std::chrono::steady_clock::now();
    if (!drives.GetUSBDevices(&list)) {
      fprintf(stderr, "the drive list cannot be had\n");
      return 1;
    }
    listing.push_back(Seconds(start));
    offered = list.size();
  }

  GatherOptions every;
  every.admittedLoops = ParseAdmittedLoops(getenv(kTestLoopDevicesVariable));
  every.probeFileSystems = true;
  std::vector<double> probing;
  size_t disks = 0;
  for (int r = 0; r < oldRounds; ++r) {
    Flush(flush);
    const auto start = std::chrono::steady_clock::now();
    disks = GatherBlockDisks(every).size();
    probing.push_back(Seconds(start));
  }

  const double ours = Median(listing), old = Median(probing);
  printf("disks on this machine: %zu, offered: %zu\n", disks, offered);
  printf("listing (classify, then read what is offered): median %8.4f s  max %8.4f s  (%d rounds)\n", ours,
         *std::max_element(listing.begin(), listing.end()), rounds);
  printf("libblkid probe of every disk (the old way):     median %8.4f s  max %8.4f s  (%d rounds)\n", old,
         *std::max_element(probing.begin(), probing.end()), oldRounds);
  printf("ratio old way / listing: %.0f\n", ours > 0 ? old / ours : 0.0);
  return 0;
}
