// The file appenders: one file, a file per day (the date before the
// extension), one file renamed with the period's date when the period
// changes, and one file renamed into numbered backups at a size limit.
//
// Every change of file (reopen, roll-over) and every parameter change runs
// under the appender's lock. The file is created 0600 and shared by every
// writer: several runs of a program may log into one file at once. Each
// event is one write at the file's end (an appending open), so lines of
// different writers never tear or overwrite one another. Writers of one
// file agree through a lock on it: each write holds it shared, a roll-over
// (rename, copy, emptying) holds it exclusive, and a writer whose file was
// rolled over by another opens the file now under the name before it writes.
// A create-mode open empties the file only when no other writer has it
// open. A "File" changed while the appender runs is followed by every class
// at its next event (UseFile: at once).
//
// A text the file does not take whole (a full disk, a write error) is
// counted as lost, never as written: the appender keeps the count and why
// the last one failed, and the first loss of a file since it was opened or
// last took a text is told to the process's write-failure handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "logging/appender.h"
#include "platform/winfile.h"

// Expands %NAME%, $NAME, ${NAME} (environment) and $EXEPATH (the program's
// folder); "%%" gives "%". The result is a local path written with '/'.
std::string ExpandLogFileName(const char* text);
// Creates the folder and its missing parents (0700). FALSE with "!Error:
// Unable to create directory '%s' (%s)" in `error` (when given).
BOOL CreateLogDirectory(const char* folder, std::string* error);

// Told of a log file that stopped taking its texts: the file's name and the
// system's reason. Called under the appender's lock: it must not log.
using LogWriteFailureHandler = std::function<void(const std::string& file, const std::string& reason)>;
// The process's handler; an empty one puts back the default, which says so
// on standard error ("The log file '%s' cannot take its lines (%s): they are
// lost until it can").
void SetLogWriteFailureHandler(LogWriteFailureHandler handler);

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
  // Sets "File" and opens that file at once (append mode) in place of the
  // open one; an appender not started yet (or whose opening failed) is
  // started on it. When it cannot be opened, the setting before is put back
  // and its file opened again (a stopped appender stays stopped): FALSE with
  // why in `error`.
  BOOL UseFile(const char* file, std::string& error);

  BOOL IsFileOpen();
  // The name the file was last opened under.
  std::string GetOpenedFileName();
  // The texts (events, headers, footers) that an open file did not take
  // whole, since the appender was made; why the last of them failed ("" when
  // none did).
  std::uint64_t GetLostWrites();
  std::string GetLastWriteError();

 protected:
  std::string GetFileSetting();
  // The size of the open file; 0 when none is open.
  std::uint64_t GetOpenFileSize();
  void ReportEvent(const std::string& text, BOOL isError);
  // A "File" changed since the file was opened (or its opening tried): the
  // file of the new setting is opened in its place.
  void FollowFileSetting();
  // A roll-over among several writers: the footer goes to the open file,
  // then, while no writer of the file writes it, `change` renames, copies
  // or empties it (given the file still open, or a closed one when none
  // was, and the "File" setting that file was opened under) unless another
  // writer has rolled it over already; then the file under the name of the
  // present setting is opened (append mode). The result is the opening's.
  BOOL RollFile(const std::function<void(WinFile& old, const std::string& file)>& change);
  // Another writer of the file rolled it over: this appender now writes the
  // file under the name.
  virtual void FollowedRollOver() {}

 private:
  // One write of `text` at the file's end, under the shared lock. An
  // event's text (`followName`) goes to the file under the name: the file
  // is opened again first when another writer rolled it over.
  void WriteAtEnd(std::string_view text, bool followName);

  BOOL m_append = TRUE;
  std::string m_file;
  // The "File" setting of the last opening (tried or done).
  std::string m_openedFile;
  BOOL m_headerOnlyOnCreation = FALSE;
  BOOL m_eventLogActivated = FALSE;
  std::string m_currentFileName;
  WinFile m_handle;
  // The open file's lock is held exclusive by a roll-over of this appender.
  bool m_rolling = false;
  std::uint64_t m_lostWrites = 0;
  std::string m_lastWriteError;
  // The open file lost its last text: the next loss is not told again.
  bool m_failing = false;
  // A write was taken in part: the file may end inside that line.
  bool m_cutLine = false;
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

 protected:
  // Another writer began the new period: this one's period is the present.
  void FollowedRollOver() override;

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
