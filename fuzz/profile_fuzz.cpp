// INI files through the profile calls, as the programs read them: every
// section and key name listed, each value read (through buffers of several
// sizes, the first byte picks the small one), the section reader's key lines,
// numbers and hex binaries, and, with bit 7 of the first byte, a key written
// into the first section and found there again, and the file read again.
// The file lives in the scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commonlib/cp1252.h"
#include "commonlib/inisection.h"
#include "commonlib/privateprofile.h"
#include "fuzz_support.h"
#include "registry_memory.h"

namespace {

// The zero-separated list a null section or key gives.
std::vector<std::string> NameList(const char* section, const std::string& path) {
  std::vector<char> buffer(8192);
  const DWORD n =
      GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
  if (n >= buffer.size()) std::abort();
  std::vector<std::string> names;
  for (size_t at = 0; at < n && buffer[at];) {
    names.emplace_back(buffer.data() + at);
    at += names.back().size() + 1;
  }
  return names;
}

void ReadAll(const std::string& path, DWORD smallSize) {
  const std::vector<std::string> sections = NameList(nullptr, path);
  // Every call reads and parses the whole file again: a few sections and
  // keys of each input reach every branch, and keep a run short.
  for (size_t s = 0; s < sections.size() && s < 4; ++s) {
    const std::string& section = sections[s];
    const std::vector<std::string> keys = NameList(section.c_str(), path);
    for (size_t k = 0; k < keys.size() && k < 8; ++k) {
      char small[16];
      const DWORD n = GetPrivateProfileStringA(section.c_str(), keys[k].c_str(), "def", small, smallSize, path.c_str());
      if (smallSize > 0 && n >= smallSize) std::abort();
      std::string value;
      (void)GetPrivateProfileValue(section, keys[k], value, path, "def ");
    }
    CIniSection ini(section, path);
    const int count = ini.GetKeyCount();
    for (int i = 0; i <= count && i < 8; ++i) {
      std::string key, value;
      if (!ini.GetKey(i, key, &value)) continue;
      char keyBuffer[8], valueBuffer[8];
      (void)ini.GetKey(i, keyBuffer, sizeof keyBuffer, valueBuffer, sizeof valueBuffer);
      int number = 0;
      (void)ini.ReadInt(key.c_str(), number);
      WORD word = 0;
      (void)ini.ReadWord(key.c_str(), word);
      BYTE bytes[16];
      UINT decoded = 0;
      (void)ini.ReadBinary(key.c_str(), bytes, sizeof bytes, &decoded);
      if (decoded > sizeof bytes) std::abort();
      std::string text;
      (void)ini.ReadString(key.c_str(), text);
    }
  }
  (void)IniGetSectionCount(path);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("profile");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const DWORD smallSize = data[0] % 17;
  const std::string path = fuzz::ScratchFile("settings.ini");
  fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  ReadAll(path, smallSize);
  if (data[0] & 0x80) {
    const std::vector<std::string> sections = NameList(nullptr, path);
    const std::string section = sections.empty() ? "Added" : sections.front();
    // A name the code page cannot hold is written with '?' in a code-page
    // file (by design); any other name must find the key just written.
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool nameKept = IsValidUtf8(bytes) || Cp1252ToUtf8(Utf8ToCp1252(section)) == section;
    if (WritePrivateProfileStringA(section.c_str(), "FuzzKey", "value \"quoted\"", path.c_str())) {
      std::string value;
      if (nameKept && !GetPrivateProfileValue(section, "FuzzKey", value, path)) std::abort();
    }
    (void)WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, path.c_str());
    ReadAll(path, smallSize);
  }
  return 0;
}
