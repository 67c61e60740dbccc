#include "console/operations/terminallist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commonlib/base/inetaddress.h"
#include "commonlib/base/strformat.h"
#include "commonlib/cp1252.h"
#include "console/model/configobjects.h"
#include "console/model/termenvironment.h"
#include "platform/replacefile.h"
#include "platform/winerror.h"

namespace {

// The system's text of an errno value, in the words of its Win32 number.
// A missing entry on the way of a file being created is a missing folder.
std::string SystemErrorText(int err, bool pathMissing = false) {
  const DWORD code = Win32ErrorFromErrno(err, pathMissing);
  const char* text = GetSystemMessageText(code);
  return text != nullptr ? std::string(text) : std::string(std::strerror(err));
}

// The port of a field: its decimal value, 0 for an empty field. A text
// that is no number from 0 to 65535 reads 0 and is noted.
WORD PortOfField(const std::string& text, bool* odd) {
  *odd = false;
  if (text.empty()) return 0;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 65535) {
      *odd = true;
      return 0;
    }
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > 65535) {
    *odd = true;
    return 0;
  }
  return static_cast<WORD>(value);
}

// An IPv4 field that is neither empty nor a dotted address.
bool IsOddAddress(const std::string& text) {
  return !text.empty() && TextToNetIPv4(text.c_str()) == 0 && text != "0.0.0.0";
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing

std::string TerminalListFieldName(std::size_t field) {
  static const char* const kNames[kTerminalListFields] = {"MAC address",   "Terminal name", "Group name",
                                                          "Terminal type", "IP Address",    "IP Netmask",
                                                          "SSH Port",      "Serial Number"};
  return field < kTerminalListFields ? kNames[field] : std::string();
}

std::string TerminalListField(const std::string& value, bool* changed) {
  std::string field = value;
  bool any = false;
  for (char& c : field) {
    if (c == ';') {
      c = ',';
      any = true;
    } else if (c == '\r' || c == '\n') {
      c = ' ';
      any = true;
    }
  }
  if (changed != nullptr) *changed = any;
  return field;
}

std::string TerminalListLine(const CTerminalListEntry& entry, std::vector<std::string>* replaced) {
  const std::string* const values[kTerminalListFields] = {&entry.mac,     &entry.name,    &entry.group, &entry.model,
                                                          &entry.address, &entry.netmask, nullptr,      &entry.serial};
  std::string line;
  for (std::size_t i = 0; i < kTerminalListFields; ++i) {
    if (i > 0) line += ';';
    if (values[i] == nullptr) {
      line += StrFormat("%u", static_cast<unsigned>(entry.port));
      continue;
    }
    bool changed = false;
    line += TerminalListField(*values[i], &changed);
    if (changed && replaced != nullptr) replaced->push_back(TerminalListFieldName(i));
  }
  return line;
}

CTerminalListEntry TerminalListEntryOf(const CConfigurationTerminal& terminal, const std::string& groupName) {
  CTerminalListEntry entry;
  entry.mac = terminal.m_mac1;
  entry.name = terminal.GetName();
  entry.group = groupName;
  entry.model = terminal.GetModelName();
  entry.address = terminal.GetActiveIPAddress();
  entry.netmask = terminal.m_netmask1;
  entry.port = terminal.m_port;
  entry.serial = terminal.m_serialNumber;
  return entry;
}

std::string TerminalListText(const std::vector<std::string>& lines) {
  std::string text = std::string(kTerminalListHeader) + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

bool WriteTerminalListFile(const std::string& path, const std::string& text, std::string* systemError) {
  if (path.empty()) {
    if (systemError) *systemError = SystemErrorText(ENOENT);
    return false;
  }
  // The list holds no secret: the file gets the mode a plain create gives.
  if (!ReplaceFileContent(path, text.data(), text.size(), kReplaceFileUmaskMode)) {
    if (systemError) *systemError = SystemErrorText(errno, true);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading

std::vector<std::string> SplitTerminalListLine(const std::string& line) {
  std::string text = line;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    if (end == std::string::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool ParseTerminalListLine(const std::string& line, CTerminalListEntry& entry, std::vector<std::string>* notes) {
  const std::vector<std::string> fields = SplitTerminalListLine(line);
  if (fields.size() < kTerminalListMinFields) return false;
  entry = CTerminalListEntry();
  entry.mac = fields[0];
  entry.name = fields[1];
  entry.group = fields[2];
  entry.model = fields[3];
  entry.address = fields[4];
  entry.netmask = fields.size() > 5 ? fields[5] : std::string("0.0.0.0");
  bool oddPort = false;
  entry.port = fields.size() > 6 ? PortOfField(fields[6], &oddPort) : 0;
  entry.serial = fields.size() > 7 ? fields[7] : std::string();
  if (notes != nullptr) {
    if (IsOddAddress(entry.address))
      notes->push_back(StrFormat("IP address '%s' is no IPv4 address: 0.0.0.0", entry.address.c_str()));
    if (IsOddAddress(entry.netmask))
      notes->push_back(StrFormat("IP netmask '%s' is no IPv4 address: 0.0.0.0", entry.netmask.c_str()));
    if (oddPort) notes->push_back(StrFormat("SSH port '%s' is no port number: 0", fields[6].c_str()));
  }
  return true;
}

CTerminalList ParseTerminalListText(const std::string& bytes) {
  CTerminalList list;
  const std::string text = TextFromFile(bytes);
  if (text.empty()) {
    list.badLine = 1;
    return list;
  }
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (++number == 1) continue;  // the header, read without a check
    CTerminalListEntry entry;
    std::vector<std::string> notes;
    if (!ParseTerminalListLine(line, entry, &notes)) {
      list.badLine = number;
      return list;
    }
    for (const std::string& note : notes) list.notes.push_back(StrFormat("line %zu: %s", number, note.c_str()));
    list.entries.push_back(std::move(entry));
  }
  return list;
}

bool ReadTerminalListFile(const std::string& path, CTerminalList& list, std::string* systemError) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (systemError) *systemError = SystemErrorText(errno);
    return false;
  }
  struct stat info {};
  int err = 0;
  if (fstat(fd, &info) != 0) {
    err = errno;
  } else if (!S_ISREG(info.st_mode)) {
    err = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  } else if (static_cast<std::size_t>(info.st_size) > kTerminalListMaxFileSize) {
    err = EFBIG;
  }
  std::string bytes;
  char buffer[65536];
  while (err == 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
    } else if (n == 0) {
      break;
    } else {
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > kTerminalListMaxFileSize) err = EFBIG;
    }
  }
  close(fd);
  if (err != 0) {
    if (systemError) *systemError = SystemErrorText(err);
    return false;
  }
  list = ParseTerminalListText(bytes);
  return true;
}

std::unique_ptr<CConfigurationTerminalLinux> MakeListedTerminal(const CTerminalListEntry& entry, DWORD id) {
  const int model = ModelIdFromName(entry.model);
  return std::make_unique<CConfigurationTerminalLinux>(
      id, entry.name, entry.mac, std::string(), std::string(), TextToNetIPv4(entry.address.c_str()), 0, 0,
      TextToNetIPv4(entry.netmask.c_str()), 0, 0, std::string(), entry.port, entry.serial,
      static_cast<DWORD>(model > 0 ? model : 0), 0, 0);
}
