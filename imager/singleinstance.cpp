/*
 * Guards a title with an exclusive, non-blocking flock on a file in the given folder. The lock
 * lives as long as m_fd is open, so Release, the destructor or the end of the process frees it.
 * The file stays on disk afterwards, and its mere presence does not mean that the title is in use.
 */
#include "imager/singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commonlib/base/md5.h"
#include "commonlib/base/strformat.h"
#include "imager/imagerapp.h"

CSingleInstanceLock::~CSingleInstanceLock() { Release(); }

bool CSingleInstanceLock::Acquire(const std::string& folder, const std::string& title, bool* otherRunning,
                                  std::string* errorText) {
  if (otherRunning) *otherRunning = false;
  // A lock held before is given up first, so a failed Acquire leaves the object holding none.
  Release();
  if (!EnsurePrivateFolder(folder, true, errorText)) return false;
  // The title may hold any character: the lock is named by its digest.
  const std::string path = folder + "/instance-" + GetMD5Hex(title.data(), static_cast<int>(title.size())) + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errorText) *errorText = StrFormat("Unable to open '%s' (%s)", path.c_str(), strerror(errno));
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved because close may overwrite errno.
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) {
      if (otherRunning) *otherRunning = true;
      if (errorText) *errorText = StrFormat("'%s' is already running", title.c_str());
    } else if (errorText) {
      *errorText = StrFormat("Unable to lock '%s' (%s)", path.c_str(), strerror(error));
    }
    return false;
  }
  m_fd = fd;
  return true;
}

void CSingleInstanceLock::Release() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}
