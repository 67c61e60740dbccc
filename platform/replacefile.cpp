#include "platform/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/writeall.h"

namespace {

std::atomic<unsigned> g_tempCounter{0};

bool Fail(ReplaceFileStep step, ReplaceFileStep* failed, int fd, const std::string& temp) {
  const int err = errno;
  if (fd >= 0) ::close(fd);
  if (!temp.empty()) ::unlink(temp.c_str());
  if (failed) *failed = step;
  errno = err;
  return false;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, const void* data, std::size_t size, mode_t mode,
                        ReplaceFileStep* failed) {
  if (failed) *failed = ReplaceFileStep::kNone;
  if (path.empty()) {
    errno = ENOENT;
    return Fail(ReplaceFileStep::kCreate, failed, -1, {});
  }
  const mode_t createMode = mode == kReplaceFileUmaskMode ? 0666 : 0600;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.tmp", static_cast<int>(::getpid()), g_tempCounter.fetch_add(1));
    temp = path + suffix;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(ReplaceFileStep::kCreate, failed, -1, {});
  if (mode != kReplaceFileUmaskMode && ::fchmod(fd, mode) != 0) {
    return Fail(ReplaceFileStep::kCreate, failed, fd, temp);
  }
  if (!WriteAll(fd, data, size) || ::fsync(fd) != 0) return Fail(ReplaceFileStep::kWrite, failed, fd, temp);
  const int closed = ::close(fd);
  if (closed != 0) return Fail(ReplaceFileStep::kWrite, failed, -1, temp);
  if (::rename(temp.c_str(), path.c_str()) != 0) return Fail(ReplaceFileStep::kRename, failed, -1, temp);
  return true;
}
