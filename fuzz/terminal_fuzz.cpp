// What a terminal answers over SSH, read into the terminal object: the
// information command's answer (with its xrandr, resolution and sound
// blocks), xrandr's output alone, the package listing, the USB tool's list,
// the kernel name and the time-zone listing. The first byte picks the
// reader and the terminal's OS version; the rest are the answer's lines.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "console/model/configobjects.h"
#include "console/model/dynamicdisplays.h"
#include "console/operations/terminfo.h"
#include "console/operations/termpackages.h"
#include "console/operations/termpower.h"
#include "fuzz_support.h"
#include "registry_memory.h"

namespace {

std::unique_ptr<CConfigurationTerminalLinux> MakeTerminal(int osMajor, int osMinor) {
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      1, "T1", "00:11:22:33:44:55", "", "", inet_addr("127.0.0.1"), 0, 0, inet_addr("255.255.255.0"), 0, 0, "", 22,
      "SN1", 0, osMajor, osMinor);
  terminal->m_configuredPort = 22;
  return terminal;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("terminal");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const CStringArray lines = fuzz::Lines(text);
  const int osMajor = 3 + (mode >> 4) % 4;  // 3 .. 6
  const int osMinor = (mode >> 3) & 1;
  std::string error;

  switch (mode % 4) {
    case 0: {
      auto terminal = MakeTerminal(osMajor, osMinor);
      int timeZones = 0, siteExceptions = 0;
      (void)ParseTerminalInfos(*terminal, lines, &error, &timeZones, &siteExceptions);
      (void)BuildTerminalInfoCommand(*terminal, false);
      for (const CDynamicDisplay& display : terminal->m_displays) {
        (void)display.GetCurrentFrequency();
        (void)display.GetPreferredFrequency();
      }
      break;
    }
    case 1: {
      CDynamicDisplays displays;
      displays.ParseXrandr(lines);
      (void)displays.Dump();
      for (const char* resolution : {"1920x1080", "1280x1024", ""}) {
        (void)displays.GetFirstDisplayFrequences(resolution);
        (void)displays.GetSecondDisplayFrequences(resolution);
      }
      for (const CDynamicDisplay& display : displays) {
        (void)display.GetCurrentFrequency();
        (void)display.GetPreferredFrequency();
      }
      break;
    }
    case 2: {
      auto terminal = MakeTerminal(osMajor, osMinor);
      (void)ParsePackagesConfig(*terminal, lines, &error);
      (void)ParsePackagesConfig(*terminal, lines, &error);  // over the list it built
      break;
    }
    default: {
      CStringArray devices;
      ParseQelUSBDevices(lines, devices);
      CUSBDeviceArray records;
      for (const std::string& line : lines) AddUSBDeviceLine(records, line);
      auto terminal = MakeTerminal(osMajor, osMinor);
      (void)SetTypeFromUname(*terminal, text, &error);
      const std::string path = fuzz::ScratchFile("timezone.txt");
      fuzz::WriteFile(path, text);
      CTimeZonesArray zones;
      (void)ReadTimeZonesFile(zones, path, &error);
      break;
    }
  }
  return 0;
}
