// The in-memory registry store of the fuzz targets (registry_memory.cpp),
// made empty for every input.
#pragma once

#include <string>

namespace fuzz {

// What the store holds beyond an empty one (values or keys on a root, open
// handles, a write transaction), one item a line; empty when nothing.
std::string RegistryLeftovers();

// Puts the store back as a process starts with it: every key below the
// roots deleted (a handle kept on one answers 1018), the roots' values
// gone, every handle closed, a write transaction that the input left open
// ended without its writes. Called on the thread that ran the input.
void ResetRegistry();

// Declared first in LLVMFuzzerTestOneInput: the input meets an empty store,
// and leaves one behind whatever it did. A store found holding anything
// stops the run, naming it, so that no input depends on the ones before.
class FreshRegistry {
 public:
  FreshRegistry();
  ~FreshRegistry() { ResetRegistry(); }
  FreshRegistry(const FreshRegistry&) = delete;
  FreshRegistry& operator=(const FreshRegistry&) = delete;
};

}  // namespace fuzz
