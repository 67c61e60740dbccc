// harbix-reg: the administrator's tool for the registry store, with the
// arguments, output layout and messages of the Windows "reg" command:
//
//   harbix-reg query  KEY [/v NAME | /ve] [/s]
//   harbix-reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   harbix-reg delete KEY [/v NAME | /ve | /va] [/f]
//
// KEY is ROOT\path, ROOT one of HKCU, HKLM, HKCR, HKU or their long names
// (HKEY_CURRENT_USER, ...). Exit status 0 on success, 1 on failure. A query
// lists what it can read and reports every read that failed for another
// reason than a key or value gone missing meanwhile (exit status 1).
//
// The tool holds the settings catalogue's secret marks, as the console does:
// a value the catalogue keeps secret goes to the machine store's secrets
// file from its first write (see platform/registry.h).
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/registry.h"
#include "console/settings/registrysettings.h"
#include "platform/brokenpipe.h"
#include "platform/registry.h"
#include "platform/writeall.h"

namespace {

constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.";

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

struct Root {
  const char* shortName;
  const char* longName;
  HKEY key;
};

const Root kRoots[] = {
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKU", "HKEY_USERS", HKEY_USERS},
};

// The types /t takes, by their names.
const DWORD kTypes[] = {REG_SZ,    REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,
                        REG_QWORD, REG_BINARY,    REG_NONE,     REG_DWORD_BIG_ENDIAN};

struct Args {
  std::string op;
  std::string machine;  // "\\host" prefix, when given
  const Root* root = nullptr;
  std::string path;                  // below the root, no leading or trailing backslash
  std::optional<std::string> value;  // /v NAME, or "" for /ve
  bool allValues = false;            // /va
  bool recurse = false;              // query /s
  bool force = false;                // /f
  std::optional<std::string> type;   // /t
  std::optional<std::string> data;   // /d
  std::string separator = "\\0";     // add /s
};

int Fail(const std::string& text) {
  std::cerr << text << "\n";
  return 1;
}

int Syntax(const std::string& op) {
  std::string upper = op;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Fail("ERROR: Invalid syntax.\nType \"harbix-reg " + upper + " /?\" for usage.");
}

std::string ErrorText(LONG rc) {
  switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_KEY_DELETED: return kNotFound;
    case ERROR_ACCESS_DENIED: {
      // A store refused for a link or folder on its path names it.
      for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS}) {
        const std::string refused = RegistryRefusalText(root);
        if (!refused.empty()) return "ERROR: Access is denied.\n" + refused;
      }
      return "ERROR: Access is denied.";
    }
    case ERROR_NOT_SUPPORTED:
      return "ERROR: The remote registry is not available: only this computer's registry can be used.";
    case ERROR_BUSY: return "ERROR: The registry store is busy; try again.";
    case ERROR_REGISTRY_CORRUPT: return "ERROR: The registry store is damaged.";
    case ERROR_DISK_FULL: return "ERROR: There is not enough space on the disk.";
    case ERROR_INVALID_PARAMETER: return "ERROR: The parameter is incorrect.";
    default: return "ERROR: The registry operation failed (error " + std::to_string(rc) + ").";
  }
}

bool IsOption(const std::string& a, const char* name) {
  return a.size() >= 2 && (a[0] == '/' || a[0] == '-') && Same(a.substr(1), name);
}

// Splits "[\\machine\]ROOT[\path]" into its parts.
bool ParseKey(std::string key, Args* args) {
  if (key.rfind("\\\\", 0) == 0) {
    const std::size_t cut = key.find('\\', 2);
    if (cut == std::string::npos) return false;
    args->machine = key.substr(0, cut);
    key = key.substr(cut + 1);
  }
  const std::size_t cut = key.find('\\');
  const std::string rootName = key.substr(0, cut);
  for (const auto& r : kRoots)
    if (Same(rootName, r.shortName) || Same(rootName, r.longName)) args->root = &r;
  if (!args->root) return false;
  args->path = cut == std::string::npos ? "" : key.substr(cut + 1);
  while (!args->path.empty() && args->path.back() == '\\') args->path.pop_back();
  // One backslash after the root: a path below it never starts with one.
  return args->path.empty() || args->path.front() != '\\';
}

std::string FullName(const Args& a, const std::string& path) {
  std::string name = a.machine.empty() ? "" : a.machine + "\\";
  name += a.root->longName;
  if (!path.empty()) name += "\\" + path;
  return name;
}

// Opens the root, on this computer or the named one.
LONG OpenRoot(const Args& a, HKEY* root) {
  if (a.machine.empty()) {
    *root = a.root->key;
    return ERROR_SUCCESS;
  }
  return RegConnectRegistry(a.machine.c_str(), a.root->key, root);
}

bool Confirm(const std::string& question) {
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return Same(answer, "y") || Same(answer, "yes");
}

// ---------------------------------------------------------------------------
// query

std::string DataText(DWORD type, const std::vector<BYTE>& data) {
  auto text = [&](std::size_t from) {
    std::size_t end = from;
    while (end < data.size() && data[end]) ++end;
    return std::string(reinterpret_cast<const char*>(data.data()) + from, end - from);
  };
  char buf[32];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return text(0);
    case REG_MULTI_SZ: {
      std::string out;
      for (std::size_t pos = 0; pos < data.size() && data[pos];) {
        const std::string item = text(pos);
        if (!out.empty()) out += "\\0";
        out += item;
        pos += item.size() + 1;
      }
      return out;
    }
    case REG_DWORD:
      if (data.size() == 4) {
        DWORD v;
        std::memcpy(&v, data.data(), 4);
        std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(v));
        return buf;
      }
      break;
    case REG_QWORD:
      if (data.size() == 8) {
        unsigned long long v;
        std::memcpy(&v, data.data(), 8);
        std::snprintf(buf, sizeof buf, "0x%llx", v);
        return buf;
      }
      break;
    default: break;
  }
  std::string hex;
  for (BYTE b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    hex += buf;
  }
  return hex;
}

void PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& data) {
  std::cout << "    " << (name.empty() ? "(Default)" : name) << "    " << RegistryTypeName(type) << "    "
            << DataText(type, data) << "\n";
}

LONG ReadValue(HKEY key, const std::string& name, DWORD* type, std::vector<BYTE>* data) {
  for (;;) {
    DWORD size = static_cast<DWORD>(data->size());
    LONG rc = RegQueryValueEx(key, name.c_str(), nullptr, type, data->empty() ? nullptr : data->data(), &size);
    if (rc == ERROR_SUCCESS && (!data->empty() || size == 0)) {
      data->resize(size);
      return rc;
    }
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return rc;
    data->resize(size);
  }
}

// Names are read into a buffer that grows until the name fits: the store
// refuses names longer than the system's limits, but an older store may
// hold longer ones.
constexpr std::size_t kFirstNameBuffer = 256;
constexpr std::size_t kLastNameBuffer = std::size_t{1} << 24;

// The name of value `index` of `key`: 0, 259 past the last one, or the error.
LONG ValueNameAt(HKEY key, DWORD index, std::string* name) {
  std::vector<char> buf(kFirstNameBuffer);
  for (;;) {
    DWORD size = static_cast<DWORD>(buf.size());
    const LONG rc = RegEnumValue(key, index, buf.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA && buf.size() < kLastNameBuffer) {
      buf.resize(buf.size() * 4);
      continue;
    }
    if (rc == ERROR_SUCCESS) name->assign(buf.data(), size);
    return rc;
  }
}

// The names of the sub-keys of `key`, as far as they could be read; 0 or the
// error that stopped the listing.
LONG SubKeyNames(HKEY key, std::vector<std::string>* names) {
  names->clear();
  std::vector<char> buf(kFirstNameBuffer);
  for (DWORD i = 0;;) {
    DWORD size = static_cast<DWORD>(buf.size());
    const LONG rc = RegEnumKeyEx(key, i, buf.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA && buf.size() < kLastNameBuffer) {
      buf.resize(buf.size() * 4);
      continue;
    }
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    names->emplace_back(buf.data(), size);
    ++i;
  }
}

// Reports a failed read; a key or value that went missing meanwhile is no
// failure. Returns the exit status it stands for.
int Report(LONG rc) {
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_KEY_DELETED) return 0;
  Fail(ErrorText(rc));
  return 1;
}

// Prints a key's values; the exit status (1 when a read failed).
int PrintValues(HKEY key) {
  int status = 0;
  for (DWORD i = 0;; ++i) {
    std::string name;
    LONG rc = ValueNameAt(key, i, &name);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return Report(rc) | status;
    DWORD type = 0;
    std::vector<BYTE> data;
    rc = ReadValue(key, name, &type, &data);
    if (rc == ERROR_SUCCESS)
      PrintValue(name, type, data);
    else
      status |= Report(rc);
  }
  return status;
}

int QueryTree(const Args& a, HKEY key, const std::string& path) {
  std::cout << FullName(a, path) << "\n";
  int status = PrintValues(key);
  std::cout << "\n";
  std::vector<std::string> subs;
  status |= Report(SubKeyNames(key, &subs));
  for (const std::string& sub : subs) {
    HKEY child = nullptr;
    const LONG rc = RegOpenKeyEx(key, sub.c_str(), 0, KEY_READ, &child);
    if (rc != ERROR_SUCCESS) {
      status |= Report(rc);
      continue;
    }
    status |= QueryTree(a, child, path.empty() ? sub : path + "\\" + sub);
    RegCloseKey(child);
  }
  return status;
}

int Query(const Args& a, HKEY root) {
  if (a.type || a.data || a.force || a.allValues) return Syntax(a.op);
  HKEY key = nullptr;
  LONG rc = RegOpenKeyEx(root, a.path.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
  int status = 0;
  if (a.value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    rc = ReadValue(key, *a.value, &type, &data);
    if (rc == ERROR_SUCCESS) {
      std::cout << "\n" << FullName(a, a.path) << "\n";
      PrintValue(*a.value, type, data);
      std::cout << "\n";
    } else if (rc == ERROR_FILE_NOT_FOUND && a.value->empty()) {
      std::cout << "\n" << FullName(a, a.path) << "\n    (Default)    REG_SZ    (value not set)\n\n";
    } else {
      status = Fail(ErrorText(rc));
    }
  } else if (a.recurse) {
    // The whole tree: a damaged structure could hide part of it from the
    // listings without any of them failing.
    rc = RegCheckWholeStore(key);
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return Fail(ErrorText(rc));
    }
    std::cout << "\n";
    status = QueryTree(a, key, a.path);
  } else {
    std::cout << "\n";
    std::string first;
    rc = ValueNameAt(key, 0, &first);
    if (rc == ERROR_SUCCESS) {
      std::cout << FullName(a, a.path) << "\n";
      status = PrintValues(key);
      std::cout << "\n";
    } else if (rc != ERROR_NO_MORE_ITEMS) {
      status = Report(rc);
    }
    std::vector<std::string> subs;
    status |= Report(SubKeyNames(key, &subs));
    for (const std::string& sub : subs) std::cout << FullName(a, a.path.empty() ? sub : a.path + "\\" + sub) << "\n";
  }
  RegCloseKey(key);
  return status;
}

// ---------------------------------------------------------------------------
// add

bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long* out) {
  if (text.empty()) return false;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
  if (errno == ERANGE || *end || v > max) return false;
  *out = v;
  return true;
}

// The bytes to store for /t and /d; false when the data does not fit the type.
bool EncodeData(DWORD type, const std::string& text, const std::string& separator, std::vector<BYTE>* out) {
  out->clear();
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      out->assign(text.begin(), text.end());
      out->push_back(0);
      return true;
    case REG_MULTI_SZ: {
      std::size_t pos = 0;
      while (!text.empty()) {
        const std::size_t cut = text.find(separator, pos);
        const std::string item = text.substr(pos, cut == std::string::npos ? std::string::npos : cut - pos);
        if (item.empty()) return false;  // an empty item would end the list
        out->insert(out->end(), item.begin(), item.end());
        out->push_back(0);
        if (cut == std::string::npos) break;
        pos = cut + separator.size();
      }
      out->push_back(0);
      if (out->size() == 1) out->push_back(0);
      return true;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
    case REG_QWORD: {
      const bool wide = type == REG_QWORD;
      unsigned long long v = 0;
      if (!text.empty() && !ParseNumber(text, wide ? ~0ull : 0xFFFFFFFFull, &v)) return false;
      const std::size_t size = wide ? 8 : 4;
      for (std::size_t i = 0; i < size; ++i) out->push_back(static_cast<BYTE>(v >> (8 * i)));
      if (type == REG_DWORD_BIG_ENDIAN) std::swap((*out)[0], (*out)[3]), std::swap((*out)[1], (*out)[2]);
      return true;
    }
    default: {  // REG_BINARY, REG_NONE: hexadecimal digits
      if (text.size() % 2 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
      for (std::size_t i = 0; i < text.size(); i += 2)
        out->push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
      return true;
    }
  }
}

int Add(const Args& a, HKEY root) {
  if (a.allValues || a.recurse) return Syntax(a.op);
  DWORD type = REG_SZ;
  if (a.type) {
    bool known = false;
    for (DWORD t : kTypes)
      if (Same(*a.type, RegistryTypeName(t).c_str())) type = t, known = true;
    if (!known) return Fail("ERROR: Invalid type specified for '/t'.");
  }
  std::vector<BYTE> data;
  if (a.value && !EncodeData(type, a.data.value_or(""), a.separator, &data))
    return Fail("ERROR: The data given with '/d' is not valid for " + RegistryTypeName(type) + ".");
  if (!a.value && (a.type || a.data)) return Syntax(a.op);

  HKEY key = nullptr;
  LONG rc = RegCreateKeyEx(root, a.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
  if (a.value) {
    DWORD size = 0;
    if (!a.force && RegQueryValueEx(key, a.value->c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
        !Confirm("Value " + *a.value + " exists, overwrite")) {
      RegCloseKey(key);
      std::cout << "The operation was canceled by the user.\n";
      return 1;
    }
    rc = RegSetValueEx(key, a.value->c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
  std::cout << "The operation completed successfully.\n";
  return 0;
}

// ---------------------------------------------------------------------------
// delete

LONG DeleteTree(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyEx(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return rc;
  std::vector<std::string> subs;
  rc = SubKeyNames(key, &subs);
  for (std::size_t i = 0; rc == ERROR_SUCCESS && i < subs.size(); ++i) rc = DeleteTree(key, subs[i]);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? RegDeleteKey(parent, name.c_str()) : rc;
}

int Delete(const Args& a, HKEY root) {
  if (a.type || a.data || a.recurse) return Syntax(a.op);
  if (a.value && a.allValues) return Syntax(a.op);
  const bool wholeKey = !a.value && !a.allValues;
  if (wholeKey && a.path.empty()) return Fail("ERROR: Invalid key name.");
  HKEY key = nullptr;
  LONG rc = RegOpenKeyEx(root, a.path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));

  std::string question;
  if (a.value) {
    DWORD size = 0;
    rc = RegQueryValueEx(key, a.value->c_str(), nullptr, nullptr, nullptr, &size);
    question = "Delete the registry value " + (a.value->empty() ? std::string("(Default)") : *a.value);
  } else if (a.allValues) {
    question = "Delete all values under the registry key " + FullName(a, a.path);
  } else {
    question = "Permanently delete the registry key " + FullName(a, a.path);
  }
  if (rc == ERROR_SUCCESS && !a.force && !Confirm(question)) {
    RegCloseKey(key);
    std::cout << "The operation was canceled by the user.\n";
    return 1;
  }
  if (rc == ERROR_SUCCESS) {
    // One transaction: the key is deleted whole or not at all.
    rc = RegBeginWriteTransaction(key);
    if (rc == ERROR_SUCCESS) {
      if (a.value) {
        rc = RegDeleteValue(key, a.value->c_str());
      } else if (a.allValues) {
        std::string name;
        LONG next;
        while (rc == ERROR_SUCCESS && (next = ValueNameAt(key, 0, &name)) != ERROR_NO_MORE_ITEMS)
          rc = next == ERROR_SUCCESS ? RegDeleteValue(key, name.c_str()) : next;
      } else {
        const std::size_t cut = a.path.rfind('\\');
        HKEY parent = nullptr;
        rc = RegOpenKeyEx(root, cut == std::string::npos ? "" : a.path.substr(0, cut).c_str(), 0, KEY_ALL_ACCESS,
                          &parent);
        if (rc == ERROR_SUCCESS) {
          rc = DeleteTree(parent, cut == std::string::npos ? a.path : a.path.substr(cut + 1));
          RegCloseKey(parent);
        }
      }
      const LONG end = RegEndWriteTransaction(key, rc == ERROR_SUCCESS);
      if (rc == ERROR_SUCCESS) rc = end;
    }
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
  std::cout << "The operation completed successfully.\n";
  return 0;
}

void Usage(const std::string& op) {
  if (Same(op, "query"))
    std::cout << "HARBIX-REG QUERY KeyName [/v ValueName | /ve] [/s]\n";
  else if (Same(op, "add"))
    std::cout << "HARBIX-REG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n"
                 "  Type: REG_SZ, REG_MULTI_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE\n";
  else if (Same(op, "delete"))
    std::cout << "HARBIX-REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n";
  else
    std::cout << "HARBIX-REG Operation [Parameter List]\n  Operation: QUERY | ADD | DELETE\n";
  std::cout << "  KeyName: ROOTKEY\\SubKey, ROOTKEY one of HKLM, HKCU, HKCR, HKU\n";
}

int Run(int argc, char** argv) {
  std::vector<std::string> argsIn(argv + 1, argv + argc);
  if (argsIn.empty()) {
    std::cerr << "ERROR: Invalid syntax.\n";
    Usage("");
    return 1;
  }
  Args a;
  a.op = argsIn[0];
  if (!Same(a.op, "query") && !Same(a.op, "add") && !Same(a.op, "delete")) {
    if (IsOption(a.op, "?")) {
      Usage("");
      return 0;
    }
    return Fail("ERROR: Invalid syntax.");
  }
  if (argsIn.size() >= 2 && IsOption(argsIn[1], "?")) {
    Usage(a.op);
    return 0;
  }
  if (argsIn.size() < 2) return Syntax(a.op);
  if (!ParseKey(argsIn[1], &a)) return Fail("ERROR: Invalid key name.\nType \"harbix-reg " + a.op + " /?\" for usage.");

  for (std::size_t i = 2; i < argsIn.size(); ++i) {
    const std::string& arg = argsIn[i];
    auto next = [&](std::string* out) {
      if (i + 1 >= argsIn.size()) return false;
      *out = argsIn[++i];
      return true;
    };
    std::string text;
    if (IsOption(arg, "v")) {
      if (a.value || !next(&text)) return Syntax(a.op);
      a.value = text;
    } else if (IsOption(arg, "ve")) {
      if (a.value) return Syntax(a.op);
      a.value = std::string();
    } else if (IsOption(arg, "va")) {
      a.allValues = true;
    } else if (IsOption(arg, "t")) {
      if (a.type || !next(&text)) return Syntax(a.op);
      a.type = text;
    } else if (IsOption(arg, "d")) {
      if (a.data || !next(&text)) return Syntax(a.op);
      a.data = text;
    } else if (IsOption(arg, "f")) {
      a.force = true;
    } else if (IsOption(arg, "s")) {
      if (Same(a.op, "add")) {
        if (!next(&text) || text.empty()) return Syntax(a.op);
        a.separator = text;
      } else {
        a.recurse = true;
      }
    } else {
      return Syntax(a.op);
    }
  }

  HKEY root = nullptr;
  const LONG rc = OpenRoot(a, &root);
  if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
  int status;
  if (Same(a.op, "query"))
    status = Query(a, root);
  else if (Same(a.op, "add"))
    status = Add(a, root);
  else
    status = Delete(a, root);
  RegCloseKey(root);
  return status;
}

// Standard output, buffered here so that the error of the first write that
// failed is kept: the stream's own buffer only turns the stream bad, and a
// later errno says nothing of it.
class CStdoutBuffer : public std::streambuf {
 public:
  CStdoutBuffer() { setp(m_buffer, m_buffer + sizeof m_buffer); }
  // The errno of the write that failed; 0 while none did.
  int Error() const { return m_error; }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const size_t size = static_cast<size_t>(pptr() - pbase());
    setp(m_buffer, m_buffer + sizeof m_buffer);
    if (m_error != 0) return -1;
    if (size > 0 && !WriteAll(STDOUT_FILENO, m_buffer, size)) {
      m_error = errno != 0 ? errno : EIO;
      return -1;
    }
    return 0;
  }

 private:
  char m_buffer[8192];
  int m_error = 0;
};

}  // namespace

int main(int argc, char** argv) {
  IgnoreBrokenPipeSignal();
  CRegistrySettings::MarkSecretValues();
  CStdoutBuffer output;
  std::streambuf* const standard = std::cout.rdbuf(&output);
  const int status = Run(argc, argv);
  std::cout.flush();
  const bool written = std::cout.good() && output.Error() == 0;
  std::cout.rdbuf(standard);
  std::cout.clear();
  // Output that could not be written (a reader that went away) fails the
  // run like any other error.
  if (!written) {
    const int code = output.Error() != 0 ? output.Error() : EIO;
    std::cerr << "ERROR: The output could not be written (" << std::strerror(code) << ").\n";
    return 1;
  }
  return status;
}
