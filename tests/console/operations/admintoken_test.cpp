// The administration token: the key text of a MAC address through the key
// table, the lenient base32 decoding, the TOTP token against oathtool (the
// published implementation) for the same key and time, and the key table
// made once per installation into the machine store.
#include "console/operations/admintoken.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/settings/registrysettings.h"
#include "platform/winerror.h"
#include "tests/support/programs.h"
#include "tests/support/scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

// A fixed table for the tables of cases (an installation makes its own).
constexpr char kTableText[] = "Q7MZ3KD5TAXRC2HNVW6JPEBLUSGYI4OFKM2QHRBX";

CAdminTokenKeyTable FixedTable() {
  CAdminTokenKeyTable table;
  EXPECT_TRUE(ParseAdminTokenKeyTable(kTableText, table));
  return table;
}

std::string OathToolToken(const std::string& key, std::uint64_t time, const std::string& folder) {
  const std::string out = folder + "/oathtool.out";
  const int status = test_support::RunProgramToFile(
      {"/usr/bin/oathtool", "--totp", "-b", "-s", "300", "-N", StrFormat("@%llu", (unsigned long long)time), key}, out);
  std::string text = test_support::ReadTextFile(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return status == 0 ? text : "oathtool failed: " + text;
}

struct TokenCase {
  const char* mac;
  std::uint64_t time;
  const char* key;
  const char* token;  // as oathtool gives it for the key and time
};
// Lower case gives the key of upper case; the same 300-second step gives
// the same token, the next step a new one.
const TokenCase kTokenCases[] = {
    {"00:11:22:33:44:55", 0, "QQ77MMZZ33KKHRBX", "766663"},
    {"00:11:22:33:44:55", 299, "QQ77MMZZ33KKHRBX", "766663"},
    {"00:11:22:33:44:55", 300, "QQ77MMZZ33KKHRBX", "154551"},
    {"AA:BB:CC:DD:EE:FF", 1700000000, "XXRRCC22HHNNHRBX", "676842"},
    {"aa:bb:cc:dd:ee:ff", 1700000000, "XXRRCC22HHNNHRBX", "676842"},
    {"b8:27:eb:12:34:56", 1234567890, "RTM5HR7MZ3KDHRBX", "203096"},
    {"FF:FF:FF:FF:FF:FF", 2000000000, "NNNNNNNNNNNNHRBX", "317866"},
    {"0A:1B:2C:3D:4E:5F", 1111111111, "QX7RMCZ23HKNHRBX", "907257"},
    {"12:34:56:78:9A:BC", 4102444800ull, "7MZ3KD5TAXRCHRBX", "254271"},
    // The digest's last byte ends in 1111: bytes 15 to 18 form the number.
    {"00:11:22:33:44:55", 5100, "QQ77MMZZ33KKHRBX", "924184"},
    // A number below 100000: the token keeps its leading zero.
    {"00:11:22:33:44:55", 1800, "QQ77MMZZ33KKHRBX", "051099"},
};

TEST(AdminToken, KeyTextAndTokenMatchOathTool) {
  const CAdminTokenKeyTable table = FixedTable();
  ScopedTestEnvironment env("harbix-admintoken");
  const bool haveOathTool = access("/usr/bin/oathtool", X_OK) == 0;
  for (const TokenCase& c : kTokenCases) {
    std::string key;
    ASSERT_TRUE(MakeAdminTokenKey(table, c.mac, key)) << c.mac;
    EXPECT_EQ(key, c.key) << c.mac;
    std::string token;
    ComputeTimeToken(key, c.time, token);
    EXPECT_EQ(token, c.token) << c.mac << " at " << c.time;
    if (haveOathTool) {
      EXPECT_EQ(token, OathToolToken(key, c.time, env.Root())) << c.mac << " at " << c.time;
    }
  }
  if (!haveOathTool) ADD_FAILURE() << "oathtool is missing (Debian package 'oathtool', see scripts/install-deps)";
}

// Fresh tables, as installations make them, and a run of steps against
// oathtool.
TEST(AdminToken, GeneratedTablesAgreeWithOathTool) {
  if (access("/usr/bin/oathtool", X_OK) != 0) GTEST_SKIP() << "oathtool is missing (Debian package 'oathtool')";
  ScopedTestEnvironment env("harbix-admintoken");
  for (int round = 0; round < 4; ++round) {
    CAdminTokenKeyTable table;
    std::string error;
    ASSERT_TRUE(GenerateAdminTokenKeyTable(table, &error)) << error;
    const std::uint64_t start = 1600000000u + static_cast<std::uint64_t>(round) * 7777u;
    for (std::uint64_t time = start; time < start + 300 * 12; time += 300) {
      std::string key, token;
      ASSERT_TRUE(MakeAdminTokenKey(table, "3c:52:82:0a:f1:9e", key));
      ComputeTimeToken(key, time, token);
      ASSERT_EQ(token.size(), 6u);
      EXPECT_EQ(token, OathToolToken(key, time, env.Root())) << key << " at " << time;
    }
  }
}

TEST(AdminToken, BadMacTexts) {
  const CAdminTokenKeyTable table = FixedTable();
  struct Case {
    const char* mac;
    const char* stderrLine;
  } cases[] = {
      {"00:11:22:33:44:5", "Invalid mac. Exit. Size too small: ``16''\n"},
      {"00:11:22:33:44:555", "Invalid mac. Exit. Size too small: ``18''\n"},
      {"", "Invalid mac. Exit. Size too small: ``0''\n"},
      {"00-11-22-33-44-55", "Invalid mac. Exit.\n"},
      {"00:11:22:33:44:5 ", "Invalid mac. Exit.\n"},
      {"00:11:22:33:44:5\n", "Invalid mac. Exit.\n"},
  };
  for (const Case& c : cases) {
    std::string key = "kept";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(MakeAdminTokenKey(table, c.mac, key)) << c.mac;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrLine) << c.mac;
    EXPECT_EQ(key, "kept");
  }
  // Only the length and the characters are checked: the places of ':' are
  // not; more than 12 address characters keep the first 12, fewer leave the
  // key short (decoding stops at the first empty place).
  std::string key;
  ASSERT_TRUE(MakeAdminTokenKey(table, "001122334455:::::", key));
  EXPECT_EQ(key, "QQ77MMZZ33KKHRBX");
  ASSERT_TRUE(MakeAdminTokenKey(table, "00112233445566778", key));
  EXPECT_EQ(key, "QQ77MMZZ33KKHRBX");
  ASSERT_TRUE(MakeAdminTokenKey(table, "00:11:22:33::::::", key));
  EXPECT_EQ(key, std::string("QQ77MMZZ") + std::string(4, '\0') + "HRBX");
  std::string token;
  ComputeTimeToken(key, 1700000000, token);
  std::string shortKey = "QQ77MMZZ";
  std::string same;
  ComputeTimeToken(shortKey, 1700000000, same);
  EXPECT_EQ(token, same);
}

TEST(AdminToken, Base32Decoding) {
  struct Case {
    const char* text;
    int result;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"", 0, {}},
      {"MZXW6YTBOI", 6, {'f', 'o', 'o', 'b', 'a', 'r'}},
      {"mzxw6ytboi", 6, {'f', 'o', 'o', 'b', 'a', 'r'}},
      {"MZXW-6YTB OI\r\n\t", 6, {'f', 'o', 'o', 'b', 'a', 'r'}},
      {"M0", 1, {0x63}},  // '0' reads as 'O'
      {"81", 1, {0x0A}},  // '8' as 'B', '1' as 'L'
      {"MZ=", -1, {}},
      {"MZ9", -1, {}},
      {"MZ!", -1, {}},
  };
  for (const Case& c : cases) {
    BYTE buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    const int n = DecodeBase32(c.text, buffer, sizeof buffer);
    EXPECT_EQ(n, c.result) << c.text;
    if (n < 0) continue;
    EXPECT_EQ(std::vector<BYTE>(buffer, buffer + n), c.bytes) << c.text;
    EXPECT_EQ(buffer[n], 0) << "a zero byte follows: " << c.text;
  }
  // A full buffer stops the decoding, with no byte written past it.
  BYTE small[3] = {0, 0, 0x55};
  EXPECT_EQ(DecodeBase32("MZXW6YTBOI", small, 2), 2);
  EXPECT_EQ(small[0], 'f');
  EXPECT_EQ(small[2], 0x55);
}

TEST(AdminToken, TableTextAndGeneration) {
  CAdminTokenKeyTable table;
  EXPECT_TRUE(ParseAdminTokenKeyTable(kTableText, table));
  EXPECT_EQ(AdminTokenKeyTableText(table), kTableText);
  for (const char* bad : {"", "Q7MZ3KD5TAXRC2HNVW6JPEBLUSGYI4OFKM2QHRB", "Q7MZ3KD5TAXRC2HNVW6JPEBLUSGYI4OFKM2QHRBXA",
                          "q7MZ3KD5TAXRC2HNVW6JPEBLUSGYI4OFKM2QHRBX", "Q7MZ3KD5TAXRC2HNVW6JPEBLUSGYI4OFKM2QHRB1",
                          "Q7MZ3KD5TAXRC2HNVW6JPEBLUSGYI4OFKM2QHRB="})
    EXPECT_FALSE(ParseAdminTokenKeyTable(bad, table)) << bad;

  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(GenerateAdminTokenKeyTable(table, nullptr));
    const std::string text = AdminTokenKeyTableText(table);
    CAdminTokenKeyTable parsed;
    EXPECT_TRUE(ParseAdminTokenKeyTable(text, parsed)) << text;
    // The sixteen hexadecimal digits never share a character.
    std::set<char> hex;
    for (const char* c = "0123456789ABCDEF"; *c; ++c) {
      const int index = *c <= '9' ? *c - '0' : 10 + (*c - 'A');
      hex.insert(table.substitution[static_cast<size_t>(index)]);
    }
    EXPECT_EQ(hex.size(), 16u) << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 20u);
}

TEST(AdminToken, DetailText) {
  EXPECT_EQ(AdminTokenDetailText("00:11:22:33:44:55", "QQ77MMZZ33KKHRBX", 1700000000, "054321"),
            "Build the TOTP token with:\r\n\tdelay =\t300\r\n\tmac   =\t00:11:22:33:44:55\r\n\tkey   "
            "=\tQQ77MMZZ33KKHRBX\r\n\ttime  =\t1700000000\r\n\r\nRESULT:\r\n\tTOKEN =\t054321\r\n");
}

class AdminTokenStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(env_.Made());
    env_.UseRegistry();
    SetLabelTextReader([](WORD language, int, UINT id) { return StrFormat("label %u/%u", id, language); });
  }
  void TearDown() override { SetLabelTextReader(nullptr); }
  ScopedTestEnvironment env_{"harbix-admintoken-store"};
};

// The first request makes the installation's table into the machine
// store; later ones use it; the user's store has no say.
TEST_F(AdminTokenStore, TheTableIsMadeOnceIntoTheMachineStore) {
  std::string stored;
  EXPECT_FALSE(CRegistrySettings::QueryMachineAdminTokenKeyTable(stored));
  ASSERT_TRUE(CRegistrySettings::SetUserAdminTokenKeyTable(kTableText));
  CAdminTokenKeyTable first, second;
  std::string error;
  ASSERT_TRUE(LoadAdminTokenKeyTable(first, &error)) << error;
  ASSERT_TRUE(CRegistrySettings::QueryMachineAdminTokenKeyTable(stored));
  EXPECT_EQ(stored, AdminTokenKeyTableText(first));
  EXPECT_NE(stored, kTableText);
  ASSERT_TRUE(LoadAdminTokenKeyTable(second, &error)) << error;
  EXPECT_EQ(AdminTokenKeyTableText(second), stored);

  std::string token, detail, errorText;
  ASSERT_TRUE(GenerateAdminToken(nullptr, 9, "00:11:22:33:44:55", token, detail, errorText));
  EXPECT_EQ(token.size(), 6u);
  std::string key;
  ASSERT_TRUE(MakeAdminTokenKey(first, "00:11:22:33:44:55", key));
  EXPECT_NE(detail.find("\tkey   =\t" + key + "\r\n"), std::string::npos) << detail;
}

// An administrator's own table is kept; a damaged one is an error and is
// never replaced (the terminals hold it too).
TEST_F(AdminTokenStore, AGivenTableIsKeptAndADamagedOneRefused) {
  ASSERT_TRUE(CRegistrySettings::SetMachineAdminTokenKeyTable(kTableText));
  std::string token, detail, error;
  ASSERT_TRUE(GenerateAdminTokenAt(FixedTable(), 1700000000, 9, "AA:BB:CC:DD:EE:FF", token, detail, error));
  EXPECT_EQ(token, "676842");
  CAdminTokenKeyTable table;
  ASSERT_TRUE(LoadAdminTokenKeyTable(table, &error));
  EXPECT_EQ(AdminTokenKeyTableText(table), kTableText);

  ASSERT_TRUE(CRegistrySettings::SetMachineAdminTokenKeyTable("not a table"));
  token = "kept";
  detail = "kept";
  EXPECT_FALSE(GenerateAdminToken(nullptr, 9, "AA:BB:CC:DD:EE:FF", token, detail, error));
  EXPECT_NE(error.find("'AdminTokenKeyTable' is not a key table"), std::string::npos) << error;
  EXPECT_EQ(token, "kept");
  EXPECT_EQ(detail, "kept");
  std::string stored;
  ASSERT_TRUE(CRegistrySettings::QueryMachineAdminTokenKeyTable(stored));
  EXPECT_EQ(stored, "not a table");
}

// A machine store that refuses the read is not a table missing: the error
// names the setting, and no table is made in its place.
TEST_F(AdminTokenStore, ARefusedTableIsAnErrorNotMadeAnew) {
  const std::string folder = env_.UseRegistry("refused");
  ASSERT_TRUE(std::filesystem::create_directory(folder + "/HKEY_LOCAL_MACHINE.db"));
  CAdminTokenKeyTable table;
  std::string error;
  EXPECT_FALSE(LoadAdminTokenKeyTable(table, &error));
  EXPECT_EQ(error.rfind("label 1113/", 0), 0u) << error;  // the setting cannot be read
  EXPECT_NE(error.find(FormatErrorText(ERROR_ACCESS_DENIED)), std::string::npos) << error;
}

// A bad MAC text: label 91 in the asked language; nothing else changes.
TEST_F(AdminTokenStore, ABadMacTextGivesLabel91) {
  ASSERT_TRUE(CRegistrySettings::SetMachineAdminTokenKeyTable(kTableText));
  for (WORD language : {WORD(9), WORD(12)}) {
    std::string token = "kept", detail = "kept", error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GenerateAdminToken(nullptr, language, "00-11-22-33-44-55", token, detail, error));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, StrFormat("label 91/%u", language));
    EXPECT_EQ(token, "kept");
    EXPECT_EQ(detail, "kept");
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
