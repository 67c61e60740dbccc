/*
 * Turns fleet records into JSON objects and back, in two key styles. The entity methods read
 * leniently, while the tree functions go through TreeReader in one && chain that stops at the
 * first required member it cannot use. A failed tree read therefore leaves the record partly
 * filled, with the earlier fields already overwritten. Lists are held as one text separated by ';'
 * and become arrays in the JSON. Terminal root passwords are clear in the record and encoded in
 * the tree form, and SSH key files travel as Base64 with a checksum.
 */
#include "net/serverentities.h"

#include <atomic>
#include <vector>

#include "commonlib/base/base64.h"
#include "commonlib/base/md5.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/base64file.h"
#include "commonlib/jsonitem.h"
#include "crypto/storedvalue.h"

namespace {

// Atomic, so that one thread may set the default while others construct groups. A group copies the
// value in its constructor, so a later change does not reach groups that already exist.
std::atomic<int> g_defaultUpdateMaxTerminal{25};

// A null `error` means the caller wants no text. The text is taken by value and moved on, so a
// temporary built for the call is not copied again.
void SetEntityError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Cuts blanks at both ends only: " ab c\r\n" gives "ab c", with the inner space kept.
std::string TrimmedString(const CJSonItem& json, const char* key) {
  std::string text = json.GetString(key);
  size_t b = text.find_first_not_of(" \b\r\n\t");
  // An empty or all-blank text ends here; going on with b at npos would make substr throw.
  if (b == std::string::npos) return std::string();
  size_t e = text.find_last_not_of(" \b\r\n\t");
  // e is the index of the last kept character, hence the + 1: for " ab c\r\n" b is 1 and e is 4,
  // which makes 4 characters.
  return text.substr(b, e - b + 1);
}

// Builds the array as an item of its own and then hangs it under `key`; JoinedList is the way back
// to the ';' text.
void AddList(CJSonItem& json, const char* key, const std::string& text) {
  CJSonItem list;
  list.AppendSplitList(text, ';');
  json.AddItem(key, list);
}

// Does not test the member's type. TreeReader::List does that before calling, while the entity
// readers call it directly and rely on `out` starting empty.
std::string JoinedList(const CJSonItem& json, const char* key) {
  CJSonItem list;
  list.RefMember(json, key);
  std::string out;
  list.JoinArray(out, ';');
  return out;
}

// Reads the members of one tree object in order, stopping at the first
// required member that is missing or of another type.
class TreeReader {
 public:
  // Keeps references and pointers, no copies: the JSON object, the id and the error text must
  // outlive the reader. The callers build it as a local next to the record it fills.
  TreeReader(const CJSonItem& json, const char* kind, const int& id, std::string* error)
      : m_json(json), m_kind(kind), m_id(id), m_error(error) {}

  // The field is written only after the type test, so a refused member never damages it. True
  // means "go on", not "field set": an optional member that is absent also gives true.
  bool Num(const char* key, int& field, bool required = true) {
    if (m_json.IsNumber(key)) {
      field = m_json.GetInt(key);
      return true;
    }
    return Missing(key, required);
  }
  bool Str(const char* key, std::string& field, bool required = true) {
    if (m_json.IsString(key)) {
      field = m_json.GetString(key);
      return true;
    }
    return Missing(key, required);
  }
  bool Bool(const char* key, bool& field, bool required = true) {
    if (m_json.IsBool(key)) {
      // The comparison turns any non-zero result into true.
      field = m_json.GetBool(key) != FALSE;
      return true;
    }
    return Missing(key, required);
  }
  // Only a real array is accepted; a string "a;b" under the key is handled like a missing member.
  bool List(const char* key, std::string& field, bool required = true) {
    if (m_json.IsArray(key)) {
      field = JoinedList(m_json, key);
      return true;
    }
    return Missing(key, required);
  }

 private:
  // Reached for an absent member and for one of the wrong type alike, so the message "Unable to
  // find" covers both. For an optional member neither the field nor the error text is touched.
  bool Missing(const char* key, bool required) {
    if (!required) return true;
    SetEntityError(m_error, StrFormat("Bad format in JSon stream. Unable to find attribute '%s' for %s[id:%d].", key,
                                      m_kind, m_id));
    return false;
  }

  const CJSonItem& m_json;
  const char* m_kind;
  // A reference on purpose: it is bound to the record's id field, which the first Num of the chain
  // fills. A group with groupid 12 and no name is thus reported as group[id:12]. If the id itself
  // is missing, the message shows the value the record held before the call.
  const int& m_id;
  std::string* m_error;
};

// Passed as the `required` argument, hence false; it keeps the long chains below readable.
constexpr bool kOptional = false;

}  // namespace

// ---- Entity form ----

CGroupEntity::CGroupEntity() : updateMaxTerminal(g_defaultUpdateMaxTerminal.load()) {}

void CGroupEntity::SetDefaultUpdateMaxTerminal(int value) { g_defaultUpdateMaxTerminal.store(value); }
int CGroupEntity::GetDefaultUpdateMaxTerminal() { return g_defaultUpdateMaxTerminal.load(); }

// The short form holds exactly the members FromJson reads. The three added by the long form are
// for the receiver's information, and authId appears in neither.
void CGroupEntity::ToJson(CJSonItem& json, bool shortForm) const {
  json.AddInt("groupId", groupId);
  json.AddInt("parentGroupId", parentGroupId);
  json.AddString("name", name.c_str());
  AddList(json, "updateTimeRange", updateTimeRange);
  json.AddInt("updateMaxTerminal", updateMaxTerminal);
  json.AddInt("updateMaxBandwidth", updateMaxBandwidth);
  AddList(json, "ipRange", ipRange);
  json.AddString("rootPassword", rootPassword.c_str());
  json.AddBool("ignoreReassignIP", ignoreReassignIP);
  if (!shortForm) {
    json.AddBool("inherited", inherited);
    json.AddString("parentName", parentName.c_str());
    json.AddString("rootPasswordChangeDate", rootPasswordChangeDate.c_str());
  }
}

// Each field read here is overwritten even when its member is absent, so the default that the
// constructor gave updateMaxTerminal does not survive this call. Fields outside the short form,
// such as inherited and parentName, keep their values.
void CGroupEntity::FromJson(const CJSonItem& json) {
  groupId = json.GetInt("groupId");
  parentGroupId = json.GetInt("parentGroupId");
  name = TrimmedString(json, "name");
  updateTimeRange = JoinedList(json, "updateTimeRange");
  updateMaxTerminal = json.GetInt("updateMaxTerminal");
  updateMaxBandwidth = json.GetInt("updateMaxBandwidth");
  ipRange = JoinedList(json, "ipRange");
  rootPassword = TrimmedString(json, "rootPassword");
  ignoreReassignIP = json.GetBool("ignoreReassignIP") != FALSE;
}

// The name goes out as "templateName" here but as "name" in the tree form, so the two readers
// cannot be exchanged. The short form stops after the four members FromJson reads.
void CTemplateEntity::ToJson(CJSonItem& json, bool shortForm) const {
  json.AddInt("templateId", templateId);
  json.AddInt("groupId", groupId);
  json.AddString("templateName", name.c_str());
  json.AddString("content", content.c_str());
  if (shortForm) return;
  json.AddString("groupName", groupName.c_str());
  json.AddInt("termsCount", termsCount);
  json.AddInt("termsNotUptodate", termsNotUptodate);
  json.AddInt("termsPendingUpdate", termsPendingUpdate);
  json.AddInt("termsSkipUpdate", termsSkipUpdate);
  json.AddString("creationDate", creationDate.c_str());
  json.AddString("lastUpdate", lastUpdate.c_str());
}

// The counters, the group name and the dates are not read and keep what the record held.
void CTemplateEntity::FromJson(const CJSonItem& json) {
  templateId = json.GetInt("templateId");
  groupId = json.GetInt("groupId");
  name = TrimmedString(json, "templateName");
  content = TrimmedString(json, "content");
}

// The sum is passed on as stored; it is not computed from the content here.
void CTemplateObjectEntity::ToJson(CJSonItem& json) const {
  json.AddInt("templateObjectId", templateObjectId);
  json.AddInt("templateId", templateId);
  json.AddInt("type", type);
  json.AddString("templateObjectName", name.c_str());
  json.AddString("content", content.c_str());
  json.AddString("sum", sum.c_str());
}

// Only copies the texts: content stays in Base64 and is not compared with sum.
void CTemplateObjectEntity::FromJson(const CJSonItem& json) {
  templateObjectId = json.GetInt("templateObjectId");
  templateId = json.GetInt("templateId");
  type = json.GetInt("type");
  name = TrimmedString(json, "templateObjectName");
  content = TrimmedString(json, "content");
  sum = TrimmedString(json, "sum");
}

// Replaces all three slots, so an absent address empties its slot instead of keeping the old one.
// The keys count from 1, the array from 0.
void CTerminalEntity::ReadAddressesJson(const CJSonItem& json) {
  ipAddress[0] = TrimmedString(json, "ipaddress1");
  ipAddress[1] = TrimmedString(json, "ipaddress2");
  ipAddress[2] = TrimmedString(json, "ipaddress3");
}

// A reduced view of the terminal without the root password. The alias goes out as "name", unlike
// "aliasname" in the tree form.
void CTerminalEntity::ToJson(CJSonItem& json) const {
  json.AddInt("terminalId", terminalId);
  json.AddString("name", aliasName.c_str());
  json.AddString("ipaddress1", ipAddress[0].c_str());
  json.AddString("ipaddress2", ipAddress[1].c_str());
  json.AddString("ipaddress3", ipAddress[2].c_str());
  json.AddString("networkname", networkName.c_str());
  json.AddString("lastheartbeat", lastHeartbeat.c_str());
  json.AddString("lastupdate", lastUpdate.c_str());
  json.AddString("configtosend", configToSend.c_str());
  json.AddString("lastconfigupdate", lastConfigUpdate.c_str());
  json.AddString("lastconfigmessage", lastConfigMessage.c_str());
}

// `system` is written in both forms, but FromJson does not take it back, so a request body cannot
// change it through that method.
void CAuthorizationEntity::ToJson(CJSonItem& json, bool shortForm) const {
  json.AddInt("authorizationId", authorizationId);
  json.AddString("name", name.c_str());
  json.AddString("description", description.c_str());
  json.AddBool("disabled", disabled);
  json.AddBool("qeltermAdmin", qeltermAdmin);
  json.AddBool("system", system);
  if (shortForm) return;
  json.AddString("creationdate", creationDate.c_str());
  json.AddString("lastupdate", lastUpdate.c_str());
}

// Leaves system and both dates as they were.
void CAuthorizationEntity::FromJson(const CJSonItem& json) {
  authorizationId = json.GetInt("authorizationId");
  name = TrimmedString(json, "name");
  description = TrimmedString(json, "description");
  disabled = json.GetBool("disabled") != FALSE;
  qeltermAdmin = json.GetBool("qeltermAdmin") != FALSE;
}

void CGroupTermEntity::ToJson(CJSonItem& json) const {
  json.AddInt("groupTermId", groupTermId);
  json.AddString("name", name.c_str());
  json.AddString("description", description.c_str());
}

// Takes back the same three members ToJson writes; a round trip changes the texts only by trimming
// their ends.
void CGroupTermEntity::FromJson(const CJSonItem& json) {
  groupTermId = json.GetInt("groupTermId");
  name = TrimmedString(json, "name");
  description = TrimmedString(json, "description");
}

void CRoleEntity::ToJson(CJSonItem& json) const {
  json.AddInt("roleId", roleId);
  json.AddString("name", name.c_str());
  json.AddString("description", description.c_str());
}

void CRoleEntity::FromJson(const CJSonItem& json) {
  roleId = json.GetInt("roleId");
  name = TrimmedString(json, "name");
  description = TrimmedString(json, "description");
}

// ---- Tree form ----

BOOL ReadGroupJson(const CJSonItem& json, CGroupEntity& group, std::string* error) {
  TreeReader r(json, "group", group.groupId, error);
  // The order matters: && runs from left to right and the id comes first, so later errors can name
  // the group. An absent "updatemaxterminal" leaves the field alone, so a newly constructed group
  // keeps the default, 25 unless it was set otherwise. authId is not read.
  bool ok = r.Num("groupid", group.groupId) && r.Num("parentgroupid", group.parentGroupId) &&
            r.Str("name", group.name) && r.List("updatetimerange", group.updateTimeRange, kOptional) &&
            r.Num("updatemaxterminal", group.updateMaxTerminal, kOptional) &&
            r.Num("updatemaxbandwidth", group.updateMaxBandwidth, kOptional) &&
            r.List("iprange", group.ipRange, kOptional) && r.Str("rootpassword", group.rootPassword, kOptional) &&
            r.Bool("ignoreReassignIP", group.ignoreReassignIP, kOptional);
  return ok ? TRUE : FALSE;
}

// All four members are required, but only their type is tested, so an empty name or content
// passes.
BOOL ReadTemplateJson(const CJSonItem& json, CTemplateEntity& entity, std::string* error) {
  TreeReader r(json, "template", entity.templateId, error);
  bool ok = r.Num("templateid", entity.templateId) && r.Num("groupid", entity.groupId) && r.Str("name", entity.name) &&
            r.Str("content", entity.content);
  return ok ? TRUE : FALSE;
}

// Shared by the JSON and XML terminal readers. A value that is not in the encoded form is taken as
// clear text and left as it is.
BOOL DecodeTerminalRootPassword(CTerminalEntity& t, std::string* error) {
  // A root password whose key cannot be read fails the terminal: it never
  // stands as an empty password or one decoded with another key.
  if (!IsCryptedValue(t.sshRootPwd)) return TRUE;
  std::string clear, why;
  // Decodes into a local, so on failure the record still holds the encoded text and the caller
  // gets FALSE with the reason.
  if (!DecodeCryptedString(t.sshRootPwd, clear, &why)) {
    SetEntityError(error, "The root password of terminal '" + t.aliasName + "' cannot be read: " + why);
    return FALSE;
  }
  t.sshRootPwd = std::move(clear);
  return TRUE;
}

// Of the three network slots only the first is required for each of MAC address, IP address and
// netmask. An optional member that is absent leaves its field untouched, so pass a fresh record if
// old values must not show through.
BOOL ReadTerminalJson(const CJSonItem& json, CTerminalEntity& t, std::string* error) {
  TreeReader r(json, "terminal", t.terminalId, error);
  bool ok = r.Num("terminalid", t.terminalId) && r.Num("groupid", t.groupId) && r.Num("templateid", t.templateId) &&
            r.Str("aliasname", t.aliasName) && r.Str("networkname", t.networkName) &&
            r.Str("macaddress1", t.macAddress[0]) && r.Str("macaddress2", t.macAddress[1], kOptional) &&
            r.Str("macaddress3", t.macAddress[2], kOptional) && r.Str("ipaddress1", t.ipAddress[0]) &&
            r.Str("ipaddress2", t.ipAddress[1], kOptional) && r.Str("ipaddress3", t.ipAddress[2], kOptional) &&
            r.Str("ipnetmask1", t.ipNetmask[0]) && r.Str("ipnetmask2", t.ipNetmask[1], kOptional) &&
            r.Str("ipnetmask3", t.ipNetmask[2], kOptional) && r.Str("commport", t.commPort) && r.Num("type", t.type) &&
            r.Str("termfw", t.termFw, kOptional) && r.Str("serialnumber", t.serialNumber, kOptional) &&
            r.Bool("useauthentpwd", t.useAuthentPwd) && r.Str("sshrootpwd", t.sshRootPwd) &&
            r.Str("sshkeyssign", t.sshKeysSign, kOptional) && r.Str("initsign", t.initSign, kOptional) &&
            r.Str("kernelsign", t.kernelSign, kOptional) && r.Str("configsign", t.configSign, kOptional) &&
            r.Str("configtosend", t.configToSend) && r.Str("lastconfigupdate", t.lastConfigUpdate) &&
            r.Str("lastconfigmessage", t.lastConfigMessage) && r.Bool("rebootaftercs", t.rebootAfterCs) &&
            r.Str("lastheartbeat", t.lastHeartbeat) && r.Str("creationdate", t.creationDate) &&
            r.Str("lastupdate", t.lastUpdate) && r.Str("templatename", t.templateName) &&
            r.Str("hbgip", t.hbgIp, kOptional) && r.Str("username", t.userName, kOptional);
  // Decoding comes last because its error names the alias read above. When the chain failed it is
  // skipped, which keeps the first error text.
  return ok && DecodeTerminalRootPassword(t, error);
}

// "sshKeyFile" must be there but does not choose the target; `keyPath` alone does. All three
// members are checked before anything is written.
BOOL ReadSSHKeyJson(const CJSonItem& json, const std::string& keyPath, std::string* error) {
  std::string name = json.GetString("sshKeyFile");
  if (name.empty()) {
    SetEntityError(error, StrFormat("SSHKey file name not provided. Unable to find attribute '%s'", "sshKeyFile"));
    return FALSE;
  }
  std::string content = json.GetString("contentBase64");
  if (content.empty()) {
    SetEntityError(error, StrFormat("Bad format in Json stream. Unable to find '%s' for SSHKey.", "contentBase64"));
    return FALSE;
  }
  std::string sum = json.GetString("sum");
  if (sum.empty()) {
    SetEntityError(error, StrFormat("Bad format in Json stream. Unable to find '%s' for SSHKey.", "sum"));
    return FALSE;
  }
  // The sum goes along so that the decoded bytes can be checked before the file is replaced.
  return WriteFileFromBase64(keyPath, content, sum, error);
}

std::string ReceivedSSHKeyFileName(const std::string& contentBase64) {
  // The hash is taken over the decoded bytes, not over the Base64 text, so the name depends on the
  // key itself.
  const std::vector<BYTE> bytes = Base64DecodeToBytes(contentBase64);
  return "_sk~" + GetMD5Hex(bytes.data(), static_cast<int>(bytes.size())) + ".ppk";
}

BOOL ReadSSHKeyJsonIntoFolder(const CJSonItem& json, const std::string& keyFolder, std::string* keyPath,
                              std::string* error) {
  const std::string content = json.GetString("contentBase64");
  // The empty path is never used: with the file name or the content missing, ReadSSHKeyJson fails
  // before it writes. The call only produces the right error text, and *keyPath stays unchanged.
  if (json.GetString("sshKeyFile").empty() || content.empty()) return ReadSSHKeyJson(json, std::string(), error);
  const std::string path = MakePath(keyFolder, ReceivedSSHKeyFileName(content));
  // Set before the write, so the caller knows the path even when the sum is missing or does not
  // match.
  if (keyPath) *keyPath = path;
  return ReadSSHKeyJson(json, path, error);
}

// Fills the caller's `object` first and attaches it to `parent` last, when it is complete.
void WriteGroupJson(CJSonItem& parent, CJSonItem& object, const CGroupEntity& group, bool full) {
  object.AddInt("groupid", group.groupId);
  object.AddString("name", group.name.c_str());
  // Without `full` only id and name are written. ReadGroupJson rejects such an object, since it
  // requires "parentgroupid".
  if (full) {
    object.AddInt("parentgroupid", group.parentGroupId);
    object.AddInt("authid", group.authId);
    AddList(object, "updatetimerange", group.updateTimeRange);
    object.AddInt("updatemaxterminal", group.updateMaxTerminal);
    object.AddInt("updatemaxbandwidth", group.updateMaxBandwidth);
    AddList(object, "iprange", group.ipRange);
    object.AddString("rootpassword", group.rootPassword.c_str());
    object.AddBool("ignoreReassignIP", group.ignoreReassignIP);
  }
  parent.AddItem("Group", object);
}

// Writes just the four members that ReadTemplateJson requires.
void WriteTemplateJson(CJSonItem& parent, const CTemplateEntity& entity) {
  CJSonItem object;
  object.AddInt("templateid", entity.templateId);
  object.AddInt("groupid", entity.groupId);
  object.AddString("name", entity.name.c_str());
  object.AddString("content", entity.content.c_str());
  parent.AddItem("Template", object);
}

// The short form carries id, alias and last heartbeat only, which is too little for
// ReadTerminalJson.
void WriteTerminalJson(CJSonItem& parent, CJSonItem& o, const CTerminalEntity& t, bool full) {
  o.AddInt("terminalid", t.terminalId);
  o.AddString("aliasname", t.aliasName.c_str());
  o.AddString("lastheartbeat", t.lastHeartbeat.c_str());
  if (full) {
    o.AddInt("groupid", t.groupId);
    o.AddInt("templateid", t.templateId);
    o.AddString("username", t.userName.c_str());
    o.AddString("networkname", t.networkName.c_str());
    // The keys count from 1: i = 0 gives "macaddress1". Empty slots are written too, as empty
    // texts.
    for (int i = 0; i < 3; ++i) o.AddString(StrFormat("macaddress%d", i + 1).c_str(), t.macAddress[i].c_str());
    for (int i = 0; i < 3; ++i) o.AddString(StrFormat("ipaddress%d", i + 1).c_str(), t.ipAddress[i].c_str());
    for (int i = 0; i < 3; ++i) o.AddString(StrFormat("ipnetmask%d", i + 1).c_str(), t.ipNetmask[i].c_str());
    o.AddString("commport", t.commPort.c_str());
    o.AddInt("type", t.type);
    o.AddString("termfw", t.termFw.c_str());
    o.AddString("serialnumber", t.serialNumber.c_str());
    o.AddBool("useauthentpwd", t.useAuthentPwd);
    // The password leaves only in encoded form, and only when useAuthentPwd is set. Otherwise the
    // member is still written, empty, because ReadTerminalJson requires it. The encoded temporary
    // lives until the end of the statement, so its c_str() stays valid during the call.
    o.AddString("sshrootpwd", t.useAuthentPwd ? EncodeCryptedString(t.sshRootPwd).c_str() : "");
    o.AddString("sshkeyssign", t.sshKeysSign.c_str());
    o.AddString("initsign", t.initSign.c_str());
    o.AddString("kernelsign", t.kernelSign.c_str());
    o.AddString("configsign", t.configSign.c_str());
    o.AddString("configtosend", t.configToSend.c_str());
    o.AddString("lastconfigupdate", t.lastConfigUpdate.c_str());
    o.AddString("lastconfigmessage", t.lastConfigMessage.c_str());
    o.AddBool("rebootaftercs", t.rebootAfterCs);
    o.AddString("creationdate", t.creationDate.c_str());
    o.AddString("lastupdate", t.lastUpdate.c_str());
    o.AddString("templatename", t.templateName.c_str());
    o.AddString("hbgip", t.hbgIp.c_str());
  }
  parent.AddItem("Terminal", o);
}

BOOL WriteSSHKeyJson(CJSonItem& parent, const std::string& keyPath, std::string* error) {
  std::string base64, sum;
  // The file is read before anything is added, so a failure leaves `parent` as it was.
  if (!ReadFileAsBase64(keyPath, base64, sum, error)) return FALSE;
  CJSonItem object;
  // Only the file name is sent, without the local folder.
  object.AddString("sshKeyFile", GetPathPart(keyPath, PATHPART_FILENAME).c_str());
  object.AddString("contentBase64", base64.c_str());
  object.AddString("sum", sum.c_str());
  parent.AddItem("SSHKeys", object);
  return TRUE;
}
