// Helpers shared by the imager test files (header-only, internal linkage).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/base/md5.h"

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

// A loop device (partitions scanned) over a sparse file of the test's
// folder, starting with `data` when given; detached at the end (after any
// mount of the folder is released). `node` stays empty when it cannot be made.
struct LoopDevice {
  explicit LoopDevice(const std::string& folder, const std::string& fileName,
                      unsigned long long size = 256ULL << 20, const std::string& data = "")
      : file(folder + "/" + fileName) {
    int fd = open(file.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    if (fd < 0) return;
    bool ok = ftruncate(fd, static_cast<off_t>(size)) == 0 &&
              (data.empty() || pwrite(fd, data.data(), data.size(), 0) == static_cast<ssize_t>(data.size()));
    close(fd);
    if (!ok) return;
    node = Capture("losetup -f --show -P '" + file + "'");
    while (!node.empty() && (node.back() == '\n' || node.back() == ' ')) node.pop_back();
  }
  ~LoopDevice() {
    if (!node.empty()) RunShell("losetup -d " + node);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  std::string name() const { return node.substr(node.rfind('/') + 1); }
  // The first bytes of the backing file.
  std::string Head(size_t bytes) const { return ReadFile(file).substr(0, bytes); }
  std::string file;
  std::string node;
};

}  // namespace imager_test
