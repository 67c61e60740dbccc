// The file appenders: one file, a file per day (the date before the
// extension), one file renamed with the period's date when the period
// changes, and one file renamed into numbered backups at a size limit.
//
// Every change of file (reopen, roll-over) and every parameter change runs
// under the appender's lock. The file is opened for writing and shared for
// reading only (another writer of ours gets a sharing violation), created
// 0600, and every event is written whole at the file's end.
#pragma once

#include <cstdint>
#include <string>

#include "logging/appender.h"
#include "platform/winfile.h"

// Expands %NAME%, $NAME, ${NAME} (environment) and $EXEPATH (the program's
// folder); "%%" gives "%". The result is a local path written with '/'.
std::string ExpandLogFileName(const char* text);
// Creates the folder and its missing parents (0700). FALSE with "!Error:
// Unable to create directory '%s' (%s)" in `error` (when given).
BOOL CreateLogDirectory(const char* folder, std::string* error);

class CFileAppender : public CAppenderSkeleton {
 public:
  enum class OpenMode { Append, Create };
  // The longest text written for one event; a longer one is cut and keeps
  // its line end.
  static constexpr size_t kMaxWrite = 4999;

  CFileAppender(const char* name, int threshold);
  ~CFileAppender() override;

  const char* GetClassName() const override { return "FileAppender"; }
  std::string GetAppenderParams() override;
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  BOOL Open(std::string& error) override;
  BOOL Close(std::string& error) override;
  void Write(const std::string& text, CLoggingEvent* event) override;
  void Flush() override;
  BOOL DoAppend(CLoggingEvent* event) override;
  // The name of the file to write now.
  virtual std::string GetCurrentFileName();

  BOOL OpenFile(OpenMode mode, std::string& error);
  BOOL CloseFile();
  // CloseFile, then OpenFile in append mode: a file reopened under a name
  // already used keeps what it holds.
  BOOL ReopenFile(std::string& error);

  BOOL IsFileOpen();
  // The name the file was last opened under.
  std::string GetOpenedFileName();

 protected:
  std::string GetFileSetting();
  // The size of the open file; 0 when none is open.
  std::uint64_t GetOpenFileSize();
  void ReportEvent(const std::string& text, BOOL isError);

 private:
  BOOL m_append = TRUE;
  std::string m_file;
  BOOL m_headerOnlyOnCreation = FALSE;
  BOOL m_eventLogActivated = FALSE;
  std::string m_currentFileName;
  WinFile m_handle;
};

class CDailyFileAppender : public CFileAppender {
 public:
  CDailyFileAppender(const char* name, int threshold) : CFileAppender(name, threshold) {}
  ~CDailyFileAppender() override;

  const char* GetClassName() const override { return "DailyFileAppender"; }
  std::string GetAppenderParams() override;
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  BOOL DoAppend(CLoggingEvent* event) override;
  // File with FormatLogDate(DatePattern) after its base name.
  std::string GetCurrentFileName() override;

 private:
  std::string m_datePattern = "'.'yyyy-MM-dd";
  BOOL m_dontChangeFileNameInSession = FALSE;
};

class CDailyRollingFileAppender : public CFileAppender {
 public:
  CDailyRollingFileAppender(const char* name, int threshold) : CFileAppender(name, threshold) {}
  ~CDailyRollingFileAppender() override;

  const char* GetClassName() const override { return "DailyRollingFileAppender"; }
  std::string GetAppenderParams() override;
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  BOOL Open(std::string& error) override;
  BOOL DoAppend(CLoggingEvent* event) override;
  // Moves File to its name with the ended period's date, then opens a fresh
  // File. When that name exists already, File's content is appended to it;
  // nothing is ever overwritten or emptied before it is safe elsewhere.
  BOOL RollOverFile();

 private:
  std::string m_datePattern = "'.'yyyy-MM-dd";
  std::string m_period;
};

class CRollingFileAppender : public CFileAppender {
 public:
  CRollingFileAppender(const char* name, int threshold) : CFileAppender(name, threshold) {}
  ~CRollingFileAppender() override;

  const char* GetClassName() const override { return "RollingFileAppender"; }
  std::string GetAppenderParams() override;
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  BOOL DoAppend(CLoggingEvent* event) override;
  // File becomes backup 1, backup n becomes n+1, the oldest is deleted.
  BOOL RollOver();

 private:
  std::uint64_t m_maxFileSize = 10240000;
  int m_maxBackupIndex = 7;
};
