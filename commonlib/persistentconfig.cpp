/*
 * Keeps configuration as nodes with named values in the registry, an XML file or an INI file,
 * behind the CPersistentConfig interface. A caller opens a node, queries or sets values through
 * its handle and closes it; the base class compares the counts of opens and closes at destruction.
 * A handle is an untyped pointer whose real type depends on the store, so it must go back to the
 * store that opened it. Registry and INI values are written as they are set, while XML changes
 * stay in the document in memory until SaveConfig. SetChanged sets the flag that registry and XML
 * saves test first.
 */
#include "commonlib/persistentconfig.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/inisection.h"
#include "commonlib/privateprofile.h"
#include "commonlib/registry.h"
#include "logging/logfactory.h"
#include "platform/replacefile.h"
#include "platform/winerror.h"
#include "platform/winfile.h"

namespace {

// One logger per class, looked up once by the first object built.
class LazyLogger {
 public:
  // Keeps only the name, so building these static objects does not touch g_LogFactory, which may
  // not be constructed yet at that point.
  explicit LazyLogger(const char* name) : m_name(name) {}
  void Lookup() {
    // Release here pairs with the acquire in Get: a thread that sees the pointer also sees the
    // logger behind it fully built.
    if (!m_logger.load(std::memory_order_acquire))
      m_logger.store(g_LogFactory.GetLogger(m_name), std::memory_order_release);
  }
  // Null until Lookup has run; PLOG then skips the line, so logging before the first lookup is
  // harmless.
  CLogger* Get() const { return m_logger.load(std::memory_order_acquire); }

 private:
  const char* m_name;
  std::atomic<CLogger*> m_logger{nullptr};
};

LazyLogger s_baseLog("net.trevalo.common.Config.PersistentConfig");
LazyLogger s_regLog("net.trevalo.common.Config.PersistentConfigRegistry");
LazyLogger s_xmlLog("net.trevalo.common.Config.PersistentConfigXMLFile");
LazyLogger s_iniLog("net.trevalo.common.Config.PersistentConfigIniFile");

// The arguments are evaluated only when the logger exists and the level is enabled, so they must
// have no side effects that the code relies on. The do/while shape makes the macro one statement,
// usable in an if without braces.
#define PLOG(logger, level, ...)                                          \
  do {                                                                    \
    CLogger* l_ = (logger).Get();                                         \
    if (l_ && l_->IsEnabledFor(level)) l_->LogFormat(level, __VA_ARGS__); \
  } while (0)

// Turns a null text into an empty one, so that names can go to "%s" formats, std::string and
// comparisons without a check at each place.
const char* Text(const char* text) { return text ? text : ""; }

// The low bits of a handle, as the log lines show it.
unsigned long HandleBits(HCONFIGNODE node) {
  // On a 64-bit system the pointer 0x00007F12345678A0 is shown as 345678A0, which fits the "%08lX"
  // of the log formats. It serves for matching log lines, not for getting a handle back.
  return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(node) & 0xFFFFFFFFu);
}

// Copies at most size - 1 characters and a NUL; FALSE when there is no room at all.
BOOL CopyToBuffer(const std::string& text, char* buffer, DWORD size) {
  // A text that is too long is cut and still gives TRUE: "abcdef" into 4 bytes gives "abc". The
  // test for size 0 also keeps size - 1 from wrapping round to a huge number.
  if (!buffer || size == 0) return FALSE;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return TRUE;
}

// Reads a whole file through an open that honours the other opens' share
// modes; the last error stays set on failure.
BOOL ReadWholeFile(const std::string& path, size_t blockSize, bool stopAtNul, std::string& text) {
  // `text` is appended to, so callers pass an empty string. A read error in the middle returns
  // FALSE with the earlier blocks already in it.
  WinFile file;
  if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) return FALSE;
  std::vector<char> block(blockSize);
  DWORD got = 0;
  for (;;) {
    if (!file.Read(block.data(), static_cast<DWORD>(block.size()), &got)) return FALSE;
    if (got == 0) break;
    const void* nul = stopAtNul ? std::memchr(block.data(), 0, got) : nullptr;
    text.append(block.data(), nul ? static_cast<size_t>(static_cast<const char*>(nul) - block.data()) : got);
  }
  return TRUE;
}

// Replaces the file by `data` (a new file renamed over it). While the new
// file is written, the old one is held open for writing without sharing, so
// that another open of it (a reader or a writer) refuses the save with 32
// instead of seeing it change under it.
BOOL ReplaceSharedFile(const std::string& path, const std::string& data) {
  // The guard stays open until the function returns, which covers the whole replacement.
  WinFile guard;
  if (!guard.Open(path, GENERIC_WRITE, 0, OPEN_EXISTING)) {
    // A missing file is the normal case of a first save; another error means that the old file
    // cannot be had exclusively, and the save is refused.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;
  }
  if (!ReplaceFileContent(path, data.data(), data.size(), 0600)) {
    // ReplaceFileContent reports through errno, while callers build their messages from the last
    // error, so the code is carried over.
    SetLastErrorFromErrno();
    return FALSE;
  }
  // Wipes the "file not found" that the guard's open leaves behind when the file is new.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// For two blanks, "abc" and a line end, the first kept index is 2 and the last 4, so 4 - 2 + 1 = 3
// characters remain. A text of blanks alone gives an empty string, which the early return handles
// because there is no first index to cut from.
std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Unchecked casts from the untyped handle: each of these is right only for handles made by its own
// store's OpenNode, and callers test for null first.
CRegistry* Key(HCONFIGNODE node) { return static_cast<CRegistry*>(node); }
CXDocNode* Element(HCONFIGNODE node) { return static_cast<CXDocNode*>(node); }

// What an INI handle points to. It carries its own copy of the file path, so an open node keeps
// its file even if the store's path is changed meanwhile.
struct IniNode {
  std::string path;
  CIniSection section;
};
IniNode* Section(HCONFIGNODE node) { return static_cast<IniNode*>(node); }

}  // namespace

// ---------------------------------------------------------------------------
// Base

CPersistentConfig::CPersistentConfig() {
  s_baseLog.Lookup();
  // The maximum date stands for "no save known", the same mark that the GetLastSave methods start
  // from.
  m_lastSave.SetMaxValue();
}

// Unequal counts mean that a node was left open or that an open was not matched by a close. In the
// registry and INI stores an unclosed node is also unfreed memory, because CloseNode is what
// deletes it.
CPersistentConfig::~CPersistentConfig() {
  if (m_openCount == m_closeCount) {
    PLOG(s_baseLog, LOG_LEVEL_DEBUG, "OpenNode count:%d == CloseNode count:%d", m_openCount, m_closeCount);
  } else {
    PLOG(s_baseLog, LOG_LEVEL_ERROR, "OpenNode count:%d != CloseNode count:%d", m_openCount, m_closeCount);
  }
}

// `label` names the operation for the log only. Callers set the flag before or after the change
// itself, depending on the store.
void CPersistentConfig::SetChanged(const char* label) {
  PLOG(s_baseLog, LOG_LEVEL_DEBUG, "[%s] set hasChanged flag.", label);
  m_hasChanged = TRUE;
}

// Walks both enumerations until they return FALSE. A node "Win" with sub-nodes a and b and value c
// gives "Win - SubNodes:a,b, - Values:c,", with a comma after the last name too.
std::string CPersistentConfig::GetNodeDescription(HCONFIGNODE node) {
  std::string text = GetNodeInfos(node) + " - SubNodes:";
  char name[1024];
  for (int i = 0; EnumSubNodes(node, i, name, sizeof name); ++i) text += std::string(name) + ",";
  text += " - Values:";
  for (int i = 0; EnumValues(node, i, name, sizeof name); ++i) text += std::string(name) + ",";
  return text;
}

// Searches by enumeration and ignores case, so the cost grows with the number of sub-nodes. A null
// name is compared as an empty one.
BOOL CPersistentConfig::SubNodeExists(HCONFIGNODE node, const char* name) {
  char found[1024];
  for (int i = 0; EnumSubNodes(node, i, found, sizeof found); ++i)
    if (cstr::EqualsNoCase(found, Text(name))) return TRUE;
  return FALSE;
}

// The same search over the values of the node; it tells whether a name is present without reading
// its value.
BOOL CPersistentConfig::ValueExists(HCONFIGNODE node, const char* name) {
  char found[1024];
  for (int i = 0; EnumValues(node, i, found, sizeof found); ++i)
    if (cstr::EqualsNoCase(found, Text(name))) return TRUE;
  return FALSE;
}

// Opens the file just to read its time, so it also fails when the file exists but cannot be opened
// for reading. `lastWrite` is then not filled in.
BOOL CPersistentConfig::GetFileLastWriteTime(const std::string& path, FILETIME& lastWrite) {
  WinFile file;
  if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) return FALSE;
  return file.GetTimes(nullptr, nullptr, &lastWrite);
}

// ---------------------------------------------------------------------------
// Registry store

CPersistentConfigRegistry::CPersistentConfigRegistry()
    : m_rootKey(HKEY_CURRENT_USER), m_keyPath("Software\\Trevalo\\Harbix") {
  s_regLog.Lookup();
  m_hasChanged = FALSE;
}

// With the prefix, the text is the last part below the fixed "Software" branch; without it, the
// text must be the full path under the root key. Nodes already open keep the key they were opened
// on.
void CPersistentConfigRegistry::SetKeyName(const char* text, BOOL withPrefix) {
  m_keyPath = withPrefix ? std::string("Software\\Trevalo\\") + Text(text) : std::string(Text(text));
}

std::string CPersistentConfigRegistry::GetLocation() const {
  return StrFormat("%s\\%s", GetRootKeyName(m_rootKey), m_keyPath.c_str());
}

// Opens with FALSE, which does not create the key, so asking leaves the registry as it was.
BOOL CPersistentConfigRegistry::Exists() {
  CRegistry key(m_rootKey, m_keyPath.c_str(), nullptr, KEY_READ);
  return key.Open(FALSE);
}

// Nothing is read ahead: queries go to the key when they are made. The call just counts the load
// and notes the time.
BOOL CPersistentConfigRegistry::LoadConfig(std::string&) {
  ++m_loadCount;
  m_lastSave.SetNowLocal();
  return TRUE;
}

// The values were written when they were set, so what remains to be saved is the "LastSave" time
// stamp. On failure the changed flag stays set, and a later call tries again.
BOOL CPersistentConfigRegistry::SaveConfig(std::string& errorText) {
  if (!m_hasChanged) {
    PLOG(s_regLog, LOG_LEVEL_INFO, "No need to save (hasChanged:%d).", m_hasChanged);
    return TRUE;
  }
  PLOG(s_regLog, LOG_LEVEL_INFO, "Saving in '%s' (hasChanged:%d)...", m_keyPath.c_str(), m_hasChanged);
  HCONFIGNODE top = nullptr;
  if (!OpenNode(top, nullptr, "", TRUE)) {
    errorText = StrFormat("Unable to save last write configuration timestamp in '%s'.", m_keyPath.c_str());
    return FALSE;
  }
  // Goes to the key directly and not through this class's SetValue, which would log and set the
  // changed flag again.
  const BOOL written = Key(top)->SetValue("LastSave", GetNowText(0));
  // Taken before CloseNode and the formatting of the message, which may change the last error; it
  // is put back before returning.
  const DWORD code = GetLastError();
  CloseNode(top);
  if (!written) {
    // A timestamp that was not written is no save.
    errorText = StrFormat("Unable to save last write configuration timestamp in '%s'.", m_keyPath.c_str());
    SetLastError(code);
    return FALSE;
  }
  PLOG(s_regLog, LOG_LEVEL_INFO, "Configuration succesfully saved in '%s'.", m_keyPath.c_str());
  ++m_saveCount;
  m_hasChanged = FALSE;
  return TRUE;
}

// Empties the store's key but keeps the key itself, creating it if it was missing.
BOOL CPersistentConfigRegistry::Reset(std::string& errorText) {
  PLOG(s_regLog, LOG_LEVEL_INFO, "Resetting registry key '%s\\%s'...", GetRootKeyName(m_rootKey), m_keyPath.c_str());
  CRegistry key(m_rootKey, m_keyPath.c_str(), nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE)) {
    errorText = StrFormat("Unable to open '%s' for write (%s).", m_keyPath.c_str(), key.GetErrorText().c_str());
    return FALSE;
  }
  key.DeleteAllValues();
  key.DeleteSubKeys();
  // Closed here because SaveConfig opens the same key again through OpenNode.
  key.Close();
  // Needed for the save below, which returns early while the flag is not set.
  SetChanged("Reset");
  return SaveConfig(errorText);
}

// The backup is a sibling key: "Software\X\Y" with the name "old" is copied to "Software\X\Y.old".
// Without `force` an existing backup is kept and counts as success.
BOOL CPersistentConfigRegistry::BackupConfig(const char* name, BOOL force) {
  const std::string backupPath = StrFormat("%s.%s", m_keyPath.c_str(), Text(name));
  PLOG(s_regLog, LOG_LEVEL_INFO, "Backing up configuration to '%s' (force:%d)...", backupPath.c_str(), force);
  if (!force) {
    CRegistry existing(m_rootKey, backupPath.c_str(), nullptr, KEY_READ);
    if (existing.Open(FALSE)) {
      PLOG(s_regLog, LOG_LEVEL_INFO, "Backup already exists and force mode is not set. No configuration backup.");
      return TRUE;
    }
    PLOG(s_regLog, LOG_LEVEL_INFO, "Backup doesn't exist, doing...");
  } else {
    // Deleting takes the parent key and the entry's own name. For "Software\X\Y" the last
    // backslash is at index 10, giving the parent "Software\X" and the entry "Y.old". A path
    // without a backslash has no parent to delete from and is refused.
    const size_t slash = m_keyPath.rfind('\\');
    if (slash == std::string::npos) {
      PLOG(s_regLog, LOG_LEVEL_ERROR, "Bad format for registry key name '%s'", m_keyPath.c_str());
      return FALSE;
    }
    const std::string parentPath = m_keyPath.substr(0, slash);
    const std::string entry = StrFormat("%s.%s", m_keyPath.substr(slash + 1).c_str(), Text(name));
    CRegistry parent(m_rootKey, parentPath.c_str(), nullptr, KEY_ALL_ACCESS);
    if (parent.Open(FALSE)) {
      PLOG(s_regLog, LOG_LEVEL_INFO, "Deleting entry: '%s' in '%s'...", entry.c_str(), parentPath.c_str());
      // The old backup goes as a whole, so that keys which no longer exist in the source do not
      // live on in the new copy.
      parent.DeleteKeyAndSubKeys(entry.c_str());
    }
  }
  CRegistry backup(m_rootKey, backupPath.c_str(), nullptr, KEY_ALL_ACCESS);
  if (!backup.Open(TRUE)) {
    PLOG(s_regLog, LOG_LEVEL_ERROR, "Unable to create backup entry '%s' (%s).", backupPath.c_str(),
         backup.GetErrorText().c_str());
    return FALSE;
  }
  CRegistry source(m_rootKey, m_keyPath.c_str(), nullptr, KEY_READ);
  // A store that was never written has nothing to copy. This counts as success, and the backup key
  // just created stays empty.
  if (!source.Open(FALSE)) {
    PLOG(s_regLog, LOG_LEVEL_WARN, "Unable to open source entry '%s' (%s). maybe doesn't exist", m_keyPath.c_str(),
         source.GetErrorText().c_str());
    return TRUE;
  }
  PLOG(s_regLog, LOG_LEVEL_INFO, "Backing up all nodes and subnodes...");
  const BOOL copied = backup.CopySubKeys(source);
  if (copied) PLOG(s_regLog, LOG_LEVEL_INFO, "Backup up was succesfull.");
  return copied;
}

// Returns TRUE in each case; a missing key or value shows as the maximum date in `lastSave`.
BOOL CPersistentConfigRegistry::GetLastSave(CDateTimeEx& lastSave) {
  lastSave.SetMaxValue();
  HCONFIGNODE top = nullptr;
  if (OpenNode(top, nullptr, "", FALSE)) {
    std::string text;
    if (Key(top)->QueryValue("LastSave", text)) lastSave.SetFromText(text);
    CloseNode(top);
  }
  return TRUE;
}

std::string CPersistentConfigRegistry::GetNodeInfos(HCONFIGNODE node) {
  if (!node) return "[NodeIsNotSet(NULL)]";
  return Key(node)->GetSubKey();
}

// With a parent, the name is relative to that node's key; without one it is below the store's key,
// and an empty name means the store's key itself. `write` also asks for the key to be created. On
// failure `node` is left as it was.
BOOL CPersistentConfigRegistry::OpenNode(HCONFIGNODE& node, HCONFIGNODE parent, const char* name, BOOL write) {
  PLOG(s_regLog, LOG_LEVEL_DEBUG, "Opening node '%s' (parent:%08lX, write:%d)...", Text(name), HandleBits(parent),
       write);
  std::unique_ptr<CRegistry> key;
  // A node opened without `write` is read, and written where the user may:
  // a store the user may only read still opens.
  const REGSAM access = write ? KEY_ALL_ACCESS : MAXIMUM_ALLOWED;
  if (parent) {
    key = std::make_unique<CRegistry>(Key(parent)->GetKey(), Text(name), nullptr, access);
  } else {
    // With the key path "Software\X", the name "Win" opens "Software\X\Win". The empty name must
    // skip the format, or the path would end in a backslash.
    const std::string path = *Text(name) ? StrFormat("%s\\%s", m_keyPath.c_str(), name) : m_keyPath;
    key = std::make_unique<CRegistry>(m_rootKey, path.c_str(), nullptr, access);
  }
  if (!key->Open(write)) return FALSE;
  // Ownership passes to the caller's handle here; CloseNode is what deletes the object.
  node = key.release();
  ++m_openCount;
  PLOG(s_regLog, LOG_LEVEL_DEBUG, "Node '%s' opened (hNode:%08lX)", Text(name), HandleBits(node));
  return TRUE;
}

BOOL CPersistentConfigRegistry::CloseNode(HCONFIGNODE& node) {
  PLOG(s_regLog, LOG_LEVEL_DEBUG, "Closing node 'hNode:%08lX'...", HandleBits(node));
  if (!node || node == INVALID_CONFIG_NODE) return FALSE;
  delete Key(node);
  // Marks the caller's variable as closed, so a second CloseNode on it returns FALSE instead of
  // deleting twice and upsetting the count. Copies of the handle are not marked and must not be
  // used any more.
  node = INVALID_CONFIG_NODE;
  ++m_closeCount;
  return TRUE;
}

BOOL CPersistentConfigRegistry::EnumSubNodes(HCONFIGNODE node, int index, char* name, DWORD size) {
  // A negative index would turn into a huge DWORD in the cast below (-1 into 4294967295), so it is
  // refused first.
  if (!node || index < 0) return FALSE;
  return Key(node)->EnumKey(static_cast<DWORD>(index), name, size);
}

BOOL CPersistentConfigRegistry::DeleteAllSubNodes(HCONFIGNODE node) {
  if (!node) return FALSE;
  // The flag is set before the key is touched, here and in the other changing methods of this
  // store, so even a failed attempt makes the next SaveConfig write its time stamp.
  SetChanged("DeleteAllSubNodes");
  return Key(node)->DeleteSubKeys();
}

BOOL CPersistentConfigRegistry::DeleteSubNode(HCONFIGNODE node, const char* name) {
  if (!node) return FALSE;
  SetChanged("DeleteSubNode");
  return Key(node)->DeleteKeyAndSubKeys(Text(name));
}

BOOL CPersistentConfigRegistry::RenameSubNode(HCONFIGNODE node, const char* oldName, const char* newName) {
  if (!node) return FALSE;
  SetChanged("RenameSubNode");
  return Key(node)->RenameKey(Text(oldName), Text(newName));
}

// Without `useSourceKeyName` the content of the source goes straight into the destination. With
// it, the content goes into a sub-key of the destination that bears the source's key name, and a
// failure to open that one ends the copy.
BOOL CPersistentConfigRegistry::CopyNode(HCONFIGNODE destination, HCONFIGNODE source, BOOL useSourceKeyName) {
  PLOG(s_regLog, LOG_LEVEL_DEBUG, "Copying node %08lX to %08lX...", HandleBits(source), HandleBits(destination));
  if (!destination || !source) return FALSE;
  // Set after the null test, so a call without both nodes does not mark the store as changed.
  SetChanged("CopyNode");
  if (!useSourceKeyName) return Key(destination)->CopySubKeys(*Key(source));
  std::unique_ptr<CRegistry> below = Key(destination)->OpenSubKey(Key(source)->GetSubKey().c_str());
  if (!below || !below->IsOpen()) return FALSE;
  return below->CopySubKeys(*Key(source));
}

// Only the name is asked for; the null arguments leave out the value's type and data.
BOOL CPersistentConfigRegistry::EnumValues(HCONFIGNODE node, int index, char* name, DWORD size) {
  if (!node || index < 0) return FALSE;
  return Key(node)->EnumValue(static_cast<DWORD>(index), name, size, nullptr, nullptr, nullptr, nullptr);
}

BOOL CPersistentConfigRegistry::DeleteAllValues(HCONFIGNODE node) {
  if (!node) return FALSE;
  SetChanged("DeleteAllValues");
  return Key(node)->DeleteAllValues();
}

BOOL CPersistentConfigRegistry::DeleteValue(HCONFIGNODE node, const char* name) {
  if (!node) return FALSE;
  SetChanged("DeleteValue");
  return Key(node)->DeleteValue(Text(name));
}

// The whole body of a SetValue overload. It relies on parameters called `node` and `name`, and it
// ends in a return, so nothing may follow it. `expression` is evaluated only after the null test,
// which it needs because it calls through the handle.
#define REG_SET(label, expression)                                      \
  PLOG(s_regLog, LOG_LEVEL_DEBUG, "Setting value '%s'...", Text(name)); \
  if (!node) return FALSE;                                              \
  SetChanged(label);                                                    \
  return expression

// The overloads differ in the value's type and in the label that the log shows for the change.
BOOL CPersistentConfigRegistry::SetValue(HCONFIGNODE node, const char* name, const std::string& value) {
  REG_SET("SetValue(CString)", Key(node)->SetValue(Text(name), value));
}
BOOL CPersistentConfigRegistry::SetValue(HCONFIGNODE node, const char* name, DWORD value) {
  REG_SET("SetValue(DWORD)", Key(node)->SetValue(Text(name), value));
}
BOOL CPersistentConfigRegistry::SetValue(HCONFIGNODE node, const char* name, long value) {
  REG_SET("SetValue(long)", Key(node)->SetValue(Text(name), value));
}
BOOL CPersistentConfigRegistry::SetValue(HCONFIGNODE node, const char* name, int value) {
  REG_SET("SetValue(int)", Key(node)->SetValue(Text(name), value));
}
BOOL CPersistentConfigRegistry::SetValue(HCONFIGNODE node, const char* name, BYTE value) {
  REG_SET("SetValue(BYTE)", Key(node)->SetValue(Text(name), value));
}

// The reading counterpart of REG_SET, with the same demands on its surroundings. It does not touch
// the changed flag, so queries do not cause a save.
#define REG_QUERY(expression)                                            \
  PLOG(s_regLog, LOG_LEVEL_DEBUG, "Querying value '%s'...", Text(name)); \
  if (!node) return FALSE;                                               \
  return expression

// Null nodes give FALSE here and in the overloads below; the outcome is otherwise what the key's
// own query returns.
BOOL CPersistentConfigRegistry::QueryValue(HCONFIGNODE node, const char* name, char* buffer, DWORD size) {
  REG_QUERY(Key(node)->QueryValue(Text(name), buffer, size));
}
BOOL CPersistentConfigRegistry::QueryValue(HCONFIGNODE node, const char* name, std::string& value) {
  REG_QUERY(Key(node)->QueryValue(Text(name), value));
}
BOOL CPersistentConfigRegistry::QueryValue(HCONFIGNODE node, const char* name, DWORD& value) {
  REG_QUERY(Key(node)->QueryValue(Text(name), value));
}
BOOL CPersistentConfigRegistry::QueryValue(HCONFIGNODE node, const char* name, long& value) {
  REG_QUERY(Key(node)->QueryValue(Text(name), value));
}
BOOL CPersistentConfigRegistry::QueryValue(HCONFIGNODE node, const char* name, int& value) {
  REG_QUERY(Key(node)->QueryValue(Text(name), value));
}
BOOL CPersistentConfigRegistry::QueryValue(HCONFIGNODE node, const char* name, BYTE& value) {
  REG_QUERY(Key(node)->QueryValue(Text(name), value));
}

// ---------------------------------------------------------------------------
// XML file store

CPersistentConfigXMLFile::CPersistentConfigXMLFile() : m_rootName("TREVALO") {
  s_xmlLog.Lookup();
  m_hasChanged = FALSE;
  const std::string program = GetModulePath();
  // The default file lies beside the program and has its name: a program "tool" gets "tool.xml" in
  // the same folder.
  m_filePath = MakePath(GetPathPart(program, PATHPART_FOLDER), GetPathPart(program, PATHPART_NAME), "xml");
}

BOOL CPersistentConfigXMLFile::Exists() { return FileExists(m_filePath); }

// Reads the file and parses it into the document that the nodes live in. Handles point into that
// document, so nodes must be closed before loading; one kept open would point to a deleted
// element.
BOOL CPersistentConfigXMLFile::LoadConfig(std::string& errorText) {
  const std::string path = ExpandEnvVars(m_filePath);
  PLOG(s_xmlLog, LOG_LEVEL_INFO, "Loading xml stream from '%s' [%s]...", path.c_str(), m_filePath.c_str());
  std::string text;
  if (!ReadWholeFile(path, 65536, true, text)) {
    // Saved because the formatting that follows may change the last error, which the caller is
    // meant to find as the open or read left it.
    const DWORD code = GetLastError();
    errorText = StrFormat("Unable to open file '%s' (%s)", path.c_str(), GetLastErrorText());
    SetLastError(code);
    return FALSE;
  }
  text = Trimmed(text);
  m_lastSave.SetNowLocal();
  m_lastSave.AddSeconds(10);
  PLOG(s_xmlLog, LOG_LEVEL_INFO, "Parsing xml stream...");
  const auto started = std::chrono::steady_clock::now();
  // The old content is gone from here on, so a text that does not parse leaves no earlier
  // configuration to fall back on.
  m_document.Clear();
  CXDocParseInfo info = XDocBuilderParseInfo();
  if (!m_document.Load(text.c_str(), &info)) {
    errorText = StrFormat("Unable to load XML document (%s).", info.errorText.c_str());
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  PLOG(s_xmlLog, LOG_LEVEL_INFO, "Xml stream succesfully parsed (%u ms).", static_cast<unsigned>(spent));
  ++m_loadCount;
  return TRUE;
}

// Writes the whole document, not just the changed parts. The flag is cleared only after the file
// was replaced, so a failed save can be repeated.
BOOL CPersistentConfigXMLFile::SaveConfig(std::string& errorText) {
  if (!m_hasChanged) {
    PLOG(s_xmlLog, LOG_LEVEL_INFO, "No need to save xml stream in '%s' (hasChanged:%d).", m_filePath.c_str(),
         m_hasChanged);
    return TRUE;
  }
  const std::string path = ExpandEnvVars(m_filePath);
  PLOG(s_xmlLog, LOG_LEVEL_INFO, "Saving xml stream in '%s' [%s] (hasChanged:%d)...", path.c_str(), m_filePath.c_str(),
       m_hasChanged);
  const auto started = std::chrono::steady_clock::now();
  std::string text = m_document.GetXmlText(XDocDefaultWriteOptions());
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  PLOG(s_xmlLog, LOG_LEVEL_DEBUG, "XML generated in %ums", static_cast<unsigned>(spent));
  // The log gets at most the first 1000 characters of the document.
  PLOG(s_xmlLog, LOG_LEVEL_DEBUG, "XML Stream:%s", text.substr(0, 1000).c_str());
  if (!ReplaceSharedFile(path, text)) {
    const DWORD code = GetLastError();
    errorText = StrFormat("Unable to write XML file '%s' (%s).", path.c_str(), GetLastErrorText());
    SetLastError(code);
    return FALSE;
  }
  PLOG(s_xmlLog, LOG_LEVEL_INFO, "Xml stream succesfully saved in '%s'.", path.c_str());
  ++m_saveCount;
  m_hasChanged = FALSE;
  return TRUE;
}

BOOL CPersistentConfigXMLFile::Reset(std::string& errorText) {
  PLOG(s_xmlLog, LOG_LEVEL_INFO, "Resetting xml stream in '%s'...", m_filePath.c_str());
  // A document with an empty root element. The element is needed: without one, OpenNode has
  // nothing to open or create below.
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<" + m_rootName + ">\n</" + m_rootName + ">\n";
  m_document.Clear();
  CXDocParseInfo info = XDocDefaultParseInfo();
  info.trimValue = true;
  if (!m_document.Load(text.c_str(), &info)) {
    errorText = StrFormat("Unable to load XML document (%s).", info.errorText.c_str());
    return FALSE;
  }
  // Makes the save below write the file even if nothing had been changed before.
  SetChanged("Reset");
  return SaveConfig(errorText);
}

// The name goes between the file name and its extension: "app.xml" with the name "old" is copied
// to "app-old.xml". What is copied is the file on disk, so changes not yet saved are not in the
// backup.
BOOL CPersistentConfigXMLFile::BackupConfig(const char* name, BOOL force) {
  const std::string backupPath =
      MakePath(GetPathPart(m_filePath, PATHPART_FOLDER), GetPathPart(m_filePath, PATHPART_NAME)) + "-" + Text(name) +
      "." + GetPathPart(m_filePath, PATHPART_EXTENSION);
  PLOG(s_xmlLog, LOG_LEVEL_INFO, "Backing up configuration to '%s' (force:%d)...", backupPath.c_str(), force);
  if (!force && FileExists(backupPath)) {
    PLOG(s_xmlLog, LOG_LEVEL_INFO, "Backup already exists and force mode is not set. No configuration backup.");
    return TRUE;
  }
  // The backup, like the configuration, is replaced as a whole.
  std::string content;
  // Read with stopAtNul false, so the copy is byte for byte. If the read fails the second call is
  // skipped, and an existing backup stays as it was.
  if (!ReadWholeFile(m_filePath, 65536, false, content) || !ReplaceSharedFile(backupPath, content)) {
    PLOG(s_xmlLog, LOG_LEVEL_ERROR, "Unable to copy configuration file '%s' to '%s' (%s)", m_filePath.c_str(),
         backupPath.c_str(), GetLastErrorText());
    return FALSE;
  }
  PLOG(s_xmlLog, LOG_LEVEL_INFO, "Configuration succesfully backed up to '%s'.", backupPath.c_str());
  return TRUE;
}

// Uses the file's own modification time. The result is TRUE in each case; a file that cannot be
// opened leaves the maximum date.
BOOL CPersistentConfigXMLFile::GetLastSave(CDateTimeEx& lastSave) {
  lastSave.SetMaxValue();
  FILETIME written;
  if (GetFileLastWriteTime(m_filePath, written)) lastSave.SetFileTime(written, TRUE);
  return TRUE;
}

std::string CPersistentConfigXMLFile::GetNodeInfos(HCONFIGNODE node) {
  if (!node) return "[NodeIsNotSet(NULL)]";
  return Element(node)->m_name;
}

// The handle is a pointer to the element inside the document, so nothing is allocated for it and
// it lives only as long as that element. An empty name gives the parent itself, or the root
// element when there is no parent.
BOOL CPersistentConfigXMLFile::OpenNode(HCONFIGNODE& node, HCONFIGNODE parent, const char* name, BOOL write) {
  PLOG(s_xmlLog, LOG_LEVEL_DEBUG, "Opening node '%s' (parent:%08lX, write:%d)...", Text(name), HandleBits(parent),
       write);
  const std::string wanted = Text(name);
  CXDocNode* below = parent ? Element(parent) : m_document.GetRootElement();
  if (!below) return FALSE;  // no root element: nothing to open or create below
  CXDocNode* found = wanted.empty() ? below : below->GetChild(wanted);
  if (!found) {
    // Without `write` a missing element is reported and not created, so looking for a node does
    // not change the document.
    if (!write) return FALSE;
    found = below->AppendChild(wanted.c_str(), "");
    SetChanged(StrFormat("OpenNode '%s'", wanted.c_str()).c_str());
  }
  node = found;
  ++m_openCount;
  PLOG(s_xmlLog, LOG_LEVEL_DEBUG, "Node '%s' opened (hNode:%08lX)", Text(name), HandleBits(node));
  return TRUE;
}

// Nothing is freed, since the document owns the element. The call matters for the open and close
// counts and for marking the handle as closed.
BOOL CPersistentConfigXMLFile::CloseNode(HCONFIGNODE& node) {
  PLOG(s_xmlLog, LOG_LEVEL_DEBUG, "Closing node 'hNode:%08lX'...", HandleBits(node));
  if (!node || node == INVALID_CONFIG_NODE) return FALSE;
  node = INVALID_CONFIG_NODE;
  ++m_closeCount;
  return TRUE;
}

// Indexes follow the current children, so adding or removing one during an enumeration shifts the
// names that come after it. A name too long for the buffer is cut.
BOOL CPersistentConfigXMLFile::EnumSubNodes(HCONFIGNODE node, int index, char* name, DWORD size) {
  if (!node || index < 0) return FALSE;
  const CXDocNode* child = Element(node)->GetChildAt(index);
  return child ? CopyToBuffer(child->m_name, name, size) : FALSE;
}

BOOL CPersistentConfigXMLFile::DeleteAllSubNodes(HCONFIGNODE node) {
  if (!node) return FALSE;
  CXDocNode* element = Element(node);
  // Takes the first child each time: after a removal the next one has moved to index 0, and
  // counting the index up would skip every second child. The round limit keeps the loop finite.
  for (int round = 0; round < 10000 && element->GetChildCount() > 0; ++round) {
    if (!element->RemoveChild(element->GetChildAt(0))) return FALSE;
  }
  SetChanged("DeleteAllSubNodes");
  return TRUE;
}

// Unlike the registry store, marks a change only when the child was found. Handles to the removed
// element or to elements below it are dead afterwards.
BOOL CPersistentConfigXMLFile::DeleteSubNode(HCONFIGNODE node, const char* name) {
  if (!node) return FALSE;
  CXDocNode* child = Element(node)->GetChild(Text(name));
  if (!child) return FALSE;
  SetChanged("DeleteSubNode");
  return Element(node)->RemoveChild(child);
}

BOOL CPersistentConfigXMLFile::RenameSubNode(HCONFIGNODE node, const char* oldName, const char* newName) {
  HCONFIGNODE child = nullptr;
  // An empty name would open the node itself.
  if (!node || !*Text(oldName) || !OpenNode(child, node, oldName, FALSE)) {
    PLOG(s_xmlLog, LOG_LEVEL_ERROR, "RenameSubNode - '%s' not found", Text(oldName));
    return FALSE;
  }
  // The element is renamed in place, so its attributes, its children and other handles to it stay
  // valid.
  Element(child)->m_name = Text(newName);
  SetChanged("RenameSubNode");
  // Needed although nothing is freed: OpenNode above counted an open, and the counts must match at
  // destruction.
  CloseNode(child);
  return TRUE;
}

// Adds the source's attributes and children to the destination and keeps what was there. Taking
// the source's name along is supported by the registry store but refused here.
BOOL CPersistentConfigXMLFile::CopyNode(HCONFIGNODE destination, HCONFIGNODE source, BOOL useSourceKeyName) {
  PLOG(s_xmlLog, LOG_LEVEL_DEBUG, "Copying node %08lX to %08lX...", HandleBits(source), HandleBits(destination));
  if (!destination || !source) return FALSE;
  if (useSourceKeyName) {
    PLOG(s_xmlLog, LOG_LEVEL_ERROR, "CPersistentConfigXMLFile::CopyNode-fUseSrcKeyName=true not supported.");
    return FALSE;
  }
  CXDocNode* to = Element(destination);
  const CXDocNode* from = Element(source);
  // Copy first: the source may lie below the destination.
  std::vector<std::pair<std::string, std::string>> attrs;
  for (const auto& attr : from->m_attrs)
    if (attr) attrs.emplace_back(attr->m_name, attr->m_value);
  // Pointers are enough for the children, because they are owned one by one and appending to the
  // destination does not move them. The list is fixed before the first append, so copying a node
  // into itself does not go on to copy its own copies.
  std::vector<const CXDocNode*> children;
  for (const auto& child : from->m_children)
    if (child) children.push_back(child.get());
  for (const auto& attr : attrs) to->AppendAttr(attr.first.c_str(), attr.second.c_str());
  for (const CXDocNode* child : children) to->AppendChildCopy(*child);
  SetChanged("CopyNode");
  return TRUE;
}

BOOL CPersistentConfigXMLFile::EnumValues(HCONFIGNODE node, int index, char* name, DWORD size) {
  if (!node || index < 0) return FALSE;
  const CXDocAttr* attr = Element(node)->GetAttrAt(index);
  return attr ? CopyToBuffer(attr->m_name, name, size) : FALSE;
}

BOOL CPersistentConfigXMLFile::DeleteAllValues(HCONFIGNODE node) {
  if (!node) return FALSE;
  CXDocNode* element = Element(node);
  // Removes from the front for the same reason as DeleteAllSubNodes: the attributes behind move up
  // after each removal.
  for (int round = 0; round < 10000 && element->GetAttrCount() > 0; ++round) {
    if (!element->RemoveAttr(element->GetAttrAt(0))) return FALSE;
  }
  SetChanged("DeleteAllValues");
  return TRUE;
}

BOOL CPersistentConfigXMLFile::DeleteValue(HCONFIGNODE node, const char* name) {
  if (!node) return FALSE;
  CXDocAttr* attr = Element(node)->GetAttr(Text(name));
  if (!attr) {
    PLOG(s_xmlLog, LOG_LEVEL_WARN, "Value:attr '%s' not found.", Text(name));
    return FALSE;
  }
  SetChanged("DeleteValue");
  return Element(node)->RemoveAttr(attr);
}

// The common path of the SetValue overloads: a value is an attribute, and its type is lost in the
// text.
BOOL CPersistentConfigXMLFile::SetText(HCONFIGNODE node, const char* name, const std::string& text, const char* label) {
  PLOG(s_xmlLog, LOG_LEVEL_DEBUG, "Setting value '%s'...", Text(name));
  if (!node) return FALSE;
  SetChanged(label);
  CXDocNode* element = Element(node);
  // The old attribute is removed first, so a name appears once. The new one goes to the end, which
  // changes the order that EnumValues reports; do not set values in the middle of an enumeration.
  if (CXDocAttr* old = element->GetAttr(Text(name))) element->RemoveAttr(old);
  return element->AppendAttr(Text(name), text.c_str()) != nullptr;
}

BOOL CPersistentConfigXMLFile::SetValue(HCONFIGNODE node, const char* name, const std::string& value) {
  return SetText(node, name, value, "SetValue(CString)");
}
// Numbers are kept as decimal text, which the numeric QueryValue overloads read back in base 10.
BOOL CPersistentConfigXMLFile::SetValue(HCONFIGNODE node, const char* name, DWORD value) {
  return SetText(node, name, StrFormat("%u", value), "SetValue(DWORD)");
}
BOOL CPersistentConfigXMLFile::SetValue(HCONFIGNODE node, const char* name, long value) {
  return SetText(node, name, StrFormat("%ld", value), "SetValue(long)");
}
BOOL CPersistentConfigXMLFile::SetValue(HCONFIGNODE node, const char* name, int value) {
  return SetText(node, name, StrFormat("%d", value), "SetValue(int)");
}
BOOL CPersistentConfigXMLFile::SetValue(HCONFIGNODE node, const char* name, BYTE value) {
  return SetText(node, name, StrFormat("%u", static_cast<unsigned>(value & 0xFF)), "SetValue(BYTE)");
}

// Returns a pointer to the text inside the document, or null when the node is null or has no such
// attribute. It is good only until the attribute is changed or removed, so the callers copy or
// convert it at once.
const std::string* CPersistentConfigXMLFile::FindValue(HCONFIGNODE node, const char* name) {
  PLOG(s_xmlLog, LOG_LEVEL_DEBUG, "Querying value '%s'...", Text(name));
  if (!node) return nullptr;
  const std::string* value = Element(node)->GetAttrValue(Text(name));
  if (!value) PLOG(s_xmlLog, LOG_LEVEL_DEBUG, "QueryValue:attr '%s' not found.", Text(name));
  return value;
}

// A value longer than the buffer is cut to size - 1 characters and still gives TRUE, so the caller
// cannot tell from the result that it is incomplete.
BOOL CPersistentConfigXMLFile::QueryValue(HCONFIGNODE node, const char* name, char* buffer, DWORD size) {
  const std::string* text = FindValue(node, name);
  return text ? CopyToBuffer(*text, buffer, size) : FALSE;
}
BOOL CPersistentConfigXMLFile::QueryValue(HCONFIGNODE node, const char* name, std::string& value) {
  const std::string* text = FindValue(node, name);
  if (!text) return FALSE;
  value = *text;
  return TRUE;
}
// Reads the leading digits: "12abc" gives 12, and a text without digits gives 0, both with TRUE.
// `value` is left untouched when the attribute is missing, so a caller may preset a default. The
// other numeric overloads work in the same way.
BOOL CPersistentConfigXMLFile::QueryValue(HCONFIGNODE node, const char* name, DWORD& value) {
  const std::string* text = FindValue(node, name);
  if (!text) return FALSE;
  value = static_cast<DWORD>(std::strtoul(text->c_str(), nullptr, 10));
  return TRUE;
}
BOOL CPersistentConfigXMLFile::QueryValue(HCONFIGNODE node, const char* name, long& value) {
  const std::string* text = FindValue(node, name);
  if (!text) return FALSE;
  value = std::strtol(text->c_str(), nullptr, 10);
  return TRUE;
}
BOOL CPersistentConfigXMLFile::QueryValue(HCONFIGNODE node, const char* name, int& value) {
  const std::string* text = FindValue(node, name);
  if (!text) return FALSE;
  value = static_cast<int>(std::strtol(text->c_str(), nullptr, 10));
  return TRUE;
}
BOOL CPersistentConfigXMLFile::QueryValue(HCONFIGNODE node, const char* name, BYTE& value) {
  const std::string* text = FindValue(node, name);
  if (!text) return FALSE;
  // Keeps the lowest eight bits: the text "300" gives 44 (300 - 256).
  value = static_cast<BYTE>(std::strtoul(text->c_str(), nullptr, 10) & 0xFF);
  return TRUE;
}

// ---------------------------------------------------------------------------
// INI file store

BOOL CPersistentConfigIniFile::Exists() { return FileExists(m_filePath); }

BOOL CPersistentConfigIniFile::LoadConfig(std::string&) {
  // The logger is looked up in the methods of this store that may be called first, not in a
  // constructor as in the other two; repeated calls do nothing once it is found.
  s_iniLog.Lookup();
  ++m_loadCount;
  return TRUE;
}

// Values reach the file when WriteText runs, so nothing is left to write. The changed flag is not
// looked at.
BOOL CPersistentConfigIniFile::SaveConfig(std::string&) {
  ++m_saveCount;
  return TRUE;
}

// The store has no reset; callers must be ready for FALSE with a message.
BOOL CPersistentConfigIniFile::Reset(std::string& errorText) {
  errorText = "Reset not implemented.";
  return FALSE;
}

BOOL CPersistentConfigIniFile::BackupConfig(const char*, BOOL) {
  s_iniLog.Lookup();
  PLOG(s_iniLog, LOG_LEVEL_ERROR, "BackupConfig not implemented.");
  return FALSE;
}

// No save time is kept for this store, so the answer is the maximum date, with TRUE as in the
// other stores.
BOOL CPersistentConfigIniFile::GetLastSave(CDateTimeEx& lastSave) {
  lastSave.SetMaxValue();
  return TRUE;
}

std::string CPersistentConfigIniFile::GetNodeInfos(HCONFIGNODE node) {
  if (!node) return "[NodeIsNotSet(NULL)]";
  return "GetNodeInfos not implemented for PersistentConfigIniFile.";
}

// A node is one section of the file and its name is the section name. The parent is ignored, so
// opening below another node still gives a top-level section.
BOOL CPersistentConfigIniFile::OpenNode(HCONFIGNODE& node, HCONFIGNODE, const char* name, BOOL write) {
  s_iniLog.Lookup();
  PLOG(s_iniLog, LOG_LEVEL_DEBUG, "Opening node '%s' (parent:%08lX, write:%d)...", Text(name), 0ul, write);
  auto record = std::make_unique<IniNode>();
  record->path = m_filePath;
  record->section = CIniSection(Text(name), m_filePath);
  // Writing the key "_" makes the section exist in the file. If that fails, the record is still
  // owned by the unique_ptr and is freed on return, and `node` is not changed.
  if (write && !record->section.WriteString("_", "")) return FALSE;
  node = record.release();
  ++m_openCount;
  PLOG(s_iniLog, LOG_LEVEL_DEBUG, "Node '%s' opened (hNode:%08lX)", Text(name), HandleBits(node));
  return TRUE;
}

// Deletes the record that OpenNode released to the caller; the mark on the handle turns a second
// close into a plain FALSE.
BOOL CPersistentConfigIniFile::CloseNode(HCONFIGNODE& node) {
  PLOG(s_iniLog, LOG_LEVEL_DEBUG, "Closing node 'hNode:%08lX'...", HandleBits(node));
  if (!node || node == INVALID_CONFIG_NODE) return FALSE;
  delete Section(node);
  node = INVALID_CONFIG_NODE;
  ++m_closeCount;
  return TRUE;
}

// Returning FALSE for the first index ends an enumeration at once, so GetNodeDescription shows no
// sub-nodes for a section.
BOOL CPersistentConfigIniFile::EnumSubNodes(HCONFIGNODE, int, char*, DWORD) { return FALSE; }

BOOL CPersistentConfigIniFile::DeleteAllSubNodes(HCONFIGNODE) {
  // One level: a section has no sub-nodes to delete.
  PLOG(s_iniLog, LOG_LEVEL_ERROR, "Function 'DeleteAllSubNodes' not implemented.");
  return FALSE;
}

BOOL CPersistentConfigIniFile::DeleteSubNode(HCONFIGNODE, const char*) { return FALSE; }

BOOL CPersistentConfigIniFile::RenameSubNode(HCONFIGNODE, const char*, const char*) {
  s_iniLog.Lookup();
  PLOG(s_iniLog, LOG_LEVEL_ERROR, "Function 'RenameSubNode' not implemented.");
  return FALSE;
}

BOOL CPersistentConfigIniFile::CopyNode(HCONFIGNODE, HCONFIGNODE, BOOL) {
  s_iniLog.Lookup();
  PLOG(s_iniLog, LOG_LEVEL_ERROR, "Function 'CopyNode' not implemented.");
  return FALSE;
}

// As with the sub-nodes, the values of a section are not listed, so a loop over them ends before
// its first round.
BOOL CPersistentConfigIniFile::EnumValues(HCONFIGNODE, int, char*, DWORD) { return FALSE; }

BOOL CPersistentConfigIniFile::DeleteAllValues(HCONFIGNODE node) {
  // Removes the section with its keys, then writes it back empty (with the
  // key "_" that keeps an opened section present).
  if (!node) return FALSE;
  const IniNode* record = Section(node);
  SetChanged("DeleteAllValues");
  // A null key name tells the profile function to remove the whole section. The path comes from
  // the node's record, so the file is the one the node was opened on.
  if (!WritePrivateProfileStringA(record->section.GetSection().c_str(), nullptr, nullptr, record->path.c_str()))
    return FALSE;
  return record->section.WriteString("_", "");
}

BOOL CPersistentConfigIniFile::DeleteValue(HCONFIGNODE, const char*) { return FALSE; }

// The common path of the SetValue overloads: the text goes to the section as soon as it is set,
// with no SaveConfig needed and no changed flag set.
BOOL CPersistentConfigIniFile::WriteText(HCONFIGNODE node, const char* name, const std::string& text) {
  PLOG(s_iniLog, LOG_LEVEL_DEBUG, "Setting value '%s'...", Text(name));
  if (!node) return FALSE;
  return Section(node)->section.WriteString(Text(name), text.c_str());
}

BOOL CPersistentConfigIniFile::SetValue(HCONFIGNODE node, const char* name, const std::string& value) {
  return WriteText(node, name, value);
}
// The cast to unsigned long matches "%lu" whatever type DWORD is on the platform.
BOOL CPersistentConfigIniFile::SetValue(HCONFIGNODE node, const char* name, DWORD value) {
  return WriteText(node, name, StrFormat("%lu", static_cast<unsigned long>(value)));
}
BOOL CPersistentConfigIniFile::SetValue(HCONFIGNODE node, const char* name, long value) {
  return WriteText(node, name, StrFormat("%ld", value));
}
BOOL CPersistentConfigIniFile::SetValue(HCONFIGNODE node, const char* name, int value) {
  return WriteText(node, name, StrFormat("%d", value));
}
BOOL CPersistentConfigIniFile::SetValue(HCONFIGNODE node, const char* name, BYTE value) {
  return WriteText(node, name, StrFormat("%u", static_cast<unsigned>(value & 0xFF)));
}

BOOL CPersistentConfigIniFile::QueryValue(HCONFIGNODE node, const char* name, char* buffer, DWORD size) {
  PLOG(s_iniLog, LOG_LEVEL_DEBUG, "Querying value '%s'...", Text(name));
  // The buffer is checked here because ReadString gets it directly, without the help of
  // CopyToBuffer.
  if (!node || !buffer || size == 0) return FALSE;
  return Section(node)->section.ReadString(Text(name), buffer, size);
}
BOOL CPersistentConfigIniFile::QueryValue(HCONFIGNODE node, const char* name, std::string& value) {
  PLOG(s_iniLog, LOG_LEVEL_DEBUG, "Querying value '%s'...", Text(name));
  if (!node) return FALSE;
  return Section(node)->section.ReadString(Text(name), value);
}

// Shared by the numeric queries. The 28 bytes hold the longest int with room to spare
// ("-2147483648" is 11 characters). A text that does not start with a number gives 0 and TRUE; a
// failed read leaves `value` alone.
BOOL CPersistentConfigIniFile::ReadInteger(HCONFIGNODE node, const char* name, int& value) {
  PLOG(s_iniLog, LOG_LEVEL_DEBUG, "Querying value '%s'...", Text(name));
  if (!node) return FALSE;
  char text[28];
  if (!Section(node)->section.ReadString(Text(name), text, sizeof text)) return FALSE;
  value = std::atoi(text);
  return TRUE;
}

BOOL CPersistentConfigIniFile::QueryValue(HCONFIGNODE node, const char* name, DWORD& value) {
  int number = 0;
  if (!ReadInteger(node, name, number)) return FALSE;
  // A negative number wraps round: the text "-1" gives 4294967295.
  value = static_cast<DWORD>(number);
  return TRUE;
}
BOOL CPersistentConfigIniFile::QueryValue(HCONFIGNODE node, const char* name, long& value) {
  int number = 0;
  if (!ReadInteger(node, name, number)) return FALSE;
  value = number;
  return TRUE;
}
BOOL CPersistentConfigIniFile::QueryValue(HCONFIGNODE node, const char* name, int& value) {
  return ReadInteger(node, name, value);
}
BOOL CPersistentConfigIniFile::QueryValue(HCONFIGNODE node, const char* name, BYTE& value) {
  int number = 0;
  if (!ReadInteger(node, name, number)) return FALSE;
  // Only the low byte is kept, as in the XML store: 300 becomes 44.
  value = static_cast<BYTE>(number & 0xFF);
  return TRUE;
}
