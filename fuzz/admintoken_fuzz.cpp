// The administration token's key table as the machine setting holds it, the
// lenient base32 reader, and the key and token of a MAC text. The first 40
// bytes are the table's text, the next 8 the time, the rest the MAC text
// (and the base32 text).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/operations/admintoken.h"
#include "registry_memory.h"

namespace {

// A MAC text MakeAdminTokenKey takes without a line on the error stream.
bool PlainMacText(const std::string& mac) {
  if (mac.size() != 17) return false;
  for (char c : mac)
    if (c != ':' && !std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size < kAdminTokenKeyTableLength + 8 || size > 4096) return 0;
  const std::string tableText(reinterpret_cast<const char*>(data), kAdminTokenKeyTableLength);
  std::uint64_t time = 0;
  std::memcpy(&time, data + kAdminTokenKeyTableLength, sizeof time);
  const std::string rest(reinterpret_cast<const char*>(data + kAdminTokenKeyTableLength + 8),
                         size - kAdminTokenKeyTableLength - 8);

  BYTE buffer[64];
  const int decoded = DecodeBase32(rest, buffer, sizeof buffer);
  if (decoded > static_cast<int>(sizeof buffer)) std::abort();

  CAdminTokenKeyTable table;
  if (!ParseAdminTokenKeyTable(tableText, table)) return 0;
  if (AdminTokenKeyTableText(table) != tableText) std::abort();  // the setting's text reads back
  if (!PlainMacText(rest)) return 0;
  std::string key;
  if (MakeAdminTokenKey(table, rest, key)) {
    std::string token;
    ComputeTimeToken(key, time, token);
    if (token.size() != 6) std::abort();
    (void)AdminTokenDetailText(rest, key, time, token);
  }
  std::string token, detail, error;
  (void)GenerateAdminTokenAt(table, time, 0, rest, token, detail, error);
  return 0;
}
