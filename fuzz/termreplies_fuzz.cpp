// What terminals and the tools around them answer, read by the console: the
// date reader's line, the configured network name, the boot checksums, the
// scan's SSH banner and port list, the agent installation's error file, the
// PuTTY tools' output and status files and an error detail file. Every
// reader gets the same input; the first byte picks the configuration form
// and the number of status lines expected.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/terminalhelpers.h"
#include "console/operations/agentinstall.h"
#include "console/operations/configformat.h"
#include "console/operations/scripttransport.h"
#include "console/operations/terminalreaders.h"
#include "console/operations/termscanner.h"
#include "console/operations/termworkers.h"
#include "fuzz_support.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("termreplies");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0 || size > 16384) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> split = fuzz::Lines(text);
  const CStringArray lines(split.begin(), split.end());
  std::string error;

  // The date: seconds since 1970 on the first line.
  DWORD seconds = 0;
  if (!lines.empty()) (void)ParseSecondsSince1970(lines.front(), seconds);

  // The network name of the configuration read back.
  const bool json = mode & 1;
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      1, "T1", "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22,
      "SN1", 0, json ? 6 : 4, json ? 1 : 0);
  SetConfigFormatFromOSVersion(*terminal);
  if (ParseConfigurationText(*terminal, &error, text)) (void)GetConfigValue(*terminal, "network", "name", 0);

  // Boot checksums: written only when they are 32 hexadecimal digits.
  std::string initrdSum, kernelSum;
  ParseBootChecksums(lines, initrdSum, kernelSum);

  // The scan: an SSH identification line and a ports text.
  std::string mac;
  if (ParseScanBanner(split.empty() ? text : split.front(), "127.0.0.1", mac, error) && mac.size() != 17)
    std::abort();  // a MAC address text
  if (ParseScanPorts(text).size() > 10) std::abort();

  // Files the tools leave: the agent installation's error file, an error
  // detail file, the PuTTY tools' output and status files.
  const std::string file = fuzz::ScratchFile("reply.txt");
  fuzz::WriteFile(file, text);
  (void)ParseAgentInstallOutcome(file, &error);
  (void)ReadErrorDetailFile(file);
  std::vector<std::string> output;
  (void)ScriptOutputSucceeded(text, &output);
  (void)StatusTextSucceeded(text, (mode >> 1) & 7);
  return 0;
}
