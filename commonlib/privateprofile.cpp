#include "commonlib/privateprofile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "commonlib/base/cstringex.h"
#include "commonlib/cp1252.h"
#include "platform/winerror.h"
#include "platform/writeall.h"

using cstr::EqualsNoCase;
using cstr::Trim;
using cstr::TrimLeft;
using cstr::TrimRight;

namespace {

std::mutex g_profileLock;  // one read-modify-write at a time in this process

struct IniFile {
  bool exists = false;
  bool codePage = false;  // read from 8-bit Windows text
  std::string lineEnd = "\r\n";
  std::vector<std::string> lines;
  // For a code-page file, the bytes each line was read from (empty for a
  // line made since), so a rewrite keeps the lines it does not change as
  // they were, bytes the code page has no character for included.
  std::vector<std::optional<std::string>> raw;

  void Erase(size_t first, size_t last) {
    lines.erase(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(last));
    if (raw.size() >= last) raw.erase(raw.begin() + static_cast<long>(first), raw.begin() + static_cast<long>(last));
  }
  void Insert(size_t at, const std::string& line) {
    lines.insert(lines.begin() + static_cast<long>(at), line);
    if (raw.size() >= at) raw.insert(raw.begin() + static_cast<long>(at), std::nullopt);
  }
  void Set(size_t index, const std::string& line) {
    lines[index] = line;
    if (index < raw.size()) raw[index].reset();
  }
  void Append(const std::string& line) { Insert(lines.size(), line); }
};

// The lines of a text at '\n', a '\r' before it dropped.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = lf + 1;
  }
  return lines;
}

bool ReadIniFile(const std::string& path, IniFile& file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno(errno == ENOENT && path.find('/') != std::string::npos &&
                          !std::filesystem::is_directory(std::filesystem::path(path).parent_path()));
    return false;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) {
        SetLastErrorFromErrno();
        ::close(fd);
        return false;
      }
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  file.exists = true;
  file.codePage = !IsValidUtf8(bytes);
  const std::string text = file.codePage ? Cp1252ToUtf8(bytes) : bytes;
  const size_t firstLf = text.find('\n');
  if (firstLf != std::string::npos && (firstLf == 0 || text[firstLf - 1] != '\r')) file.lineEnd = "\n";
  file.lines = SplitLines(text);
  if (file.codePage) {
    // The conversion keeps every line break, so the byte lines pair with the text lines.
    for (std::string& line : SplitLines(bytes)) file.raw.emplace_back(std::move(line));
    if (file.raw.size() != file.lines.size()) file.raw.clear();
  }
  return true;
}

// The section name of a header line, or false when the line is none.
bool SectionOf(const std::string& line, std::string& name) {
  const std::string t = TrimLeft(line);
  if (t.empty() || t[0] != '[') return false;
  const size_t close = t.find(']');
  name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

bool IsComment(const std::string& line) {
  const std::string t = TrimLeft(line);
  return !t.empty() && t[0] == ';';
}

// The key and value of a key line, or false.
bool KeyOf(const std::string& line, std::string& key, std::string* value) {
  if (IsComment(line)) return false;
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  if (value != nullptr) {
    std::string v = Trim(line.substr(eq + 1));
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    *value = v;
  }
  return true;
}

// Lines [first, last) of the first section with that name; false when absent.
bool FindSection(const IniFile& file, const std::string& section, size_t& header, size_t& last) {
  const std::string wanted = Trim(section);
  std::string name;
  for (size_t i = 0; i < file.lines.size(); ++i) {
    if (SectionOf(file.lines[i], name) && EqualsNoCase(name, wanted)) {
      header = i;
      last = i + 1;
      while (last < file.lines.size() && !SectionOf(file.lines[last], name)) ++last;
      return true;
    }
  }
  return false;
}

bool FindKey(const IniFile& file, size_t header, size_t last, const std::string& key, size_t& index,
             std::string* value) {
  const std::string wanted = Trim(key);
  std::string name;
  for (size_t i = header + 1; i < last; ++i) {
    if (KeyOf(file.lines[i], name, value) && EqualsNoCase(name, wanted)) {
      index = i;
      return true;
    }
  }
  return false;
}

DWORD CopyOut(const std::string& text, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  const DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

DWORD CopyList(const std::vector<std::string>& items, char* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  DWORD pos = 0;
  for (const std::string& item : items) {
    if (pos + item.size() + 1 > size - 1) {
      // Cut: as much of the item as fits, then the two zeros.
      const DWORD room = size - 2 - pos;
      std::memcpy(buffer + pos, item.data(), room);
      buffer[size - 2] = '\0';
      buffer[size - 1] = '\0';
      SetLastError(234);
      return size - 2;
    }
    std::memcpy(buffer + pos, item.data(), item.size());
    pos += static_cast<DWORD>(item.size());
    buffer[pos++] = '\0';
  }
  buffer[pos] = '\0';
  if (items.empty() && size > 1) buffer[1] = '\0';
  return pos;
}

bool HasLineBreak(const char* s) { return s != nullptr && std::strpbrk(s, "\r\n") != nullptr; }

bool WriteIniFile(const std::string& path, const IniFile& file) {
  std::string text;
  for (const std::string& line : file.lines) text += line + file.lineEnd;
  if (file.codePage) {
    // Lines read from the file keep their bytes; new lines are converted.
    std::string bytes;
    for (size_t i = 0; i < file.lines.size(); ++i) {
      const bool kept = i < file.raw.size() && file.raw[i].has_value();
      bytes += (kept ? *file.raw[i] : Utf8ToCp1252(file.lines[i])) + file.lineEnd;
    }
    // Kept in the code page unless those bytes would be read back as UTF-8
    // next time (valid UTF-8 with some byte above 0x7F): the text would then
    // change, and a key just written could no longer be found under its
    // section. Such a file is written as UTF-8, which reads back unchanged.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii || !IsValidUtf8(bytes)) text = std::move(bytes);
  }

  // Replace the file behind a symbolic link, not the link.
  std::error_code ec;
  std::string target = path;
  if (std::filesystem::is_symlink(path, ec)) {
    const auto resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec) target = resolved.string();
  }
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    SetLastErrorFromErrno(errno == ENOENT);
    return false;
  }
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text.data(), text.size());
  ok = ok && ::fsync(fd) == 0;
  if (!ok) SetLastErrorFromErrno();
  ::close(fd);
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    SetLastErrorFromErrno();
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                               const char* path) {
  std::lock_guard<std::mutex> lock(g_profileLock);
  IniFile file;
  const bool read = path != nullptr && ReadIniFile(path, file);
  if (section == nullptr) {
    std::vector<std::string> names;
    std::string name;
    for (const std::string& line : file.lines) {
      if (SectionOf(line, name)) names.push_back(name);
    }
    return CopyList(names, buffer, size);
  }
  size_t header = 0, last = 0;
  const bool found = read && FindSection(file, section, header, last);
  if (key == nullptr) {
    std::vector<std::string> keys;
    std::string name;
    for (size_t i = header + 1; found && i < last; ++i) {
      if (KeyOf(file.lines[i], name, nullptr)) keys.push_back(name);
    }
    if (!found) SetLastError(2);
    return CopyList(keys, buffer, size);
  }
  size_t index = 0;
  std::string value;
  if (found && FindKey(file, header, last, key, index, &value)) {
    SetLastError(0);
    return CopyOut(value, buffer, size);
  }
  SetLastError(2);
  return CopyOut(TrimRight(defaultValue != nullptr ? defaultValue : "", " "), buffer, size);
}

BOOL GetPrivateProfileValue(const std::string& section, const std::string& key, std::string& value,
                            const std::string& path, const std::string& defaultValue) {
  std::lock_guard<std::mutex> lock(g_profileLock);
  IniFile file;
  size_t header = 0, last = 0, index = 0;
  if (ReadIniFile(path, file) && FindSection(file, section, header, last) &&
      FindKey(file, header, last, key, index, &value)) {
    return TRUE;
  }
  value = TrimRight(defaultValue, " ");
  SetLastError(2);
  return FALSE;
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path) {
  if (section == nullptr || path == nullptr || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      std::strchr(section, ']') != nullptr || (key != nullptr && std::strchr(key, '=') != nullptr)) {
    SetLastError(87);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_profileLock);
  IniFile file;
  if (!ReadIniFile(path, file) && GetLastError() != 2) return FALSE;

  size_t header = 0, last = 0;
  const bool found = FindSection(file, section, header, last);
  if (key == nullptr) {
    if (!found) return TRUE;
    file.Erase(header, last);
    return WriteIniFile(path, file) ? TRUE : FALSE;
  }
  size_t index = 0;
  const bool hasKey = found && FindKey(file, header, last, key, index, nullptr);
  if (value == nullptr) {
    if (!hasKey) return TRUE;
    file.Erase(index, index + 1);
    return WriteIniFile(path, file) ? TRUE : FALSE;
  }
  const std::string line = Trim(key) + "=" + value;
  if (hasKey) {
    file.Set(index, line);
  } else if (found) {
    size_t at = last;
    while (at > header + 1 && Trim(file.lines[at - 1]).empty()) --at;
    file.Insert(at, line);
  } else {
    file.Append("[" + std::string(section) + "]");
    file.Append(line);
  }
  return WriteIniFile(path, file) ? TRUE : FALSE;
}
