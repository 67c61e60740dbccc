/*
 * Wraps a POSIX file descriptor in Windows-style file calls and adds reading and writing of text
 * lines on top. CFileEx owns the descriptor in m_hFile from Open or Attach until Close, Detach or
 * destruction; hFileNull marks the closed state. The calls by file name open a temporary object
 * and let its destructor close it. CFileText sends its output through WriteString to Write, while
 * Gets reads a block ahead and seeks back to the start of the next line, so reading lines needs a
 * file that can seek.
 */
#include "commonlib/fileex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/texthelpers.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"
#include "platform/writeall.h"

namespace {

// A FILETIME counts steps of 100 nanoseconds from the start of 1601, a timespec seconds and
// nanoseconds from 1970; these two constants bridge units and starting points.
constexpr unsigned long long kTicksPerSecond = 10000000ULL;
constexpr long long kSecondsFrom1601To1970 = 11644473600LL;
constexpr size_t kFormatBuffer = 8000;

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  // The start of 1970 gives 11644473600 * 10000000 = 116444736000000000 ticks. The division by 100
  // drops nanoseconds that fill no whole step.
  const unsigned long long ticks =
      static_cast<unsigned long long>(ts.tv_sec + kSecondsFrom1601To1970) * kTicksPerSecond +
      static_cast<unsigned long long>(ts.tv_nsec / 100);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

struct timespec TimespecFromFileTime(const FILETIME& ft) {
  const unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  struct timespec ts {};
  // The quotient becomes signed before the subtraction, so a time before 1970 gives negative
  // seconds instead of a huge positive number.
  ts.tv_sec = static_cast<time_t>(static_cast<long long>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970);
  ts.tv_nsec = static_cast<long>((ticks % kTicksPerSecond) * 100);
  return ts;
}

// The text of a printf-style call as a buffer of 8000 characters held it.
std::string FormatCut(const char* format, va_list args) {
  std::string text = StrFormatV(format, args);
  // One of the 8000 characters belongs to the terminating zero, so at most 7999 remain; longer
  // text is cut without an error.
  if (text.size() > kFormatBuffer - 1) text.resize(kFormatBuffer - 1);
  return text;
}

// The class's logger, obtained at the first construction.
CLogger* FileTextLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.FileText");
  return s_log;
}

bool TraceOn() {
  CLogger* log = FileTextLog();
  return log != nullptr && log->IsEnabledFor(LOG_LEVEL_DEBUG);
}

std::string LastErrorMessage(const char* what, const std::string& path) {
  return StrFormat("unable to %s '%s' (%s)", what, path.c_str(), GetLastErrorText());
}

}  // namespace

// ---------------------------------------------------------------------------
// CFileEx

CFileEx::~CFileEx() {
  if (m_hFile != hFileNull) ::close(m_hFile);
}

BOOL CFileEx::Open(const std::string& path, UINT flags, std::string* errorText) {
  // The old file is closed before the new one is tried, so a failed Open leaves the object closed.
  if (IsOpen()) Close();
  int oflags = O_CLOEXEC;
  // The two low bits choose the access; a value that is neither write nor read-write opens for
  // reading. Besides them only modeCreate and modeNoTruncate are looked at, so share modes have no
  // effect.
  switch (flags & 3) {
    case modeWrite: oflags |= O_WRONLY; break;
    case modeReadWrite: oflags |= O_RDWR; break;
    default: oflags |= O_RDONLY; break;
  }
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
  }
  const int fd = ::open(path.c_str(), oflags, 0666);
  if (fd < 0) {
    SetLastErrorFromErrno(errno == ENOENT && path.find('/') != std::string::npos);
    if (errorText != nullptr) *errorText = LastErrorMessage("open file", path);
    return FALSE;
  }
  struct stat st {};
  // open() accepts a folder for reading, so the kind of file is checked on the descriptor.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(5);
    if (errorText != nullptr) *errorText = StrFormat("unable to open file '%s' (it is a folder)", path.c_str());
    return FALSE;
  }
  m_hFile = fd;
  m_path = path;
  return TRUE;
}

void CFileEx::Close() {
  if (m_hFile != hFileNull) ::close(m_hFile);
  m_hFile = hFileNull;
  m_path.clear();
}

// The object takes over the descriptor and will close it; m_path is not set. An open object
// refuses, so that its own descriptor is not lost.
BOOL CFileEx::Attach(int handle) {
  if (IsOpen()) return FALSE;
  m_hFile = handle;
  return TRUE;
}

BOOL CFileEx::Detach() {
  if (!IsOpen()) return FALSE;
  // The descriptor stays open and is not returned, so the caller must already know it and close it
  // from here on.
  m_hFile = hFileNull;
  m_path.clear();
  return TRUE;
}

// Reads on until `count` bytes are there or the file ends, as read() may deliver fewer at a time.
// A failure gives 0 even if some bytes had arrived; otherwise 0 means end of file or a count of 0.
UINT CFileEx::Read(void* buffer, UINT count) {
  if (!IsOpen()) {
    SetLastError(6);
    return 0;
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(m_hFile, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return 0;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<UINT>(done);
}

BOOL CFileEx::Write(const void* buffer, UINT count) {
  if (!IsOpen()) {
    SetLastError(6);
    return FALSE;
  }
  if (!WriteAll(m_hFile, buffer, count)) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

LONGLONG CFileEx::Seek(LONGLONG offset, int from) {
  const int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  const off_t r = IsOpen() ? ::lseek(m_hFile, static_cast<off_t>(offset), whence) : -1;
  if (r < 0) {
    if (IsOpen()) {
      SetLastErrorFromErrno();
    } else {
      SetLastError(6);
    }
    return -1;
  }
  return r;
}

LONGLONG CFileEx::GetPosition() const {
  if (!IsOpen()) return -1;
  return ::lseek(m_hFile, 0, SEEK_CUR);
}

LONGLONG CFileEx::GetLength() const {
  struct stat st {};
  if (!IsOpen() || ::fstat(m_hFile, &st) != 0) return -1;
  return st.st_size;
}

BOOL CFileEx::Flush() { return IsOpen() && ::fsync(m_hFile) == 0; }

// The open test is needed because position and length are both -1 for a closed object and would
// compare equal.
BOOL CFileEx::IsEOF() const { return IsOpen() && GetPosition() == GetLength(); }

BOOL CFileEx::GetFileSize(DWORD* high, DWORD* low) const {
  const LONGLONG size = GetLength();
  if (size < 0) return FALSE;
  // A size of 4294967298 bytes gives 1 in the high and 2 in the low part.
  if (high != nullptr) *high = static_cast<DWORD>(static_cast<unsigned long long>(size) >> 32);
  if (low != nullptr) *low = static_cast<DWORD>(size);
  return TRUE;
}

BOOL CFileEx::GetFileSizeByName(const std::string& path, DWORD* high, DWORD* low) {
  CFileEx f;
  if (!f.Open(path, modeRead | shareDenyNone)) return FALSE;
  return f.GetFileSize(high, low);
}

BOOL CFileEx::GetFileTime(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const {
  struct stat st {};
  if (!IsOpen() || ::fstat(m_hFile, &st) != 0) return FALSE;
  // Some file systems record no birth time; the time of the last write then stands in as creation
  // time.
  struct timespec born = st.st_mtim;
  struct statx sx {};
  if (::statx(m_hFile, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    born.tv_sec = sx.stx_btime.tv_sec;
    born.tv_nsec = sx.stx_btime.tv_nsec;
  }
  if (creation != nullptr) *creation = FileTimeFromTimespec(born);
  if (lastAccess != nullptr) *lastAccess = FileTimeFromTimespec(st.st_atim);
  if (lastWrite != nullptr) *lastWrite = FileTimeFromTimespec(st.st_mtim);
  return TRUE;
}

BOOL CFileEx::GetFileTimeByName(const std::string& path, FILETIME* creation, FILETIME* lastAccess,
                                FILETIME* lastWrite) {
  CFileEx f;
  if (!f.Open(path, modeRead | shareDenyNone)) return FALSE;
  return f.GetFileTime(creation, lastAccess, lastWrite);
}

BOOL CFileEx::SetFileTime(const FILETIME* /*creation*/, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  if (!IsOpen()) return FALSE;
  struct timespec times[2];
  // UTIME_OMIT makes futimens leave a time as it is, so a null argument changes nothing. The
  // creation time is ignored, as futimens has no field for it.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess != nullptr) times[0] = TimespecFromFileTime(*lastAccess);
  if (lastWrite != nullptr) times[1] = TimespecFromFileTime(*lastWrite);
  if (::futimens(m_hFile, times) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

BOOL CFileEx::SetFileTimeByName(const std::string& path, const FILETIME* creation, const FILETIME* lastAccess,
                                const FILETIME* lastWrite) {
  CFileEx f;
  // modeNoTruncate keeps the content of an existing file, and modeCreate makes an empty file when
  // there is none.
  if (!f.Open(path, modeWrite | modeCreate | modeNoTruncate | shareDenyNone)) return FALSE;
  return f.SetFileTime(creation, lastAccess, lastWrite);
}

// ---------------------------------------------------------------------------
// CFileText

CFileText::CFileText(int option) : m_nOption(option) { FileTextLog(); }

CFileText::~CFileText() = default;

BOOL CFileText::OpenOrCreate(const std::string& path, UINT flags, std::string* errorText) {
  // The first try does not add modeCreate, which would empty an existing file unless
  // modeNoTruncate came with it. Only the second try fills errorText.
  if (Open(path, flags)) return TRUE;
  return Open(path, flags | modeCreate, errorText);
}

BOOL CFileText::OpenForAppend(const std::string& path, UINT flags, std::string* errorText) {
  if (!OpenOrCreate(path, flags, errorText)) return FALSE;
  SeekToEnd();
  return TRUE;
}

BOOL CFileText::Gets(char* buffer, UINT size, UINT* length) {
  if (buffer == nullptr || size == 0) {
    if (length != nullptr) *length = 0;
    return FALSE;
  }
  std::string chunk(size, '\0');
  // One byte is kept back for the terminating zero. With a size of 100 and ab, CR, LF, cd in the
  // file, 6 bytes are read, the line takes 4 of them, the position goes back by 2 and the caller
  // gets ab with length 2.
  const UINT read = Read(chunk.data(), size - 1);
  std::memcpy(buffer, chunk.data(), read);
  buffer[read] = '\0';
  const bool trace = TraceOn();
  if (trace) FileTextLog()->DebugFormat("CFileText::Gets: Read=%u BufSize:%u", read, size);
  if (read == 0) {
    if (length != nullptr) *length = 0;
    return FALSE;
  }
  if (trace) FileTextLog()->Debug("CFileText::Gets: Searching for LF...");
  char* lf = static_cast<char*>(std::memchr(buffer, '\n', std::strlen(buffer)));
  if (lf == nullptr) {
    // The file's text itself is not logged: it may be a key or a password.
    if (trace) FileTextLog()->DebugFormat("CFileText::Gets: LF found '[%zu bytes]'", std::strlen(buffer));
    // Usually this is the last line of a file without a final LF, or a piece of a line longer than
    // size - 1 bytes, which the next call continues.
    if (length != nullptr) *length = read;
    return TRUE;
  }
  const UINT lineLength = static_cast<UINT>(lf - buffer) + 1;
  if (trace) FileTextLog()->DebugFormat("CFileText::Gets: LenLine=%u", lineLength);
  if (lf > buffer && lf[-1] == '\r') {
    lf[-1] = '\0';
  } else {
    *lf = '\0';
  }
  if (read > lineLength) {
    if (trace) FileTextLog()->DebugFormat("CFileText::Gets: Seeking for %d bytes", static_cast<int>(read - lineLength));
    Seek(-static_cast<LONGLONG>(read - lineLength), current);
  }
  if (length != nullptr) *length = static_cast<UINT>(std::strlen(buffer));
  return TRUE;
}

BOOL CFileText::Gets(std::string& line, UINT size) {
  std::string buffer(size == 0 ? 1 : size, '\0');
  UINT length = 0;
  if (!Gets(buffer.data(), size, &length)) {
    line.clear();
    return FALSE;
  }
  line.assign(buffer.c_str());
  return TRUE;
}

BOOL CFileText::WriteString(const std::string& text) { return Write(text.data(), static_cast<UINT>(text.size())); }

BOOL CFileText::WriteLine(const std::string& text) { return WriteString(text + GetLineEnd()); }

BOOL CFileText::AppendLine(const std::string& text) {
  // Seeks for each line, so the text lands at the end even after Gets has moved the position.
  if (SeekToEnd() < 0) return FALSE;
  return WriteLine(text);
}

BOOL CFileText::WriteTimeStamp() { return WriteString(StrFormat("%s ", GetTimeStamp(nullptr, FALSE).c_str())); }

BOOL CFileText::WriteFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatCut(format, args);
  va_end(args);
  return WriteString(text);
}

// Unlike WriteFormat this ends the line; the text is cut before the line end is added, so the line
// end survives the cut.
BOOL CFileText::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatCut(format, args);
  va_end(args);
  return WriteLine(text);
}

// The stamp goes out in a write of its own; if that fails, the text is not written.
BOOL CFileText::WriteLineWithTime(const std::string& text) { return WriteTimeStamp() && WriteLine(text); }

BOOL CFileText::WriteFormatWithTime(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatCut(format, args);
  va_end(args);
  return WriteTimeStamp() && WriteString(text);
}

BOOL CFileText::PrintfWithTime(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatCut(format, args);
  va_end(args);
  return WriteTimeStamp() && WriteLine(text);
}

BOOL CFileText::HexDump(const std::string& title, const void* data, int length) {
  return DoHexDump(title, data, length, false);
}

BOOL CFileText::HexDumpWithTime(const std::string& title, const void* data, int length) {
  return DoHexDump(title, data, length, true);
}

BOOL CFileText::DoHexDump(const std::string& title, const void* data, int length, bool withTime) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Null data or a negative length still produces the title and the rules, with 0 bytes.
  if (bytes == nullptr || length < 0) length = 0;
  auto line = [&](const std::string& text) { return (!withTime || WriteTimeStamp()) && WriteLine(text); };
  BOOL ok = line(std::string(75, '='));
  ok = ok && line(StrFormat("%s - dumping %d (%04Xh) bytes", title.c_str(), length, static_cast<unsigned>(length)));
  ok = ok && line(std::string(75, '-'));
  // For offsets up to FFFF a row has 6 characters of offset, 49 of hex with the middle gap, 2
  // before the text, 17 of text and the closing quote: 75, as wide as the rules. With 20 bytes the
  // second row starts at 0010 and fills 12 places with blanks.
  for (int offset = 0; ok && offset < length; offset += 16) {
    std::string row = StrFormat("%04X  ", static_cast<unsigned>(offset));
    for (int i = 0; i < 16; ++i) {
      if (i == 8) row += ' ';
      row += offset + i < length ? StrFormat("%02X ", bytes[offset + i]) : "   ";
    }
    row += " '";
    for (int i = 0; i < 16; ++i) {
      if (i == 8) row += ' ';
      if (offset + i >= length) {
        row += ' ';
      } else {
        const unsigned char c = bytes[offset + i];
        row += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
      }
    }
    row += '\'';
    if (row.size() > 299) row.resize(299);
    ok = line(row);
  }
  return ok && line(std::string(75, '='));
}
