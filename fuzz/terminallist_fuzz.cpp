// A terminals list file as the import reads it: the whole text (UTF-8 or
// the 8-bit code page) up to its first bad line, each entry made into a
// terminal, and every entry written as a line again, which must read back
// as the same fields (the separator and line ends written as ',' and a
// blank).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/operations/terminallist.h"
#include "fuzz_support.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("terminallist");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const CTerminalList list = ParseTerminalListText(bytes);
  std::vector<std::string> lines;
  DWORD id = 1;
  for (const CTerminalListEntry& entry : list.entries) {
    (void)MakeListedTerminal(entry, id++);
    const std::string line = TerminalListLine(entry, nullptr);
    CTerminalListEntry again;
    if (!ParseTerminalListLine(line, again, nullptr)) std::abort();
    if (again.mac != TerminalListField(entry.mac, nullptr) || again.name != TerminalListField(entry.name, nullptr) ||
        again.group != TerminalListField(entry.group, nullptr) || again.port != entry.port ||
        again.serial != TerminalListField(entry.serial, nullptr))
      std::abort();
    lines.push_back(line);
  }
  // What the export writes reads back whole.
  const CTerminalList written = ParseTerminalListText(TerminalListText(lines));
  if (written.badLine != 0 || written.entries.size() != list.entries.size()) std::abort();
  return 0;
}
