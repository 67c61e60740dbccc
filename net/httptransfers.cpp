// The transfer operations of CHTTPEx: downloads into a folder, multipart
// uploads, opening a URL, and the texts of the Internet client's status
// notifications.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/secretmembers.h"
#include "logging/logfactory.h"
#include "net/httpex.h"
#include "platform/winerror.h"

namespace {

CLogger* TransfersLog() {
  // The logger is looked up once, on first use, and the pointer is kept for the life of the
  // process.
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.HTTP");
  return s_log;
}

// Lets callers skip building costly log text when the level is off.
bool TransfersOn(int level) { return TransfersLog()->IsEnabledFor(level); }

constexpr DWORD kTransferFlags =
    INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_RESYNCHRONIZE | INTERNET_FLAG_HYPERLINK | INTERNET_FLAG_NEED_FILE;
constexpr size_t kBlockSize = 65536;
constexpr DWORD kUploadReplySize = 32768;

// Goes from errno through the matching Win32 code, so file errors read like the other Windows
// style messages. Pass errno at once, before another call can change it.
std::string ErrnoText(int err) { return FormatErrorText(Win32ErrorFromErrno(err)); }

std::string Trim(std::string_view text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  // Text made only of blanks has no first character to keep; without this return the substr below
  // would throw.
  if (b == std::string_view::npos) return std::string();
  size_t e = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(b, e - b + 1));
}

std::string BaseName(const std::string& path) {
  // Both separators count, so a path in either style loses its folders. A path ending in a
  // separator gives an empty name.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads a whole file that is opened for reading only (no link followed at the
// end); FALSE when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::string* bytes) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> block(kBlockSize);
  for (;;) {
    ssize_t n = read(fd, block.data(), block.size());
    // A signal can interrupt read before it has delivered anything; the same read is simply
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read error is put back for the caller. Blocks read
      // before the failure stay in `bytes`, which is why callers read into a local string.
      int keep = errno;
      close(fd);
      errno = keep;
      return false;
    }
    if (n == 0) break;
    bytes->append(block.data(), static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// A download's private file beside its final name, removed unless it was
// renamed into place.
struct PartialFile {
  // Empty until the file exists, and emptied again after the rename; the destructor deletes
  // whatever is still named here.
  std::string path;
  // Set to -1 once closed by hand, so that the destructor does not close a number that may by then
  // belong to another file.
  int fd = -1;
  ~PartialFile() {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
  }
};

}  // namespace

// The header names this text as it is, while each delimiter in the body puts two more dashes in
// front and the closing one also two behind. The body code and the header must use the same
// constant.
const char* const kFormDataBoundary = "----------WebHttpTrevaloBoundaryPvRS6yUi20Trevalo13";

std::string FormDataContentTypeHeader() {
  return std::string("Content-Type") + ": " + "multipart/form-data; boundary=" + kFormDataBoundary;
}

bool IsBareHttpFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 is needed because the set contains a NUL, at which a view made from the
  // plain literal would end.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  // Refuses a letter followed by a colon: "C:x.txt" fails, while "1:x.txt" passes.
  if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  return true;
}

// ---- CFormDataBuffer ----

BOOL CFormDataBuffer::AppendFile(const char* fieldName, const char* path) {
  // The file is read completely before Data is touched, so a failed read leaves the form as it
  // was.
  std::string bytes;
  if (path == nullptr || !ReadWholeFile(path, &bytes)) return FALSE;
  // The 256 extra bytes are an estimate for the delimiter and part headers, to avoid a second copy
  // of a large body; longer names only make the string grow again.
  Data.reserve(Data.size() + bytes.size() + 256);
  Data += "--";
  Data += kFormDataBoundary;
  Data += "\r\n";
  Data += "Content-Disposition: form-data; name=\"";
  Data += fieldName ? fieldName : "";
  Data += "\"; filename=\"";
  // Sends the last path component only, so the local folder names do not reach the server.
  Data += BaseName(path);
  Data += "\"\r\n";
  // The second CR LF is the blank line that ends the part's headers; the file's bytes begin right
  // after it.
  Data += "Content-Type: application/octet-stream\r\n\r\n";
  Data += bytes;
  // This CR LF belongs to the delimiter that follows, not to the file, so the receiver does not
  // count it as content.
  Data += "\r\n";
  return TRUE;
}

// Writes a part without file name or content type. A null name or value becomes empty text, and
// the value goes in as it is, without escaping.
void CFormDataBuffer::AppendField(const char* name, const char* value) {
  Data += "--";
  Data += kFormDataBoundary;
  Data += "\r\n";
  Data += "Content-Disposition: form-data; name=\"";
  Data += name ? name : "";
  Data += "\"\r\n\r\n";
  Data += value ? value : "";
  Data += "\r\n";
}

// Appends the bare bytes with no delimiter or part headers; the caller has to write those around
// it.
BOOL CFormDataBuffer::AppendFileContent(const char* path) {
  std::string bytes;
  if (path == nullptr || !ReadWholeFile(path, &bytes)) return FALSE;
  Data += bytes;
  return TRUE;
}

// Must come last, after every part: the two trailing dashes tell the receiver that no further part
// follows.
void CFormDataBuffer::AppendClosingBoundary() {
  Data += "--";
  Data += kFormDataBoundary;
  Data += "--\r\n";
}

// ---- CHTTPEx transfers ----

int CHTTPEx::TransferProgress(void* self, std::int64_t, std::int64_t downloadNow, std::int64_t, std::int64_t) {
  auto* http = static_cast<CHTTPEx*>(self);
  // libcurl aborts a transfer when its progress callback returns non-zero, so 1 stops and 0 goes
  // on. Both flags are atomic, so another thread can set them during the transfer.
  if (http->m_cancelled.load() || (http->m_stopWhen != nullptr && http->m_stopWhen->load())) return 1;
  if (http->m_reportProgress) {
    const auto now = std::chrono::steady_clock::now();
    http->BytesTransferred = static_cast<std::uint64_t>(downloadNow < 0 ? 0 : downloadNow);
    // The added 1 keeps the time above zero, so a rate can be computed by dividing by it even in
    // the first millisecond.
    http->ElapsedMs = static_cast<std::uint64_t>(
                          std::chrono::duration_cast<std::chrono::milliseconds>(now - http->m_transferStart).count()) +
                      1;
    if (http->ProgressCallback) http->ProgressCallback(*http, http->ProgressContext);
  }
  return 0;
}

// Cuts the header value at each ';' and takes the first item named "filename". In `attachment;
// filename="a.txt"` the first item has no '=' and is passed over; the second gives "a.txt" with
// its quotes still on, which DownloadFile removes.
BOOL CHTTPEx::GetFileNameFromHeaders(const CHTTPHeaders& headers, std::string& name) {
  std::string value;
  if (!headers.GetHeader("content-disposition", value)) return FALSE;
  size_t start = 0;
  for (;;) {
    size_t end = value.find(';', start);
    std::string item =
        Trim(std::string_view(value).substr(start, end == std::string::npos ? std::string::npos : end - start));
    size_t eq = item.find('=');
    if (eq != std::string::npos && strcasecmp(item.substr(0, eq).c_str(), "filename") == 0) {
      size_t next = item.find('=', eq + 1);
      name = item.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
      return TRUE;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return FALSE;
}

// Works in four stages: HttpGet fetches the whole reply, the header supplies the name, the body is
// copied to a temporary file, and a rename publishes it. Every early return leaves the cleanup to
// PartialFile, and `path` is set only on success.
BOOL CHTTPEx::DownloadFile(const char* url, const char* folder, std::string& path) {
  const char* givenUrl = url ? url : "";
  std::string dir = folder ? folder : "";
  TransfersLog()->InfoFormat("Downloading file from '%s' in '%s' (Bandwidth:%u KB/s)...", givenUrl, dir.c_str(),
                             BandwidthLimit);
  if (m_cancelled.load()) return Fail("Download canceled by user");

  BytesTransferred = 0;
  ElapsedMs = 0;
  // Both the wire limit and the elapsed times count from this moment, so it has to be set before
  // HttpGet runs.
  m_transferStart = std::chrono::steady_clock::now();
  m_receiveLimit = BandwidthLimit;
  m_reportProgress = true;
  CRequest request;
  BOOL sent = HttpGet(request, "GET", givenUrl, nullptr, 0, nullptr, 0, 0, kTransferFlags, 0, 0);
  // Limit and reporting are switched off whether or not the request worked, so later requests of
  // this object do not inherit them.
  m_receiveLimit = 0;
  m_reportProgress = false;
  if (!sent) {
    // A cancelled transfer also comes back as a failed request; this replaces its message with the
    // cancel text. Any other failure keeps the message HttpGet set.
    if (m_cancelled.load()) return Fail("Download canceled by user");
    return FALSE;
  }

  std::string name;
  if (!GetFileNameFromHeaders(request.Reply, name)) return Fail("DownloadFile: Unable to find filename in header");
  // The size check keeps a lone quote character, which is both first and last, from being taken
  // for a pair.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  if (!IsBareHttpFileName(name))
    return Fail(StrFormat("DownloadFile: file name '%s' in header is not a bare name", name.c_str()));

  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string target = dir + "/" + name;
  TransfersLog()->InfoFormat("Trying to create file '%s'...", target.c_str());
  PartialFile partial;
  {
    // The temporary file sits in the target folder because rename cannot move a file to another
    // file system. The leading dot keeps it out of plain listings.
    std::string pattern = dir + "/." + name + ".XXXXXX";
    // mkostemp writes the chosen characters over the XXXXXX, so it needs a writable,
    // NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkostemp creates a file that did not exist before, readable and writable by its owner only,
    // and tries other names if one is taken.
    partial.fd = mkostemp(buffer.data(), O_CLOEXEC | O_NOFOLLOW);
    if (partial.fd < 0)
      return Fail(StrFormat("DownloadFile: unable to create file '%s' (%s)", target.c_str(), ErrnoText(errno).c_str()));
    partial.path = buffer.data();
  }
  TransfersLog()->InfoFormat("Starting download for file '%s' from '%s'...", name.c_str(), givenUrl);

  std::vector<char> block(kBlockSize);
  // The body has already arrived with HttpGet, so this counts the bytes copied to disk.
  // BytesTransferred therefore starts again from the first block, while ElapsedMs keeps running
  // from m_transferStart.
  std::uint64_t total = 0;
  for (;;) {
    if (m_cancelled.load()) return Fail("Download canceled by user");
    DWORD n = 0;
    if (!InternetReadFile(request, block.data(), static_cast<DWORD>(block.size()), &n))
      return Fail(StrFormat("DownloadFile: Unable to read internet stream : %s", GetLastErrorText()));
    if (n == 0) break;
    size_t written = 0;
    // write may take fewer bytes than offered; the loop continues from where it stopped until the
    // block is out.
    while (written < n) {
      ssize_t w = write(partial.fd, block.data() + written, n - written);
      if (w < 0 && errno == EINTR) continue;
      // A write of 0 bytes sets no errno, so it is reported as a full disk instead of with a stale
      // error.
      if (w <= 0)
        return Fail(StrFormat("DownloadFile: unable to write file '%s' (%s)", target.c_str(),
                              ErrnoText(w < 0 ? errno : ENOSPC).c_str()));
      written += static_cast<size_t>(w);
    }
    total += n;
    BytesTransferred = total;
    auto elapsed = [this] {
      return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - m_transferStart)
                                            .count()) +
             1;
    };
    ElapsedMs = elapsed();
    // Waits until the average since the start is within the limit. With a limit of 100 and 65536
    // bytes after 500 ms the quotient is 131; it drops to 100 at 649 ms, as the integer division
    // discards the fraction. A limit of 0 skips the wait.
    while (BandwidthLimit != 0 && total / ElapsedMs.load() > BandwidthLimit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ElapsedMs = elapsed();
    }
    if (ProgressCallback) ProgressCallback(*this, ProgressContext);
    if (TransfersOn(LOG_LEVEL_TRACE)) TransfersLog()->TraceFormat("  DownloadFile: Read %u byte(s)", n);
  }
  // The data is forced to disk before the rename, so the final name does not point at content that
  // is still only in memory.
  if (fsync(partial.fd) != 0 || close(partial.fd) != 0) {
    partial.fd = -1;
    return Fail(StrFormat("DownloadFile: unable to write file '%s' (%s)", target.c_str(), ErrnoText(errno).c_str()));
  }
  partial.fd = -1;
  // rename replaces an older file of that name in one step: other processes see either the old
  // content or the complete new one.
  if (rename(partial.path.c_str(), target.c_str()) != 0)
    return Fail(StrFormat("DownloadFile: unable to create file '%s' (%s)", target.c_str(), ErrnoText(errno).c_str()));
  // The file now lives under its final name; emptying the path tells PartialFile that nothing is
  // left to delete.
  partial.path.clear();
  path = target;
  // An empty body never enters the copy loop, so the time may still be 0 from the reset; 1 avoids
  // a division by zero. Bytes per millisecond equal KB/s with 1000 bytes to the KB: 5000000 bytes
  // in 2000 ms are 2500 KB/s.
  const std::uint64_t ms = ElapsedMs.load() ? ElapsedMs.load() : 1;
  TransfersLog()->InfoFormat("Downloaded file '%s': %u byte(s) in %0.3lf seconds (%0.3lf KB/s).", target.c_str(),
                             static_cast<unsigned>(total), static_cast<double>(ms) / 1000.0,
                             static_cast<double>(total) / static_cast<double>(ms));
  return TRUE;
}

BOOL CHTTPEx::UploadFile(const char* url, const char* path, const char* fieldName) {
  const char* givenUrl = url ? url : "";
  const char* givenPath = path ? path : "";
  TransfersLog()->InfoFormat("Uploading file '%s' at '%s'...", givenPath, givenUrl);
  const std::string header = FormDataContentTypeHeader();
  // Holds the whole file in memory and must outlive HttpGet, which is given a pointer into it.
  CFormDataBuffer form;
  BOOL result = FALSE;
  if (!form.AppendFile(fieldName, givenPath)) {
    Fail(StrFormat("Unable to add file content for '%s'", givenPath));
  } else {
    form.AppendClosingBoundary();
    CRequest request;
    if (HttpGet(request, "POST", givenUrl, header.c_str(), static_cast<DWORD>(header.size()), form.GetData(),
                form.GetLength(), 0, kTransferFlags, 0, 0)) {
      std::vector<char> reply(kUploadReplySize);
      DWORD n = 0;
      // One read is enough, since only the presence of a body matters for the result; up to 32768
      // bytes of it are available to the trace dump. A read that succeeds with 0 bytes means an
      // empty answer and counts as failure.
      if (InternetReadFile(request, reply.data(), kUploadReplySize, &n) && n > 0) {
        if (TransfersOn(LOG_LEVEL_TRACE)) {
          // Secrets are masked in a copy before anything is dumped, and the copy is made only when
          // tracing is on.
          std::string shown = HideSecretsInJsonText(std::string_view(reply.data(), n));
          TransfersLog()->Dump(LOG_LEVEL_TRACE, "UploadFileResponse:HtmlStream", shown.data(),
                               static_cast<unsigned>(shown.size()));
        }
        result = TRUE;
      } else {
        Fail(StrFormat("UploadFile: Unable to read internet stream : %s",
                       n == 0 ? "the server's answer is empty" : GetLastErrorText()));
      }
    }
  }
  TransfersLog()->InfoFormat("Uploading file '%s' at '%s' ended. Result:%s", givenPath, givenUrl,
                             result ? "true" : "false");
  return result;
}

std::unique_ptr<CHTTPEx::CRequest> CHTTPEx::OpenUrl(const char* url, const char* headers, DWORD headerLength,
                                                    DWORD flags, std::uint64_t context) {
  const char* givenUrl = url ? url : "";
  TransfersLog()->InfoFormat("Opening url '%s'...", givenUrl);
  // The canonical form is computed for the log only; HttpGet receives the URL as given.
  if (TransfersOn(LOG_LEVEL_DEBUG))
    TransfersLog()->DebugFormat("  Canonicalized url: '%s'...", CanonicalizeUrl(givenUrl, 0).c_str());
  auto request = std::make_unique<CRequest>();
  // The whole option word is saved and put back right after the request, so a bit the caller had
  // already set stays set.
  const DWORD previous = m_options;
  m_options |= 1;  // the status is judged here
  BOOL sent = HttpGet(*request, "GET", givenUrl, headers, headerLength, nullptr, 0, 0, flags, context, 0);
  m_options = previous;
  if (!sent) {
    // The message text is built before Fail runs, so the reason left by HttpGet is still there to
    // be quoted in the new one.
    Fail(StrFormat("Unable to open url '%s' : %s", givenUrl, GetOwnLastMessage().c_str()));
    return nullptr;
  }
  TransfersLog()->InfoFormat("Url opened (id:%08X).",
                             static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(request.get())));
  // For a status outside 2xx the record is destroyed on return, and its handles with it; the
  // status line survives in the message.
  if (!request->Reply.IsSuccess()) {
    Fail(StrFormat("DownloadFile: Header status: %s", request->Reply.StatusLine.c_str()));
    return nullptr;
  }
  return request;
}

// The information block is read both ways in advance, as text and as a number, and the status
// decides which one goes into `detail`. Status 31 with a block holding 512 gives "512 byte(s)
// sent"; statuses without data give an empty detail.
std::string GetInternetStatusText(DWORD status, const void* information, DWORD informationLength, std::string* detail) {
  std::string info;
  // The text ends at the first NUL or at the given length, so a block without terminator is not
  // read past its end.
  if (information && informationLength > 0)
    info.assign(static_cast<const char*>(information),
                strnlen(static_cast<const char*>(information), informationLength));
  DWORD number = 0;
  // Copied only when the block is large enough, else the number stays 0; memcpy also works when
  // the block is not aligned for a DWORD.
  if (information && informationLength >= sizeof number) std::memcpy(&number, information, sizeof number);
  std::string out;
  const char* text = nullptr;
  switch (status) {
    case 10:
      text = "Looking up the IP address...";
      out = info;
      break;
    case 11:
      text = "Successfully found the IP address";
      out = info;
      break;
    case 20:
      text = "Connecting to the socket...";
      out = info;
      break;
    case 21:
      text = "Successfully connected";
      out = info;
      break;
    case 30: text = "Sending the information request to the server"; break;
    case 31:
      text = "Successfully sent the information request to the server";
      out = StrFormat("%u byte(s) sent", number);
      break;
    case 40: text = "Waiting for the server to respond to a request..."; break;
    case 41: text = "Successfully received a response from the server"; break;
    case 42:
    case 43:
    case 324:
    case 326: text = "Not implemented"; break;
    case 50: text = "Closing the connection to the server..."; break;
    case 51: text = "Successfully closed the connection to the server"; break;
    case 60:
      text = "InternetConnect has created a new handle";
      out = StrFormat("handle:%08Xh", number);
      break;
    case 70:
      text = "Handle being closed";
      out = StrFormat("handle:%08Xh", number);
      break;
    case 80: text = "A proxy has been detected"; break;
    case 100: text = "An asynchronous operation has been completed"; break;
    case 110:
      text = "An HTTP request is about to automatically redirect the request";
      out = info;
      break;
    case 120: text = "Received an intermediate (100 level) status code message from the server"; break;
    case 200: text = "Moved between a secure (HTTPS) and a nonsecure (HTTP) site"; break;
    case 320:
      text = "Cookies sent/suppressed";
      out = StrFormat("Cookies count:%u", number);
      break;
    case 321:
      text = "Cookies were accepted, rejected, downgraded";
      out = StrFormat("Cookies count:%u", number);
      break;
    case 325: text = "The response has a P3P header in it"; break;
    case 327: text = "Retrieving content from the cache..."; break;
    default: break;
  }
  if (detail) *detail = out;
  // `text` is still null only for a status that no case names; the number is then shown so the log
  // entry can be traced.
  return text ? std::string(text) : StrFormat("[Unknown InternetStatus %u]", status);
}

BOOL Latin1ToUtf8(std::string_view text, std::string& out) {
  std::string result;
  result.reserve(text.size());
  for (char ch : text) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and fail the
    // comparison below.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      // Latin-1 codes equal the first 256 Unicode code points, so two bytes suffice: the top two
      // bits go into the first, the low six into the second. 0xE9 becomes 0xC3 0xA9.
      result.push_back(static_cast<char>(0xC0 | (c >> 6)));
      result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      result.push_back(ch);
    }
  }
  // `out` is replaced only after all input has been read, so `text` may be a view of `out` itself.
  out = std::move(result);
  return TRUE;
}
