// The header of a TPK package file (and the record made from it), read from
// a file in the scratch folder that holds the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/model/termpackages.h"
#include "fuzz_support.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("tpkheader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  const std::string path = fuzz::ScratchFile("package.tpk");
  fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  std::string error, name, author, description, md5;
  unsigned version = 0, archive = 0;
  (void)ReadTPKHeader(&error, path, name, author, description, version, archive, md5);
  CTermPackage package;
  (void)package.LoadFromTPKFile(path, &error);
  (void)PackageNameFromFileName(name);
  return 0;
}
