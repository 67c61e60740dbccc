// The records the fleet server and the console exchange (groups, templates,
// template files, terminals, authorisations, links, roles) and their JSON in
// the two key styles: the entity form (camel-case keys, bodies and replies of
// the entity requests) and the tree form (lower-case keys, the fleet tree and
// its SSH keys).
//
// Entity readers never fail: a missing or mistyped member gives 0, false or
// the empty text, and texts are trimmed of " \b\r\n\t". Tree readers check
// every required member's presence and type and stop at the first missing
// one with "Bad format in JSon stream. Unable to find attribute '<key>' for
// <kind>[id:<id>]."; an optional member that is absent or mistyped leaves the
// field as it was; texts are taken as they are.
#pragma once

#include <string>

#include "platform/wintypes.h"

class CJSonItem;

// The home group of the fleet has this fixed id on the server.
inline constexpr int kHomeGroupId = 999999;

struct CGroupEntity {
  CGroupEntity();

  int groupId = 0;  // -1 for a group to be created
  int parentGroupId = 0;
  std::string name;
  std::string parentName;
  std::string updateTimeRange;  // items separated by ';'
  bool inherited = false;
  int updateMaxTerminal;
  int updateMaxBandwidth = 0;
  std::string ipRange;  // items separated by ';'
  std::string rootPassword;
  std::string rootPasswordChangeDate;
  bool ignoreReassignIP = false;
  int authId = 0;

  // The default of updateMaxTerminal: the machine setting
  // UpdateMaxTerminalGlobal as the console read it at start-up (25 until set).
  static void SetDefaultUpdateMaxTerminal(int value);
  static int GetDefaultUpdateMaxTerminal();

  void ToJson(CJSonItem& json, bool shortForm) const;
  void FromJson(const CJSonItem& json);
};

struct CTemplateEntity {
  int templateId = 0;
  int groupId = 0;
  std::string name;
  std::string content;
  std::string groupName;
  int termsCount = 0;
  int termsNotUptodate = 0;
  int termsPendingUpdate = 0;
  int termsSkipUpdate = 0;
  std::string creationDate;
  std::string lastUpdate;

  void ToJson(CJSonItem& json, bool shortForm) const;
  void FromJson(const CJSonItem& json);
};

struct CTemplateObjectEntity {
  int templateObjectId = 0;
  int templateId = 0;
  int type = 0;
  std::string name;
  std::string content;  // the file's bytes in Base64
  std::string sum;      // MD5 of the file, 32 lower-case hex digits

  void ToJson(CJSonItem& json) const;
  void FromJson(const CJSonItem& json);
};

struct CTerminalEntity {
  int terminalId = 0;
  int groupId = 0;
  std::string userName;
  std::string aliasName;
  std::string networkName;
  std::string macAddress[3];
  std::string ipAddress[3];
  std::string ipNetmask[3];
  std::string commPort;
  int type = 0;
  std::string termFw;
  std::string serialNumber;
  bool useAuthentPwd = false;
  std::string sshRootPwd;  // clear
  std::string configToSend;
  std::string lastConfigUpdate;
  std::string lastConfigMessage;
  bool rebootAfterCs = false;
  std::string lastHeartbeat;
  std::string creationDate;
  std::string lastUpdate;
  int templateId = 0;
  std::string templateName;
  std::string sshKeysSign;
  std::string initSign;
  std::string kernelSign;
  std::string configSign;
  std::string hbgIp;

  void ReadAddressesJson(const CJSonItem& json);
  void ToJson(CJSonItem& json) const;
};

struct CAuthorizationEntity {
  int authorizationId = 0;
  std::string name;
  std::string description;
  bool disabled = false;
  bool qeltermAdmin = false;
  std::string creationDate;
  std::string lastUpdate;
  bool system = false;

  void ToJson(CJSonItem& json, bool shortForm) const;
  void FromJson(const CJSonItem& json);
};

struct CGroupTermEntity {
  int groupTermId = 0;
  std::string name;
  std::string description;

  void ToJson(CJSonItem& json) const;
  void FromJson(const CJSonItem& json);
};

struct CRoleEntity {
  int roleId = 0;
  std::string name;
  std::string description;

  void ToJson(CJSonItem& json) const;
  void FromJson(const CJSonItem& json);
};

// ---- Tree form ----

BOOL ReadGroupJson(const CJSonItem& json, CGroupEntity& group, std::string* error);
BOOL ReadTemplateJson(const CJSonItem& json, CTemplateEntity& entity, std::string* error);
// The SSH root password is decoded from its stored-value form when it has one.
// The terminal's root password as the server stores it, encoded, made
// clear in place; FALSE with why when its key cannot be read.
BOOL DecodeTerminalRootPassword(CTerminalEntity& terminal, std::string* error);
BOOL ReadTerminalJson(const CJSonItem& json, CTerminalEntity& terminal, std::string* error);
// Writes the key of the object ("sshKeyFile", "contentBase64", "sum") to
// `keyPath` (private, replaced only once its MD5 matched "sum").
BOOL ReadSSHKeyJson(const CJSonItem& json, const std::string& keyPath, std::string* error);
// The same into the key folder, under a name made from the MD5 of the key's
// bytes ("_sk~<32 hex digits>.ppk"), never from the server's texts: a key
// keeps its file whatever its place in the list, and a file's content never
// changes under a reader. The path goes to *keyPath (also on failure, once
// the content was read).
BOOL ReadSSHKeyJsonIntoFolder(const CJSonItem& json, const std::string& keyFolder, std::string* keyPath,
                              std::string* error);
// "_sk~<md5>.ppk" of the Base64 text's bytes.
std::string ReceivedSSHKeyFileName(const std::string& contentBase64);

void WriteGroupJson(CJSonItem& parent, CJSonItem& object, const CGroupEntity& group, bool full);
void WriteTemplateJson(CJSonItem& parent, const CTemplateEntity& entity);
void WriteTerminalJson(CJSonItem& parent, CJSonItem& object, const CTerminalEntity& terminal, bool full);
BOOL WriteSSHKeyJson(CJSonItem& parent, const std::string& keyPath, std::string* error);
