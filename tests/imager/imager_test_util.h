// Helpers shared by the imager test files (header-only, internal linkage).
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include "testpaths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/base/md5.h"
#include "imager/blockdevices.h"

namespace imager_test {

inline std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "imager-test-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  char* made = mkdtemp(name.data());
  return made ? made : "";
}

struct TempFolder {
  TempFolder() : path(MakeTempFolder()) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Data that compresses somewhat, like a disk image: runs of text and noise.
inline std::string ImageData(size_t size, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string data;
  data.reserve(size);
  while (data.size() < size) {
    if (rng() % 3 == 0) {
      for (int i = 0; i < 300 && data.size() < size; ++i) data.push_back(static_cast<char>(rng()));
    } else {
      const char* text = "Pivoda thin client image block ";
      for (int i = 0; i < 10 && data.size() < size; ++i)
        for (const char* p = text; *p && data.size() < size; ++p) data.push_back(*p);
    }
  }
  return data;
}

inline std::string Md5Hex(const std::string& data) { return GetMD5Hex(data.data(), static_cast<int>(data.size())); }

// Runs a shell command line of the test itself (fixed text, test paths only).
inline int RunShell(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The standard output of a shell command line of the test itself.
inline std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Whether the loop device `node` is attached to `file` (same inode), read
// through an open descriptor of the device.
inline bool LoopBackedBy(int loopFd, const std::string& file) {
  struct stat st {};
  loop_info64 info{};
  return stat(file.c_str(), &st) == 0 && ioctl(loopFd, LOOP_GET_STATUS64, &info) == 0 &&
         info.lo_inode == static_cast<__u64>(st.st_ino) && info.lo_device == static_cast<__u64>(st.st_dev);
}

inline bool LoopBackedBy(const std::string& node, const std::string& file) {
  int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool backed = LoopBackedBy(fd, file);
  close(fd);
  return backed;
}

// Attaches a loop device (partitions scanned) to `file`; the node, or empty.
inline std::string AttachLoop(const std::string& file, bool readOnly = false) {
  std::string node = Capture(std::string("losetup -f --show -P ") + (readOnly ? "-r '" : "'") + file + "'");
  while (!node.empty() && (node.back() == '\n' || node.back() == ' ')) node.pop_back();
  return node;
}

// Detaches `node` only while it is still attached to `file`: a node that
// another program got meanwhile is never touched. A device still in use is
// let go by the kernel once its last user closes it.
inline void DetachLoop(const std::string& node, const std::string& file) {
  int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  const bool ours = LoopBackedBy(fd, file);
  if (ours && ioctl(fd, LOOP_CLR_FD, 0) != 0 && errno == EBUSY) {
    loop_info64 info{};
    if (ioctl(fd, LOOP_GET_STATUS64, &info) == 0 && LoopBackedBy(fd, file)) {
      info.lo_flags |= LO_FLAGS_AUTOCLEAR;
      ioctl(fd, LOOP_SET_STATUS64, &info);
    }
  }
  close(fd);
  if (!ours) return;
  // While another program (a listing of another test, a device probe) holds
  // the device, the kernel only marks it to be let go at its last close,
  // even when the detach says it succeeded: wait, at most 10 s, until it is
  // gone, so the caller sees the drive gone. The device is watched through
  // sysfs, never opened, so this wait does not hold it itself.
  std::error_code error;
  const std::string path = std::filesystem::weakly_canonical(file, error).string();
  const std::string backing = "/sys/block/" + node.substr(node.rfind('/') + 1) + "/loop/backing_file";
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(backing);
    std::string current;
    if (!in || !std::getline(in, current) || current != path) return;
    usleep(10000);
  }
}

// A loop device (partitions scanned) over a sparse file of the test's
// folder, starting with `data` when given; detached at the end (after any
// mount of the folder is released), and only while it is still this file's.
// `node` stays empty when it cannot be made.
struct LoopDevice {
  explicit LoopDevice(const std::string& folder, const std::string& fileName, unsigned long long size = 256ULL << 20,
                      const std::string& data = "")
      : file(folder + "/" + fileName) {
    int fd = open(file.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    if (fd < 0) return;
    bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0 &&
              (data.empty() || pwrite(fd, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size()));
    close(fd);
    if (!ok) return;
    node = AttachLoop(file);
  }
  ~LoopDevice() {
    if (!node.empty()) DetachLoop(node, file);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  std::string name() const { return node.substr(node.rfind('/') + 1); }
  // The first bytes of the backing file.
  std::string Head(size_t bytes) const { return ReadFile(file).substr(0, bytes); }
  std::string file;
  std::string node;
};

// The value of the loop switch that admits the loop devices over these
// backing files, and no others.
inline std::string AdmitFiles(const std::vector<std::string>& files) {
  std::string value;
  for (const std::string& file : files) value += (value.empty() ? "" : ",") + file;
  return value;
}

#ifdef IMAGER_SLOWDISK
// The slow disk stand-in (tests/peers/slowdisk) mounted in a folder of the
// test: `file` is its disk image, `Reads()` how many reads began and ended.
struct SlowDisk {
  SlowDisk(const std::string& folder, unsigned sizeMiB, unsigned delayMs, bool hold) : mountPoint(folder) {
    mkdir(folder.c_str(), 0700);
    mounted = RunShell(std::string("'") + IMAGER_SLOWDISK + "' " + std::to_string(sizeMiB) + " " +
                       std::to_string(delayMs) + (hold ? " hold '" : " '") + folder + "'") == 0;
    file = folder + "/disk.img";
  }
  ~SlowDisk() {
    Release();
    // Lazily: a loop device that still lets go of the file does not keep it.
    if (mounted) umount2(mountPoint.c_str(), MNT_DETACH);
    rmdir(mountPoint.c_str());
  }
  SlowDisk(const SlowDisk&) = delete;
  SlowDisk& operator=(const SlowDisk&) = delete;
  // Reads of the disk begun and ended so far.
  void Reads(unsigned long long* begun, unsigned long long* ended) const {
    *begun = *ended = 0;
    sscanf(ReadFile(mountPoint + "/reads").c_str(), "begun %llu ended %llu", begun, ended);
  }
  unsigned long long Begun() const {
    unsigned long long begun = 0, ended = 0;
    Reads(&begun, &ended);
    return begun;
  }
  // Lets the held reads go on.
  void Release() { unlink((mountPoint + "/hold").c_str()); }
  std::string mountPoint;
  std::string file;
  bool mounted = false;
};
#endif

// A drive as a listing names it, for engines given file-backed drives.
inline CDriveInfo Drive(DWORD number, ULONGLONG size) {
  CDriveInfo drive;
  drive.driveNumber = static_cast<int>(number);
  drive.driveIndex = 128 + number;
  drive.size = size;
  drive.devicePath = "/dev/test" + std::to_string(number);
  return drive;
}

// Every entry of a zip file with its bytes; empty when it cannot be opened.
inline std::map<std::string, std::string> ZipContents(const std::string& path) {
  std::map<std::string, std::string> contents;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return contents;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_fread(file, data.data(), st.size);
    zip_fclose(file);
    contents[st.name] = data;
  }
  zip_close(archive);
  return contents;
}

}  // namespace imager_test
