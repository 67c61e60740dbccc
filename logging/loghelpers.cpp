/*
 * Gives the logging code its basic tools: reading a whole file, taking paths apart and joining
 * them, reading environment values, converting and splitting text, and writing to syslog. Path
 * work passes through CLogPathParts: SplitPath fills it, SetNameAndExtension can replace its name
 * and extension, and ComposePath joins the parts without looking at fullPath. The two syslog
 * functions share one prefix, guarded by one mutex.
 */
#include "logging/loghelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "platform/winerror.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Clip(std::string_view s, size_t max) { return std::string(s.substr(0, max)); }

std::string WithSlashes(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::mutex& EventLogMutex() {
  static std::mutex m;
  return m;
}

std::string& EventLogPrefix() {
  static std::string prefix;
  return prefix;
}

}  // namespace

BOOL ReadFileToString(const char* path, std::string& text) {
  text.clear();
  if (path == nullptr) return FALSE;
  // Only a regular file can be opened as one (a folder cannot, as on
  // Windows); opened without waiting so that a pipe never blocks the caller.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FALSE;
  struct stat st {};
  // The type is checked on the open descriptor rather than on the path, so the file tested is the
  // very one read below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FALSE;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the stream owns the descriptor and fclose closes it; a failed fdopen leaves it to
  // be closed by hand.
  FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    ::close(fd);
    return FALSE;
  }
  std::string chunk(65536, '\0');
  for (;;) {
    size_t n = std::fread(chunk.data(), 1, chunk.size(), f);
    if (n == 0) break;
    std::string_view got(chunk.data(), n);
    size_t nul = got.find('\0');
    // Without a NUL in the chunk, nul is npos and substr takes all of it. A NUL drops just the
    // rest of its own chunk; reading goes on with the next.
    text.append(got.substr(0, nul));
  }
  std::fclose(f);
  return TRUE;
}

// "C:\logs\app.1.txt" gives the drive "C:", folder "/logs/", name "app.1" and extension "txt";
// "\\srv\share\a.log" gives "//srv", "/share/", "a" and "log". fullPath keeps the separators as
// they came. A null path counts as empty.
BOOL SplitPath(const char* path, CLogPathParts& parts) {
  std::string_view p = path ? path : "";
  parts.fullPath = Clip(p, 259);
  parts.drive.clear();
  parts.folder.clear();
  parts.name.clear();
  parts.extension.clear();

  size_t folderStart = 0;
  bool unc = p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1]);
  if (unc || (p.size() >= 2 && p[1] == ':')) {
    size_t sep = std::string_view::npos;
    for (size_t i = 2; i < p.size(); ++i) {
      if (IsSeparator(p[i])) {
        sep = i;
        break;
      }
    }
    if (sep == std::string_view::npos) sep = unc ? p.size() : 2;
    parts.drive = Clip(WithSlashes(p.substr(0, sep)), 255);
    folderStart = sep;
  }
  // The backward search stops at folderStart, so the slashes that open a "//server" drive are
  // never taken for the folder's end.
  size_t lastSep = std::string_view::npos;
  for (size_t i = p.size(); i > folderStart; --i) {
    if (IsSeparator(p[i - 1])) {
      lastSep = i - 1;
      break;
    }
  }
  std::string_view name = lastSep == std::string_view::npos ? p.substr(folderStart) : p.substr(lastSep + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    parts.extension = Clip(name.substr(dot + 1), 255);
    name = name.substr(0, dot);
  }
  parts.name = Clip(name, 255);
  if (lastSep != std::string_view::npos)
    parts.folder = Clip(WithSlashes(p.substr(folderStart, lastSep + 1 - folderStart)), 255);
  return TRUE;
}

// Cuts at the first dot, where SplitPath cuts at the last: "app.1.txt" becomes "app" and "1.txt"
// here.
void SetNameAndExtension(CLogPathParts& parts, const char* fileName) {
  std::string_view f = fileName ? fileName : "";
  size_t dot = f.find('.');
  if (dot == std::string_view::npos) {
    parts.name = Clip(f, 255);
    parts.extension.clear();
  } else {
    parts.name = Clip(f.substr(0, dot), 255);
    parts.extension = Clip(f.substr(dot + 1), 255);
  }
}

std::string ComposePath(const CLogPathParts& parts) {
  std::string out = parts.drive + parts.folder + parts.name;
  if (!parts.extension.empty()) out += "." + parts.extension;
  return out;
}

std::string GetEnvironmentText(const char* variable) {
  const char* value = variable ? std::getenv(variable) : nullptr;
  if (value == nullptr) return std::string();
  return Clip(value, 1999);
}

std::string GetLastSystemErrorText() { return GetSystemErrorText(GetLastError()); }

const char* GetLineEnd() { return "\r\n"; }

std::string FormatUnsigned(unsigned value) { return StrFormat("%u", value); }

std::string BoolToText(BOOL value) { return value ? "true" : "false"; }

BOOL TextToBool(const char* text) {
  if (text == nullptr) return FALSE;
  return (cstr::EqualsNoCase(text, "true") || cstr::EqualsNoCase(text, "1")) ? TRUE : FALSE;
}

// Appends to pieces without emptying it first. "a;;b" split at ";" adds "a", an empty piece and
// "b", and returns 3; an empty text adds one empty piece and returns 1.
int SplitText(std::vector<std::string>& pieces, const std::string& text, const std::string& separators) {
  int count = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (separators.find(text[i]) != std::string::npos) {
      pieces.push_back(text.substr(start, i - start));
      ++count;
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return count + 1;
}

void WriteEventLogMessage(const char* source, const char* text, BOOL isError) {
  std::lock_guard<std::mutex> hold(EventLogMutex());
  const std::string& prefix = EventLogPrefix();
  std::string ident = prefix.empty() ? std::string(source ? source : "") : prefix + "/" + (source ? source : "");
  std::string message = std::string("\n") + (text ? text : "");
  // openlog may keep the pointer instead of copying the text, so ident has to live until closelog.
  openlog(ident.c_str(), LOG_PID, LOG_USER);
  syslog((isError ? LOG_ERR : LOG_INFO) | LOG_USER, "%s", message.c_str());
  closelog();
}

void SetEventLogSourcePrefix(const char* prefix) {
  std::lock_guard<std::mutex> hold(EventLogMutex());
  EventLogPrefix() = prefix ? prefix : "";
}

void PrintDebugBanner() { std::printf("+++++++++++++ NotLogDebugAppender +++++++++++++\n"); }

long long LogAtoi(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    // Digits are taken only while value is below 10^17, so it stays under 10^18 and cannot
    // overflow. Later digits are skipped: 20 nonzero digits yield the number made of the first 18.
    if (value < 100000000000000000LL) value = value * 10 + (*p - '0');
    ++p;
  }
  return negative ? -value : value;
}
