/*
 * Reads, writes and filters dotted IPv4 texts, held between calls as one 32-bit number with the
 * first part in the top byte.
 */
#include "console/ui/rules/ipv4text.h"

#include <arpa/inet.h>

std::optional<std::uint32_t> ParseIPv4Text(const std::string& text) {
  std::uint32_t address = 0;
  int parts = 0;
  size_t at = 0;
  while (true) {
    size_t digits = 0;
    unsigned value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Three digits keep the value at 999 or less, so it cannot overflow; "010" is read as
      // decimal 10.
      if (++digits > 3) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[at] - '0');
      ++at;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    address = (address << 8) | value;
    ++parts;
    if (at == text.size()) break;
    // A dot after the fourth part is refused here; after an earlier part the next round demands a
    // digit.
    if (text[at] != '.' || parts == 4) return std::nullopt;
    ++at;
  }
  if (parts != 4) return std::nullopt;
  return address;
}

std::string IPv4TextFromHostOrder(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) +
         "." + std::to_string(a & 0xFF);
}

std::uint32_t IPv4HostToNetwork(std::uint32_t hostOrder) { return htonl(hostOrder); }
std::uint32_t IPv4NetworkToHost(std::uint32_t networkOrder) { return ntohl(networkOrder); }

bool IsIPv4TextBlank(const std::string& text) { return text.find_first_not_of(". \t") == std::string::npos; }

std::string FilterIPv4Chars(const std::string& text) {
  std::string kept;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || c == '.') kept += c;
    if (kept.size() == 15) break;
  }
  return kept;
}
