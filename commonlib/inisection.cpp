/*
 * Reads and writes typed values of one INI section and lists sections and key lines by position.
 * Single values go through the private-profile calls: reads fetch text with ReadText and convert
 * it, writes format text and end in the WriteString overload that takes a char pointer. Listing
 * instead scans the file with ForEachLine, a visitor deciding when to stop. Nothing is cached, so
 * each indexed call opens the file and starts at the top, and an index holds only while the file
 * stays unchanged.
 */
#include "commonlib/inisection.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/cp1252.h"
#include "commonlib/fileex.h"
#include "commonlib/privateprofile.h"

using cstr::EqualsNoCase;

namespace {

// A longer line reaches the visitor as several lines: 1500 characters arrive as 999 and then 501,
// and the second piece is tested for '[', ';' and the separator on its own.
constexpr UINT kLineBuffer = 1000;

// Calls `visit` for each line of the file (read in pieces of 999 bytes at
// most, line ends removed) until it returns false; false when the file does
// not open.
bool ForEachLine(const std::string& path, const std::function<bool(const std::string&)>& visit) {
  CFileText file(0);
  if (!file.Open(path, CFileEx::modeRead | CFileEx::shareDenyNone)) return false;
  std::string line;
  while (file.Gets(line, kLineBuffer)) {
    if (!visit(TextFromFile(line))) break;
  }
  return true;
}

// The value text as the profile call gives it into a buffer of `size`.
std::string ReadText(const std::string& section, const std::string& path, const char* key, UINT size) {
  std::string buffer(size, '\0');
  // The call is told one character less than the buffer holds and counts its terminator in that,
  // so a size of 2049 yields at most 2047 characters and a size of 30 at most 28.
  GetPrivateProfileStringA(section.c_str(), key, "", buffer.data(), size - 1, path.c_str());
  buffer[size - 1] = '\0';
  return std::string(buffer.c_str());
}

// The C library's ASCII-to-integer rule, without overflow.
long long AsciiToInteger(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The loop below takes no further digit once v reaches 100000000000, so v stays under 10^12 and
  // cannot overflow; the remaining digits are ignored. Text without leading digits gives 0.
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000000LL) v = v * 10 + (s[i++] - '0');
  return negative ? -v : v;
}

// Copies at most size - 1 characters and always terminates: "abcdef" with size 4 becomes "abc". A
// null buffer or a size below 1 is left alone.
void CopyCut(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Lower-case digits give -1 as well, which ends decoding in ReadBinary; WriteBinary writes upper
// case to match.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CIniSection::CIniSection(const std::string& section, const std::string& filePath, char keySeparator)
    : m_section(section), m_filePath(filePath), m_keySeparator(keySeparator) {}

BOOL CIniSection::ReadString(const char* key, char* buffer, UINT size) const {
  if (buffer == nullptr || size == 0) return FALSE;
  // Emptied first, so the caller has a valid empty string even when a size of 1 leaves no room to
  // read.
  buffer[0] = '\0';
  if (size < 2) return FALSE;
  GetPrivateProfileStringA(m_section.c_str(), key, "", buffer, size - 1, m_filePath.c_str());
  buffer[size - 1] = '\0';
  return buffer[0] != '\0';
}

BOOL CIniSection::ReadString(const char* key, std::string& value) const {
  // Unlike the numeric reads, this overwrites value even when the result is FALSE.
  value = ReadText(m_section, m_filePath, key, 2049);
  return !value.empty();
}

BOOL CIniSection::ReadByte(const char* key, BYTE& value) const {
  const std::string text = ReadText(m_section, m_filePath, key, 30);
  if (text.empty()) return FALSE;
  // Only the low 8 bits are kept: "300" gives 44 and "-1" gives 255. Text that is not a number
  // stores 0 and still returns TRUE.
  value = static_cast<BYTE>(AsciiToInteger(text));
  return TRUE;
}

BOOL CIniSection::ReadWord(const char* key, WORD& value) const {
  const std::string text = ReadText(m_section, m_filePath, key, 30);
  if (text.empty()) return FALSE;
  value = static_cast<WORD>(AsciiToInteger(text));
  return TRUE;
}

BOOL CIniSection::ReadInt(const char* key, int& value) const {
  const std::string text = ReadText(m_section, m_filePath, key, 30);
  if (text.empty()) return FALSE;
  // Going through unsigned keeps the low 32 bits, so "4294967295" reads as -1.
  value = static_cast<int>(static_cast<unsigned>(AsciiToInteger(text)));
  return TRUE;
}

// TRUE means that the value has text, not that all of it was decoded; the caller needs *decoded
// for that. The text is limited to 1998 characters, so at most 999 bytes come back however large
// maxCount is.
BOOL CIniSection::ReadBinary(const char* key, BYTE* buffer, UINT maxCount, UINT* decoded) const {
  if (decoded != nullptr) *decoded = 0;
  const std::string text = ReadText(m_section, m_filePath, key, 2000);
  if (text.empty()) return FALSE;
  UINT n = 0;
  // Only whole pairs are taken: "1F2" gives the single byte 31 and the last digit is dropped. With
  // a null buffer nothing is decoded and the count stays 0.
  for (size_t i = 0; i + 1 < text.size() && n < maxCount && buffer != nullptr; i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    buffer[n++] = static_cast<BYTE>(hi * 16 + lo);
  }
  if (decoded != nullptr) *decoded = n;
  return TRUE;
}

BOOL CIniSection::WriteString(const char* key, const char* text) const {
  return WritePrivateProfileStringA(m_section.c_str(), key, text, m_filePath.c_str());
}

// c_str() selects the char pointer overload, so this does not call itself. The formatted number
// and hex writers come through here.
BOOL CIniSection::WriteString(const char* key, std::string value) const { return WriteString(key, value.c_str()); }

BOOL CIniSection::WriteByte(const char* key, BYTE value) const {
  return WriteString(key, StrFormatBounded(20, "%u", static_cast<unsigned>(value)));
}

BOOL CIniSection::WriteWord(const char* key, WORD value) const {
  return WriteString(key, StrFormatBounded(20, "%u", static_cast<unsigned>(value)));
}

BOOL CIniSection::WriteInt(const char* key, int value) const {
  return WriteString(key, StrFormatBounded(20, "%d", value));
}

BOOL CIniSection::WriteUInt(const char* key, UINT value) const {
  return WriteString(key, StrFormatBounded(20, "%u", value));
}

BOOL CIniSection::WriteLong(const char* key, LONG value) const {
  return WriteString(key, StrFormatBounded(20, "%ld", static_cast<long>(value)));
}

BOOL CIniSection::WriteULong(const char* key, DWORD value) const {
  // The cast makes the argument match %lu whatever type DWORD is built on.
  return WriteString(key, StrFormatBounded(20, "%lu", static_cast<unsigned long>(value)));
}

BOOL CIniSection::WriteBinary(const char* key, const BYTE* data, UINT count) const {
  std::string text;
  // Null data or a count of 0 writes an empty value, which ReadBinary later reports as FALSE.
  for (UINT i = 0; data != nullptr && i < count; ++i) text += StrFormat("%02X", data[i]);
  return WriteString(key, text);
}

// The index counts from 0 over key lines only. With '=' as separator and the lines "a=1", ";b=2",
// "c", "d=4=5", index 1 gives key "d" and value "4=5". On FALSE, key and value are unchanged.
BOOL CIniSection::GetKey(int index, std::string& key, std::string* value) const {
  if (index < 0) return FALSE;
  const std::string header = "[" + m_section + "]";
  bool inSection = false, done = false, found = false;
  int n = 0;
  ForEachLine(m_filePath, [&](const std::string& line) {
    if (!inSection) {
      inSection = EqualsNoCase(line, header);
      return true;
    }
    // The next header ends the search, so a second section of the same name further down is not
    // reached.
    if (!line.empty() && line[0] == '[') {
      done = true;
      return false;
    }
    if (!line.empty() && line[0] == ';') return true;
    const size_t sep = line.find(m_keySeparator);
    if (sep == std::string::npos) return true;
    if (n++ == index) {
      key = line.substr(0, sep);
      if (value != nullptr) *value = line.substr(sep + 1);
      found = true;
      return false;
    }
    return true;
  });
  (void)done;
  return found ? TRUE : FALSE;
}

// The line tests must stay the same as in GetKey, so that the indexes from 0 to the count minus 1
// are the ones GetKey finds.
int CIniSection::GetKeyCount() const {
  const std::string header = "[" + m_section + "]";
  bool inSection = false;
  int n = 0;
  ForEachLine(m_filePath, [&](const std::string& line) {
    if (!inSection) {
      inSection = EqualsNoCase(line, header);
      return true;
    }
    if (!line.empty() && line[0] == '[') return false;
    if ((line.empty() || line[0] != ';') && line.find(m_keySeparator) != std::string::npos) ++n;
    return true;
  });
  return n;
}

BOOL CIniSection::GetKey(int index, char* keyBuffer, int keySize, char* valueBuffer, int valueSize) const {
  std::string key, value;
  // Both texts are fetched before any copying, so a failed lookup leaves the caller's buffers
  // untouched.
  if (!GetKey(index, key, &value)) return FALSE;
  CopyCut(key, keyBuffer, keySize);
  if (valueBuffer != nullptr && valueSize > 0) CopyCut(value, valueBuffer, valueSize);
  return TRUE;
}

BOOL CIniSection::GetKeyName(int index, char* keyBuffer, int keySize) const {
  return GetKey(index, keyBuffer, keySize, nullptr, 0);
}

int IniGetSectionCount(const std::string& filePath) {
  int n = 0;
  ForEachLine(filePath, [&](const std::string& line) {
    if (!line.empty() && line[0] == '[') ++n;
    return true;
  });
  return n;
}

BOOL IniGetSectionName(const std::string& filePath, int index, std::string& name) {
  if (index < 0) return FALSE;
  int n = 0;
  bool found = false;
  ForEachLine(filePath, [&](const std::string& line) {
    if (line.empty() || line[0] != '[') return true;
    if (n++ != index) return true;
    // Takes one character more than the limit because the last one is removed next: "[Main]"
    // becomes "Main]" and then "Main". A name of 124 or more characters loses its bracket here and
    // ends at 123.
    name = line.substr(1, 124);
    // A line of just "[" gives an empty name, and pop_back on an empty string is undefined.
    if (!name.empty()) name.pop_back();
    found = true;
    return false;
  });
  return found ? TRUE : FALSE;
}

BOOL IniGetSectionName(const std::string& filePath, int index, char* name, int size) {
  std::string text;
  if (!IniGetSectionName(filePath, index, text)) return FALSE;
  CopyCut(text, name, size);
  return TRUE;
}
