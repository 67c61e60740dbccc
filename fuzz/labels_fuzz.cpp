// Label files (language texts of tools and add-ons): the input is a language
// file in the scratch folder, loaded as the store loads it, then parsed again
// in overloading mode, and its labels read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/ui/labels/i18nlabels.h"
#include "fuzz_support.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("labels");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const BOOL showIds = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzz::WriteFile(fuzz::ScratchFile("lang_1033.txt"), text);

  CI18NLabels::CI18NLabelsInstance instance;
  instance.m_langFileTemplate = fuzz::ScratchFile("lang_%u.txt");
  (void)instance.LoadI18NLabels(1033, 0, showIds);
  (void)instance.ParseLines(fuzz::Lines(text), true, showIds);
  for (const auto& entry : instance.m_entries) {
    if (entry.id < 0) continue;
    (void)instance.GetLabel(static_cast<UINT>(entry.id), TRUE);
    (void)instance.GetLabel(static_cast<UINT>(entry.id), FALSE);
  }
  (void)instance.GetLabel(0, TRUE);
  (void)instance.GetLabel(0xFFFFFFFFu, FALSE);
  return 0;
}
