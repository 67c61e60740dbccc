// The virtual terminals' rules without a display: the "@" list files, the
// identity file with its CD, CDREL and TERM_INDEX references, the option
// switches, the addresses, the platforms; and the fleet map's key names.
#include "console/ui/rules/virtualtermrules.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "commonlib/environment.h"
#include "commonlib/jsonitem.h"
#include "console/model/configmap.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// ---- the fleet map's key names ----

struct KeyCase {
  // The text goes through both predicates, so a case states what a name is and also what it is
  // not. With both flags false the name is a group.
  const char* name;
  bool terminal;
  bool templateKey;
};

// A terminal key is recognised by its shape alone: 17 characters with ':' at the third and sixth
// places. The hexadecimal digits are not checked, which is why "ab:cd:ghijklmnopq" passes. A
// template key needs just the upper-case prefix "TID:", even with nothing after it.
TEST(ConfigMapKeyNames, TerminalsTemplatesAndGroups) {
  const KeyCase cases[] = {
      {"00:1A:2B:3C:4D:5E", true, false},    // a MAC address
      {"ab:cd:ghijklmnopq", true, false},    // 17 characters, ':' third and sixth: a terminal whatever it holds
      {"00-1A-2B-3C-4D-5E", false, false},   // dashes: a group
      {"00:1A:2B:3C:4D:5", false, false},    // 16 characters
      {"00:1A:2B:3C:4D:5EF", false, false},  // 18 characters
      {"001:A2B:3C:4D:5E0", false, false},   // ':' elsewhere
      {"TID:000001", false, true},          {"TID:", false, true},
      {"tid:000001", false, false},  // the prefix in lower case is a group
      {"Classrooms", false, false},         {"_GROUP_DEFAULT_", false, false},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(IsConfigMapTerminalKey(c.name), c.terminal) << c.name;
    EXPECT_EQ(IsConfigMapTemplateKey(c.name), c.templateKey) << c.name;
  }
}

// ---- list files ----

VirtualTermList ListOf(const char* text) {
  // The function returns a value, so the fatal ASSERT macros cannot be used here. A text that does
  // not parse marks the test as failed, and the list is still read from whatever the document then
  // holds.
  CJSonItem document;
  EXPECT_TRUE(document.Parse(text)) << text;
  return ParseVirtualTermList(document);
}

// Ten elements go in and four come out. The number, the null, the nested array, the empty string
// and the two objects without a usable path are skipped, and the reading goes on after them.
TEST(VirtualTermList, ReadsDelaysSwitchesAndEveryKindOfElement) {
  const VirtualTermList list = ListOf(R"({"loadDelay": 1500, "reloadDelay": 300, "sendDelay": 20,
      "noAutoLoad": true, "terminals": [
        "%CD%/t1",
        {"path": "t2", "noactive": true},
        {"path": "t3", "noload": true},
        42, null, "", {"noload": true}, {"path": ""}, ["t9"],
        {"path": "t4"}]})");
  EXPECT_EQ(list.loadDelay, 1500);
  EXPECT_EQ(list.reloadDelay, 300);
  EXPECT_EQ(list.sendDelay, 20);
  EXPECT_TRUE(list.noAutoLoad);
  // This check must be fatal, because the lines below index the vector and would read past its end
  // if fewer terminals were kept.
  ASSERT_EQ(list.terminals.size(), 4u);
  EXPECT_EQ(list.terminals[0].path, "%CD%/t1");  // expanded by the loader, not here
  EXPECT_FALSE(list.terminals[0].noActive);
  EXPECT_EQ(list.terminals[1].path, "t2");
  EXPECT_TRUE(list.terminals[1].noActive);
  EXPECT_EQ(list.terminals[2].path, "t3");
  EXPECT_TRUE(list.terminals[2].noLoad);
  // The two switches of an element are independent: "noload" does not imply "noactive".
  EXPECT_FALSE(list.terminals[2].noActive);
  // "t4" was the tenth element and lands at index 3, so skipped elements leave no empty entry
  // behind. Indexes in the result are therefore not positions in the file.
  EXPECT_EQ(list.terminals[3].path, "t4");
}

// A bare string as element is a full entry, and a missing delay reads as 0, so a caller cannot
// tell an absent delay from one written as 0.
TEST(VirtualTermList, AbsentMembersAreZeroAndFalse) {
  const VirtualTermList list = ListOf(R"({"terminals": ["a"]})");
  EXPECT_EQ(list.loadDelay, 0);
  EXPECT_EQ(list.reloadDelay, 0);
  EXPECT_EQ(list.sendDelay, 0);
  EXPECT_FALSE(list.noAutoLoad);
  ASSERT_EQ(list.terminals.size(), 1u);
  // An object without "terminals" is still a valid list with no entries.
  EXPECT_TRUE(ListOf(R"({"loadDelay": 5})").terminals.empty());
  EXPECT_TRUE(ListOf(R"(["a", "b"])").terminals.empty());  // not an object
}

class VirtualTermFiles : public ScratchFolderTest {
 protected:
  VirtualTermFiles() : ScratchFolderTest("vtrules") {}
};

// Neither failure is reported in these results: a missing file and a malformed one both look like
// a list with no terminals.
TEST_F(VirtualTermFiles, AListFileThatCannotBeReadIsEmpty) {
  EXPECT_TRUE(LoadVirtualTermListFile(At("missing.json")).terminals.empty());
  // The array and the object are left open. The element "a" is complete, yet nothing of it may
  // reach the result, so a damaged file never gives half a list here.
  Write("broken.json", "{\"terminals\": [\"a\"");
  EXPECT_TRUE(LoadVirtualTermListFile(At("broken.json")).terminals.empty());
  Write("good.json", R"({"terminals": ["a", "b"]})");
  EXPECT_EQ(LoadVirtualTermListFile(At("good.json")).terminals.size(), 2u);
}

// ---- variables and expansion ----

TEST(VirtualTermVariables, FolderLastComponentAndTwoDigitIndex) {
  VirtualTermVariables variables;
  // The index is padded to two digits, so 4 becomes "04". CDREL is the part after the last slash
  // of the folder.
  SetVirtualTermFolderVariables(variables, "/srv/terms/room-3", 4);
  EXPECT_EQ(variables["CD"], "/srv/terms/room-3");
  EXPECT_EQ(variables["CDREL"], "room-3");
  EXPECT_EQ(variables["TERM_INDEX"], "04");
  // The same map is filled a second time, so the old values must be overwritten. The trailing
  // slash must not make CDREL empty, and two digits are a minimum width: 123 stays whole.
  SetVirtualTermFolderVariables(variables, "/srv/terms/room-4/", 123);
  EXPECT_EQ(variables["CDREL"], "room-4");
  EXPECT_EQ(variables["TERM_INDEX"], "123");
}

TEST(VirtualTermVariables, TheMapTakesThePlaceOfTheEnvironment) {
  ScopedEnvironmentVariables env;
  // The probe has a different value in the environment and in the map, so each result below tells
  // which of the two was read.
  env.Set("HARBIX_VT_PROBE", "from-env");
  // With TERM_INDEX removed from the environment, the "07" below can come from the map alone, and
  // the later look at the environment starts from an empty value.
  env.Unset("TERM_INDEX");
  VirtualTermVariables variables = {{"TERM_INDEX", "07"}, {"HARBIX_VT_PROBE", "from-map"}};
  EXPECT_EQ(ExpandEnvVars("Demo %TERM_INDEX%", variables), "Demo 07");
  EXPECT_EQ(ExpandEnvVars("%HARBIX_VT_PROBE%", variables), "from-map");
  // Without the map argument the same text is expanded from the environment.
  EXPECT_EQ(ExpandEnvVars("%HARBIX_VT_PROBE%"), "from-env");
  // The process's own environment is not changed by the map.
  EXPECT_EQ(GetEnvVar("TERM_INDEX"), "");
  // An unknown reference stops the expansion, as the environment's does.
  EXPECT_EQ(ExpandEnvVars("%TERM_INDEX%-%NO_SUCH_VARIABLE_X%-%TERM_INDEX%", variables),
            "07-%NO_SUCH_VARIABLE_X%-%TERM_INDEX%");
}

// ---- switches, addresses, platforms ----

TEST(VirtualTermOptions, OnlyTheFourTextsSwitchOn) {
  // The seven spellings are four texts, true, yes, y and 1, in lower and upper case. The
  // comparison takes the whole text: "on" and "2" do not count, and a blank before or after "yes"
  // switches the option off.
  for (const char* on : {"true", "TRUE", "yes", "YES", "y", "Y", "1"}) EXPECT_TRUE(IsVirtualTermOptionOn(on)) << on;
  for (const char* off : {"", "false", "no", "n", "0", "2", "on", " yes", "yes "})
    EXPECT_FALSE(IsVirtualTermOptionOn(off)) << off;
}

TEST(VirtualTermAddresses, FourDecimalNumbers) {
  // Leading zeros are dropped and the numbers stay decimal. The C library's inet_addr reads a
  // leading zero as octal, so it would take 010 for 8; that is why the next line gives it the
  // address without zeros.
  EXPECT_EQ(NormalizeVirtualTermAddress("010.000.000.007"), "10.0.0.7");
  // The number is in network byte order, the same as inet_addr returns.
  EXPECT_EQ(VirtualTermAddressToNet("010.000.000.007"), inet_addr("10.0.0.7"));
  EXPECT_EQ(NormalizeVirtualTermAddress("192.168.1.20"), "192.168.1.20");
  EXPECT_EQ(NormalizeVirtualTermAddress("255.255.255.0"), "255.255.255.0");
  // Not an address: none rather than a wrong one.
  for (const char* bad : {"", "10.0.0", "10.0.0.256", "10.0.0.7x", "host", "10.0.0.7.1"}) {
    // Too few or too many parts, a part above 255, trailing text and a host name are all refused
    // as a whole; no valid part is kept.
    EXPECT_EQ(NormalizeVirtualTermAddress(bad), "0.0.0.0") << bad;
    // The result is 0 and not INADDR_NONE, the value inet_addr returns for a bad text, so callers
    // must test for 0.
    EXPECT_EQ(VirtualTermAddressToNet(bad), 0u) << bad;
  }
}

TEST(VirtualTermPlatforms, CaseDoesNotCount) {
  EXPECT_EQ(ClassifyVirtualTermPlatform("linux"), VirtualTermPlatform::Linux);
  EXPECT_EQ(ClassifyVirtualTermPlatform("Linux"), VirtualTermPlatform::Linux);
  EXPECT_EQ(ClassifyVirtualTermPlatform("WINDOWS"), VirtualTermPlatform::Windows);
  // An unknown name and an empty one give the same answer, so a file without a platform is not
  // taken for Linux.
  EXPECT_EQ(ClassifyVirtualTermPlatform("solaris"), VirtualTermPlatform::Unsupported);
  EXPECT_EQ(ClassifyVirtualTermPlatform(""), VirtualTermPlatform::Unsupported);
}

TEST(VirtualTermDisplays, TwentyLinesAndTwoOutputs) {
  const CStringArray& lines = VirtualTermDisplayLines();
  // Fatal, because the tenth index and both ends are read below.
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines.front(), "Screen 0: minimum 320 x 200, current 3360 x 1080, maximum 8192 x 8192");
  // The screen's width follows from this line: the output starts at 1440 and is 1920 wide, which
  // makes the 3360 of the first line. A change to one of them needs a change to the other.
  EXPECT_EQ(lines[10],
            "DisplayPort-0 connected 1920x1080+1440+0 (normal left inverted right x axis y axis) 477mm x 268mm");
  EXPECT_EQ(lines.back(), "FALSE-DISPLAY disconnected");
  EXPECT_EQ(VirtualTermDisplayOutputs(), (CStringArray{"DVI-0", "DisplayPort-0"}));
}

// ---- identity files ----

constexpr const char kFullIdent[] =
    "[Terminal]\n"
    "title=Demo %TERM_INDEX%\n"
    "platform=Linux\n"
    "type=27\n"
    "mac_addr=00:1A:2B:3C:4D:%TERM_INDEX%\n"
    "ip_addr=010.000.000.007\n"
    "ip_netmask=255.255.255.0\n"
    "os_version=5\n"
    "port=2222\n"
    "os_version_minor=3\n"
    "serial_number=SN-%CDREL%\n"
    "[Options]\n"
    "autoload=YES\n"
    "autoselect=y\n"
    "dynamicDisplay=1\n"
    "intelCard=no\n"
    "wifiSupported=true\n";

TEST_F(VirtualTermFiles, ReadsAndExpandsEveryValue) {
  Write("terminal_ident.txt", kFullIdent);
  VirtualTermVariables variables;
  // These variables feed the references in the text: index 3 gives "03" for the title and the
  // address, and the folder's last part gives "room-3" for the serial number.
  SetVirtualTermFolderVariables(variables, "/srv/terms/room-3", 3);
  VirtualTermIdent ident;
  std::string missing;
  ASSERT_EQ(ReadVirtualTermIdent(At("terminal_ident.txt"), variables, ident, missing), VirtualTermIdentResult::Ok);
  EXPECT_EQ(ident.title, "Demo 03");
  EXPECT_EQ(ident.platform, "Linux");
  EXPECT_EQ(ident.type, 27);
  // The two-digit index matters here. "03" completes an address of 17 characters, the length the
  // fleet map asks of a terminal key; a plain "3" would make it one short.
  EXPECT_EQ(ident.macAddress, "00:1A:2B:3C:4D:03");
  // The reader keeps the address as it was written, zeros included. Whoever needs the plain form
  // must call the normalising function, as the next line does.
  EXPECT_EQ(ident.ipAddress, "010.000.000.007");
  EXPECT_EQ(NormalizeVirtualTermAddress(ident.ipAddress), "10.0.0.7");
  EXPECT_EQ(ident.ipNetmask, "255.255.255.0");
  EXPECT_EQ(ident.osVersion, 5);
  EXPECT_EQ(ident.port, 2222);
  EXPECT_EQ(ident.osVersionMinor, 3);
  EXPECT_EQ(ident.serialNumber, "SN-room-3");
  EXPECT_TRUE(ident.autoLoad);
  EXPECT_TRUE(ident.autoSelect);
  EXPECT_TRUE(ident.dynamicDisplay);
  EXPECT_FALSE(ident.intelCard);
  EXPECT_TRUE(ident.wifiSupported);
}

TEST_F(VirtualTermFiles, OptionalValuesAndOptionsMayBeAbsent) {
  Write("terminal_ident.txt",
        "[Terminal]\ntitle=T\nplatform=linux\ntype=1\nmac_addr=00:00:00:00:00:01\nip_addr=10.0.0.1\n"
        "ip_netmask=255.0.0.0\nos_version=4\nport=22\n");
  VirtualTermIdent ident;
  std::string missing;
  // An empty variable map is enough when the file holds no references.
  ASSERT_EQ(ReadVirtualTermIdent(At("terminal_ident.txt"), {}, ident, missing), VirtualTermIdentResult::Ok);
  EXPECT_EQ(ident.osVersionMinor, 0);
  EXPECT_EQ(ident.serialNumber, "");
  // The whole [Options] section is missing here, and that means five switches off, not an error.
  EXPECT_FALSE(ident.autoLoad || ident.autoSelect || ident.dynamicDisplay || ident.intelCard || ident.wifiSupported);
}

// Each required key left out in turn (or left empty): the first missing
// one is named, with the kind of its box.
TEST_F(VirtualTermFiles, NamesTheFirstMissingRequiredKey) {
  // The order of this table is the order in which the keys are expected to be checked, and the
  // kind says whether a text or an integer was wanted.
  const struct {
    const char* key;
    VirtualTermIdentResult kind;
  } required[] = {
      {"title", VirtualTermIdentResult::MissingText},         {"platform", VirtualTermIdentResult::MissingText},
      {"type", VirtualTermIdentResult::MissingInteger},       {"mac_addr", VirtualTermIdentResult::MissingText},
      {"ip_addr", VirtualTermIdentResult::MissingText},       {"ip_netmask", VirtualTermIdentResult::MissingText},
      {"os_version", VirtualTermIdentResult::MissingInteger}, {"port", VirtualTermIdentResult::MissingInteger},
  };
  // The values pair with the table above by index, so a key added, removed or moved there needs
  // the same change here.
  const std::string values[] = {"T", "linux", "1", "00:00:00:00:00:01", "10.0.0.1", "255.0.0.0", "4", "22"};
  // The first round leaves the key's line out, the second writes it as "key=" with nothing behind
  // it. Both must give the same answer, also for integers, where an empty value must not pass as
  // 0.
  for (bool empty : {false, true}) {
    for (size_t skip = 0; skip < std::size(required); ++skip) {
      std::string text = "[Terminal]\n";
      for (size_t i = 0; i < std::size(required); ++i) {
        if (i != skip)
          text += std::string(required[i].key) + "=" + values[i] + "\n";
        else if (empty)
          text += std::string(required[i].key) + "=\n";
      }
      // The same file is rewritten for each of the 16 combinations, so each read has to see the
      // latest text.
      Write("terminal_ident.txt", text);
      VirtualTermIdent ident;
      std::string missing;
      EXPECT_EQ(ReadVirtualTermIdent(At("terminal_ident.txt"), {}, ident, missing), required[skip].kind)
          << required[skip].key;
      EXPECT_EQ(missing, required[skip].key);
    }
  }
  VirtualTermIdent ident;
  std::string missing;
  // There is no separate result for a file that cannot be read: it looks like a file with no keys,
  // so the first required key, the title, is named.
  EXPECT_EQ(ReadVirtualTermIdent(At("no-such-file.txt"), {}, ident, missing), VirtualTermIdentResult::MissingText);
  EXPECT_EQ(missing, "title");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
