/*
 * Finds the USB disks, gives them drive numbers, and opens, mounts, prepares and ejects them by
 * number or letter. GetUSBDevices fills m_table (number to drive identity), so a number means
 * nothing before a listing; MountVolume fills m_volumes (letter to node, mount folder and number).
 * m_mutex guards both and is not recursive, so methods copy what they need and let go before they
 * call another method that locks. CheckDrive reads a disk again before it is opened or prepared,
 * because the table only tells what the last listing saw.
 */
#include "imager/blockdevices.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "imager/drivepreparation.h"
#include "imager/imagerapp.h"
#include "imager/imagerlog.h"
#include "platform/winerror.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ErrnoText(int err) { return FormatErrorText(Win32ErrorFromErrno(err)); }

// The kernel name of the whole disk that a block device number belongs to
// (itself for a disk); empty when unknown.
std::string DiskNameOfDevice(dev_t device) {
  char link[64];
  snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
  char resolved[PATH_MAX];
  if (!realpath(link, resolved)) return "";
  std::string path = resolved;
  struct stat st {};
  // Only a partition's sysfs folder has a "partition" file. A path ending in block/sdb/sdb1 has
  // one and is cut to block/sdb, which gives "sdb"; a path ending in block/sdb stays whole and
  // gives the same name.
  if (stat((path + "/partition").c_str(), &st) == 0) path = path.substr(0, path.rfind('/'));
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::string FormatDriveListText(const CDriveInfo& drive) {
  // The divisor is neither 10^9 nor 2^30: a disk of 16,000,000,000 bytes gives 15.625 and is shown
  // as 15.6GB.
  const double gb = static_cast<double>(drive.size) / 1024000000.0;
  const unsigned number = static_cast<unsigned>(drive.driveNumber);
  if (drive.letters.empty()) return StrFormat("%s [%0.1lfGB]{idx:%u} (%s)", "<NO_LABEL>", gb, number, "<NO_PARTITION>");
  if (drive.letters.size() == 1) {
    const CDriveLetter& only = drive.letters[0];
    return StrFormat("%s [%0.1lfGB]{idx:%u} (%s)", only.volumeLabel.empty() ? "<NO_LABEL>" : only.volumeLabel.c_str(),
                     gb, number, only.mountPoint.c_str());
  }
  std::string points;
  for (const CDriveLetter& letter : drive.letters) points += StrFormat("(%s) ", letter.mountPoint.c_str());
  return StrFormat("%s [%0.1lfGB]{idx:%u} %s", "Several partitions", gb, number, points.c_str());
}

std::string DescribeDrive(const CDriveInfo& drive) {
  std::string text =
      StrFormat("Friendly name: %s, Enumerator name: %s, Drive number/index: %u/%u", drive.friendlyName.c_str(),
                drive.enumeratorName.c_str(), static_cast<unsigned>(drive.driveNumber), drive.driveIndex);
  for (const CDriveLetter& letter : drive.letters)
    text += StrFormat(", drive: %s [%s] (type:%u)", letter.mountPoint.c_str(), letter.volumeLabel.c_str(),
                      letter.driveType);
  return text;
}

// Makes the kernel create nodes for the partitions inside a loop device. The status is read first
// and written back with one flag added, so the other settings stay. A device that already has the
// flag also gives true.
bool EnableLoopPartitionScan(const std::string& node) {
  int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  loop_info64 info{};
  bool ok = ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
  if (ok && !(info.lo_flags & LO_FLAGS_PARTSCAN)) {
    info.lo_flags |= LO_FLAGS_PARTSCAN;
    ok = ioctl(fd, LOOP_SET_STATUS64, &info) == 0;
  }
  close(fd);
  return ok;
}

CBlockDeviceDrives::CBlockDeviceDrives(std::string mountRoot) : m_mountRoot(std::move(mountRoot)) {
  if (m_mountRoot.empty()) m_mountRoot = ImagerWorkFolder() + "/mnt";
}

CBlockDeviceDrives::~CBlockDeviceDrives() {
  // Mounts the imager made do not outlive it.
  std::vector<char> letters;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the letters are collected here, because UnmountLetter takes m_mutex itself and erases
    // entries of the map this loop walks.
    for (const auto& [letter, volume] : m_volumes) letters.push_back(letter);
  }
  for (char letter : letters) UnmountLetter(letter, nullptr);
}

GatherOptions CBlockDeviceDrives::Options() const {
  GatherOptions options;
  options.admittedLoops = ParseAdmittedLoops(getenv(kTestLoopDevicesVariable));
  return options;
}

// Includes folders whose mount is still under way, since MountVolume records them before it
// mounts. Letters that are only reserved have no folder and are left out. Takes m_mutex, so the
// caller must not hold it.
std::set<std::string> CBlockDeviceDrives::OwnMounts() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::set<std::string> mounts;
  for (const auto& [letter, volume] : m_volumes)
    if (!volume.mountPoint.empty()) mounts.insert(volume.mountPoint);
  return mounts;
}

// Gives each eligible disk a number, keyed by its index in `disks`. The first pass compares the
// table with all plugged disks, the second looks up or assigns numbers for the eligible ones. A
// drive that comes back gets its old number as long as no other drive has taken it over.
std::map<size_t, DWORD> CBlockDeviceDrives::NumberDrives(const std::vector<BlockDiskSnapshot>& disks,
                                                         const std::vector<bool>& eligible) {
  // Called with m_mutex held.
  std::vector<DriveIdentity> plugged;
  plugged.reserve(disks.size());
  for (const BlockDiskSnapshot& disk : disks) plugged.push_back(DriveIdentity::Of(disk));
  // A drive keeps its number while it stays plugged in, offered or not (a
  // drive being prepared is briefly mounted, or without partitions).
  for (auto& [number, entry] : m_table) {
    const bool present = std::find(plugged.begin(), plugged.end(), entry.id) != plugged.end();
    // Stamped only when a drive goes from present to absent, so later listings do not disturb the
    // order in which drives left. The stamp is a counter, not a time.
    if (entry.present && !present) entry.goneSince = ++m_unplugged;
    entry.present = present;
  }
  std::map<size_t, DWORD> numbers;
  for (size_t i = 0; i < disks.size(); ++i) {
    if (!eligible[i]) continue;
    DWORD number = 0;
    for (const auto& [n, entry] : m_table)
      if (entry.present && entry.id == plugged[i]) number = n;
    // With A as 1 and B as 2, pulling A and plugging in C gives C the number 3, not 1. An old
    // number is used again only when all up to kMaxDriveNumber have been given out, so a number a
    // caller still remembers does not soon point to another drive.
    if (number == 0) {
      // A number never given out, else the one whose drive left first.
      for (DWORD n = 1; n <= kMaxDriveNumber && number == 0; ++n)
        if (m_table.count(n) == 0) number = n;
      ULONGLONG oldest = 0;
      if (number == 0)
        for (const auto& [n, entry] : m_table)
          if (!entry.present && (oldest == 0 || entry.goneSince < oldest)) {
            oldest = entry.goneSince;
            number = n;
          }
      if (number == 0) {
        ImagerLog(&g_LogDrive, IMAGER_LOG_WARN, "  --- No free drive number for %s", disks[i].node.c_str());
        continue;
      }
      // Replaces the entry of the drive that left, if the number was reused; that drive counts as
      // a new one should it return.
      m_table[number] = Entry{plugged[i], true, 0};
    }
    numbers[i] = number;
  }
  return numbers;
}

// Gives 0 when the disk has no number; real numbers start at 1. Takes m_mutex, so the caller must
// not hold it.
DWORD CBlockDeviceDrives::NumberOf(const BlockDiskSnapshot& disk) {
  const DriveIdentity id = DriveIdentity::Of(disk);
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [number, entry] : m_table)
    if (entry.present && entry.id == id) return number;
  return 0;
}

// Lists the drives in four steps: gather, classify, probe the file systems, then number and
// describe. Numbers change only after the last check of the stop token, so a stopped run leaves
// m_table as it was and `drives` empty. False means stopped or no sysfs; true with an empty list
// means that no drive is offered.
bool CBlockDeviceDrives::GetUSBDevices(std::vector<CDriveInfo>* drives, std::stop_token stop) {
  drives->clear();
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Getting all USB devices...");
  const GatherOptions options = Options();
  // sysfs and udev only: no disk is read before it is known to be offered.
  std::vector<BlockDiskSnapshot> disks = GatherBlockDisks(options);
  // Having no disks is a valid result, and the numbering below then marks every known drive as
  // gone. It is a failure only when sysfs itself cannot be read.
  if (disks.empty()) {
    struct stat st {};
    if (stat("/sys/class/block", &st) != 0) return false;
  }
  if (stop.stop_requested()) return false;
  const std::set<std::string> own = OwnMounts();
  // Both vectors run parallel to `disks`; NumberDrives and the loop below use the same index.
  std::vector<bool> eligible(disks.size(), false);
  std::vector<std::string> reasons(disks.size());
  for (size_t i = 0; i < disks.size(); ++i) {
    BlockDiskSnapshot& disk = disks[i];
    if (disk.loopAdmitted && disk.sizeBytes != 0 && EnableLoopPartitionScan(disk.node)) {
      // The partitions the kernel found once scanning was switched on.
      BlockDiskSnapshot again;
      // When the second reading fails, the first snapshot is kept.
      if (GatherBlockDisk(disk.name, options, &again)) disk = std::move(again);
    }
    DriveClassification verdict = ClassifyDrive(disk, own);
    eligible[i] = verdict.eligible();
    reasons[i] = verdict.reason;
  }
  // Only now are disks read: the file systems of those that will be offered.
  for (size_t i = 0; i < disks.size(); ++i)
    if (eligible[i] && !(m_probe ? m_probe(&disks[i], stop) : ProbeFileSystems(&disks[i], stop))) {
      ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "Getting devices stopped.");
      return false;
    }
  if (stop.stop_requested()) return false;

  // Held to the end, so that the numbers and the letters read from m_volumes belong to the same
  // state.
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::map<size_t, DWORD> numbers = NumberDrives(disks, eligible);
  for (size_t i = 0; i < disks.size(); ++i) {
    const BlockDiskSnapshot& disk = disks[i];
    ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "Getting device enumerator [index:%u]...", static_cast<unsigned>(i));
    const std::string enumerator = EnumeratorName(disk);
    ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "  Enumerator name: %s", enumerator.c_str());
    CDriveInfo info;
    info.enumeratorName = enumerator;
    info.friendlyName = FriendlyName(disk);
    info.hardwareId = enumerator + "\\" + info.friendlyName;
    info.devicePath = disk.node;
    info.isUSB = eligible[i] ? 1 : 0;
    info.isCardReader = IsCardReader(disk) ? 1 : 0;
    info.size = disk.sizeBytes;
    ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "  Friendly name: %s", info.friendlyName.c_str());
    ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "    DevicePath: %s", disk.node.c_str());
    auto found = numbers.find(i);
    // Two cases have no number: a drive that is not eligible, whose reason is logged here, and an
    // eligible one that found no free number, which NumberDrives has already logged.
    if (found == numbers.end()) {
      if (!eligible[i])
        ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "  --- Device will be ignored: %s [%s]", disk.node.c_str(),
                  reasons[i].c_str());
      continue;
    }
    const DWORD number = found->second;
    info.driveNumber = static_cast<int>(number);
    // Drive 3 gets the index 131. PrepareDisk takes this index, not the number, and subtracts the
    // 128 again.
    info.driveIndex = number + 128;
    info.driveType = 2;
    // Adds one volume to the drive. By default the node itself stands in as the mount point; the
    // imager's letter and folder replace it only when the snapshot also shows a mount, because
    // m_volumes already names the folder before the mount is done.
    auto addLetter = [&](const std::string& node, const std::vector<std::string>& mounts, const std::string& label) {
      CDriveLetter letter;
      letter.driveType = 2;
      letter.driveNumber = static_cast<int>(number);
      letter.volumeLabel = label;
      letter.mountPoint = node;
      for (const auto& [l, volume] : m_volumes)
        if (volume.node == node && !mounts.empty() && !volume.mountPoint.empty()) {
          letter.letter = l;
          letter.mountPoint = volume.mountPoint;
        }
      info.letters.push_back(letter);
    };
    // A disk may hold a file system without a partition table, so it is tried as a volume as well.
    // A drive where nothing has a known file system keeps an empty list, which FormatDriveListText
    // shows as <NO_PARTITION>.
    if (!disk.fsType.empty()) addLetter(disk.node, disk.mountPoints, disk.label);
    for (const BlockPartitionSnapshot& part : disk.partitions)
      if (!part.fsType.empty()) addLetter(part.node, part.mountPoints, part.label);
    ImagerLog(&g_LogDrive, IMAGER_LOG_DEBUG, "  +++ Adding device: %s", DescribeDrive(info).c_str());
    drives->push_back(std::move(info));
  }
  ImagerLog(&g_LogDrive, IMAGER_LOG_INFO, "End of getting devices. %u device(s) found.",
            static_cast<unsigned>(drives->size()));
  return true;
}

// Goes by the last listing or ejection and does not look at the device again; CheckDrive does
// that.
bool CBlockDeviceDrives::DriveNode(DWORD number, std::string* node) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_table.find(number);
  if (it == m_table.end() || !it->second.present) return false;
  *node = it->second.id.node;
  return true;
}

bool CBlockDeviceDrives::MountPointOfLetter(char letter, std::string* mountPoint) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_volumes.find(letter);
  if (it == m_volumes.end() || it->second.mountPoint.empty()) return false;
  *mountPoint = it->second.mountPoint;
  return true;
}

// Fills `disk` with a fresh snapshot if the number may be used. The last error tells the refusals
// apart: ERROR_INVALID_DRIVE for a number never listed, ERROR_NOT_READY for a drive that is gone
// or changed, ERROR_ACCESS_DENIED for one that is no longer eligible. errorText must not be null,
// and m_mutex must be free.
bool CBlockDeviceDrives::CheckDrive(DWORD number, BlockDiskSnapshot* disk, std::string* errorText) {
  DriveIdentity id;
  bool present = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_table.find(number);
    if (number == 0 || it == m_table.end()) {
      *errorText = StrFormat("Drive %u is not a listed USB drive", number);
      SetLastError(ERROR_INVALID_DRIVE);
      return false;
    }
    id = it->second.id;
    present = it->second.present;
  }
  // The drive is read again: the same device, medium, serial and size as the
  // one that got the number, or nothing is opened.
  GatherOptions options = Options();
  options.probeFileSystems = true;
  // The order matters: GatherBlockDisk fills *disk, and only then can its identity be compared.
  if (!present || !GatherBlockDisk(id.name, options, disk) || !(DriveIdentity::Of(*disk) == id)) {
    *errorText = StrFormat("Drive %u (%s) is no longer the drive that was listed", number, id.node.c_str());
    SetLastError(ERROR_NOT_READY);
    return false;
  }
  DriveClassification verdict = ClassifyDrive(*disk, OwnMounts());
  if (!verdict.eligible()) {
    *errorText = StrFormat("Drive %u (%s) may not be written: %s", number, id.node.c_str(), verdict.reason.c_str());
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

int CBlockDeviceDrives::OpenPhysicalDrive(DWORD number, bool write) {
  BlockDiskSnapshot disk;
  std::string error;
  // The imager's own mounts must go first, as the exclusive open below fails with EBUSY while a
  // volume of the disk is mounted.
  if (write && !ReleaseOwnMounts(number, &error)) {
    ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "%s", error.c_str());
    SetLastError(ERROR_BUSY);
    return -1;
  }
  if (!CheckDrive(number, &disk, &error)) {
    // Kept over the log call, which could change the last error the caller is to see.
    DWORD code = GetLastError();
    ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "%s", error.c_str());
    SetLastError(code);
    return -1;
  }
  // Writing: no one else may hold the disk or mount it meanwhile.
  int fd = open(disk.node.c_str(), (write ? O_RDWR | O_EXCL : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return -1;
  }
  struct stat st {};
  // The node name could have passed to another device between the check and the open. The device
  // number of the open descriptor is therefore compared with that of the checked snapshot.
  if (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || major(st.st_rdev) != disk.major ||
      minor(st.st_rdev) != disk.minor) {
    close(fd);
    SetLastError(ERROR_INVALID_DRIVE);
    return -1;
  }
  return fd;
}

// Opens the same disk a second time, past the page cache, so that reads come from the device. The
// new descriptor has its own offset and is the caller's to close. O_DIRECT needs whole sectors:
// with 512-byte sectors 1048576 bytes pass, while 1000 leave a rest of 488 and give -1.
int CBlockDeviceDrives::OpenUncachedReader(int diskFd, ULONGLONG byteCount) {
  struct stat st {};
  int logical = 0;
  if (fstat(diskFd, &st) != 0 || !S_ISBLK(st.st_mode) || ioctl(diskFd, BLKSSZGET, &logical) != 0 || logical <= 0 ||
      byteCount % static_cast<ULONGLONG>(logical) != 0)
    return -1;
  return open(StrFormat("/proc/self/fd/%d", diskFd).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
}

// Gives a letter that is only reserved as well as a mounted one, and 0 when the drive has none.
char CBlockDeviceDrives::LetterOf(DWORD number) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& [letter, volume] : m_volumes)
    if (volume.number == number) return letter;
  return 0;
}

// Opens the block device behind the letter, not its mount folder, so a reserved letter works too.
// The letter may be in lower case. The caller closes the descriptor.
int CBlockDeviceDrives::OpenVolume(char letter, bool write) {
  std::string node;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_volumes.find(static_cast<char>(toupper(static_cast<unsigned char>(letter))));
    if (it == m_volumes.end()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return -1;
    }
    node = it->second.node;
  }
  int fd = open(node.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) SetLastErrorFromErrno();
  return fd;
}

bool CBlockDeviceDrives::DismountVolume(int volumeFd) {
  struct stat st {};
  if (fstat(volumeFd, &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  char found = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [letter, volume] : m_volumes) {
      struct stat vs {};
      // A descriptor does not tell its letter, so the device numbers are compared; this also
      // matches when the volume was opened through another path.
      if (stat(volume.node.c_str(), &vs) == 0 && vs.st_rdev == st.st_rdev) found = letter;
    }
  }
  if (found == 0) return true;  // not mounted by the imager
  std::string error;
  if (!UnmountLetter(found, &error)) {
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "%s", error.c_str());
    SetLastError(ERROR_BUSY);
    return false;
  }
  return true;
}

bool CBlockDeviceDrives::GetDeviceID(int volumeFd, DWORD* number) {
  struct stat st {};
  if (fstat(volumeFd, &st) != 0 || !S_ISBLK(st.st_mode)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // The drive that holds the volume now, by its identity: never by a name
  // that another drive may have had before.
  const std::string name = DiskNameOfDevice(st.st_rdev);
  BlockDiskSnapshot disk;
  // A descriptor on /dev/sdb1 has become "sdb" by now. The disk is read afresh and its identity
  // looked up, so a new drive that took over the name sdb does not get the old one's number.
  const DWORD found = !name.empty() && GatherBlockDisk(name, Options(), &disk) ? NumberOf(disk) : 0;
  if (found != 0) {
    *number = found;
    return true;
  }
  // Never a guess: an unknown disk has no number.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return false;
}

// Mounts the node in a new folder of its own. `letter` goes in as a wish and comes out as the
// letter taken. The steps are reserving the letter, making the folder, recording it and mounting;
// each failure after the reservation gives the letter up again.
bool CBlockDeviceDrives::MountVolume(const std::string& node, DWORD number, char* letter, std::string* mountPoint,
                                     std::string* errorText) {
  {
    // The letter is reserved before the mount, so two preparations never share one.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto held = m_volumes.find(*letter);
    // A letter this drive holds (reserved over a remount) stays its own.
    const bool ours = held != m_volumes.end() && held->second.number == number && held->second.mountPoint.empty();
    // A wish outside C to Z, or one held by another volume, is replaced by the first free letter:
    // asking for 'D' while C and D are taken gives 'E'.
    if (*letter < 'C' || *letter > 'Z' || (held != m_volumes.end() && !ours)) {
      *letter = 0;
      for (char l = 'C'; l <= 'Z' && *letter == 0; ++l)
        if (m_volumes.count(l) == 0) *letter = l;
    }
    if (*letter == 0) {
      *errorText = "Could not find a suitable drive letter";
      return false;
    }
    // An empty mount point marks the letter as reserved but not mounted; UnmountLetter and
    // MountPointOfLetter rely on this.
    m_volumes[*letter] = Volume{"", node, number};
  }
  // Locks m_mutex itself, so it may only be called outside the locked blocks.
  auto release = [&] {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volumes.erase(*letter);
  };
  if (!EnsurePrivateFolder(m_mountRoot, true, errorText)) {
    release();
    return false;
  }
  std::string pattern = m_mountRoot + "/PIVODADRIVE-XXXXXX";
  // mkdtemp writes the final name over the six X characters, so it needs a writable copy that ends
  // in a null character.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {  // created 0700
    *errorText = ErrnoText(errno);
    release();
    return false;
  }
  std::string folder = name.data();
  {
    // Known as the imager's own before it is mounted: a listing meanwhile
    // does not take it for another program's mount.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volumes[*letter].mountPoint = folder;
  }
  std::string output;
  int rc = RunTool({"ntfs-3g", node, folder}, &output);
  if (rc != 0) {
    rmdir(folder.c_str());
    *errorText = StrFormat("ntfs-3g ended with %d: %s", rc, output.c_str());
    release();
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_volumes[*letter].mountPoint = folder;
  *mountPoint = folder;
  return true;
}

// Unmounts the volume and removes its folder. With keepLetter the entry stays as a reservation,
// which MountVolume accepts for a remount by the same drive. An unknown letter counts as done.
// errorText may be null.
bool CBlockDeviceDrives::UnmountLetter(char letter, std::string* errorText, bool keepLetter) {
  Volume volume;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_volumes.find(letter);
    if (it == m_volumes.end()) return true;
    // A copy, since the lock is not held during the attempts below, which can take seconds.
    volume = it->second;
    if (volume.mountPoint.empty()) {
      // Reserved, not mounted.
      if (!keepLetter) m_volumes.erase(it);
      return true;
    }
  }
  sync();
  int rc = -1, err = 0;
  // Another program may still have a file open there, so a busy mount is tried 50 times with
  // pauses of 100 ms, about 5 seconds in all. EINVAL and ENOENT mean that nothing is mounted there
  // any more and count as success.
  for (int attempt = 0; attempt < 50; ++attempt) {
    rc = umount2(volume.mountPoint.c_str(), UMOUNT_NOFOLLOW);
    err = errno;
    if (rc == 0 || err == EINVAL || err == ENOENT) break;  // EINVAL: no longer a mount point
    SleepMs(100);
  }
  if (rc != 0 && err != EINVAL && err != ENOENT) {
    if (errorText)
      *errorText = StrFormat("Failed to delete mountpoint %s: %s", volume.mountPoint.c_str(), ErrnoText(err).c_str());
    // The entry stays in m_volumes, so the mount still counts as the imager's own and can be
    // released later.
    return false;
  }
  rmdir(volume.mountPoint.c_str());
  std::lock_guard<std::mutex> lock(m_mutex);
  if (keepLetter)
    m_volumes[letter].mountPoint.clear();
  else
    m_volumes.erase(letter);
  return true;
}

bool CBlockDeviceDrives::ReleaseOwnMounts(DWORD number, std::string* errorText) {
  std::vector<char> letters;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [letter, volume] : m_volumes)
      if (volume.number == number) letters.push_back(letter);
  }
  bool ok = true;
  // UnmountLetter stands before `&& ok` so that it runs for every letter even after a failure. The
  // error text is then that of the last one that failed.
  for (auto it = letters.rbegin(); it != letters.rend(); ++it) ok = UnmountLetter(*it, errorText) && ok;
  return ok;
}

bool CBlockDeviceDrives::PrepareDisk(DWORD driveIndex, char* letter, bool* reinsert, std::string* errorText) {
  *reinsert = false;
  // Indexes 129 to 192 are the numbers 1 to 64 with 128 added; the check also keeps the
  // subtraction below from wrapping around.
  if (driveIndex < 129 || driveIndex > 192) {
    if (errorText) *errorText = StrFormat("No drive with index %u", driveIndex);
    return false;
  }
  BlockDiskSnapshot disk;
  std::string error;
  if (!CheckDrive(driveIndex - 128, &disk, &error)) {
    ImagerLog(&g_LogDrive, IMAGER_LOG_ERROR, "%s", error.c_str());
    if (errorText) *errorText = error;
    return false;
  }
  // Works on the snapshot that CheckDrive has just confirmed, not on data from the last listing.
  CDrivePreparation preparation(this, driveIndex, std::move(disk));
  int ok = preparation.PrepareDisk(letter, reinsert);
  if (!ok && errorText) *errorText = preparation.ErrorText();
  return ok != 0;
}

// Gives 1 when the medium can be taken out, even if the kernel did not remove the device, and 0 on
// failure. The letter must be in m_volumes, as the drive number comes from there.
int CBlockDeviceDrives::EjectDrive(char letter) {
  DWORD number = 0;
  std::string mountPoint;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_volumes.find(static_cast<char>(toupper(static_cast<unsigned char>(letter))));
    if (it != m_volumes.end()) {
      number = it->second.number;
      // Copied now for the message at the end, because releasing the mounts clears it from
      // m_volumes.
      mountPoint = it->second.mountPoint;
    }
  }
  std::string node;
  BlockDiskSnapshot disk;
  // Only the drive that got the number is ever removed.
  if (number == 0 || !DriveNode(number, &node) ||
      !GatherBlockDisk(node.substr(node.rfind('/') + 1), Options(), &disk) || NumberOf(disk) != number) {
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "Cannot eject. Drive type is incorrect.");
    return 0;
  }
  sync();
  std::string error;
  if (!ReleaseOwnMounts(number, &error)) {
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "Unable to dismount volume");
    return 0;
  }
  int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "Unable to open volume '%s' (%u)", node.c_str(), SetLastErrorFromErrno());
    return 0;
  }
  // Written data goes to the device first; only then are the cached buffers dropped, so later
  // reads come from the medium.
  fsync(fd);
  ioctl(fd, BLKFLSBUF, 0);
  // The partitions the kernel knows no longer match what was written.
  ioctl(fd, BLKRRPART, 0);
  close(fd);
  const std::string name = node.substr(node.rfind('/') + 1);
  bool ejected = false;
  // A loop device stays attached (its owner detaches it); a SCSI disk (USB
  // mass storage) is removed the way the kernel offers.
  if (name.rfind("loop", 0) != 0) {
    std::ofstream remove("/sys/block/" + name + "/device/delete");
    if (remove) {
      remove << "1\n";
      // Without the flush the text would sit in the stream's buffer, and a refusal by the kernel
      // would not show in the state tested next.
      remove.flush();
      ejected = static_cast<bool>(remove);
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_table.find(number);
    if (ejected && it != m_table.end() && it->second.present) {
      // Marked as gone at once instead of at the next listing, so DriveNode and CheckDrive refuse
      // the number from here on. A drive that was not removed keeps its number.
      it->second.present = false;
      it->second.goneSince = ++m_unplugged;
    }
  }
  const std::string shown = mountPoint.empty() ? node : mountPoint;
  if (ejected)
    ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Media in Drive %s has been ejected safely.", shown.c_str());
  else
    ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Media in Drive %s can be safely removed.", shown.c_str());
  return 1;
}
