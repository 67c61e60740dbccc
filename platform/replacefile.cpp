#include "platform/replacefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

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

// The folder of `path` and the name in it.
void SplitFolderName(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// The writer's process id of a temporary file of `name`
// ("<name>.<pid>.<n>.tmp"), 0 when `entry` is no such file.
pid_t TempWriter(std::string_view entry, std::string_view name) {
  constexpr std::string_view kEnd = ".tmp";
  if (entry.size() <= name.size() + 1 + kEnd.size() || entry.substr(0, name.size()) != name ||
      entry[name.size()] != '.' || entry.substr(entry.size() - kEnd.size()) != kEnd)
    return 0;
  const std::string_view middle = entry.substr(name.size() + 1, entry.size() - name.size() - 1 - kEnd.size());
  const std::size_t dot = middle.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == middle.size() || dot > 9) return 0;
  for (std::size_t i = 0; i < middle.size(); ++i) {
    if (i != dot && (middle[i] < '0' || middle[i] > '9')) return 0;
  }
  const long pid = std::strtol(std::string(middle.substr(0, dot)).c_str(), nullptr, 10);
  return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

// Removes the temporary files that writers of `name` which are gone left in
// the folder (a writer killed between its create and its rename). A file of
// a running process, of this one or of a process that is not ours to
// signal (it runs) stays; so does anything that is no regular file.
void RemoveLeftovers(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dirFd = ::dirfd(dir);
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t writer = TempWriter(entry->d_name, name);
    if (writer == 0 || writer == self) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// Flushes the folder, so that the rename in it survives a crash.
bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file system that cannot flush a folder says EINVAL: nothing to do.
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  const int err = errno;
  ::close(fd);
  errno = err;
  return ok;
}

}  // namespace

bool ReplaceFileContent(const std::string& path, const void* data, std::size_t size, mode_t mode,
                        ReplaceFileStep* failed) {
  if (failed) *failed = ReplaceFileStep::kNone;
  if (path.empty()) {
    errno = ENOENT;
    return Fail(ReplaceFileStep::kCreate, failed, -1, {});
  }
  std::string folder, name;
  SplitFolderName(path, folder, name);
  RemoveLeftovers(folder, name);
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
  if (!SyncFolder(folder)) return Fail(ReplaceFileStep::kSync, failed, -1, {});
  return true;
}
