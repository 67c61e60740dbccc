/*
 * Converts and checks the texts and small files that console modules exchange. The text functions
 * build new strings from their input and keep no state; only the server address is shared, as
 * three strings under one mutex. The file functions report failure by returning FALSE with an
 * optional error text, and most failures are read from the thread's last error.
 * WriteFileFromBase64 accepts the pair of Base64 text and digest that ReadFileAsBase64 produces,
 * the digest being taken over the raw bytes.
 */
#include "commonlib/consolehelpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "commonlib/base/base64.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/inetaddress.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/cp1252.h"
#include "commonlib/stringlist.h"
#include "platform/winerror.h"
#include "platform/winfile.h"
#include "platform/replacefile.h"

namespace {

// A negative length reads up to the terminating zero; any other length is taken as given, so zero
// bytes inside the text are kept. A null source gives an empty text whatever the length.
std::string SourceText(const char* source, int length) {
  if (!source) return std::string();
  return length < 0 ? std::string(source) : std::string(source, static_cast<size_t>(length));
}

// Guards the three strings below, which must be read and written together.
std::mutex g_serverLock;
std::string g_serverScheme;
std::string g_serverHost;
std::string g_serverPort;

void SetError(std::string* errorText, std::string text) {
  if (errorText) *errorText = std::move(text);
}

}  // namespace

std::string Base64EncodeText(const std::string& text) {
  // The extra byte is the terminating zero that c_str() guarantees after the text.
  return Base64EncodeToString(text.c_str(), static_cast<int>(text.size()) + 1);
}

std::string Base64DecodeText(const std::string& base64) {
  std::vector<BYTE> bytes = Base64DecodeToBytes(base64);
  std::string text(bytes.begin(), bytes.end());
  // Without a zero byte find gives npos and the whole text is kept, so Base64 made without the
  // terminator decodes too.
  return text.substr(0, text.find('\0'));
}

// Encodes without the terminating zero, so the digest differs from one taken over the output of
// Base64EncodeText.
std::string Base64Md5Hex(const std::string& text) {
  std::string encoded = Base64EncodeToString(text.data(), static_cast<int>(text.size()));
  std::string hex;
  MD5HexOfString(encoded.c_str(), hex);
  return hex;
}

int AnsiToUtf8Buffer(std::string& destination, const char* source, int length) {
  // The result is complete before it is assigned, so source may point into destination.
  destination = Cp1252ToUtf8(SourceText(source, length));
  return static_cast<int>(destination.size());
}

std::string AnsiToUtf8(const std::string& text) { return Cp1252ToUtf8(text); }

int Utf8ToAnsiBuffer(std::string& destination, const char* source, int length) {
  destination = Utf8ToCp1252(SourceText(source, length));
  return static_cast<int>(destination.size());
}

std::string Utf8ToAnsi(const std::string& text) { return Utf8ToCp1252(text); }

std::string SanitizeFileName(const std::string& text, BOOL allowDot) {
  std::string out = text;
  for (char& c : out) {
    // Explicit ranges keep the result independent of the locale. The test works on bytes: a UTF-8
    // character of two bytes becomes two underscores, and the length never changes.
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                (c == '.' && allowDot);
    if (!keep) c = '_';
  }
  return out;
}

// The groups start at indexes 1, 4 and 7, and the length check keeps the last read at index 9 in
// range. In "-rw-r-----" they add up to 4+2, 4 and 0, giving "640".
std::string PermissionTextToOctal(const std::string& text) {
  if (text.size() != 10) return "0660";
  unsigned digits[3];
  for (int g = 0; g < 3; ++g) {
    const char* p = text.c_str() + 1 + 3 * g;
    digits[g] = (p[0] != '-' ? 4u : 0u) + (p[1] != '-' ? 2u : 0u) + (p[2] != '-' ? 1u : 0u);
  }
  return StrFormat("%u%u%u", digits[0], digits[1], digits[2]);
}

std::string NormalizeLineEnds(const std::string& text) {
  std::string out;
  size_t from = 0;
  // The bound includes size() itself: after a final line break the last pass sees an empty line,
  // which is dropped. "a\r\n\r\nb" becomes "a\nb\n".
  while (from <= text.size()) {
    size_t end = text.find('\n', from);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out += line + '\n';
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return out;
}

void ParseVersionSuffix(const std::string& text, UINT* major, UINT* minor) {
  UINT ma = 0, mi = 0;
  CStringArraySplit items(text, '-');
  // Numbers that are not matched keep their 0, so "name-v3" gives 3 and 0. Only the second item is
  // looked at.
  if (items.GetSize() >= 2) std::sscanf(items.GetAt(1).c_str(), "v%u.%u", &ma, &mi);
  if (major) *major = ma;
  if (minor) *minor = mi;
}

std::string IndentText(int level) { return std::string(level > 0 ? 3 * static_cast<size_t>(level) : 0, ' '); }

std::string DoubleBackslashes(const std::string& text, BOOL doubleThem) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != '\\') continue;
    if (doubleThem)
      out += '\\';
    else if (i + 1 < text.size() && text[i + 1] == '\\')
      ++i;
  }
  return out;
}

// "srv:8443" gives "srv" and "8443". A text ending in a colon gives an empty port, not the
// default.
void SplitHostPort(const std::string& text, const std::string& defaultPort, std::string& host,
                   std::string& port) {
  port = defaultPort;
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    host = text;
    return;
  }
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
}

std::string IPv4ToText(std::uint32_t address, BOOL swap) { return NetIPv4ToText(swap ? htonl(address) : address); }

void SetServerAddressParts(const std::string& scheme, const std::string& host, const std::string& port) {
  // One lock over all three assignments keeps GetServerUrl from joining the host of one address
  // with the port of another.
  std::lock_guard<std::mutex> lock(g_serverLock);
  g_serverScheme = scheme;
  g_serverHost = host;
  g_serverPort = port;
}

std::string GetServerUrl() {
  std::lock_guard<std::mutex> lock(g_serverLock);
  return StrFormat("%s://%s:%s", g_serverScheme.c_str(), g_serverHost.c_str(), g_serverPort.c_str());
}

BOOL CopyFolderFiles(const std::string& destinationFolder, const std::string& sourceFolder,
                     const std::string& pattern, std::string* errorText, std::vector<std::string>* names) {
  if (names) names->clear();
  std::string search = MakePath(sourceFolder, pattern);
  FileFind find;
  WIN32_FIND_DATA data;
  if (!find.First(search, &data)) {
    SetError(errorText, StrFormat("Unable to open '%s' (%s)", search.c_str(), GetLastErrorText()));
    return FALSE;
  }
  BOOL allCopied = TRUE;
  do {
    // In a do/while loop, continue goes on to the condition, so the search still advances past a
    // folder.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string source = MakePath(sourceFolder, data.cFileName);
    std::string destination = MakePath(destinationFolder, data.cFileName);
    if (!CopyFile(source, destination, FALSE)) {
      // Failures are appended and the text is not cleared first, so callers should pass an empty
      // string. The error is read right after the failed copy, before other calls can change it.
      if (errorText)
        *errorText += StrFormat("Unable to copy '%s' to '%s' (%s)\n", source.c_str(), destination.c_str(),
                                GetLastErrorText());
      allCopied = FALSE;
    }
    if (names) names->push_back(data.cFileName);
  } while (find.Next(&data));
  find.Close();
  return allCopied;
}

BOOL WriteFileFromBase64(const std::string& path, const std::string& base64, const std::string& md5Hex,
                         std::string* errorText) {
  // Returns before the digest is looked at, so an empty text succeeds with any md5Hex.
  if (base64.empty()) return TRUE;
  std::vector<BYTE> bytes = Base64DecodeToBytes(base64);
  std::string digest;
  MD5HexOfBuffer(bytes.data(), static_cast<int>(bytes.size()), digest);
  if (!DigestTextEquals(md5Hex.c_str(), digest.c_str())) {
    SetError(errorText, StrFormat("MD5 sums differs '%s' != '%s' for '%s'", md5Hex.c_str(), digest.c_str(),
                                  path.c_str()));
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  ReplaceFileStep failed = ReplaceFileStep::kNone;
  if (!ReplaceFileContent(path, bytes.data(), bytes.size(), 0600, &failed)) {
    // Carries errno over to the last error, from which GetLastErrorText builds the messages below;
    // it has to come first, while errno still belongs to the failed step.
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
    // Tells a failed system call, which leaves its cause in errno, from a file that opened but is
    // not a regular one. The latter has no errno, so an error code is set for it. Either is
    // recorded before close, which may change errno.
    if (fd < 0 || ::fstat(fd, &st) != 0)
      SetLastErrorFromErrno();
    else
      SetLastError(ERROR_ACCESS_DENIED);
    if (fd >= 0) ::close(fd);
    SetError(errorText, StrFormat("Unable to open file '%s' (%s)", path.c_str(), GetLastErrorText()));
    return FALSE;
  }
  // Refuses a large file before reading any of it; a file of exactly the limit passes.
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
    // A signal interrupted the read before any data arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno();
      ::close(fd);
      SetError(errorText, StrFormat("Unable to read file '%s' (%s)", path.c_str(), GetLastErrorText()));
      return FALSE;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    // The size from fstat may be out of date by now. Stopping here bounds the memory to the limit
    // plus one chunk, and the check after the loop reports the error.
    if (bytes.size() > kMaxBase64FileSize) break;  // grew while read
  }
  ::close(fd);
  if (bytes.size() > kMaxBase64FileSize) {
    SetError(errorText, StrFormat("File size too large (%u>%u bytes) for '%s'.", static_cast<unsigned>(bytes.size()),
                                  static_cast<unsigned>(kMaxBase64FileSize), path.c_str()));
    return FALSE;
  }
  // The outputs are assigned only here, so a failed call leaves the caller's strings as they were.
  MD5HexOfBuffer(bytes.data(), static_cast<int>(bytes.size()), md5Hex);
  base64 = Base64EncodeToString(bytes.data(), static_cast<int>(bytes.size()));
  return TRUE;
}
