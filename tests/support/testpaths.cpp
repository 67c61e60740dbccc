/*
 * Finds a small value file from the running program's own path, whatever the working directory,
 * and caches its text in a map that threads share under a lock.
 */
#include "testpaths.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace harbix_test {

namespace {

std::string ProgramPath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  // readlink adds no terminating zero, so the length must come from its result.
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

const char* TestPath(const char* name) {
  static std::mutex lock;
  static std::map<std::string, std::string> values;
  std::lock_guard<std::mutex> guard(lock);
  auto found = values.find(name);
  if (found != values.end()) return found->second.c_str();
  const std::string file = ProgramPath() + ".paths/" + name;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "test path %s: cannot read %s (run the suite from its build folder)\n", name, file.c_str());
    std::abort();
  }
  // Only trailing line ends are dropped: "/src\r\n" gives "/src", while spaces stay.
  std::string value((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  // Map entries don't move when others are added and none is erased here, so the pointer outlives
  // the lock.
  return values.emplace(name, value).first->second.c_str();
}

}  // namespace harbix_test
