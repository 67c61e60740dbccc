// What the copy engine needs of the machine's drives. Drives are named by
// physical drive number (drive index = 128 + number) and, once prepared, by
// a drive letter. CFileBackedDrives backs each drive with a regular file
// standing in for a whole disk (tests, benchmarks); CBlockDeviceDrives fills
// it with the machine's USB block devices.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/wintypes.h"

class IDiskDevices {
 public:
  virtual ~IDiskDevices() = default;

  // Opens the whole disk of this physical drive number; -1 with the last
  // error set when it cannot be opened.
  virtual int OpenPhysicalDrive(DWORD number, bool write) = 0;
  // Opens the volume mounted on `letter` ('A' to 'Z'); -1 with the last error set.
  virtual int OpenVolume(char letter, bool write) = 0;
  // Takes the volume's file system off line before the disk is overwritten.
  virtual bool DismountVolume(int volumeFd) = 0;
  // The physical drive number of an open volume; false when it cannot be
  // told (never a guess).
  virtual bool GetDeviceID(int volumeFd, DWORD* number) = 0;
  // Sector count and sector size of an open disk; 0 on failure with the last
  // error set.
  virtual ULONGLONG GetNumberOfSectors(int diskFd, ULONGLONG* sectorSize);
  // Brings the drive into a known state before it is written; gives the drive
  // letter mounted on it. `reinsert` set: the drive must be plugged in again
  // and nothing may be written.
  virtual bool PrepareDisk(DWORD driveIndex, char* letter, bool* reinsert, std::string* errorText) = 0;
  // Dismounts and ejects a removable drive; 1 or 0.
  virtual int EjectDrive(char letter) = 0;
  // A second descriptor on an open disk that reads past the page cache
  // (O_DIRECT), for the read-back of `byteCount` bytes; -1 when the disk
  // offers none (the caller then drops the cached pages and reads normally).
  virtual int OpenUncachedReader(int diskFd, ULONGLONG byteCount);
};

// Drives backed by regular files, each with a drive number and a letter.
class CFileBackedDrives : public IDiskDevices {
 public:
  void AddDrive(DWORD number, const std::string& path, char letter);
  void RemoveDrive(DWORD number);

  int OpenPhysicalDrive(DWORD number, bool write) override;
  int OpenVolume(char letter, bool write) override;
  bool DismountVolume(int volumeFd) override;
  bool GetDeviceID(int volumeFd, DWORD* number) override;
  bool PrepareDisk(DWORD driveIndex, char* letter, bool* reinsert, std::string* errorText) override;
  int EjectDrive(char letter) override;

 private:
  struct Drive {
    std::string path;
    char letter;
  };
  std::mutex m_mutex;
  std::map<DWORD, Drive> m_drives;
};

// The process's drives: the USB block devices.
IDiskDevices& DefaultDiskDevices();
