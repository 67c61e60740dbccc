#include "logging/fileappender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "logging/logdate.h"
#include "logging/loghelpers.h"
#include "platform/winerror.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string VariableValue(const std::string& name) {
  if (name == "EXEPATH") return GetProgramFolder();
  if (name.empty()) return std::string();
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

std::string WithoutBraces(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != '{' && c != '}') out += c;
  }
  return out;
}

// The lock that the writers of one log file agree through (each open its
// own owner): a write holds it shared, a roll-over exclusive. One byte far
// beyond any log's data, apart from the share-mode markers.
constexpr off_t kRollOverLockByte = 0x7FFFFFFE00000000LL;

// Waits for the lock; false when the file cannot take it (then the writer
// goes on without it).
bool LockForRollOver(int fd, bool exclusive) {
  struct flock lk {};
  lk.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = kRollOverLockByte;
  lk.l_len = 1;
  while (::fcntl(fd, F_OFD_SETLKW, &lk) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void UnlockForRollOver(int fd) {
  struct flock lk {};
  lk.l_type = F_UNLCK;
  lk.l_whence = SEEK_SET;
  lk.l_start = kRollOverLockByte;
  lk.l_len = 1;
  ::fcntl(fd, F_OFD_SETLK, &lk);
}

// False when `name` now leads to another file than the open one, or to none
// (another writer renamed or removed it); true when that cannot be told.
bool StillUnderName(int fd, const std::string& name) {
  struct stat opened {
  }, named{};
  if (::fstat(fd, &opened) != 0) return true;
  if (::stat(name.c_str(), &named) != 0) return errno != ENOENT && errno != ENOTDIR;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Appends the whole content of `source` (an open file, read from its start,
// or else the file of that name) to the existing file `target`.
bool AppendFileTo(WinFile& source, const std::string& sourceName, const std::string& target) {
  WinFile byName;
  WinFile* in = &source;
  if (!source.IsOpen()) {
    if (!byName.Open(sourceName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) return false;
    in = &byName;
  }
  WinFile out;
  if (!out.Open(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) return false;
  return in->Seek(0, FILE_BEGIN) && CopyFileData(*in, out) && out.Flush();
}

// How often an open refused by another's one-writer moment (a create-mode
// open emptying the file) is tried again, and the pause between tries.
constexpr int kSharedOpenTries = 100;
constexpr auto kSharedOpenPause = std::chrono::milliseconds(5);

std::string DriveAndFolder(const CLogPathParts& parts) { return parts.drive + parts.folder; }

std::string WithExtension(const std::string& base, const std::string& extension) {
  return extension.empty() ? base : base + "." + extension;
}

// The file's last byte is not a line end: a write that was lost in part
// left a line cut there.
bool EndsInsideLine(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return false;
  char last = '\n';
  return pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
}

void SayWriteFailureOnStandardError(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "The log file '%s' cannot take its lines (%s): they are lost until it can\n", file.c_str(),
               reason.c_str());
  std::fflush(stderr);
}

std::mutex& WriteFailureHandlerLock() {
  static std::mutex lock;
  return lock;
}

LogWriteFailureHandler& WriteFailureHandler() {
  static LogWriteFailureHandler handler = SayWriteFailureOnStandardError;
  return handler;
}

void TellWriteFailure(const std::string& file, const std::string& reason) {
  LogWriteFailureHandler handler;
  {
    std::lock_guard<std::mutex> hold(WriteFailureHandlerLock());
    handler = WriteFailureHandler();
  }
  if (handler) handler(file, reason);
}

}  // namespace

void SetLogWriteFailureHandler(LogWriteFailureHandler handler) {
  std::lock_guard<std::mutex> hold(WriteFailureHandlerLock());
  WriteFailureHandler() = handler ? std::move(handler) : LogWriteFailureHandler(SayWriteFailureOnStandardError);
}

// ---------------------------------------------------------------------------
// Free functions

std::string ExpandLogFileName(const char* text) {
  std::string t = text ? text : "";
  std::string out;
  size_t i = 0;
  const size_t n = t.size();
  while (i < n) {
    char c = t[i];
    if (c == '%') {
      if (i + 1 < n && t[i + 1] == '%') {
        out += '%';
        i += 2;
        continue;
      }
      size_t close = t.find('%', i + 1);
      if (close == std::string::npos) {
        // Still open at the end: read as a "$" name.
        out += VariableValue(WithoutBraces(t.substr(i + 1)));
        break;
      }
      out += VariableValue(t.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    if (c == '$') {
      std::string name;
      size_t j = i + 1;
      while (j < n) {
        if (t[j] == '{') {
          size_t close = t.find('}', j + 1);
          if (close == std::string::npos) {
            name += t.substr(j + 1);
            j = n;
            break;
          }
          name += t.substr(j + 1, close - j - 1);
          j = close + 1;
        } else if (IsNameChar(t[j])) {
          name += t[j++];
        } else {
          break;
        }
      }
      out += VariableValue(name);
      i = j;
      continue;
    }
    out += c;
    ++i;
  }
  for (char& ch : out) {
    if (ch == '\\') ch = '/';
  }
  return out;
}

BOOL CreateLogDirectory(const char* folder, std::string* error) {
  std::string path = folder ? folder : "";
  for (char& ch : path) {
    if (ch == '\\') ch = '/';
  }
  if (path.empty() || DirectoryExists(path)) return TRUE;

  auto make = [&](const std::string& dir) -> bool {
    if (dir.size() > 259) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
    } else if (DirectoryExists(dir) || CreateDirectory(dir) || GetLastError() == ERROR_ALREADY_EXISTS) {
      return true;
    }
    if (error)
      *error = StrFormat("!Error: Unable to create directory '%s' (%s)", dir.c_str(), GetLastSystemErrorText().c_str());
    return false;
  };

  // Every prefix that ends before a separator, then the whole folder. The
  // root, a network server part ("//server") and a drive ("C:") are not
  // created.
  size_t start = 0;
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    size_t serverEnd = path.find('/', 2);
    if (serverEnd == std::string::npos) return make(path) ? TRUE : FALSE;
    start = serverEnd + 1;
  }
  for (size_t i = start; i < path.size(); ++i) {
    if (!IsSeparator(path[i]) || i == 0) continue;
    std::string prefix = path.substr(0, i);
    if (prefix.empty() || IsSeparator(prefix.back()) || prefix.back() == ':') continue;
    if (!make(prefix)) return FALSE;
  }
  if (!IsSeparator(path.back()) && !make(path)) return FALSE;
  return TRUE;
}

// ---------------------------------------------------------------------------
// CFileAppender

CFileAppender::CFileAppender(const char* name, int threshold)
    : CAppenderSkeleton(name, threshold, APPENDER_KIND_FILE) {}

CFileAppender::~CFileAppender() { CloseFile(); }

std::string CFileAppender::GetAppenderParams() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return StrFormat("File:%s, Append:%s, HeaderOnlyOnCreation:%s", m_file.c_str(), BoolToText(m_append).c_str(),
                   BoolToText(m_headerOnlyOnCreation).c_str());
}

BOOL CFileAppender::SetParam(const char* name, const char* value) {
  // Under the lock: "File" may change while other threads log.
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (CAppenderSkeleton::SetParam(name, value)) return TRUE;
  if (name == nullptr) return FALSE;
  if (cstr::EqualsNoCase(name, "File")) {
    m_file = ExpandLogFileName(value);
  } else if (cstr::EqualsNoCase(name, "Append")) {
    m_append = TextToBool(value);
  } else if (cstr::EqualsNoCase(name, "HeaderOnlyOnCreation")) {
    m_headerOnlyOnCreation = TextToBool(value);
  } else if (cstr::EqualsNoCase(name, "EvengLogMessageActivated")) {
    m_eventLogActivated = TextToBool(value);
  } else {
    return FALSE;
  }
  return TRUE;
}

std::string CFileAppender::GetParam(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string base = CAppenderSkeleton::GetParam(name);
  if (!base.empty() || name == nullptr) return base;
  if (cstr::EqualsNoCase(name, "File")) return m_file;
  if (cstr::EqualsNoCase(name, "Append")) return BoolToText(m_append);
  if (cstr::EqualsNoCase(name, "HeaderOnlyOnCreation")) return BoolToText(m_headerOnlyOnCreation);
  if (cstr::EqualsNoCase(name, "EvengLogMessageActivated")) return BoolToText(m_eventLogActivated);
  if (cstr::EqualsNoCase(name, "FileCurrent") || cstr::EqualsNoCase(name, "FileNameCurrent")) return m_currentFileName;
  return std::string();
}

BOOL CFileAppender::Open(std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return OpenFile(m_append ? OpenMode::Append : OpenMode::Create, error);
}

BOOL CFileAppender::Close(std::string& error) {
  error.clear();
  return CloseFile();
}

void CFileAppender::Write(const std::string& text, CLoggingEvent* event) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (text.empty() || !m_handle.IsOpen()) return;
  if (text.size() <= kMaxWrite) {
    WriteAtEnd(text, event != nullptr);
    return;
  }
  // Too long: cut, without splitting a UTF-8 sequence, and keep the line end.
  std::string_view lineEnd;
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    lineEnd = "\r\n";
  else if (text.back() == '\n')
    lineEnd = "\n";
  size_t keep = kMaxWrite - lineEnd.size();
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  std::string cut = text.substr(0, keep);
  cut += lineEnd;
  WriteAtEnd(cut, event != nullptr);
}

void CFileAppender::WriteAtEnd(std::string_view text, bool followName) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // A file rolled over by another writer is followed a few times at most:
  // a name that keeps changing gets the text in the file last opened.
  for (int follow = 0; m_handle.IsOpen(); ++follow) {
    const int fd = m_handle.Descriptor();
    const bool locked = !m_rolling && LockForRollOver(fd, false);
    if (followName && follow < 3 && !StillUnderName(fd, m_currentFileName)) {
      if (locked) UnlockForRollOver(fd);
      std::string error;
      ReopenFile(error);
      FollowedRollOver();
      continue;
    }
    // After a text the file took in part (a disk that filled up during
    // it), the next one starts on a line of its own, never glued to the
    // cut one.
    std::string_view out = text;
    std::string onItsOwnLine;
    if (m_cutLine && EndsInsideLine(fd)) {
      onItsOwnLine = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n" ? "\r\n" : "\n";
      onItsOwnLine += text;
      out = onItsOwnLine;
    }
    DWORD done = 0;
    const bool written = m_handle.Write(out.data(), static_cast<DWORD>(out.size()), &done) != FALSE;
    const std::string reason = written ? std::string() : GetLastSystemErrorText();
    if (locked) UnlockForRollOver(fd);
    if (written) {
      m_failing = false;
      m_cutLine = false;
      return;
    }
    if (done > 0) m_cutLine = true;
    // Lost, whole or in part: counted, and the first loss of a run of them
    // told.
    ++m_lostWrites;
    m_lastWriteError = reason;
    if (!m_failing) TellWriteFailure(m_currentFileName, reason);
    m_failing = true;
    return;
  }
}

void CFileAppender::Flush() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (m_handle.IsOpen()) m_handle.Flush();
}

BOOL CFileAppender::DoAppend(CLoggingEvent* event) {
  if (!IsStarted()) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  FollowFileSetting();
  std::string text;
  if (!FormatEvent(event, text) || !m_handle.IsOpen()) return FALSE;
  Write(text, event);
  return TRUE;
}

std::string CFileAppender::GetCurrentFileName() { return GetFileSetting(); }

std::string CFileAppender::GetFileSetting() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_file;
}

BOOL CFileAppender::IsFileOpen() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_handle.IsOpen() ? TRUE : FALSE;
}

std::string CFileAppender::GetOpenedFileName() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_currentFileName;
}

std::uint64_t CFileAppender::GetLostWrites() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_lostWrites;
}

std::string CFileAppender::GetLastWriteError() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_lastWriteError;
}

std::uint64_t CFileAppender::GetOpenFileSize() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  ULONGLONG size = 0;
  if (!m_handle.IsOpen() || !m_handle.GetSize(&size)) return 0;
  return size;
}

void CFileAppender::ReportEvent(const std::string& text, BOOL isError) {
  if (m_eventLogActivated) WriteEventLogMessage(GetName(), text.c_str(), isError);
}

BOOL CFileAppender::OpenFile(OpenMode mode, std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_currentFileName = GetCurrentFileName();
  m_openedFile = m_file;
  auto fail = [&](const std::string& text) -> BOOL {
    error = text;
    ReportEvent(error, TRUE);
    return FALSE;
  };
  if (m_handle.IsOpen()) return fail(StrFormat("unable to open file, a file already opened (Appender:%s)", GetName()));
  if (m_currentFileName.empty())
    return fail(StrFormat("unable to open file, no filename specified (Appender:%s)", GetName()));

  CLogPathParts parts;
  SplitPath(m_currentFileName.substr(0, 259).c_str(), parts);
  std::string folder = DriveAndFolder(parts);
  if (!folder.empty() && !DirectoryExists(folder)) {
    std::string folderError;
    if (!CreateLogDirectory(folder.c_str(), &folderError)) return fail(folderError);
  }

  auto openFailed = [&]() {
    return fail(StrFormat("unable to open file '%s':%s", m_currentFileName.c_str(),
                          GetSystemErrorText(GetLastError()).c_str()));
  };
  // Create mode empties the file with it open to this writer alone, which
  // the share modes refuse while another writer has it open: then its lines
  // stay and this writer's follow them.
  if (mode == OpenMode::Create) {
    WinFile alone;
    if (alone.Open(m_currentFileName, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0600))
      alone.Close();
    else if (GetLastError() != ERROR_SHARING_VIOLATION)
      return openFailed();
  }
  // Appending, shared with every other writer.
  WinFile file;
  for (int tries = 1;
       !file.Open(m_currentFileName, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, 0600);
       ++tries) {
    if (GetLastError() != ERROR_SHARING_VIOLATION || tries >= kSharedOpenTries) return openFailed();
    std::this_thread::sleep_for(kSharedOpenPause);
  }
  m_handle = std::move(file);
  m_failing = false;

  ULONGLONG size = 0;
  bool empty = !m_handle.GetSize(&size) || size == 0;
  if (!m_headerOnlyOnCreation || empty) {
    std::string header;
    if (GetLayoutHeader(header)) Write(header, nullptr);
  }
  return TRUE;
}

BOOL CFileAppender::CloseFile() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (!m_handle.IsOpen()) return FALSE;
  std::string footer;
  if (GetLayoutFooter(footer)) Write(footer, nullptr);
  m_handle.Close();
  return TRUE;
}

BOOL CFileAppender::ReopenFile(std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CloseFile();
  return OpenFile(OpenMode::Append, error);
}

BOOL CFileAppender::UseFile(const char* file, std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  error.clear();
  const std::string before = m_file;
  m_file = ExpandLogFileName(file);
  if (!IsStarted()) {
    // Not started (its file could not be opened, or it was never started):
    // started now on the new file, appending, or left as it was.
    const BOOL append = m_append;
    m_append = TRUE;
    const BOOL started = Start(error);
    m_append = append;
    if (!started) m_file = before;
    return started;
  }
  CloseFile();
  if (OpenFile(OpenMode::Append, error)) return TRUE;
  m_file = before;
  std::string again;
  OpenFile(OpenMode::Append, again);
  return FALSE;
}

void CFileAppender::FollowFileSetting() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (m_file == m_openedFile) return;
  std::string error;
  ReopenFile(error);
}

BOOL CFileAppender::RollFile(const std::function<void(WinFile& old, const std::string& file)>& change) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // The old file stays open, and its lock held, until the file under the
  // name is open: every other writer's next line waits, then follows. What
  // is rolled is the file whose lock is held, also when "File" has changed
  // since it was opened.
  const std::string rolled = m_handle.IsOpen() ? m_openedFile : m_file;
  WinFile old;
  bool ours = true;
  if (m_handle.IsOpen()) {
    m_rolling = LockForRollOver(m_handle.Descriptor(), true);
    ours = StillUnderName(m_handle.Descriptor(), m_currentFileName);
    std::string footer;
    if (GetLayoutFooter(footer)) Write(footer, nullptr);
    old = std::move(m_handle);
    m_rolling = false;
  }
  if (ours) change(old, rolled);
  std::string error;
  return OpenFile(OpenMode::Append, error);
}

// ---------------------------------------------------------------------------
// CDailyFileAppender

CDailyFileAppender::~CDailyFileAppender() { CloseFile(); }

std::string CDailyFileAppender::GetAppenderParams() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return StrFormat("DatePattern:%s", m_datePattern.c_str());
}

BOOL CDailyFileAppender::SetParam(const char* name, const char* value) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (CFileAppender::SetParam(name, value)) return TRUE;
  if (name == nullptr) return FALSE;
  if (cstr::EqualsNoCase(name, "DatePattern")) {
    m_datePattern = value ? value : "";
  } else if (cstr::EqualsNoCase(name, "DontChangeFileNameInSession")) {
    m_dontChangeFileNameInSession = TextToBool(value);
  } else {
    return FALSE;
  }
  return TRUE;
}

std::string CDailyFileAppender::GetParam(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string base = CFileAppender::GetParam(name);
  if (!base.empty() || name == nullptr) return base;
  if (cstr::EqualsNoCase(name, "DatePattern")) return m_datePattern;
  if (cstr::EqualsNoCase(name, "DontChangeFileNameInSession")) return BoolToText(m_dontChangeFileNameInSession);
  return std::string();
}

std::string CDailyFileAppender::GetCurrentFileName() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string file = GetFileSetting();
  if (file.empty()) return std::string();
  CLogPathParts parts;
  SplitPath(file.substr(0, 259).c_str(), parts);
  std::string base = (parts.name + FormatLogDate(m_datePattern.c_str())).substr(0, 255);
  return DriveAndFolder(parts) + WithExtension(base, parts.extension);
}

BOOL CDailyFileAppender::DoAppend(CLoggingEvent* event) {
  if (!IsStarted()) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (!m_dontChangeFileNameInSession) {
    std::string name = GetCurrentFileName();
    if (name != GetOpenedFileName()) {
      std::string error;
      ReopenFile(error);
    }
  }
  CFileAppender::DoAppend(event);
  return TRUE;
}

// ---------------------------------------------------------------------------
// CDailyRollingFileAppender

CDailyRollingFileAppender::~CDailyRollingFileAppender() { CloseFile(); }

std::string CDailyRollingFileAppender::GetAppenderParams() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return StrFormat("%s, DatePattern:%s", CFileAppender::GetAppenderParams().c_str(), m_datePattern.c_str());
}

BOOL CDailyRollingFileAppender::SetParam(const char* name, const char* value) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (CFileAppender::SetParam(name, value)) return TRUE;
  if (name && cstr::EqualsNoCase(name, "DatePattern")) {
    m_datePattern = value ? value : "";
    return TRUE;
  }
  return FALSE;
}

std::string CDailyRollingFileAppender::GetParam(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string base = CFileAppender::GetParam(name);
  if (!base.empty() || name == nullptr) return base;
  if (cstr::EqualsNoCase(name, "DatePattern")) return m_datePattern;
  return std::string();
}

BOOL CDailyRollingFileAppender::Open(std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_period = FormatLogDate(m_datePattern.c_str());
  return CFileAppender::Open(error);
}

BOOL CDailyRollingFileAppender::DoAppend(CLoggingEvent* event) {
  if (!IsStarted()) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (FormatLogDate(m_datePattern.c_str()) != m_period) {
    RollOverFile();
    m_period = FormatLogDate(m_datePattern.c_str());
  }
  CFileAppender::DoAppend(event);
  return TRUE;
}

BOOL CDailyRollingFileAppender::RollOverFile() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Append mode: a File that was moved away starts anew (with its header);
  // one that could not be moved keeps what it holds.
  return RollFile([this](WinFile& old, const std::string& file) {
    CLogPathParts parts;
    SplitPath(file.substr(0, 259).c_str(), parts);
    std::string target = DriveAndFolder(parts) + WithExtension(parts.name + m_period, parts.extension);
    ReportEvent(
        StrFormat("Info: CDailyRollingFileAppender::RollOverFile MoveFile '%s'-->'%s'", file.c_str(), target.c_str()),
        FALSE);

    bool moved = MoveFile(file, target);
    if (!moved && GetLastError() == ERROR_ALREADY_EXISTS) {
      // The period's file exists already (an earlier run of the same
      // period): File's content goes after it, and File is removed only
      // once it is.
      moved = AppendFileTo(old, file, target) && DeleteFile(file);
    }
    if (!moved) {
      ReportEvent(StrFormat("Error: CDailyRollingFileAppender::RollOverFile MoveFile '%s'-->'%s' (%s)", file.c_str(),
                            target.c_str(), GetLastSystemErrorText().c_str()),
                  TRUE);
    }
  });
}

void CDailyRollingFileAppender::FollowedRollOver() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_period = FormatLogDate(m_datePattern.c_str());
}

// ---------------------------------------------------------------------------
// CRollingFileAppender

CRollingFileAppender::~CRollingFileAppender() { CloseFile(); }

std::string CRollingFileAppender::GetAppenderParams() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return StrFormat("MaxFileSize:%u, MaxBackupIndex:%u", static_cast<unsigned>(m_maxFileSize),
                   static_cast<unsigned>(m_maxBackupIndex));
}

BOOL CRollingFileAppender::SetParam(const char* name, const char* value) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (CFileAppender::SetParam(name, value)) return TRUE;
  if (name == nullptr) return FALSE;
  if (cstr::EqualsNoCase(name, "MaxFileSize")) {
    // As the C runtime's atoi: a negative value becomes a very large limit.
    m_maxFileSize = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<int>(LogAtoi(value))));
  } else if (cstr::EqualsNoCase(name, "MaxBackupIndex")) {
    m_maxBackupIndex = static_cast<int>(LogAtoi(value));
  } else {
    return FALSE;
  }
  return TRUE;
}

std::string CRollingFileAppender::GetParam(const char* name) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string base = CFileAppender::GetParam(name);
  if (!base.empty() || name == nullptr) return base;
  if (cstr::EqualsNoCase(name, "MaxFileSize")) return FormatUnsigned(static_cast<unsigned>(m_maxFileSize));
  if (cstr::EqualsNoCase(name, "MaxBackupIndex")) return FormatUnsigned(static_cast<unsigned>(m_maxBackupIndex));
  return std::string();
}

BOOL CRollingFileAppender::DoAppend(CLoggingEvent* event) {
  if (!CFileAppender::DoAppend(event)) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (GetOpenFileSize() >= m_maxFileSize) RollOver();
  return TRUE;
}

BOOL CRollingFileAppender::RollOver() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // A File that could not be moved aside is written on rather than emptied.
  return RollFile([this](WinFile& old, const std::string& file) {
    if (m_maxBackupIndex == 0) {
      // No backup: File is emptied, while no writer writes it.
      WinFile byName;
      WinFile& target = old.IsOpen() ? old : byName;
      if (target.IsOpen() || byName.Open(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) {
        target.Seek(0, FILE_BEGIN);
        target.SetEndOfFile();
      }
      return;
    }
    CLogPathParts parts;
    SplitPath(file.substr(0, 259).c_str(), parts);
    auto backup = [&](int n) {
      return DriveAndFolder(parts) + WithExtension(StrFormat("%s.%d", parts.name.c_str(), n), parts.extension);
    };
    DeleteFile(backup(m_maxBackupIndex));
    for (int n = m_maxBackupIndex; n >= 2; --n) MoveFileEx(backup(n - 1), backup(n), MOVEFILE_REPLACE_EXISTING);
    int first = m_maxBackupIndex < 0 ? m_maxBackupIndex : 1;
    MoveFileEx(file, backup(first), MOVEFILE_REPLACE_EXISTING);
  });
}
