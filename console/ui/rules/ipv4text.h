// The rules of the IPv4 address field: a dotted text of four decimal parts
// from 0 to 255, nothing else. Addresses are handed over in host byte order
// (the field's order) or network byte order (the order the scanner and the
// settings use).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The address of a dotted IPv4 text in host byte order; none for anything
// else (blank text, fewer or more than four parts, a part above 255, a part
// of more than three digits, signs, blanks, letters).
std::optional<std::uint32_t> ParseIPv4Text(const std::string& text);
// The dotted text of an address in host byte order.
std::string IPv4TextFromHostOrder(std::uint32_t hostOrder);
std::uint32_t IPv4HostToNetwork(std::uint32_t hostOrder);
std::uint32_t IPv4NetworkToHost(std::uint32_t networkOrder);
// Whether the field holds nothing but dots and blanks.
bool IsIPv4TextBlank(const std::string& text);
// The characters an address field takes while it is typed: digits and dots,
// at most 15 of them.
std::string FilterIPv4Chars(const std::string& text);
