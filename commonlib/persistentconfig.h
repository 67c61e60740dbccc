// CPersistentConfig: a store of hierarchical settings (nodes with named
// sub-nodes and named typed values) opened and closed through node handles,
// with a change flag that decides whether saving writes anything. Three
// stores implement it:
//   - CPersistentConfigRegistry: nodes are keys below a registry key, values
//     are registry values; values are written at once, saving stamps the
//     value "LastSave";
//   - CPersistentConfigXMLFile: nodes are elements below the root element
//     ("TREVALO" unless set), values are attributes; the tree lives in memory
//     between LoadConfig and SaveConfig, and a save replaces the file as a
//     whole (a new file renamed over the old one);
//   - CPersistentConfigIniFile: one level, nodes are sections, values keys.
//
// Results are TRUE/FALSE; the operations taking an error text fill it on
// failure. A failed load or save of a file leaves the platform's last error
// set (32 when another open refuses the access) for the caller to retry.
// A store and its handles belong to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "commonlib/datetimeex.h"
#include "commonlib/xdoc.h"
#include "platform/registry.h"
#include "platform/wintypes.h"

class CLogger;

// An opaque node handle; null designates no node.
using HCONFIGNODE = void*;
// What CloseNode leaves in the caller's handle variable.
inline HCONFIGNODE const INVALID_CONFIG_NODE = reinterpret_cast<HCONFIGNODE>(~std::uintptr_t{0});

class CPersistentConfig {
 public:
  CPersistentConfig();
  // Logs whether every opened handle was closed.
  virtual ~CPersistentConfig();
  CPersistentConfig(const CPersistentConfig&) = delete;
  CPersistentConfig& operator=(const CPersistentConfig&) = delete;

  virtual const char* GetClassName() const = 0;
  virtual std::string GetLocation() const = 0;
  virtual BOOL Exists() = 0;
  virtual BOOL LoadConfig(std::string& errorText) = 0;
  virtual BOOL SaveConfig(std::string& errorText) = 0;
  virtual BOOL Reset(std::string& errorText) = 0;
  virtual BOOL BackupConfig(const char* name, BOOL force) = 0;
  // The time of the last save as the store keeps it; the maximum value
  // when none is known.
  virtual BOOL GetLastSave(CDateTimeEx& lastSave) = 0;
  // "<infos> - SubNodes:a,b, - Values:x,y,".
  virtual std::string GetNodeDescription(HCONFIGNODE node);
  virtual std::string GetNodeInfos(HCONFIGNODE node) = 0;
  // A null parent is the store's top; an empty name with a parent is the
  // parent itself. With `write`, a missing node is created.
  virtual BOOL OpenNode(HCONFIGNODE& node, HCONFIGNODE parent, const char* name, BOOL write) = 0;
  virtual BOOL CloseNode(HCONFIGNODE& node) = 0;
  // The name at `index` (at most size - 1 characters and a NUL); FALSE past
  // the last.
  virtual BOOL EnumSubNodes(HCONFIGNODE node, int index, char* name, DWORD size) = 0;
  virtual BOOL DeleteAllSubNodes(HCONFIGNODE node) = 0;
  virtual BOOL DeleteSubNode(HCONFIGNODE node, const char* name) = 0;
  virtual BOOL RenameSubNode(HCONFIGNODE node, const char* oldName, const char* newName) = 0;
  virtual BOOL CopyNode(HCONFIGNODE destination, HCONFIGNODE source, BOOL useSourceKeyName) = 0;
  virtual BOOL EnumValues(HCONFIGNODE node, int index, char* name, DWORD size) = 0;
  virtual BOOL DeleteAllValues(HCONFIGNODE node) = 0;
  virtual BOOL DeleteValue(HCONFIGNODE node, const char* name) = 0;
  // UINT and DWORD are one type here: the DWORD forms serve both.
  virtual BOOL SetValue(HCONFIGNODE node, const char* name, const std::string& value) = 0;
  virtual BOOL SetValue(HCONFIGNODE node, const char* name, DWORD value) = 0;
  virtual BOOL SetValue(HCONFIGNODE node, const char* name, long value) = 0;
  virtual BOOL SetValue(HCONFIGNODE node, const char* name, int value) = 0;
  virtual BOOL SetValue(HCONFIGNODE node, const char* name, BYTE value) = 0;
  // The text buffer gets at most size - 1 characters and a NUL.
  virtual BOOL QueryValue(HCONFIGNODE node, const char* name, char* buffer, DWORD size) = 0;
  virtual BOOL QueryValue(HCONFIGNODE node, const char* name, std::string& value) = 0;
  virtual BOOL QueryValue(HCONFIGNODE node, const char* name, DWORD& value) = 0;
  virtual BOOL QueryValue(HCONFIGNODE node, const char* name, long& value) = 0;
  virtual BOOL QueryValue(HCONFIGNODE node, const char* name, int& value) = 0;
  virtual BOOL QueryValue(HCONFIGNODE node, const char* name, BYTE& value) = 0;

  // Whether a sub-node or value of that name (any case) exists.
  BOOL SubNodeExists(HCONFIGNODE node, const char* name);
  BOOL ValueExists(HCONFIGNODE node, const char* name);
  // The file's last-write time, read through an open that denies writers.
  static BOOL GetFileLastWriteTime(const std::string& path, FILETIME& lastWrite);

  BOOL HasChanged() const { return m_hasChanged; }
  // The last-save time this process knows (set by its last load).
  const CDateTimeEx& GetOwnLastSave() const { return m_lastSave; }
  int GetOpenCount() const { return m_openCount; }
  int GetCloseCount() const { return m_closeCount; }
  int GetLoadCount() const { return m_loadCount; }
  int GetSaveCount() const { return m_saveCount; }

 protected:
  // Logs "[<label>] set hasChanged flag." and sets the flag.
  void SetChanged(const char* label);

  BOOL m_hasChanged = FALSE;
  CDateTimeEx m_lastSave;
  int m_openCount = 0;
  int m_closeCount = 0;
  int m_loadCount = 0;
  int m_saveCount = 0;
};

class CRegistry;

class CPersistentConfigRegistry : public CPersistentConfig {
 public:
  CPersistentConfigRegistry();

  // The key path: "Software\Trevalo\<text>" with the prefix, else the text.
  void SetKeyName(const char* text, BOOL withPrefix);
  const std::string& GetKeyPath() const { return m_keyPath; }
  HKEY GetRootKey() const { return m_rootKey; }
  void SetRootKey(HKEY root) { m_rootKey = root; }

  const char* GetClassName() const override { return "PersistentConfigRegistry"; }
  std::string GetLocation() const override;
  BOOL Exists() override;
  BOOL LoadConfig(std::string& errorText) override;
  BOOL SaveConfig(std::string& errorText) override;
  BOOL Reset(std::string& errorText) override;
  BOOL BackupConfig(const char* name, BOOL force) override;
  BOOL GetLastSave(CDateTimeEx& lastSave) override;
  std::string GetNodeInfos(HCONFIGNODE node) override;
  BOOL OpenNode(HCONFIGNODE& node, HCONFIGNODE parent, const char* name, BOOL write) override;
  BOOL CloseNode(HCONFIGNODE& node) override;
  BOOL EnumSubNodes(HCONFIGNODE node, int index, char* name, DWORD size) override;
  BOOL DeleteAllSubNodes(HCONFIGNODE node) override;
  BOOL DeleteSubNode(HCONFIGNODE node, const char* name) override;
  BOOL RenameSubNode(HCONFIGNODE node, const char* oldName, const char* newName) override;
  BOOL CopyNode(HCONFIGNODE destination, HCONFIGNODE source, BOOL useSourceKeyName) override;
  BOOL EnumValues(HCONFIGNODE node, int index, char* name, DWORD size) override;
  BOOL DeleteAllValues(HCONFIGNODE node) override;
  BOOL DeleteValue(HCONFIGNODE node, const char* name) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, const std::string& value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, DWORD value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, long value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, int value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, BYTE value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, char* buffer, DWORD size) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, std::string& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, DWORD& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, long& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, int& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, BYTE& value) override;

 private:
  HKEY m_rootKey;
  std::string m_keyPath;
};

class CPersistentConfigXMLFile : public CPersistentConfig {
 public:
  CPersistentConfigXMLFile();

  void SetRootName(const char* name) { m_rootName = name ? name : ""; }
  const std::string& GetRootName() const { return m_rootName; }
  // The path may hold environment references, expanded at each load and save.
  void SetFilePath(const std::string& path) { m_filePath = path; }
  const std::string& GetFilePath() const { return m_filePath; }
  CXDocDocument& GetDocument() { return m_document; }

  const char* GetClassName() const override { return "PersistentConfigXMLFile"; }
  std::string GetLocation() const override { return m_filePath; }
  BOOL Exists() override;
  BOOL LoadConfig(std::string& errorText) override;
  BOOL SaveConfig(std::string& errorText) override;
  BOOL Reset(std::string& errorText) override;
  BOOL BackupConfig(const char* name, BOOL force) override;
  BOOL GetLastSave(CDateTimeEx& lastSave) override;
  std::string GetNodeInfos(HCONFIGNODE node) override;
  BOOL OpenNode(HCONFIGNODE& node, HCONFIGNODE parent, const char* name, BOOL write) override;
  BOOL CloseNode(HCONFIGNODE& node) override;
  BOOL EnumSubNodes(HCONFIGNODE node, int index, char* name, DWORD size) override;
  BOOL DeleteAllSubNodes(HCONFIGNODE node) override;
  BOOL DeleteSubNode(HCONFIGNODE node, const char* name) override;
  BOOL RenameSubNode(HCONFIGNODE node, const char* oldName, const char* newName) override;
  BOOL CopyNode(HCONFIGNODE destination, HCONFIGNODE source, BOOL useSourceKeyName) override;
  BOOL EnumValues(HCONFIGNODE node, int index, char* name, DWORD size) override;
  BOOL DeleteAllValues(HCONFIGNODE node) override;
  BOOL DeleteValue(HCONFIGNODE node, const char* name) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, const std::string& value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, DWORD value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, long value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, int value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, BYTE value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, char* buffer, DWORD size) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, std::string& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, DWORD& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, long& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, int& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, BYTE& value) override;

 private:
  BOOL SetText(HCONFIGNODE node, const char* name, const std::string& text, const char* label);
  const std::string* FindValue(HCONFIGNODE node, const char* name);

  CXDocDocument m_document;
  std::string m_rootName;
  std::string m_filePath;
};

class CPersistentConfigIniFile : public CPersistentConfig {
 public:
  CPersistentConfigIniFile() = default;

  void SetFilePath(const std::string& path) { m_filePath = path; }
  const std::string& GetFilePath() const { return m_filePath; }

  const char* GetClassName() const override { return "PersistentConfigIniFile"; }
  std::string GetLocation() const override { return m_filePath; }
  BOOL Exists() override;
  BOOL LoadConfig(std::string& errorText) override;
  BOOL SaveConfig(std::string& errorText) override;
  BOOL Reset(std::string& errorText) override;
  BOOL BackupConfig(const char* name, BOOL force) override;
  BOOL GetLastSave(CDateTimeEx& lastSave) override;
  std::string GetNodeInfos(HCONFIGNODE node) override;
  BOOL OpenNode(HCONFIGNODE& node, HCONFIGNODE parent, const char* name, BOOL write) override;
  BOOL CloseNode(HCONFIGNODE& node) override;
  BOOL EnumSubNodes(HCONFIGNODE node, int index, char* name, DWORD size) override;
  BOOL DeleteAllSubNodes(HCONFIGNODE node) override;
  BOOL DeleteSubNode(HCONFIGNODE node, const char* name) override;
  BOOL RenameSubNode(HCONFIGNODE node, const char* oldName, const char* newName) override;
  BOOL CopyNode(HCONFIGNODE destination, HCONFIGNODE source, BOOL useSourceKeyName) override;
  BOOL EnumValues(HCONFIGNODE node, int index, char* name, DWORD size) override;
  BOOL DeleteAllValues(HCONFIGNODE node) override;
  BOOL DeleteValue(HCONFIGNODE node, const char* name) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, const std::string& value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, DWORD value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, long value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, int value) override;
  BOOL SetValue(HCONFIGNODE node, const char* name, BYTE value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, char* buffer, DWORD size) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, std::string& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, DWORD& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, long& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, int& value) override;
  BOOL QueryValue(HCONFIGNODE node, const char* name, BYTE& value) override;

 private:
  BOOL WriteText(HCONFIGNODE node, const char* name, const std::string& text);
  BOOL ReadInteger(HCONFIGNODE node, const char* name, int& value);

  std::string m_filePath;
};
