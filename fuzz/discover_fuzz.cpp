// The terminals' discovery replies: one datagram's text read as the scanner
// reads it (version 2, and the older versions), then every value it kept.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/discoverclient.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0 || size > kDiscoverMaxReply + 1) return 0;
  const int version = data[0] % 4;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  CDiscoverReply reply;
  if (reply.Parse(text, version)) {
    (void)reply.GetSummary();
    for (const auto& [name, value] : reply.StringValues) (void)reply.GetStringValue(name);
    for (const auto& [name, value] : reply.IntValues) (void)reply.GetIntValue(name);
    for (const auto& [name, value] : reply.BoolValues) (void)reply.GetBoolValue(name);
    (void)reply.HasStringValue("serverName");
    (void)reply.GetIntValue("missing");
  }
  reply.Reset();
  return 0;
}
