// CConfigFactory: one registry store and one XML file store
// (persistentconfig.h), of which the user picks the active one; loading and
// committing it with retries while another process holds the file; text
// reports of the differences between two registry trees or two XML
// configuration files; and the backup of the URL-protocol handler settings
// that registering a program replaces (urlprotocol.h), kept in the node
// "URLProcotolHandlersBackup" of the active store. Logs on
// "net.trevalo.common.Config.Factory". A factory belongs to one thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/persistentconfig.h"
#include "commonlib/urlprotocol.h"
#include "platform/registry.h"

class CRegistry;

enum : UINT { CONFIG_FORMAT_UNKNOWN = 0, CONFIG_FORMAT_REGISTRY = 1, CONFIG_FORMAT_XML = 2 };

struct ConfigFormatEntry {
  UINT code;
  const char* name;
};

// Name and text pairs, in store order.
using ConfigNameValueList = std::vector<std::pair<std::string, std::string>>;

// The name of the backup node (its spelling is what stored files hold).
inline constexpr const char kURLProtocolBackupNode[] = "URLProcotolHandlersBackup";

// Attempts of a load or commit that meets a sharing violation, and the
// pause between two of them.
inline constexpr int kConfigAccessAttempts = 100;
inline constexpr unsigned kConfigAccessRetryMs = 10;

class CConfigFactory {
 public:
  // The registry store at "Software\Trevalo\<keyName>" (active), the XML
  // store with the root element `rootName`.
  CConfigFactory(const char* keyName, const char* rootName);

  void SelectFormat(UINT format);
  UINT GetFormat() const;
  std::string GetFormatName() const { return ConfigFormatName(GetFormat()); }
  static std::string ConfigFormatName(UINT format);
  // Row index + 1 of the table {Unknown, Xml, Registry}; index -1, 0 or 1.
  static BOOL GetFormatEntry(int index, ConfigFormatEntry& entry);
  std::string GetConfigUrl() const;

  BOOL LoadConfiguration(BOOL writeEnable, const char* who);
  BOOL CloseConfiguration(const char* who);
  void EnableWrite();
  BOOL IsLoaded() const { return m_loaded; }
  BOOL IsWriteEnabled() const { return m_writeEnabled; }
  // Whether the configuration was saved by somebody after this load.
  BOOL IsModifiedSinceLoad();

  CPersistentConfig& Active() { return *m_active; }
  CPersistentConfigRegistry& Registry() { return m_registry; }
  CPersistentConfigXMLFile& Xml() { return m_xml; }

  BOOL CompareRegistryTrees(HKEY root1, const char* key1, HKEY root2, const char* key2, std::string& report);
  BOOL CompareXmlFiles(const std::string& path1, const std::string& path2, std::string& report);
  static BOOL SplitRegistryPath(const std::string& text, HKEY& root, std::string& subKey);
  // Each character of code 1 to 26 becomes "^" and the letter 64 codes
  // higher ("\n" gives "^J").
  static void CaretEscape(std::string& text);

  BOOL RegisterURLProtocol(BOOL allUsers, BOOL doRegister, const char* protocol, const char* programPath,
                           const char* arguments, std::string& errorText);
  BOOL ReadProtocolBackup(const char* protocol, URLProtocolEntry& entry);
  BOOL WriteProtocolBackup(const char* protocol, const URLProtocolEntry& entry);
  BOOL ReadProtocolBackups(ConfigNameValueList& list);
  BOOL WriteProtocolBackups(const ConfigNameValueList& list);

 private:
  BOOL CompareRegistryKeys(CRegistry& source, const std::string& sourcePath, CRegistry& destination,
                           const std::string& destinationPath, std::string& report);
  static BOOL CompareXmlNodes(CPersistentConfig& first, HCONFIGNODE firstNode, CPersistentConfig& second,
                              HCONFIGNODE secondNode, std::string& report);

  CPersistentConfig* m_active;
  CPersistentConfigRegistry m_registry;
  CPersistentConfigXMLFile m_xml;
  BOOL m_loaded = FALSE;
  BOOL m_writeEnabled = FALSE;
};
