// Shared helpers of the fuzz targets: a private scratch folder per process
// that holds every file a target writes, and that the registry store, TEMP,
// HOME and the XDG folders point into, so nothing outside it is touched.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string& ScratchPath() {
  static std::string path;
  return path;
}

// Makes the scratch folder (0700, under FUZZ_SCRATCH_DIR, else /dev/shm when
// it can be written, else TMPDIR or /tmp) and points the environment into it.
// A memory file system keeps the files' syncs cheap (the registry itself is
// kept in memory: registry_memory.cpp). Call once from LLVMFuzzerInitialize.
inline void InitScratch(const char* target) {
  const char* base = std::getenv("FUZZ_SCRATCH_DIR");
  if (!base || !*base) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/harbix-fuzz-" + target + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) std::abort();
  ScratchPath() = buffer.data();
  const std::string& dir = ScratchPath();
  for (const char* sub : {"registry", "temp", "home", "config", "cache", "files"})
    std::filesystem::create_directories(dir + "/" + sub);
  setenv("HARBIX_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
  setenv("TEMP", (dir + "/temp").c_str(), 1);
  setenv("TMP", (dir + "/temp").c_str(), 1);
  setenv("HOME", (dir + "/home").c_str(), 1);
  setenv("USERPROFILE", (dir + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/home").c_str(), 1);
  // The scratch folder goes when the run ends normally.
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(ScratchPath(), ec);
  });
}

// A path inside the scratch folder's "files" folder.
inline std::string ScratchFile(const std::string& name) { return ScratchPath() + "/files/" + name; }

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The text cut into lines at '\n' (a '\r' before it dropped), as the
// terminal answers are read.
inline std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The text cut at every `separator` (empty pieces kept).
inline std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace fuzz
