// Files on a POSIX descriptor: CFileEx (open, read, write, seek, sizes and
// file times, attach and detach) and CFileText (a line reader and line
// writers with formatted, time-stamped and hex-dump output).
//
// Files are handled as bytes. Read, write and seek failures are returned
// (with the Win32 error number in GetLastError) instead of thrown.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CFileEx {
 public:
  // Open flags, with the numbers of the class library the code was written
  // against.
  enum : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };
  static constexpr int hFileNull = -1;

  CFileEx() = default;
  CFileEx(const CFileEx&) = delete;
  CFileEx& operator=(const CFileEx&) = delete;
  virtual ~CFileEx();

  // modeCreate creates the file (and empties it unless modeNoTruncate is
  // given). FALSE with the Win32 error in GetLastError on failure.
  BOOL Open(const std::string& path, UINT flags, std::string* errorText = nullptr);
  virtual void Close();
  BOOL IsOpen() const { return m_hFile != hFileNull; }
  int GetHandle() const { return m_hFile; }
  const std::string& GetFilePath() const { return m_path; }
  BOOL Attach(int handle);
  BOOL Detach();

  // Bytes read, 0 at the end of the file or on failure (GetLastError tells).
  UINT Read(void* buffer, UINT count);
  // TRUE when all bytes were written.
  BOOL Write(const void* buffer, UINT count);
  // New position from the start, or -1 on failure.
  LONGLONG Seek(LONGLONG offset, int from);
  LONGLONG SeekToEnd() { return Seek(0, end); }
  LONGLONG GetPosition() const;
  LONGLONG GetLength() const;
  BOOL Flush();
  BOOL IsEOF() const;

  BOOL GetFileSize(DWORD* high, DWORD* low) const;
  static BOOL GetFileSizeByName(const std::string& path, DWORD* high, DWORD* low);
  BOOL GetFileTime(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) const;
  static BOOL GetFileTimeByName(const std::string& path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
  // The creation time cannot be set on this platform and is ignored.
  BOOL SetFileTime(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);
  static BOOL SetFileTimeByName(const std::string& path, const FILETIME* creation, const FILETIME* lastAccess,
                                const FILETIME* lastWrite);

 protected:
  int m_hFile = hFileNull;
  std::string m_path;
};

class CFileText : public CFileEx {
 public:
  explicit CFileText(int option = 0);
  ~CFileText() override;

  // Opens with the flags; when that fails, again with modeCreate added.
  BOOL OpenOrCreate(const std::string& path, UINT flags, std::string* errorText = nullptr);
  BOOL OpenForAppend(const std::string& path, UINT flags, std::string* errorText = nullptr);

  // Reads one line into a buffer of `size` characters (at most size - 1 and
  // a terminator), without its line end; a longer line comes back in pieces.
  // FALSE at the end of the file.
  BOOL Gets(char* buffer, UINT size, UINT* length = nullptr);
  // The same through a buffer of `size` characters, into a string.
  BOOL Gets(std::string& line, UINT size = 1000);

  BOOL WriteString(const std::string& text);
  BOOL WriteLine(const std::string& text);
  BOOL AppendLine(const std::string& text);
  // printf-style; the text is cut at 7999 characters.
  BOOL WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL WriteLineWithTime(const std::string& text);
  BOOL WriteFormatWithTime(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL PrintfWithTime(const char* format, ...) __attribute__((format(printf, 2, 3)));
  BOOL HexDump(const std::string& title, const void* data, int length);
  BOOL HexDumpWithTime(const std::string& title, const void* data, int length);

  int GetOption() const { return m_nOption; }
  void SetLfLineEnd() { m_bLfLineEnd = TRUE; }
  void SetCrLfLineEnd() { m_bLfLineEnd = FALSE; }
  const char* GetLineEnd() const { return m_bLfLineEnd ? "\n" : "\r\n"; }

 private:
  BOOL WriteTimeStamp();
  BOOL DoHexDump(const std::string& title, const void* data, int length, bool withTime);

  int m_nOption = 0;
  BOOL m_bLfLineEnd = FALSE;
};
