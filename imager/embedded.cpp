/*
 * Finds two files stored at the tail of a program file, writes them out and checks them.
 * FindEmbeddedFile turns the trailer into an offset, a size and a digest, and both
 * ExtractResourceFile and CheckExtractedFile start from that result and hash through DigestRange.
 * PrepareEmbeddedImage puts the steps in order: work folder, image, then the description, which
 * ReadIniText searches for three values. Failures come back as a false result, with a text when
 * the caller passed a string for it.
 */
#include "imager/embedded.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "commonlib/base/strformat.h"
#include "imager/imagerapp.h"
#include "imager/md5digest.h"
#include "platform/writeall.h"

namespace {

// On Linux, /proc/self/exe opens the running binary itself, even after its file was renamed or
// deleted.
std::string ModulePath(const std::string& module) { return module.empty() ? "/proc/self/exe" : module; }

std::string EmbeddedErrnoText(int err) { return StrFormat("%s (%d)", strerror(err), err); }

// Loops because pread may return fewer bytes than asked. End of file before `length` bytes is
// reported as EIO, so callers find a meaningful errno after each failure.
bool PreadAll(int fd, void* buffer, size_t length, off_t offset) {
  BYTE* p = static_cast<BYTE*>(buffer);
  while (length > 0) {
    ssize_t n = pread(fd, p, length, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    length -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

// Starts at p[7], the highest byte, and shifts down to p[0]: bytes 00 10 followed by six zeros
// give 0x1000.
ULONGLONG GetLE64(const BYTE* p) {
  ULONGLONG v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Upper case is refused because the recorded digests are later compared by plain string equality.
bool IsHexDigest(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Copies `size` bytes from `offset` of `in` to `out` (when out >= 0) and
// gives their MD5 text.
bool DigestRange(int in, ULONGLONG offset, ULONGLONG size, int out, std::string* md5, int* err) {
  std::vector<BYTE> buffer(1 << 20);
  md5digest_t digest;
  // Works in parts of at most 1 MiB, so memory use does not grow with the image: 2.5 MiB takes
  // rounds of 1, 1 and 0.5 MiB. A size of 0 skips the loop and gives the digest of empty input.
  while (size > 0) {
    size_t part = size < buffer.size() ? static_cast<size_t>(size) : buffer.size();
    if (!PreadAll(in, buffer.data(), part, static_cast<off_t>(offset))) {
      *err = errno;
      return false;
    }
    digest.Update(buffer.data(), part);
    if (out >= 0 && !WriteAll(out, buffer.data(), part)) {
      *err = errno;
      return false;
    }
    offset += part;
    size -= part;
  }
  *md5 = digest.HexDigest();
  return true;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives ".", so a file name can always be
// appended after a slash.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool FindEmbeddedFile(const std::string& module, int number, EmbeddedFile* file, std::string* errorText) {
  std::string path = ModulePath(module);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errorText) *errorText = EmbeddedErrnoText(errno);
    return false;
  }
  struct stat st {};
  BYTE trailer[kEmbeddedTrailerSize];
  // The size test must come first: with a file shorter than the trailer, the read offset would be
  // negative.
  bool ok = fstat(fd, &st) == 0 && static_cast<ULONGLONG>(st.st_size) >= kEmbeddedTrailerSize &&
            PreadAll(fd, trailer, sizeof trailer, st.st_size - static_cast<off_t>(kEmbeddedTrailerSize));
  close(fd);
  // `ok` is tested first because the trailer buffer is uninitialised after a failed read. memcmp
  // fits here since the stored magic has no terminating zero.
  if (!ok || memcmp(trailer, kEmbeddedMagic, 16) != 0) {
    if (errorText) *errorText = "The program carries no embedded files";
    return false;
  }
  ULONGLONG imageSize = GetLE64(trailer + 16);
  ULONGLONG descriptionSize = GetLE64(trailer + 24);
  std::string imageMd5(reinterpret_cast<const char*>(trailer + 32), 32);
  std::string descriptionMd5(reinterpret_cast<const char*>(trailer + 64), 32);
  ULONGLONG room = static_cast<ULONGLONG>(st.st_size) - kEmbeddedTrailerSize;
  // Subtracts instead of adding the two sizes, since a sum of two 64-bit values from the file
  // could wrap round. With room 1000 and an image of 900, a description of 200 exceeds the
  // remaining 100 and is refused.
  if (imageSize > room || descriptionSize > room - imageSize || !IsHexDigest(imageMd5) ||
      !IsHexDigest(descriptionMd5)) {
    if (errorText) *errorText = "The embedded files' trailer is damaged";
    return false;
  }
  // Offsets are counted back from the trailer, so the program's own length need not be stored. A
  // file of 1096 bytes has room 1000; with an image of 700 and a description of 100, the image
  // starts at 200 and the description at 900.
  ULONGLONG imageOffset = room - descriptionSize - imageSize;
  if (number == kResourceImage) {
    *file = {imageOffset, imageSize, imageMd5};
  } else if (number == kResourceDescription) {
    *file = {imageOffset + imageSize, descriptionSize, descriptionMd5};
  } else {
    if (errorText) *errorText = StrFormat("No embedded file number %d", number);
    return false;
  }
  return true;
}

BOOL ExtractResourceFile(const std::string& module, const std::string& description, const std::string& path, int number,
                         std::string* errorText) {
  if (errorText) errorText->clear();
  EmbeddedFile file;
  std::string reason;
  if (!FindEmbeddedFile(module, number, &file, &reason)) {
    if (errorText) *errorText = StrFormat("Unable to load resource for '%s' (%s)", description.c_str(), reason.c_str());
    return FALSE;
  }
  int in = open(ModulePath(module).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (errorText)
      *errorText =
          StrFormat("Unable to load resource for '%s' (%s)", description.c_str(), EmbeddedErrnoText(errno).c_str());
    return FALSE;
  }
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  // mkostemp writes the chosen name over the X characters, hence the writable, zero-terminated
  // copy.
  std::string tempPath = FolderOf(path) + "/.extract-XXXXXX";
  std::vector<char> name(tempPath.begin(), tempPath.end());
  name.push_back('\0');
  int out = mkostemp(name.data(), O_CLOEXEC);  // 0600, O_EXCL: never an existing file or link
  if (out < 0) {
    // errno is saved before close, which may change it.
    int err = errno;
    close(in);
    if (errorText)
      *errorText = StrFormat("Unable to create file '%s' (%s)", path.c_str(), EmbeddedErrnoText(err).c_str());
    return FALSE;
  }
  std::string md5;
  int err = 0;
  bool ok = DigestRange(in, file.offset, file.size, out, &md5, &err);
  close(in);
  // Data is flushed before the rename, so that `path` does not come to name contents that never
  // reached the disk.
  if (ok && fsync(out) != 0) {
    ok = false;
    err = errno;
  }
  // close can report a late write error; `&& ok` keeps an earlier error from being replaced.
  if (close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(name.data());
    if (errorText)
      *errorText = StrFormat("Unable to create file '%s' (%s)", path.c_str(), EmbeddedErrnoText(err).c_str());
    return FALSE;
  }
  // Compared before the rename, so a damaged copy is deleted and whatever `path` held stays as it
  // was.
  if (md5 != file.md5) {
    unlink(name.data());
    if (errorText)
      *errorText = StrFormat("MD5 sums differs '%s' != '%s' for '%s'", md5.c_str(), file.md5.c_str(), path.c_str());
    return FALSE;
  }
  if (rename(name.data(), path.c_str()) != 0) {
    err = errno;
    unlink(name.data());
    if (errorText)
      *errorText = StrFormat("Unable to create file '%s' (%s)", path.c_str(), EmbeddedErrnoText(err).c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CheckExtractedFile(const std::string& module, const std::string& path, int number, std::string* errorText) {
  EmbeddedFile file;
  std::string reason;
  if (!FindEmbeddedFile(module, number, &file, &reason)) {
    if (errorText) *errorText = reason;
    return FALSE;
  }
  // O_NOFOLLOW makes open fail when the last part of the path is a symbolic link.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errorText)
      *errorText = StrFormat("Unable to open file '%s' (%s)", path.c_str(), EmbeddedErrnoText(errno).c_str());
    return FALSE;
  }
  struct stat st {};
  std::string md5;
  int err = 0;
  // Examines the open descriptor, so the file tested is the one hashed. The cheap tests come
  // first: a file of another type, owner or size is refused without being read.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            static_cast<ULONGLONG>(st.st_size) == file.size && DigestRange(fd, 0, file.size, -1, &md5, &err);
  close(fd);
  if (!ok || md5 != file.md5) {
    if (errorText) *errorText = StrFormat("File '%s' is not the image this program carries", path.c_str());
    return FALSE;
  }
  return TRUE;
}

// The first matching key wins, and blanks around name and value are dropped: " TITLE = My image "
// gives "My image".
std::string ReadIniText(const std::string& text, const std::string& section, const std::string& key) {
  bool inSection = false;
  size_t pos = 0;
  // A last line without a newline ends at text.size(), which moves `pos` one past it and stops the
  // loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    if (line[0] == '[') {
      size_t close = line.find(']');
      // For "[ISOImage]" the bracket is at 9, so 8 characters are taken from index 1. Without a
      // closing bracket the rest of the line is the name.
      std::string name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      inSection = strcasecmp(name.c_str(), section.c_str()) == 0;
      continue;
    }
    // Keys ahead of the first section header are passed over too, as `inSection` starts false.
    if (!inSection || line[0] == ';') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (strcasecmp(name.c_str(), key.c_str()) != 0) continue;
    std::string value = line.substr(eq + 1);
    size_t v = value.find_first_not_of(" \t");
    value = v == std::string::npos ? std::string() : value.substr(v);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() > 2048) value.resize(2048);
    return value;
  }
  return std::string();
}

BOOL PrepareEmbeddedImage(const std::string& module, EmbeddedImageInfo* info, std::string* errorText) {
  *info = EmbeddedImageInfo{};
  std::string folder = ImagerWorkFolder();
  if (!EnsurePrivateFolder(folder, true, errorText)) return FALSE;
  std::string imageFile = folder + "/pivoda.iso";
  if (!g_bNoIsoExtract) {
    if (!ExtractResourceFile(module, "ISO image", imageFile, kResourceImage, errorText)) return FALSE;
  } else {
    // lstat also sees a dangling link, which the check then refuses. When nothing is there,
    // preparation goes on and imagePath still names the expected place.
    struct stat st {};
    // An image left in place is used only when it is the one this program carries.
    if (lstat(imageFile.c_str(), &st) == 0 && !CheckExtractedFile(module, imageFile, kResourceImage, errorText))
      return FALSE;
  }
  info->imagePath = imageFile;
  std::string descriptionFile = folder + "/pivoda.mf";
  if (!ExtractResourceFile(module, "Manifest", descriptionFile, kResourceDescription, errorText)) return FALSE;
  std::string text;
  // The description was already checked against its digest while being extracted. It is needed
  // only for these three values, so it is deleted once they are read; a key that is absent leaves
  // its field empty.
  int fd = open(descriptionFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
  }
  info->title = ReadIniText(text, "ISOImage", "TITLE");
  info->version = ReadIniText(text, "ISOImage", "VERSION");
  info->buildDate = ReadIniText(text, "ISOImage", "BUILDDATE");
  unlink(descriptionFile.c_str());
  return TRUE;
}
