// The imagers' own log writer: three loggers ("DISK", "DRIVE", "MAIN") that
// write one line each into the edition's log file and, for "DISK" and
// "DRIVE", echo it to the standard error stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The imager's level scale: a lower number is more severe.
enum : int64_t {
  IMAGER_LOG_NOTSET = 0,
  IMAGER_LOG_CRITIC = 10,
  IMAGER_LOG_ERROR = 20,
  IMAGER_LOG_WARN = 30,
  IMAGER_LOG_NOTICE = 40,
  IMAGER_LOG_INFO = 50,
  IMAGER_LOG_DEBUG = 60,
  IMAGER_LOG_TRACE = 70,
};

struct ImagerLogger {
  explicit ImagerLogger(const char* loggerName) : name(loggerName) {}

  const char* name;
  // A message is written when its level is at most the threshold.
  std::atomic<int64_t> threshold{IMAGER_LOG_INFO};
  // Writes into the process's log file (when one is open).
  std::atomic<bool> output{false};
  std::atomic<bool> echo{false};

  void SetFilePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(pathMutex);
    filePath = path;
  }
  std::string FilePath() const {
    std::lock_guard<std::mutex> lock(pathMutex);
    return filePath;
  }

 private:
  mutable std::mutex pathMutex;
  std::string filePath;
};

extern ImagerLogger g_LogDisk;
extern ImagerLogger g_LogDrive;
extern ImagerLogger g_LogMain;

void ImagerLog(ImagerLogger* logger, int64_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
const char* ImagerLogLevelName(int64_t level);

// Builds one log line: "time -- NAME     [tid][LEVEL ] message\r\n". A line
// longer than 8,191 characters is cut and keeps its line end.
std::string ImagerLogLine(const char* loggerName, int64_t level, const std::string& message);

// Opens the process's log file for appending (created 0600, never through a
// symbolic link). FALSE with an error text when it cannot be opened.
bool ImagerOpenLogFile(const std::string& path, std::string* errorText);
// Closes the log file; later lines go nowhere.
void ImagerCloseLogFile();
