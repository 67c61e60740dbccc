// The fleet server's tree document read into plain values: the server's
// parameters, its SSH keys, and Home with its groups, their terminals and
// templates. The fleet tree applies what is read here; nothing here knows
// a window. A member that does not read stops the read where it stands:
// what came before it is kept, and the failure is marked at its group, so
// the tree applies as much of the document as the server's order allows.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/jsonitem.h"
#include "net/serverentities.h"
#include "platform/wintypes.h"

class CLogger;

// The member counts the server gives for a group (and for Home).
struct FleetGroupCounts {
  DWORD groupCount = 0, terminalCount = 0, templateCount = 0;
  DWORD recurseGroupCount = 0, recurseTerminalCount = 0, recurseTemplateCount = 0;
  bool operator==(const FleetGroupCounts&) const = default;
};

// A group of the document, its members in the server's order.
struct CServerTreeGroup {
  CGroupEntity record;
  FleetGroupCounts counts;
  std::vector<CServerTreeGroup> groups;
  std::vector<CTerminalEntity> terminals;
  std::vector<CTemplateEntity> templates;
  // Where the read of this group stopped: its record, or the member after
  // the last one kept (its sub-groups stop at their own mark).
  enum class Stop { None, Record, SubGroup, Terminal, Template };
  Stop stop = Stop::None;
  std::string error;
};

// A proxy text the document may carry: taken only when it is there.
struct CServerTreeText {
  bool present = false;
  std::string value;
};

struct CServerTree {
  // The document's "data" was there.
  bool hasData = false;
  std::string productVersion;
  std::string remoteControlWarning;
  // The proxies and the console gateway.
  CServerTreeText vncProxyHost, vncProxyPort, sshProxyHost, sshProxyPort, gatewayHost, gatewayPort;
  bool sshProxyTypePresent = false;
  int sshProxyType = 0;
  // As received (encoded); always taken, absent meaning empty.
  CServerTreeText sshProxyUser, sshProxyPassword;
  // Minutes a terminal counts as up after its heart beat (15 when not given).
  int upTimeOut = 15;
  // Home.
  std::string homeTitle;  // "Home" when not given
  std::string homeTimeRange;
  DWORD homeMaxTerminals = 0;
  DWORD homeMaxBandwidth = 0;
  FleetGroupCounts homeCounts;
  // "Home param:..." lines for the log (secrets shown as set and length).
  std::vector<std::string> homeParameterLines;
  // The keys, each as the server sent it (stored with StoreServerSSHKey).
  std::vector<CJSonItem> sshKeys;
  // Home's groups; the read stopped at the last one when its mark is set.
  std::vector<CServerTreeGroup> groups;
};

// "Client-Response-Content.json", or with the time stamp
// "Client-Response-Content-YYYYmmdd-HHMMSS.json" of the given local time.
std::string TreeResponseFileName(bool withTimeStamp, WORD year, WORD month, WORD day, WORD hour, WORD minute,
                                 WORD second);
// When the settings ask for it, a copy of the document, its secrets hidden,
// in the private folder.
void SaveServerTreeCopy(const CJSonItem& document, CLogger* log);

// False (and "Empty data in response" logged) when the document has no data.
bool ReadServerTree(const CJSonItem& document, CServerTree& tree, CLogger* log);
// True when a group of the list (or one of theirs) stopped the read.
bool ServerTreeGroupStopped(const CServerTreeGroup& group);

// The document's proxies and console gateway into the process-wide
// transport settings, in one step, each logged ("Proxy param:%s, value:%s").
void ApplyServerProxySettings(const CServerTree& tree, CLogger* log);

// One key of the document written into the work folder and known to the
// console's SSH sessions (once per run; a converted file already there for
// the same key is kept).
bool StoreServerSSHKey(const CJSonItem& key, int level, CLogger* log, std::string* error);

// A server parameter's value as the log shows it: as received, except for a
// secret one (a password), of which only whether it is set and its length
// are shown.
std::string LoggedParameterValue(const std::string& name, const std::string& value);
