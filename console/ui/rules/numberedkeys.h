// Lists stored as numbered keys of one namespace ("command1", "command2"
// ... of "cron", "port0", "port1" ... of "dedudad"): every numbered key is
// found, whatever its number and however many there are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CConfigTreeItem;

struct CNumberedKey {
  std::uint64_t number = 0;
  std::string name;  // as stored
};

// The children of `ns` (namespaces or variables, as asked) whose name is
// `prefix` (any case) followed by a decimal number written without leading
// zeros ("0" itself included), in the order of their numbers; a name that
// is there twice counts once (lookups find the first). None when `ns` is
// null.
std::vector<CNumberedKey> FindNumberedKeys(const CConfigTreeItem* ns, std::string_view prefix, bool namespaces);
