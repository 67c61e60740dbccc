// Win32-shaped file and folder calls over POSIX: wildcard listings, folder
// creation and removal, copy and move with the Windows rules, files opened
// with Windows share modes, and file times.
//
// Every call that fails sets the thread's last error (platform/winerror.h).
// Paths are local paths with '/' as separator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

enum : DWORD {
  FILE_ATTRIBUTE_READONLY = 0x1,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  FILE_ATTRIBUTE_REPARSE_POINT = 0x400,  // a symbolic link (attributes of its target added)
};
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  std::string cFileName;
};

// Windows name matching: '*' any run of characters, '?' one character, ASCII
// letters without regard to case; "*.*" matches every name, "x.*" also
// matches "x", a pattern ending in "." matches names without a dot.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// A listing, as FindFirstFile/FindNextFile/FindClose. The pattern is a folder
// path and a last component that may hold wildcards. A folder's listing
// reports "." and ".." first (as Windows does for every folder but a root),
// then the names in byte order. A last component without wildcards finds that
// entry itself. Errors: 3 folder missing, 2 nothing matches, 18 at the end.
class FileFind {
 public:
  FileFind() = default;
  ~FileFind() = default;
  FileFind(const FileFind&) = delete;
  FileFind& operator=(const FileFind&) = delete;

  BOOL First(const std::string& pattern, WIN32_FIND_DATA* data);
  BOOL Next(WIN32_FIND_DATA* data);
  void Close();

 private:
  std::vector<WIN32_FIND_DATA> entries_;
  size_t next_ = 0;
};

// Attributes of a path (INVALID_FILE_ATTRIBUTES with 2 or 3 when missing).
DWORD GetFileAttributes(const std::string& path);
// Creates one folder, private to the user (0700). 183 when the name exists,
// 3 when its parent is missing.
BOOL CreateDirectory(const std::string& path);
// Removes an empty folder: 145 when not empty, 267 when not a folder.
BOOL RemoveDirectory(const std::string& path);
// Deletes a file (a symbolic link itself, never its target); 5 on a folder.
BOOL DeleteFile(const std::string& path);
// Copies contents, permission bits and last-write time. With `failIfExists`
// an existing destination gives 80. A failed copy leaves no destination.
BOOL CopyFile(const std::string& existing, const std::string& newName, BOOL failIfExists);

enum : DWORD { MOVEFILE_REPLACE_EXISTING = 0x1, MOVEFILE_COPY_ALLOWED = 0x2 };
// Renames; without MOVEFILE_REPLACE_EXISTING an existing destination gives
// 183 and nothing changes. With MOVEFILE_COPY_ALLOWED a file moves to another
// file system by copy and delete (a folder there gives 17).
BOOL MoveFileEx(const std::string& existing, const std::string& newName, DWORD flags);
// MoveFileEx with MOVEFILE_COPY_ALLOWED: fails on an existing name (183).
BOOL MoveFile(const std::string& existing, const std::string& newName);

// FILE_APPEND_DATA without GENERIC_WRITE: every write goes to the file's end
// in one call (O_APPEND), so several writers sharing a file never write over
// one another's records.
enum : DWORD { GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000, FILE_APPEND_DATA = 0x4 };
enum : DWORD { FILE_SHARE_READ = 0x1, FILE_SHARE_WRITE = 0x2, FILE_SHARE_DELETE = 0x4 };
enum : DWORD { CREATE_NEW = 1, CREATE_ALWAYS = 2, OPEN_EXISTING = 3, OPEN_ALWAYS = 4, TRUNCATE_EXISTING = 5 };
enum : DWORD { FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2 };

// An open file, as CreateFile's handle. The share mode is kept among the
// processes of this system with advisory locks: an open whose access another
// open does not share, or whose share mode refuses another open's access,
// fails with 32. A folder cannot be opened (5). CREATE_ALWAYS and OPEN_ALWAYS
// on an existing file succeed with last error 183. A file is truncated only
// after its share check passed.
class WinFile {
 public:
  WinFile() = default;
  ~WinFile();
  WinFile(const WinFile&) = delete;
  WinFile& operator=(const WinFile&) = delete;
  WinFile(WinFile&& other) noexcept;
  WinFile& operator=(WinFile&& other) noexcept;

  // `mode`: permission bits of a file created (before the umask).
  BOOL Open(const std::string& path, DWORD access, DWORD shareMode, DWORD disposition, unsigned mode = 0666);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();
  int Descriptor() const { return fd_; }

  // Reads up to `size` bytes; *read is 0 at the end of the file.
  BOOL Read(void* buffer, DWORD size, DWORD* read);
  // Writes all `size` bytes or fails.
  BOOL Write(const void* data, DWORD size, DWORD* written = nullptr);
  BOOL Seek(LONGLONG distance, DWORD method, ULONGLONG* newPosition = nullptr);
  BOOL GetSize(ULONGLONG* size) const;
  BOOL SetEndOfFile();
  BOOL Flush();
  // Any pointer may be null. The creation time cannot be set here and is
  // left as it is.
  BOOL GetTimes(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const;
  BOOL SetTimes(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);

 private:
  int fd_ = -1;
};

// Copies the rest of `source` into `destination` in blocks of `blockSize`
// bytes; FALSE on a read or write error.
BOOL CopyFileData(WinFile& source, WinFile& destination, size_t blockSize = 65536);
