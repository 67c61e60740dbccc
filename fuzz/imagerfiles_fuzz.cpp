// The full imager's own files: the input is the program file, whose trailer
// names the embedded image and its INI description; both are found, written
// out into the scratch folder's work folder, checked against their digests,
// and the description read. The same bytes are also read as an export
// manifest (as text and as a file) and as an INI description text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "imager/embedded.h"
#include "imager/exportmanifest.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("imagerfiles");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string program = fuzz::ScratchFile("program");
  fuzz::WriteFile(program, bytes);

  std::string error;
  EmbeddedFile file;
  (void)FindEmbeddedFile(program, kResourceImage, &file, &error);
  (void)FindEmbeddedFile(program, kResourceDescription, &file, &error);
  EmbeddedImageInfo info;
  (void)PrepareEmbeddedImage(program, &info, &error);

  (void)ParseExportManifest(bytes);
  ExportManifest manifest;
  (void)ReadExportManifest(program, &manifest);
  for (const char* key : {"TITLE", "VERSION", "BUILDDATE"}) (void)ReadIniText(bytes, "ISOImage", key);
  return 0;
}
