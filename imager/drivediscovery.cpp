#include "imager/drivediscovery.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <libudev.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

namespace {

std::string Trim(std::string text) {
  size_t b = 0, e = text.size();
  while (b < e && isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return Trim(s.str());
}

ULONGLONG ReadNumber(const std::string& path) { return strtoull(ReadText(path).c_str(), nullptr, 10); }

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool ParseDevNumbers(const std::string& text, unsigned* major, unsigned* minor) {
  return sscanf(text.c_str(), "%u:%u", major, minor) == 2;
}

// Decodes the octal escapes (\040 and the like) of mountinfo fields.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isdigit(field[i + 1]) && isdigit(field[i + 2]) &&
        isdigit(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

void ProbeFileSystem(const std::string& node, std::string* type, std::string* label) {
  blkid_probe probe = blkid_new_probe_from_filename(node.c_str());
  if (!probe) return;
  blkid_probe_enable_superblocks(probe, 1);
  blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
  blkid_probe_enable_partitions(probe, 0);
  if (blkid_do_safeprobe(probe) == 0) {
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 && value) *type = value;
    if (blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value) *label = value;
  }
  blkid_free_probe(probe);
}

// One probe's result, shared with the thread that reads the disk so that
// the thread may outlive a listing that stopped waiting for it.
struct ProbeState {
  std::mutex mutex;
  std::condition_variable_any done;
  bool finished = false;
  std::string type, label;
};

bool ProbeNode(const std::string& node, std::string* type, std::string* label, std::stop_token stop) {
  if (!stop.stop_possible()) {
    ProbeFileSystem(node, type, label);
    return true;
  }
  if (stop.stop_requested()) return false;
  auto state = std::make_shared<ProbeState>();
  try {
    std::thread([state, node] {
      std::string foundType, foundLabel;
      ProbeFileSystem(node, &foundType, &foundLabel);
      std::lock_guard<std::mutex> lock(state->mutex);
      state->type = std::move(foundType);
      state->label = std::move(foundLabel);
      state->finished = true;
      state->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    ProbeFileSystem(node, type, label);
    return true;
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  if (!state->done.wait(lock, stop, [&] { return state->finished; })) return false;
  *type = state->type;
  *label = state->label;
  return true;
}

std::string Attr(udev_device* device, const char* name) {
  const char* value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
  return value ? Trim(value) : std::string();
}

struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
};

std::string ReadWholeFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void GatherOne(udev_device* device, const GatherOptions& options, const std::vector<MountEntry>& mounts,
               const std::vector<std::string>& swaps, BlockDiskSnapshot* disk) {
  const std::string syspath = udev_device_get_syspath(device);
  disk->name = udev_device_get_sysname(device);
  const char* node = udev_device_get_devnode(device);
  disk->node = node ? node : "/dev/" + disk->name;
  dev_t number = udev_device_get_devnum(device);
  disk->major = major(number);
  disk->minor = minor(number);
  disk->diskseq = ReadNumber(syspath + "/diskseq");
  disk->sizeBytes = ReadNumber(syspath + "/size") * 512;
  ULONGLONG logical = ReadNumber(syspath + "/queue/logical_block_size");
  disk->logicalSectorSize = logical >= 512 ? static_cast<unsigned>(logical) : 512;
  disk->removable = ReadText(syspath + "/removable") == "1";
  disk->readOnly = ReadText(syspath + "/ro") == "1";
  disk->isLoop = disk->major == 7 || disk->name.rfind("loop", 0) == 0;
  if (disk->isLoop) disk->backingFile = ReadText(syspath + "/loop/backing_file");
  disk->loopAdmitted = disk->isLoop && options.admittedLoops.Admits(disk->node, disk->backingFile);
  disk->holders = ListDir(syspath + "/holders");

  if (disk->isLoop) {
    disk->serial = disk->backingFile;
    disk->model = "Loop device";
  } else if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
    disk->bus = "usb";
    disk->vendor = Attr(usb, "manufacturer");
    disk->model = Attr(usb, "product");
    disk->serial = Attr(usb, "serial");
    if (udev_device* iface = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_interface")) {
      const char* driver = udev_device_get_driver(iface);
      disk->driver = driver ? driver : "";
    }
    if (udev_device* scsi = udev_device_get_parent_with_subsystem_devtype(device, "scsi", "scsi_device")) {
      std::string vendor = Attr(scsi, "vendor"), model = Attr(scsi, "model");
      if (!vendor.empty()) disk->vendor = vendor;
      if (!model.empty()) disk->model = model;
    }
  } else if (udev_device* mmc = udev_device_get_parent_with_subsystem_devtype(device, "mmc", nullptr)) {
    disk->bus = "mmc";
    disk->model = Attr(mmc, "name");
    disk->serial = Attr(mmc, "serial");
  } else if (udev_device* ms = udev_device_get_parent_with_subsystem_devtype(device, "memstick", nullptr)) {
    disk->bus = "memstick";
    disk->model = Attr(ms, "name");
  } else if (udev_device* parent = udev_device_get_parent(device)) {
    const char* subsystem = udev_device_get_subsystem(parent);
    disk->bus = subsystem ? subsystem : "";
    disk->serial = ReadText(syspath + "/serial");
  }

  for (const std::string& entry : ListDir(syspath)) {
    const std::string dir = syspath + "/" + entry;
    struct stat st {};
    if (stat((dir + "/partition").c_str(), &st) != 0) continue;
    BlockPartitionSnapshot part;
    part.name = entry;
    part.node = "/dev/" + entry;
    part.number = static_cast<unsigned>(ReadNumber(dir + "/partition"));
    ParseDevNumbers(ReadText(dir + "/dev"), &part.major, &part.minor);
    part.startSector = ReadNumber(dir + "/start");
    part.sizeBytes = ReadNumber(dir + "/size") * 512;
    part.holders = ListDir(dir + "/holders");
    disk->partitions.push_back(std::move(part));
  }
  std::sort(disk->partitions.begin(), disk->partitions.end(),
            [](const BlockPartitionSnapshot& a, const BlockPartitionSnapshot& b) { return a.number < b.number; });
  if (options.probeFileSystems) ProbeFileSystems(disk);
  AttachMounts(disk, mounts, swaps);
}

bool SamePath(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char ra[PATH_MAX], rb[PATH_MAX];
  if (!realpath(a.c_str(), ra) || !realpath(b.c_str(), rb)) return false;
  return strcmp(ra, rb) == 0;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
  std::vector<MountEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    std::string field;
    while (fields >> field) parts.push_back(field);
    // id parent maj:min root mountpoint options [optional...] - fstype source superoptions
    if (parts.size() < 6) continue;
    auto dash = std::find(parts.begin() + 6, parts.end(), "-");
    if (dash == parts.end() || parts.end() - dash < 3) continue;
    MountEntry entry;
    if (!ParseDevNumbers(parts[2], &entry.major, &entry.minor)) continue;
    entry.mountPoint = Unescape(parts[4]);
    entry.fsType = *(dash + 1);
    entry.source = Unescape(*(dash + 2));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::string> ParseSwaps(const std::string& text) {
  std::vector<std::string> areas;
  std::istringstream lines(text);
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::istringstream fields(line);
    std::string path;
    if (fields >> path) areas.push_back(Unescape(path));
  }
  return areas;
}

bool AdmittedLoops::Admits(const std::string& node, const std::string& backingFile) const {
  return nodes.count(node) != 0 || (!backingFile.empty() && backingFiles.count(backingFile) != 0);
}

AdmittedLoops ParseAdmittedLoops(const char* value) {
  AdmittedLoops loops;
  if (!value) return loops;
  std::istringstream items(value);
  std::string item;
  while (std::getline(items, item, ',')) {
    item = Trim(item);
    // Only loop devices can be admitted, whatever else the list names: by
    // their node, or by a backing file that is a regular file.
    if (item.rfind("/dev/loop", 0) == 0 && item.size() > 9 &&
        std::all_of(item.begin() + 9, item.end(), [](char c) { return isdigit(static_cast<unsigned char>(c)); })) {
      loops.nodes.insert(item);
      continue;
    }
    struct stat st {};
    char resolved[PATH_MAX];
    if (!item.empty() && item[0] == '/' && stat(item.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        realpath(item.c_str(), resolved))
      loops.backingFiles.insert(resolved);
  }
  return loops;
}

void AttachMounts(BlockDiskSnapshot* disk, const std::vector<MountEntry>& mounts,
                  const std::vector<std::string>& swaps) {
  auto matches = [](const MountEntry& m, unsigned major, unsigned minor, const std::string& node) {
    if (m.major == major && m.minor == minor && major != 0) return true;
    // FUSE mounts (ntfs-3g) carry an anonymous device number; their source names the device.
    return m.source.rfind("/dev/", 0) == 0 && m.major == 0 && SamePath(m.source, node);
  };
  disk->mountPoints.clear();
  for (const MountEntry& m : mounts)
    if (matches(m, disk->major, disk->minor, disk->node)) disk->mountPoints.push_back(m.mountPoint);
  for (const std::string& swap : swaps)
    if (SamePath(swap, disk->node)) disk->mountPoints.push_back("[SWAP]");
  for (BlockPartitionSnapshot& part : disk->partitions) {
    part.mountPoints.clear();
    for (const MountEntry& m : mounts)
      if (matches(m, part.major, part.minor, part.node)) part.mountPoints.push_back(m.mountPoint);
    for (const std::string& swap : swaps)
      if (SamePath(swap, part.node)) part.mountPoints.push_back("[SWAP]");
  }
}

std::vector<BlockDiskSnapshot> GatherBlockDisks(const GatherOptions& options) {
  std::vector<BlockDiskSnapshot> disks;
  const std::vector<MountEntry> mounts = ParseMountInfo(ReadWholeFile("/proc/self/mountinfo"));
  const std::vector<std::string> swaps = ParseSwaps(ReadWholeFile("/proc/swaps"));
  std::unique_ptr<udev, UdevDeleter> context(udev_new());
  if (!context) return disks;
  std::unique_ptr<udev_enumerate, UdevDeleter> enumerate(udev_enumerate_new(context.get()));
  udev_enumerate_add_match_subsystem(enumerate.get(), "block");
  udev_enumerate_scan_devices(enumerate.get());
  udev_list_entry* entry = nullptr;
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    std::unique_ptr<udev_device, UdevDeleter> device(
        udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
    if (!device) continue;
    const char* type = udev_device_get_devtype(device.get());
    if (!type || strcmp(type, "disk") != 0) continue;
    BlockDiskSnapshot disk;
    GatherOne(device.get(), options, mounts, swaps, &disk);
    disks.push_back(std::move(disk));
  }
  return disks;
}

bool GatherBlockDisk(const std::string& name, const GatherOptions& options, BlockDiskSnapshot* disk) {
  if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') return false;
  std::unique_ptr<udev, UdevDeleter> context(udev_new());
  if (!context) return false;
  std::unique_ptr<udev_device, UdevDeleter> device(
      udev_device_new_from_subsystem_sysname(context.get(), "block", name.c_str()));
  if (!device) return false;
  const char* type = udev_device_get_devtype(device.get());
  if (!type || strcmp(type, "disk") != 0) return false;
  *disk = BlockDiskSnapshot();
  GatherOne(device.get(), options, ParseMountInfo(ReadWholeFile("/proc/self/mountinfo")),
            ParseSwaps(ReadWholeFile("/proc/swaps")), disk);
  return true;
}

bool ProbeFileSystems(BlockDiskSnapshot* disk, std::stop_token stop) {
  for (BlockPartitionSnapshot& part : disk->partitions) {
    part.fsType.clear();
    part.label.clear();
    if (!ProbeNode(part.node, &part.fsType, &part.label, stop)) return false;
  }
  disk->fsType.clear();
  disk->label.clear();
  if (disk->sizeBytes > 0 && !ProbeNode(disk->node, &disk->fsType, &disk->label, stop)) return false;
  return true;
}

DriveIdentity DriveIdentity::Of(const BlockDiskSnapshot& disk) {
  DriveIdentity id;
  id.name = disk.name;
  id.node = disk.node;
  id.serial = disk.serial;
  id.major = disk.major;
  id.minor = disk.minor;
  id.diskseq = disk.diskseq;
  id.sizeBytes = disk.sizeBytes;
  return id;
}

DriveClassification ClassifyDrive(const BlockDiskSnapshot& disk, const std::set<std::string>& imagerMounts) {
  auto verdict = [](DriveVerdict v, std::string reason) { return DriveClassification{v, std::move(reason)}; };
  if (disk.isLoop && !disk.loopAdmitted)
    return verdict(DriveVerdict::LoopNotAdmitted, "loop device not admitted for tests");
  std::vector<std::string> mounts = disk.mountPoints;
  bool held = !disk.holders.empty();
  for (const BlockPartitionSnapshot& part : disk.partitions) {
    mounts.insert(mounts.end(), part.mountPoints.begin(), part.mountPoints.end());
    held = held || !part.holders.empty();
  }
  if (std::find(mounts.begin(), mounts.end(), "/") != mounts.end())
    return verdict(DriveVerdict::SystemDisk, "holds the running system");
  if (held) return verdict(DriveVerdict::Held, "held by another device (LVM, MD or device-mapper)");
  for (const std::string& mount : mounts)
    if (imagerMounts.count(mount) == 0) return verdict(DriveVerdict::ForeignMount, "mounted on " + mount);
  if (!disk.isLoop) {
    if (disk.bus != "usb") return verdict(DriveVerdict::NotUsb, "not a USB disk");
    if (!disk.removable) return verdict(DriveVerdict::NotRemovable, "not a removable disk");
  }
  if (disk.sizeBytes == 0) return verdict(DriveVerdict::NoMedium, "no medium");
  if (disk.readOnly) return verdict(DriveVerdict::ReadOnly, "read-only");
  return verdict(DriveVerdict::Eligible, "");
}

std::string EnumeratorName(const BlockDiskSnapshot& disk) {
  if (disk.isLoop) return disk.loopAdmitted ? "USBSTOR" : "";
  if (disk.bus == "usb") return disk.driver == "uas" ? "UASPSTOR" : "USBSTOR";
  if (disk.bus == "mmc") return "SD";
  return "";
}

bool IsCardReader(const BlockDiskSnapshot& disk) {
  if (disk.bus == "mmc" || disk.bus == "memstick") return true;
  std::string model = disk.model;
  std::transform(model.begin(), model.end(), model.begin(), [](unsigned char c) { return tolower(c); });
  return disk.bus == "usb" && model.find("reader") != std::string::npos;
}

std::string FriendlyName(const BlockDiskSnapshot& disk) {
  std::string name = Trim(disk.vendor + " " + disk.model);
  if (disk.isLoop)
    name = "Loop device " + disk.name;
  else if (disk.bus == "usb")
    name = Trim(name + " USB Device");
  if (name.empty()) name = disk.name;
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return name;
}
