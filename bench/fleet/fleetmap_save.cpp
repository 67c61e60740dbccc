// One save of a fleet map of N terminals in 100 groups into the user store
// that HARBIX_REGISTRY_DIR names, by this process, which then ends normally:
// journal.sh runs it again and again and looks at the store's files.
// usage: fleetmap_save N
#include <cstdio>
#include <cstdlib>

#include "bench/fleet/fleetmap.h"

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 0;
  if (count < 1 || std::getenv("HARBIX_REGISTRY_DIR") == nullptr) {
    std::fprintf(stderr, "usage: HARBIX_REGISTRY_DIR=folder fleetmap_save N\n");
    return 2;
  }
  SetClientServerMode(false);
  if (!bench_fleet::WriteMap(count, 100)) {
    std::fprintf(stderr, "fleetmap_save: the map could not be written\n");
    return 1;
  }
  return 0;
}
