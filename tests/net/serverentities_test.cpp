// The server records and their JSON in both key styles.
#include "net/serverentities.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "commonlib/base/base64.h"
#include "commonlib/jsonitem.h"
#include "crypto/storedvalue.h"
#include "crypto/storedvaluekeys.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(ServerEntities, ListsJoinTrimmedAndSplitBack) {
  // Items are trimmed before joining. A leading empty item leaves no separator, but one between
  // two others does, so ["", "a", "", "b"] gives "a;;b". The number 1 adds nothing to the text.
  struct Case {
    const char* json;
    const char* joined;
  } cases[] = {{R"(["a", " b "])", "a;b"}, {R"(["", "a", "", "b"])", "a;;b"}, {R"([])", ""}, {R"([1, "x"])", "x"}};
  for (const Case& c : cases) {
    CJSonItem list(c.json);
    // Filled beforehand to show that JoinArray replaces the text, even when the array is empty.
    std::string out = "old";
    list.JoinArray(out, ';');
    EXPECT_EQ(out, c.joined) << c.json;
  }
  CJSonItem list;
  list.AppendSplitList("a;;b", ';');
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetStringAt(1), "");
  // Despite its name the call replaces the content: the three items are gone. Empty text gives no
  // items, not one empty item, and the value is still an array.
  list.AppendSplitList("", ';');
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.IsArray());
}

TEST(ServerEntities, TreeGroupReadAndEntityWrite) {
  // The tree uses lower-case keys and gives the time ranges as an array. The record keeps them as
  // one text joined with ';', and ToJson turns that back into an array under a mixed-case key.
  CJSonItem json(R"({"groupid":5,"parentgroupid":1,"name":"G","updatetimerange":["08-12"," 14-18 "]})");
  CGroupEntity group;
  std::string error;
  ASSERT_TRUE(ReadGroupJson(json, group, &error)) << error;
  EXPECT_EQ(group.updateTimeRange, "08-12;14-18");
  // The key is absent from the JSON, so the record falls back to the default.
  EXPECT_EQ(group.updateMaxTerminal, CGroupEntity::GetDefaultUpdateMaxTerminal());
  CJSonItem out;
  group.ToJson(out, true);
  CJSonItem range(out, "updateTimeRange");
  ASSERT_EQ(range.GetCount(), 2);
  EXPECT_EQ(range.GetStringAt(1), "14-18");
  EXPECT_FALSE(out.IsBool("inherited"));  // short form

  CJSonItem textRange(R"({"groupid":5,"parentgroupid":1,"name":"G","updatetimerange":"08-12"})");
  CGroupEntity kept;
  // A range given as text instead of an array is passed over: the read succeeds and the earlier
  // value stays.
  kept.updateTimeRange = "before";
  ASSERT_TRUE(ReadGroupJson(textRange, kept, &error));
  EXPECT_EQ(kept.updateTimeRange, "before");

  CJSonItem noName(R"({"groupid":5,"parentgroupid":1})");
  // A missing name is an error, unlike a missing limit. The message carries the id so that the
  // faulty group can be found.
  EXPECT_FALSE(ReadGroupJson(noName, kept, &error));
  EXPECT_EQ(error, "Bad format in JSon stream. Unable to find attribute 'name' for group[id:5].");
}

// Builds a terminal that has what the reader requires except its root password. The argument is
// pasted in before the closing brace, so it must be empty or start with a comma.
CJSonItem TerminalJson(const char* extra) {
  std::string text = std::string(R"({"terminalid":12,"groupid":1,"templateid":0,"aliasname":"T","networkname":"t",)") +
                     R"("macaddress1":"m","ipaddress1":"i","ipnetmask1":"n","commport":"22","type":1,)" +
                     R"("useauthentpwd":false,"configtosend":"","lastconfigupdate":"","lastconfigmessage":"",)" +
                     R"("rebootaftercs":false,"lastheartbeat":"","creationdate":"","lastupdate":"","templatename":"")" +
                     extra + "}";
  return CJSonItem(text.c_str());
}

TEST(ServerEntities, TreeTerminalNeedsItsRootPassword) {
  CTerminalEntity terminal;
  std::string error;
  EXPECT_FALSE(ReadTerminalJson(TerminalJson(""), terminal, &error));
  EXPECT_EQ(error, "Bad format in JSon stream. Unable to find attribute 'sshrootpwd' for terminal[id:12].");
  // The key must be present, but its value may be empty: that means no password, where a missing
  // key means a bad reply.
  ASSERT_TRUE(ReadTerminalJson(TerminalJson(R"(,"sshrootpwd":"")"), terminal, &error)) << error;
  EXPECT_EQ(terminal.sshRootPwd, "");
}

// A root password whose key cannot be read (a store that refuses the key's
// setting) fails the terminal with the key's reason: it is never taken as
// empty nor decoded with the built-in key.
TEST(ServerEntities, ARootPasswordWhoseKeyIsRefusedFailsTheTerminal) {
  // Encoded before the provider is replaced, because the replacement refuses the key that this
  // value needs.
  const std::string stored = EncodeCryptedString("rootpw12");
  const std::string extra = R"(,"sshrootpwd":")" + stored + "\"";
  // The provider applies to the whole process. It reports its reason through error and returns no
  // key. Other key ids also get no key, but without a reason.
  SetStoredValueKeyProvider([](StoredValueKeyId id, std::string* error) {
    if (id == StoredValueKeyId::CryptedValue) *error = "the key setting is refused";
    return std::optional<std::vector<BYTE>>();
  });
  CTerminalEntity terminal;
  std::string error;
  const BOOL read = ReadTerminalJson(TerminalJson(extra.c_str()), terminal, &error);
  // The result is stored and the provider reset before anything is checked, so that a failing
  // check cannot leave the refusing provider to later tests.
  SetStoredValueKeyProvider(nullptr);
  EXPECT_FALSE(read);
  EXPECT_EQ(error, "The root password of terminal 'T' cannot be read: the key setting is refused");
  // The same JSON now reads correctly, which proves that the key alone caused the failure.
  ASSERT_TRUE(ReadTerminalJson(TerminalJson(extra.c_str()), terminal, &error)) << error;
  EXPECT_EQ(terminal.sshRootPwd, "rootpw12");
}

TEST(ServerEntities, EntityReadersTrimAndNeverFail) {
  CJSonItem json(R"({"templateId":"7","groupId":3,"templateName":"  Kiosk\t","content":"c"})");
  CTemplateEntity entity;
  // This reader returns no status. The text "7" is not converted to a number but leaves the id at
  // 0, and the name loses its spaces and its tab.
  entity.FromJson(json);
  EXPECT_EQ(entity.templateId, 0);  // mistyped
  EXPECT_EQ(entity.groupId, 3);
  EXPECT_EQ(entity.name, "Kiosk");
}

TEST(ServerEntities, SSHKeyIsWrittenOnlyWhenItsSumMatches) {
  ScopedTestEnvironment env("harbix-keys");
  ASSERT_TRUE(env.Made());
  const std::string dir = env.Root();
  std::string path = dir + "/_sk~0.ppk";
  // 9 is the length of "key-bytes", given because the encoder takes a byte count.
  std::string base64 = Base64EncodeToString("key-bytes", 9);
  std::string error;
  CJSonItem bad(
      ("{\"sshKeyFile\":\"k.ppk\",\"contentBase64\":\"" + base64 + "\",\"sum\":\"00000000000000000000000000000000\"}")
          .c_str());
  EXPECT_FALSE(ReadSSHKeyJson(bad, path, &error));
  EXPECT_EQ(error.rfind("MD5 sums differs '00000000000000000000000000000000' != '", 0), 0u) << error;
  // The sum is compared before the key reaches its place, so a mismatch must leave no file at the
  // path.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  CJSonItem missing(R"({"sshKeyFile":"k.ppk","sum":"x"})");
  EXPECT_FALSE(ReadSSHKeyJson(missing, path, &error));
  EXPECT_EQ(error, "Bad format in Json stream. Unable to find 'contentBase64' for SSHKey.");
  CJSonItem parent;
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // WriteSSHKeyJson reads them.
  std::ofstream(dir + "/source.key") << "key-bytes";
  ASSERT_TRUE(WriteSSHKeyJson(parent, dir + "/source.key", &error)) << error;
  CJSonItem written(parent, "SSHKeys");
  // The folder is left out of the name that is sent.
  EXPECT_EQ(written.GetString("sshKeyFile"), "source.key");
  // Completes the round trip: the reader recomputes the sum over the decoded bytes and accepts the
  // one the writer made.
  ASSERT_TRUE(ReadSSHKeyJson(written, path, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mode comes from the reader, since the source file was created without asking for one.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
