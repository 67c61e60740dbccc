// The machine's USB drives as block devices: the drive records of the
// windows, a stable table between physical drive numbers (drive index =
// 128 + number) and device nodes, the imager's own mounts (named by letters
// as the engine expects, shown by their mount points), the raw device opens
// that refuse anything but an eligible drive, preparation and eject.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "imager/diskdevices.h"
#include "imager/drivediscovery.h"

// One mount point (or, unmounted, one file system's partition node) of a drive.
struct CDriveLetter {
  char letter = 0;         // the imager's letter of a volume it mounted, else 0
  std::string mountPoint;  // the mount point, or the partition node when not mounted
  DWORD driveType = 0;     // 2 removable
  int driveNumber = -1;
  std::string volumeLabel;
};

struct CDriveInfo {
  std::string enumeratorName;
  std::string hardwareId;
  std::string friendlyName;
  std::string devicePath;  // the device node
  DWORD isUSB = 0;
  DWORD isCardReader = 0;
  int driveNumber = -1;
  DWORD driveIndex = static_cast<DWORD>(-1);
  ULONGLONG size = 0;
  DWORD driveType = 0;
  std::vector<CDriveLetter> letters;
};

// The combo-box text of a drive; the mount point stands where a letter stood.
std::string FormatDriveListText(const CDriveInfo& drive);
// One-line description for the log.
std::string DescribeDrive(const CDriveInfo& drive);

class CBlockDeviceDrives : public IDiskDevices {
 public:
  // `mountRoot`: the private folder under which prepared volumes are mounted
  // (created 0700); empty: "mnt" in the imagers' work folder.
  explicit CBlockDeviceDrives(std::string mountRoot = "");
  ~CBlockDeviceDrives() override;

  // Empties `drives` and fills it with the eligible drives; false only when
  // the device list cannot be had.
  bool GetUSBDevices(std::vector<CDriveInfo>* drives);

  int OpenPhysicalDrive(DWORD number, bool write) override;
  int OpenVolume(char letter, bool write) override;
  bool DismountVolume(int volumeFd) override;
  bool GetDeviceID(int volumeFd, DWORD* number) override;
  bool PrepareDisk(DWORD driveIndex, char* letter, bool* reinsert, std::string* errorText) override;
  int EjectDrive(char letter) override;
  int OpenUncachedReader(int diskFd, ULONGLONG byteCount) override;

  // The device node of a drive number of the last listing; false when the
  // number is not in the table.
  bool DriveNode(DWORD number, std::string* node);
  // The mount point of one of the imager's letters; false when it has none.
  bool MountPointOfLetter(char letter, std::string* mountPoint);

 private:
  friend class CDrivePreparation;

  struct Entry {
    std::string name, node, serial;
    unsigned major = 0, minor = 0;
    ULONGLONG diskseq = 0, sizeBytes = 0;
  };
  struct Volume {
    std::string mountPoint;
    std::string node;  // partition node
    DWORD number = 0;
  };

  GatherOptions Options() const;
  std::set<std::string> OwnMounts();
  // Re-reads the drive of `number` and checks that it is still the drive of
  // the table and still eligible; the error text says why not.
  bool CheckDrive(DWORD number, BlockDiskSnapshot* disk, std::string* errorText);
  // Unmounts the imager's mounts on the drive (all of them); false when one stays.
  bool ReleaseOwnMounts(DWORD number, std::string* errorText);
  char LetterOf(DWORD number);
  // Mounts the partition `node` with ntfs-3g in a new private folder under a
  // letter: `*letter` when it is free, else the first free one from 'C' on
  // (0 when none is left: the mount fails).
  bool MountVolume(const std::string& node, DWORD number, char* letter, std::string* mountPoint,
                   std::string* errorText);
  bool UnmountLetter(char letter, std::string* errorText);

  std::string m_mountRoot;
  std::mutex m_mutex;
  std::map<DWORD, Entry> m_table;
  std::map<char, Volume> m_volumes;
};

// Sets the loop device's partition scan flag (a test loop device admitted by
// the switch); false when it cannot be set.
bool EnableLoopPartitionScan(const std::string& node);
