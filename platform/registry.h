// The registry: Win32-shaped calls over a persistent key store.
//
// Each predefined root key is one SQLite database:
//   HKEY_CURRENT_USER, HKEY_CLASSES_ROOT  ${XDG_CONFIG_HOME:-~/.config}/harbix/registry/
//   HKEY_LOCAL_MACHINE, HKEY_USERS        /var/lib/harbix/registry/
// and HARBIX_REGISTRY_DIR, when set, puts all of them into that one folder.
// The user stores are private (folder 0700, file 0600); the machine stores
// are readable by every user and writable by their owner only, so a user
// without the right reads them and gets ERROR_ACCESS_DENIED (5) on writes.
//
// Secret values of the machine stores: the values that RegMarkSecretValues
// names (the settings catalogue marks database and proxy passwords) keep
// their data in a second file beside the machine store,
// "<root>.secrets.db", readable by its owner only (0600). The value itself
// (name, type, place among the key's values) stays in the machine store, so
// every user still lists it, but reading its data as another user fails
// with 5. A value once secret stays secret when it is written again.
//
// Key and value names are compared without regard to case and kept as first
// written. Sub-keys enumerate in case-insensitive name order, values in the
// order they were created. A name is at most 255 characters for a key (each
// part of a path) and 16,383 for a value, counted as the system counts them
// (UTF-16 units); a longer one is refused with 87 when the key or value
// would be created. A value is its raw bytes plus a type number; the reads
// never check the type. Every write is one transaction, and every call
// sees what other threads and processes have committed before it. A reader
// never waits for a writer of another process (write-ahead journal); a
// writer waits for another writer at most 15 seconds, then fails with
// ERROR_BUSY (170). The calls are thread-safe and usable during static
// initialisation: a store is opened at its first use.
//
// Results are the Win32 error numbers of platform/winerror.h: 0 success,
// 2 key or value missing, 5 access denied, 6 invalid handle, 87 invalid
// parameter, 234 buffer too small (the size needed is returned), 259 end of
// an enumeration, 1015 the store file is damaged, 1018 the key was deleted
// while open. A key that still has sub-keys cannot be deleted (5). Every
// write to a store known damaged fails with 1015: its file was cut short,
// its header names a version or format SQLite never writes, the check of
// its whole structure that every write makes first found damage
// (RegCheckWholeStore), or a call of this process met damage in it. A sub-key path (the calls'
// `lpSubKey`) is relative to its key: one that starts with a backslash is
// refused with ERROR_BAD_PATHNAME (161), as the system refuses it.
//
// Text is UTF-8; name buffer sizes are counted in bytes, including the
// closing 0 byte.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winerror.h"
#include "platform/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// The predefined roots (the system's numbers).
#define HKEY_CLASSES_ROOT ((HKEY)(std::uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(std::uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(std::uintptr_t)0x80000002u)
#define HKEY_USERS ((HKEY)(std::uintptr_t)0x80000003u)

// Value types.
enum : DWORD {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_DWORD_LITTLE_ENDIAN = 4,
  REG_DWORD_BIG_ENDIAN = 5,
  REG_LINK = 6,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
  REG_QWORD_LITTLE_ENDIAN = 11,
};

// Access rights. Writes (values, sub-keys) need KEY_SET_VALUE or
// KEY_CREATE_SUB_KEY on the handle; asking for either on a store the user
// may not write fails with 5 when the key is opened.
enum : REGSAM {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_NOTIFY = 0x0010,
  KEY_CREATE_LINK = 0x0020,
  KEY_WOW64_64KEY = 0x0100,
  KEY_WOW64_32KEY = 0x0200,
  KEY_READ = 0x20019,
  KEY_EXECUTE = 0x20019,
  KEY_WRITE = 0x20006,
  KEY_ALL_ACCESS = 0xF003F,
  MAXIMUM_ALLOWED = 0x02000000,
};

// RegCreateKeyEx options and dispositions.
enum : DWORD {
  REG_OPTION_NON_VOLATILE = 0,
  REG_OPTION_VOLATILE = 1,
  REG_CREATED_NEW_KEY = 1,
  REG_OPENED_EXISTING_KEY = 2,
};

// Opens an existing key below `hKey`; an empty or null `lpSubKey` opens
// `hKey` itself once more. 2 when the key is missing. On any failure
// `*phkResult` is NULL (here and for the calls that create keys).
LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Opens the key, creating it and every missing key on the way. The handle
// has every right the user holds on the store (full access, or reading only).
LONG RegCreateKey(HKEY hKey, const char* lpSubKey, PHKEY phkResult);

// As RegCreateKey with an access mask; `lpdwDisposition` (may be null) says
// whether the key was created. Class, options and security are ignored.
LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD Reserved, char* lpClass, DWORD dwOptions, REGSAM samDesired,
                    const void* lpSecurityAttributes, PHKEY phkResult, DWORD* lpdwDisposition);

// Reads a value (an empty or null name is the key's default value). With
// `lpData` null only type and size are returned (a size of 0 with 2 for a
// missing value). When `*lpcbData` is smaller than the data, 234 and the
// size needed in `*lpcbData`.
LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                     DWORD* lpcbData);

// Writes a value: creates it at the end of the key's values or replaces the
// type and data of the existing one (which keeps its place and spelling).
LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);

// The name of sub-key `dwIndex`; 259 past the last one, 234 when the name
// and its 0 byte do not fit in `cchName` bytes.
LONG RegEnumKey(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName);

// As RegEnumKey; `*lpcchName` is the buffer size on entry and the name's
// length (without its 0 byte) on return. Class is empty, time is zero.
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved, char* lpClass,
                  DWORD* lpcchClass, FILETIME* lpftLastWriteTime);

// Value `dwIndex` in creation order: name (as RegEnumKeyEx), type and data
// (as RegQueryValueEx); each of type, data and size may be null. A name
// that does not fit gives 234 with the value's type and data size (the data
// is not copied), as the system's call does: a caller that asks again with
// a larger name buffer gives `*lpcbData` its data buffer's size again. (A
// data size the caller may not read, a secret value's, gives its error.)
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved, DWORD* lpType,
                  BYTE* lpData, DWORD* lpcbData);

// Deletes a key and its values; 5 when it still has sub-keys or is a root.
LONG RegDeleteKey(HKEY hKey, const char* lpSubKey);

// Deletes the key `lpSubKey` with all its values and sub-keys, as a whole
// or not at all; 2 when it is missing, 5 for a root, and 5 through a handle
// opened without the right to delete (KEY_READ, KEY_WRITE: KEY_ALL_ACCESS
// holds it). With `lpSubKey` null or empty, what `hKey` holds goes (its
// sub-keys and values) and `hKey` stays, its handle still valid.
LONG RegDeleteTree(HKEY hKey, const char* lpSubKey);

// Gives the key `lpSubKeyName` below `hKey` (null: `hKey` itself) the name
// `lpNewKeyName` under the same parent, with its values and sub-keys;
// handles open on them stay valid. 2 when it is missing, 183 when the parent
// already has a key of the new name, 87 for a name that is empty, holds a
// backslash or is too long, 5 for a root, and 5 when the new place would
// change which of its values are kept secret. The handle must have been
// opened with the rights of KEY_WRITE (KEY_SET_VALUE and
// KEY_CREATE_SUB_KEY), else 5: the system asks them of the key renamed, and
// here a key's rights are those of the handle it is reached through.
LONG RegRenameKey(HKEY hKey, const char* lpSubKeyName, const char* lpNewKeyName);

// Deletes one value; 2 when it is missing.
LONG RegDeleteValue(HKEY hKey, const char* lpValueName);

// Closes a handle; closing a predefined root is accepted and does nothing.
LONG RegCloseKey(HKEY hKey);

// Connects to the registry of a computer. A null or empty name, ".",
// "localhost" or this host's own name (with or without a leading "\\") give a
// handle on the local root; any other computer fails with
// ERROR_NOT_SUPPORTED (50): there is no remote registry service.
LONG RegConnectRegistry(const char* lpMachineName, HKEY hKey, PHKEY phkResult);

// Groups every write that the calling thread makes to the store holding
// `hKey` into one transaction, until the matching RegEndWriteTransaction:
// another process sees all of them or none, and a crash in between leaves
// none. Calls nest; the outermost end commits when every end asked for it,
// else rolls everything back. An end that asks to commit when nothing will
// be committed fails: with ERROR_TRANSACTION_ALREADY_ABORTED (6704) after
// an end that asked for the rollback, with SQLite's reason (a full disk,
// 112) when the store ended the transaction itself; at the outermost end
// the rollback is then done. Other threads wait for the store meanwhile.
// (The system's transacted registry calls take a transaction object; this
// store needs only this simple form.)
LONG RegBeginWriteTransaction(HKEY hKey);
LONG RegEndWriteTransaction(HKEY hKey, BOOL commit);

// Writes what this process committed to the store holding `hKey` from its
// journal into the store file and empties the journal (a checkpoint), so
// that the file alone holds every value. Another process that reads or
// writes the store at that moment leaves the checkpoint to a later one: the
// call never waits for it and still succeeds (every committed write stays
// whole in the journal meanwhile). Inside a write transaction it does
// nothing. A process's normal end (exit, or the return from main) does the
// same for every store it wrote. A handle on a deleted key gives 1018.
LONG RegFlushKey(HKEY hKey);

// Marks, for this process, the values of a machine root (HKEY_LOCAL_MACHINE
// or HKEY_USERS) whose key is `lpSubKey` and whose name matches
// `lpValueNamePattern` ('*' stands for any run of characters; case does not
// count) as secret: they are written to the root's secrets file (see
// above). The store keeps the marks it has seen, so that every later writer
// (the administrator's tool too) follows them, and moves a value already
// stored in the clear when its owner next opens the store: copied into the
// secrets file first, then wiped from the store, so that a crash at any
// moment leaves it whole on one side. 87 for another root or an empty
// pattern.
LONG RegMarkSecretValues(HKEY hKey, const char* lpSubKey, const char* lpValueNamePattern);

// Checks the structure of the whole store that holds `hKey` (SQLite's check
// of every page, and of every index against its table), as every write
// does before it writes: 0 when it is whole, 1015 when it is damaged (then
// every write to it fails with 1015 too). A read that takes a whole tree
// (a fleet map's load, a listing of every sub-key) calls it first: a
// damaged page of an index can hide keys from a listing without any read
// failing. The check runs once for each version of the file this process
// sees: again only after another process has written the store. What the
// check does not see: a value's type or data changed inside its own row.
LONG RegCheckWholeStore(HKEY hKey);

// Why the store of the root `hKey` was last refused with 5 for what lies on
// its path: the symbolic link, or the folder, that another user could have
// placed or changed (see below); empty when it was not.
//
// A symbolic link on the way to a store (a linked ~/.config, a linked
// HARBIX_REGISTRY_DIR or /home) is followed when the link and every folder
// it leads through belong to the user or root and no other user may write
// them, as OpenSSH's StrictModes judges the folders of the files it guards
// (a folder of root's with the sticky bit, like /tmp, counts as closed:
// others may add to it but not rename or remove what is not theirs). The
// store file and its journal files themselves are never followed through
// a link.
std::string RegStoreRefusal(HKEY hKey);
