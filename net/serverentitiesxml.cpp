/*
 * Maps the fleet records to XML elements and back, with plain fields as attributes and contents as
 * CDATA children. Each writer appends one element to the parent and returns it. The readers pass
 * their attributes through AttrReader in a && chain that stops at the first missing required one,
 * so a failed read can leave the record partly filled. Terminal passwords are encoded on writing
 * and decoded at the end of reading, by the same function the JSON reader uses. SSH keys go
 * straight between a file and its element, without a record between them.
 */
#include "net/serverentitiesxml.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "crypto/storedvalue.h"
#include "platform/replacefile.h"
#include "platform/winerror.h"

namespace {

void SetXmlError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Negative values go out as their unsigned 32-bit form: -1 is written as 4294967295. Where long
// has 64 bits, ToNumber reads that back and its cast to int gives -1 again. The cast here is also
// what %u needs.
void AddNumber(CXDocNode& node, const char* name, long long value) {
  node.AppendAttr(name, StrFormat("%u", static_cast<unsigned>(value)).c_str());
}

// Handed over as a C string, so a value ends at its first NUL.
void AddText(CXDocNode& node, const char* name, const std::string& value) { node.AppendAttr(name, value.c_str()); }

// The content as CDATA children: a "]]>" inside is split between two
// sections.
void AddContent(CXDocNode& node, const std::string& content) {
  size_t start = 0;
  for (;;) {
    size_t at = content.find("]]>", start);
    // The cut falls after "]]", so the '>' opens the next section and no section holds the full
    // mark. "a]]>b" has at = 1 and end = 3, which gives "a]]" and then ">b".
    const size_t end = at == std::string::npos ? content.size() : at + 2;
    CXDocNode* section = node.AppendChild("#CDATA", content.substr(start, end - start).c_str());
    // GetContent recognises sections by this type, not by the name "#CDATA".
    section->m_type = XDocNodeType::CDATA;
    // Tested only after a section was added, so empty content still yields one empty section and
    // GetContent can tell it from content that is missing.
    if (at == std::string::npos) break;
    start = end;
  }
}

// The joined CDATA children; false when there is none.
bool GetContent(const CXDocNode& node, std::string* content) {
  bool found = false;
  // Cleared before the search, so the caller's old text is gone even when the result is false.
  content->clear();
  for (int i = 0; i < node.GetChildCount(); ++i) {
    const CXDocNode* child = node.GetChildAt(i);
    // Children of other kinds are passed over; the sections are joined in document order, which
    // undoes the split made by AddContent.
    if (child == nullptr || child->m_type != XDocNodeType::CDATA) continue;
    *content += child->m_value;
    found = true;
  }
  return found;
}

// Reports no error: "12ab" gives 12, and text that does not start with a number gives 0.
int ToNumber(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// Reads attributes in order; the first missing required one fails with
// `format` filled with its name.
class AttrReader {
 public:
  AttrReader(const CXDocNode& node, const char* format, std::string* error)
      : m_node(node), m_format(format), m_error(error) {}

  // Only presence counts; an attribute that is there but empty is accepted and empties the field.
  bool Text(const char* name, std::string& field, bool required = true) {
    const std::string* value = m_node.GetAttrValue(name);
    if (value == nullptr) return Missing(name, required);
    field = *value;
    return true;
  }
  // A present attribute never fails, whatever its text; see ToNumber for what unreadable text
  // gives.
  bool Number(const char* name, int& field, bool required = true) {
    const std::string* value = m_node.GetAttrValue(name);
    if (value == nullptr) return Missing(name, required);
    field = ToNumber(*value);
    return true;
  }
  // Flags are numbers here, as WriteTerminalXml writes them: "1" or any other non-zero number is
  // true, "0" is false.
  bool Flag(const char* name, bool& field, bool required = true) {
    const std::string* value = m_node.GetAttrValue(name);
    if (value == nullptr) return Missing(name, required);
    field = ToNumber(*value) != 0;
    return true;
  }

 private:
  // For an optional attribute the chain goes on, with the field and the error text untouched.
  bool Missing(const char* name, bool required) {
    if (!required) return true;
    SetXmlError(m_error, StrFormat(m_format, name));
    return false;
  }

  const CXDocNode& m_node;
  // Must hold exactly one %s, which Missing fills with the attribute's name. The pointer is
  // borrowed; the readers below pass literals.
  const char* m_format;
  std::string* m_error;
};

constexpr bool kXmlOptional = false;

}  // namespace

// The two lists stay in their ';' form as plain attributes, unlike the arrays of the JSON form.
// ignoreReassignIP and authId are not carried.
CXDocNode* WriteGroupXml(CXDocNode& parent, const CGroupEntity& g) {
  CXDocNode* node = parent.AppendChild("Group", nullptr);
  AddNumber(*node, "groupid", g.groupId);
  AddNumber(*node, "parentgroupid", g.parentGroupId);
  AddText(*node, "name", g.name);
  AddText(*node, "updatetimerange", g.updateTimeRange);
  AddNumber(*node, "updatemaxterminal", g.updateMaxTerminal);
  AddNumber(*node, "updatemaxbandwidth", g.updateMaxBandwidth);
  AddText(*node, "iprange", g.ipRange);
  AddText(*node, "rootpassword", g.rootPassword);
  return node;
}

// The content goes into CDATA children, not an attribute, and ReadTemplateXml looks for it only
// there.
CXDocNode* WriteTemplateXml(CXDocNode& parent, const CTemplateEntity& t) {
  CXDocNode* node = parent.AppendChild("Template", nullptr);
  AddNumber(*node, "templateid", t.templateId);
  AddNumber(*node, "groupid", t.groupId);
  AddText(*node, "name", t.name);
  AddContent(*node, t.content);
  return node;
}

// Neither of the record's two ids is written, and the sum goes out as "md5sum" rather than the
// "sum" of the JSON form.
CXDocNode* WriteTemplateObjectXml(CXDocNode& parent, const CTemplateObjectEntity& o) {
  CXDocNode* node = parent.AppendChild("TemplateObject", nullptr);
  AddNumber(*node, "type", o.type);
  AddText(*node, "name", o.name);
  AddContent(*node, o.content);
  AddText(*node, "md5sum", o.sum);
  return node;
}

// Carries the attributes ReadTerminalXml asks for; hbgIp is not among them.
CXDocNode* WriteTerminalXml(CXDocNode& parent, const CTerminalEntity& t) {
  CXDocNode* node = parent.AppendChild("Terminal", nullptr);
  AddNumber(*node, "terminalid", t.terminalId);
  AddNumber(*node, "groupid", t.groupId);
  AddNumber(*node, "templateid", t.templateId);
  AddText(*node, "username", t.userName);
  AddText(*node, "aliasname", t.aliasName);
  AddText(*node, "networkname", t.networkName);
  for (int i = 0; i < 3; ++i) AddText(*node, StrFormat("macaddress%d", i + 1).c_str(), t.macAddress[i]);
  for (int i = 0; i < 3; ++i) AddText(*node, StrFormat("ipaddress%d", i + 1).c_str(), t.ipAddress[i]);
  for (int i = 0; i < 3; ++i) AddText(*node, StrFormat("ipnetmask%d", i + 1).c_str(), t.ipNetmask[i]);
  AddText(*node, "commport", t.commPort);
  AddNumber(*node, "type", t.type);
  AddText(*node, "termfw", t.termFw);
  AddText(*node, "serialnumber", t.serialNumber);
  AddNumber(*node, "useauthentpwd", t.useAuthentPwd ? 1 : 0);
  // An unused password is written as an empty attribute rather than left out, because
  // ReadTerminalXml requires it.
  AddText(*node, "sshrootpwd", t.useAuthentPwd ? EncodeCryptedString(t.sshRootPwd) : std::string());
  AddText(*node, "sshkeyssign", t.sshKeysSign);
  AddText(*node, "initsign", t.initSign);
  AddText(*node, "kernelsign", t.kernelSign);
  AddText(*node, "configsign", t.configSign);
  AddText(*node, "configtosend", t.configToSend);
  AddText(*node, "lastconfigupdate", t.lastConfigUpdate);
  AddText(*node, "lastconfigmessage", t.lastConfigMessage);
  AddNumber(*node, "rebootaftercs", t.rebootAfterCs ? 1 : 0);
  AddText(*node, "lastheartbeat", t.lastHeartbeat);
  AddText(*node, "creationdate", t.creationDate);
  AddText(*node, "lastupdate", t.lastUpdate);
  AddText(*node, "templatename", t.templateName);
  return node;
}

// Reads the whole file before it appends the element, so a null result means `parent` was not
// changed.
CXDocNode* WriteSSHKeyXml(CXDocNode& parent, const std::string& keyPath) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec while the key is being read.
  int fd = open(keyPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::string text;
  char block[8192];
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    // A signal may interrupt the read before any byte arrives; that is no failure, so the read is
    // repeated. This test must come before the general one below.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return nullptr;
    }
    if (n == 0) break;
    // read may return less than a full block, so only the n bytes received are added.
    text.append(block, static_cast<size_t>(n));
  }
  close(fd);
  text.resize(strnlen(text.c_str(), text.size()));  // the key's text ends at a NUL
  const size_t slash = keyPath.find_last_of("/\\");
  CXDocNode* node = parent.AppendChild("SSHKey", nullptr);
  // Both slash kinds count as separators, and a path without one is already the bare name:
  // "/a/b.ppk" gives "b.ppk".
  AddText(*node, "sshKeyFile", slash == std::string::npos ? keyPath : keyPath.substr(slash + 1));
  AddContent(*node, text);
  return node;
}

// The ids and the name are required. An absent optional attribute keeps the field's value, so a
// new group keeps its default updateMaxTerminal.
BOOL ReadGroupXml(const CXDocNode& element, CGroupEntity& g, std::string* error) {
  AttrReader r(element, "Bad format in XML file. Unable to find attribute '%s' for group.", error);
  bool ok = r.Number("groupid", g.groupId) && r.Number("parentgroupid", g.parentGroupId) && r.Text("name", g.name) &&
            r.Text("updatetimerange", g.updateTimeRange, kXmlOptional) &&
            r.Number("updatemaxterminal", g.updateMaxTerminal, kXmlOptional) &&
            r.Number("updatemaxbandwidth", g.updateMaxBandwidth, kXmlOptional) &&
            r.Text("iprange", g.ipRange, kXmlOptional) && r.Text("rootpassword", g.rootPassword, kXmlOptional);
  return ok ? TRUE : FALSE;
}

BOOL ReadTemplateXml(const CXDocNode& element, CTemplateEntity& t, std::string* error) {
  AttrReader r(element, "Bad format in XML file. Unable to find attribute '%s' for template.", error);
  if (!(r.Number("templateid", t.templateId) && r.Number("groupid", t.groupId) && r.Text("name", t.name))) return FALSE;
  // Looked up after the attributes, so a missing attribute is reported first. An empty section is
  // enough to pass.
  if (!GetContent(element, &t.content)) {
    SetXmlError(error, "Bad format in XML file. Unable to fin CDATA for template.");
    return FALSE;
  }
  return TRUE;
}

// Fills neither templateObjectId nor templateId.
BOOL ReadTemplateObjectXml(const CXDocNode& element, CTemplateObjectEntity& o, std::string* error) {
  AttrReader r(element, "Bad format in XML file. Unable to find attribute '%s' for template object.", error);
  if (!(r.Number("type", o.type) && r.Text("name", o.name))) return FALSE;
  if (!GetContent(element, &o.content)) {
    SetXmlError(error, "Bad format in XML file. Unable to fin CDATA for template object.");
    return FALSE;
  }
  // Checked last, so the content is already stored when "md5sum" turns out to be missing. The sum
  // is only copied, not compared with the content.
  return r.Text("md5sum", o.sum) ? TRUE : FALSE;
}

// As in the JSON form, only the first slot of each address group is required. hbgIp is not read
// and keeps its value.
BOOL ReadTerminalXml(const CXDocNode& element, CTerminalEntity& t, std::string* error) {
  AttrReader r(element, "Bad format in XML file. Unable to find attribute '%s' for terminal.", error);
  bool ok = r.Number("terminalid", t.terminalId) && r.Number("groupid", t.groupId) &&
            r.Number("templateid", t.templateId) && r.Text("username", t.userName, kXmlOptional) &&
            r.Text("aliasname", t.aliasName) && r.Text("networkname", t.networkName) &&
            r.Text("macaddress1", t.macAddress[0]) && r.Text("macaddress2", t.macAddress[1], kXmlOptional) &&
            r.Text("macaddress3", t.macAddress[2], kXmlOptional) && r.Text("ipaddress1", t.ipAddress[0]) &&
            r.Text("ipaddress2", t.ipAddress[1], kXmlOptional) && r.Text("ipaddress3", t.ipAddress[2], kXmlOptional) &&
            r.Text("ipnetmask1", t.ipNetmask[0]) && r.Text("ipnetmask2", t.ipNetmask[1], kXmlOptional) &&
            r.Text("ipnetmask3", t.ipNetmask[2], kXmlOptional) && r.Text("commport", t.commPort) &&
            r.Number("type", t.type) && r.Text("termfw", t.termFw, kXmlOptional) &&
            r.Text("serialnumber", t.serialNumber, kXmlOptional) && r.Flag("useauthentpwd", t.useAuthentPwd) &&
            r.Text("sshrootpwd", t.sshRootPwd) && r.Text("sshkeyssign", t.sshKeysSign, kXmlOptional) &&
            r.Text("initsign", t.initSign, kXmlOptional) && r.Text("kernelsign", t.kernelSign, kXmlOptional) &&
            r.Text("configsign", t.configSign, kXmlOptional) && r.Text("configtosend", t.configToSend) &&
            r.Text("lastconfigupdate", t.lastConfigUpdate) && r.Text("lastconfigmessage", t.lastConfigMessage) &&
            r.Flag("rebootaftercs", t.rebootAfterCs) && r.Text("lastheartbeat", t.lastHeartbeat) &&
            r.Text("creationdate", t.creationDate) && r.Text("lastupdate", t.lastUpdate) &&
            r.Text("templatename", t.templateName);
  // Runs only after a complete read, so aliasName is set for its error text and an earlier error
  // is not replaced.
  return ok && DecodeTerminalRootPassword(t, error);
}

// The attribute only has to exist; its text is not used, and the file goes to `keyPath`.
BOOL ReadSSHKeyXml(const CXDocNode& element, const std::string& keyPath, std::string* error) {
  if (element.GetAttrValue("sshKeyFile") == nullptr) {
    SetXmlError(error, StrFormat("SSHKey file name not provided. Unable to find attribute '%s'", "sshKeyFile"));
    return FALSE;
  }
  std::string text;
  if (!GetContent(element, &text)) {
    SetXmlError(error, "Bad format in XML file. Unable to find CDATA for SSHKey.");
    return FALSE;
  }
  // Mode 0600 lets only the file's owner read and write the key.
  if (!ReplaceFileContent(keyPath, text.data(), text.size(), 0600)) {
    // errno must still be the one left by the failed replacement, so put no other call between the
    // two.
    SetXmlError(error, StrFormat("Unable to create SSH key file '%s' (%s)", keyPath.c_str(),
                                 FormatErrorText(Win32ErrorFromErrno(errno))));
    return FALSE;
  }
  return TRUE;
}
