/*
 * Reads the fleet server's JSON reply into one tree of records. ReadFleetTree takes the settings
 * first, then the SSH keys, then the home group, below which ReadGroupObject and ReadGroupChildren
 * call each other level by level. The first record or key that fails ends the whole read with
 * FALSE, and what was read before it stays in the tree. Lists are appended to, so the caller needs
 * to pass a fresh tree.
 */
#include "net/fleettree.h"

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/jsonitem.h"

namespace {

// These are the server's own numbers; they are not compared with the lists read later.
void ReadCounters(const CJSonItem& json, CFleetTreeGroup& group) {
  group.groupCount = json.GetInt("groupCount");
  group.terminalCount = json.GetInt("terminalCount");
  group.templateCount = json.GetInt("templateCount");
  group.recurseGroupCount = json.GetInt("recurseGroupCount");
  group.recurseTerminalCount = json.GetInt("recurseTerminalCount");
  group.recurseTemplateCount = json.GetInt("recurseTemplateCount");
}

// Reads every item of the array member `name` with `read`, appending to
// `out`; stops at the first item that fails.
template <class Entity, class Reader>
bool ReadArrayMember(const CJSonItem& json, const char* name, std::vector<Entity>& out, Reader read) {
  CJSonItem list;
  list.RefMember(json, name);
  for (int i = 0; i < list.GetCount(); ++i) {
    CJSonItem item;
    item.RefArrayItem(list, i);
    Entity entity;
    // The failing item is not added, but the items before it stay in the list. A list with no
    // items counts as success.
    if (!read(item, entity)) return false;
    // Moved rather than copied, because a group entity carries its whole subtree.
    out.push_back(std::move(entity));
  }
  return true;
}

// Declared ahead because it and ReadGroupObject call each other.
BOOL ReadGroupChildren(const CJSonItem& json, CFleetTreeGroup& group, std::string* error, int depth);

BOOL ReadGroupObject(const CJSonItem& json, CFleetTreeGroup& group, std::string* error, int depth) {
  if (!ReadGroupJson(json, group.group, error)) return FALSE;
  ReadCounters(json, group);
  return ReadGroupChildren(json, group, error, depth);
}

BOOL ReadGroupChildren(const CJSonItem& json, CFleetTreeGroup& group, std::string* error, int depth) {
  // Bounds the recursion and with it the stack. Home is depth 0 and each level of sub-groups adds
  // 1, so a group at depth 64 is read and one at depth 65 fails, even when it has no children.
  if (depth > 64) {
    if (error) *error = "Bad format in JSon stream. Groups nested too deep.";
    return FALSE;
  }
  // The chain stops at the first list that fails, so no later reader can overwrite its error text.
  return ReadArrayMember(json, "Terminals", group.terminals,
                         [&](const CJSonItem& item, CTerminalEntity& e) { return ReadTerminalJson(item, e, error); }) &&
                 ReadArrayMember(
                     json, "Templates", group.templates,
                     [&](const CJSonItem& item, CTemplateEntity& e) { return ReadTemplateJson(item, e, error); }) &&
                 ReadArrayMember(json, "Groups", group.groups,
                                 [&](const CJSonItem& item, CFleetTreeGroup& g) {
                                   return ReadGroupObject(item, g, error, depth + 1);
                                 })
             ? TRUE
             : FALSE;
}

}  // namespace

BOOL ReadFleetTree(const CJSonItem& reply, const std::string& keyFolder, CFleetTree& tree, std::string* error) {
  CJSonItem data;
  data.RefMember(reply, "data");
  if (data.GetItem() == nullptr) {
    if (error) *error = "Bad format in JSon stream. Unable to find attribute 'data'.";
    return FALSE;
  }
  tree.productVersion = data.GetString("ProductVersion");
  tree.remoteControlWarningMessage = data.GetString("RemoteControlWarningMessage");
  tree.vncProxyHost = data.GetString("QelTermVNCProxyHost");
  tree.vncProxyPort = data.GetString("QelTermVNCProxyPort");
  tree.sshProxyType = data.GetInt("QelTermSSHProxyType");
  tree.sshProxyHost = data.GetString("QelTermSSHProxyHost");
  tree.sshProxyPort = data.GetString("QelTermSSHProxyPort");
  tree.sshProxyUser = data.GetString("QelTermSSHProxyUser");
  tree.sshProxyPwd = data.GetString("QelTermSSHProxyPwd");
  tree.gatewayHostName = data.GetString("HarbixGatewayHostName");
  tree.gatewayInternalPort = data.GetString("HarbixGatewayInternalPort");
  tree.termUpTimeOut = data.GetInt("TermUpTimeOut");
  if (tree.termUpTimeOut == 0) tree.termUpTimeOut = 15;
  tree.homeTitle = data.GetString("HomeTitle");
  // Settled before home.name copies it below, so an untitled home group is named "Home" too.
  if (tree.homeTitle.empty()) tree.homeTitle = "Home";

  CGroupEntity& home = tree.home.group;
  home.groupId = kHomeGroupId;
  home.name = tree.homeTitle;
  home.updateTimeRange = data.GetString("HomeUpdateTimeRange");
  home.rootPassword = data.GetString("HomeRootPassword");
  home.rootPasswordChangeDate = data.GetString("HomeRootPasswordChangeDate");
  // Without a number in the reply, the value that the group record was created with stays.
  if (data.IsNumber("HomeUpdateMaxTerminal")) home.updateMaxTerminal = data.GetInt("HomeUpdateMaxTerminal");
  home.updateMaxBandwidth = data.GetInt("HomeUpdateMaxBandwidth");

  CJSonItem keys;
  keys.RefMember(data, "SSHKeys");
  for (int i = 0; i < keys.GetCount(); ++i) {
    CJSonItem key;
    key.RefArrayItem(keys, i);
    std::string path;
    // A bad key ends the read before any group is read; key files already written stay in the
    // folder.
    if (!ReadSSHKeyJsonIntoFolder(key, keyFolder, &path, error)) return FALSE;
    tree.sshKeyFiles.push_back(path);
  }

  CJSonItem homeObject;
  homeObject.RefMember(data, "Home");
  ReadCounters(homeObject, tree.home);
  // The home group's settings came from members of "data", so only its counters and children are
  // read from "Home", without a group record through ReadGroupObject.
  return ReadGroupChildren(homeObject, tree.home, error, 0);
}
