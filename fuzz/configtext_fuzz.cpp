// A terminal's configuration as the console reads it back: the text wrapper
// in the terminal's format (TCL below OS 5.1, JSON from there on) with the
// text it writes read again, the same bytes as a file of the terminal's
// local work folder (UTF-8 or the 8-bit code page), the mirror file of a
// terminal path read through the work folder, and the mapping between
// terminal paths and mirror names. The first byte picks the format and the
// encoding.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/model/configobjects.h"
#include "console/model/termworkdirs.h"
#include "console/operations/configformat.h"
#include "fuzz_support.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("configtext");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool json = mode & 1;
  const int utf8 = (mode >> 1) & 1;

  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      1, "T1", "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22,
      "SN1", 0, json ? 6 : 4, json ? 1 : 0);
  SetConfigFormatFromOSVersion(*terminal);

  std::string error;
  if (ParseConfigurationText(*terminal, &error, text)) {
    std::string written;
    GetConfigurationText(*terminal, written, &error);
    if (!written.empty()) {
      auto again = std::make_unique<CConfigurationTerminalLinux>(
          2, "T2", "00:11:22:33:44:66", "", "", inet_addr("127.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22,
          "SN2", 0, json ? 6 : 4, json ? 1 : 0);
      SetConfigFormatFromOSVersion(*again);
      if (!ParseConfigurationText(*again, &error, written)) std::abort();  // what we write reads back
    }
  }

  // The same bytes as the terminal's local configuration file.
  const std::string path = fuzz::ScratchFile("configuration.txt");
  fuzz::WriteFile(path, text);
  (void)ParseConfigurationFile(*terminal, &error, path, utf8);

  // Terminal paths and the mirror files of the work folder.
  const std::string firstLine = text.substr(0, text.find('\n'));
  std::string name;
  if (MirrorFileName(firstLine, name)) (void)TerminalPathFromLocalName(name);
  (void)TerminalPathFromLocalName(firstLine);
  std::string keyStore;
  (void)JavaKeyStoreTerminalPath(firstLine, keyStore);
  if (mode & 4) {
    const std::string mirror = terminal->GetMirrorFilePath("/config/sshinfos");
    if (!mirror.empty() && terminal->CreateTerminalDirs()) {
      fuzz::WriteFile(mirror, text);
      (void)terminal->ReadLocalTerminalFile("/config/sshinfos");
    }
  }
  return 0;
}
