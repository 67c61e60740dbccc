// One section of an INI file: typed reads and writes through the private-
// profile calls, and the enumeration of its key lines by reading the file
// line by line.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CIniSection {
 public:
  CIniSection() = default;
  CIniSection(const std::string& section, const std::string& filePath, char keySeparator = '=');

  void SetSection(const std::string& section) { m_section = section; }
  void SetFilePath(const std::string& path) { m_filePath = path; }
  void SetKeySeparator(char separator) { m_keySeparator = separator; }
  const std::string& GetSection() const { return m_section; }
  const std::string& GetFilePath() const { return m_filePath; }
  char GetKeySeparator() const { return m_keySeparator; }

  // TRUE when the value is present and not empty; a numeric out is left
  // unchanged on FALSE.
  BOOL ReadString(const char* key, char* buffer, UINT size) const;
  BOOL ReadString(const char* key, std::string& value) const;  // cut at 2047 characters
  BOOL ReadByte(const char* key, BYTE& value) const;
  BOOL ReadWord(const char* key, WORD& value) const;
  BOOL ReadInt(const char* key, int& value) const;
  // Pairs of upper-case hex digits; at most maxCount bytes. The count
  // decoded goes to *decoded when given.
  BOOL ReadBinary(const char* key, BYTE* buffer, UINT maxCount, UINT* decoded = nullptr) const;

  BOOL WriteString(const char* key, const char* text) const;
  BOOL WriteString(const char* key, std::string value) const;
  BOOL WriteByte(const char* key, BYTE value) const;
  BOOL WriteWord(const char* key, WORD value) const;
  BOOL WriteInt(const char* key, int value) const;
  BOOL WriteUInt(const char* key, UINT value) const;
  BOOL WriteLong(const char* key, LONG value) const;
  BOOL WriteULong(const char* key, DWORD value) const;
  BOOL WriteBinary(const char* key, const BYTE* data, UINT count) const;

  // Key lines of the section: lines after "[section]" (the whole line, case
  // ignored) up to the next line beginning with '[', that do not begin with
  // ';' and hold the key separator.
  int GetKeyCount() const;
  // The key (before the first separator, blanks kept; cut to keySize - 1)
  // and value (after it, cut to valueSize - 1; valueBuffer may be null).
  BOOL GetKey(int index, char* keyBuffer, int keySize, char* valueBuffer, int valueSize) const;
  BOOL GetKeyName(int index, char* keyBuffer, int keySize) const;
  BOOL GetKey(int index, std::string& key, std::string* value) const;

 private:
  std::string m_section;
  std::string m_filePath;
  char m_keySeparator = '=';
};

// Number of lines of the file that begin with '['.
int IniGetSectionCount(const std::string& filePath);
// The index-th such line without its '[' and its last character, at most 123
// characters (and never more than size - 1).
BOOL IniGetSectionName(const std::string& filePath, int index, char* name, int size);
BOOL IniGetSectionName(const std::string& filePath, int index, std::string& name);
