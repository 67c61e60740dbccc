#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commonlib/ansitext.h"
#include "commonlib/base/base64.h"
#include "commonlib/base/md5.h"
#include "commonlib/base64file.h"
#include "commonlib/base64text.h"
#include "commonlib/folderfiles.h"
#include "commonlib/serveraddress.h"
#include "commonlib/textforms.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace fs = std::filesystem;

namespace {

class ConsoleHelpersFiles : public ScratchFolderTest {
 protected:
  ConsoleHelpersFiles() : ScratchFolderTest("consolehelpers") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    dir_ = root_;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string dir_;
};

TEST(ConsoleHelpers, Base64Texts) {
  EXPECT_EQ(Base64EncodeText(""), "AA==");
  EXPECT_EQ(Base64EncodeText("abc"), "YWJjAA==");
  EXPECT_EQ(Base64DecodeText("YWJjAA=="), "abc");
  EXPECT_EQ(Base64DecodeText("YWJj"), "abc");
  EXPECT_EQ(Base64DecodeText("YWJjZA"), "abc");  // incomplete last group
  std::string expected;
  MD5HexOfString("YWJj", expected);
  EXPECT_EQ(Base64Md5Hex("abc"), expected);
  // No length limit: 200 bytes of input.
  std::string longText(200, 'x');
  MD5HexOfString(Base64EncodeToString(longText.data(), 200).c_str(), expected);
  EXPECT_EQ(Base64Md5Hex(longText).size(), 32u);
  EXPECT_EQ(Base64Md5Hex(longText), expected);
}

TEST(ConsoleHelpers, WindowsTextAndUtf8) {
  // CP1252 bytes: e acute, euro sign, right single quote.
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80 \x92"), "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x99");
  EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
  // A dangling lead byte does not stop the conversion.
  EXPECT_EQ(Utf8ToAnsi("a\xC3").substr(0, 1), "a");
  EXPECT_EQ(Utf8ToAnsi("a\xC3"
                       "bc")
                .back(),
            'c');
  std::string out;
  EXPECT_EQ(AnsiToUtf8Buffer(out, "\xE9xyz", 2), 3);
  EXPECT_EQ(out, "\xC3\xA9x");
  EXPECT_EQ(Utf8ToAnsiBuffer(out, "\xC3\xA9", -1), 1);
}

TEST(ConsoleHelpers, TextShaping) {
  EXPECT_EQ(SanitizeFileName("my file.ica", FALSE), "my_file_ica");
  EXPECT_EQ(SanitizeFileName("my file.ica", TRUE), "my_file.ica");
  EXPECT_EQ(SanitizeFileName("a\xE9-b", FALSE), "a_-b");

  struct Perm {
    const char* text;
    const char* octal;
  };
  for (const Perm& p : {Perm{"drwxr-x---", "750"}, Perm{"-rw-r--r--", "644"}, Perm{"rw-r--r--", "0660"},
                        Perm{"-rwsr-xr-t", "755"}, Perm{"", "0660"}}) {
    EXPECT_EQ(PermissionTextToOctal(p.text), p.octal) << p.text;
  }

  EXPECT_EQ(NormalizeLineEnds("one\r\n\r\ntwo"), "one\ntwo\n");
  EXPECT_EQ(NormalizeLineEnds("\r\n\n"), "");
  EXPECT_EQ(NormalizeLineEnds("a\n"), "a\n");

  struct Version {
    const char* text;
    UINT major, minor;
  };
  for (const Version& v : {Version{"agent-v3.2", 3, 2}, Version{"agent", 0, 0}, Version{"agent-x3.2", 0, 0},
                           Version{"a-v7.11-rc", 7, 11}}) {
    UINT ma = 99, mi = 99;
    ParseVersionSuffix(v.text, &ma, &mi);
    EXPECT_EQ(ma, v.major) << v.text;
    EXPECT_EQ(mi, v.minor) << v.text;
  }

  EXPECT_EQ(IndentText(0), "");
  EXPECT_EQ(IndentText(2), "      ");
  EXPECT_EQ(IndentText(50).size(), 150u);  // no fixed limit
  EXPECT_EQ(DoubleBackslashes("a\\b\\\\c", TRUE), "a\\\\b\\\\\\\\c");
  EXPECT_EQ(DoubleBackslashes("a\\\\b\\c", FALSE), "a\\b\\c");
}

TEST(ConsoleHelpers, HostPortAndAddresses) {
  struct Case {
    const char* text;
    const char* host;
    const char* port;
  };
  for (const Case& c :
       {Case{"server", "server", "443"}, Case{"server:8443", "server", "8443"}, Case{"a:b:9", "a:b", "9"}}) {
    std::string host, port;
    SplitHostPort(c.text, "443", host, port);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
  EXPECT_EQ(IPv4ToText(htonl(0x7F000001), FALSE), "127.0.0.1");
  EXPECT_EQ(IPv4ToText(0xC0A80001, TRUE), "192.168.0.1");
  SetServerAddressParts("https", "fleet.example", "443");
  EXPECT_EQ(GetServerUrl(), "https://fleet.example:443");
  SetServerAddressParts("", "", "");
  EXPECT_EQ(GetServerUrl(), "://:");
}

TEST_F(ConsoleHelpersFiles, CopyFolderFilesSkipsFoldersAndReportsEachFailure) {
  fs::create_directories(Path("src/sub"));
  fs::create_directories(Path("dst"));
  Write(Path("src/a.txt"), "A");
  Write(Path("src/b.txt"), "B");
  Write(Path("src/c.dat"), "C");
  std::string error;
  std::vector<std::string> names;
  ASSERT_TRUE(CopyFolderFiles(Path("dst"), Path("src"), "*.*", &error, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.dat"}));
  EXPECT_EQ(Read(Path("dst/b.txt")), "B");
  EXPECT_FALSE(fs::exists(Path("dst/sub")));

  // A destination that is a folder fails that one copy and the rest go on.
  fs::create_directories(Path("dst2/a.txt"));
  error.clear();
  EXPECT_FALSE(CopyFolderFiles(Path("dst2"), Path("src"), "*.txt", &error, &names));
  EXPECT_EQ(names.size(), 2u);
  EXPECT_NE(error.find("Unable to copy '" + Path("src/a.txt") + "'"), std::string::npos) << error;
  EXPECT_EQ(Read(Path("dst2/b.txt")), "B");

  EXPECT_FALSE(CopyFolderFiles(Path("dst"), Path("missing"), "*.*", &error, &names));
  EXPECT_EQ(error.rfind("Unable to open '" + Path("missing/*.*") + "'", 0), 0u) << error;
}

TEST_F(ConsoleHelpersFiles, KeyFileRoundTripWithTheDigestCheck) {
  std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + std::string(300, 'k') + "\n\0\x01\xff";
  Write(Path("key"), key);
  std::string base64, md5, error;
  ASSERT_TRUE(ReadFileAsBase64(Path("key"), base64, md5, &error));
  std::string upper = md5;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  ASSERT_TRUE(WriteFileFromBase64(Path("copy"), base64, upper, &error)) << error;
  EXPECT_EQ(Read(Path("copy")), key);
  struct stat st;
  ASSERT_EQ(stat(Path("copy").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A wrong digest keeps the previous file and leaves no temporary file.
  Write(Path("previous"), "good old copy");
  EXPECT_FALSE(WriteFileFromBase64(Path("previous"), base64, std::string(32, '0'), &error));
  EXPECT_EQ(error, "MD5 sums differs '" + std::string(32, '0') + "' != '" + md5 + "' for '" + Path("previous") + "'");
  EXPECT_EQ(Read(Path("previous")), "good old copy");
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 3);

  // Nothing to write.
  EXPECT_TRUE(WriteFileFromBase64(Path("none"), "", "", &error));
  EXPECT_FALSE(fs::exists(Path("none")));
  // A folder that does not exist.
  EXPECT_FALSE(WriteFileFromBase64(Path("no/such"), base64, md5, &error));
  EXPECT_EQ(error.rfind("Unable to create file", 0), 0u);
}

TEST_F(ConsoleHelpersFiles, ReadFileAsBase64SizeLimit) {
  std::string base64, md5, error;
  Write(Path("max"), std::string(2048000, 'm'));
  EXPECT_TRUE(ReadFileAsBase64(Path("max"), base64, md5, &error));
  Write(Path("over"), std::string(2048001, 'm'));
  EXPECT_FALSE(ReadFileAsBase64(Path("over"), base64, md5, &error));
  EXPECT_EQ(error, "File size too large (2048001>2048000 bytes) for '" + Path("over") + "'.");
  EXPECT_FALSE(ReadFileAsBase64(Path("missing"), base64, md5, &error));
  EXPECT_EQ(error.rfind("Unable to open file '" + Path("missing") + "'", 0), 0u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
