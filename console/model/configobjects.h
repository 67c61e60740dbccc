// The configuration objects of the fleet: groups, templates, Linux and
// Windows terminals. Each is a record told apart by its type number, with an
// id, a name and a configuration tree; a terminal adds its identity, its
// addresses, the texts its operations leave and its status word.
//
// The fleet tree owns the objects. Worker threads read an object's
// configuration and write its status word and error texts: the status word is
// one atomic 32-bit word changed a bit at a time, the error texts sit behind
// the terminal's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commonlib/datetimeex.h"
#include "commonlib/stringlist.h"
#include "console/model/configtree.h"
#include "console/model/dynamicdisplays.h"
#include "console/model/termoperations.h"
#include "console/model/terminalcopies.h"
#include "console/model/termpackages.h"
#include "platform/wintypes.h"

// Type numbers of the configuration objects.
enum : DWORD {
  CONFIG_TYPE_GENERIC = 1,
  CONFIG_TYPE_GROUP = 2,
  CONFIG_TYPE_TERMINAL_LINUX = 3,
  CONFIG_TYPE_TERMINAL_WINDOWS = 4,
  CONFIG_TYPE_TEMPLATE = 5,
};

// Bits of a terminal's status word.
enum : int {
  STATUS_BIT_NEW = 0,
  STATUS_BIT_CONFIG_LOADED = 1,
  STATUS_BIT_CONFIG_CHANGED = 2,
  STATUS_BIT_UP = 25,
  STATUS_BIT_QUEUED = 26,
  STATUS_BIT_LAST_CONFIG_MESSAGE = 27,
  STATUS_BIT_SYS_CHANGED = 28,
  STATUS_BIT_PING = 29,
  STATUS_BIT_ERROR = 30,
  STATUS_BIT_BUSY = 31,
};
enum : DWORD {
  STATUS_NEW = 0x1,
  STATUS_CONFIG_LOADED = 0x2,
  STATUS_CONFIG_CHANGED = 0x4,
  STATUS_UP = 0x2000000,
  STATUS_QUEUED = 0x4000000,
  STATUS_LAST_CONFIG_MESSAGE = 0x8000000,
  STATUS_SYS_CHANGED = 0x10000000,
  STATUS_PING = 0x20000000,
  STATUS_ERROR = 0x40000000,
  STATUS_BUSY = 0x80000000,
};

// Id of the per-type default objects.
inline constexpr DWORD CONFIG_DEFAULT_OBJECT_ID = 0xFFFFFFFFu;
// Model id of the Windows terminal.
inline constexpr DWORD WINDOWS_TERMINAL_MODEL = 10001;

// "Generic", "Group", "TerminalLinux", "TerminalWindows", "Template", else
// "[UnknownConfType]".
const char* ConfigTypeName(DWORD type);
// "%08lXh" first when withHex, then the names of the set bits (New
// ConfigLoaded ConfigChanged SysChanged Ping Up Error Busy Queued) separated
// by blanks; a word of 0 gives "None".
std::string StatusFlagsToText(DWORD flags, BOOL withHex);

class CConfigurationObject {
 public:
  static constexpr DWORD kMagic = 0x12345678;

  // Head only: the per-type default objects are built with it.
  CConfigurationObject(DWORD type, DWORD id, std::string name);
  virtual ~CConfigurationObject();
  CConfigurationObject(const CConfigurationObject&) = delete;
  CConfigurationObject& operator=(const CConfigurationObject&) = delete;

  DWORD GetId() const { return m_id; }
  DWORD GetType() const { return m_type; }
  const std::string& GetName() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  const char* GetTypeName() const { return ConfigTypeName(m_type); }
  // The id as "%06u".
  std::string GetIdText() const;
  CConfigTreeItem& GetConfigTree() { return m_config; }
  const CConfigTreeItem& GetConfigTree() const { return m_config; }
  bool IsTerminal() const { return m_type == CONFIG_TYPE_TERMINAL_LINUX || m_type == CONFIG_TYPE_TERMINAL_WINDOWS; }

  // Removes the variable (name compared with case) from the namespace.
  void RemoveConfigValue(std::string_view ns, std::string_view variable);

  DWORD m_magic = kMagic;
  std::uintptr_t m_treeItem = 0;  // the fleet tree's item handle
  int m_placed = 0;               // set by the fleet tree while it loads
  DWORD m_id;
  DWORD m_type;
  std::string m_name;
  CConfigTreeItem m_config;
  int m_modified = 0;  // the registry map entry must be written again
};

class CConfigurationGroup : public CConfigurationObject {
 public:
  // The root password is not kept.
  CConfigurationGroup(DWORD id, std::string name, std::string updateTimeRange, DWORD updateMaxTerminals,
                      DWORD updateMaxBandwidth, std::string ipRange, const std::string& rootPassword,
                      DWORD ignoreReassignIP);
  ~CConfigurationGroup() override;

  std::string m_updateTimeRange;
  DWORD m_updateMaxTerminals;
  DWORD m_updateMaxBandwidth;
  std::string m_ipRange;
  DWORD m_ignoreReassignIP;
  int m_labelMark = 0;
  DWORD m_groupCount = 0;
  DWORD m_terminalCount = 0;
  DWORD m_templateCount = 0;
  DWORD m_totalGroupCount = 0;
  DWORD m_totalTerminalCount = 0;
  DWORD m_totalTemplateCount = 0;

  // Logs "Destroying group object(ID:%u):'%s'" and frees the object; a null
  // object is ignored.
  static void Destroy(std::unique_ptr<CConfigurationGroup> object);
};

class CConfigurationTemplate : public CConfigurationObject {
 public:
  CConfigurationTemplate(DWORD id, std::string name);
  ~CConfigurationTemplate() override;

  // MakePath(GetTemplatesRootDir(), "%06u" of the id).
  std::string GetTemplateDir() const;
  // The folder of the templates' folders: the user's templates folder in
  // standalone mode, TEMP + "Harbix/TemplatesConfig" in client-server mode.
  static std::string GetTemplatesRootDir();
  // The folder's "template_configuration".
  std::string GetConfigurationFile() const;
  // Reads the file as JSON, else as TCL (see configmap.cpp).
  int LoadConfigurationFile(std::string* err, int utf8);
  // Replaces the configuration by a text as the fleet server or a file
  // gives it: JSON, else TCL (templatetext.cpp). FALSE with the error text
  // when it is neither (an empty text is neither); the configuration then
  // stays as it was.
  BOOL LoadConfigurationText(const std::string& text, std::string* error);
  // Writes "TemplateTitle" under the key "TID:%06u" below path; 0 when the
  // key or the value cannot be written.
  int SaveToConfigMap(const std::string& path);

  // Logs "Destroying template object(ID:%u):'%s'" and frees the object;
  // a null object is ignored.
  static void Destroy(std::unique_ptr<CConfigurationTemplate> object);
};

// Chooses the base folder of the template folders: standalone (the user's
// templates folder setting) or client-server (below TEMP).
void SetClientServerMode(bool clientServer);
bool IsClientServerMode();

// One line of the terminal's USB tool output: its first four fields.
struct CUSBDeviceInfo {
  std::string field1, field2, field3, field4;
};
using CUSBDeviceArray = std::vector<CUSBDeviceInfo>;
// Splits the line on "," and appends a record (missing fields empty).
void AddUSBDeviceLine(CUSBDeviceArray& devices, const std::string& line);

// A terminal's time zones: the zone names in file order and their count.
struct CTimeZonesArray {
  CStringArray zones;
  unsigned count = 0;
};

using CStringPairArray = std::vector<std::pair<std::string, std::string>>;
// Appends (item, second) for every item of list, in order.
void AppendStringPairs(CStringPairArray& pairs, const CStringArray& list, const std::string& second);

class CConfigurationTerminal : public CConfigurationObject {
 public:
  ~CConfigurationTerminal() override;

  // ---- status word and error record ----
  DWORD GetStatus() const { return m_status.load(); }
  bool HasStatusBit(int bit) const { return (GetStatus() >> bit) & 1u; }
  // Sets (value non-zero) or clears one bit, atomically; logs the old and
  // the new word at trace level.
  void SetStatusBit(int bit, int value);
  // Marks the terminal as taken by a starting operation: sets Queued when
  // neither Busy nor Queued is set, in one atomic step. False when the
  // terminal is already taken.
  bool ClaimOperation();
  // Takes back a claim whose worker never started.
  void CancelClaim();
  // Waits for an operation slot (CTerminalOperationSlots: handed over in
  // the order operations were started): Queued, then Busy.
  void BeginOperation();
  // Clears Busy and gives the slot back.
  void EndOperation();
  // Null text: clears Error and both texts. Otherwise clears the operation
  // argument, stores the text (and the detail when not empty), logs
  // "Error on '%s' (%s - %s)" and sets Error.
  void SetError(const char* text, const char* detail = nullptr);
  std::string GetErrorText() const;
  std::string GetErrorDetail() const;
  void SetErrorDetail(std::string detail);
  // Empties the tree, the status word (but for the running operation's
  // Queued and Busy bits), the SSH infos and running programs.
  void ResetStatus();
  void SetLastConfigMessage(const char* text);
  std::string GetLastConfigMessage() const;
  void SetUserName(const char* text);

  // ---- identity, addresses and credentials ----
  const std::string& GetMACAddress() const { return m_mac1; }
  const std::string& GetMACAddress2() const { return m_mac2; }
  const std::string& GetMACAddress3() const { return m_mac3; }
  const std::string& GetIPAddress() const { return m_ip1; }
  const std::string& GetIPAddress2() const { return m_ip2; }
  const std::string& GetIPAddress3() const { return m_ip3; }
  const std::string& GetNetmask() const { return m_netmask1; }
  const std::string& GetNetmask2() const { return m_netmask2; }
  const std::string& GetNetmask3() const { return m_netmask3; }
  const std::string& GetGatewayAddress() const { return m_connectAddress; }
  WORD GetPort() const { return m_port; }
  WORD GetConfiguredPort() const { return m_configuredPort; }
  std::string GetConfiguredPortText() const;
  const std::string& GetHostName() const { return m_hostName; }
  const std::string& GetKernelInfo() const { return m_kernel; }
  const std::string& GetSSHInfos() const { return m_sshInfos; }
  const std::string& GetTemplateName() const { return m_templateName; }
  const std::string& GetRunningPrograms() const { return m_runningPrograms; }
  std::string GetModelName() const;
  int GetOsMajor() const { return m_osMajor; }
  int GetOsMinor() const { return m_osMinor; }
  const std::string& GetUserName() const { return m_userName; }
  const std::string& GetSerialNumber() const { return m_serialNumber; }
  const std::string& GetUpTime() const { return m_uptime; }
  const std::string& GetLastHeartbeat() const { return m_lastHeartbeat; }
  DWORD GetMaxFileSize() const;
  const char* GetConfigFormatName() const;

  // IP 2 when MAC 2 is the zero MAC, else IP 3 when MAC 3 is, else IP 1.
  const std::string& GetActiveIPAddress() const;
  // The connect address when set, else the active address.
  const std::string& GetConnectAddress() const;
  std::string GetAddressAndPort() const;
  void GetBroadcastAddress(std::string& out) const;
  // "%s/%s/%s/%s/%d.%d": name, connect address, MAC 1, model, OS version.
  std::string GetDisplayLabel() const;
  DWORD GetTreeTextColor() const;

  std::string GetPrivateKeyFile() const;
  std::string GetSessionKeyFile() const;

  // ---- work folders and the local mirror ----
  std::string GetMACForPath() const;
  std::string GetTerminalDir() const;
  std::string GetLocalConfigDir() const;
  // The copy of a Windows terminal's agent log: "QelTermAgent.log" in the
  // terminal's work folder.
  std::string GetAgentLogFile() const;
  BOOL CreateTerminalDirs();
  BOOL ClearLocalConfigDir();
  // The mirror file of a terminal path; empty when the path cannot be
  // mirrored safely (see MirrorFileName).
  std::string GetMirrorFilePath(const std::string& terminalPath) const;
  std::string ReadLocalTerminalFile(const std::string& terminalPath) const;
  std::string GetLocalBackgroundImageFile(std::string& localPath, std::string& value);
  std::string GetLocalStoreLogoFile(std::string& localPath, std::string& value);
  std::string GetLocalJavaKeyStoreFile(std::string& localPath, std::string& value);
  std::string GetLocalQelKeyConfFile(std::string& localPath, std::string& value);
  // "confileN" for the first N that no mirror file of /config/confileN.*
  // takes; numbers go on past 49, so an existing file is never reused.
  std::string GetNewConfFileName();

  // ---- operations (see termoperations.h) ----
  // The workers of the operations host that runs this terminal's operations
  // (not owned; they must outlive every operation started on the terminal).
  // Until they are set a started operation fails at once with an error and
  // frees the terminal.
  void SetOperationWorkers(ITerminalOperationWorkers* workers) { m_workers.store(workers); }
  ITerminalOperationWorkers* GetOperationWorkers() const { return m_workers.load(); }
  // The operation a starter launched and the window it notifies, until its
  // worker gives the terminal back (None otherwise).
  CRunningOperation GetRunningOperation() const;
  // Worker threads on this terminal, counted from just before the thread
  // starts to the last thing it does. A worker keeps the counter itself
  // (WorkerHold), never the terminal: it lets go without touching the object,
  // which an owner following the Busy rule may already have freed. The tree
  // keeps a removed terminal while the count is above 0.
  using WorkerHold = std::shared_ptr<std::atomic<int>>;
  WorkerHold WorkerStarting() {
    m_liveWorkers->fetch_add(1);
    return m_liveWorkers;
  }
  static void WorkerEnded(const WorkerHold& hold) {
    if (hold) hold->fetch_sub(1, std::memory_order_acq_rel);
  }
  int GetLiveWorkerCount() const { return m_liveWorkers->load(std::memory_order_acquire); }
  // A worker still runs on the terminal or an operation holds it.
  bool IsInUse() const { return GetLiveWorkerCount() > 0 || (GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) != 0; }

  // ---- operation starters ----
  // Each creates the work folders (unless told otherwise), claims the
  // terminal, stores its arguments and starts the worker on a thread of its
  // own. 0 when the terminal is Busy or Queued (nothing stored), or when the
  // thread could not be created (the error recorded with its system text).
  int StartExecCommandQuiet(const std::string& command);
  int StartExecCommand(const std::string& command);
  int StartGetLog(OperationWindowId window, int commandId, std::int64_t value);
  int StartGetConfigNotify(OperationWindowId window, int commandId, std::int64_t value);
  int StartGetConfig();
  int StartSendConfig(DWORD restart);
  int StartSendWinConfig(DWORD restart);
  int StartPutFiles();
  int StartUpdateAgent(const std::string& agentFile, OperationWindowId window, int commandId, std::int64_t value);
  int StartUpdateConfigLinux(DWORD restart);
  int StartUpdateConfigWindows(DWORD restart);

  // ---- type and information page (terminaltype.cpp, terminalinfopage.cpp) ----
  // Sets the model id and OS major from the kernel line
  // (TerminalTypeFromUname) and the OS minor to 0: 1. 0, nothing changed,
  // with the error text when the line does not name a known model.
  int SetTypeFromUname(const std::string& kernel, std::string* errorText);
  // A Windows terminal's model and OS version from the kernel text its agent
  // reports: the text kept, SetTypeFromUname, the SSH infos text emptied; a
  // changed model is logged and sets the system-changed bit. False with the
  // error text, nothing changed, when the text names no known model.
  bool LoadWindowsTerminalInfos(const std::string& kernel, std::string* errorText);
  // What the console knows of the terminal, one row per known fact: form 1
  // HTML table rows (outside texts escaped), form 2 "label: value" lines,
  // any other form lines with the values aligned by tabs. `admin` adds the
  // kernel row.
  std::string GetTerminalInfoHTML(int admin, int form) const;

  // ---- fleet map ----
  // Windows terminals: the common values under path + "\" + MAC 1.
  // Both give 0 when the key or a value cannot be written.
  int SaveToConfigMap(const std::string& path);
  // Linux terminals: the common values, then the password values.
  int SaveLinuxToConfigMap(const std::string& path);

  // ---- fields ----
  int m_firstReadPending = 1;
  std::string m_virtualFolder;
  // The terminal index the tree load gave the virtual folder (its hook
  // script's TERM_INDEX); 0 when not loaded from a folder.
  unsigned m_virtualIndex = 0;
  int m_firstReadDelay = 0, m_readDelay = 0, m_sendDelay = 0;
  int m_virtualWiFi = 0;
  CDateTimeEx m_lastRead;
  std::string m_templateName;
  std::atomic<DWORD> m_operationArgument{0};
  int m_vncPasswordChanged = 0;
  int m_sshPortChanged = 0;
  int m_backgroundImagePending = 0;
  int m_storeLogoPending = 0;
  int m_javaKeyStorePending = 0;
  int m_siteExceptionsPending = 0;
  int m_keyConfigurationPending = 0;
  std::string m_command;
  int m_cpsLimit = 0;
  CStringArray m_resolutions;
  CStringArray m_audioDevices;
  CStringArray m_displayNames;
  CDynamicDisplays m_displays;  // from the terminal's xrandr output
  std::string m_backgroundImageFile;
  int m_intelGraphics = 0;
  int m_fileFormat = 0;  // 1 TCL, 2 JSON, 0 not yet known
  // The configuration read last ended in a line end: its write keeps it.
  int m_configFinalLineEnd = 0;
  DWORD m_modelId = 0;
  int m_osMajor = 0, m_osMinor = 0;
  std::string m_userName;
  std::string m_hostName;
  std::string m_networkName;  // the name the terminal gives itself on the network
  std::string m_mac1, m_mac2, m_mac3;
  std::string m_ip1, m_ip2, m_ip3;
  std::string m_connectAddress;
  std::string m_netmask1, m_netmask2, m_netmask3;
  WORD m_port = 0;
  WORD m_configuredPort = 0;
  std::string m_serialNumber;
  DWORD m_useAuthentPassword = 0;
  int m_macMismatch = 0;
  int m_wifiSupport = 0;
  int m_hdmiAudio = 0;
  // Set by the Proxy page and the menu store (GUI thread) when the browser
  // must rebuild its preferences; the next configuration send runs the
  // command and clears the flag once the send went through.
  std::atomic<int> m_firefoxPrefsPending{0};
  std::string m_sessionKeyFile;
  std::string m_privateKeyFile;
  // What the General page's last load of a Windows terminal left of its
  // NTP server list (the servers after the first); no configuration value,
  // so a load that only reads the terminal sets it.
  mutable std::string m_ntpServerRemainder;
  CConfigTreeItem m_templateConfig;
  std::string m_templateFilesFolder;
  CStringArray m_filePermissions;
  // The read's entry of /config/configuration ("path;-rw-r--r--;root;root"),
  // which m_filePermissions leaves out: a send gives the file back its mode
  // and owner.
  std::string m_configurationPermission;
  // The side files the terminal is known to hold (see terminalcopies.h).
  CTerminalFileCopies m_terminalCopies;
  std::string m_kernel;
  std::string m_uptime;
  std::string m_sshInfos;
  std::string m_configSpaceUsed, m_configSpacePercent, m_packageSpaceUsed, m_packageSpacePercent;
  std::string m_runningPrograms;
  std::string m_configToSend, m_lastConfigUpdate, m_serverLastConfigMessage;
  int m_rebootAfter = 0;
  std::string m_lastHeartbeat, m_creationDate, m_lastUpdate;
  int m_tolerantRead = 0;
  int m_newGeneration = 0;
  CUSBDeviceArray m_usbDevices;
  CTimeZonesArray m_timeZones;

 protected:
  // The six addresses are IPv4 numbers in network order, stored as text.
  CConfigurationTerminal(DWORD type, DWORD id, std::string name, std::string mac1, std::string mac2, std::string mac3,
                         std::uint32_t ip1, std::uint32_t ip2, std::uint32_t ip3, std::uint32_t netmask1,
                         std::uint32_t netmask2, std::uint32_t netmask3, std::string connectAddress, WORD port,
                         std::string serialNumber, DWORD modelId, int osMajor, int osMinor);

  // How a starter begins: work folders first, or the Busy test first.
  enum class Folders { Before, AfterClaim, None };
  // Creates the folders, claims the terminal, records the operation, runs
  // `store` and then `launch` (which starts the worker thread); see the
  // starters.
  template <typename StoreArgs, typename Launch>
  int Start(CRunningOperation running, Folders folders, StoreArgs&& store, Launch&& launch);
  // False when a value cannot be written.
  bool WriteConfigMapValues(class CRegistry& key);

 private:
  // Takes the running operation off the terminal (None when there is none).
  CRunningOperation TakeRunningOperation();

  std::atomic<DWORD> m_status{0};
  std::atomic<ITerminalOperationWorkers*> m_workers{nullptr};
  const WorkerHold m_liveWorkers = std::make_shared<std::atomic<int>>(0);
  mutable std::mutex m_textLock;  // error text, detail, last config message, running operation
  CRunningOperation m_running;
  // The started operation's place in line for a slot (0: none drawn).
  std::atomic<std::uint64_t> m_slotTicket{0};
  std::string m_errorText;
  std::string m_errorDetail;
  std::string m_lastConfigMessage;
};

// Certificate records of a Linux terminal and the files to fetch.
struct CCertificateInfos {
  std::string first;
  std::string second;
};

class CConfigurationTerminalLinux : public CConfigurationTerminal {
 public:
  struct CCertificatesInfos {
    std::vector<CCertificateInfos> certificates;
    CStringArray filesToFetch;  // remote path and local path joined by "|"
  };

  CConfigurationTerminalLinux(DWORD id, std::string name, std::string mac1, std::string mac2, std::string mac3,
                              std::uint32_t ip1, std::uint32_t ip2, std::uint32_t ip3, std::uint32_t netmask1,
                              std::uint32_t netmask2, std::uint32_t netmask3, std::string connectAddress, WORD port,
                              std::string serialNumber, DWORD modelId, int osMajor, int osMinor);
  ~CConfigurationTerminalLinux() override;

  // The root password, or the default root password setting when empty;
  // empty while the stored one cannot be read (no other stands in for it).
  std::string GetRootPassword() const;
  // Sets the terminal's own root password ("": the default one) in place of
  // one stored that could not be read.
  void SetRootPassword(const std::string& password);

  int StartRemoveFiles();
  int StartRemovePackage(const std::string& name);
  int StartModulesSignatures(const std::string& folder);
  // The window, when given, hears of the fetch's end as of any operation it
  // started (its finished notice).
  int StartFetchCertificateFiles(OperationWindowId window = {});

  // ---- certificate files (certificatefetch.cpp) ----
  // Fetches the two boot-module signature files into the folder: the
  // terminal computes them itself from OS major 5 on (StartModulesSignatures),
  // before that the get-files list is replaced by the two files and fetched
  // (StartFetchCertificateFiles). The starter's result: 1 started, 0 refused.
  int GetModulesSignatures(const std::string& folder);
  // Fetches every "terminal path|local path" of the get-files list on the
  // calling thread, in one operation (it waits for a slot): the body of the
  // file-fetch worker. Never call it on the GUI thread; a window starts the
  // worker instead. TRUE when every file came; FALSE with the terminal's
  // error set at the first failure.
  BOOL FetchCertificateFiles();

  // Logs "Destroying linux terminal object(ID:%u):'%s'" and frees the
  // object; a null object is ignored.
  static void Destroy(std::unique_ptr<CConfigurationTerminalLinux> object);
  int StartDownloadPackage(const std::string& name, const std::string& localFile);
  int StartInstallPackage(const std::string& name, DWORD install);
  int StartPutPackage(const std::string& localFile, const std::string& name, const std::string& remoteFolder,
                      const std::string& commands);
  int StartStartPackage(const std::string& name, DWORD start);
  int StartUpdatePackagesFromURI(const std::string& uri, DWORD force);

  CCertificatesInfos m_certificates;
  CStringArray m_queuedFiles;
  std::string m_chmodCommands, m_chownCommands;
  CStringArray m_filesBeforeCommand;
  std::string m_signaturesFolder;
  std::string m_localFile;
  std::string m_packageName;
  std::string m_remoteFolder;
  std::string m_packageCommands;
  DWORD m_packageActionPending = 0;
  DWORD m_packageStart = 0;
  DWORD m_packageInstall = 0;
  std::string m_packageURI;
  DWORD m_forceUpdate = 0;
  // Set by the pages (GUI thread) when the scheduled tasks or the printers
  // changed; the next configuration send restarts the service and clears
  // the flag once the restart ran.
  std::atomic<int> m_restartCron{0}, m_restartDedudad{0};
  std::string m_rootPassword;  // empty: the default root password
  // A root password of the fleet map that cannot be read: why (empty when
  // none), and its stored forms as they were read, which a save writes back
  // unchanged. Until a new password is set, a connection that needs the
  // password fails with `why`; the default never stands in for it.
  struct CUnreadableRootPassword {
    std::string why;
    std::optional<std::string> wholeForm, hexForm;
  } m_unreadableRootPassword;
  CTermPackages m_packages;
};

class CConfigurationTerminalWindows : public CConfigurationTerminal {
 public:
  CConfigurationTerminalWindows(DWORD id, std::string name, std::string mac1, std::string mac2, std::string mac3,
                                std::uint32_t ip1, std::uint32_t ip2, std::uint32_t ip3, std::uint32_t netmask1,
                                std::uint32_t netmask2, std::uint32_t netmask3, WORD port, DWORD modelId, int osMajor,
                                int osMinor);
  ~CConfigurationTerminalWindows() override;

  std::string m_agentLogFile;
  std::string m_agentLogText;
  int m_maxLogLines = 75;

  // Logs "Destroying windows terminal object(ID:%u):'%s'", lets go of the
  // agent log texts and frees the object; a null object is ignored.
  static void Destroy(std::unique_ptr<CConfigurationTerminalWindows> object);
};

// Counts of the live objects (the application logs them at exit).
int GetLiveGroupObjectCount();
int GetLiveTemplateObjectCount();
int GetLiveTerminalObjectCount();

// The four per-type default objects, fallbacks of the value lookups.
CConfigurationObject& GetGenericDefault();
CConfigurationObject& GetGroupDefault();
CConfigurationObject& GetTerminalLinuxDefault();
CConfigurationObject& GetTerminalWindowsDefault();
