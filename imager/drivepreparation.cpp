#include "imager/drivepreparation.h"

#include <fcntl.h>
#include <libfdisk/libfdisk.h>
#include <linux/blkpg.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "imager/imagerlog.h"
#include "platform/winerror.h"

extern char** environ;

namespace {

using ull = unsigned long long;

void PreparationSleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t TickCount64() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string PreparationErrnoText(int err) { return FormatErrorText(Win32ErrorFromErrno(err)); }

// The program's path: PATH first, then the system folders where the
// formatting tools live.
std::string FindTool(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  std::string folders = std::string(path ? path : "") + ":/usr/local/sbin:/usr/sbin:/sbin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {
      std::string candidate = folder + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return "";
}

// The kernel's partition `number` of a disk, as sysfs lists it.
bool KernelPartition(const std::string& diskName, unsigned number, std::string* name, dev_t* device) {
  for (const std::string& candidate : {diskName + std::to_string(number), diskName + "p" + std::to_string(number)}) {
    const std::string dir = "/sys/class/block/" + diskName + "/" + candidate;
    FILE* file = fopen((dir + "/dev").c_str(), "r");
    if (!file) continue;
    unsigned major = 0, minor = 0;
    int got = fscanf(file, "%u:%u", &major, &minor);
    fclose(file);
    if (got != 2) continue;
    *name = candidate;
    *device = makedev(major, minor);
    return true;
  }
  return false;
}

}  // namespace

int RunTool(const std::vector<std::string>& args, std::string* output) {
  output->clear();
  const std::string program = args.empty() ? "" : FindTool(args[0]);
  if (program.empty()) {
    *output = args.empty() ? "no program" : args[0] + ": not found";
    return -1;
  }
  // The output goes to an anonymous file, not a pipe: a tool that leaves a
  // daemon behind (ntfs-3g) must not keep the caller waiting for its end.
  int out = memfd_create("tool-output", MFD_CLOEXEC);
  if (out < 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_adddup2(&actions, out, 2);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    close(out);
    *output = program + ": " + strerror(rc);
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  char buffer[4096];
  ssize_t n;
  off_t offset = 0;
  while ((n = pread(out, buffer, sizeof buffer, offset)) > 0 && output->size() < 65536) {
    output->append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  close(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long long WriteOneSector(int fd, ULONGLONG sectorSize, ULONGLONG startSector, const BYTE* buffer) {
  if (sectorSize >= 0x100000000ULL) {
    ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "write_sectors: nSectors x SectorSize is too big");
    return -1;
  }
  ssize_t n = pwrite(fd, buffer, static_cast<size_t>(sectorSize), static_cast<off_t>(startSector * sectorSize));
  if (n < 0 || static_cast<ULONGLONG>(n) != sectorSize) {
    if (n < 0)
      ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "write_sectors: Write error %s", PreparationErrnoText(errno).c_str());
    else
      ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "write_sectors:write error   Wrote: %d, Expected: %llu",
                static_cast<int>(n), (ull)sectorSize);
    ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "  StartSector: 0x%08llx, nSectors: 0x%llx, SectorSize: 0x%llx",
              (ull)startSector, 1ULL, (ull)sectorSize);
    return -1;
  }
  return n;
}

CDrivePreparation::CDrivePreparation(CBlockDeviceDrives* drives, DWORD driveIndex, BlockDiskSnapshot disk)
    : m_drives(drives), m_driveIndex(driveIndex), m_number(driveIndex - 128), m_disk(std::move(disk)) {}

void CDrivePreparation::SetError(const std::string& text) {
  m_errorText = text;
  ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "%s", text.c_str());
}

void CDrivePreparation::GetDrivePartitionData(std::string* fsType) {
  fsType->clear();
  for (const BlockPartitionSnapshot& part : m_disk.partitions)
    if (!part.fsType.empty()) {
      *fsType = part.fsType;
      break;
    }
  if (fsType->empty()) *fsType = m_disk.fsType;
  if (fsType->empty()) ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "No volume information for drive 0x%02x", m_driveIndex);
  m_selected = SelectedDrive();
  m_selected.diskSize = m_disk.sizeBytes;
  m_selected.sectorSize = m_disk.logicalSectorSize < 512 ? 512 : m_disk.logicalSectorSize;
  for (const BlockPartitionSnapshot& part : m_disk.partitions) {
    ULONGLONG start = part.startSector * 512 / m_selected.sectorSize;
    if (start < m_selected.firstPartitionSector) m_selected.firstPartitionSector = static_cast<DWORD>(start);
  }
  const ULONGLONG cylinders = m_selected.diskSize / (static_cast<ULONGLONG>(m_selected.sectorSize) *
                                                     m_selected.sectorsPerTrack * m_selected.tracksPerCylinder);
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Disk type: %s, Disk size: %llu bytes, Sector size: %d bytes",
            m_disk.removable || m_disk.isLoop ? "Removable" : "FIXED", (ull)m_selected.diskSize,
            static_cast<int>(m_selected.sectorSize));
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Cylinders: %lli, Tracks per cylinder: %d, Sectors per track: %d",
            static_cast<long long>(cylinders), static_cast<int>(m_selected.tracksPerCylinder),
            static_cast<int>(m_selected.sectorsPerTrack));
  for (const BlockPartitionSnapshot& part : m_disk.partitions)
    ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG,
              "Partition %u:\r\n  Type: %s\r\n  Size: %llu bytes\r\n  Start Sector: %llu", part.number,
              part.fsType.c_str(), (ull)part.sizeBytes, (ull)(part.startSector * 512 / m_selected.sectorSize));
}

int CDrivePreparation::PrepareDriveLetter(char* letter) {
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Delete volume mount point for driveIndex:'%u'...", m_driveIndex);
  std::string fsType;
  GetDrivePartitionData(&fsType);
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "fs_type:%s", fsType.c_str());
  *letter = m_drives->LetterOf(m_number);
  std::string error;
  if (!m_drives->ReleaseOwnMounts(m_number, &error)) SetError(error);
  if (*letter == 0) {
    ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "No drive letter was assigned.");
  } else {
    ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Will use '%c:' as volume mountpoint", *letter);
  }
  return 1;
}

int CDrivePreparation::GetPhysicalDriveHandle() {
  int fd = -1, err = 0;
  for (int attempt = 0; attempt < 150; ++attempt) {
    fd = open(m_disk.node.c_str(), O_RDWR | O_EXCL | O_CLOEXEC);
    if (fd >= 0) break;
    err = errno;
    if (err != EBUSY && err != EACCES && err != EAGAIN) break;
    if (attempt == 0)
      ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Waiting for access on %s [%s]...", m_disk.node.c_str(),
                m_disk.name.c_str());
    PreparationSleepMs(100);
  }
  if (fd < 0) {
    SetError(StrFormat("Could not lock access to %s: %s", m_disk.node.c_str(), PreparationErrnoText(err).c_str()));
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || major(st.st_rdev) != m_disk.major ||
      minor(st.st_rdev) != m_disk.minor) {
    close(fd);
    SetError(StrFormat("Could not lock access to %s: not the listed drive", m_disk.node.c_str()));
    return -1;
  }
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Opened %s for %s write access", m_disk.node.c_str(), "exclusive");
  return fd;
}

bool CDrivePreparation::DeletePartitions(int fd, bool* busy) {
  *busy = false;
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Deleting all partitions for DriveIndex:%u...", m_driveIndex);
  fdisk_context* cxt = fdisk_new_context();
  if (!cxt) {
    SetError("Could not delete partitions: no memory");
    return false;
  }
  fdisk_disable_dialogs(cxt, 1);
  bool ok = true;
  if (int rc = fdisk_assign_device_by_fd(cxt, fd, m_disk.node.c_str(), 0); rc != 0) {
    SetError(StrFormat("Could not delete partitions: 0x%08X (%s)", static_cast<unsigned>(-rc),
                       PreparationErrnoText(-rc).c_str()));
    fdisk_unref_context(cxt);
    return false;
  }
  if (fdisk_has_label(cxt)) {
    fdisk_table* table = nullptr;
    if (fdisk_get_partitions(cxt, &table) == 0 && table) {
      for (size_t i = 0; i < fdisk_table_get_nents(table); ++i) {
        fdisk_partition* pa = fdisk_table_get_partition(table, i);
        ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Partition %d (offset: %lld, size: %llu bytes)",
                  static_cast<int>(fdisk_partition_get_partno(pa)) + 1,
                  static_cast<long long>(fdisk_partition_get_start(pa) * m_selected.sectorSize),
                  (ull)(fdisk_partition_get_size(pa) * m_selected.sectorSize));
      }
      fdisk_unref_table(table);
    }
    int rc = fdisk_delete_all_partitions(cxt);
    if (rc == 0) rc = fdisk_write_disklabel(cxt);
    if (rc != 0) {
      SetError(StrFormat("Could not delete partitions: 0x%08X", static_cast<unsigned>(-rc)));
      ok = false;
    }
  }
  // A blank disk has nothing to delete: that is success.
  fdisk_deassign_device(cxt, 1);
  fdisk_unref_context(cxt);
  if (!ok) return false;

  // The kernel lets go of the old partitions.
  for (const BlockPartitionSnapshot& part : m_disk.partitions) {
    blkpg_partition entry{};
    entry.pno = static_cast<int>(part.number);
    blkpg_ioctl_arg arg{};
    arg.op = BLKPG_DEL_PARTITION;
    arg.datalen = sizeof entry;
    arg.data = &entry;
    if (ioctl(fd, BLKPG, &arg) != 0 && errno != ENXIO) {
      int err = errno;
      SetError(StrFormat("Could not delete partitions: 0x%08X (%s)", static_cast<unsigned>(err),
                         PreparationErrnoText(err).c_str()));
      *busy = err == EBUSY;
      return false;
    }
  }
  return true;
}

int CDrivePreparation::CreatePartition(int fd) {
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Creating partitions...");
  const ULONGLONG sectorSize = m_selected.sectorSize;
  const ULONGLONG start = m_selected.sectorsPerTrack;  // the first track
  if (m_selected.diskSize <= start * sectorSize) return 0;
  const ULONGLONG length = (m_selected.diskSize - start * sectorSize) / sectorSize;
  if (length == 0 || start + length > 0x100000000ULL) return 0;

  // Whatever an older layout left before the first track and in the last
  // sectors (a backup GPT) goes; the new table replaces the rest.
  std::vector<BYTE> zero(static_cast<size_t>(sectorSize), 0);
  const ULONGLONG total = m_selected.diskSize / sectorSize;
  for (ULONGLONG s = 0; s < start; ++s)
    if (WriteOneSector(fd, sectorSize, s, zero.data()) < 0) return 0;
  for (ULONGLONG s = total > 128 ? total - 128 : 0; s < total; ++s)
    if (WriteOneSector(fd, sectorSize, s, zero.data()) < 0) return 0;

  fdisk_context* cxt = fdisk_new_context();
  if (!cxt) return 0;
  fdisk_disable_dialogs(cxt, 1);
  int result = 0;
  fdisk_partition* pa = nullptr;
  do {
    if (fdisk_assign_device_by_fd(cxt, fd, m_disk.node.c_str(), 0) != 0) {
      ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "Could not reset disk: %s", PreparationErrnoText(errno).c_str());
      break;
    }
    fdisk_enable_wipe(cxt, 1);
    if (fdisk_create_disklabel(cxt, "dos") != 0) {
      ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "Could not reset disk: %s", PreparationErrnoText(errno).c_str());
      break;
    }
    // The disk signature: the low 32 bits of the tick count.
    fdisk_set_disklabel_id_from_string(cxt, StrFormat("0x%08x", static_cast<unsigned>(TickCount64())).c_str());
    fdisk_set_first_lba(cxt, start);
    pa = fdisk_new_partition();
    fdisk_label* label = fdisk_get_label(cxt, nullptr);
    fdisk_parttype* type = label ? fdisk_label_get_parttype_from_code(label, 0x0E) : nullptr;
    if (!pa || !type) break;
    fdisk_partition_set_partno(pa, 0);
    fdisk_partition_set_start(pa, start);
    fdisk_partition_set_size(pa, length);
    fdisk_partition_set_type(pa, type);
    if (int rc = fdisk_add_partition(cxt, pa, nullptr); rc != 0) {
      ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "Could not set drive layout: %s", PreparationErrnoText(-rc).c_str());
      break;
    }
    if (int rc = fdisk_write_disklabel(cxt); rc != 0) {
      ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "Could not set drive layout: %s", PreparationErrnoText(-rc).c_str());
      break;
    }
    if (fsync(fd) != 0) {
      ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "Could not refresh drive layout: %s",
                PreparationErrnoText(errno).c_str());
      break;
    }
    result = 1;
  } while (false);
  if (pa) fdisk_unref_partition(pa);
  fdisk_deassign_device(cxt, 1);
  fdisk_unref_context(cxt);
  return result;
}

bool CDrivePreparation::RereadPartitionTable(int fd) {
  const bool reread = ioctl(fd, BLKRRPART, 0) == 0;
  const int rereadError = errno;
  std::string name;
  dev_t device = 0;
  if (KernelPartition(m_disk.name, 1, &name, &device)) return true;
  // The kernel did not read the table itself (no MBR reader, or the disk was
  // busy): the partition is added as written.
  blkpg_partition entry{};
  entry.pno = 1;
  entry.start = static_cast<long long>(m_selected.sectorsPerTrack) * m_selected.sectorSize;
  entry.length = static_cast<long long>((m_selected.diskSize - static_cast<ULONGLONG>(entry.start)) /
                                        m_selected.sectorSize * m_selected.sectorSize);
  blkpg_ioctl_arg arg{};
  arg.op = BLKPG_ADD_PARTITION;
  arg.datalen = sizeof entry;
  arg.data = &entry;
  if (ioctl(fd, BLKPG, &arg) == 0 || errno == EBUSY) return true;
  SetError(StrFormat("Could not refresh drive layout: %s", PreparationErrnoText(reread ? errno : rereadError).c_str()));
  return false;
}

bool CDrivePreparation::GetLogicalName(std::string* node) {
  std::string name;
  dev_t device = 0;
  if (!KernelPartition(m_disk.name, 1, &name, &device)) return false;
  const std::string path = "/dev/" + name;
  struct stat st {};
  // Only the node of this drive's own partition is ever a target.
  if (stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != device) return false;
  *node = path;
  return true;
}

bool CDrivePreparation::WaitForLogical() {
  const uint64_t start = TickCount64();
  std::string node;
  for (;;) {
    if (GetLogicalName(&node)) return true;
    if (m_status < 0 || TickCount64() - start > 15000) break;
    PreparationSleepMs(100);
  }
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Timeout while waiting for logical drive");
  return false;
}

bool CDrivePreparation::FormatDrive() {
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Formatting drive for DriveIndex:%u...", m_driveIndex);
  std::string node;
  // No volume of this drive: there is nothing to format, and nothing else may be.
  if (m_status < 0 || !GetLogicalName(&node)) {
    if (m_status >= 0) SetStatus(DRIVE_STATUS_NO_VOLUME);
    SetError(StrFormat("Error while formatting drive (%s)", "no volume found on the drive"));
    return false;
  }
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Using cluster size: %d bytes", kPreparedClusterSize);
  std::string output;
  int rc =
      RunTool({"mkntfs", "-Q", "-c", std::to_string(kPreparedClusterSize), "-L", kPreparedVolumeLabel, "-s",
               std::to_string(m_selected.sectorSize), "-p", std::to_string(m_selected.sectorsPerTrack), "-H",
               std::to_string(m_selected.tracksPerCylinder), "-S", std::to_string(m_selected.sectorsPerTrack), node},
              &output);
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Formatting [%s]", output.c_str());
  if (rc != 0) {
    SetStatus(DRIVE_STATUS_FORMAT_FAILED);
    ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "Error while formatting");
    SetError(StrFormat("Error while formatting drive (%s)",
                       rc < 0 ? output.c_str() : StrFormat("mkntfs ended with %d", rc).c_str()));
    return false;
  }
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Format terminated successfully");
  return true;
}

int CDrivePreparation::RemountVolume(char letter) {
  std::string node, mountPoint, error;
  if (!m_drives->MountPointOfLetter(letter, &mountPoint)) return 1;
  if (!GetLogicalName(&node)) return 1;
  // The letter stays this drive's between the two mounts: a drive prepared
  // at the same time must not take it meanwhile.
  if (!m_drives->UnmountLetter(letter, &error, true)) {
    SetError(StrFormat("Could not remount %s: %s", mountPoint.c_str(), error.c_str()));
    return 1;
  }
  PreparationSleepMs(200);
  char again = letter;
  if (!m_drives->MountVolume(node, m_number, &again, &mountPoint, &error) || again != letter) {
    SetError(StrFormat("Failed to remount %s on %s: %s", node.c_str(), mountPoint.c_str(), error.c_str()));
    SetStatus(DRIVE_STATUS_REMOUNT_FAILED);
    return 0;
  }
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Successfully remounted %s on %s", node.c_str(), mountPoint.c_str());
  return 1;
}

int CDrivePreparation::ClearMBRGPT(int fd) {
  const ULONGLONG sectorSize = m_selected.sectorSize;
  const ULONGLONG total = m_selected.diskSize / sectorSize;
  std::vector<BYTE> zero(static_cast<size_t>(sectorSize), 0);
  ULONGLONG head = (m_selected.firstPartitionSector > 4 && m_selected.firstPartitionSector < 2176)
                       ? m_selected.firstPartitionSector
                       : 2176;
  if (head > total) head = total;
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Erasing %d sectors", static_cast<int>(head));
  auto writeWithRetries = [&](ULONGLONG sector) {
    for (int attempt = 1; attempt <= 4; ++attempt) {
      if (m_status < 0) return false;
      if (WriteOneSector(fd, sectorSize, sector, zero.data()) >= 0) return true;
      if (attempt < 4) {
        ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Retrying in %d seconds...", 5);
        PreparationSleepMs(5000);
      }
    }
    return false;
  };
  for (ULONGLONG s = 0; s < head; ++s)
    if (!writeWithRetries(s)) return 0;
  for (ULONGLONG s = total > 128 ? total - 128 : 0; s < total; ++s)
    if (!writeWithRetries(s)) {
      ImagerLog(&g_LogDrive, IMAGER_LOG_WARN, "Warning: Failed to clear backup GPT...");
      return 1;
    }
  fsync(fd);
  return 1;
}

int CDrivePreparation::ReinsertPath(int fd, bool* reinsert) {
  ClearMBRGPT(fd);
  close(fd);
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Reinserting key is needed");
  *reinsert = true;
  return 1;
}

int CDrivePreparation::PrepareDisk(char* letter, bool* reinsert) {
  *reinsert = false;
  m_status = 0;
  m_errorText.clear();
  PrepareDriveLetter(letter);

  int fd = GetPhysicalDriveHandle();
  if (fd < 0) {
    SetStatus(DRIVE_STATUS_OPEN_FAILED);
    return 0;
  }
  bool busy = false;
  if (!DeletePartitions(fd, &busy)) {
    // The kernel keeps an old partition in use: the table cannot be changed
    // under it until the drive is plugged in again.
    if (busy) return ReinsertPath(fd, reinsert);
    close(fd);
    return 0;
  }
  if (m_disk.partitions.empty()) ImagerLog(&g_LogDrive, IMAGER_LOG_WARN, "Drive does not appear to be partitioned");
  if (!CreatePartition(fd)) {
    SetStatus(DRIVE_STATUS_LAYOUT_FAILED);
    if (m_errorText.empty()) SetError("Could not set drive layout");
    close(fd);
    return 0;
  }
  if (!RereadPartitionTable(fd)) return ReinsertPath(fd, reinsert);
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Close the (unmounted) volume before formatting...");
  if (close(fd) != 0) {
    SetError(StrFormat("Could not close volume: %s", PreparationErrnoText(errno).c_str()));
    SetStatus(DRIVE_STATUS_ACCESS_DENIED);
    return 0;
  }
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Waiting for logical drive to reappear...");
  PreparationSleepMs(200);
  if (!WaitForLogical()) SetError("Logical drive was not found!");
  if (!FormatDrive()) {
    const std::string reason = m_errorText;
    SetError(StrFormat("Could not format drive (%s)", reason.c_str()));
    SetStatus(DRIVE_STATUS_NO_VOLUME);
    return 0;
  }
  PreparationSleepMs(200);
  WaitForLogical();
  std::string node;
  if (!GetLogicalName(&node)) {
    SetError("Could not get GUID volume name");
    SetStatus(DRIVE_STATUS_NO_VOLUME);
    return 0;
  }
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Found volume GUID %s", node.c_str());
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Mounting volume GUID %s", node.c_str());
  std::string mountPoint, error;
  if (!m_drives->MountVolume(node, m_number, letter, &mountPoint, &error)) {
    SetError(StrFormat("Could not remount %s on %s: %s", node.c_str(), mountPoint.c_str(), error.c_str()));
    SetStatus(DRIVE_STATUS_MOUNT_FAILED);
    return 0;
  }
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Getting volume information for '%s'...", mountPoint.c_str());
  BlockDiskSnapshot now;
  std::string label;
  GatherOptions withFileSystems;
  withFileSystems.probeFileSystems = true;
  if (GatherBlockDisk(m_disk.name, withFileSystems, &now))
    for (const BlockPartitionSnapshot& part : now.partitions)
      if (part.node == node) label = part.label;
  if (label != kPreparedVolumeLabel)
    ImagerLog(&g_LogDrive, IMAGER_LOG_WARN, "Warning: Failed to refresh label: %s", label.c_str());
  ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Remounting volume '%s'...", mountPoint.c_str());
  return RemountVolume(*letter);
}
