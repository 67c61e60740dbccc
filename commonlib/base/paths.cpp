/*
 * Splits and joins path texts, creates, empties and deletes folder trees, reads and sets file
 * sizes and times, and finds the program's own file and a private temporary folder. Failures
 * travel through the last error: the failing call sets it and the message is formatted from it
 * straight afterwards, so a call put between the two could change the reported reason. Text
 * helpers such as MakePath and GetPathPart never touch the disk, and the disk functions build on
 * them. For temporary files control runs from GetTempFilePath through GetTempDir and
 * EnsurePrivateFolder to CheckPrivateFolder, which does the actual tests. No state of its own is
 * kept between calls.
 */
#include "commonlib/base/paths.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "platform/winerror.h"
#include "platform/winfile.h"
#include "platform/wintime.h"

namespace {

// The same two characters as in IsSeparator. GetPathPart splits by this set and MakePath joins by
// IsSeparator, so both must change together.
constexpr std::string_view kSeparators = "/\\";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A null errorText means that the caller wants no message; the last error is still there for it to
// read.
void SetText(std::string* errorText, std::string text) {
  if (errorText) *errorText = std::move(text);
}

// Starts the listing of every entry of `folder`; on failure the error text
// "Unable to list directory '<folder>' (<last error>)".
bool ListFolder(const std::string& folder, FileFind* find, WIN32_FIND_DATA* entry, std::string* errorText) {
  if (find->First(MakePath(folder, "*.*"), entry)) return true;
  SetText(errorText, StrFormat("Unable to list directory '%s' (%s)", folder.c_str(), GetLastErrorText()));
  return false;
}

bool FindEntry(const std::string& path, WIN32_FIND_DATA* entry) {
  FileFind find;
  return find.First(ToLocalPath(path), entry);
}

}  // namespace

std::string ToLocalPath(std::string_view path) {
  std::string local(path);
  for (char& c : local)
    if (c == '\\') c = '/';
  return local;
}

std::string MakePath(std::string_view folder, std::string_view name, const char* extension) {
  // Only a null extension takes this way out. An empty but non-null one goes on and gets the
  // separator, which GetTempDir uses to close a folder with '/'.
  if (name.empty() && !extension) return std::string(folder);
  std::string path(folder);
  // An empty folder gets no separator, as "/name" would turn a relative name into one at the root.
  if (!path.empty() && !IsSeparator(path.back())) path += '/';
  path += name;
  if (extension && *extension) {
    path += '.';
    path += extension;
  }
  return path;
}

std::string GetPathPart(std::string_view path, int part) {
  // Either separator counts and the last one decides: "a\b/c.txt" splits into "a\b" and "c.txt",
  // and the folder part then comes out as "a/b".
  size_t sep = path.find_last_of(kSeparators);
  std::string_view fileName = sep == std::string_view::npos ? path : path.substr(sep + 1);
  switch (part) {
    case PATHPART_FOLDER: {
      if (sep == std::string_view::npos) return std::string();
      std::string_view before = path.substr(0, sep);
      // A root keeps its separator: "/" of "/x", "C:/" of "C:\x".
      bool root = before.empty() || (before.size() == 2 && before[1] == ':');
      return ToLocalPath(root ? path.substr(0, sep + 1) : before);
    }
    case PATHPART_FILENAME: return std::string(fileName);
    case PATHPART_EXTENSION: {
      size_t dot = fileName.rfind('.');
      // Only the text after the last dot counts: "a.tar.gz" gives "gz", and the name part below
      // gives "a.tar". A closing dot gives the empty text.
      return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot + 1));
    }
    case PATHPART_NAME: {
      size_t dot = fileName.size() > 1 ? fileName.rfind('.') : std::string_view::npos;
      // A dot in first place belongs to the name, so ".profile" stays whole instead of becoming
      // empty.
      if (dot == 0) dot = std::string_view::npos;
      return std::string(dot == std::string_view::npos ? fileName : fileName.substr(0, dot));
    }
    default: return std::string();
  }
}

// The suffix and the old extension are joined first and then passed on as one extension: for
// "d/f.txt" and "old" that is "old.txt", put after "d/f". Without an extension, "d/f" becomes
// "d/f.old", because MakePath adds no dot for an empty extension.
std::string InsertFileNameSuffix(std::string_view path, std::string_view suffix) {
  std::string extension = GetPathPart(path, PATHPART_EXTENSION);
  std::string suffixed = MakePath("", suffix, extension.c_str());
  return MakePath(GetPathPart(path, PATHPART_FOLDER), GetPathPart(path, PATHPART_NAME), suffixed.c_str());
}

BOOL CreateDirectoryTree(const std::string& pathIn, std::string* errorText) {
  std::string path = ToLocalPath(pathIn);
  if (DirectoryExists(path)) return TRUE;
  auto fail = [&](const std::string& folder) {
    SetText(errorText, StrFormat("unable to create directory '%s' (%s)", folder.c_str(), GetLastErrorText()));
    return FALSE;
  };
  // A folder that another thread or process made between the test and the
  // creation is there all the same.
  auto make = [](const std::string& folder) {
    if (CreateDirectory(folder)) return true;
    // Kept aside because the folder test below may set a last error of its own; the message has to
    // name the reason why the creation failed.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS && DirectoryExists(folder)) return true;
    SetLastError(error);
    return false;
  };
  // "//server/share/...": the server is the first component.
  size_t start = path.compare(0, 2, "//") == 0 ? 2 : 0;
  size_t first = path.find('/', start);
  if (first == std::string::npos) return make(path) ? TRUE : fail(path);
  // The component before the first separator is never created.
  for (size_t sep = path.find('/', first + 1); sep != std::string::npos; sep = path.find('/', sep + 1)) {
    std::string folder = path.substr(0, sep);
    if (!DirectoryExists(folder) && !make(folder)) return fail(folder);
  }
  // With a closing '/' the last round of the loop has already handled the full folder, as in
  // "/a/b/", where it cuts at the final separator.
  if (path.back() == '/' || DirectoryExists(path) || make(path)) return TRUE;
  return fail(path);
}

BOOL DeleteFolderFiles(const std::string& folderIn, std::string* errorText) {
  std::string folder = ToLocalPath(folderIn);
  FileFind find;
  WIN32_FIND_DATA entry;
  if (!ListFolder(folder, &find, &entry, errorText)) return FALSE;
  do {
    // In a do-while loop, continue still evaluates the condition, so this moves on to the next
    // entry. The entries "." and ".." are folders and are passed over here too.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string file = MakePath(folder, entry.cFileName);
    if (!DeleteFile(file)) {
      SetText(errorText, StrFormat("Unable to delete file '%s' (%s)", file.c_str(), GetLastErrorText()));
      // Stops at the first file that cannot be deleted; the files deleted before it stay deleted.
      return FALSE;
    }
  } while (find.Next(&entry));
  return TRUE;
}

// Works depth first: the contents go before the folder that holds them, as only an empty folder
// can be removed. The first failure ends the whole recursion with its message, and what was
// deleted until then is gone.
BOOL RemoveDirectoryTree(const std::string& folderIn, std::string* errorText) {
  std::string folder = ToLocalPath(folderIn);
  auto removeLink = [&](const std::string& link) {
    if (DeleteFile(link)) return TRUE;
    SetText(errorText, StrFormat("!Error: Unable to delete file '%s' (%s)", link.c_str(), GetLastErrorText()));
    return FALSE;
  };
  // A link to a folder goes itself; what it points to is not ours to delete.
  DWORD attributes = GetFileAttributes(folder);
  // The comparison with INVALID_FILE_ATTRIBUTES must come first: that value has all bits set, so a
  // missing folder would otherwise pass for a link. The recursion below never passes a link in, so
  // this test serves the folder named by the outside caller.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // With a closing '/' the system would resolve the link and act on the folder behind it, so
    // "x/link/" is cut to "x/link". A lone "/" is kept.
    std::string link = folder;
    while (link.size() > 1 && link.back() == '/') link.pop_back();
    return removeLink(link);
  }
  FileFind find;
  WIN32_FIND_DATA entry;
  if (!ListFolder(folder, &find, &entry, errorText)) return FALSE;
  do {
    // Following "." would recurse into the same folder without end, and ".." would climb out of
    // the tree and delete its parent.
    if (entry.cFileName == "." || entry.cFileName == "..") continue;
    std::string path = MakePath(folder, entry.cFileName);
    // A link to a folder can carry both attributes; it must take the other branch, where the link
    // alone is deleted, or the recursion would empty its target.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      if (!RemoveDirectoryTree(path, errorText)) return FALSE;
    } else if (!removeLink(path)) {
      return FALSE;
    }
  } while (find.Next(&entry));
  // Ends the listing before the folder itself goes, since on Windows an open search handle can
  // keep a folder from being removed.
  find.Close();
  if (!RemoveDirectory(folder)) {
    SetText(errorText, StrFormat("!Error: Unable to remove directory '%s' (%s)", folder.c_str(), GetLastErrorText()));
    return FALSE;
  }
  return TRUE;
}

BOOL CopyFileByChunks(const std::string& destination, const std::string& source) {
  // The source is opened first: CREATE_ALWAYS empties an existing destination, so a missing source
  // must fail before that happens.
  WinFile in;
  if (!in.Open(ToLocalPath(source), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) return FALSE;
  WinFile out;
  if (!out.Open(ToLocalPath(destination), GENERIC_WRITE, 0, CREATE_ALWAYS)) return FALSE;
  return CopyFileData(in, out, 4096);
}

BOOL DirectoryExists(const std::string& path) {
  if (path.empty()) return FALSE;
  DWORD attributes = GetFileAttributes(ToLocalPath(path));
  // The invalid value has the directory bit set as well, so without the first comparison a missing
  // path would count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL FileExists(const std::string& path) {
  WIN32_FIND_DATA entry;
  return FindEntry(path, &entry) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The size is set to 0 before the search, so a failure never leaves an old value with the caller.
// The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
// undefined: high 1 and low 5 give 4294967301.
BOOL GetFileSizeByName(const std::string& path, std::int64_t* size) {
  WIN32_FIND_DATA entry;
  *size = 0;
  if (!FindEntry(path, &entry)) return FALSE;
  *size = static_cast<std::int64_t>((static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow);
  return TRUE;
}

BOOL GetFileLastWriteTime(const std::string& path, SYSTEMTIME* time) {
  WIN32_FIND_DATA entry;
  *time = SYSTEMTIME{};
  if (!FindEntry(path, &entry)) return FALSE;
  FILETIME local;
  // The stored time is UTC. It is moved to local time while still a single count, and only then
  // split into year, month, day and so on.
  FileTimeToLocalFileTime(&entry.ftLastWriteTime, &local);
  return FileTimeToSystemTime(&local, time);
}

BOOL TouchFile(const std::string& path, std::string* errorText, const SYSTEMTIME* time) {
  WinFile file;
  if (!file.Open(ToLocalPath(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) {
    SetText(errorText, StrFormat("Open: %s", GetLastErrorText()));
    return FALSE;
  }
  FILETIME created, accessed, written;
  // SetTimes takes three times at once. Reading them first lets a call with a given time write the
  // creation and access times back as they were.
  if (!file.GetTimes(&created, &accessed, &written)) {
    SetText(errorText, StrFormat("GetFileTime: %s", GetLastErrorText()));
    return FALSE;
  }
  bool ok;
  if (time) {
    ok = SystemTimeToFileTime(time, &written);
  } else {
    GetSystemTimeAsFileTime(&written);
    // Without a given time, all three values handed to SetTimes are this same moment.
    created = accessed = written;
    ok = true;
  }
  // A given time that cannot be converted skips SetTimes, so the file keeps its times; both
  // failures share one message prefix.
  if (!ok || !file.SetTimes(&created, &accessed, &written)) {
    SetText(errorText, StrFormat("SetFileTime: %s", GetLastErrorText()));
    return FALSE;
  }
  return TRUE;
}

std::string GetModulePath(HMODULE module) {
  if (module) {
    Dl_info info;
    // The handle is used as an address inside the module, which is how CResPEList names its
    // libraries. dladdr sets no errno, so the last error is chosen by hand.
    if (!::dladdr(module, &info)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return std::string();
    }
    // A shared object reports its full name; the program, the name it was
    // started with, so its file is taken below.
    if (info.dli_fname && info.dli_fname[0] == '/') return info.dli_fname;
  }
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n < 0) {
    SetLastErrorFromErrno();
    return std::string();
  }
  // readlink writes no closing 0 byte, so the text is built from the returned length.
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string GetModuleFolder(HMODULE module) { return GetPathPart(GetModulePath(module), PATHPART_FOLDER); }

std::string GetExeFileName() {
  std::string name = GetPathPart(GetModulePath(), PATHPART_FILENAME);
  // Cuts at the last dot only: "tool.v2.bin" gives "tool.v2". If the program's path cannot be had,
  // the empty text passes through unchanged.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string GetModuleFileDate(HMODULE module, BOOL withTime) {
  std::string path = GetModulePath(module);
  // Both failure texts start with '!', which a date never does, so callers can tell them apart by
  // the first character.
  if (path.empty()) return std::string("!GetModuleFileName ") + GetLastErrorText();
  WIN32_FIND_DATA entry;
  if (!FindEntry(path, &entry)) return "!FindFirstFile";
  FILETIME local;
  SYSTEMTIME t;
  FileTimeToLocalFileTime(&entry.ftLastWriteTime, &local);
  FileTimeToSystemTime(&local, &t);
  if (withTime)
    return StrFormat("%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  return StrFormat("%04d/%02d/%02d", t.wYear, t.wMonth, t.wDay);
}

std::string GetCurrentDir() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (!::getcwd(buffer.data(), buffer.size())) {
    SetLastErrorFromErrno();
    return std::string();
  }
  return buffer.data();
}

std::string GetTempDir() {
  const char* temp = std::getenv("TEMP");
  // The empty, non-null extension makes MakePath add the separator: "/tmp" gives "/tmp/", while
  // "/tmp/" stays as it is.
  if (temp && *temp) return MakePath(temp, "", "");
  std::string base;
  // A relative value is ignored, since the folder would then depend on the current directory.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
    base = cache;
  } else {
    const char* home = std::getenv("HOME");
    std::string homeDir = home && *home ? home : "";
    if (homeDir.empty()) {
      struct passwd pw, *found = nullptr;
      std::vector<char> buf(16384);
      // getpwuid_r returns 0 also when the user has no entry, leaving found null, so both are
      // tested. The text of pw_dir lives in buf and must be copied before buf goes out of scope.
      if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) homeDir = pw.pw_dir;
    }
    if (homeDir.empty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::string();
    }
    base = MakePath(homeDir, ".cache");
  }
  std::string folder = MakePath(base, "harbix/temp");
  if (!EnsurePrivateFolder(folder, nullptr)) return std::string();
  return folder + '/';
}

// The tests run in a fixed order and the first fault found is returned. Even without create, the
// function may change an existing folder: the rights of group and others are still taken away.
PrivateFolderState CheckPrivateFolder(const std::string& path, BOOL create) {
  // A closing '/' would make lstat follow a link: the name alone is checked.
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  PrivateFolderState state;
  state.path = folder;
  auto fail = [&state](PrivateFolderFault fault, int error) {
    state.fault = fault;
    state.error = error;
    return state;
  };
  struct stat st {};
  // lstat describes the entry itself; stat would describe a link's target and hide the link from
  // the test below.
  if (::lstat(folder.c_str(), &st) != 0) {
    // ENOTDIR means that something above is not a folder. With "/a/f/x", where "/a/f" is a file,
    // mkdir accepts "/a/f" as existing and then fails on the full path, so the fault becomes
    // PRIVATE_FOLDER_CREATE_FAILED.
    if (errno != ENOENT && errno != ENOTDIR) return fail(PRIVATE_FOLDER_UNREADABLE, errno);
    if (!create) return fail(PRIVATE_FOLDER_MISSING, errno);
    // The folders above it first (the first component is taken as there).
    for (size_t pos = folder.find('/', 1); pos != std::string::npos; pos = folder.find('/', pos + 1)) {
      std::string parent = folder.substr(0, pos);
      // Skips the empty steps of doubled separators: for "a//b" the second cut gives "a/", already
      // made as "a".
      if (parent.empty() || parent.back() == '/') continue;
      if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
        state.path = parent;
        return fail(PRIVATE_FOLDER_CREATE_FAILED, errno);
      }
    }
    // EEXIST is accepted because another process may have made the entry meanwhile. The second
    // lstat then puts whatever stands there through the same tests as a folder found at the start.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(PRIVATE_FOLDER_CREATE_FAILED, errno);
    if (::lstat(folder.c_str(), &st) != 0) return fail(PRIVATE_FOLDER_UNREADABLE, errno);
  }
  if (S_ISLNK(st.st_mode)) return fail(PRIVATE_FOLDER_LINK, 0);
  if (!S_ISDIR(st.st_mode)) return fail(PRIVATE_FOLDER_NOT_FOLDER, 0);
  if (st.st_uid != ::geteuid()) {
    state.owner = static_cast<unsigned>(st.st_uid);
    return fail(PRIVATE_FOLDER_OTHER_OWNER, 0);
  }
  // Must stay last: chmod follows links, so the link and owner tests have to come before it. Mode
  // 0755 leaves 055 under the mask and is changed to 0700; mode 0700 leaves 0 and needs no call.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return fail(PRIVATE_FOLDER_NOT_RESTRICTED, errno);
  return state;
}

// Turns the fault into a last error and a message. Each case sets the last error before it
// formats, because GetLastErrorText reads it; CheckPrivateFolder itself reports only an errno
// value.
BOOL EnsurePrivateFolder(const std::string& folder, std::string* errorText, const char* what) {
  PrivateFolderState state = CheckPrivateFolder(folder, TRUE);
  if (what == nullptr) what = "folder";
  switch (state.fault) {
    case PRIVATE_FOLDER_OK: return TRUE;
    case PRIVATE_FOLDER_MISSING:
    case PRIVATE_FOLDER_CREATE_FAILED:
      SetLastError(Win32ErrorFromErrno(state.error, state.error == ENOENT));
      SetText(errorText, StrFormat("unable to create directory '%s' (%s)", state.path.c_str(), GetLastErrorText()));
      return FALSE;
    case PRIVATE_FOLDER_UNREADABLE:
      SetLastError(Win32ErrorFromErrno(state.error));
      SetText(errorText, StrFormat("unable to read %s '%s' (%s)", what, state.path.c_str(), GetLastErrorText()));
      return FALSE;
    case PRIVATE_FOLDER_LINK:
    case PRIVATE_FOLDER_NOT_FOLDER:
      SetLastError(ERROR_ACCESS_DENIED);
      SetText(errorText, StrFormat("The %s '%s' is %s: refused", what, state.path.c_str(),
                                   state.fault == PRIVATE_FOLDER_LINK ? "a symbolic link" : "not a folder"));
      return FALSE;
    case PRIVATE_FOLDER_OTHER_OWNER:
      SetLastError(ERROR_ACCESS_DENIED);
      SetText(errorText, StrFormat("The %s '%s' belongs to another user (uid %u): refused", what, state.path.c_str(),
                                   state.owner));
      return FALSE;
    case PRIVATE_FOLDER_NOT_RESTRICTED:
      SetLastError(Win32ErrorFromErrno(state.error));
      SetText(errorText,
              StrFormat("unable to make %s '%s' private (%s)", what, state.path.c_str(), GetLastErrorText()));
      return FALSE;
  }
  return FALSE;
}

std::string GetTempFilePath(std::string_view prefix) {
  std::string folder = GetTempDir();
  if (folder.empty()) return std::string();
  // A prefix shorter than three characters is used whole: "ab" gives "ab1.tmp", "report" gives
  // "rep1.tmp". The folder already ends with '/'.
  return folder + std::string(prefix.substr(0, 3)) + "1.tmp";
}
