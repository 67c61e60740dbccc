// The fleet tree that the fleet server sends for "/tree?alldata=1&orderby=name"
// read into records: the server's settings, the home group with its counters,
// and every group at any depth with its sub-groups, terminals and templates.
// The SSH keys of the tree are written to the key folder under the names
// "_sk~<md5>.ppk" (the MD5 of the key's bytes), each checked against the
// server's MD5 before it replaces an older file.
#pragma once

#include <string>
#include <vector>

#include "net/serverentities.h"
#include "platform/wintypes.h"

class CJSonItem;

struct CFleetTreeGroup {
  CGroupEntity group;
  int groupCount = 0;
  int terminalCount = 0;
  int templateCount = 0;
  int recurseGroupCount = 0;
  int recurseTerminalCount = 0;
  int recurseTemplateCount = 0;
  std::vector<CFleetTreeGroup> groups;
  std::vector<CTerminalEntity> terminals;
  std::vector<CTemplateEntity> templates;
};

struct CFleetTree {
  std::string productVersion;
  std::string remoteControlWarningMessage;
  std::string vncProxyHost;
  std::string vncProxyPort;
  int sshProxyType = 0;
  std::string sshProxyHost;
  std::string sshProxyPort;
  std::string sshProxyUser;
  std::string sshProxyPwd;
  std::string gatewayHostName;
  std::string gatewayInternalPort;
  int termUpTimeOut = 15;  // minutes
  std::string homeTitle = "Home";
  // The home group (id 999999): its settings and counters, and the groups.
  CFleetTreeGroup home;
  std::vector<std::string> sshKeyFiles;
};

// Reads the reply document (its member "data"); FALSE with the first
// failing record's or key's text.
BOOL ReadFleetTree(const CJSonItem& reply, const std::string& keyFolder, CFleetTree& tree, std::string* error);
