#include "console/settings/registrysettings.h"
#include "testpaths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/settings/databasecredentials.h"
#include "console/settings/settingsread.h"
#include "console/settings/storedvaluekeysettings.h"
#include "crypto/des.h"
#include "crypto/storedvalue.h"
#include "console/ui/labels/labeltable.h"
#include "otheruser.h"
#include "platform/winerror.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

std::string ProgramFolderForTest() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

// Each test gets its own registry folder and home folder.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = MakeOtherUserFolder("harbix-settings", &unreachable_);
    ASSERT_FALSE(folder.empty());
    chmod(folder.c_str(), 0700);
    dir_ = folder;
    std::filesystem::create_directory(dir_ / "registry");
    std::filesystem::create_directory(dir_ / "home");
    env_.Set("HARBIX_REGISTRY_DIR", (dir_ / "registry").string());
    env_.Set("HOME", (dir_ / "home").string());
    env_.Unset("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    env_.Restore();
    std::filesystem::remove_all(dir_);
  }

  static bool KeyExists(HKEY root, const char* key) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  }
  // Type and bytes of a stored value, straight from the store.
  static bool RawValue(HKEY root, const char* key, const char* name, DWORD* type, std::string* data) {
    HKEY h = nullptr;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    BYTE buf[8192];
    DWORD size = sizeof buf;
    LONG rc = RegQueryValueEx(h, name, nullptr, type, buf, &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return false;
    data->assign(reinterpret_cast<const char*>(buf), size);
    return true;
  }
  static void PutRaw(HKEY root, const char* key, const char* name, DWORD type, const std::string& data) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKey(root, key, &h), ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueEx(h, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
        ERROR_SUCCESS);
    RegCloseKey(h);
  }
  static std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

  std::filesystem::path dir_;
  std::string unreachable_;  // why the user 65534 cannot enter dir_
  ScopedEnvironmentVariables env_;
};

// ---- The table ------------------------------------------------------------

TEST(SettingsTable, CountsByTypeAndKey) {
  int count = 0;
  const SettingRow* rows = CRegistrySettings::Rows(&count);
  // The catalogue's 100 settings, then the six former built-in values and
  // the administration token's key table (text, main key).
  ASSERT_EQ(count, 107);
  std::map<SettingType, int> types;
  std::map<std::string, int> keys;
  for (int i = 0; i < count; ++i) {
    ++types[rows[i].type];
    ++keys[rows[i].key];
  }
  EXPECT_EQ(types[SettingType::Str], 48 + 7);
  EXPECT_EQ(types[SettingType::Int], 28);
  EXPECT_EQ(types[SettingType::Dword], 21);
  EXPECT_EQ(types[SettingType::Word], 2);
  EXPECT_EQ(types[SettingType::Uint], 1);
  EXPECT_EQ(keys["Software\\Trevalo\\Harbix"], 18 + 7);
  EXPECT_EQ(keys["Software\\Trevalo\\Harbix\\HarbixClient"], 43);
  EXPECT_EQ(keys["Software\\Trevalo\\Harbix\\HarbixSvc"], 37);
  EXPECT_EQ(keys["Software\\Trevalo\\Harbix\\QelTermAgentSvc"], 2);
}

// ---- One walk over every row -----------------------------------------------

// A setting's nine accessors, with values carried as text.
struct RowCase {
  const SettingRow* row;
  std::function<std::string()> get, getUser, getMachine;
  std::function<bool(std::string&)> queryUser, queryMachine;
  std::function<bool(const std::string&)> setUser, setMachine;
  std::function<bool()> deleteUser, deleteMachine;
};
void PrintTo(const RowCase& c, std::ostream* out) { *out << c.row->identifier; }

template <class T>
std::string ToText(const T& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return v;
  else
    return std::to_string(v);
}
template <class T>
T FromText(const std::string& s) {
  if constexpr (std::is_same_v<T, std::string>)
    return s;
  else if constexpr (std::is_same_v<T, int>)
    return static_cast<int>(std::stol(s));
  else
    return static_cast<T>(std::stoul(s));
}

template <class T>
RowCase MakeCase(int index, T (*get)(), T (*getUser)(), T (*getMachine)(), BOOL (*queryUser)(T&),
                 BOOL (*queryMachine)(T&), BOOL (*setUser)(const T&), BOOL (*setMachine)(const T&),
                 BOOL (*deleteUser)(), BOOL (*deleteMachine)()) {
  RowCase c;
  c.row = CRegistrySettings::Rows(nullptr) + index;
  c.get = [get] { return ToText(get()); };
  c.getUser = [getUser] { return ToText(getUser()); };
  c.getMachine = [getMachine] { return ToText(getMachine()); };
  c.queryUser = [queryUser](std::string& out) {
    T v{};
    if (!queryUser(v)) return false;
    out = ToText(v);
    return true;
  };
  c.queryMachine = [queryMachine](std::string& out) {
    T v{};
    if (!queryMachine(v)) return false;
    out = ToText(v);
    return true;
  };
  c.setUser = [setUser](const std::string& s) { return setUser(FromText<T>(s)) == TRUE; };
  c.setMachine = [setMachine](const std::string& s) { return setMachine(FromText<T>(s)) == TRUE; };
  c.deleteUser = [deleteUser] { return deleteUser() == TRUE; };
  c.deleteMachine = [deleteMachine] { return deleteMachine() == TRUE; };
  return c;
}

std::vector<RowCase> AllRows() {
  std::vector<RowCase> cases;
  int index = 0;
#define HARBIX_TEST_ROW(id, name, key, type, def)                                                                \
  cases.push_back(MakeCase<SettingValue_##type>(                                                                 \
      index++, &CRegistrySettings::Get##id, &CRegistrySettings::GetUser##id, &CRegistrySettings::GetMachine##id, \
      &CRegistrySettings::QueryUser##id, &CRegistrySettings::QueryMachine##id, &CRegistrySettings::SetUser##id,  \
      &CRegistrySettings::SetMachine##id, &CRegistrySettings::DeleteUser##id, &CRegistrySettings::DeleteMachine##id));
  HARBIX_ALL_SETTINGS(HARBIX_TEST_ROW)
#undef HARBIX_TEST_ROW
  return cases;
}

// The default a row's text form stands for, worked out here from the form.
std::string ExpectedDefault(const SettingRow& row, const std::string& home) {
  const std::string folder = ProgramFolderForTest();
  switch (row.def.form) {
    case SettingDefault::Form::Text: return row.def.text;
    case SettingDefault::Form::Num: {
      DWORD n = row.def.number;
      if (row.type == SettingType::Word) return std::to_string(static_cast<WORD>(n));
      if (row.type == SettingType::Int) return std::to_string(static_cast<int>(n));
      return std::to_string(n);
    }
    case SettingDefault::Form::Folder: return folder;
    case SettingDefault::Form::FolderPlus: return folder + "/" + row.def.text;
    case SettingDefault::Form::AppDataPlus: return home + "/.config/" + row.def.text;
  }
  return {};
}

// Two values that differ from each other and from the default.
std::pair<std::string, std::string> TwoValues(const RowCase& c) {
  if (c.row->type == SettingType::Str)
    return {std::string("user ") + c.row->identifier, std::string("machine ") + c.row->identifier};
  if (c.row->type == SettingType::Int) return {"-7", std::to_string(c.row->def.number + 11)};
  return {std::to_string(static_cast<WORD>(c.row->def.number + 3)),
          std::to_string(static_cast<WORD>(c.row->def.number + 5))};
}

class SettingsRow : public SettingsStore, public ::testing::WithParamInterface<RowCase> {};

TEST_P(SettingsRow, DefaultWriteOverrideDelete) {
  const RowCase& c = GetParam();
  const SettingRow& row = *c.row;
  const std::string def = ExpectedDefault(row, (dir_ / "home").string());
  const auto [userValue, machineValue] = TwoValues(c);

  // Nothing stored: every value form gives the default, the out forms FALSE.
  EXPECT_EQ(c.get(), def);
  EXPECT_EQ(c.getUser(), def);
  EXPECT_EQ(c.getMachine(), def);
  std::string out = "untouched";
  EXPECT_FALSE(c.queryUser(out));
  EXPECT_FALSE(c.queryMachine(out));
  EXPECT_EQ(out, "untouched");
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, row.key)) << "a read created the key";

  // The machine value overrides the default, for Get and GetMachine only.
  ASSERT_TRUE(c.setMachine(machineValue));
  EXPECT_EQ(c.get(), machineValue);
  EXPECT_EQ(c.getMachine(), machineValue);
  EXPECT_EQ(c.getUser(), def);

  // The user value overrides the machine value.
  ASSERT_TRUE(c.setUser(userValue));
  EXPECT_EQ(c.get(), userValue);
  EXPECT_EQ(c.getUser(), userValue);
  EXPECT_TRUE(c.queryUser(out));
  EXPECT_EQ(out, userValue);
  EXPECT_TRUE(c.queryMachine(out));
  EXPECT_EQ(out, machineValue);

  // Stored under the row's exact value name and key, with the type's
  // registry type.
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, row.key, row.valueName, &type, &data));
  if (row.type == SettingType::Str) {
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(data, userValue + std::string(1, '\0'));
  } else {
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data.size(), 4u);
  }

  // Deleting the user value lets the machine value through; deleting that
  // gives the default again; the keys stay.
  EXPECT_TRUE(c.deleteUser());
  EXPECT_EQ(c.get(), machineValue);
  EXPECT_FALSE(c.deleteUser());
  EXPECT_TRUE(c.deleteMachine());
  EXPECT_EQ(c.get(), def);
  EXPECT_FALSE(c.deleteMachine());
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, row.key));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, row.key));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SettingsRow, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                           return std::string(info.param.row->identifier);
                         });

// ---- Particular rows -------------------------------------------------------

TEST_F(SettingsStore, NamedDefaults) {
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "Localhost");
  EXPECT_EQ(CRegistrySettings::GetMachineServerHostName(), "Localhost");
  EXPECT_EQ(CRegistrySettings::GetUserScanPort(), "443");
  EXPECT_EQ(CRegistrySettings::GetUserHarbixClientLanguage(), 0xFFFF);
  EXPECT_EQ(CRegistrySettings::GetUserSocketBufferSize(), 4096000u);
  EXPECT_EQ(CRegistrySettings::GetMaxConcurrentTerms(), 5u);
  EXPECT_EQ(CRegistrySettings::GetQueryServerInterval(), 300u);
  EXPECT_EQ(CRegistrySettings::GetBrowserPath(), "");
  EXPECT_EQ(CRegistrySettings::GetMachineClientCertPassword(), "vermot");
  EXPECT_EQ(CRegistrySettings::GetMachineHarbixDBPwd(), "plumtor");
  EXPECT_EQ(CRegistrySettings::GetMachineUpdateMaxTerminalGlobal(), 25u);
  EXPECT_EQ(CRegistrySettings::GetMachineQueryADMaxObjects(), 100u);
  const std::string folder = ProgramFolderForTest();
  EXPECT_EQ(CRegistrySettings::GetUserClientCertPath(), folder + "/certificates/client.pem");
  EXPECT_EQ(CRegistrySettings::GetUserInstallDir(), folder);
  EXPECT_EQ(CRegistrySettings::GetUserQelTermAgentLogDir(), folder + "/Logs");
  EXPECT_EQ(CRegistrySettings::GetUserTemplatesConfigDir(),
            (dir_ / "home").string() + "/.config/Harbix/TemplatesConfig");
  env_.Set("XDG_CONFIG_HOME", (dir_ / "cfg").string());  // computed at each read
  EXPECT_EQ(CRegistrySettings::GetUserTemplatesConfigDir(), (dir_ / "cfg").string() + "/Harbix/TemplatesConfig");
}

TEST_F(SettingsStore, TwoLogDirsAreTwoSettings) {
  ASSERT_TRUE(CRegistrySettings::SetUserLogDir("/srv/harbix/logs"));
  EXPECT_EQ(CRegistrySettings::GetUserLogDir(), "/srv/harbix/logs");
  EXPECT_EQ(CRegistrySettings::GetUserQelTermAgentLogDir(), ProgramFolderForTest() + "/Logs");
  ASSERT_TRUE(CRegistrySettings::SetUserQelTermAgentLogDir("/srv/agent"));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, "Software\\Trevalo\\Harbix\\QelTermAgentSvc", "LogDir", &type, &data));
  EXPECT_EQ(data, std::string("/srv/agent", 11));
}

TEST_F(SettingsStore, DottedValueNameIsKeptVerbatim) {
  ASSERT_TRUE(CRegistrySettings::SetMachineDBFetchScrollArraySize_HARBIX_TERMINAL(77));
  DWORD type = 0;
  std::string data;
  EXPECT_TRUE(RawValue(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix", "DBFetchScrollArraySize.HARBIX_TERMINAL", &type,
                       &data));
  EXPECT_EQ(data, Dword(77));
}

TEST_F(SettingsStore, NumbersAsStored) {
  const char* client = "Software\\Trevalo\\Harbix\\HarbixClient";
  PutRaw(HKEY_CURRENT_USER, client, "HarbixClientLanguage", REG_DWORD, Dword(74565));
  EXPECT_EQ(CRegistrySettings::GetUserHarbixClientLanguage(), 9029);
  ASSERT_TRUE(CRegistrySettings::SetUserHarbixClientLanguage(0xFFFF));
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, client, "HarbixClientLanguage", &type, &data));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data, Dword(65535));
  ASSERT_TRUE(CRegistrySettings::SetUserScanChoiceTo(-1));
  ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, client, "ScanChoiceTo", &type, &data));
  EXPECT_EQ(data, Dword(0xFFFFFFFFu));
  EXPECT_EQ(CRegistrySettings::GetScanChoiceTo(), -1);
  // A number of 8 bytes does not fit: the default.
  PutRaw(HKEY_CURRENT_USER, client, "MaxConcurrentTerms", REG_QWORD, std::string(8, '\1'));
  EXPECT_EQ(CRegistrySettings::GetUserMaxConcurrentTerms(), 5u);
}

// Every setting is read with the catalogue's type: a number stored as text,
// a 64-bit number, a list or an expandable text, and a text stored as a
// number, is a refused read of that setting named with both types (the
// checked reads), and reads as missing for the Get accessors (the
// default), never as its bytes ("1" as 49, 23129 as "YZ").
TEST_F(SettingsStore, ValuesOfAnotherTypeAreRefusedReads) {
  InstallLabelTable();
  const char* client = "Software\\Trevalo\\Harbix\\HarbixClient";
  const std::string one = std::string("1") + '\0';
  const struct Case {
    const char* setting;
    bool number;
    DWORD type;
    std::string data;
    const char* found;
  } cases[] = {
      {"ProxyType", true, REG_SZ, one, "REG_SZ"},
      {"ProxyType", true, REG_EXPAND_SZ, one, "REG_EXPAND_SZ"},
      {"ProxyType", true, REG_MULTI_SZ, one + '\0', "REG_MULTI_SZ"},
      {"ProxyType", true, REG_QWORD, std::string("\1\0\0\0\0\0\0\0", 8), "REG_QWORD"},
      {"ProxyType", true, REG_BINARY, Dword(1), "REG_BINARY"},
      {"ProxyPort", false, REG_DWORD, Dword(23129), "REG_DWORD"},
      {"ProxyPort", false, REG_QWORD, std::string("YZ\0\0\0\0\0\0", 8), "REG_QWORD"},
      {"ProxyPort", false, REG_MULTI_SZ, std::string("3128") + '\0' + '\0', "REG_MULTI_SZ"},
      {"ProxyPort", false, REG_EXPAND_SZ, std::string("3128") + '\0', "REG_EXPAND_SZ"},
      {"ProxyHostName", false, REG_DWORD, Dword(0x31323700), "REG_DWORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.found);
    PutRaw(HKEY_CURRENT_USER, client, c.setting, c.type, c.data);
    SettingReadError error;
    const std::string named = std::string("HarbixClient\\") + c.setting + " cannot be read: its value '" + c.setting +
                              "' is of the type " + c.found + " where " + (c.number ? "REG_DWORD" : "REG_SZ") +
                              " is expected";
    if (c.number) {
      DWORD value = 77;
      EXPECT_FALSE(ReadUserSettingNumber(c.setting, value, &error));
      EXPECT_EQ(value, 77u);
      EXPECT_EQ(CRegistrySettings::GetUserProxyType(), 0u);
    } else {
      std::string value = "kept";
      EXPECT_FALSE(ReadUserSettingText(c.setting, value, &error));
      EXPECT_EQ(value, "kept");
      EXPECT_EQ(c.setting == std::string("ProxyPort") ? CRegistrySettings::GetUserProxyPort()
                                                      : CRegistrySettings::GetUserProxyHostName(),
                "");
    }
    EXPECT_NE(error.text.find(named), std::string::npos) << error.text;
  }
  // Of its own type it is read.
  PutRaw(HKEY_CURRENT_USER, client, "ProxyType", REG_DWORD, Dword(1));
  DWORD type = 0;
  EXPECT_TRUE(ReadUserSettingNumber("ProxyType", type, nullptr));
  EXPECT_EQ(type, 1u);
}

// A setting the user's store holds with another type is the user's refused
// value, not a missing one: the combined read gives the default, never the
// machine's value in its place (a machine's insecure TLS, another server).
TEST_F(SettingsStore, AUserValueOfAnotherTypeIsNotReplacedByTheMachines) {
  const char* client = "Software\\Trevalo\\Harbix\\HarbixClient";
  ASSERT_TRUE(CRegistrySettings::SetMachineSSLEnableUnsecure(1));
  ASSERT_TRUE(CRegistrySettings::SetMachineServerHostName("fleet.example"));
  EXPECT_EQ(CRegistrySettings::GetSSLEnableUnsecure(), 1);
  EXPECT_EQ(CRegistrySettings::GetServerHostName(), "fleet.example");
  PutRaw(HKEY_CURRENT_USER, client, "SSLEnableUnsecure", REG_SZ, std::string("0") + '\0');
  PutRaw(HKEY_CURRENT_USER, client, "ServerHostName", REG_DWORD, Dword(7));
  EXPECT_EQ(CRegistrySettings::GetSSLEnableUnsecure(), 0);
  EXPECT_EQ(CRegistrySettings::GetServerHostName(), CRegistrySettings::GetUserServerHostName());
  EXPECT_NE(CRegistrySettings::GetServerHostName(), "fleet.example");
}

TEST_F(SettingsStore, TextsAsStored) {
  const char* client = "Software\\Trevalo\\Harbix\\HarbixClient";
  // An empty user text wins over the machine's.
  ASSERT_TRUE(CRegistrySettings::SetMachineServerHostName("fleet.example"));
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(""));
  EXPECT_EQ(CRegistrySettings::GetServerHostName(), "");
  DWORD type = 0;
  std::string data;
  ASSERT_TRUE(RawValue(HKEY_CURRENT_USER, client, "ServerHostName", &type, &data));
  EXPECT_EQ(data, std::string(1, '\0'));
  // 3998 characters are read whole; a longer text counts as missing.
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(std::string(3998, 'h')));
  EXPECT_EQ(CRegistrySettings::GetServerHostName().size(), 3998u);
  ASSERT_TRUE(CRegistrySettings::SetUserServerHostName(std::string(3999, 'h')));
  EXPECT_EQ(CRegistrySettings::GetUserServerHostName(), "Localhost");
  EXPECT_EQ(CRegistrySettings::GetServerHostName(), "fleet.example");
  // A user key without the value: the machine's value, and nothing created.
  ASSERT_TRUE(CRegistrySettings::DeleteUserServerHostName());
  EXPECT_EQ(CRegistrySettings::GetServerHostName(), "fleet.example");
  std::string kept = "kept";
  EXPECT_FALSE(CRegistrySettings::QueryUserServerHostName(kept));
  EXPECT_EQ(kept, "kept");
}

TEST_F(SettingsStore, FailuresCreateNothing) {
  EXPECT_FALSE(CRegistrySettings::DeleteUserBrowserPath());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Trevalo\\Harbix\\HarbixClient"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Trevalo"));
  DWORD size = 1;
  EXPECT_FALSE(CRegistrySettings::QueryMachineSocketBufferSize(size));
  EXPECT_EQ(size, 1u);
  std::string text;
  EXPECT_FALSE(CRegistrySettings::QueryValue(HKEY_CURRENT_USER, "Software\\Nowhere", "x", text));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Nowhere"));
  ASSERT_TRUE(CRegistrySettings::SetUserPackageURI("http://pkg/"));
  EXPECT_TRUE(
      CRegistrySettings::QueryValue(HKEY_CURRENT_USER, "Software\\Trevalo\\Harbix\\HarbixClient", "PackageURI", text));
  EXPECT_EQ(text, "http://pkg/");
}

// A user who may not write the machine's store reads its settings, and its
// writes and deletions fail with 5 and change nothing.
TEST_F(SettingsStore, MachineSettingReadOnlyWithoutRights) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a child as another user; run the suite as root to check "
                    "that a user without rights gets error 5 from SetMachine";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  ASSERT_TRUE(CRegistrySettings::SetMachineMaxConcurrentTerms(9));
  // The other user must be able to reach the store's folder.
  chmod(dir_.c_str(), 0755);
  chmod((dir_ / "registry").c_str(), 0755);

  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    if (!BecomeOtherUser()) _exit(10);
    if (CRegistrySettings::GetMachineMaxConcurrentTerms() != 9) _exit(11);
    if (CRegistrySettings::SetMachineMaxConcurrentTerms(3) != FALSE) _exit(12);
    if (GetLastError() != ERROR_ACCESS_DENIED) _exit(13);
    if (CRegistrySettings::DeleteMachineMaxConcurrentTerms() != FALSE) _exit(14);
    if (GetLastError() != ERROR_ACCESS_DENIED) _exit(15);
    if (CRegistrySettings::SetMachineLogDir("/x") != FALSE) _exit(16);  // key to create
    if (GetLastError() != ERROR_ACCESS_DENIED) _exit(17);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setresuid, 11 read, 12/14/16 write accepted, "
                                       "13/15/17 error other than 5";
  EXPECT_EQ(CRegistrySettings::GetMachineMaxConcurrentTerms(), 9u);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix\\HarbixSvc"));
}

// The administrator's tool shows a setting that the catalogue stored.
TEST_F(SettingsStore, RegToolShowsAStoredSetting) {
#ifndef HARBIX_REG_PATH
  GTEST_SKIP() << "harbix-reg is not built in this tree";
#else
  ASSERT_TRUE(CRegistrySettings::SetUserMaxConcurrentTerms(7));
  const std::string out = (dir_ / "reg.out").string();
  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    execl(HARBIX_REG_PATH, "harbix-reg", "query", "HKCU\\Software\\Trevalo\\Harbix\\HarbixClient", "/v",
          "MaxConcurrentTerms", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("HKEY_CURRENT_USER\\Software\\Trevalo\\Harbix\\HarbixClient"), std::string::npos) << text;
  EXPECT_NE(text.find("    MaxConcurrentTerms    REG_DWORD    0x7"), std::string::npos) << text;
#endif
}

// ---- Secret settings -----------------------------------------------------

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the machine settings of the secret tests: the passwords and pass
// phrases the table marks secret, one database password of a named
// database, and their readable neighbours.
void WriteMachinePasswords() {
  ASSERT_TRUE(CRegistrySettings::SetMachineHarbixDBUser("dbuser"));
  ASSERT_TRUE(CRegistrySettings::SetMachineHarbixDBPwd("db-pw-K1"));
  ASSERT_TRUE(CRegistrySettings::SetMachineProxyUserName("proxyuser"));
  ASSERT_TRUE(CRegistrySettings::SetMachineProxyPassword("proxy-pw-K2"));
  ASSERT_TRUE(CRegistrySettings::SetMachineClientCertPath("/etc/harbix/client.pem"));
  ASSERT_TRUE(CRegistrySettings::SetMachineClientCertPassword("cert-pw-K3"));
  ASSERT_TRUE(CRegistrySettings::SetMachineTerminalDefaultRootPassword("root-pw-K5"));
  ASSERT_TRUE(CRegistrySettings::SetMachineExpertModePassword("expert-pw-K6"));
  HKEY svc = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kSettingsKey_Svc, &svc), ERROR_SUCCESS);
  const std::string alias = "alias-pw-K4";
  ASSERT_EQ(RegSetValueEx(svc, "HarbixDB.prod.Pwd", 0, REG_SZ, reinterpret_cast<const BYTE*>(alias.c_str()),
                          static_cast<DWORD>(alias.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(svc);
}

// The settings the table marks secret, and the passwords of named databases,
// leave the machine store every user reads for its owner's secrets file.
TEST_F(SettingsStore, SecretMachineSettingsStayOutOfTheSharedStore) {
  int count = 0;
  const SettingRow* rows = CRegistrySettings::Rows(&count);
  std::vector<std::string> secret;
  for (int i = 0; i < count; ++i)
    if (rows[i].secret) secret.emplace_back(rows[i].identifier);
  EXPECT_EQ(secret, (std::vector<std::string>{"ClientCertPassword", "ProxyPassword", "HarbixDBPwd",
                                              "TerminalDefaultRootPassword", "ExpertModePassword"}));

  WriteMachinePasswords();
  EXPECT_EQ(CRegistrySettings::GetMachineHarbixDBPwd(), "db-pw-K1");
  EXPECT_EQ(CRegistrySettings::GetMachineProxyPassword(), "proxy-pw-K2");
  std::string alias;
  EXPECT_TRUE(CRegistrySettings::QueryValue(HKEY_LOCAL_MACHINE, kSettingsKey_Svc, "HarbixDB.prod.Pwd", alias));
  EXPECT_EQ(alias, "alias-pw-K4");

  const std::filesystem::path store = dir_ / "registry" / "HKEY_LOCAL_MACHINE.db";
  const std::filesystem::path secrets = dir_ / "registry" / "HKEY_LOCAL_MACHINE.secrets.db";
  struct stat st;
  ASSERT_EQ(stat(secrets.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string shared = FileBytes(store) + FileBytes(store.string() + "-wal");
  const std::string hidden = FileBytes(secrets) + FileBytes(secrets.string() + "-wal");
  EXPECT_EQ(CRegistrySettings::GetMachineTerminalDefaultRootPassword(), "root-pw-K5");
  EXPECT_EQ(CRegistrySettings::GetMachineClientCertPassword(), "cert-pw-K3");
  EXPECT_EQ(CRegistrySettings::GetMachineExpertModePassword(), "expert-pw-K6");
  for (const char* text : {"db-pw-K1", "proxy-pw-K2", "cert-pw-K3", "alias-pw-K4", "root-pw-K5", "expert-pw-K6"}) {
    EXPECT_EQ(shared.find(text), std::string::npos) << text;
    EXPECT_NE(hidden.find(text), std::string::npos) << text;
  }
  for (const char* text : {"dbuser", "proxyuser"}) EXPECT_NE(shared.find(text), std::string::npos) << text;

  // The user's own store is private already: a user setting stays there.
  ASSERT_TRUE(CRegistrySettings::SetUserProxyPassword("mine"));
  EXPECT_EQ(CRegistrySettings::GetUserProxyPassword(), "mine");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "registry" / "HKEY_CURRENT_USER.secrets.db"));
}

// Written by root as machine settings, the secret ones are refused to
// another user with error 5; the other settings of their keys still read.
TEST_F(SettingsStore, AnotherUserGetsError5ForASecretMachineSetting) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the settings as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  WriteMachinePasswords();
  chmod(dir_.c_str(), 0755);
  chmod((dir_ / "registry").c_str(), 0755);

  pid_t pid = fork();
  ASSERT_NE(pid, -1);
  if (pid == 0) {
    if (!BecomeOtherUser()) _exit(10);
    std::string text;
    DWORD type = 0;
    if (!RawValue(HKEY_LOCAL_MACHINE, kSettingsKey_Svc, "HarbixDBUser", &type, &text) ||
        text != std::string("dbuser", 7))
      _exit(11);
    if (CRegistrySettings::GetMachineProxyUserName() != "proxyuser") _exit(12);
    if (!CRegistrySettings::QueryMachineClientCertPath(text) || text != "/etc/harbix/client.pem") _exit(13);
    if (CRegistrySettings::QueryMachineHarbixDBPwd(text) || CRegistrySettings::QueryMachineProxyPassword(text) ||
        CRegistrySettings::QueryMachineTerminalDefaultRootPassword(text) ||
        CRegistrySettings::QueryMachineClientCertPassword(text) ||
        CRegistrySettings::QueryMachineExpertModePassword(text))
      _exit(14);
    for (const auto& [key, name] :
         {std::pair{kSettingsKey_Svc, "HarbixDBPwd"}, std::pair{kSettingsKey_Client, "ProxyPassword"},
          std::pair{kSettingsKey_Svc, "HarbixDB.prod.Pwd"}, std::pair{kSettingsKey_Main, "TerminalDefaultRootPassword"},
          std::pair{kSettingsKey_Main, "ClientCertPassword"}, std::pair{kSettingsKey_Main, "ExpertModePassword"}}) {
      HKEY h = nullptr;
      if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) _exit(15);
      BYTE buf[64];
      DWORD size = sizeof buf;
      if (RegQueryValueEx(h, name, nullptr, nullptr, buf, &size) != ERROR_ACCESS_DENIED) _exit(16);
      RegCloseKey(h);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setresuid, 11-13 a readable setting did not read, "
                                       "14 a secret setting read, 15 key missing, 16 not error 5";
}

// Every secret of the catalogue, written by root and read by the user 65534:
// where a store refuses the read, no accessor gives the setting's default.
// The value accessors give an empty value with the thread's last error 5,
// and the checked reads fail naming the setting. Two places refuse: the
// machine store's secrets file (the folder is the user's, their own store
// reads), and the user's own store (the folder is root's).
TEST_F(SettingsStore, ARefusedSecretIsNeverItsDefault) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the settings as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  const std::vector<RowCase> all = AllRows();
  std::vector<const RowCase*> secrets;
  for (const RowCase& c : all)
    if (c.row->secret) secrets.push_back(&c);
  ASSERT_FALSE(secrets.empty());
  for (const RowCase* c : secrets) ASSERT_TRUE(c->setMachine(std::string("root ") + c->row->identifier));
  // The secret of a named database, marked by its pattern.
  HKEY svc = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kSettingsKey_Svc, &svc), ERROR_SUCCESS);
  const std::string named = "root named";
  ASSERT_EQ(RegSetValueEx(svc, "HarbixDB.prod.Pwd", 0, REG_SZ, reinterpret_cast<const BYTE*>(named.c_str()),
                          static_cast<DWORD>(named.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(svc);
  chmod(dir_.c_str(), 0755);
  chmod((dir_ / "registry").c_str(), 0755);

  for (const bool ownStoreRefused : {false, true}) {
    SCOPED_TRACE(ownStoreRefused ? "the user's own store refused" : "the machine's secrets refused");
    const uid_t owner = ownStoreRefused ? 0 : kOtherUserId;
    ASSERT_EQ(chown((dir_ / "registry").c_str(), owner, owner), 0);
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      if (!BecomeOtherUser()) _exit(10);
      int failed = 0;
      for (const RowCase* c : secrets) {
        const std::string def = CRegistrySettings::DefaultText(c->row->def);
        const std::pair<const char*, const std::function<std::string()>*> getters[] = {
            {"Get", &c->get}, {"GetMachine", &c->getMachine}, {"GetUser", &c->getUser}};
        for (const auto& [kind, getter] : getters) {
          // The user's own store holds nothing: its default is theirs.
          const bool refused = std::string(kind) != "GetUser" || ownStoreRefused;
          SetLastError(0);
          const std::string value = (*getter)();
          const DWORD code = GetLastError();
          if (refused ? !value.empty() || code != ERROR_ACCESS_DENIED : value != def) {
            std::fprintf(stderr, "%s%s gave '%s' (last error %lu)\n", kind, c->row->identifier, value.c_str(),
                         static_cast<unsigned long>(code));
            failed = 11;
          }
        }
        for (const bool machineOnly : {false, true}) {
          std::string value = "untouched";
          SettingReadError error;
          const BOOL read = machineOnly ? ReadMachineSettingText(c->row->identifier, value, &error)
                                        : ReadSettingText(c->row->identifier, value, &error);
          if (read || value != "untouched" || error.code != ERROR_ACCESS_DENIED ||
              error.text.find(std::string("\\") + c->row->valueName + " cannot be read") == std::string::npos) {
            std::fprintf(stderr, "%s read %s: %d '%s' %s\n", machineOnly ? "machine" : "combined", c->row->identifier,
                         read ? 1 : 0, value.c_str(), error.text.c_str());
            failed = 12;
          }
        }
      }
      // The database's passwords, the setting's and a named database's.
      for (const char* database : {"", "@prod"}) {
        std::string user, password = "untouched", name, error;
        const std::string wanted = *database ? "HarbixDB.prod.Pwd" : "HarbixDBPwd";
        if (GetDatabaseCredentials(user, password, name, "", "", database, &error) || password != "untouched" ||
            error.find("\\" + wanted + " cannot be read: Access is denied.") == std::string::npos) {
          std::fprintf(stderr, "database '%s': password '%s', error '%s'\n", database, password.c_str(), error.c_str());
          failed = 13;
        }
      }
      _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setresuid, 11 an accessor gave a value, 12 a checked read did not "
                                         "fail naming the setting, 13 a database password was not refused "
                                         "naming it (see the output)";
  }
}

// The keys of the stored-value encodings, read by the user 65534: where the
// store holds none the built-in key encodes (peers rely on it); where a store
// the user may not reach (a 0700 folder of root's) holds them, the key's read
// fails naming the setting and every encoding with that key fails, instead
// of giving what the built-in key gives.
TEST_F(SettingsStore, ARefusedEncodingKeyIsNeverTheBuiltInKey) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the settings as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  struct Case {
    StoredValueKeyId id;
    const char* name;
    BOOL (*setMachine)(const std::string&);
    std::string value;
  };
  const Case cases[] = {
      {StoredValueKeyId::HexDes, "StoredValueDesKey", &CRegistrySettings::SetMachineStoredValueDesKey,
       "0011223344556677"},
      {StoredValueKeyId::CryptedValue, "CryptedValueDefaultKey", &CRegistrySettings::SetMachineCryptedValueDefaultKey,
       std::string(64, '1')},
      {StoredValueKeyId::StringCipher, "StringCipherKey", &CRegistrySettings::SetMachineStringCipherKey,
       std::string(48, '2')},
      {StoredValueKeyId::VncPasswordFile, "VncPasswordFileKey", &CRegistrySettings::SetMachineVncPasswordFileKey,
       "8899aabbccddeeff"},
  };
  // What each encoding gives with the built-in keys, and one value of each
  // stored with them.
  std::string vncBuiltIn;
  CVNCPassword().Encode("root", vncBuiltIn);
  const std::string builtIn[] = {EncodeHexPassword("root"), EncodeCryptedString("root"),
                                 EncryptString(std::string_view("root")), vncBuiltIn};
  chmod(dir_.c_str(), 0755);
  chmod((dir_ / "registry").c_str(), 0755);

  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "keys in a 0700 store folder" : "no keys in the store");
    // The empty store folder is the user's (both stores truly missing); the
    // written one is root's, 0700, without the stores the user made in it
    // (root never uses a store file of another user's).
    if (written) {
      ASSERT_EQ(chown((dir_ / "registry").c_str(), 0, 0), 0);
      for (const auto& e : std::filesystem::directory_iterator(dir_ / "registry")) std::filesystem::remove(e.path());
      for (const Case& c : cases) ASSERT_TRUE(c.setMachine(c.value)) << c.name;
      chmod((dir_ / "registry").c_str(), 0700);
    } else {
      ASSERT_EQ(chown((dir_ / "registry").c_str(), kOtherUserId, kOtherGroupId), 0);
    }
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      if (!BecomeOtherUser()) _exit(10);
      UseStoredValueKeySettings();
      int failed = 0;
      for (const Case& c : cases) {
        std::vector<BYTE> key;
        std::string error;
        const BOOL read = GetStoredValueKey(c.id, key, &error);
        const bool named =
            error.find(std::string("\\") + c.name + " cannot be read: Access is denied.") != std::string::npos;
        if (written ? read || !named : !read || key != DefaultStoredValueKey(c.id)) {
          std::fprintf(stderr, "%s: read %d, error '%s'\n", c.name, read ? 1 : 0, error.c_str());
          failed = 11;
        }
      }
      // Each encoding through its public road, and a decoding.
      std::string vnc;
      const bool vncEncoded = CVNCPassword().Encode("root", vnc) == 1;
      const std::string encoded[] = {EncodeHexPassword("root"), EncodeCryptedString("root"),
                                     EncryptString(std::string_view("root")), vncEncoded ? vnc : std::string()};
      for (size_t i = 0; i < std::size(encoded); ++i) {
        if (written ? !encoded[i].empty() : encoded[i] != builtIn[i]) {
          std::fprintf(stderr, "%s encoded 'root' as '%s'\n", cases[i].name, encoded[i].c_str());
          failed = 12;
        }
      }
      const std::string decoded[] = {DecodeHexPassword(builtIn[0]), DecodeCryptedString(builtIn[1])};
      const std::string wanted[] = {written ? kHexPasswordError : "root", written ? "" : "root"};
      for (size_t i = 0; i < std::size(decoded); ++i) {
        if (decoded[i] != wanted[i]) {
          std::fprintf(stderr, "%s decoded as '%s'\n", cases[i].name, decoded[i].c_str());
          failed = 13;
        }
      }
      _exit(failed);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setresuid, 11 a key read, 12 an encoding, 13 a decoding gave the "
                                         "wrong answer (see the output)";
  }
}

// Runs the administrator's tool (`tool`, a copy of it) with `args`, as the
// user 65534 when `otherUser` is set: its exit status (122: that user could
// not be taken, 123: the tool is out of that user's reach), standard output
// and error.
int RunRegTool(const std::string& tool, const std::vector<std::string>& args, bool otherUser,
               const std::filesystem::path& folder, std::string* out, std::string* err) {
#ifndef HARBIX_REG_PATH
  (void)tool, (void)args, (void)otherUser, (void)folder, (void)out, (void)err;
  return 127;
#else
  const std::filesystem::path outFile = folder / "reg.out", errFile = folder / "reg.err";
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int fdOut = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int fdErr = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fdOut < 0 || fdErr < 0 || fchmod(fdOut, 0666) != 0 || fchmod(fdErr, 0666) != 0) _exit(121);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    if (otherUser && !BecomeOtherUser()) _exit(122);
    if (access(tool.c_str(), X_OK) != 0) _exit(123);
    std::vector<char*> argv{const_cast<char*>("harbix-reg")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  *out = FileBytes(outFile);
  *err = FileBytes(errFile);
  return WEXITSTATUS(status);
#endif
}

// Writes the text value `name` of the key `keyName` (found by its last
// name) straight into a store file, in the clear, as a writer that does not
// know the value as secret (an older version of the administrator's tool)
// left it. True on success.
bool WriteInTheClear(const std::string& file, const std::string& keyName, const std::string& name,
                     const std::string& text) {
  sqlite3* db = nullptr;
  bool done = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
  // The store's name order; plain ASCII folding is enough for these names.
  done = done && sqlite3_create_collation(
                     db, "REGNAME", SQLITE_UTF8, nullptr, [](void*, int n1, const void* a, int n2, const void* b) {
                       const int c =
                           strncasecmp(static_cast<const char*>(a), static_cast<const char*>(b), std::min(n1, n2));
                       return c != 0 ? c : n1 - n2;
                     }) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  done = done && sqlite3_prepare_v2(db,
                                    "INSERT INTO vals(key, name, type, data) SELECT id, ?2, 1, ?3 FROM keys"
                                    " WHERE name=?1",
                                    -1, &st, nullptr) == SQLITE_OK;
  if (done) {
    sqlite3_bind_text(st, 1, keyName.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, text.c_str(), static_cast<int>(text.size() + 1), SQLITE_TRANSIENT);
    done = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1;
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return done;
}

// The client certificate's pass phrase, stored in the clear by a writer
// that did not know it as secret (an older version of the administrator's
// tool, on a store the console never used), leaves the shared store at the
// owner's next use: the owner still reads it, another user listing the key
// is refused it.
TEST_F(SettingsStore, APassPhraseStoredInTheClearMovesOutOfOtherUsersReach) {
#ifndef HARBIX_REG_PATH
  GTEST_SKIP() << "harbix-reg is not built in this tree";
#else
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user (CI runs as root)";
  if (!unreachable_.empty()) GTEST_SKIP() << unreachable_;
  chmod(dir_.c_str(), 0755);
  chmod((dir_ / "registry").c_str(), 0755);
  // The tool runs from a copy in the test's folder, which that user enters
  // wherever the build tree lies (a private clone included).
  const std::string tool = CopyProgramTo(HARBIX_REG_PATH, dir_.string());
  ASSERT_FALSE(tool.empty());
  const std::string key = "HKLM\\Software\\Trevalo\\Harbix";
  std::string out, err;
  ASSERT_EQ(
      RunRegTool(tool, {"add", key, "/v", "ClientCertPath", "/d", "/etc/harbix/client.pem"}, false, dir_, &out, &err),
      0)
      << err;
  const std::filesystem::path store = dir_ / "registry" / "HKEY_LOCAL_MACHINE.db";
  ASSERT_TRUE(WriteInTheClear(store.string(), "Harbix", "ClientCertPassword", "cert-pw-K7"));
  ASSERT_NE((FileBytes(store) + FileBytes(store.string() + "-wal")).find("cert-pw-K7"), std::string::npos)
      << "the pass phrase was written in the clear";

  // The console, owner of the store, reads it, which moves it.
  EXPECT_EQ(CRegistrySettings::GetClientCertPassword(), "cert-pw-K7");
  EXPECT_EQ(CRegistrySettings::GetMachineClientCertPassword(), "cert-pw-K7");
  EXPECT_EQ((FileBytes(store) + FileBytes(store.string() + "-wal")).find("cert-pw-K7"), std::string::npos);

  const int status = RunRegTool(tool, {"query", key}, true, dir_, &out, &err);
  if (status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "ERROR: Access is denied.\n");
  EXPECT_EQ(out.find("cert-pw-K7"), std::string::npos) << out;
  EXPECT_NE(out.find("    ClientCertPath    REG_SZ    /etc/harbix/client.pem\n"), std::string::npos) << out;
  // The owner's tool still shows it.
  EXPECT_EQ(RunRegTool(tool, {"query", key, "/v", "ClientCertPassword"}, false, dir_, &out, &err), 0) << err;
  EXPECT_NE(out.find("    ClientCertPassword    REG_SZ    cert-pw-K7\n"), std::string::npos) << out;
#endif
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
