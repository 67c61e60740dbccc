// The virtual terminals' files: an "@" list file (JSON) read from its text
// and from a file, and a terminal folder's identity file
// "terminal_ident.txt" with its variables expanded, then the addresses and
// option texts it holds. The first byte picks the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commonlib/jsonitem.h"
#include "console/ui/rules/virtualtermrules.h"
#include "fuzz_support.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("virtualterm");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0 || size > 16384) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string file = fuzz::ScratchFile("input");
  fuzz::WriteFile(file, text);

  if (data[0] & 1) {
    CJSonItem document;
    if (document.Parse(text.c_str())) {
      const VirtualTermList list = ParseVirtualTermList(document);
      for (const VirtualTermListEntry& entry : list.terminals)
        if (entry.path.empty()) std::abort();  // empty folders are left out
    }
    (void)LoadVirtualTermListFile(file);
    return 0;
  }

  VirtualTermVariables variables;
  SetVirtualTermFolderVariables(variables, fuzz::ScratchPath() + "/files", data[0] >> 1);
  VirtualTermIdent ident;
  std::string missing;
  if (ReadVirtualTermIdent(file, variables, ident, missing) == VirtualTermIdentResult::Ok) {
    (void)ClassifyVirtualTermPlatform(ident.platform);
    const std::string address = NormalizeVirtualTermAddress(ident.ipAddress);
    if (NormalizeVirtualTermAddress(address) != address) std::abort();  // stable once written
    (void)VirtualTermAddressToNet(ident.ipNetmask);
  }
  (void)IsVirtualTermOptionOn(text);
  (void)NormalizeVirtualTermAddress(text);
  return 0;
}
