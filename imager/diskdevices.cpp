/*
 * Holds the shared parts of the disk interface and a stand-alone implementation in which ordinary
 * files play the drives. A table under a mutex maps each drive number to a path and a letter;
 * opens by letter are resolved to a number first, and an open descriptor is traced back to its
 * number by file identity. The process-wide default, by contrast, is the block device
 * implementation.
 */
#include "imager/diskdevices.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "commonlib/base/strformat.h"
#include "imager/blockdevices.h"
#include "imager/imagerlog.h"
#include "platform/winerror.h"

ULONGLONG IDiskDevices::GetNumberOfSectors(int diskFd, ULONGLONG* sectorSize) {
  struct stat st {};
  if (fstat(diskFd, &st) != 0) {
    SetLastErrorFromErrno();
    return 0;
  }
  if (S_ISBLK(st.st_mode)) {
    uint64_t bytes = 0;
    int logical = 0;
    if (ioctl(diskFd, BLKGETSIZE64, &bytes) != 0 || ioctl(diskFd, BLKSSZGET, &logical) != 0 || logical <= 0) {
      SetLastErrorFromErrno();
      return 0;
    }
    *sectorSize = static_cast<ULONGLONG>(logical);
    // The sector size is set only on success; a result of 0 can mean a failure or an empty device.
    return bytes / static_cast<ULONGLONG>(logical);
  }
  if (!S_ISREG(st.st_mode)) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
  }
  *sectorSize = 512;
  // A trailing partial sector is not counted: a file of 1,000,000 bytes gives 1953 sectors and
  // leaves 64 bytes out.
  return static_cast<ULONGLONG>(st.st_size) / 512;
}

void CFileBackedDrives::AddDrive(DWORD number, const std::string& path, char letter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_drives[number] = Drive{path, static_cast<char>(toupper(static_cast<unsigned char>(letter)))};
}

void CFileBackedDrives::RemoveDrive(DWORD number) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_drives.erase(number);
}

int CFileBackedDrives::OpenPhysicalDrive(DWORD number, bool write) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_drives.find(number);
    if (it == m_drives.end()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return -1;
    }
    path = it->second.path;
  }
  // An existing file only, never through a symbolic link.
  int fd = open(path.c_str(), (write ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) SetLastErrorFromErrno();
  return fd;
}

int CFileBackedDrives::OpenVolume(char letter, bool write) {
  letter = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
  DWORD number = 0;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lowest number wins when two drives share a letter. Drives added without a letter cannot
    // be found this way.
    for (const auto& [n, drive] : m_drives)
      if (drive.letter == letter && letter >= 'A' && letter <= 'Z') {
        number = n;
        found = true;
        break;
      }
  }
  if (!found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return -1;
  }
  // Called after the lock is released, because OpenPhysicalDrive takes the same non-recursive
  // mutex. The volume is thus the whole file of the drive.
  return OpenPhysicalDrive(number, write);
}

bool CFileBackedDrives::DismountVolume(int volumeFd) { return volumeFd >= 0; }

bool CFileBackedDrives::GetDeviceID(int volumeFd, DWORD* number) {
  struct stat volume {};
  if (fstat(volumeFd, &volume) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [n, drive] : m_drives) {
    struct stat st {};
    // Device and inode are compared, not paths, so a descriptor matches however it was opened. A
    // path that now leads to a different file no longer matches.
    if (stat(drive.path.c_str(), &st) == 0 && st.st_dev == volume.st_dev && st.st_ino == volume.st_ino) {
      *number = n;
      return true;
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return false;
}

bool CFileBackedDrives::PrepareDisk(DWORD driveIndex, char* letter, bool* reinsert, std::string* errorText) {
  *reinsert = false;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_drives.find(driveIndex - 128);
  // Index 130 means drive 2. An index below 128 wraps to a huge number in the lookup above, and
  // this test refuses it whatever the lookup found.
  if (driveIndex < 128 || it == m_drives.end()) {
    if (errorText) *errorText = StrFormat("No drive with index %u", driveIndex);
    return false;
  }
  *letter = it->second.letter;
  return true;
}

int CFileBackedDrives::EjectDrive(char letter) {
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Media in Drive %c has been ejected safely.", letter);
  return 1;
}

int IDiskDevices::OpenUncachedReader(int, ULONGLONG) { return -1; }

IDiskDevices& DefaultDiskDevices() {
  // Built on the first call, with the default mount folder, and shared by all callers until the
  // process exits.
  static CBlockDeviceDrives devices;
  return devices;
}
