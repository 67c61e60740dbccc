/*
 * Reads, writes, copies, lists and deletes keys and values through Win32-style Reg calls. A
 * CRegistry first only records root, subkey, machine and access. Open then gets the handle m_hKey
 * that the reading, writing and walking methods work on, and Close gives it back. Registry calls
 * on that handle leave their result in m_errorCode, which the next call overwrites, so a code that
 * matters has to be saved in time. Copying or deleting a tree runs inside a WriteTransaction. The
 * free functions open a key for one job, and CTypedValueRead adds a check of the stored type to
 * QueryValue.
 */
#include "commonlib/registry.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/registrynames.h"
#include "logging/logfactory.h"

namespace {

constexpr const char* kLoggerName = "net.trevalo.common.registry";
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Null until the first CRegistry is constructed, and until then the REGLOG macros write nothing.
// The release store pairs with the acquire load in REGLOG, so a thread that sees the pointer also
// sees the logger it points to set up.
std::atomic<CLogger*> s_logger{nullptr};

// The level test comes before the arguments are computed, so no error text
// is built for a line that is not written.
#define REGLOG(level, ...)                                                               \
  do {                                                                                   \
    CLogger* logger_ = s_logger.load(std::memory_order_acquire);                         \
    if (logger_ && logger_->IsEnabledFor(level)) logger_->LogFormat(level, __VA_ARGS__); \
  } while (0)
#define REGLOG_DEBUG(...) REGLOG(LOG_LEVEL_DEBUG, __VA_ARGS__)
#define REGLOG_TRACE(...) REGLOG(LOG_LEVEL_TRACE, __VA_ARGS__)

// Lets a null text be logged with %s or turned into a std::string; both need a real pointer.
const char* RegistryText(const char* s) { return s ? s : ""; }

// Ends a write transaction begun in a scope: commits when told, else
// rolls back.
class WriteTransaction {
 public:
  // Begins the transaction at once. The key is not owned and has to stay open until the
  // transaction has ended; callers must test Started before they write.
  explicit WriteTransaction(HKEY key) : key_(key), result_(RegBeginWriteTransaction(key)) {}
  ~WriteTransaction() {
    // Reached with ERROR_SUCCESS only when End was not called, as on an early return, so whatever
    // was written in the scope is rolled back.
    if (result_ == ERROR_SUCCESS) RegEndWriteTransaction(key_, FALSE);
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  LONG Started() const { return result_; }
  // Commits (when `ok`) or rolls back; the result of the end.
  LONG End(bool ok) {
    if (result_ != ERROR_SUCCESS) return result_;
    // Marks the transaction as ended before the call, so neither the destructor nor a second End
    // can end it again; a second End returns ERROR_INVALID_HANDLE.
    result_ = ERROR_INVALID_HANDLE;  // ended
    return RegEndWriteTransaction(key_, ok ? TRUE : FALSE);
  }

 private:
  HKEY key_;
  LONG result_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Names read whole

namespace {

// A name is read into a buffer of this size first, and into one four times
// larger each time the store says it does not fit (234), up to the last
// size: the store takes no name that long (a key's name takes at most 1,020
// bytes, a value's 65,532), so only a store written by other means holds one.
constexpr std::size_t kFirstNameRoom = 256;
// 2^24 bytes, which is 256 times 4 eight times over, so the growing sizes meet this limit exactly
// and at most nine reads are tried.
constexpr std::size_t kLastNameRoom = std::size_t{1} << 24;

// Runs `read(buffer, size)` with buffers that grow while the name does not fit.
template <typename Read>
BOOL WithNameRoom(CRegistry& key, std::string& name, Read&& read) {
  std::vector<char> buffer(kFirstNameRoom);
  for (;;) {
    if (read(buffer.data(), static_cast<DWORD>(buffer.size()))) {
      // Takes the text up to the first 0 byte, so the unused rest of the buffer does not get into
      // the name. On failure `name` keeps what it held.
      name.assign(buffer.data());
      return TRUE;
    }
    // Only "does not fit" is worth another try. Other codes, the end of the list among them, go
    // back to the caller and stay readable in the key's error code, which the walking loops depend
    // on.
    if (key.GetErrorCode() != ERROR_MORE_DATA || buffer.size() >= kLastNameRoom) return FALSE;
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace

// The index counts from 0, and FALSE ends a walk. Callers that must know whether the walk was
// complete compare the key's error code with ERROR_NO_MORE_ITEMS afterwards.
BOOL EnumKeyName(CRegistry& key, DWORD index, std::string& name) {
  return WithNameRoom(key, name, [&](char* buffer, DWORD size) { return key.EnumKey(index, buffer, size); });
}

// Gives the name, and on request the type and data size, but never the data itself: a null data
// pointer is passed on. `result` gets the code of the last attempt.
BOOL EnumValueName(CRegistry& key, DWORD index, std::string& name, DWORD* type, DWORD* dataSize, LONG* result) {
  return WithNameRoom(key, name, [&](char* buffer, DWORD size) {
    return key.EnumValue(index, buffer, size, type, nullptr, dataSize, result);
  });
}

// ---------------------------------------------------------------------------
// RegistryConnect

RegistryConnect::RegistryConnect(HKEY rootKey, const char* machineName)
    : m_hRootKey(rootKey), m_machineName(RegistryText(machineName)) {}

// The remote root handle belongs to this object, so keys opened below it should be closed first;
// CRegistry keeps to that order.
RegistryConnect::~RegistryConnect() {
  if (m_hRemoteRoot) RegCloseKey(m_hRemoteRoot);
}

std::string RegistryTypeName(DWORD type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: break;
  }
  char text[32];
  // A type not listed above is shown by its number in hexadecimal: 16 gives "REG_0x10".
  std::snprintf(text, sizeof text, "REG_0x%x", static_cast<unsigned>(type));
  return text;
}

// Empty when RegStoreRefusal names nothing for this root, so callers can add the text only when
// there is something to say.
std::string RegistryRefusalText(HKEY root) {
  const std::string refused = RegStoreRefusal(root);
  if (refused.empty()) return {};
  return "The registry store is not used: another user could have placed or changed " + refused + ".";
}

// The refusal of the store is looked up only for ERROR_ACCESS_DENIED; for other codes the plain
// system text stands alone. `root` should be the predefined root, which is why callers with a
// connection pass the connection's m_hRootKey.
std::string RegistryErrorText(HKEY root, LONG code) {
  std::string text = FormatErrorText(static_cast<DWORD>(code));
  if (code == ERROR_ACCESS_DENIED) {
    const std::string refused = RegistryRefusalText(root);
    if (!refused.empty()) text += " " + refused;
  }
  return text;
}

std::string RegistryConnect::GetErrorText() const { return RegistryErrorText(m_hRootKey, m_errorCode); }

// ---------------------------------------------------------------------------
// Construction and lifetime

CRegistry::CRegistry(HKEY rootKey, const char* subKey, const char* machineName, REGSAM access) {
  // The logger is fetched by the first object made, not at program start, so this file does not
  // depend on the order in which global objects are constructed.
  if (!s_logger.load(std::memory_order_acquire))
    s_logger.store(g_LogFactory.GetLogger(kLoggerName), std::memory_order_release);
  REGLOG_DEBUG("CRegistry::CRegistry (HKEY, TCHAR * %s)", RegistryText(subKey));
  SetKey(rootKey, subKey, machineName, access);
}

CRegistry::CRegistry(const CRegistry& other) {
  REGLOG_DEBUG("CRegistry::CRegistry (CRegistry&)");
  // The predefined root, also when the other object holds a connection's root.
  const HKEY root = other.m_connection ? other.m_connection->m_hRootKey : other.m_hRootKey;
  // The copy takes the description of the key, not its handle: it starts closed and needs its own
  // Open. A connection's root handle is not copied because the other object closes it.
  SetKey(root, other.m_subKey.c_str(), other.m_machineName.c_str(), other.m_access);
}

CRegistry::~CRegistry() {
  REGLOG_DEBUG("CRegistry::~CRegistry");
  // The key goes before the connection, since it may have been opened below the connection's
  // remote root.
  Close();
  m_connection.reset();
}

// Only records where the key is; nothing is opened until Open is called. A null subkey or machine
// name becomes empty, and an empty machine name means the local store.
void CRegistry::SetKey(HKEY rootKey, const char* subKey, const char* machineName, REGSAM access) {
  // Closed while m_subKey still has the old name, which Close logs, and before the connection it
  // may depend on is dropped.
  if (m_hKey) Close();
  m_connection.reset();
  m_hRootKey = rootKey;
  m_subKey = RegistryText(subKey);
  m_machineName = RegistryText(machineName);
  m_access = access;
  // The walk of EnumKey(name, nameSize) starts again at the first value for a new key.
  m_valueCursor = 0;
}

std::string CRegistry::GetErrorText() const {
  // With a connection, m_hRootKey may be the remote handle, so the predefined root is taken from
  // the connection.
  return RegistryErrorText(m_connection ? m_connection->m_hRootKey : m_hRootKey, m_errorCode);
}

// May be called again on an open object: the old handle is closed and a named machine is connected
// to anew. With `create`, a key that cannot be opened is created instead.
BOOL CRegistry::Open(BOOL create) {
  REGLOG_DEBUG("CRegistry::Open (subkey=%s)", m_subKey.c_str());
  if (m_hKey) {
    // Opened twice: the first handle is given back.
    RegCloseKey(m_hKey);
    m_hKey = nullptr;
  }
  if (!m_machineName.empty()) {
    // A later open connects afresh, to the root first given.
    const HKEY root = m_connection ? m_connection->m_hRootKey : m_hRootKey;
    // Replacing the old connection closes its remote root. The predefined root was copied out just
    // before, since it lives in the object replaced here.
    m_connection = std::make_unique<RegistryConnect>(root, m_machineName.c_str());
    REGLOG_DEBUG("CRegistry::Open RegConnect...");
    m_connection->m_errorCode = RegConnectRegistry(m_machineName.c_str(), root, &m_connection->m_hRemoteRoot);
    if (m_connection->m_errorCode != ERROR_SUCCESS) return FALSE;
    // From here on m_hRootKey is a handle owned by m_connection; the predefined root survives only
    // in m_connection->m_hRootKey.
    m_hRootKey = m_connection->m_hRemoteRoot;
  }
  m_errorCode = RegOpenKeyEx(m_hRootKey, m_subKey.c_str(), 0, m_access, &m_hKey);
  if (m_errorCode == ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::Open Ok!!!");
    return TRUE;
  }
  m_hKey = nullptr;
  REGLOG_DEBUG("CRegistry::Open error (%s)", GetErrorText().c_str());
  if (!create) {
    REGLOG_DEBUG("CRegistry::Open RegOpenKeyEx (%s)(%s)", GetErrorText().c_str(), m_subKey.c_str());
    return FALSE;
  }
  // Tried after any failed open, not only after "not found", and its result replaces the open's
  // error code. RegCreateKey takes no access mask, so m_access plays no part in this call.
  m_errorCode = RegCreateKey(m_hRootKey, m_subKey.c_str(), &m_hKey);
  if (m_errorCode != ERROR_SUCCESS) {
    m_hKey = nullptr;
    REGLOG_DEBUG("CRegistry::Open RegCreateKey (%s)", GetErrorText().c_str());
    return FALSE;
  }
  REGLOG_DEBUG("CRegistry::Open Ok (Key created)!!!");
  return TRUE;
}

// Needs an open key; without one it fails with ERROR_INVALID_HANDLE instead of passing a null
// handle on.
BOOL CRegistry::CheckWholeStore() {
  m_errorCode = m_hKey ? RegCheckWholeStore(m_hKey) : static_cast<LONG>(ERROR_INVALID_HANDLE);
  return m_errorCode == ERROR_SUCCESS;
}

// Closing a key that is not open counts as success and leaves m_errorCode as it was.
BOOL CRegistry::Close() {
  REGLOG_DEBUG("CRegistry::Close %s", m_subKey.c_str());
  if (!m_hKey) {
    REGLOG_DEBUG("CRegistry::Close %s (not opened)", m_subKey.c_str());
    return TRUE;
  }
  // A successful close sets m_errorCode to ERROR_SUCCESS and so wipes out an earlier error. Code
  // that still needs that error reads it before closing, as CopyRegistryKey does.
  m_errorCode = RegCloseKey(m_hKey);
  if (m_errorCode != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::Close RegCloseKey %s (%s)", m_subKey.c_str(), GetErrorText().c_str());
    return FALSE;
  }
  REGLOG_DEBUG("CRegistry::Close %s Ok !!!", m_subKey.c_str());
  m_hKey = nullptr;
  return TRUE;
}

// ---------------------------------------------------------------------------
// Reading

LONG CRegistry::Query(const char* name, DWORD* type, void* data, DWORD* size) {
  // `size` works both ways: the room in `data` on entry, the stored length on return. The type may
  // be null when the caller does not ask for it.
  m_errorCode = RegQueryValueEx(m_hKey, name, nullptr, type, static_cast<BYTE*>(data), size);
  return m_errorCode;
}

// Shared by the readers of fixed-size values. `label` serves only the log, and the stored type is
// not asked for, so it is not checked here; CTypedValueRead is the reader that insists on a type.
BOOL CRegistry::QueryFixed(const char* name, const char* label, void* data, DWORD* size) {
  REGLOG_DEBUG("CRegistry::QueryValue (%s)(%s)", label, RegistryText(name));
  if (Query(name, nullptr, data, size) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::QueryValue ('%s', %s) RegQueryValueEx (%s)", RegistryText(name), label,
                 GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, char* buffer, DWORD bufferSize) {
  REGLOG_DEBUG("CRegistry::QueryValue (TCHAR *)(%s)", RegistryText(name));
  // One byte is held back for the ending 0: with a buffer of 5000, at most 4999 bytes are read and
  // buffer[4999] is the last place written. For bufferSize 0 this wraps round, but the test below
  // keeps the number from being used.
  DWORD size = bufferSize - 1;
  if (bufferSize == 0 || !buffer) {
    m_errorCode = ERROR_INVALID_PARAMETER;  // no room even for the 0 byte
  } else {
    Query(name, nullptr, buffer, &size);
  }
  if (m_errorCode != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::QueryValue ('%s', TCHAR *) RegQueryValueEx (%s)", RegistryText(name),
                 GetErrorText().c_str());
    return FALSE;
  }
  buffer[size] = '\0';
  return TRUE;
}

// The value is stored as a DWORD and only its low 8 bits are kept: a stored 511 gives 255. On
// failure `value` is left alone.
BOOL CRegistry::QueryValue(const char* name, BYTE& value) {
  REGLOG_DEBUG("CRegistry::QueryValue (BYTE)(%s)", RegistryText(name));
  DWORD v = 0;
  if (!QueryValue(name, v)) return FALSE;
  value = static_cast<BYTE>(v);
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, WORD& value) {
  REGLOG_DEBUG("CRegistry::QueryValue (WORD)(%s)", RegistryText(name));
  DWORD v = 0;
  if (!QueryValue(name, v)) return FALSE;
  // Keeps the low 16 bits: a stored 65537 gives 1.
  value = static_cast<WORD>(v);
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, int& value) {
  DWORD size = 4;
  return QueryFixed(name, "int", &value, &size);
}

BOOL CRegistry::QueryValue(const char* name, long& value) {
  // A long of the stored form is 32 bits wide.
  std::int32_t v = static_cast<std::int32_t>(value);
  DWORD size = 4;
  if (!QueryFixed(name, "long", &v, &size)) return FALSE;
  // Widened with its sign, so stored bits 0xFFFFFFFF come back as -1 also where a long has 64
  // bits.
  value = v;
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, DWORD& value) {
  DWORD size = 4;
  return QueryFixed(name, "DWORD", &value, &size);
}

BOOL CRegistry::QueryValue(const char* name, DWORD* type, BYTE* data, DWORD* size) {
  REGLOG_DEBUG("CRegistry::QueryValue (%s)", RegistryText(name));
  if (Query(name, type, data, size) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::QueryValue RegQueryValueEx ('%s') (%s)", RegistryText(name), GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, double& value) {
  DWORD size = 8;
  return QueryFixed(name, "double", &value, &size);
}

// Reads at most 3999 bytes; a longer value fails and leaves `value` unchanged. The type is not
// asked for.
BOOL CRegistry::QueryValue(const char* name, std::string& value) {
  REGLOG_DEBUG("CRegistry::QueryValue (CString)(%s)", RegistryText(name));
  char buffer[4001];
  DWORD size = 3999;
  if (Query(name, nullptr, buffer, &size) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::QueryValue ('%s', CString) RegQueryValueEx (%s)", RegistryText(name),
                 GetErrorText().c_str());
    return FALSE;
  }
  REGLOG_DEBUG("CRegistry::QueryValue (CString) - ValVar:%u", static_cast<unsigned>(size));
  // The stored text need not end in a 0 byte, so one is set; index 3999 at most, inside the 4001
  // bytes. The text is then cut at its first 0 byte, which also drops a stored terminator.
  buffer[size] = '\0';
  value.assign(buffer, std::strlen(buffer));
  return TRUE;
}

BOOL CRegistry::QueryValue(const char* name, void* data, DWORD* size) { return QueryFixed(name, "void *", data, size); }

BOOL CRegistry::QueryValue(const char* name, DWORD64& value) {
  DWORD size = 8;
  return QueryFixed(name, "DWORD64", &value, &size);
}

// ---------------------------------------------------------------------------
// Writing

LONG CRegistry::Set(const char* name, DWORD type, const void* data, DWORD size) {
  // Every SetValue form ends here, so m_errorCode holds the result of the latest write. `size` is
  // in bytes and is passed on as given.
  m_errorCode = RegSetValueEx(m_hKey, name, 0, type, static_cast<const BYTE*>(data), size);
  return m_errorCode;
}

BOOL CRegistry::SetFixed(const char* label, const char* name, DWORD type, const void* data, DWORD size) {
  if (Set(name, type, data, size) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::SetValue (%s) RegSetValueEx (%s)", label, GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::SetValue(const char* name, const char* text) {
  // The text itself is not logged: values may be secrets.
  const std::size_t length = std::strlen(RegistryText(text));
  REGLOG_DEBUG("CRegistry::SetValue (TCHAR *)(%s (%d))", RegistryText(name), static_cast<int>(length));
  // The ending 0 byte is stored too: "abc" takes 4 bytes. A null text is stored as an empty one of
  // 1 byte.
  if (Set(name, REG_SZ, RegistryText(text), static_cast<DWORD>(length + 1)) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::SetValue ('%s', TCHAR *) RegSetValueEx (%s)", RegistryText(name), GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::SetValue(const char* name, const std::string& text) {
  REGLOG_DEBUG("CRegistry::SetValue (CStrings '%s' (%d))", RegistryText(name), static_cast<int>(text.size()));
  // The size comes from the string, so 0 bytes inside it are written as well, though the text
  // readers stop at the first one.
  if (Set(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::SetValue ('%s', CString (%s)", RegistryText(name), GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

// Stored as a full REG_DWORD, the form the BYTE reader expects; the WORD form does the same.
BOOL CRegistry::SetValue(const char* name, BYTE value) {
  REGLOG_DEBUG("CRegistry::SetValue (BYTE)(%s)", RegistryText(name));
  return SetValue(name, static_cast<DWORD>(value & 0xFF));
}

BOOL CRegistry::SetValue(const char* name, WORD value) {
  REGLOG_DEBUG("CRegistry::SetValue (WORD)(%s)", RegistryText(name));
  return SetValue(name, static_cast<DWORD>(value & 0xFFFF));
}

BOOL CRegistry::SetValue(const char* name, int value) {
  REGLOG_DEBUG("CRegistry::SetValue (int)(%s %d)", RegistryText(name), value);
  return SetFixed("int", name, REG_DWORD, &value, 4);
}

BOOL CRegistry::SetValue(const char* name, long value) {
  REGLOG_DEBUG("CRegistry::SetValue (long)(%s %ld)", RegistryText(name), value);
  // Narrowed to the 32 bits of a REG_DWORD, matching the reader, so only values within that range
  // come back unchanged.
  const std::int32_t stored = static_cast<std::int32_t>(value);
  return SetFixed("long", name, REG_DWORD, &stored, 4);
}

BOOL CRegistry::SetValue(const char* name, DWORD value) {
  REGLOG_DEBUG("CRegistry::SetValue (DWORD)(%s %lu)", RegistryText(name), static_cast<unsigned long>(value));
  return SetFixed("DWORD", name, REG_DWORD, &value, 4);
}

BOOL CRegistry::SetValue(const char* name, DWORD type, const void* data, DWORD size) {
  REGLOG_DEBUG("CRegistry::SetValue (%s)", RegistryText(name));
  if (Set(name, type, data, size) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::SetValue RegSetValueEx (%s)", GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::SetValue(const char* name, double value) {
  REGLOG_DEBUG("CRegistry::SetValue (double)(%s %lf)", RegistryText(name), value);
  // The 8 bytes of the double are stored as they lie in memory, under REG_BINARY. By its type such
  // a value cannot be told from other binary data.
  if (Set(name, REG_BINARY, &value, 8) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::SetValue ('%s', double) RegSetValueEx (%s)", RegistryText(name), GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

// The common end of the raw writers, which differ only in type and in the name `entry` used for
// the log. Nothing is added to the data, so the caller's size must already count the ending 0
// bytes of a text or a list of texts.
BOOL CRegistry::SetBytes(const char* name, DWORD type, const void* data, DWORD size, const char* entry) {
  // The entry line shows the first two bytes, only those within the size.
  const auto* bytes = static_cast<const BYTE*>(data);
  REGLOG_DEBUG("CRegistry::%s (void *)(%s %lu %02X %02X ...)", entry, RegistryText(name),
               static_cast<unsigned long>(size), (bytes && size > 0) ? bytes[0] : 0u,
               (bytes && size > 1) ? bytes[1] : 0u);
  if (Set(name, type, data, size) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::SetValue ('%s', void *) RegSetValueEx (%s)", RegistryText(name), GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::SetValue(const char* name, const void* data, DWORD size) {
  return SetBytes(name, REG_BINARY, data, size, "SetValue");
}

BOOL CRegistry::SetValueExpandSZ(const char* name, const void* data, DWORD size) {
  return SetBytes(name, REG_EXPAND_SZ, data, size, "SetValueExpandSZ");
}

BOOL CRegistry::SetValueMultiSZ(const char* name, const void* data, DWORD size) {
  return SetBytes(name, REG_MULTI_SZ, data, size, "SetValueMultiSZ");
}

BOOL CRegistry::SetValue(const char* name, DWORD64 value) {
  REGLOG_DEBUG("CRegistry::SetValue (DWORD64)(%s %llu)", RegistryText(name), static_cast<unsigned long long>(value));
  return SetFixed("DWORD64", name, REG_QWORD, &value, 8);
}

// ---------------------------------------------------------------------------
// Existence, enumeration and counting

BOOL CRegistry::ExistValue(const char* name) {
  REGLOG_DEBUG("CRegistry::ExistValue (%s)", RegistryText(name));
  // With no place for type, data or size, the call only finds out whether the value can be read.
  // FALSE may also mean another error; m_errorCode tells which.
  if (Query(name, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::ExistValue RegQueryValueEx (%s)", GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

// Lists subkeys by index, unlike the form without an index, which walks values.
BOOL CRegistry::EnumKey(DWORD index, char* name, DWORD nameSize) {
  m_errorCode = RegEnumKey(m_hKey, index, name, nameSize);
  if (m_errorCode != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::EnumKey RegEnumKey Index:%lu (%s)", static_cast<unsigned long>(index),
                 GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::EnumValue(DWORD index, char* name, DWORD nameSize, DWORD* type, BYTE* data, DWORD* dataSize,
                          LONG* result) {
  // Emptied first because the log line for a failure prints the name, which the call may then not
  // have written.
  if (name && nameSize) name[0] = '\0';
  // The call may overwrite the size with the length of the name, so it gets a copy.
  DWORD size = nameSize;
  m_errorCode = RegEnumValue(m_hKey, index, name, &size, nullptr, type, data, dataSize);
  // Stored on success too, so a caller's walk code stays current even after other calls have
  // changed m_errorCode.
  if (result) *result = m_errorCode;
  if (m_errorCode != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::EnumValue RegEnumValue(%u)(%s) (%s)", static_cast<unsigned>(index), RegistryText(name),
                 GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

// Gives the name of the next value of type REG_BINARY, not of a subkey, and passes over values of
// other types. FALSE means the end or an error, such as a name that does not fit in nameSize.
BOOL CRegistry::EnumKey(char* name, DWORD nameSize) {
  for (;;) {
    DWORD size = nameSize;
    DWORD type = REG_NONE;
    m_errorCode = RegEnumValue(m_hKey, m_valueCursor, name, &size, nullptr, &type, nullptr, nullptr);
    // Moves on even after a failure, so the next call does not try the same index again. Close and
    // Open leave the position alone; SetKey puts it back to 0.
    ++m_valueCursor;
    if (m_errorCode != ERROR_SUCCESS) {
      REGLOG_DEBUG("CRegistry::EnumKey RegEnumKey (%s)", GetErrorText().c_str());
      return FALSE;
    }
    if (type == REG_BINARY) return TRUE;
  }
}

// Counts by reading one name after another until a read fails, so the cost grows with the number
// of subkeys. After a full count m_errorCode is ERROR_NO_MORE_ITEMS, not success.
DWORD CRegistry::GetSubKeyCount() {
  std::string name;
  DWORD count = 0;
  while (EnumKeyName(*this, count, name)) ++count;
  return count;
}

// Works like GetSubKeyCount, and likewise leaves the code that ended the walk in m_errorCode.
DWORD CRegistry::GetValueCount() {
  std::string name;
  DWORD count = 0;
  while (EnumValueName(*this, count, name, nullptr, nullptr, nullptr)) ++count;
  return count;
}

// Compares without regard to case; `found` gets the name as it is stored, which may be spelled
// differently from `name`.
BOOL CRegistry::FindSubKey(const char* name, std::string* found) {
  std::string sub;
  for (DWORD i = 0; EnumKeyName(*this, i, sub); ++i) {
    if (strcasecmp(sub.c_str(), RegistryText(name)) == 0) {
      if (found) *found = sub;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CRegistry::ValueContains(const char* name, const char* text) {
  char buffer[5000];
  if (!QueryValue(name, buffer, sizeof buffer)) return FALSE;
  const std::size_t length = std::strlen(RegistryText(text));
  for (const char* p = buffer;; ++p) {
    // Compares at each position without regard to case. The test comes before the end check, so an
    // empty or null text matches even an empty value.
    if (strncasecmp(p, RegistryText(text), length) == 0) return TRUE;
    if (!*p) return FALSE;
  }
}

// ---------------------------------------------------------------------------
// Copying, renaming and deleting

BOOL CRegistry::CopyKey(const char* destination, const char* source) {
  REGLOG_DEBUG("CRegistry::CopyKey this=%s src=%s dst=%s", m_subKey.c_str(), RegistryText(source),
               RegistryText(destination));
  return CopyKeyTree(destination, *this, source);
}

// Copies `source` below sourceParent to `destination` below this key, calling itself for each
// subkey. Existing values of the same name are overwritten and others stay, since nothing is
// deleted first. Empty names stand for the two keys themselves.
BOOL CRegistry::CopyKeyTree(const char* destination, CRegistry& sourceParent, const char* source) {
  CRegistry src(sourceParent.m_hKey, source, nullptr, KEY_READ);
  CRegistry dst(m_hKey, destination, nullptr, KEY_ALL_ACCESS);
  if (!src.Open(FALSE)) return FALSE;
  // The destination key, its values and its tree are written as one.
  WriteTransaction tx(m_hKey);
  // The source was opened before this point, so a missing source never starts a transaction or
  // creates a destination key.
  if (tx.Started() != ERROR_SUCCESS) {
    m_errorCode = tx.Started();
    return FALSE;
  }
  // Leaving here without End makes the destructor of `tx` roll back.
  if (!dst.Open(TRUE)) {
    m_errorCode = dst.GetErrorCode();
    return FALSE;
  }
  bool ok = dst.CopyValues(src) != FALSE;
  std::string name;
  // With `ok` still true the loop can end only because an enumeration failed, so the code left in
  // `src` tells the normal end from an error. Each level opens a transaction inside the one of the
  // level above.
  for (DWORD i = 0; ok && EnumKeyName(src, i, name); ++i)
    ok = dst.CopyKeyTree(name.c_str(), src, name.c_str()) != FALSE;
  REGLOG_TRACE("EnumKey: %d", static_cast<int>(src.GetErrorCode()));
  if (ok && src.GetErrorCode() != ERROR_NO_MORE_ITEMS) ok = false;  // the walk stopped short
  // A writing error in the destination is preferred to the source's code. Chosen before the two
  // Close calls, which overwrite both codes.
  m_errorCode = ok ? static_cast<LONG>(ERROR_SUCCESS)
                   : (dst.GetErrorCode() != ERROR_SUCCESS ? dst.GetErrorCode() : src.GetErrorCode());
  src.Close();
  dst.Close();
  const LONG end = tx.End(ok);
  // A refused commit turns success into failure. If the copy had already failed, its own error is
  // kept, not the result of the rollback.
  if (ok && end != ERROR_SUCCESS) {
    m_errorCode = end;
    ok = false;
  }
  return ok ? TRUE : FALSE;
}

// Copies the content of `source`, values first and then subkeys, into this already open key. The
// whole copy is one transaction, around those that CopyKeyTree begins for each subkey.
BOOL CRegistry::CopySubKeys(CRegistry& source) {
  WriteTransaction tx(m_hKey);
  if (tx.Started() != ERROR_SUCCESS) {
    m_errorCode = tx.Started();
    return FALSE;
  }
  bool ok = CopyValues(source) != FALSE;
  std::string name;
  for (DWORD i = 0; ok && EnumKeyName(source, i, name); ++i)
    ok = CopyKeyTree(name.c_str(), source, name.c_str()) != FALSE;
  REGLOG_TRACE("!error: CopySubKeys EnumKey: %d", static_cast<int>(source.GetErrorCode()));
  if (ok && source.GetErrorCode() != ERROR_NO_MORE_ITEMS) {
    m_errorCode = source.GetErrorCode();
    ok = false;
  }
  const LONG end = tx.End(ok);
  if (ok && end != ERROR_SUCCESS) {
    m_errorCode = end;
    ok = false;
  }
  return ok ? TRUE : FALSE;
}

// Needs both keys open. It begins no transaction itself; its callers here do, so that values
// written before a failure are undone.
BOOL CRegistry::CopyValues(CRegistry& source) {
  bool ok = true;
  LONG walk = ERROR_SUCCESS;
  for (DWORD i = 0;; ++i) {
    std::string name;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // First gets name, type and size, then the data is read by name into a buffer of just that
    // size. `walk` keeps the reason the loop ended, apart from m_errorCode.
    if (!EnumValueName(source, i, name, &type, &size, &walk)) break;
    std::vector<BYTE> data(size);
    REGLOG_TRACE("Value=%s dwType=%d dwSizeofDatas=%d", name.c_str(), static_cast<int>(type), static_cast<int>(size));
    DWORD read = size;
    if (!source.QueryValue(name.c_str(), &type, data.data(), &read)) {
      // The failure happened in the other object, so its code is brought over here, where callers
      // look for it. A failed SetValue has already set this object's own code.
      m_errorCode = source.GetErrorCode();
      ok = false;
      break;
    }
    if (!SetValue(name.c_str(), type, data.data(), read)) {
      REGLOG_TRACE("CopyValues SetValue(%s): %s", name.c_str(), GetErrorText().c_str());
      ok = false;
      break;
    }
  }
  REGLOG_TRACE("LastError=%d", static_cast<int>(walk));
  if (ok && walk != ERROR_NO_MORE_ITEMS) {
    m_errorCode = walk;  // the walk stopped short
    ok = false;
  }
  return ok ? TRUE : FALSE;
}

BOOL CRegistry::RenameKey(const char* oldName, const char* newName) {
  REGLOG_DEBUG("CRegistry::RenameKey this=%s old=%s new=%s", m_subKey.c_str(), RegistryText(oldName),
               RegistryText(newName));
  // The old key is deleted only after the copy has been committed, so a failed copy leaves it in
  // place. The deletion is a transaction of its own; if it fails, both keys exist.
  return (CopyKey(newName, oldName) && DeleteKeyAndSubKeys(oldName)) ? TRUE : FALSE;
}

BOOL CRegistry::DeleteValue(const char* name) {
  REGLOG_DEBUG("CRegistry::DeleteValue (LPCTSTR)(%s)", RegistryText(name));
  m_errorCode = RegDeleteValue(m_hKey, name);
  if (m_errorCode != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::DeleteValue RegDeleteValue (%s)", GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::DeleteKey(const char* subKey) {
  REGLOG_DEBUG("CRegistry::DeleteKey(LPCTSTR)(%s)", RegistryText(subKey));
  // Relative to the open key. A null name becomes an empty one.
  m_errorCode = RegDeleteKey(m_hKey, RegistryText(subKey));
  if (m_errorCode != ERROR_SUCCESS) {
    REGLOG_DEBUG("CRegistry::DeleteKey RegDeleteKey (%s)", GetErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CRegistry::DeleteAllValues() {
  REGLOG_DEBUG("CRegistry::DeleteAllValues");
  // The number is fixed beforehand, so a value that cannot be deleted does not keep the loop
  // running for ever.
  const DWORD count = GetValueCount();
  for (DWORD i = 0; i < count; ++i) {
    std::string name;
    // Index 0 each time: once a value is gone the next one takes its place, and a rising index
    // would skip every second value.
    if (EnumValueName(*this, 0, name, nullptr, nullptr, nullptr)) DeleteValue(name.c_str());
  }
  return TRUE;
}

BOOL CRegistry::DeleteSubKeys() {
  REGLOG_DEBUG("CRegistry::DeleteSubKeys");
  // As in DeleteAllValues, the count limits the loop and index 0 is taken on each round.
  const DWORD count = GetSubKeyCount();
  for (DWORD i = 0; i < count; ++i) {
    std::string name;
    if (!EnumKeyName(*this, 0, name)) continue;
    CRegistry sub(m_hKey, name.c_str(), nullptr, KEY_ALL_ACCESS);
    // Goes down first, so a subkey is emptied of its own subkeys before it is deleted. Its handle
    // is closed before DeleteKey.
    if (sub.Open(FALSE)) sub.DeleteSubKeys();
    sub.Close();
    DeleteKey(name.c_str());
  }
  return TRUE;
}

// Deletes a subkey with everything below it. The result rests on the last DeleteKey and the
// commit, since the two emptying steps report TRUE in any case.
BOOL CRegistry::DeleteKeyAndSubKeys(const char* subKey) {
  REGLOG_DEBUG("CRegistry::DeleteKeyAndSubKeys(LPCTSTR)(%s)", RegistryText(subKey));
  CRegistry key(m_hKey, subKey, nullptr, KEY_ALL_ACCESS);
  if (!key.Open(FALSE)) {
    // This code goes to the thread's last error, while later failures are left in m_errorCode.
    SetLastError(static_cast<DWORD>(key.GetErrorCode()));
    return FALSE;
  }
  // The tree goes as a whole, or stays whole.
  WriteTransaction tx(m_hKey);
  if (tx.Started() != ERROR_SUCCESS) {
    m_errorCode = tx.Started();
    return FALSE;
  }
  key.DeleteAllValues();
  key.DeleteSubKeys();
  // The handle is given back before the key it refers to is deleted.
  key.Close();
  bool ok = DeleteKey(subKey) != FALSE;
  const LONG end = tx.End(ok);
  if (ok && end != ERROR_SUCCESS) {
    m_errorCode = end;
    ok = false;
  }
  if (!ok) return FALSE;
  REGLOG_DEBUG("CRegistry::DeleteKeyAndSubKeys(LPCTSTR)(%s) ok!!!", RegistryText(subKey));
  return TRUE;
}

std::unique_ptr<CRegistry> CRegistry::OpenSubKey(const char* name) {
  auto sub = std::make_unique<CRegistry>(m_hKey, name, nullptr, KEY_ALL_ACCESS);
  // The result of Open is not returned: the pointer is never null, and the caller has to ask the
  // object whether the key was opened. The parent must be open, since its handle serves as the
  // root.
  sub->Open(TRUE);
  return sub;
}

// Keeps a list in one text value, its items joined by `separator`. Removing from a value that
// cannot be read, or an item that is not there, counts as done and writes nothing.
BOOL CRegistry::UpdateListValue(BOOL remove, const char* name, const char* item, const char* separator) {
  char buffer[5000];
  if (!QueryValue(name, buffer, sizeof buffer)) {
    if (remove) return TRUE;
    return SetValue(name, item);
  }
  std::string text = buffer;
  const std::string wanted = RegistryText(item);
  const std::string sep = RegistryText(separator);
  if (!remove) {
    if (text.find(wanted) != std::string::npos) return TRUE;
    text += sep;
    text += wanted;
    if (text.size() > sizeof buffer - 1) text.resize(sizeof buffer - 1);
    return SetValue(name, text.c_str());
  }
  // Removing takes out a whole item, never a piece of a longer one.
  if (wanted.empty()) return TRUE;
  std::vector<std::string> items;
  // Without a separator the whole value is a single item, so it is removed only when it equals the
  // item. The search loop below needs a separator with a length to move forward.
  if (sep.empty()) {
    items.push_back(text);
  } else {
    // Cuts at each separator and keeps empty items: "a;b;c" gives a, b and c, and "a;;c" gives a,
    // an empty item and c.
    for (std::size_t pos = 0;;) {
      const std::size_t cut = text.find(sep, pos);
      items.push_back(text.substr(pos, cut == std::string::npos ? std::string::npos : cut - pos));
      if (cut == std::string::npos) break;
      pos = cut + sep.size();
    }
  }
  std::size_t found = 0;
  while (found < items.size() && items[found] != wanted) ++found;
  if (found == items.size()) return TRUE;
  // Only the first equal item goes, with case counting: taking b from "a;b;c;b" leaves "a;c;b".
  // Joining anew leaves no separator behind at the ends.
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(found));
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) joined += sep;
    joined += items[i];
  }
  return SetValue(name, joined.c_str());
}

// ---------------------------------------------------------------------------
// Free functions

BOOL RegistryKeyExists(HKEY root, const char* subKey) {
  // Asks for reading only: a key of a store the user may only read exists.
  CRegistry key(root, subKey, nullptr, KEY_READ);
  const BOOL exists = key.Open(FALSE);
  key.Close();
  return exists;
}

BOOL CopyRegistryKey(HKEY destinationRoot, const char* destinationSubKey, HKEY sourceRoot, const char* sourceSubKey) {
  // Reports through the thread's last error, since the CRegistry objects holding the codes are
  // gone when the caller looks.
  const auto failed = [](LONG code) {
    SetLastError(static_cast<DWORD>(code));
    return FALSE;
  };
  CRegistry source(sourceRoot, sourceSubKey, nullptr, KEY_READ);
  if (!source.Open(FALSE)) return failed(source.GetErrorCode());
  // The destination key is created in the same transaction as its tree.
  WriteTransaction tx(destinationRoot);
  if (tx.Started() != ERROR_SUCCESS) return failed(tx.Started());
  CRegistry destination(destinationRoot, destinationSubKey, nullptr, KEY_ALL_ACCESS);
  // Both keys are already open, so the empty names make CopyKeyTree copy from key to key. Its own
  // transactions run inside this one.
  const bool ok = destination.Open(TRUE) && destination.CopyKeyTree("", source, "");
  // Saved before Close, which sets the destination's code to its own result.
  const LONG reason = destination.GetErrorCode();
  destination.Close();
  // The destination is closed first, then the transaction ends, committing only when key and tree
  // were both written.
  const LONG end = tx.End(ok);
  if (!ok) return failed(reason);
  // A commit refused (the store, or a rollback asked for inside) is a failure.
  return end == ERROR_SUCCESS ? TRUE : failed(end);
}

BOOL DeleteRegistryKey(HKEY root, const char* path) {
  const std::string full = RegistryText(path);
  // Splits at the last backslash: in "SOFTWARE\A\B" the parent is "SOFTWARE\A" and the key to
  // delete is B. A path without a backslash is refused, so a key directly below the root cannot be
  // deleted this way.
  const std::size_t cut = full.rfind('\\');
  if (cut == std::string::npos) return FALSE;
  CRegistry parent(root, full.substr(0, cut).c_str(), nullptr, KEY_ALL_ACCESS);
  if (!parent.Open(TRUE)) return FALSE;
  return parent.DeleteKeyAndSubKeys(full.substr(cut + 1).c_str());
}

BOOL RegistryValueContains(HKEY root, const char* subKey, const char* name, const char* text) {
  CRegistry key(root, subKey, nullptr, KEY_READ);
  if (!key.Open(FALSE)) return FALSE;
  return key.ValueContains(name, text);
}

BOOL UpdateRegistryListValue(HKEY root, const char* subKey, BOOL remove, const char* name, const char* item,
                             const char* separator) {
  CRegistry key(root, subKey, nullptr, KEY_ALL_ACCESS);
  // The key has to exist: it is not created for adding, and a missing one gives FALSE even when
  // removing.
  if (!key.Open(FALSE)) return FALSE;
  return key.UpdateListValue(remove, name, item, separator);
}

namespace {

struct RootName {
  HKEY key;
  const char* name;
};

// Serves both directions of lookup. Only these full names are known, so a short form such as HKLM
// gives nullptr from GetRootKeyFromName.
const RootName kRootNames[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
};

std::string UninstallPath(const char* entryKey) { return StrFormat("%s\\%s", kUninstallKey, RegistryText(entryKey)); }

HKEY UninstallRoot(BOOL allUsers) { return allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// FALSE when the entry's "DisplayName" cannot be read or differs.
BOOL HasDisplayName(CRegistry& key, const char* expected) {
  // A null name means the caller wants no check. Otherwise the text must be equal with case
  // counting, which keeps an entry of the same key but another program from being read or deleted.
  if (!expected) return TRUE;
  std::string displayName;
  return key.QueryValue("DisplayName", displayName) && displayName == expected;
}

}  // namespace

HKEY GetRootKeyFromName(const char* name) {
  for (const RootName& r : kRootNames)
    if (strcasecmp(RegistryText(name), r.name) == 0) return r.key;
  return nullptr;
}

const char* GetRootKeyName(HKEY root) {
  for (const RootName& r : kRootNames)
    if (r.key == root) return r.name;
  return "Unknown HKEYRoot";
}

// With a null `entry` this only tells whether the entry exists and bears the expected name.
BOOL ReadUninstallEntry(BOOL allUsers, UninstallEntry* entry, const char* entryKey, const char* expectedDisplayName) {
  CRegistry key(UninstallRoot(allUsers), UninstallPath(entryKey).c_str(), nullptr, KEY_READ);
  if (!key.Open(FALSE)) return FALSE;
  if (!HasDisplayName(key, expectedDisplayName)) return FALSE;
  if (entry) {
    // The results of these reads are not looked at: a missing text value leaves its field as the
    // caller set it, so a fresh entry should be passed in.
    key.QueryValue("DisplayName", entry->DisplayName);
    key.QueryValue("UninstallString", entry->UninstallString);
    key.QueryValue("DisplayIcon", entry->DisplayIcon);
    key.QueryValue("DisplayVersion", entry->DisplayVersion);
    key.QueryValue("InstallLocation", entry->InstallLocation);
    key.QueryValue("QuietUninstallString", entry->QuietUninstallString);
    key.QueryValue("Publisher", entry->Publisher);
    key.QueryValue("URLInfoAbout", entry->URLInfoAbout);
    key.QueryValue("URLUpdateInfo", entry->URLUpdateInfo);
    key.QueryValue("EstimatedSize", entry->EstimatedSize);
  }
  key.Close();
  return TRUE;
}

BOOL WriteUninstallEntry(BOOL allUsers, const char* entryKey, const char* displayName, const char* uninstallCommand,
                         const UninstallEntry& entry) {
  CRegistry key(UninstallRoot(allUsers), UninstallPath(entryKey).c_str(), nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE)) return FALSE;
  // These two values are required and end the work when they cannot be written. The optional ones
  // below are written without looking at the result.
  if (!key.SetValue("DisplayName", RegistryText(displayName)) ||
      !key.SetValue("UninstallString", RegistryText(uninstallCommand)))
    return FALSE;
  const std::pair<const char*, const std::string*> optional[] = {
      {"DisplayIcon", &entry.DisplayIcon},
      {"DisplayVersion", &entry.DisplayVersion},
      {"InstallLocation", &entry.InstallLocation},
      {"QuietUninstallString", &entry.QuietUninstallString},
      {"Publisher", &entry.Publisher},
      {"URLInfoAbout", &entry.URLInfoAbout},
      {"URLUpdateInfo", &entry.URLUpdateInfo},
  };
  for (const auto& [name, text] : optional)
    if (!text->empty()) key.SetValue(name, text->c_str());
  // An empty text or a size of 0 means "not given": nothing is written, and a value already stored
  // under that name stays.
  if (entry.EstimatedSize != 0) key.SetValue("EstimatedSize", entry.EstimatedSize);
  return TRUE;
}

BOOL DeleteUninstallEntry(BOOL allUsers, const char* entryKey, const char* expectedDisplayName) {
  // Opened without create: a missing entry is not made only to be deleted.
  CRegistry key(UninstallRoot(allUsers), UninstallPath(entryKey).c_str(), nullptr, KEY_ALL_ACCESS);
  if (!key.Open(FALSE)) return FALSE;
  if (!HasDisplayName(key, expectedDisplayName)) return FALSE;
  key.Close();
  // The deletion has to start from the parent, so the entry's own handle, needed only to check the
  // name, is closed first.
  CRegistry list(UninstallRoot(allUsers), kUninstallKey, nullptr, KEY_ALL_ACCESS);
  if (!list.Open(TRUE)) return FALSE;
  return list.DeleteKeyAndSubKeys(entryKey);
}

// Drops the logger and fetches one anew under the same name. s_logger is replaced right away,
// since it would otherwise go on pointing to the removed one.
void ResetRegistryLogger() {
  g_LogFactory.RemoveLogger(kLoggerName);
  s_logger.store(g_LogFactory.GetLogger(kLoggerName), std::memory_order_release);
}

// ---------------------------------------------------------------------------
// CTypedValueRead

namespace {
// A value of another type than its reader's.
constexpr UINT kLabelValueOfAnotherType = 1127;
}  // namespace

// `size` is the room including an ending 0 byte and must be at least 1. The buffer starts out all
// zeros and one byte less is read, so the text always ends within it.
bool CTypedValueRead::Text(const char* name, std::string& value, DWORD size) {
  std::string buffer(size, '\0');
  DWORD read = size - 1;
  if (!Read(name, REG_SZ, reinterpret_cast<BYTE*>(buffer.data()), &read)) return false;
  value = buffer.c_str();
  return true;
}

bool CTypedValueRead::Number(const char* name, DWORD& value) {
  DWORD number = 0;
  DWORD read = sizeof number;
  if (!Read(name, REG_DWORD, reinterpret_cast<BYTE*>(&number), &read)) return false;
  // Assigned only after a successful read of the right type, so a default put in `value` by the
  // caller survives a failure.
  value = number;
  return true;
}

// Describes the latest Read, whose found and expected types are kept in the members; call it
// before the next value is read.
std::string CTypedValueRead::WrongTypeText(const char* name) const {
  return label_text::LabelWithValues(kLabelValueOfAnotherType,
                                     {name, RegistryTypeName(m_typeFound), RegistryTypeName(m_typeExpected)});
}

// Tells a value of the wrong type from one that cannot be read. A long REG_SZ read as a number
// fails with ERROR_MORE_DATA, yet its type is known and m_wrongType becomes true; for a missing
// value it stays false.
bool CTypedValueRead::Read(const char* name, DWORD expected, BYTE* data, DWORD* size) {
  DWORD type = REG_NONE;
  const bool read = m_key.QueryValue(name, &type, data, size) != FALSE;
  // A value too large for its reader has its type told as well.
  m_wrongType = (read || m_key.GetErrorCode() == ERROR_MORE_DATA) && type != expected;
  m_typeFound = type;
  m_typeExpected = expected;
  // The data may already be filled when the type turns out wrong, which is why Text and Number
  // read into their own variables first.
  return read && !m_wrongType;
}
