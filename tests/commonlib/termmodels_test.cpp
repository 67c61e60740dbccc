#include "commonlib/termmodels.h"

#include <gtest/gtest.h>

#include <map>

#include "commonlib/labeltext.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(TerminalModels, TableShape) {
  int count = 0;
  const TerminalModelInfo* rows = GetTerminalModelTable(&count);
  ASSERT_EQ(count, 83);
  EXPECT_STREQ(rows[0].name, "Unknown");
  EXPECT_EQ(rows[0].modelWord, nullptr);
  EXPECT_STREQ(rows[82].name, "zazod9");
  int windows = 0, capable = 0;
  for (int i = 0; i < count; ++i) {
    windows += rows[i].osKind;
    capable += rows[i].capabilities;
    if (i > 0) {
      EXPECT_STREQ(rows[i].modelWord, rows[i].name);
    }
  }
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(capable, 1);
}

TEST(TerminalModels, LookupsByIdFollowTheTable) {
  struct Case {
    int id;
    const char* name;
    COLORREF color;
    int maxSize;
    int bits;
    int osKind;
  };
  for (const Case& c : {Case{0, "Unknown", 0x0000D0, 51200, 0, 0}, Case{1, "lrp1", 0xC000C0, 51200, 0, 0},
                        Case{2, "lrp2", 0x00C000, 51200, 0, 0}, Case{31, "lrp31", 0xC0C000, 51200, 0, 0},
                        Case{105, "lrp0005", 0xC0C000, 2048000, 0, 0}, Case{4011, "lrp4011", 0xC0C000, 2048000, 1, 0},
                        Case{9009, "lrp9009", 0xC0C000, 2048000, 0, 0}, Case{6, "lrpp3", 0xC00000, 51200, 0, 0},
                        Case{10, "pvn1", 0x008000, 51200, 0, 0}, Case{10001, "lrpwin", 0x800080, 2048000, 0, 1},
                        Case{70000, "zazod7", 0, 0, 0, 0}, Case{12345, "Unknown", 0x0000D0, 51200, 0, 0}}) {
    EXPECT_STREQ(TerminalModelTableName(c.id), c.name) << c.id;
    EXPECT_EQ(TerminalModelTableColor(c.id), c.color) << c.id;
    EXPECT_EQ(TerminalModelTableMaxSize(c.id), c.maxSize) << c.id;
    EXPECT_EQ(TerminalModelTableLastValue(c.id), c.bits) << c.id;
    EXPECT_EQ(TerminalModelTableOsKind(c.id), c.osKind) << c.id;
  }
}

TEST(TerminalModels, LookupsByNameAndWord) {
  EXPECT_EQ(TerminalModelTableIdByName("KT3"), 6);
  EXPECT_EQ(TerminalModelTableIdByName("kt1"), 31);
  EXPECT_EQ(TerminalModelTableIdByName("LRPWIN"), 10001);
  EXPECT_EQ(TerminalModelTableIdByName("Unknown"), 0);
  EXPECT_EQ(TerminalModelTableIdByName("nope"), 0);
  EXPECT_EQ(TerminalModelTableIdByAltName("Unknown"), 0);
  EXPECT_EQ(TerminalModelTableIdByAltName("ZAZOD5"), 50000);
  EXPECT_EQ(TerminalModelTableIdByAltName("lrp4011"), 4011);
}

TEST(TerminalModels, SystemKindsAndRootAccount) {
  EXPECT_STREQ(GetTerminalOsTypeName(1), "zazod");
  EXPECT_STREQ(GetTerminalOsTypeName(2), "win");
  EXPECT_STREQ(GetTerminalOsTypeName(3), "linux");
  EXPECT_STREQ(GetTerminalOsTypeName(4), "[unknown]");
  EXPECT_EQ(GetTerminalOsTypeFromModel("lrpwin10"), 2);
  EXPECT_EQ(GetTerminalOsTypeFromModel("pvlinux"), 3);
  EXPECT_EQ(GetTerminalOsTypeFromModel("LRPWIN"), 1);
  EXPECT_EQ(GetTerminalOsTypeFromModel("pvlinu"), 1);
  EXPECT_STREQ(GetDefaultRootUser(), "root");
  EXPECT_EQ(GetDefaultRootPassword(), "korvu");  // the setting's default
  SetDefaultRootPasswordReader([](std::string& password, std::string&) {
    password = "from-settings";
    return true;
  });
  EXPECT_EQ(GetDefaultRootPassword(), "from-settings");
  // A setting that cannot be read gives no password, and says why.
  SetDefaultRootPasswordReader([](std::string&, std::string& error) {
    error = "unreadable";
    return false;
  });
  EXPECT_EQ(GetDefaultRootPassword(), "");
  std::string password = "kept", error;
  EXPECT_FALSE(ReadDefaultRootPassword(password, error));
  EXPECT_EQ(password, "kept");
  EXPECT_EQ(error, "unreadable");
  SetDefaultRootPasswordReader(nullptr);
}

TEST(ConsoleEnvironment, NoticeVersionCountsAndSequence) {
  std::string notice = GetNoticeText(2005, TRUE);
  EXPECT_NE(notice.find("2005-"), std::string::npos) << notice;
  EXPECT_NE(notice.find("64-bit"), std::string::npos);
  EXPECT_EQ(GetNoticeText(2005, FALSE).find("64-bit"), std::string::npos);
  EXPECT_LT(notice.size(), 128u);
  std::string version;
  EXPECT_FALSE(GetWindowsVersionText(version));
  EXPECT_EQ(version, "This sample does not support this version of Windows.");
  ProcessResourceCounts counts;
  EXPECT_TRUE(GetProcessResourceCounts(&counts));
  EXPECT_GE(counts.handleCount, 3u);
  EXPECT_EQ(counts.gdiObjects, 0u);
  int first = NextSequenceNumber();
  EXPECT_EQ(NextSequenceNumber(), first + 1);
}

TEST(LabelText, DialogCaptionsComeFromTheRegisteredTable) {
  std::map<int, std::string> controls;
  auto setter = [&](int id, const std::string& text) { controls[id] = text; };
  DialogItemLabel entries[] = {{1001, 5, 0}, {1002, 7, 1}};
  SetDialogItemLabels(setter, entries, 2);
  EXPECT_EQ(controls[1001], "");  // no table registered yet
  SetLabelTextReader([](WORD language, int, UINT id) {
    if (id == 5) return std::string(language == 12 ? "Langue" : "Language");
    return std::string(language == 12 ? "Groupe par d\xC3\xA9"
                                        "faut"
                                      : "Default group");
  });
  SetInterfaceLanguage(12);
  SetDialogItemLabels(setter, entries, 2);
  EXPECT_EQ(controls[1001], "Langue");
  EXPECT_EQ(controls[1002],
            "Groupe par d\xC3\xA9"
            "faut :");
  controls.clear();
  SetDialogItemLabels(setter, entries, 0);
  EXPECT_TRUE(controls.empty());
  SetInterfaceLanguage(9);
  EXPECT_EQ(GetLabelText(9, 0, 5), "Language");
  SetLabelTextReader(nullptr);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
