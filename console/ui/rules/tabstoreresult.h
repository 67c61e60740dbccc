// What a page's store did: the "namespace/variable" names it wrote or
// removed, in order, and those whose control held a value it could not
// store (that value stays as it was stored). Names only: never the values.
#pragma once

#include <string>
#include <vector>

struct CTabStoreResult {
  std::vector<std::string> written;
  std::vector<std::string> refused;
};
