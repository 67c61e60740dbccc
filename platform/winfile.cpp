#include "platform/winfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/winerror.h"
#include "platform/wintime.h"
#include "platform/writeall.h"

namespace {

// ---- errors ---------------------------------------------------------------

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsDirectoryPath(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets the last error for a failed call on `path`: a missing entry is 2 when
// its folder exists, 3 when the folder is missing too.
DWORD FailOn(const std::string& path, int err) {
  DWORD code = Win32ErrorFromErrno(err, err == ENOENT && !IsDirectoryPath(ParentOf(path)));
  SetLastError(code);
  return code;
}

// ---- attributes -----------------------------------------------------------

FILETIME ToFileTime(const struct statx_timestamp& t) {
  struct timespec ts;
  ts.tv_sec = t.tv_sec;
  ts.tv_nsec = t.tv_nsec;
  return FileTimeFromTimespec(ts);
}

// Fills attributes, sizes and times of `name` in folder `dirFd` (a symbolic
// link reported with the attributes of its target). False when it is gone.
bool Describe(int dirFd, const char* name, WIN32_FIND_DATA* data) {
  struct statx sx;
  int emptyPath = name[0] == '\0' ? AT_EMPTY_PATH : 0;
  if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | emptyPath, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  DWORD attributes = 0;
  if (S_ISLNK(sx.stx_mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    struct statx target;
    if (::statx(dirFd, name, 0, STATX_BASIC_STATS | STATX_BTIME, &target) == 0) sx = target;
  }
  if (S_ISDIR(sx.stx_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (!(sx.stx_mode & S_IWUSR)) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  data->dwFileAttributes = attributes;
  data->ftLastWriteTime = ToFileTime(sx.stx_mtime);
  data->ftLastAccessTime = ToFileTime(sx.stx_atime);
  data->ftCreationTime = (sx.stx_mask & STATX_BTIME) ? ToFileTime(sx.stx_btime) : data->ftLastWriteTime;
  ULONGLONG size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  return true;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MatchPlain(std::string_view p, std::string_view n) {
  // Iterative match with one back-tracking point for the last '*'.
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || Lower(p[pi]) == Lower(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// ---- share modes ----------------------------------------------------------

// Marker bytes far beyond any data: each open holds a shared lock on the
// bytes that describe it, and tests the opposite bytes of the others.
constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
enum ShareByte : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

struct flock Marker(short type, off_t which) {
  struct flock lk {};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = kShareBase + which;
  lk.l_len = 1;
  return lk;
}

bool LockByte(int fd, off_t which) {
  struct flock lk = Marker(F_RDLCK, which);
  return ::fcntl(fd, F_OFD_SETLK, &lk) == 0;
}

// True when another open holds the marker byte.
bool HeldByOther(int fd, off_t which) {
  struct flock lk = Marker(F_WRLCK, which);
  return ::fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
}

// Records this open's access and share mode and checks them against the other
// opens. A conflict leaves the caller to close the descriptor.
bool TakeShareLocks(int fd, DWORD access, DWORD share) {
  bool wantRead = access & GENERIC_READ, wantWrite = access & (GENERIC_WRITE | FILE_APPEND_DATA);
  bool sharesRead = share & FILE_SHARE_READ, sharesWrite = share & FILE_SHARE_WRITE;
  // Markers first, test after: of two opens that conflict, at least one sees
  // the other, so both never succeed.
  if ((wantRead && !LockByte(fd, kHasRead)) || (wantWrite && !LockByte(fd, kHasWrite)) ||
      (!sharesRead && !LockByte(fd, kDeniesRead)) || (!sharesWrite && !LockByte(fd, kDeniesWrite)))
    return false;
  if (wantRead && HeldByOther(fd, kDeniesRead)) return false;
  if (wantWrite && HeldByOther(fd, kDeniesWrite)) return false;
  if (!sharesRead && HeldByOther(fd, kHasRead)) return false;
  if (!sharesWrite && HeldByOther(fd, kHasWrite)) return false;
  return true;
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (MatchPlain(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      MatchPlain(pattern.substr(0, pattern.size() - 2), name))
    return true;
  if (!pattern.empty() && pattern.back() == '.' && name.find('.') == std::string_view::npos)
    return MatchPlain(pattern.substr(0, pattern.size() - 1), name);
  return false;
}

// ---- listing --------------------------------------------------------------

BOOL FileFind::First(const std::string& pattern, WIN32_FIND_DATA* data) {
  Close();
  size_t slash = pattern.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
  std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (name.empty()) {
    SetLastError(IsDirectoryPath(folder) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!HasWildcard(name)) {
    WIN32_FIND_DATA entry;
    if (!Describe(AT_FDCWD, pattern.c_str(), &entry)) {
      FailOn(pattern, errno);
      return FALSE;
    }
    entry.cFileName = name;
    entries_.push_back(std::move(entry));
  } else {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
      DWORD code = Win32ErrorFromErrno(errno, true);
      SetLastError(code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code);
      return FALSE;
    }
    char* real = ::realpath(folder.c_str(), nullptr);
    bool root = real && std::strcmp(real, "/") == 0;
    std::free(real);
    std::vector<std::string> names;
    while (struct dirent* de = ::readdir(dir)) {
      std::string_view n = de->d_name;
      if ((n == "." || n == "..") && root) continue;
      if (MatchWildcard(name, n)) names.emplace_back(n);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
      return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    for (auto& n : names) {
      WIN32_FIND_DATA entry;
      if (!Describe(::dirfd(dir), n.c_str(), &entry)) continue;  // removed meanwhile
      entry.cFileName = std::move(n);
      entries_.push_back(std::move(entry));
    }
    ::closedir(dir);
    if (entries_.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
  }
  return Next(data);
}

BOOL FileFind::Next(WIN32_FIND_DATA* data) {
  if (next_ >= entries_.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = entries_[next_++];
  return TRUE;
}

void FileFind::Close() {
  entries_.clear();
  next_ = 0;
}

// ---- folders and files ----------------------------------------------------

DWORD GetFileAttributes(const std::string& path) {
  WIN32_FIND_DATA entry;
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (!Describe(AT_FDCWD, path.c_str(), &entry)) {
    FailOn(path, errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  return entry.dwFileAttributes;
}

BOOL CreateDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return TRUE;
  int err = errno;
  SetLastError(err == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(err));
  return FALSE;
}

BOOL RemoveDirectory(const std::string& path) {
  if (::rmdir(path.c_str()) == 0) return TRUE;
  int err = errno;
  if (err == ENOTDIR) {
    struct stat st;
    SetLastError(::lstat(path.c_str(), &st) == 0 ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
  } else if (err == EEXIST) {
    SetLastError(ERROR_DIR_NOT_EMPTY);
  } else {
    FailOn(path, err);
  }
  return FALSE;
}

BOOL DeleteFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return TRUE;
  FailOn(path, errno);
  return FALSE;
}

BOOL CopyFile(const std::string& existing, const std::string& newName, BOOL failIfExists) {
  WinFile source;
  if (!source.Open(existing, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING)) return FALSE;
  struct stat st;
  if (::fstat(source.Descriptor(), &st) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  WinFile destination;
  if (!destination.Open(newName, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, st.st_mode & 07777)) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(ERROR_FILE_EXISTS);
    return FALSE;
  }
  FILETIME written;
  bool ok = CopyFileData(source, destination) && source.GetTimes(nullptr, nullptr, &written) &&
            destination.SetTimes(nullptr, nullptr, &written);
  if (ok && ::fchmod(destination.Descriptor(), st.st_mode & 07777) != 0) ok = false;
  if (!ok) {
    DWORD code = GetLastError();
    destination.Close();
    ::unlink(newName.c_str());
    SetLastError(code);
    return FALSE;
  }
  destination.Close();
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileEx(const std::string& existing, const std::string& newName, DWORD flags) {
  int rc;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    rc = ::rename(existing.c_str(), newName.c_str());
  } else {
    rc = ::renameat2(AT_FDCWD, existing.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
      // A file system without the no-replace rename: a hard link fails on an
      // existing name just the same.
      rc = ::link(existing.c_str(), newName.c_str());
      if (rc == 0) ::unlink(existing.c_str());
    }
  }
  if (rc == 0) return TRUE;
  int err = errno;
  struct stat st;
  if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && ::lstat(existing.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      SetLastError(ERROR_NOT_SAME_DEVICE);
      return FALSE;
    }
    if (!CopyFile(existing, newName, !(flags & MOVEFILE_REPLACE_EXISTING))) {
      if (GetLastError() == ERROR_FILE_EXISTS) SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    return DeleteFile(existing);
  }
  if (err == ENOENT && ::lstat(existing.c_str(), &st) != 0) {
    FailOn(existing, ENOENT);
  } else if (err == ENOENT) {
    SetLastError(ERROR_PATH_NOT_FOUND);
  } else if (err == ENOTEMPTY || err == EISDIR) {
    SetLastError(ERROR_ACCESS_DENIED);
  } else {
    SetLastError(Win32ErrorFromErrno(err));
  }
  return FALSE;
}

BOOL MoveFile(const std::string& existing, const std::string& newName) {
  return MoveFileEx(existing, newName, MOVEFILE_COPY_ALLOWED);
}

// ---- open files -----------------------------------------------------------

WinFile::~WinFile() { Close(); }

WinFile::WinFile(WinFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

WinFile& WinFile::operator=(WinFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void WinFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

BOOL WinFile::Open(const std::string& path, DWORD access, DWORD shareMode, DWORD disposition, unsigned mode) {
  Close();
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
      (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool wantWrite = access & (GENERIC_WRITE | FILE_APPEND_DATA);
  // Opened readable where possible: the share-mode markers are read locks.
  int baseFlags = O_CLOEXEC | (wantWrite ? O_RDWR : O_RDONLY);
  if ((access & FILE_APPEND_DATA) && !(access & GENERIC_WRITE)) baseFlags |= O_APPEND;
  bool creates = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  bool existed = false;
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    int flags = baseFlags;
    if (creates) flags |= O_CREAT | O_EXCL;
    fd = ::open(path.c_str(), flags, mode);
    if (fd < 0 && errno == EACCES && wantWrite && !(access & GENERIC_READ)) {
      flags = (flags & ~O_RDWR) | O_WRONLY;
      fd = ::open(path.c_str(), flags, mode);
    }
    if (fd < 0 && errno == EEXIST && disposition != CREATE_NEW) {
      existed = true;
      flags &= ~(O_CREAT | O_EXCL);
      fd = ::open(path.c_str(), flags, mode);
      if (fd < 0 && errno == EACCES && wantWrite && !(access & GENERIC_READ))
        fd = ::open(path.c_str(), (flags & ~O_RDWR) | O_WRONLY, mode);
      if (fd < 0 && errno == ENOENT) continue;  // removed in between: create again
    }
    if (fd < 0) {
      int err = errno;
      if (err == EISDIR) {
        SetLastError(ERROR_ACCESS_DENIED);
      } else if (err == EEXIST) {
        SetLastError(ERROR_FILE_EXISTS);
      } else {
        FailOn(path, err);
      }
      return FALSE;
    }
  }
  if (fd < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!creates) existed = true;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  int accessMode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
  if (accessMode != O_WRONLY && !TakeShareLocks(fd, access, shareMode)) {
    ::close(fd);
    if (!existed) ::unlink(path.c_str());
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ::ftruncate(fd, 0) != 0) {
    SetLastErrorFromErrno();
    ::close(fd);
    return FALSE;
  }
  fd_ = fd;
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return TRUE;
}

BOOL WinFile::Read(void* buffer, DWORD size, DWORD* read) {
  *read = 0;
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ssize_t n;
  do n = ::read(fd_, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL WinFile::Write(const void* data, DWORD size, DWORD* written) {
  if (written) *written = 0;
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  size_t done = 0;
  const bool ok = WriteAll(fd_, data, size, &done);
  if (!ok) SetLastErrorFromErrno();
  if (written) *written = static_cast<DWORD>(done);
  return ok ? TRUE : FALSE;
}

BOOL WinFile::Seek(LONGLONG distance, DWORD method, ULONGLONG* newPosition) {
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (fd_ < 0 || whence < 0) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t pos = ::lseek(fd_, distance, whence);
  if (pos < 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  if (newPosition) *newPosition = static_cast<ULONGLONG>(pos);
  return TRUE;
}

BOOL WinFile::GetSize(ULONGLONG* size) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : Win32ErrorFromErrno(errno));
    return FALSE;
  }
  *size = static_cast<ULONGLONG>(st.st_size);
  return TRUE;
}

BOOL WinFile::SetEndOfFile() {
  off_t pos = fd_ < 0 ? -1 : ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(fd_, pos) != 0) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WinFile::Flush() {
  if (fd_ < 0 || ::fsync(fd_) != 0) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL WinFile::GetTimes(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const {
  WIN32_FIND_DATA entry;
  if (fd_ < 0 || !Describe(fd_, "", &entry)) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : Win32ErrorFromErrno(errno));
    return FALSE;
  }
  if (creation) *creation = entry.ftCreationTime;
  if (lastAccess) *lastAccess = entry.ftLastAccessTime;
  if (lastWrite) *lastWrite = entry.ftLastWriteTime;
  return TRUE;
}

BOOL WinFile::SetTimes(const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess) times[0] = TimespecFromFileTime(*lastAccess);
  if (lastWrite) times[1] = TimespecFromFileTime(*lastWrite);
  if (fd_ < 0 || ::futimens(fd_, times) != 0) {
    SetLastError(fd_ < 0 ? ERROR_INVALID_HANDLE : Win32ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileData(WinFile& source, WinFile& destination, size_t blockSize) {
  std::vector<char> block(blockSize);
  for (;;) {
    DWORD got = 0;
    if (!source.Read(block.data(), static_cast<DWORD>(block.size()), &got)) return FALSE;
    if (got == 0) return TRUE;
    if (!destination.Write(block.data(), got)) return FALSE;
  }
}
