// The imagers' command line: the input's NUL-separated pieces are the
// arguments after the program name, read by both editions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "imager/imagerapp.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size > 4096) return 0;
  const std::vector<std::string> args =
      size ? fuzz::Split(std::string_view(reinterpret_cast<const char*>(data), size), '\0')
           : std::vector<std::string>();
  std::string message;
  (void)ParseImagerCommandLine(args, false, &message);
  (void)ParseImagerCommandLine(args, true, &message);
  return 0;
}
