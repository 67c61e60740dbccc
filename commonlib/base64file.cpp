/*
 * Moves whole files to and from Base64 text, with an MD5 digest of the raw bytes beside it.
 * Writing decodes and compares digests first, then hands the bytes to ReplaceFileContent; reading
 * collects the file under a size limit, then fills both outputs. Failures return FALSE and pass a
 * message through SetError, which accepts a null target.
 */
#include "commonlib/base64file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "commonlib/base/base64.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/strformat.h"
#include "platform/replacefile.h"
#include "platform/winerror.h"

namespace {

void SetError(std::string* errorText, std::string text) {
  if (errorText) *errorText = std::move(text);
}

}  // namespace

BOOL WriteFileFromBase64(const std::string& path, const std::string& base64, const std::string& md5Hex,
                         std::string* errorText) {
  // Returns before the digest is looked at, so md5Hex has no effect for an empty text.
  if (base64.empty()) return TRUE;
  std::vector<BYTE> bytes = Base64DecodeToBytes(base64);
  std::string digest;
  MD5HexOfBuffer(bytes.data(), static_cast<int>(bytes.size()), digest);
  if (!DigestTextEquals(md5Hex.c_str(), digest.c_str())) {
    SetError(errorText,
             StrFormat("MD5 sums differs '%s' != '%s' for '%s'", md5Hex.c_str(), digest.c_str(), path.c_str()));
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  ReplaceFileStep failed = ReplaceFileStep::kNone;
  if (!ReplaceFileContent(path, bytes.data(), bytes.size(), 0600, &failed)) {
    // Must come before the messages are built, because GetLastErrorText reads the error stored
    // here and later calls may change errno.
    SetLastErrorFromErrno();
    if (failed == ReplaceFileStep::kWrite) {
      SetError(errorText, StrFormat("Unable to write file '%s' (%s)", path.c_str(), GetLastErrorText()));
    } else {
      SetError(errorText, StrFormat("Unable to create file '%s' (%s)", path.c_str(), GetLastErrorText()));
    }
    return FALSE;
  }
  return TRUE;
}

BOOL ReadFileAsBase64(const std::string& path, std::string& base64, std::string& md5Hex, std::string* errorText) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Tests again to tell a failed call, which is reported by its errno, from something that
    // opened but is no regular file, such as a directory.
    if (fd < 0 || ::fstat(fd, &st) != 0)
      SetLastErrorFromErrno();
    else
      SetLastError(ERROR_ACCESS_DENIED);
    if (fd >= 0) ::close(fd);
    SetError(errorText, StrFormat("Unable to open file '%s' (%s)", path.c_str(), GetLastErrorText()));
    return FALSE;
  }
  // Refuses a large file before reading it; exactly 2,048,000 bytes still pass.
  if (st.st_size > static_cast<off_t>(kMaxBase64FileSize)) {
    ::close(fd);
    SetError(errorText, StrFormat("File size too large (%u>%u bytes) for '%s'.", static_cast<unsigned>(st.st_size),
                                  static_cast<unsigned>(kMaxBase64FileSize), path.c_str()));
    return FALSE;
  }
  std::vector<BYTE> bytes;
  BYTE chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saves errno before close can overwrite it.
      SetLastErrorFromErrno();
      ::close(fd);
      SetError(errorText, StrFormat("Unable to read file '%s' (%s)", path.c_str(), GetLastErrorText()));
      return FALSE;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    // The size from fstat may be outdated by now, so the limit is applied again to what was read.
    // At most one chunk goes over it, which bounds the memory used.
    if (bytes.size() > kMaxBase64FileSize) break;  // grew while read
  }
  ::close(fd);
  if (bytes.size() > kMaxBase64FileSize) {
    SetError(errorText, StrFormat("File size too large (%u>%u bytes) for '%s'.", static_cast<unsigned>(bytes.size()),
                                  static_cast<unsigned>(kMaxBase64FileSize), path.c_str()));
    return FALSE;
  }
  // The outputs are set only here, so a failure leaves the caller's strings as they were. The size
  // limit also keeps the casts to int in range.
  MD5HexOfBuffer(bytes.data(), static_cast<int>(bytes.size()), md5Hex);
  base64 = Base64EncodeToString(bytes.data(), static_cast<int>(bytes.size()));
  return TRUE;
}
