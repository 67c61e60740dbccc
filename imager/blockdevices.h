// The machine's USB drives as block devices: the drive records of the
// windows, a stable table between physical drive numbers (drive index =
// 128 + number) and drives, the imager's own mounts (named by letters as the
// engine expects, shown by their mount points), the raw device opens that
// refuse anything but an eligible drive, preparation and eject.
//
// A number names one drive (its identity: device number, disk sequence
// number, serial, size) from the listing that first offered it until the
// drive is unplugged; drives that come and go meanwhile never take or shift
// it, and a number whose drive is gone is not given to another drive while a
// free one is left. Every open re-reads the drive and checks it is still the
// drive that got the number.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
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

  // Empties `drives` and fills it with the eligible drives; false when the
  // device list cannot be had, or when `stop` was requested before the end
  // (the listing is then dropped whole; a probe of a slow disk is not waited
  // for). Only the disks that may be offered are read.
  bool GetUSBDevices(std::vector<CDriveInfo>* drives, std::stop_token stop = {});

  int OpenPhysicalDrive(DWORD number, bool write) override;
  int OpenVolume(char letter, bool write) override;
  bool DismountVolume(int volumeFd) override;
  bool GetDeviceID(int volumeFd, DWORD* number) override;
  bool PrepareDisk(DWORD driveIndex, char* letter, bool* reinsert, std::string* errorText) override;
  int EjectDrive(char letter) override;
  int OpenUncachedReader(int diskFd, ULONGLONG byteCount) override;

  // The device node of a drive number; false when the number names no drive
  // that is still plugged in.
  bool DriveNode(DWORD number, std::string* node);
  // Highest drive number handed out (the engine takes 1 to 26).
  static constexpr DWORD kMaxDriveNumber = 26;

  // How a listing reads the file systems of a disk it offers (the default:
  // ProbeFileSystems). Tests see through it which disks a listing reads.
  using FileSystemProbe = std::function<bool(BlockDiskSnapshot*, std::stop_token)>;
  void SetFileSystemProbe(FileSystemProbe probe) { m_probe = std::move(probe); }
  // The mount point of one of the imager's letters; false when it has none.
  bool MountPointOfLetter(char letter, std::string* mountPoint);

 private:
  friend class CDrivePreparation;

  struct Entry {
    DriveIdentity id;
    bool present = true;      // false: unplugged; the number is refused
    ULONGLONG goneSince = 0;  // order of unplugging, for reuse of the number
  };
  struct Volume {
    std::string mountPoint;  // empty while reserved and not mounted
    std::string node;        // partition node
    DWORD number = 0;
  };

  GatherOptions Options() const;
  // Keeps the numbers of the drives still plugged in, retires the others, and
  // gives each eligible drive of `disks` its number (0 when none is left).
  std::map<size_t, DWORD> NumberDrives(const std::vector<BlockDiskSnapshot>& disks, const std::vector<bool>& eligible);
  // The number of the drive a disk snapshot shows; 0 when it has none.
  DWORD NumberOf(const BlockDiskSnapshot& disk);
  std::set<std::string> OwnMounts();
  // Re-reads the drive of `number` and checks that it is still the drive of
  // the table and still eligible; the error text says why not.
  bool CheckDrive(DWORD number, BlockDiskSnapshot* disk, std::string* errorText);
  // Unmounts the imager's mounts on the drive (all of them); false when one stays.
  bool ReleaseOwnMounts(DWORD number, std::string* errorText);
  char LetterOf(DWORD number);
  // Mounts the partition `node` with ntfs-3g in a new private folder under a
  // letter: `*letter` when it is free or already this drive's, else the first
  // free one from 'C' on (0 when none is left: the mount fails).
  bool MountVolume(const std::string& node, DWORD number, char* letter, std::string* mountPoint,
                   std::string* errorText);
  // Unmounts a letter's volume. `keepLetter`: the letter stays reserved for
  // its drive (a remount), so no other drive can take it meanwhile.
  bool UnmountLetter(char letter, std::string* errorText, bool keepLetter = false);

  std::string m_mountRoot;
  FileSystemProbe m_probe;
  std::mutex m_mutex;
  std::map<DWORD, Entry> m_table;
  ULONGLONG m_unplugged = 0;
  std::map<char, Volume> m_volumes;
};

// Sets the loop device's partition scan flag (a test loop device admitted by
// the switch); false when it cannot be set.
bool EnableLoopPartitionScan(const std::string& node);
