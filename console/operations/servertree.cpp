/*
 * Turns the server's JSON tree document into plain values and carries parts of them into the
 * program's shared state. ReadServerTree relies on ReadGroup, which recurses through the groups
 * and, when a member does not read, leaves a stop mark at each level above it.
 * ApplyServerProxySettings copies the proxy values of such a tree into the process-wide settings.
 * StoreServerSSHKey writes one key into the work folder and adds it to the list of received keys
 * under that list's lock. Passwords pass through LoggedParameterValue before they are logged.
 */
#include "console/operations/servertree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/secretmembers.h"
#include "commonlib/textforms.h"
#include "commonlib/workdir.h"
#include "console/model/receivedsshkeys.h"
#include "console/operations/sshproxysettings.h"
#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"
#include "logging/logfactory.h"
#include "net/restsession.h"

namespace {

// The numbers are the server's own and are not compared with the members read, so after a stopped
// read they can be higher than the sizes of the lists.
FleetGroupCounts CountsOf(const CJSonItem& group) {
  FleetGroupCounts counts;
  counts.groupCount = static_cast<DWORD>(group.GetInt("groupCount"));
  counts.terminalCount = static_cast<DWORD>(group.GetInt("terminalCount"));
  counts.templateCount = static_cast<DWORD>(group.GetInt("templateCount"));
  counts.recurseGroupCount = static_cast<DWORD>(group.GetInt("recurseGroupCount"));
  counts.recurseTerminalCount = static_cast<DWORD>(group.GetInt("recurseTerminalCount"));
  counts.recurseTemplateCount = static_cast<DWORD>(group.GetInt("recurseTemplateCount"));
  return counts;
}

// Only a JSON string counts as present: a port sent as the number 1080 gives present false and an
// empty value, just as an absent member does.
CServerTreeText TextOf(const CJSonItem& data, const char* name) {
  CServerTreeText text;
  text.present = data.IsString(name) != FALSE;
  if (text.present) text.value = data.GetString(name);
  return text;
}

// A group and its members, depth first in the server's order (sub-groups,
// terminals, templates); false at the first member that does not read.
bool ReadGroup(const CJSonItem& json, CServerTreeGroup& group) {
  if (!ReadGroupJson(json, group.record, &group.error)) {
    group.stop = CServerTreeGroup::Stop::Record;
    return false;
  }
  group.counts = CountsOf(json);
  CJSonItem subGroups;
  subGroups.RefMember(json, "Groups");
  for (int i = 0; i < subGroups.GetCount(); ++i) {
    CJSonItem item;
    item.RefArrayItem(subGroups, i);
    // The sub-group is added before it is read, so one that fails stays in the list with its own
    // mark and the members it got so far. The parent is then marked SubGroup; the text of the
    // failure is at the innermost stopped group.
    group.groups.emplace_back();
    if (!ReadGroup(item, group.groups.back())) {
      group.stop = CServerTreeGroup::Stop::SubGroup;
      return false;
    }
  }
  CJSonItem terminals;
  terminals.RefMember(json, "Terminals");
  for (int i = 0; i < terminals.GetCount(); ++i) {
    CJSonItem item;
    item.RefArrayItem(terminals, i);
    // Unlike a sub-group, a terminal is kept only once it has read completely. If the second of
    // three fails, the list holds one, and neither the third nor the templates are looked at.
    CTerminalEntity entity;
    if (!ReadTerminalJson(item, entity, &group.error)) {
      group.stop = CServerTreeGroup::Stop::Terminal;
      return false;
    }
    group.terminals.push_back(std::move(entity));
  }
  CJSonItem templates;
  templates.RefMember(json, "Templates");
  for (int i = 0; i < templates.GetCount(); ++i) {
    CJSonItem item;
    item.RefArrayItem(templates, i);
    CTemplateEntity entity;
    if (!ReadTemplateJson(item, entity, &group.error)) {
      group.stop = CServerTreeGroup::Stop::Template;
      return false;
    }
    group.templates.push_back(std::move(entity));
  }
  return true;
}

// The converted key and the public-key tool's output beside a key file.
std::string ConvertedKeyPath(const std::string& keyFile) { return keyFile.substr(0, keyFile.find(".ppk")); }

// lstat does not follow a symbolic link, so a link gives false even when its target is a regular
// file; a path that does not exist gives false too.
bool IsRegularFileNoFollow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string TreeResponseFileName(bool withTimeStamp, WORD year, WORD month, WORD day, WORD hour, WORD minute,
                                 WORD second) {
  std::string name = "Client-Response-Content";
  if (withTimeStamp) name += StrFormat("-%04d%02d%02d-%02d%02d%02d", year, month, day, hour, minute, second);
  return name + ".json";
}

void SaveServerTreeCopy(const CJSonItem& document, CLogger* log) {
  if (CRegistrySettings::GetSaveToFileJSonResponse() == 0) return;
  SYSTEMTIME now{};
  CDateTimeEx local;
  local.SetNowLocal();
  local.GetSystemTime(now);
  const std::string name = TreeResponseFileName(CRegistrySettings::GetSaveToFileTimeStamp() != 0, now.wYear, now.wMonth,
                                                now.wDay, now.wHour, now.wMinute, now.wSecond);
  SaveJsonResponseToFile(log, name, document);
}

bool ReadServerTree(const CJSonItem& document, CServerTree& tree, CLogger* log) {
  tree = CServerTree();
  CJSonItem data;
  data.RefMember(document, "data");
  if (data.GetItem() == nullptr || data.IsNull()) {
    if (log) log->Error("Empty data in response");
    return false;
  }
  tree.hasData = true;
  tree.productVersion = data.GetString("ProductVersion");
  tree.remoteControlWarning = data.GetString("RemoteControlWarningMessage");

  tree.vncProxyHost = TextOf(data, "QelTermVNCProxyHost");
  tree.vncProxyPort = TextOf(data, "QelTermVNCProxyPort");
  tree.sshProxyTypePresent = data.IsNumber("QelTermSSHProxyType") != FALSE;
  if (tree.sshProxyTypePresent) tree.sshProxyType = data.GetInt("QelTermSSHProxyType");
  tree.sshProxyHost = TextOf(data, "QelTermSSHProxyHost");
  tree.sshProxyPort = TextOf(data, "QelTermSSHProxyPort");
  tree.sshProxyUser = TextOf(data, "QelTermSSHProxyUser");
  tree.sshProxyPassword = TextOf(data, "QelTermSSHProxyPwd");
  tree.gatewayHost = TextOf(data, "HarbixGatewayHostName");
  tree.gatewayPort = TextOf(data, "HarbixGatewayInternalPort");

  const int upTimeOut = data.GetInt("TermUpTimeOut");
  // A 0 sent by the server is treated as no value and becomes 15 minutes, while a 30 stays 30.
  tree.upTimeOut = upTimeOut == 0 ? 15 : upTimeOut;

  tree.homeTitle = data.GetString("HomeTitle");
  tree.homeTimeRange = data.GetString("HomeUpdateTimeRange");
  tree.homeMaxTerminals = static_cast<DWORD>(data.GetInt("HomeUpdateMaxTerminal"));
  tree.homeMaxBandwidth = static_cast<DWORD>(data.GetInt("HomeUpdateMaxBandwidth"));
  for (const char* name : {"HomeTitle", "HomeUpdateTimeRange"}) {
    if (data.IsString(name))
      tree.homeParameterLines.push_back(StrFormat("Home param:%s, value:%s", name, data.GetString(name).c_str()));
  }
  for (const char* name : {"HomeUpdateMaxTerminal", "HomeUpdateMaxBandwidth"}) {
    if (data.IsNumber(name))
      tree.homeParameterLines.push_back(
          StrFormat("Home param:%s, value:%u", name, static_cast<unsigned>(data.GetInt(name))));
  }
  for (const char* name : {"HomeRootPassword", "HomeRootPasswordChangeDate"}) {
    if (data.IsString(name))
      tree.homeParameterLines.push_back(
          StrFormat("Home param:%s, value:%s", name, LoggedParameterValue(name, data.GetString(name)).c_str()));
  }
  if (tree.homeTitle.empty()) tree.homeTitle = "Home";

  CJSonItem keys;
  keys.RefMember(data, "SSHKeys");
  for (int i = 0; i < keys.GetCount(); ++i) {
    CJSonItem key;
    // The tree keeps these items after the call, so they are taken with CopyArrayItem and not with
    // the RefArrayItem used for items dropped at the end of each turn.
    key.CopyArrayItem(keys, i);
    tree.sshKeys.push_back(std::move(key));
  }

  CJSonItem home;
  home.RefMember(data, "Home");
  tree.homeCounts = CountsOf(home);
  CJSonItem groups;
  groups.RefMember(home, "Groups");
  for (int i = 0; i < groups.GetCount(); ++i) {
    CJSonItem item;
    item.RefArrayItem(groups, i);
    tree.groups.emplace_back();
    // A failed group ends the loop, but the function still returns true so that what was read can
    // be applied. The caller finds the failure by asking ServerTreeGroupStopped about the last
    // group.
    if (!ReadGroup(item, tree.groups.back())) break;
  }
  return true;
}

// Looking at the group itself is enough for its whole branch, because ReadGroup marks each group
// above a failed one with SubGroup.
bool ServerTreeGroupStopped(const CServerTreeGroup& group) { return group.stop != CServerTreeGroup::Stop::None; }

void ApplyServerProxySettings(const CServerTree& tree, CLogger* log) {
  auto logParameter = [&](const char* name, const std::string& value) {
    if (log) log->InfoFormat("Proxy param:%s, value:%s", name, LoggedParameterValue(name, value).c_str());
  };
  // Only the members present are taken, but for the proxy's user and
  // password, which always are (absent: empty).
  UpdateSSHProxySettings([&](CSSHProxySettings& settings) {
    // The terminals' proxy is now the server's.
    settings.sshProxyFromServer = true;
    settings.sshProxySettingsError.clear();
    settings.sshProxyPasswordError.clear();
    auto take = [&](const char* name, const CServerTreeText& text, std::string& field) {
      // An absent text leaves the former setting as it is, while one that is present but empty
      // clears it.
      if (!text.present) return;
      field = text.value;
      logParameter(name, field);
    };
    take("QelTermVNCProxyHost", tree.vncProxyHost, settings.vncProxyHost);
    take("QelTermVNCProxyPort", tree.vncProxyPort, settings.vncProxyPort);
    if (tree.sshProxyTypePresent) {
      settings.sshProxyType = tree.sshProxyType;
      if (log) log->InfoFormat("Proxy param:%s, value:%d", "QelTermSSHProxyType", settings.sshProxyType);
    }
    take("QelTermSSHProxyHost", tree.sshProxyHost, settings.sshProxyHost);
    take("QelTermSSHProxyPort", tree.sshProxyPort, settings.sshProxyPort);
    for (const auto& [name, text, field] :
         {std::tuple<const char*, const CServerTreeText*, std::string*>{"QelTermSSHProxyUser", &tree.sshProxyUser,
                                                                        &settings.sshProxyUser},
          {"QelTermSSHProxyPwd", &tree.sshProxyPassword, &settings.sshProxyPassword}}) {
      // The value is logged before decoding, so the length shown for the password is that of its
      // encoded text. An empty or absent value is not decoded and clears the field, so the
      // credentials of an earlier proxy are not carried over to this one.
      if (text->present) logParameter(name, text->value);
      *field = text->value.empty() ? std::string() : DecodeCryptedString(text->value);
    }
    take("HarbixGatewayHostName", tree.gatewayHost, settings.gatewayHost);
    take("HarbixGatewayInternalPort", tree.gatewayPort, settings.gatewayPort);
  });
}

bool StoreServerSSHKey(const CJSonItem& json, int level, CLogger* log, std::string* error) {
  std::string keyFile;
  if (!ReadSSHKeyJsonIntoFolder(json, GetWorkDir(), &keyFile, error)) return false;
  // A key file named key1.ppk has its converted form at key1 in the same folder.
  const std::string converted = ConvertedKeyPath(keyFile);
  // The same key read earlier in this run keeps its files: they are not
  // written again under an operation that may be reading them.
  {
    CReceivedSSHKeys& received = GetReceivedSSHKeys();
    std::lock_guard<std::mutex> hold(received.lock);
    for (const CHarbixSSHKey& known : received.keys) {
      if (known.GetPrivateKeyFile() != keyFile || known.GetConvertedKeyFile() != converted) continue;
      // The first entry with both paths decides. If its converted file is no longer a regular
      // file, the search ends and the key is loaded again below.
      if (!IsRegularFileNoFollow(converted)) break;
      if (log)
        log->DebugFormat("%sLoading SSHKey '%s' [SSHKeySign:%s]...", IndentText(level).c_str(), keyFile.c_str(),
                         known.GetKeyMD5().c_str());
      return true;
    }
  }
  // What the key tools write beside it is made anew, never through a link
  // left at its place.
  ::unlink(converted.c_str());
  ::unlink(MakePath(GetWorkDir(), GetPathPart(keyFile, PATHPART_NAME), "txt").c_str());
  // If the load fails, the list of received keys stays as it was, but the files beside the key are
  // already removed. The lock is not held during the load, so other users of the list do not wait
  // for the file work.
  CHarbixSSHKey key;
  if (!key.LoadKeyFile(keyFile, "", error)) return false;
  if (log)
    log->DebugFormat("%sLoading SSHKey '%s' [SSHKeySign:%s]...", IndentText(level).c_str(), keyFile.c_str(),
                     key.GetKeyMD5().c_str());
  CReceivedSSHKeys& received = GetReceivedSSHKeys();
  std::lock_guard<std::mutex> hold(received.lock);
  received.keys.push_back(key);
  return true;
}

std::string LoggedParameterValue(const std::string& name, const std::string& value) {
  // The name alone decides what is secret, so callers must pass it as the server spells it. A
  // secret of 12 characters is shown as "[set, 12 characters]".
  if (!IsSecretMemberName(name)) return value;
  if (value.empty()) return "[not set]";
  return StrFormat("[set, %zu characters]", value.size());
}
