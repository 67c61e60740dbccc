// CRegistry: one registry key, opened or created, with typed reads and
// writes, enumeration, tree copy, rename and deletion, and a log line for
// every call on the logger "net.trevalo.common.registry" (calls at DEBUG,
// walks at TRACE). Beside it, free functions that work on a key given by
// root and path, and the entries of the "Uninstall" list.
//
// Results are TRUE/FALSE; the registry's own result of the last call stays
// in the object (GetErrorCode, GetErrorText). CRegistry's own reads never
// check the stored value's type: any value whose data fits is copied as it
// is, and a reading overload leaves its variable untouched when the value
// is missing. Settings and the fleet map are read through CTypedValueRead,
// which takes a value only of the type its reader expects.
//
// A tree copy (CopyKey, CopyKeyTree, CopySubKeys, CopyRegistryKey) and a
// tree deletion (DeleteKeyAndSubKeys) are one transaction of the store: a
// crash leaves the whole tree or nothing, and a failed write fails the copy
// and undoes it.
//
// UINT and DWORD are one type here, so the DWORD overloads serve both.
#pragma once

#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/wintypes.h"

using DWORD64 = ULONGLONG;

// The text of a registry call's error `code` on the store of the root
// `root`: the system's text, and for 5 (access denied) on a store refused
// for a link or folder on its path, the sentence that names it
// (RegistryRefusalText).
std::string RegistryErrorText(HKEY root, LONG code);
// "The registry store is not used: another user could have placed or
// changed <path>." when the store of `root` was refused for the link or
// folder <path> on its way; empty when it was not.
std::string RegistryRefusalText(HKEY root);

// The name of a stored value's type ("REG_SZ", "REG_DWORD", ...), as
// harbix-reg writes it; "REG_0x<hex>" for a type that has no name.
std::string RegistryTypeName(DWORD type);

// The connection of an object to a computer's registry.
class RegistryConnect {
 public:
  RegistryConnect(HKEY rootKey, const char* machineName);
  ~RegistryConnect();
  RegistryConnect(const RegistryConnect&) = delete;
  RegistryConnect& operator=(const RegistryConnect&) = delete;

  std::string GetErrorText() const;

  HKEY m_hRootKey;               // the predefined root to connect to
  HKEY m_hRemoteRoot = nullptr;  // set once connected
  std::string m_machineName;
  LONG m_errorCode = ERROR_SUCCESS;
};

// The record of an "Uninstall" list entry; fields named after its values.
struct UninstallEntry {
  std::string DisplayName;
  std::string UninstallString;
  std::string DisplayIcon;
  std::string DisplayVersion;
  std::string InstallLocation;
  std::string QuietUninstallString;
  std::string Publisher;
  std::string URLInfoAbout;
  std::string URLUpdateInfo;
  DWORD64 EstimatedSize = 0;
};

class CRegistry {
 public:
  // Not opened yet; a null sub-key or machine name is taken as empty.
  CRegistry(HKEY rootKey, const char* subKey, const char* machineName = nullptr, REGSAM access = KEY_ALL_ACCESS);
  // A closed object on the same key.
  CRegistry(const CRegistry& other);
  CRegistry& operator=(const CRegistry&) = delete;
  ~CRegistry();

  // Closes the object and points it at another key.
  void SetKey(HKEY rootKey, const char* subKey, const char* machineName, REGSAM access);
  // Opens the key; when it is missing and `create` is set, creates it.
  BOOL Open(BOOL create);
  BOOL Close();
  BOOL IsOpen() const { return m_hKey != nullptr; }
  HKEY GetKey() const { return m_hKey; }
  const std::string& GetSubKey() const { return m_subKey; }

  LONG GetErrorCode() const { return m_errorCode; }
  std::string GetErrorText() const;
  // Checks the structure of the whole store that holds the open key
  // (RegCheckWholeStore), before a read that takes a whole tree.
  BOOL CheckWholeStore();

  // Reading. The text buffer receives at most size - 1 bytes and a 0 byte;
  // the std::string form reads at most 3999 bytes (error 234 beyond).
  BOOL QueryValue(const char* name, char* buffer, DWORD bufferSize);
  BOOL QueryValue(const char* name, BYTE& value);
  BOOL QueryValue(const char* name, WORD& value);
  BOOL QueryValue(const char* name, int& value);
  BOOL QueryValue(const char* name, long& value);
  BOOL QueryValue(const char* name, DWORD& value);
  BOOL QueryValue(const char* name, DWORD* type, BYTE* data, DWORD* size);
  BOOL QueryValue(const char* name, double& value);
  BOOL QueryValue(const char* name, std::string& value);
  BOOL QueryValue(const char* name, void* data, DWORD* size);
  BOOL QueryValue(const char* name, DWORD64& value);

  // Writing. Texts are REG_SZ with their 0 byte, the integers REG_DWORD
  // (BYTE and WORD too), DWORD64 REG_QWORD, double and raw bytes REG_BINARY.
  BOOL SetValue(const char* name, const char* text);
  BOOL SetValue(const char* name, const std::string& text);
  BOOL SetValue(const char* name, BYTE value);
  BOOL SetValue(const char* name, WORD value);
  BOOL SetValue(const char* name, int value);
  BOOL SetValue(const char* name, long value);
  BOOL SetValue(const char* name, DWORD value);
  BOOL SetValue(const char* name, DWORD type, const void* data, DWORD size);
  BOOL SetValue(const char* name, double value);
  BOOL SetValue(const char* name, const void* data, DWORD size);
  BOOL SetValue(const char* name, DWORD64 value);
  // The bytes as given (the caller includes the closing 0 bytes).
  BOOL SetValueExpandSZ(const char* name, const void* data, DWORD size);
  BOOL SetValueMultiSZ(const char* name, const void* data, DWORD size);

  BOOL ExistValue(const char* name);
  // The name of sub-key `index`; FALSE at the end (error 259) or on failure.
  BOOL EnumKey(DWORD index, char* name, DWORD nameSize);
  // Type, data, dataSize and result may each be null.
  BOOL EnumValue(DWORD index, char* name, DWORD nameSize, DWORD* type, BYTE* data, DWORD* dataSize, LONG* result);
  // The cursor form: the name of the next REG_BINARY value.
  BOOL EnumKey(char* name, DWORD nameSize);
  DWORD GetSubKeyCount();
  DWORD GetValueCount();
  // Case-insensitive search among the sub-keys; `found` gets the stored spelling.
  BOOL FindSubKey(const char* name, std::string* found);
  // Whether the text value holds `text`, compared without regard to case.
  BOOL ValueContains(const char* name, const char* text);

  // Copying, renaming and deleting (the object is open).
  BOOL CopyKey(const char* destination, const char* source);
  BOOL CopyKeyTree(const char* destination, CRegistry& sourceParent, const char* source);
  BOOL CopySubKeys(CRegistry& source);
  BOOL CopyValues(CRegistry& source);
  // Copies, then deletes the old key only after the whole copy succeeded.
  BOOL RenameKey(const char* oldName, const char* newName);
  BOOL DeleteValue(const char* name);
  // A direct sub-key without sub-keys of its own.
  BOOL DeleteKey(const char* subKey);
  BOOL DeleteAllValues();
  BOOL DeleteSubKeys();
  BOOL DeleteKeyAndSubKeys(const char* subKey);
  // A new object on that sub-key, opened with create (KEY_ALL_ACCESS).
  std::unique_ptr<CRegistry> OpenSubKey(const char* name);
  // Adds `item` to, or removes it from, a text value holding items joined
  // by `separator`. Adding writes nothing when the text holds `item`
  // anywhere; removing takes out the first item equal to `item`.
  BOOL UpdateListValue(BOOL remove, const char* name, const char* item, const char* separator);

 private:
  LONG Query(const char* name, DWORD* type, void* data, DWORD* size);
  LONG Set(const char* name, DWORD type, const void* data, DWORD size);
  // A read or write of a fixed size; `label` names the type in the log lines.
  BOOL QueryFixed(const char* name, const char* label, void* data, DWORD* size);
  BOOL SetFixed(const char* label, const char* name, DWORD type, const void* data, DWORD size);
  BOOL SetBytes(const char* name, DWORD type, const void* data, DWORD size, const char* entry);

  HKEY m_hRootKey = nullptr;
  HKEY m_hKey = nullptr;
  std::string m_subKey;
  REGSAM m_access = KEY_ALL_ACCESS;
  LONG m_errorCode = ERROR_SUCCESS;
  std::unique_ptr<RegistryConnect> m_connection;
  std::string m_machineName;
  DWORD m_valueCursor = 0;
};

// The one typed read of stored values: each value is read with the type its
// reader expects (texts REG_SZ, numbers REG_DWORD), type and data in one
// query. A value of another type is never taken: its bytes would make
// another number ("22" as text read as 12850) or a text of control bytes.
// A read that fails leaves its variable as it was; the key's error code
// says why, or WrongType() that the value is there, of another type.
class CTypedValueRead {
 public:
  // The most the texts hold (the store's text reads).
  static constexpr DWORD kTextSize = 4000;

  explicit CTypedValueRead(CRegistry& key) : m_key(key) {}

  // A REG_SZ of at most `size` - 1 bytes, up to its first 0 byte.
  bool Text(const char* name, std::string& value, DWORD size = kTextSize);
  // A REG_DWORD.
  bool Number(const char* name, DWORD& value);
  // After a failed read: the value is there, of another type.
  bool WrongType() const { return m_wrongType; }
  // "its value '<name>' is of the type <found> where <expected> is
  // expected", in the interface language.
  std::string WrongTypeText(const char* name) const;

 private:
  bool Read(const char* name, DWORD expected, BYTE* data, DWORD* size);

  CRegistry& m_key;
  bool m_wrongType = false;
  DWORD m_typeFound = REG_NONE;
  DWORD m_typeExpected = REG_NONE;
};

BOOL RegistryKeyExists(HKEY root, const char* subKey);
// Copies the tree of a key into another (made when missing); on failure the
// thread's last error says why.
BOOL CopyRegistryKey(HKEY destinationRoot, const char* destinationSubKey, HKEY sourceRoot, const char* sourceSubKey);
BOOL DeleteRegistryKey(HKEY root, const char* path);
BOOL RegistryValueContains(HKEY root, const char* subKey, const char* name, const char* text);
BOOL UpdateRegistryListValue(HKEY root, const char* subKey, BOOL remove, const char* name, const char* item,
                             const char* separator);
// "HKEY_CURRENT_USER" and the three other root names, any case; else null.
HKEY GetRootKeyFromName(const char* name);
// The reverse; "Unknown HKEYRoot" for any other handle.
const char* GetRootKeyName(HKEY root);

BOOL ReadUninstallEntry(BOOL allUsers, UninstallEntry* entry, const char* entryKey, const char* expectedDisplayName);
BOOL WriteUninstallEntry(BOOL allUsers, const char* entryKey, const char* displayName, const char* uninstallCommand,
                         const UninstallEntry& entry);
BOOL DeleteUninstallEntry(BOOL allUsers, const char* entryKey, const char* expectedDisplayName);

// Takes the registry logger out of the log factory and asks for it anew.
void ResetRegistryLogger();
