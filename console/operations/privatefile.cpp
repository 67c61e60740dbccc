/*
 * Creates or empties a file and writes the whole text into it, handing back the system's error
 * text at the first failure.
 */
#include "console/operations/privatefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool WritePrivateFile(const std::string& path, const std::string& text, bool exclusive, std::string& error) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  const int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // Interrupted before a byte was written: the same remainder is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(n < 0 ? errno : EIO);
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}
