/*
 * Moves configuration templates between a local folder, zip archives, the fleet server's JSON and
 * the values of a terminal. A template folder is flat: the configuration file and one regular file
 * for each attached object, with subfolders and links passed over when it is listed. Names that
 * arrive in an archive or from the server become local file names, so they are judged before the
 * first write. An import is extracted into a private folder next to the target and renamed into
 * place at the end.
 */
#include "console/operations/templatefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/base64file.h"
#include "commonlib/jsonitem.h"
#include "commonlib/textforms.h"
#include "console/model/configfile.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/model/shellquote.h"
#include "console/model/termworkdirs.h"
#include "crypto/storedvalue.h"
#include "logging/logfactory.h"

namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

void SetText(std::string* out, const std::string& text) {
  if (out != nullptr) *out = text;
}

// The whole file, read without following a link; false with errno kept.
bool ReadWholeFile(int dirFd, const std::string& name, std::string& bytes) {
  // Opened relative to the folder's descriptor; O_NOFOLLOW makes a link fail instead of reading
  // its target.
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // close may set errno itself, and the callers build their error text from it.
      const int error = errno;
      close(fd);
      errno = error;
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return true;
}

// write may take fewer bytes than asked, so the loop moves past what was taken until nothing is
// left. An interrupted call is repeated; any other failure returns with errno still set for the
// caller's message.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Reads the digits at the start and ignores the rest: "11.2b" gives 11, while "x1" and an empty
// text give 0. At most nine digits are converted, so atoi cannot overflow an int: "12345678901"
// gives 123456789.
int LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == 0) return 0;
  return std::atoi(text.substr(0, std::min<size_t>(i, 9)).c_str());
}

}  // namespace

// ---- names and folders ----

bool IsTemplateFileName(std::string_view name) {
  if (!IsBareFileName(name) || name.size() > 255) return false;
  for (const char c : name) {
    // Cast first: where char is signed, the bytes of a UTF-8 letter are negative and would count
    // as control characters below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\' || c == ':') return false;
  }
  return true;
}

// Names come in the order readdir gives them, which is not sorted. A folder that cannot be opened
// gives an empty list just as an empty one does; a caller that must tell them apart opens the
// folder itself, as ZipTemplateFolder does.
std::vector<std::string> ListTemplateFolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // The entry itself is examined, not what it points to, so a link to a regular file is left out
    // as well.
    if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  closedir(dir);
  return names;
}

// One more than the larger of `largestKnown` and the highest numeric folder name: with 7 known and
// folders "3", "12" and "tmp" the result is 13. Gaps are not filled. Nothing is reserved on disk,
// so a second call before the new folder exists gives the same number.
DWORD NextTemplateId(const std::string& templatesRoot, DWORD largestKnown) {
  DWORD largest = largestKnown;
  DIR* dir = opendir(templatesRoot.c_str());
  if (dir != nullptr) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // Nine digits at most keep the value below 1000000000, well within a DWORD.
      if (name.empty() || name.size() > 9 ||
          !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      struct stat st {};
      if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
      largest = std::max<DWORD>(largest, static_cast<DWORD>(std::strtoul(name.c_str(), nullptr, 10)));
    }
    closedir(dir);
  }
  return largest + 1;
}

// ---- zip archive ----

bool TemplateHoldsPassword(const std::string& folder) {
  CConfigTreeItem tree;
  std::string error;
  if (!LoadConfigFile(&error, tree, MakePath(folder, kTemplateConfigurationName), 1)) return false;
  // Presence alone decides: a variable with an empty value counts too.
  return tree.FindVariable("network", "vncpasswd") != nullptr;
}

// libzip collects the entries and writes `zipPath` only in zip_close, so a failure while adding
// files discards the archive and leaves a file already at that path as it was. An archive without
// entries is the exception: its bytes are written here directly.
BOOL ZipTemplateFolder(const std::string& folder, const std::string& zipPath, std::string* errorText) {
  int zipError = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    SetText(errorText,
            StrFormat("Error while creating zip file '%s' (%.300s)", zipPath.c_str(), zip_error_strerror(&error)));
    zip_error_fini(&error);
    return FALSE;
  }
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = dirFd >= 0;
  if (!ok)
    SetText(errorText, StrFormat("Error while creating zip file '%s' (%s)", zipPath.c_str(), ErrnoText(errno).c_str()));
  // When the folder could not be opened the loop runs over an empty list, so the shared cleanup
  // below still takes place.
  for (const std::string& name : ok ? ListTemplateFolderFiles(folder) : std::vector<std::string>()) {
    std::string bytes;
    bool read = ReadWholeFile(dirFd, name, bytes);
    // An empty file is changed in the folder too: it then holds the same single newline as its
    // entry. If it cannot be opened for writing, only the entry gets the newline.
    if (read && bytes.empty()) {
      // No entry is left empty.
      const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        WriteAll(fd, "\n", 1);
        close(fd);
      }
      bytes = "\n";
    }
    if (!read) {
      SetText(errorText,
              StrFormat("Error while adding zip file '%s' (%.300s)", name.c_str(), ErrnoText(errno).c_str()));
      ok = false;
      break;
    }
    // libzip reads the buffer as late as zip_close, when `bytes` is long gone, so each entry needs
    // a heap copy of its own. It comes from malloc because the source releases it with free (the
    // last argument, 1, below). The newline put in above keeps the size over zero, where malloc
    // could return null without any lack of memory.
    void* copy = std::malloc(bytes.size());
    if (copy == nullptr) {
      SetText(errorText, StrFormat("Error while adding zip file '%s' (out of memory)", name.c_str()));
      ok = false;
      break;
    }
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* source = zip_source_buffer(archive, copy, bytes.size(), 1);
    // Ownership moves in steps: the copy is ours until a source exists, then the source's, and the
    // source is the archive's once zip_file_add succeeds. So the first failure frees the copy, the
    // second frees the source and the copy with it, and success frees nothing.
    if (source == nullptr) {
      std::free(copy);
    } else if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) >= 0) {
      continue;
    } else {
      zip_source_free(source);
    }
    // The text belongs to the archive, so it is taken before zip_discard below releases it.
    SetText(errorText, StrFormat("Error while adding zip file '%s' (%.300s)", name.c_str(), zip_strerror(archive)));
    ok = false;
    break;
  }
  if (dirFd >= 0) close(dirFd);
  if (!ok) {
    zip_discard(archive);
    return FALSE;
  }
  if (zip_get_num_entries(archive, 0) == 0) {
    // The kit writes nothing for an empty archive: an empty folder gives
    // the end record alone.
    zip_discard(archive);
    static const unsigned char kEmpty[22] = {0x50, 0x4b, 0x05, 0x06};
    // The descriptor is opened only after zip_discard, so libzip has let go of the path by then.
    const int fd = open(zipPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || !WriteAll(fd, reinterpret_cast<const char*>(kEmpty), sizeof kEmpty)) {
      SetText(errorText,
              StrFormat("Error while creating zip file '%s' (%s)", zipPath.c_str(), ErrnoText(errno).c_str()));
      if (fd >= 0) close(fd);
      return FALSE;
    }
    close(fd);
    return TRUE;
  }
  // A failed zip_close leaves the archive open, so it must still be discarded, after its error
  // text was read.
  if (zip_close(archive) != 0) {
    SetText(errorText,
            StrFormat("Error while creating zip file '%s' (%.300s)", zipPath.c_str(), zip_strerror(archive)));
    zip_discard(archive);
    return FALSE;
  }
  return TRUE;
}

namespace {

// Extracts entry `index` into a new file `name` of the folder, reading at
// most `limit` bytes of it; the bytes written in `written`. An empty text,
// else why it failed.
std::string ExtractEntry(zip_t* archive, zip_uint64_t index, int dirFd, const std::string& name, zip_uint64_t limit,
                         zip_uint64_t& written) {
  // Set before anything can fail, so the caller never reads an old count.
  written = 0;
  zip_file_t* entry = zip_fopen_index(archive, index, 0);
  if (entry == nullptr) return zip_strerror(archive);
  std::string reason;
  // O_EXCL turns an existing file into an error, so no entry overwrites another, for instance when
  // two names differ only in case on a file system that ignores case.
  const int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) reason = ErrnoText(errno);
  char buffer[65536];
  while (reason.empty()) {
    const zip_int64_t got = zip_fread(entry, buffer, sizeof buffer);
    if (got < 0) {
      reason = zip_file_strerror(entry);
    } else if (got == 0) {
      break;
    } else if (static_cast<zip_uint64_t>(got) > limit - written) {
      // `written` never passes `limit`, so the subtraction cannot wrap. With a limit of 100000 a
      // first read of 65536 bytes is written; a second of 40000 is more than the 34464 left and
      // stops here, unwritten.
      reason = "larger inflated than its archive says";
    } else if (!WriteAll(fd, buffer, static_cast<size_t>(got))) {
      reason = ErrnoText(errno);
    } else {
      written += static_cast<zip_uint64_t>(got);
    }
  }
  // close can report a write error that write itself did not, so it counts as a failure unless an
  // earlier reason is already known.
  if (fd >= 0 && close(fd) != 0 && reason.empty()) reason = ErrnoText(errno);
  zip_fclose(entry);
  return reason;
}

// The private folder of an import is "<kUnzipPrefix><pid>-XXXXXX": an import
// killed before it ended leaves it behind (RemoveTemplateImportLeftovers).
constexpr const char kUnzipPrefix[] = ".unzip-";

}  // namespace

// Only those whose process is gone: a running one's stays, this process's
// own included (another thread may be importing).
void RemoveTemplateImportLeftovers(const std::string& parent) {
  DIR* dir = opendir(parent.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> gone;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(kUnzipPrefix, 0) != 0) continue;
    // sizeof counts the terminating null, hence the minus one: the process number starts at index
    // 7.
    const size_t start = sizeof kUnzipPrefix - 1;
    const size_t dash = name.find('-', start);
    // In ".unzip-4321-ab12CD" the dash is at 11, which leaves four digits before it and the six
    // characters of mkdtemp after it. Nine digits at most keep the number within pid_t.
    if (dash == std::string::npos || dash == start || dash - start > 9 || name.size() - dash - 1 != 6) continue;
    if (name.find_first_not_of("0123456789", start) != dash) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str() + start, nullptr, 10));
    // Signal 0 is not delivered, it only tests whether the process exists. ESRCH alone proves it
    // gone; EPERM means it runs under another user, so its folder stays. Zero and negative numbers
    // are excluded first because kill takes them for process groups.
    if (pid <= 0 || pid == self || kill(pid, 0) == 0 || errno != ESRCH) continue;
    gone.push_back(name);
  }
  closedir(dir);
  // Removed only after the listing ended, since deleting entries from a folder while reading it
  // leaves open what readdir returns.
  for (const std::string& name : gone) {
    const std::string path = MakePath(parent, name);
    struct stat st {};
    // lstat keeps a link of such a name from being taken for a folder.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveDirectoryTree(path);
  }
}

// Works in three stages: judge the entries, extract them into a private folder, rename that folder
// to `folder`. The archive is opened read-only, so zip_discard merely closes it on success and
// failure alike.
BOOL UnzipTemplateArchive(const std::string& zipPath, const std::string& folder, std::string* errorText) {
  int zipError = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &zipError);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, zipError);
    SetText(errorText, StrFormat("Error while opening zip file (%s)", zip_error_strerror(&error)));
    zip_error_fini(&error);
    return FALSE;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // Every entry is judged before anything is written, its inflated size
  // as the archive gives it too (the extraction holds each entry to it).
  std::vector<std::string> names;
  std::vector<zip_uint64_t> sizes;
  std::set<std::string> seen;
  zip_uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    const std::string name = raw != nullptr ? raw : "";
    std::string reason;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (!IsTemplateFileName(name)) {
      reason = "not a plain file name";
    } else if (zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &system, &attributes) == 0 &&
               system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) != 0 &&
               ((attributes >> 16) & S_IFMT) != S_IFREG) {
      // For an archive made on Unix the upper 16 bits of the attributes hold the file mode:
      // 0100644 passes, 0120777, a link, ends here. A type of zero means none was recorded and is
      // let through.
      reason = "not a regular file";
    } else if (!seen.insert(name).second) {
      reason = "name given twice";
    } else if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
               (stat.valid & ZIP_STAT_SIZE) == 0) {
      reason = "size unknown";
    } else if (stat.size > kTemplateEntryMaxSize) {
      reason = StrFormat("larger than %zu MB inflated", kTemplateEntryMaxSize >> 20);
    } else if (stat.size > kTemplateArchiveMaxSize - total) {
      // Each accepted size was held to what was left, so `total` never passes the limit and the
      // subtraction cannot wrap. With a limit of 100 and 70 taken, a size of 30 passes and 31 is
      // refused.
      reason = StrFormat("the archive is larger than %zu MB inflated", kTemplateArchiveMaxSize >> 20);
    }
    if (!reason.empty()) {
      SetText(errorText, StrFormat("Refused zip entry '%s' (%s)", name.c_str(), reason.c_str()));
      zip_discard(archive);
      return FALSE;
    }
    total += stat.size;
    // `names` and `sizes` stay in step with the archive's indexes, since a refused entry ends the
    // import; the extraction loop relies on it.
    names.push_back(name);
    sizes.push_back(stat.size);
  }
  // The entries go into a private folder beside the template's, which takes
  // its place only once every entry was extracted whole: a damaged archive
  // leaves nothing behind.
  std::string parent = GetPathPart(folder, PATHPART_FOLDER);
  // A folder given without a parent part gets its private folder in the current one.
  if (parent.empty()) parent = ".";
  RemoveTemplateImportLeftovers(parent);
  // Placed beside the target because rename cannot cross file systems. The process number lets
  // RemoveTemplateImportLeftovers tell a running import from a dead one.
  std::string work = MakePath(parent, StrFormat("%s%d-XXXXXX", kUnzipPrefix, static_cast<int>(getpid())));
  // mkdtemp writes the chosen letters over the X's in `work` itself, so the variable holds the
  // real path from here on.
  if (mkdtemp(work.data()) == nullptr) {
    SetText(errorText, StrFormat("Error while opening zip file (%s)", ErrnoText(errno).c_str()));
    zip_discard(archive);
    return FALSE;
  }
  const int dirFd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::string failedName;
  std::string reason = dirFd < 0 ? ErrnoText(errno) : std::string();
  for (zip_int64_t i = 0; i < count && reason.empty(); ++i) {
    const size_t at = static_cast<size_t>(i);
    zip_uint64_t written = 0;
    reason = ExtractEntry(archive, static_cast<zip_uint64_t>(i), dirFd, names[at], sizes[at], written);
    // ExtractEntry stops an entry that is too long; one that is too short ends there without a
    // reason and is caught here.
    if (reason.empty() && written != sizes[at]) reason = "shorter inflated than its archive says";
    if (!reason.empty()) failedName = names[at];
  }
  if (dirFd >= 0) {
    // Brings the new names in the folder to disk before the rename shows it under its final name.
    if (reason.empty() && fsync(dirFd) != 0) reason = ErrnoText(errno);
    close(dirFd);
  }
  zip_discard(archive);
  // An empty folder of the template's own (made for it beforehand) is
  // replaced; a folder that holds anything is not.
  if (reason.empty() && rename(work.c_str(), folder.c_str()) != 0) {
    reason = ErrnoText(errno);
    failedName = folder;
  }
  if (!reason.empty()) {
    // After a failed rename the files are still under `work`, so this one cleanup serves every
    // failure since the folder was made.
    RemoveDirectoryTree(work);
    SetText(errorText, StrFormat("Error while unzipping file '%s' (%.300s)", failedName.c_str(), reason.c_str()));
    return FALSE;
  }
  return TRUE;
}

// ---- the fleet server's template ----

BOOL WriteServerTemplate(const CJSonItem& data, const std::string& folder, std::string& name, std::string& content,
                         CLogger* log, std::string* errorText) {
  // Filled before any check, so the caller has the name and content even when the call fails
  // later.
  name = data.GetString("templateName");
  content = data.GetString("content");
  CJSonItem objects(data, "TemplateObjects");
  // Anything but an array counts as no attached objects, and the configuration alone is written.
  const int count = objects.IsArray() ? objects.GetCount() : 0;
  // The names are judged before anything is written.
  for (int i = 0; i < count; ++i) {
    CJSonItem object;
    object.RefArrayItem(objects, i);
    // Objects of another type are never written, so their names need no check. This test must stay
    // the same as the one in the writing loop, or a name could reach the disk unjudged.
    if (object.GetInt("type") != 0) continue;
    const std::string objectName = object.GetString("templateObjectName");
    if (!IsTemplateFileName(objectName)) {
      SetText(errorText, StrFormat("Refused template object name '%s'", objectName.c_str()));
      return FALSE;
    }
  }
  const std::string configFile = MakePath(folder, kTemplateConfigurationName);
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // When the folder cannot be opened, -1 stands in for the file and errno still tells why, so the
  // test below covers both failures.
  const int fd = dirFd < 0 ? -1
                           : openat(dirFd, kTemplateConfigurationName,
                                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || !WriteAll(fd, content.data(), content.size())) {
    SetText(errorText,
            StrFormat("Unable to create template file '%s' (%s)", configFile.c_str(), ErrnoText(errno).c_str()));
    if (fd >= 0) close(fd);
    if (dirFd >= 0) close(dirFd);
    return FALSE;
  }
  close(fd);
  close(dirFd);
  if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_DEBUG)) log->DebugFormat("Template file:%s", configFile.c_str());
  for (int i = 0; i < count; ++i) {
    CJSonItem object;
    object.RefArrayItem(objects, i);
    const std::string objectName = object.GetString("templateObjectName");
    if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("Creating template object '%s'...", objectName.c_str());
    if (object.GetInt("type") != 0) continue;
    const std::string path = MakePath(folder, objectName);
    if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("Creating template object file:%s...", path.c_str());
    std::string reason;
    // The first object that fails ends the work; files written up to then stay in the folder.
    if (!WriteFileFromBase64(path, object.GetString("content"), object.GetString("sum"), &reason)) {
      SetText(errorText,
              StrFormat("Unable to convert file content from base64 for '%s' (%s)", path.c_str(), reason.c_str()));
      return FALSE;
    }
    if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("Template object file:%s created.", path.c_str());
  }
  return TRUE;
}

BOOL BuildTemplateUploadBody(int groupId, const std::string& name, const CConfigTreeItem& tree,
                             const std::string& folder, CJSonItem& body, CLogger* log, std::string* errorText) {
  std::string jsonError;
  // The configuration is sent from the tree, not from the file in the folder, which the loop below
  // therefore skips.
  const std::string content = GetJSONConfigurationText(&jsonError, tree);
  body.CreateObject();
  body.AddInt("templateId", -1);
  body.AddInt("groupId", groupId);
  body.AddString("templateName", name.c_str());
  body.AddString("content", content.c_str());
  CJSonItem objects;
  objects.CreateArray();
  for (const std::string& file : ListTemplateFolderFiles(folder)) {
    if (cstr::EqualsNoCase(file, kTemplateConfigurationName)) continue;
    const std::string path = MakePath(folder, file);
    if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_INFO)) log->InfoFormat("  Adding object: %s", path.c_str());
    std::string base64, md5, reason;
    if (!ReadFileAsBase64(path, base64, md5, &reason)) {
      SetText(errorText, StrFormat("Unable to read file content for '%s' (%s).", path.c_str(), reason.c_str()));
      return FALSE;
    }
    CJSonItem object;
    object.CreateObject();
    object.AddInt("templateObjectId", 0);
    object.AddInt("templateId", 0);
    // Type 0 is the one WriteServerTemplate turns back into a file, and it reads the name, content
    // and sum under the same keys as here. A change on one side needs the same change on the
    // other.
    object.AddInt("type", 0);
    object.AddString("templateObjectName", file.c_str());
    object.AddString("content", base64.c_str());
    object.AddString("sum", md5.c_str());
    objects.AppendItem(object);
  }
  // Added last, so a body left behind by a failed read has no object list.
  body.AddItem("TemplateObjects", objects);
  return TRUE;
}

CTemplateUploadReply ReadTemplateUploadReply(const CJSonItem& reply) {
  CJSonItem data(reply, "data");
  CTemplateUploadReply out;
  out.id = data.GetInt("id");
  out.alreadyExists = data.IsTrue("alreadyExists") != FALSE;
  return out;
}

// ---- which terminals a template fits ----

CTemplateFilter ReadTemplateFilter(const CConfigTreeItem& tree) {
  CTemplateFilter filter;
  filter.termType = tree.GetVariableValueOrEmpty("Filter", "TermType");
  filter.osMajor = tree.GetVariableValueOrEmpty("Filter", "ZazODMajor");
  filter.osMinor = tree.GetVariableValueOrEmpty("Filter", "ZazODMinor");
  return filter;
}

// An empty part of the filter sets no condition, and without a major number the minor one is not
// looked at. Major "11" with minor "04" fits a terminal of 11 and 4; with an empty minor it fits
// only 11 and 0, as LeadingNumber gives 0 for an empty text.
bool TemplateFitsTerminal(const CTemplateFilter& filter, const std::string& modelName, int osMajor, int osMinor) {
  if (!filter.termType.empty() && filter.termType != modelName) return false;
  if (filter.osMajor.empty()) return true;
  return LeadingNumber(filter.osMajor) == osMajor && LeadingNumber(filter.osMinor) == osMinor;
}

// Lengths are in bytes: 200 stay whole, while 201 become the first 200 and three dots.
std::string CutGroupListText(const std::string& list) {
  if (list.size() <= 200) return list;
  return list.substr(0, 200) + "...";
}

// ---- a template made from a terminal ----

bool ParseTerminalFileEntry(const std::string& line, CTerminalFileEntry& entry) {
  // Splits at each semicolon and keeps empty fields, so "/config/a;;root;users" still has four,
  // the second one empty. Fewer than four refuse the line and leave `entry` as it was; fields
  // after the fourth are ignored.
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t semi = line.find(';', start);
    fields.push_back(line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  if (fields.size() < 4) return false;
  entry.path = fields[0];
  entry.permissions = fields[1];
  entry.owner = fields[2];
  entry.group = fields[3];
  return true;
}

bool FindTerminalFileEntry(const CStringArray& lines, const std::string& path, CTerminalFileEntry& entry) {
  for (const std::string& line : lines) {
    // Parsed into a local first, so `entry` changes only on a match. The first line with exactly
    // this path wins.
    CTerminalFileEntry candidate;
    if (ParseTerminalFileEntry(line, candidate) && candidate.path == path) {
      entry = candidate;
      return true;
    }
  }
  return false;
}

bool MakePermissionValue(const CTerminalFileEntry& entry, std::string& value, std::string* errorText) {
  // Converted before the checks, so that the very text that is stored gets judged.
  const std::string mode = PermissionTextToOctal(entry.permissions);
  if (!IsSafeTerminalPath(entry.path) || !IsSafeFileMode(mode) || !IsSafeAccountName(entry.owner) ||
      !IsSafeAccountName(entry.group)) {
    SetText(errorText, StrFormat("invalid permission entry for '%s' (%s;%s;%s)", entry.path.c_str(), mode.c_str(),
                                 entry.owner.c_str(), entry.group.c_str()));
    // Emptied on refusal, so a value from an earlier entry cannot pass for this one's.
    value.clear();
    return false;
  }
  value = StrFormat("%s;%s;%s", mode.c_str(), entry.owner.c_str(), entry.group.c_str());
  return true;
}

// Lists the folders above a file, outermost first and without "/config" itself:
// "/config/cert/vpn/ca.pem" gives "/config/cert" and "/config/cert/vpn", "/config/a.pem" gives
// none.
std::vector<std::string> PermissionFoldersOf(const std::string& terminalPath) {
  std::vector<std::string> folders;
  const size_t last = terminalPath.rfind('/');
  if (last == std::string::npos || last == 0) return folders;
  const std::string folder = terminalPath.substr(0, last);
  auto add = [&](const std::string& f) {
    if (f == "/config") return;
    if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  };
  // Starts at 1 so that the leading slash does not yield an empty folder name.
  for (size_t i = 1; i < folder.size(); ++i)
    if (folder[i] == '/') add(folder.substr(0, i));
  add(folder);
  return folders;
}

// Flattens a path into one file name: "/config/cert/ca.pem" becomes "~config~cert~ca.pem". It can
// be turned back exactly only if the path has no '~' of its own.
std::string TemplateObjectNameOf(const std::string& terminalPath) {
  std::string name = terminalPath;
  std::replace(name.begin(), name.end(), '/', '~');
  return name;
}

// Gathers terminal paths in a fixed order of sources. A file named by two values appears twice,
// and the paths are not tested here for being plain terminal paths.
std::vector<std::string> ReferencedTemplateFiles(const CConfigTreeItem& tree, bool certificateFolders, bool newMenu,
                                                 const CStringArray& remoteConnectionFiles) {
  std::vector<std::string> paths;
  auto value = [&](const char* ns, const char* name) { return tree.GetVariableValueOrEmpty(ns, name); };
  auto add = [&](const std::string& path) {
    if (!path.empty()) paths.push_back(path);
  };
  add(value("icewm", "desktopbackgroundimage"));
  // The flag picks the layout: "ca.pem" becomes "/config/cert/vpn/ca.pem" with certificate folders
  // and "/config/ca.pem" without.
  const std::string vpnFolder = certificateFolders ? "/config/cert/vpn" : "/config";
  for (const char* name : {"ca", "cert", "key"}) {
    const std::string v = value("openvpn", name);
    if (!v.empty()) add(vpnFolder + "/" + v);
  }
  // Either form of the key store names a file of the Java folder; a value
  // that names no such file adds nothing.
  std::string keyStore;
  if (JavaKeyStoreTerminalPath(value("java", "key_store"), keyStore)) add(keyStore);
  const std::pair<const char*, const char*> certificates[] = {
      {"rootcertificates", certificateFolders ? "/config/cert/cacerts" : "/config"},
      {"intcertificates", certificateFolders ? "/config/cert/intcerts" : "/config"}};
  for (const auto& [name, folder] : certificates) {
    CStringArray words;
    SplitWords(words, value("ica", name), 0);  // every certificate
    for (const std::string& word : words)
      if (!word.empty()) add(std::string(folder) + "/" + word);
  }
  // The two menu kinds keep their choice in different variables; with none chosen, the remote
  // connection files are left out.
  const bool menuChosen = newMenu ? !value("menu", "layout").empty() : !value("icewm", "menu").empty();
  if (menuChosen)
    for (const std::string& file : remoteConnectionFiles) add(file);
  return paths;
}

BOOL PrepareTemplateValues(CConfigTreeItem& tree, std::string* errorText) {
  // These values belong to a single terminal. Variables the tree lacks are not added.
  const std::pair<const char*, const char*> own[] = {{"network", "ip"}, {"network", "name"}, {"wifi/ip", "addr"}};
  for (const auto& [ns, name] : own)
    if (CConfigTreeItem* item = tree.FindVariable(ns, name)) item->SetValue("$0");
  if (CConfigTreeItem* vnc = tree.FindVariable("network", "vncpasswd")) {
    std::string encoded;
    // The current value is encoded as it stands, with no test for "{ENC}", so a second run on the
    // same tree would encode the encoded text again.
    if (!EncodeHexPassword(vnc->GetValue(), encoded, errorText)) return FALSE;
    vnc->SetValue("{ENC}" + encoded);
  }
  return TRUE;
}
