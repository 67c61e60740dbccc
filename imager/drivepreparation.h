// Drive preparation: brings one USB drive into a known state before the copy
// engine writes it: the imager's mounts released, every partition deleted,
// one MBR partition of type 0x0E at the first track, NTFS with 4096-byte
// clusters labelled "PIVODADRIVE", mounted in a private folder. Each
// preparation has its own state (geometry, status, error text): several
// drives can be prepared at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imager/blockdevices.h"

// Status codes of a preparation (negative when set).
enum : uint32_t {
  DRIVE_STATUS_ACCESS_DENIED = 0xC0030005,
  DRIVE_STATUS_NO_MEMORY = 0xC0030008,
  DRIVE_STATUS_FORMAT_FAILED = 0xC003001F,
  DRIVE_STATUS_OPEN_FAILED = 0xC003006E,
  DRIVE_STATUS_LAYOUT_FAILED = 0xC0030451,
  DRIVE_STATUS_NO_VOLUME = 0xC0030495,
  DRIVE_STATUS_REMOUNT_FAILED = 0xE0031209,
  DRIVE_STATUS_NO_LETTER = 0xE003120B,
  DRIVE_STATUS_MOUNT_FAILED = 0xE003120C,
};

// Geometry of the drive being prepared.
struct SelectedDrive {
  ULONGLONG diskSize = 0;
  DWORD sectorSize = 512;
  DWORD sectorsPerTrack = 63;
  DWORD tracksPerCylinder = 255;
  DWORD firstPartitionSector = 0xFFFFFFFF;
};

// The label a preparation gives the file system.
constexpr const char* kPreparedVolumeLabel = "PIVODADRIVE";
constexpr int kPreparedClusterSize = 4096;

class CDrivePreparation {
 public:
  CDrivePreparation(CBlockDeviceDrives* drives, DWORD driveIndex, BlockDiskSnapshot disk);

  // 1 on success (or with `reinsert` set: the drive must be plugged in again
  // and nothing may be written), 0 on failure with the error text set.
  int PrepareDisk(char* letter, bool* reinsert);

  const std::string& ErrorText() const { return m_errorText; }
  int32_t Status() const { return m_status; }
  const SelectedDrive& Geometry() const { return m_selected; }

 private:
  void SetStatus(uint32_t code) { m_status = static_cast<int32_t>(code); }
  void SetError(const std::string& text);
  int PrepareDriveLetter(char* letter);
  void GetDrivePartitionData(std::string* fsType);
  int GetPhysicalDriveHandle();
  // Deletes every partition of the table and drops the kernel's partitions;
  // nothing to delete is success. `busy`: the kernel keeps a partition in use.
  bool DeletePartitions(int fd, bool* busy);
  int CreatePartition(int fd);
  // Makes the kernel see the new table; false when it refuses.
  bool RereadPartitionTable(int fd);
  bool WaitForLogical();
  // The node of the drive's partition 1 when the kernel has it (with its device
  // number matching); false otherwise.
  bool GetLogicalName(std::string* node);
  bool FormatDrive();
  int RemountVolume(char letter);
  int ClearMBRGPT(int fd);
  // Erases the start and the end of the disk and asks for the drive to be
  // plugged in again; closes `fd`.
  int ReinsertPath(int fd, bool* reinsert);

  CBlockDeviceDrives* m_drives;
  DWORD m_driveIndex;
  DWORD m_number;
  BlockDiskSnapshot m_disk;
  SelectedDrive m_selected;
  int32_t m_status = 0;
  std::string m_errorText;
};

// Runs a program with an argument vector (never a shell), its output
// collected; the exit code, or -1 when it could not be started.
int RunTool(const std::vector<std::string>& args, std::string* output);
// write_sectors: writes one sector at `startSector`; the byte count or -1.
long long WriteOneSector(int fd, ULONGLONG sectorSize, ULONGLONG startSector, const BYTE* buffer);
