// One kernel uevent datagram as the device-change monitor reads it.
#include <cstddef>
#include <cstdint>

#include "imager/devicechange.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  UeventMessage message;
  (void)ParseUevent(reinterpret_cast<const char*>(data), size, &message);
  return 0;
}
