// TPK package files for the tests: a 92-byte header of archive version 3
// (name, author and info at their offsets) followed by a payload.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace package_test {

// Writes the package file; the package version is 0 to 63.
inline bool WriteTpk(const std::string& path, const std::string& name, const std::string& author,
                     const std::string& info, unsigned version, const std::string& payload = "payload\n") {
  std::vector<char> header(92, 0);
  header[0] = 'T';
  header[1] = 'P';
  header[2] = 'K';
  header[3] = static_cast<char>(0xC0u | (version & 0x3Fu));
  auto put = [&](size_t offset, size_t size, const std::string& text) {
    for (size_t i = 0; i < text.size() && i < size; ++i) header[offset + i] = text[i];
  };
  put(12, 16, name);
  put(44, 16, author);
  put(60, 32, info);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  out << payload;
  return static_cast<bool>(out);
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace package_test
