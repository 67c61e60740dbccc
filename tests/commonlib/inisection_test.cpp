#include "commonlib/inisection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commonlib/privateprofile.h"
#include "platform/winerror.h"
#include "temp_folder.h"

namespace HARBIX_TEST_FILE {

namespace {

class IniSection : public TempFolderTest {};

TEST_F(IniSection, EnumeratesKeyLines) {
  const std::string path = Make(
      "wf.ini", "[WFClient]\r\nVersion=2\r\n; comment\r\n\r\nx\r\nA=B=C\r\n[Next]\r\nN=1\r\n[ApplicationServers]\r\n");
  CIniSection s("wfclient", path);
  EXPECT_EQ(s.GetKeyCount(), 2);
  char key[256], value[256];
  ASSERT_TRUE(s.GetKey(1, key, sizeof key, value, sizeof value));
  EXPECT_STREQ(key, "A");
  EXPECT_STREQ(value, "B=C");
  EXPECT_FALSE(s.GetKey(2, key, sizeof key, value, sizeof value));
  char small[3];
  ASSERT_TRUE(s.GetKeyName(0, small, sizeof small));
  EXPECT_STREQ(small, "Ve");

  EXPECT_EQ(IniGetSectionCount(path), 3);
  char name[125];
  ASSERT_TRUE(IniGetSectionName(path, 2, name, sizeof name));
  EXPECT_STREQ(name, "ApplicationServers");
  EXPECT_FALSE(IniGetSectionName(path, 3, name, sizeof name));

  // The enumeration wants the header line exactly; the profile calls do not.
  const std::string blank = Make("blank.ini", "[WFClient] \r\nAddress=host\r\n");
  EXPECT_EQ(CIniSection("WFClient", blank).GetKeyCount(), 0);
  std::string address;
  EXPECT_TRUE(CIniSection("WFClient", blank).ReadString("address", address));
  EXPECT_EQ(address, "host");

  EXPECT_EQ(CIniSection("x", PathOf("none.ini")).GetKeyCount(), 0);
  EXPECT_EQ(IniGetSectionCount(PathOf("none.ini")), 0);
}

TEST_F(IniSection, ProfileReadRules) {
  const std::string path = Make("p.ini",
                                "; leading comment\n"
                                "  [ Terminal ]  \n"
                                "  Title =  My PC  \n"
                                "Quoted=\" padded \"\n"
                                "Single='x'\n"
                                "Half=\"x\n"
                                ";Hidden=1\n"
                                "Num=12abc\n"
                                "Empty=\n"
                                "title=second\n"
                                "[terminal]\n"
                                "Other=1\n");
  CIniSection s("TERMINAL", path);
  std::string v;
  struct Case {
    const char* key;
    bool present;
    const char* value;
  } cases[] = {
      {"title", true, "My PC"}, {" TITLE ", true, "My PC"}, {"Quoted", true, " padded "}, {"single", true, "x"},
      {"Half", true, "\"x"},    {";Hidden", false, ""},     {"Hidden", false, ""},        {"Empty", false, ""},
      {"Other", false, ""},     {"missing", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.ReadString(c.key, v) != FALSE, c.present) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
  int n = 77;
  EXPECT_TRUE(s.ReadInt("Num", n));
  EXPECT_EQ(n, 12);
  n = 77;
  EXPECT_FALSE(s.ReadInt("Empty", n));
  EXPECT_FALSE(s.ReadInt("missing", n));
  EXPECT_EQ(n, 77);

  char buffer[4];
  EXPECT_TRUE(s.ReadString("title", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "My");  // size - 2 characters at most

  // Defaults: trailing blanks removed; missing file gives the default and 2.
  char out[64];
  EXPECT_EQ(GetPrivateProfileStringA("S", "K", "dflt  ", out, sizeof out, PathOf("none.ini").c_str()), 4u);
  EXPECT_STREQ(out, "dflt");
  EXPECT_EQ(GetLastError(), 2u);

  // Lists of sections and keys.
  char list[64];
  const DWORD len = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, path.c_str());
  EXPECT_EQ(std::string(list, len), std::string("Terminal\0terminal\0", 18));
  const DWORD keys = GetPrivateProfileStringA("terminal", nullptr, "", list, 12, path.c_str());
  EXPECT_EQ(keys, 10u);
  EXPECT_EQ(std::string(list, 12), std::string("Title\0Quot\0\0", 12));
}

TEST_F(IniSection, WritesWithWindowsRules) {
  const std::string path = PathOf("new.ini");
  CIniSection s("WFClient", path);
  EXPECT_TRUE(s.WriteString("Address", "10.0.0.1"));
  EXPECT_TRUE(s.WriteInt("TWIMode", -1));
  EXPECT_TRUE(s.WriteUInt("Big", 4000000000u));
  EXPECT_TRUE(s.WriteByte("Byte", 0x1FF & 0xFF));
  EXPECT_TRUE(s.WriteLong("Long", -5));
  EXPECT_TRUE(s.WriteULong("ULong", 7));
  const BYTE bytes[2] = {0x0A, 0xFF};
  EXPECT_TRUE(s.WriteBinary("Bin", bytes, 2));
  EXPECT_TRUE(CIniSection("Other", path).WriteString("k", std::string("v")));
  EXPECT_TRUE(CIniSection("wfclient", path).WriteString("address", "10.0.0.2"));
  EXPECT_EQ(ContentsOf(path),
            "[WFClient]\r\naddress=10.0.0.2\r\nTWIMode=-1\r\nBig=4000000000\r\nByte=255\r\nLong=-5\r\nULong=7\r\n"
            "Bin=0AFF\r\n[Other]\r\nk=v\r\n");
  BYTE back[4] = {};
  UINT decoded = 0;
  EXPECT_TRUE(s.ReadBinary("Bin", back, sizeof back, &decoded));
  EXPECT_EQ(decoded, 2u);
  EXPECT_EQ(back[0], 0x0A);
  EXPECT_EQ(back[1], 0xFF);
  BYTE b = 0;
  WORD w = 0;
  EXPECT_TRUE(s.ReadByte("Big", b));
  EXPECT_TRUE(s.ReadWord("Big", w));
  EXPECT_EQ(b, static_cast<BYTE>(4000000000u));
  EXPECT_EQ(w, static_cast<WORD>(4000000000u));

  // Removing a key and a section; comments and blank lines of others stay.
  const std::string kept = Make("kept.ini", "; top\n[A]\nx=1\ny=2\n\n[B]\nz=3\n");
  EXPECT_TRUE(WritePrivateProfileStringA("a", "X", nullptr, kept.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("A", "new", "4", kept.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("b", nullptr, nullptr, kept.c_str()));
  EXPECT_EQ(ContentsOf(kept), "; top\n[A]\ny=2\nnew=4\n\n");
}

TEST_F(IniSection, RefusesLineInjectionAndMissingFolders) {
  const std::string path = Make("safe.ini", "[S]\nk=v\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "k", "v\r\n[Evil]"}, {"S", "k\n", "v"}, {"S]x", "k", "v"}, {"S", "a=b", "v"}, {nullptr, "k", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, path.c_str()));
    EXPECT_EQ(GetLastError(), 87u);
  }
  EXPECT_EQ(ContentsOf(path), "[S]\nk=v\n");
  EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "v", PathOf("no/such/x.ini").c_str()));
  EXPECT_EQ(GetLastError(), 3u);
}

TEST_F(IniSection, OlderFilesInTheWindowsCodePage) {
  // "Société" and "Münch" in code page 1252, as an older installation wrote them.
  const std::string path = Make("old.ini", "[Soci\xE9t\xE9]\r\nName=M\xFCnch\r\n");
  CIniSection s("Société", path);
  std::string v;
  ASSERT_TRUE(s.ReadString("Name", v));
  EXPECT_EQ(v, "Münch");
  EXPECT_EQ(s.GetKeyCount(), 1);
  std::string name;
  ASSERT_TRUE(IniGetSectionName(path, 0, name));
  EXPECT_EQ(name, "Société");
  // A write keeps the file in its code page.
  EXPECT_TRUE(s.WriteString("City", "Zürich €"));
  EXPECT_EQ(ContentsOf(path), "[Soci\xE9t\xE9]\r\nName=M\xFCnch\r\nCity=Z\xFCrich \x80\r\n");
}

TEST_F(IniSection, CodePageFileThatWouldReadBackAsUtf8IsWrittenAsUtf8) {
  // In code page 1252 the section is "Ã©" (its bytes are also UTF-8 for "é");
  // only the value "é" (0xE9) makes the file 8-bit text. Once that value is
  // replaced, the code page's bytes would be read back as UTF-8: section and
  // key would change. The file is written as UTF-8 instead.
  const std::string path = Make("mixed.ini", "[\xC3\xA9]\r\nName=\xC3\xA9\r\nOld=\xE9\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("Ã©", "Old", "x", path.c_str()));
  std::string v;
  ASSERT_TRUE(GetPrivateProfileValue("Ã©", "Old", v, path));
  EXPECT_EQ(v, "x");
  ASSERT_TRUE(GetPrivateProfileValue("Ã©", "Name", v, path));
  EXPECT_EQ(v, "Ã©");
  EXPECT_EQ(ContentsOf(path), "[Ã©]\r\nName=Ã©\r\nOld=x\r\n");
  // A code-page file whose bytes stay 8-bit text keeps its code page.
  const std::string old = Make("old2.ini", "[S]\r\nA=\xE9\r\nB=1\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("S", "B", "\xC3\xA9t\xC3\xA9", old.c_str()));
  EXPECT_EQ(ContentsOf(old), "[S]\r\nA=\xE9\r\nB=\xE9t\xE9\r\n");
}

TEST_F(IniSection, CodePageRewriteKeepsTheLinesItDoesNotChange) {
  // 0x90 has no character in code page 1252: it reads as U+FFFD. A rewrite
  // keeps the bytes of the lines it leaves alone, so the section keeps its
  // name and the key written under it is found again.
  const std::string path = Make("unmapped.ini", "[Se\x90t\xE9]\r\nA=\x90\xE9\r\n");
  char names[64];
  ASSERT_GT(GetPrivateProfileStringA(nullptr, nullptr, "", names, sizeof names, path.c_str()), 0u);
  const std::string section = names;  // the first name of the list
  ASSERT_EQ(section, "Se\xEF\xBF\xBDt\xC3\xA9");
  ASSERT_TRUE(WritePrivateProfileStringA(section.c_str(), "B", "é", path.c_str()));
  std::string v;
  ASSERT_TRUE(GetPrivateProfileValue(section, "B", v, path));
  EXPECT_EQ(v, "é");
  EXPECT_EQ(ContentsOf(path), "[Se\x90t\xE9]\r\nA=\x90\xE9\r\nB=\xE9\r\n");
}

TEST_F(IniSection, WriteKeepsModeAndLinkTarget) {
  const std::string target = Make("target.ini", "[S]\nk=1\n");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  const std::string link = PathOf("link.ini");
  std::filesystem::create_symlink(target, link);
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "2", link.c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ContentsOf(target), "[S]\nk=2\n");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
