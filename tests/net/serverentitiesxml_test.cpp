// The server records in XML: each record written into a document, the
// document turned into text and parsed back, and the record read from it
// identical; the readers' errors for missing parts.
#include "net/serverentitiesxml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "commonlib/xdoc.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// The document's text parsed into a fresh document.
std::unique_ptr<CXDocDocument> RoundTrip(const CXDocDocument& written) {
  // A failed parse is reported with the parser's error text and the XML itself, but the document
  // is still returned: gtest's ASSERT macros can't be used in a function that returns a value. The
  // caller may therefore get a document without a root.
  const std::string text = written.GetXmlText(XDocDefaultWriteOptions());
  auto parsed = std::make_unique<CXDocDocument>();
  CXDocParseInfo info = XDocDefaultParseInfo();
  EXPECT_NE(parsed->Load(text.c_str(), &info), nullptr) << info.errorText << "\n" << text;
  return parsed;
}

CXDocNode* Root(CXDocDocument& doc) { return doc.GetRootElement(); }

TEST(ServerEntitiesXml, RecordsComeBackIdentical) {
  CGroupEntity group;
  group.groupId = 12;
  group.parentGroupId = 3;
  // The angle brackets, ampersand and quotes have a meaning in XML, so the name comes back equal
  // only if the writer escapes them and the parser undoes it.
  group.name = "Floor <2> & \"annex\"";
  group.updateTimeRange = "08-12;14-18";
  group.updateMaxTerminal = 40;
  group.updateMaxBandwidth = 512;
  group.ipRange = "10.0.0.1-10.0.0.9;10.1.0.0/16";
  group.rootPassword = "p'w";

  CTemplateEntity tpl;
  tpl.templateId = 7;
  tpl.groupId = 12;
  tpl.name = "Kiosk";
  // The text holds "]]>", which would end a CDATA section early if written as it stands, along
  // with line breaks and blanks at the end that a trimming reader would lose.
  tpl.content = "namespace eval ::cfg {\n  set a \"]]>\" ; # odd\n}\n  trailing  ";

  CTemplateObjectEntity object;
  object.type = 2;
  object.name = "logo.png";
  object.content = "iVBORw0KGgo=";
  object.sum = "0123456789abcdef0123456789abcdef";

  CTerminalEntity term;
  term.terminalId = 99;
  term.groupId = 12;
  term.templateId = 7;
  term.userName = "admin";
  term.aliasName = "Desk 4";
  term.networkName = "desk4";
  // Slots 0 and 2 are set and slot 1 keeps its default, so a value that moved to a neighbouring
  // slot on the way shows up in the loop over the three slots below.
  term.macAddress[0] = "00:11:22:33:44:55";
  term.macAddress[2] = "00:00:00:00:00:00";
  term.ipAddress[0] = "10.0.0.4";
  term.ipNetmask[0] = "255.255.255.0";
  term.commPort = "22";
  term.type = 3;
  term.termFw = "5.1";
  term.serialNumber = "SN1";
  // The flag has to be set for the password to be written; the next test shows the attribute left
  // empty without it.
  term.useAuthentPwd = true;
  term.sshRootPwd = "s3cret";
  term.sshKeysSign = "k";
  term.configToSend = "1";
  term.lastConfigUpdate = "2026-01-02 03:04:05";
  term.lastConfigMessage = "ok";
  term.rebootAfterCs = true;
  term.lastHeartbeat = "2026-01-02";
  term.creationDate = "2025-01-01";
  term.lastUpdate = "2026-01-01";
  term.templateName = "Kiosk";

  CXDocDocument doc;
  CXDocNode* root = doc.AppendChild("Fleet", nullptr);
  ASSERT_NE(WriteGroupXml(*root, group), nullptr);
  ASSERT_NE(WriteTemplateXml(*root, tpl), nullptr);
  ASSERT_NE(WriteTemplateObjectXml(*root, object), nullptr);
  CXDocNode* termNode = WriteTerminalXml(*root, term);
  ASSERT_NE(termNode, nullptr);
  // Only the difference from the clear text is checked here. That the stored form can be turned
  // back is shown later, when the record read from the parsed text has "s3cret" again.
  EXPECT_NE(*termNode->GetAttrValue("sshrootpwd"), "s3cret");  // stored-value form

  auto parsed = RoundTrip(doc);
  CXDocNode* back = Root(*parsed);
  ASSERT_NE(back, nullptr);
  // The writers append their elements side by side under the root, so four records give four
  // children; a nested or doubled element would change the count.
  ASSERT_EQ(back->GetChildCount(), 4);
  std::string error;

  CGroupEntity g;
  ASSERT_TRUE(ReadGroupXml(*back->GetChild("Group"), g, &error)) << error;
  EXPECT_EQ(g.groupId, 12);
  EXPECT_EQ(g.parentGroupId, 3);
  EXPECT_EQ(g.name, group.name);
  EXPECT_EQ(g.updateTimeRange, group.updateTimeRange);
  EXPECT_EQ(g.updateMaxTerminal, 40);
  EXPECT_EQ(g.updateMaxBandwidth, 512);
  EXPECT_EQ(g.ipRange, group.ipRange);
  EXPECT_EQ(g.rootPassword, group.rootPassword);

  CTemplateEntity t;
  ASSERT_TRUE(ReadTemplateXml(*back->GetChild("Template"), t, &error)) << error;
  EXPECT_EQ(t.templateId, 7);
  EXPECT_EQ(t.groupId, 12);
  EXPECT_EQ(t.name, "Kiosk");
  EXPECT_EQ(t.content, tpl.content);

  CTemplateObjectEntity o;
  ASSERT_TRUE(ReadTemplateObjectXml(*back->GetChild("TemplateObject"), o, &error)) << error;
  EXPECT_EQ(o.type, 2);
  EXPECT_EQ(o.name, object.name);
  EXPECT_EQ(o.content, object.content);
  EXPECT_EQ(o.sum, object.sum);

  CTerminalEntity r;
  ASSERT_TRUE(ReadTerminalXml(*back->GetChild("Terminal"), r, &error)) << error;
  EXPECT_EQ(r.terminalId, 99);
  EXPECT_EQ(r.groupId, 12);
  EXPECT_EQ(r.templateId, 7);
  EXPECT_EQ(r.userName, "admin");
  EXPECT_EQ(r.aliasName, "Desk 4");
  EXPECT_EQ(r.networkName, "desk4");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.macAddress[i], term.macAddress[i]);
    EXPECT_EQ(r.ipAddress[i], term.ipAddress[i]);
    EXPECT_EQ(r.ipNetmask[i], term.ipNetmask[i]);
  }
  EXPECT_EQ(r.commPort, "22");
  EXPECT_EQ(r.type, 3);
  EXPECT_EQ(r.termFw, "5.1");
  EXPECT_EQ(r.serialNumber, "SN1");
  EXPECT_TRUE(r.useAuthentPwd);
  EXPECT_EQ(r.sshRootPwd, "s3cret");
  EXPECT_EQ(r.sshKeysSign, "k");
  EXPECT_EQ(r.configToSend, "1");
  EXPECT_EQ(r.lastConfigUpdate, term.lastConfigUpdate);
  EXPECT_EQ(r.lastConfigMessage, "ok");
  EXPECT_TRUE(r.rebootAfterCs);
  EXPECT_EQ(r.lastHeartbeat, term.lastHeartbeat);
  EXPECT_EQ(r.creationDate, term.creationDate);
  EXPECT_EQ(r.lastUpdate, term.lastUpdate);
  EXPECT_EQ(r.templateName, "Kiosk");
}

TEST(ServerEntitiesXml, NoPasswordAuthenticationWritesNoPassword) {
  CTerminalEntity term;
  term.sshRootPwd = "hidden";
  CXDocDocument doc;
  // The document itself serves as parent here, so the terminal element is written without another
  // element above it. The flag is at its default, expected as "0".
  CXDocNode* node = WriteTerminalXml(doc, term);
  EXPECT_EQ(*node->GetAttrValue("useauthentpwd"), "0");
  EXPECT_EQ(*node->GetAttrValue("sshrootpwd"), "");
  // Nearly every field is at its default, yet 33 attributes are expected: empty values are written
  // as empty attributes, not left out. This matters because the reader refuses an element that
  // lacks one, as the next test shows for 'aliasname'.
  EXPECT_EQ(node->GetAttrCount(), 33);
}

TEST(ServerEntitiesXml, MissingPartsAreNamed) {
  // Each element lacks at least one part its reader needs, and the reader stops at the first it
  // misses. The terminal, for one, also lacks the 'useauthentpwd' and 'sshrootpwd' that the writer
  // gives it, yet the message names 'aliasname' alone.
  struct Case {
    const char* xml;
    int kind;  // 0 group, 1 template, 2 template object, 3 terminal
    const char* error;
  } cases[] = {
      {"<Group groupid=\"1\" name=\"x\"/>", 0,
       "Bad format in XML file. Unable to find attribute 'parentgroupid' for group."},
      {"<Template templateid=\"1\" groupid=\"2\" name=\"x\"/>", 1,
       "Bad format in XML file. Unable to fin CDATA for template."},
      {"<Template templateid=\"1\" name=\"x\"><![CDATA[c]]></Template>", 1,
       "Bad format in XML file. Unable to find attribute 'groupid' for template."},
      {"<TemplateObject type=\"1\" name=\"x\"><![CDATA[c]]></TemplateObject>", 2,
       "Bad format in XML file. Unable to find attribute 'md5sum' for template object."},
      {"<TemplateObject type=\"1\" name=\"x\" md5sum=\"s\"/>", 2,
       "Bad format in XML file. Unable to fin CDATA for template object."},
      {"<Terminal terminalid=\"1\" groupid=\"2\" templateid=\"3\" networkname=\"n\"/>", 3,
       "Bad format in XML file. Unable to find attribute 'aliasname' for terminal."},
  };
  for (const Case& c : cases) {
    CXDocDocument doc;
    ASSERT_NE(doc.Load(c.xml), nullptr) << c.xml;
    const CXDocNode& e = *doc.GetRootElement();
    std::string error;
    // Starts as TRUE, so the check after the branches passes only if the chosen reader has
    // returned false.
    BOOL ok = TRUE;
    if (c.kind == 0) {
      CGroupEntity g;
      ok = ReadGroupXml(e, g, &error);
    } else if (c.kind == 1) {
      CTemplateEntity t;
      ok = ReadTemplateXml(e, t, &error);
    } else if (c.kind == 2) {
      CTemplateObjectEntity o;
      ok = ReadTemplateObjectXml(e, o, &error);
    } else {
      CTerminalEntity t;
      ok = ReadTerminalXml(e, t, &error);
    }
    EXPECT_FALSE(ok) << c.xml;
    EXPECT_EQ(error, c.error);
  }
}

class ServerEntitiesXmlFiles : public ScratchFolderTest {
 protected:
  // Write takes a name within the scratch folder, while Read is given the full path that At makes.
  ServerEntitiesXmlFiles() : ScratchFolderTest("entitiesxml") {}
};

TEST_F(ServerEntitiesXmlFiles, KeyFilesGoThroughTheDocument) {
  const std::string key = "PuTTY-User-Key-File-2: ssh-rsa\nPublic-Lines: 1\nAAAA\n";
  Write("console.ppk", key);
  CXDocDocument doc;
  CXDocNode* root = doc.AppendChild("Keys", nullptr);
  ASSERT_NE(WriteSSHKeyXml(*root, At("console.ppk")), nullptr);
  // A key file that doesn't exist gives null and leaves no half-made element behind, as the child
  // count of 1 shows.
  EXPECT_EQ(WriteSSHKeyXml(*root, At("none.ppk")), nullptr);
  EXPECT_EQ(root->GetChildCount(), 1);

  auto parsed = RoundTrip(doc);
  const CXDocNode* element = Root(*parsed)->GetChild("SSHKey");
  ASSERT_NE(element, nullptr);
  // The attribute holds the file's name without its folder. The reader doesn't use that name for
  // its output: the caller chooses the path, here "received.ppk".
  EXPECT_EQ(*element->GetAttrValue("sshKeyFile"), "console.ppk");
  std::string error;
  ASSERT_TRUE(ReadSSHKeyXml(*element, At("received.ppk"), &error)) << error;
  EXPECT_EQ(Read(At("received.ppk")), key);
  struct stat st {};
  ASSERT_EQ(stat(At("received.ppk").c_str(), &st), 0);
  // The mask drops the file type bits. The mode has to be 0600, readable and writable by the owner
  // alone, because the file holds a private key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  CXDocDocument bad;
  ASSERT_NE(bad.Load("<SSHKey><![CDATA[x]]></SSHKey>"), nullptr);
  EXPECT_FALSE(ReadSSHKeyXml(*bad.GetRootElement(), At("x.ppk"), &error));
  EXPECT_EQ(error, "SSHKey file name not provided. Unable to find attribute 'sshKeyFile'");
  CXDocDocument empty;
  ASSERT_NE(empty.Load("<SSHKey sshKeyFile=\"k\"/>"), nullptr);
  EXPECT_FALSE(ReadSSHKeyXml(*empty.GetRootElement(), At("x.ppk"), &error));
  EXPECT_EQ(error, "Bad format in XML file. Unable to find CDATA for SSHKey.");
  EXPECT_FALSE(ReadSSHKeyXml(*element, At("missing/dir/k.ppk"), &error));
  // rfind from position 0 tests the beginning only. What follows the opening parenthesis is not
  // compared, so the reason given there may vary.
  EXPECT_EQ(error.rfind("Unable to create SSH key file '" + At("missing/dir/k.ppk") + "' (", 0), 0u) << error;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
