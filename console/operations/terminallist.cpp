#include "console/operations/terminallist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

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

// The text of a file that begins with a UTF-16 byte order mark, as UTF-8
// (an unpaired surrogate or an odd last byte becomes U+FFFD); false
// without such a mark.
bool Utf16ToUtf8(const std::string& bytes, std::string& text) {
  if (bytes.size() < 2) return false;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  const bool little = b0 == 0xFF && b1 == 0xFE;
  if (!little && !(b0 == 0xFE && b1 == 0xFF)) return false;
  const auto unit = [&](std::size_t at) -> std::uint32_t {
    const auto lo = static_cast<unsigned char>(bytes[at + (little ? 0 : 1)]);
    const auto hi = static_cast<unsigned char>(bytes[at + (little ? 1 : 0)]);
    return static_cast<std::uint32_t>(hi << 8 | lo);
  };
  const auto append = [&](std::uint32_t cp) {
    if (cp < 0x80) {
      text += static_cast<char>(cp);
    } else if (cp < 0x800) {
      text += static_cast<char>(0xC0 | cp >> 6);
      text += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      text += static_cast<char>(0xE0 | cp >> 12);
      text += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | cp >> 18);
      text += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      text += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  constexpr std::uint32_t kReplacement = 0xFFFD;
  text.clear();
  text.reserve(bytes.size());
  std::size_t at = 2;
  for (; at + 1 < bytes.size(); at += 2) {
    const std::uint32_t u = unit(at);
    if (u >= 0xD800 && u < 0xDC00 && at + 3 < bytes.size()) {
      const std::uint32_t low = unit(at + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        append(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        at += 2;
        continue;
      }
    }
    append(u >= 0xD800 && u < 0xE000 ? kReplacement : u);
  }
  if (at < bytes.size()) append(kReplacement);
  return true;
}

// Why a line cannot be a terminal line, before its fields are read; null
// when it can.
const char* LineFault(std::string_view line) {
  if (line.size() > kTerminalListMaxLineLength) return "the line is longer than 65536 bytes";
  if (line.find('\0') != std::string_view::npos)
    return "the line holds a NUL byte (a UTF-16 text needs its byte order mark)";
  return nullptr;
}

// An IPv4 field that is neither empty nor a dotted address.
bool IsOddAddress(const std::string& text) {
  return !text.empty() && TextToNetIPv4(text.c_str()) == 0 && text != "0.0.0.0";
}

// A MAC address as the list writes it: six pairs of hex digits, each after
// the first behind one ':' (or, in every place, one '-').
bool IsMacAddress(const std::string& text) {
  if (text.size() != 17) return false;
  const char separator = text[2];
  if (separator != ':' && separator != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool ok = i % 3 == 2 ? text[i] == separator : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!ok) return false;
  }
  return true;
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

std::vector<std::string> SplitTerminalListLine(const std::string& line, std::size_t maxFields) {
  std::string_view text = line;
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(';', start);
    if (end == std::string::npos || (maxFields != 0 && fields.size() + 1 == maxFields)) {
      fields.emplace_back(text.substr(start, end == std::string::npos ? std::string_view::npos : end - start));
      return fields;
    }
    fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool ParseTerminalListLine(const std::string& line, CTerminalListEntry& entry, std::vector<std::string>* notes) {
  const std::vector<std::string> fields = SplitTerminalListLine(line, kTerminalListFields + 1);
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
  std::string text;
  if (!Utf16ToUtf8(bytes, text)) text = TextFromFile(bytes);
  if (text.empty()) {
    list.badLine = 1;
    list.badReason = "the file is empty";
    return list;
  }
  const auto bad = [&list](std::size_t number, std::string reason) {
    list.badLine = number;
    list.badReason = std::move(reason);
    return list;
  };
  std::size_t start = 0;
  std::size_t number = 0;
  while (start < text.size()) {
    // A line ends at LF, at CR LF or at a CR alone.
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string_view view = std::string_view(text).substr(start, end - start);
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    ++number;
    if (const char* fault = LineFault(view)) return bad(number, fault);
    if (number == 1) continue;  // the header, its fields read without a check
    const std::string line(view);
    const std::vector<std::string> fields = SplitTerminalListLine(line, kTerminalListFields + 1);
    for (std::size_t i = 0; i < fields.size() && i < kTerminalListFields; ++i) {
      if (fields[i].size() > kTerminalListMaxFieldLength) return bad(number, "a field is longer than 4096 bytes");
    }
    CTerminalListEntry entry;
    std::vector<std::string> notes;
    if (!ParseTerminalListLine(line, entry, &notes)) return bad(number, "fewer than 5 fields");
    // A MAC or IP address that is none (a quoted one, as spreadsheet
    // programs write it) would be imported as it stands.
    if (!entry.mac.empty() && !IsMacAddress(entry.mac))
      return bad(number, StrFormat("MAC address '%s' is no MAC address", entry.mac.c_str()));
    if (IsOddAddress(entry.address))
      return bad(number, StrFormat("IP address '%s' is no IPv4 address", entry.address.c_str()));
    if (entry.name.empty() && entry.address.empty()) {
      list.notes.push_back(StrFormat("line %zu: neither name nor IP address: skipped", number));
      continue;
    }
    for (const std::string& note : notes) list.notes.push_back(StrFormat("line %zu: %s", number, note.c_str()));
    list.entries.push_back(std::move(entry));
  }
  return list;
}

bool ReadTerminalListFile(const std::string& path, CTerminalList& list, std::string* systemError) {
  const auto fail = [systemError](const std::string& text) {
    if (systemError) *systemError = text;
    return false;
  };
  const std::string tooLarge =
      StrFormat("the file is larger than %zu MB, the most a terminals list may hold", kTerminalListMaxFileSize >> 20);
  const std::string notRegular = "it is no regular file";
  // The type is known before the file is opened for reading: opening a
  // FIFO would wait for a writer, a device could do anything. The open
  // itself does not wait either, and a file swapped in between is caught
  // by the check of what was opened.
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return fail(notRegular);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(SystemErrorText(errno));
  int err = 0;
  std::string why;
  if (fstat(fd, &info) != 0) {
    err = errno;
  } else if (!S_ISREG(info.st_mode)) {
    why = notRegular;
  } else if (static_cast<std::uint64_t>(info.st_size) > kTerminalListMaxFileSize) {
    why = tooLarge;
  }
  std::string bytes;
  char buffer[65536];
  while (err == 0 && why.empty()) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
    } else if (n == 0) {
      break;
    } else {
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > kTerminalListMaxFileSize) why = tooLarge;
    }
  }
  close(fd);
  if (err != 0) return fail(SystemErrorText(err));
  if (!why.empty()) return fail(why);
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
