// The registry settings of the console and its two companion services: one
// row per setting, in catalogue order. Every accessor of CRegistrySettings is
// produced from these rows, and the tests walk the same rows.
//
// Columns: identifier (the accessor names are the kind followed by it),
// value name (used verbatim, dots included), key (below either root), type,
// default. Keys: Main "Software\\Trevalo\\Harbix" and its sub-keys Client
// "HarbixClient", Svc "HarbixSvc" and Agent "QelTermAgentSvc". Types: Str
// (text, REG_SZ), Int (32-bit signed), Dword, Uint (32-bit unsigned), Word
// (16-bit unsigned), all numbers stored as REG_DWORD. Defaults: Text("...")
// a literal, Num(n) a number, Folder() the program's folder, FolderPlus("p")
// that folder joined with a relative path, AppDataPlus("p") the user's
// application-data folder joined with a relative path; computed at each read.
//
// ClientCertPassword and HarbixDBPwd keep their long-standing default values
// here, as settings an administrator can change, so that installations that
// rely on them keep working.
#pragma once

// clang-format off
#define HARBIX_SETTINGS_TABLE(X) \
  X(BrowserPath, "BrowserPath", Client, Str, Text("")) \
  X(ClientCertPassword, "ClientCertPassword", Main, Str, Text("vermot")) \
  X(ClientCertPath, "ClientCertPath", Main, Str, FolderPlus("certificates/client.pem")) \
  X(HarbixClientLanguage, "HarbixClientLanguage", Client, Word, Num(0xFFFF)) \
  X(DumpResourcesEnabled, "DumpResourcesEnabled", Client, Int, Num(0)) \
  X(DumpResourcesInterval, "DumpResourcesInterval", Client, Dword, Num(120)) \
  X(DBFetchScrollArraySize_HARBIX_GROUP, "DBFetchScrollArraySize.HARBIX_GROUP", Main, Dword, Num(1000)) \
  X(DBFetchScrollArraySize_HARBIX_TEMPLATE, "DBFetchScrollArraySize.HARBIX_TEMPLATE", Main, Dword, Num(1000)) \
  X(DBFetchScrollArraySize_HARBIX_TEMPLATE_OBJECT, "DBFetchScrollArraySize.HARBIX_TEMPLATE_OBJECT", Main, Dword, Num(5)) \
  X(DBFetchScrollArraySize_HARBIX_TERMINAL, "DBFetchScrollArraySize.HARBIX_TERMINAL", Main, Dword, Num(1000)) \
  X(DBFetchScrollArraySize_HARBIX_TERMINAL_PACKAGES, "DBFetchScrollArraySize.HARBIX_TERMINAL_PACKAGES", Main, Dword, Num(1000)) \
  X(DBFetchScrollArraySize_HARBIX_TERMINALS_ACTIVE, "DBFetchScrollArraySize.HARBIX_TERMINALS_ACTIVE", Main, Dword, Num(1000)) \
  X(ForceLoadTerminalConfigOnError, "ForceLoadTerminalConfigOnError", Client, Int, Num(0)) \
  X(HideTermsOlderThan, "HideTermsOlderThan", Main, Dword, Num(0)) \
  X(InstallDir, "InstallDir", Client, Str, Folder()) \
  X(Language, "Language", Main, Word, Num(0xFFFF)) \
  X(LastLogin, "LastLogin", Client, Str, Text("")) \
  X(ListGroupTermAutoExpand, "ListGroupTermAutoExpand", Client, Int, Num(1)) \
  X(LogLevelHTTPClient, "LogLevelHTTPClient", Client, Str, Text("")) \
  X(MaxConcurrentTerms, "MaxConcurrentTerms", Client, Dword, Num(5)) \
  X(NoDBFetchScroll, "NoDBFetchScroll", Main, Int, Num(0)) \
  X(NoLibSSH2, "NoLibSSH2", Main, Int, Num(0)) \
  X(PackageForceUpdate, "PackageForceUpdate", Client, Int, Num(1)) \
  X(PackageURI, "PackageURI", Client, Str, Text("http://<package_uri>/")) \
  X(ProxyDomainName, "ProxyDomainName", Client, Str, Text("")) \
  X(ProxyHostName, "ProxyHostName", Client, Str, Text("")) \
  X(ProxyHttpConnectionType, "ProxyHttpConnectionType", Client, Dword, Num(0)) \
  X(ProxyPassword, "ProxyPassword", Client, Str, Text("")) \
  X(ProxyPort, "ProxyPort", Client, Str, Text("")) \
  X(ProxyType, "ProxyType", Client, Dword, Num(0)) \
  X(ProxyUserName, "ProxyUserName", Client, Str, Text("")) \
  X(QueryServerInterval, "QueryServerInterval", Client, Dword, Num(300)) \
  X(RemoteControlWarningMessage, "RemoteControlWarningMessage", Client, Str, Text("")) \
  X(RemoteControlWarningMessageDisabled, "RemoteControlWarningMessageDisabled", Client, Int, Num(0)) \
  X(RootCertPath, "RootCertPath", Main, Str, FolderPlus("certificates/rootcert.pem")) \
  X(SSLEnableUnsecure, "SSLEnableUnsecure", Client, Int, Num(0)) \
  X(SaveToFileJSonResponse, "SaveToFileJSonResponse", Client, Int, Num(0)) \
  X(SaveToFileTimeStamp, "SaveToFileTimeStamp", Client, Int, Num(0)) \
  X(ScanBroadcast, "ScanBroadcast", Client, Int, Num(0)) \
  X(ScanChoiceTo, "ScanChoiceTo", Client, Int, Num(0)) \
  X(ScanFirstIPAddress, "ScanFirstIPAddress", Client, Str, Text("192.168.1.10")) \
  X(ScanIPCount, "ScanIPCount", Client, Dword, Num(10)) \
  X(ScanLastIPAddress, "ScanLastIPAddress", Client, Str, Text("192.168.1.19")) \
  X(ScanMaxConcurrentConnections, "ScanMaxConcurrentConnections", Client, Int, Num(20)) \
  X(ScanPort, "ScanPort", Client, Str, Text("443")) \
  X(ServerHostName, "ServerHostName", Client, Str, Text("Localhost")) \
  X(SockSSLMultiTransac, "SockSSLMultiTransac", Main, Int, Num(1)) \
  X(SocketBufferSize, "SocketBufferSize", Main, Dword, Num(4096000)) \
  X(SocketWaitRecvTimeOut, "SocketWaitRecvTimeOut", Main, Dword, Num(30)) \
  X(SubGroupTotalization, "SubGroupTotalization", Client, Int, Num(0)) \
  X(APIAuthenticationDisabled, "APIAuthenticationDisabled", Svc, Int, Num(0)) \
  X(APIDebugInfos, "APIDebugInfos", Svc, Int, Num(0)) \
  X(APIDefDir, "APIDefDir", Svc, Str, FolderPlus("www/apidef")) \
  X(APIHiddenEnabled, "APIHiddenEnabled", Svc, Int, Num(0)) \
  X(AuthAPITestDir, "AuthAPITestDir", Svc, Str, FolderPlus("www/AuthAPITest")) \
  X(AuthentDNSDomain, "AuthentDNSDomain", Svc, Str, Text("")) \
  X(HarbixClientDListenAddr, "HarbixClientDListenAddr", Svc, Str, Text("0.0.0.0:4648")) \
  X(ClientDListenerEnabled, "ClientDListenerEnabled", Svc, Int, Num(0)) \
  X(ConfigDir, "ConfigDir", Svc, Str, FolderPlus("Config")) \
  X(ConfigRootBaseDir, "ConfigRootBaseDir", Svc, Str, FolderPlus("www/terminals/config")) \
  X(HarbixDBName, "HarbixDBName", Svc, Str, Text("Harbix")) \
  X(HarbixDBPwd, "HarbixDBPwd", Svc, Str, Text("plumtor")) \
  X(HarbixDBUser, "HarbixDBUser", Svc, Str, Text("Harbix")) \
  X(FirmwareDir, "FirmwareDir", Svc, Str, FolderPlus("Firmware")) \
  X(HarbixHTTPDListenAddr, "HarbixHTTPDListenAddr", Svc, Str, Text("0.0.0.0:80")) \
  X(HarbixHTTPSListenAddr, "HarbixHTTPSListenAddr", Svc, Str, Text("0.0.0.0:443")) \
  X(LogDir, "LogDir", Svc, Str, FolderPlus("Logs")) \
  X(LogLevelLibSSH2, "LogLevelLibSSH2", Svc, Str, Text("")) \
  X(NoVNCDir, "NoVNCDir", Svc, Str, FolderPlus("www/NoVNC")) \
  X(PackagesDir, "PackagesDir", Svc, Str, FolderPlus("Packages")) \
  X(QueryADMaxObjects, "QueryADMaxObjects", Svc, Uint, Num(100)) \
  X(SSLCertificate, "SSLCertificate", Svc, Str, Text("")) \
  X(SSLEnabled, "SSLEnabled", Svc, Int, Num(0)) \
  X(STunnelExePath, "STunnelExePath", Svc, Str, Text("")) \
  X(SwaggerUIDir, "SwaggerUIDir", Svc, Str, FolderPlus("www/swagger-ui")) \
  X(SwaggerUIEnabled, "SwaggerUIEnabled", Svc, Int, Num(0)) \
  X(TFTPListenAddrPort, "TFTPListenAddrPort", Svc, Str, Text("0.0.0.0:69")) \
  X(TFTPRootDir, "TFTPRootDir", Svc, Str, FolderPlus("tftproot")) \
  X(TerminalSendConfigCheckoutTime, "TerminalSendConfigCheckoutTime", Svc, Dword, Num(120)) \
  X(TerminalSendConfigNextRetryTime, "TerminalSendConfigNextRetryTime", Svc, Dword, Num(7200)) \
  X(TraceActivated, "TraceActivated", Svc, Int, Num(0)) \
  X(UpdateConfigFromTerminal, "UpdateConfigFromTerminal", Svc, Int, Num(0)) \
  X(UpdateMaxTerminalGlobal, "UpdateMaxTerminalGlobal", Svc, Dword, Num(25)) \
  X(UpdateRootBaseDir, "UpdateRootBaseDir", Svc, Str, FolderPlus("www/terminals/update")) \
  X(VNCRepeaterActivated, "VNCRepeaterActivated", Svc, Int, Num(0)) \
  X(VNCRepeaterDListenAddr, "VNCRepeaterDListenAddr", Svc, Str, Text("0.0.0.0:5901")) \
  X(QelTermStatsDir, "QelTermStatsDir", Svc, Str, FolderPlus("QelTermStats")) \
  X(TemplatesConfigDir, "TemplatesConfigDir", Client, Str, AppDataPlus("Harbix/TemplatesConfig")) \
  X(TermNavSearchLast, "TermNavSearchLast", Client, Str, Text("")) \
  X(TerminalTraceActivated, "TerminalTraceActivated", Client, Int, Num(0)) \
  X(TerminalsPing, "TerminalsPing", Client, Int, Num(0)) \
  X(TestGetConfigEnabled, "TestGetConfigEnabled", Client, Int, Num(0)) \
  X(TestGetConfigInterval, "TestGetConfigInterval", Client, Dword, Num(60)) \
  X(TimeStampScripts, "TimeStampScripts", Main, Int, Num(0)) \
  X(TraceBufferSize, "TraceBufferSize", Main, Dword, Num(512)) \
  X(VNCRepeaterHostName, "VNCRepeaterHostName", Client, Str, Text("")) \
  X(VNCRepeaterPort, "VNCRepeaterPort", Client, Str, Text("")) \
  X(QelTermAgentUpdateTimeOut, "QelTermAgentUpdateTimeOut", Client, Dword, Num(10)) \
  X(QelTermAgentDListenAddr, "QelTermAgentDListenAddr", Agent, Str, Text("0.0.0.0:443")) \
  X(QelTermAgentLogDir, "LogDir", Agent, Str, FolderPlus("Logs"))

// Values that used to be built into the programs: the keys of the
// stored-value text encodings and of the VNC password file (hex texts), the
// root password terminals are delivered with, and the password of the
// console's expert mode (read from the machine store only). Their defaults
// are the values that terminals, templates, the fleet server and the users
// have always used; an administrator can change them here.
// AdminTokenKeyTable has no built-in value at all: it is the fleet's shared
// secret of the terminals' administration token, made from the system's
// randomness at its first use and read from the machine store only.
#define HARBIX_KEY_SETTINGS_TABLE(X) \
  X(TerminalDefaultRootPassword, "TerminalDefaultRootPassword", Main, Str, Text("korvu")) \
  X(StoredValueDesKey, "StoredValueDesKey", Main, Str, Text("a7d03fb2916ec84b")) \
  X(CryptedValueDefaultKey, "CryptedValueDefaultKey", Main, Str, Text("3c9e07b15fa24d86e1c07a39b5f2486d0e93a7c15b2f4e860d17c93ab45e2f70")) \
  X(StringCipherKey, "StringCipherKey", Main, Str, Text("515037585f574f524d4c414e445f383856545f4452555133")) \
  X(VncPasswordFileKey, "VncPasswordFileKey", Main, Str, Text("17526b06234e5807")) \
  X(ExpertModePassword, "ExpertModePassword", Main, Str, Text("&?tv?e&")) \
  X(AdminTokenKeyTable, "AdminTokenKeyTable", Main, Str, Text(""))

// Every setting: the catalogue, then the former built-in values.
#define HARBIX_ALL_SETTINGS(X) HARBIX_SETTINGS_TABLE(X) HARBIX_KEY_SETTINGS_TABLE(X)

// The settings that are secrets, by identifier: their values under
// HKEY_LOCAL_MACHINE are kept in the machine store's secrets file, which
// only its owner reads (the machine store itself is readable by every
// user). Every password and pass phrase of the catalogue: the database and
// proxy passwords; the root password of the terminals, which opens every
// terminal of the fleet; the client certificate's pass phrase; the expert
// mode's password. Another user keeps a copy of their own in their private
// store where the reader takes the user's value first (the root password,
// the pass phrase); the expert mode's password counts only from the
// machine store, so a user who may not read it there cannot switch to
// expert mode. The former built-in keys of the text encodings stay
// readable, because the console of every user reads them from the machine
// store.
#define HARBIX_SECRET_SETTINGS(X) \
  X(HarbixDBPwd) \
  X(ProxyPassword) \
  X(TerminalDefaultRootPassword) \
  X(ClientCertPassword) \
  X(ExpertModePassword)

// Other secret values under the settings keys, by key and value name ('*'
// for any run of characters): the passwords of the named databases.
#define HARBIX_SECRET_VALUE_PATTERNS(X) \
  X(Svc, "HarbixDB.*.Pwd")
// clang-format on
