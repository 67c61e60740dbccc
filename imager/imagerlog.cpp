/*
 * Turns leveled messages into single timestamped lines and sends each to one process-wide log
 * file, to standard error, or to both, as the logger's own flags say. ImagerLog filters by
 * threshold, builds the line through ImagerLogLine and then writes it; opening and closing the
 * file swap the descriptor it writes to. One mutex guards that descriptor, so a line can't go to a
 * descriptor that another thread is closing.
 */
#include "imager/imagerlog.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>

#include "commonlib/base/strformat.h"
#include "platform/writeall.h"

ImagerLogger g_LogDisk("DISK");
ImagerLogger g_LogDrive("DRIVE");
ImagerLogger g_LogMain("MAIN");

namespace {

constexpr size_t kLineRoom = 8192;

std::mutex g_logFileMutex;
int g_logFd = -1;

void WriteText(int fd, const std::string& text) { WriteAll(fd, text.data(), text.size()); }

}  // namespace

const char* ImagerLogLevelName(int64_t level) {
  switch (level) {
    case IMAGER_LOG_NOTSET: return "NOTSET";
    case IMAGER_LOG_CRITIC: return "CRITIC";
    case IMAGER_LOG_ERROR: return "ERROR";
    case IMAGER_LOG_WARN: return "WARN";
    case IMAGER_LOG_NOTICE: return "NOTICE";
    case IMAGER_LOG_INFO: return "INFO";
    case IMAGER_LOG_DEBUG: return "DEBUG";
    case IMAGER_LOG_TRACE: return "TRACE";
    default: return "**LevelNotDefined**";
  }
}

std::string ImagerLogLine(const char* loggerName, int64_t level, const std::string& message) {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char timeText[32];
  strftime(timeText, sizeof timeText, "%Y/%m/%d-%H:%M:%S", &local);
  unsigned tid = static_cast<unsigned>(syscall(SYS_gettid));
  std::string line = StrFormat("%s -- %-8s [%08x][%-6s] %s\r\n", timeText, loggerName, tid, ImagerLogLevelName(level),
                               message.c_str());
  // The cut keeps 8189 characters and adds the two of the line end, so a line of 9000 becomes 8191
  // and the next one still starts on its own line.
  if (line.size() > kLineRoom - 1) {
    line.resize(kLineRoom - 3);
    line += "\r\n";
  }
  return line;
}

void ImagerLog(ImagerLogger* logger, int64_t level, const char* format, ...) {
  if (logger == nullptr || logger->threshold.load() < level) return;
  va_list args;
  va_start(args, format);
  std::string message = StrFormatV(format, args);
  va_end(args);
  std::string line = ImagerLogLine(logger->name, level, message);
  if (logger->output.load()) {
    std::lock_guard<std::mutex> lock(g_logFileMutex);
    if (g_logFd >= 0) WriteText(g_logFd, line);
  }
  // Written outside the file mutex, so lines from several threads may stand in another order here
  // than in the file.
  if (logger->echo.load()) WriteText(STDERR_FILENO, line);
}

bool ImagerOpenLogFile(const std::string& path, std::string* errorText) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errorText) *errorText = StrFormat("%s (errno %d)", strerror(errno), errno);
    return false;
  }
  std::lock_guard<std::mutex> lock(g_logFileMutex);
  // The new file is already open at this point, so a failed open leaves the earlier log in use.
  if (g_logFd >= 0) ::close(g_logFd);
  g_logFd = fd;
  return true;
}

void ImagerCloseLogFile() {
  std::lock_guard<std::mutex> lock(g_logFileMutex);
  if (g_logFd >= 0) ::close(g_logFd);
  g_logFd = -1;
}
