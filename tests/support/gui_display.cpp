// Linked into every GUI test program (harbix_add_test_suite ... GUI).
// Under scripts/with-displays (HARBIX_DISPLAY_POOL names its pool file, one
// display number a line), the program takes a display of the pool that no
// other test program holds: it locks "<pool>.<number>.lock" for as long as it
// runs (the kernel lets go of the lock when the program ends, however it
// ends), and it and everything it starts use that display. When every display
// is held it waits for one. Run any other way, DISPLAY stays as it was.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> PoolDisplays(const std::string& pool) {
  std::vector<std::string> numbers;
  std::ifstream in(pool);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) numbers.push_back(line);
  return numbers;
}

// The display's lock, held until the program ends; -1 when another holds it.
int TryLockDisplay(const std::string& pool, const std::string& number) {
  const int fd = open((pool + "." + number + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  close(fd);
  return -1;
}

bool UsePoolDisplay() {
  const char* pool = std::getenv("HARBIX_DISPLAY_POOL");
  if (pool == nullptr || *pool == '\0') return false;
  const std::vector<std::string> numbers = PoolDisplays(pool);
  if (numbers.empty()) return false;
  // ctest runs no more window programs at once than there are displays, so
  // a wait is short (a program that is just ending); after ten minutes the
  // first display is shared rather than the test lost.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  for (;;) {
    for (const std::string& number : numbers)
      if (TryLockDisplay(pool, number) >= 0) return setenv("DISPLAY", (":" + number).c_str(), 1) == 0;
    if (std::chrono::steady_clock::now() > deadline) return setenv("DISPLAY", (":" + numbers[0]).c_str(), 1) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

const bool g_displayChosen = UsePoolDisplay();

}  // namespace
