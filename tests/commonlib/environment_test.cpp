/*
 * Exercises the environment-variable helpers, the folders and variables that stand for a Windows
 * environment below a home folder, the system report, and the user variables and domain name kept
 * in the registry. The plain tests change the process environment directly, while those that need
 * a home folder or a registry run in fixtures built on shared bases. Later lines of a test often
 * rely on the state that earlier ones left, such as a registry key created halfway through, so
 * their order matters.
 */
#include "commonlib/environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "commonlib/sysinfo.h"
#include "platform/registry.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(Environment, GetEnvVar) {
  setenv("HARBIX_ENV_T1", "value", 1);
  EXPECT_EQ(GetEnvVar("HARBIX_ENV_T1"), "value");
  EXPECT_EQ(GetEnvVar("harbix_env_t1"), "");  // names match exactly
  EXPECT_EQ(GetEnvVar("HARBIX_ENV_UNSET_XYZ"), "");
  // A value of 2999 characters comes back whole, but one of 3000 reads as empty and not as a cut
  // text. A caller therefore cannot tell a value that is too long from a variable that is not set.
  setenv("HARBIX_ENV_LONG", std::string(2999, 'a').c_str(), 1);
  EXPECT_EQ(GetEnvVar("HARBIX_ENV_LONG").size(), 2999u);
  setenv("HARBIX_ENV_LONG", std::string(3000, 'a').c_str(), 1);
  EXPECT_EQ(GetEnvVar("HARBIX_ENV_LONG"), "");
  EXPECT_TRUE(SetEnvVar("HARBIX_ENV_T2", "x y"));
  EXPECT_EQ(GetEnvVar("HARBIX_ENV_T2"), "x y");
  // An equals sign ends the name in the environment's NAME=value form, so a name that holds one is
  // refused.
  EXPECT_FALSE(SetEnvVar("A=B", "x"));
}

// The expected texts describe a single pass from left to right in which an inserted value is not
// scanned again. The percent signs of "50%x%" therefore do not pair up with the "%TEMP%" behind
// them, and the result is "50%x%/tmp/harbix-t".
TEST(Environment, ExpandEnvVars) {
  ScopedEnvironmentVariables env;
  env.Set("TEMP", "/tmp/harbix-t");
  setenv("HarbixMixed", "MiXed", 1);
  setenv("HARBIX_PCT", "50%x%", 1);
  unsetenv("HARBIX_UNSET");
  // Expansion stops at the first pair of percent signs that names no set variable and keeps the
  // rest as it is. In "%TEMP%/%HARBIX_UNSET%/%TEMP%" the first reference is replaced but the last
  // is not; in "x%%TEMP%" the two adjacent signs enclose an empty name, so TEMP is not reached.
  struct Case {
    const char* in;
    // TRUE carries the case of the name over to the inserted value: the all-capitals HARBIX_PCT
    // turns "50%x%" into "50%X%", while the mixed HarbixMixed leaves "MiXed" alone.
    BOOL matchCase;
    const char* out;
  } cases[] = {
      {"%TEMP%\\log", FALSE, "/tmp/harbix-t\\log"},
      {"a %TEMP% b %TEMP%", FALSE, "a /tmp/harbix-t b /tmp/harbix-t"},
      {"100% sure", FALSE, "100% sure"},
      {"%HARBIX_UNSET%/%TEMP%", FALSE, "%HARBIX_UNSET%/%TEMP%"},
      {"%TEMP%/%HARBIX_UNSET%/%TEMP%", FALSE, "/tmp/harbix-t/%HARBIX_UNSET%/%TEMP%"},
      {"x%%TEMP%", FALSE, "x%%TEMP%"},
      {"%temp%", FALSE, "%temp%"},
      {"%HARBIX_PCT%%TEMP%", FALSE, "50%x%/tmp/harbix-t"},
      {"%HarbixMixed%", TRUE, "MiXed"},
      {"%HARBIX_PCT%", TRUE, "50%X%"},
      {"no reference", FALSE, "no reference"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandEnvVars(c.in, c.matchCase), c.out) << c.in;

  // A value that holds its own reference is put in once, never expanded again.
  env.Set("HARBIX_SELF", "a%HARBIX_SELF%b");
  EXPECT_EQ(ExpandEnvVars("<%HARBIX_SELF%>"), "<a%HARBIX_SELF%b>");
  // Two variables that refer to each other would loop for ever if values were expanded again. Here
  // each reference yields the raw value, so the two names just swap places.
  env.Set("HARBIX_LOOP_A", "%HARBIX_LOOP_B%");
  env.Set("HARBIX_LOOP_B", "%HARBIX_LOOP_A%");
  EXPECT_EQ(ExpandEnvVars("%HARBIX_LOOP_A%/%HARBIX_LOOP_B%"), "%HARBIX_LOOP_B%/%HARBIX_LOOP_A%");

  // The lowercase counterpart of the HARBIX_PCT case above: an all-lowercase name lowers the whole
  // value.
  setenv("harbix_lower", "/Tmp/Harbix", 1);
  EXPECT_EQ(ExpandEnvVars("%harbix_lower%", TRUE), "/tmp/harbix");
}

TEST(Environment, FindEnvVarReference) {
  setenv("HARBIX_REF", "v", 1);
  std::string value = "old";
  int start = -1, length = -1;
  EXPECT_FALSE(FindEnvVarReference("only one %", value, &start, &length));
  EXPECT_EQ(start, -1);
  EXPECT_TRUE(FindEnvVarReference("ab%HARBIX_REF%c", value, &start, &length));
  EXPECT_EQ(start, 2);
  // The length includes both percent signs: ten characters of HARBIX_REF plus two.
  EXPECT_EQ(length, 12);
  EXPECT_EQ(value, "v");
  // A reference to an unset variable gives FALSE and empties the old value, yet its extent is
  // still reported: sixteen characters plus two signs make 18.
  EXPECT_FALSE(FindEnvVarReference("%HARBIX_NOT_SET_Q%", value, &start, &length));
  EXPECT_EQ(value, "");
  EXPECT_EQ(length, 18);
}

// Characters without case do not count, so a text with no letters passes as both all lower and all
// upper, while a mixed one passes as neither.
TEST(Environment, CaseTests) {
  EXPECT_TRUE(IsAllLower("123 -"));
  EXPECT_TRUE(IsAllUpper("123 -"));
  EXPECT_TRUE(IsAllLower("%temp%"));
  EXPECT_FALSE(IsAllLower("%Temp%"));
  EXPECT_FALSE(IsAllUpper("%Temp%"));
}

// Makes the scratch folder the home, so that the folders and variables under test come from a
// known place and not from the account that runs the tests.
class EnvironmentHome : public ScratchFolderTest {
 protected:
  EnvironmentHome() : ScratchFolderTest("harbix-env") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    home_ = root_;
    Env().SetEnv("HOME", root_);
    // The XDG variables would take the place of folders below HOME, and a variable that is already
    // set is kept by SupplyWindowsEnvironment. Both kinds must be gone for the defaults to show.
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TEMP", "USERPROFILE", "COMPUTERNAME",
                          "USERNAME", "APPDATA"})
      Env().UnsetEnv(v);
  }
  std::filesystem::path home_;
};

TEST_F(EnvironmentHome, SpecialFolders) {
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), home_.string() + "/.config");
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROFILE), home_.string());
  EXPECT_EQ(GetSpecialFolderPath(0x7777), "");
  setenv("XDG_CONFIG_HOME", "/x/config", 1);
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), "/x/config");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(GetSpecialFolderPath(CSIDL_APPDATA), home_.string() + "/.config");
}

// Supplying fills gaps only: COMPUTERNAME is set beforehand and must survive, while the cleared
// variables receive values.
TEST_F(EnvironmentHome, SupplyWindowsEnvironment) {
  setenv("COMPUTERNAME", "KEPT", 1);
  std::string error;
  ASSERT_TRUE(SupplyWindowsEnvironment(&error)) << error;
  const std::string temp = home_.string() + "/.cache/harbix/temp";
  EXPECT_EQ(GetEnvVar("TEMP"), temp);
  struct stat st;
  // lstat does not follow links, so a link in this place would fail the directory check below even
  // if it led to a directory.
  ASSERT_EQ(lstat(temp.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetEnvVar("USERPROFILE"), home_.string());
  EXPECT_EQ(GetEnvVar("APPDATA"), home_.string() + "/.config");
  EXPECT_EQ(GetEnvVar("COMPUTERNAME"), "KEPT");
  EXPECT_FALSE(GetEnvVar("USERNAME").empty());
}

// The link leads to a real directory, so following it would appear to work. The call must report
// failure and leave TEMP unset, but a FALSE result does not mean that nothing was changed.
TEST_F(EnvironmentHome, TempFolderThatIsALinkIsRefused) {
  std::filesystem::create_directories(home_ / ".cache/harbix");
  std::filesystem::create_directories(home_ / "elsewhere");
  std::filesystem::create_directory_symlink(home_ / "elsewhere", home_ / ".cache/harbix/temp");
  std::string error;
  EXPECT_FALSE(SupplyWindowsEnvironment(&error));
  EXPECT_NE(error.find("private temporary folder"), std::string::npos) << error;
  EXPECT_EQ(GetEnvVar("TEMP"), "");
  EXPECT_EQ(GetEnvVar("USERPROFILE"), home_.string());  // the others are still supplied
}

TEST(SystemInfo, NamesAndReport) {
  EXPECT_STREQ(GetProcessorArchitectureName(5), "[Unknown processor architecture]");
  EXPECT_STREQ(GetProcessorArchitectureName(9), "x64 (AMD or Intel)");
  EXPECT_STREQ(GetProductTypeName(2), "Domain controller");
  EXPECT_STREQ(GetProductTypeName(7), "[Unable to determine product type]");
  EXPECT_STREQ(GetProcessorTypeName(8664), "AMD_X8664");
  EXPECT_STREQ(GetProcessorTypeName(1), "[Unknown processor type]");
  EXPECT_STREQ(GetBuildKind(), "64Bits/MBCS");
  std::string report = GetSystemInfoReport();
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the report begins with this text.
  EXPECT_EQ(report.rfind("-- Compilation: 64Bits/MBCS\n-- OS Version and revision:\n", 0), 0u);
  struct utsname system {};
  ASSERT_EQ(uname(&system), 0);
  EXPECT_EQ(GetComputerNameText(), system.nodename);
}

}  // namespace

namespace {

class EnvironmentRegistry : public RegistryFolderTest {
 protected:
  EnvironmentRegistry() : RegistryFolderTest("harbix-envreg") {}
};

// The same call fails before the Environment key exists and succeeds afterwards. The test creates
// just the key, so the value read back at the end was written by SetUserEnvVar.
TEST_F(EnvironmentRegistry, UserVariableNeedsTheEnvironmentKey) {
  EXPECT_FALSE(SetUserEnvVar("HARBIX_X", "1"));  // the key is not created
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Environment", &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_TRUE(SetUserEnvVar("HARBIX_X", "a b"));
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Environment", 0, KEY_READ, &key), ERROR_SUCCESS);
  char buf[16] = {};
  DWORD size = sizeof buf;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueEx(key, "HARBIX_X", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(buf, "a b");
}

// The lookup prefers USERDOMAIN to the registry value and gives an empty text when neither is
// there. The variable is removed first, since it would hide the registry steps.
TEST_F(EnvironmentRegistry, DomainName) {
  Env().UnsetEnv("USERDOMAIN");
  EXPECT_EQ(GetComputerDomainName(), "");
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", &key),
            ERROR_SUCCESS);
  const char domain[] = "TREVALO";
  // The size of a REG_SZ value includes the terminating NUL, so sizeof passes 8 bytes for the
  // seven letters.
  ASSERT_EQ(RegSetValueEx(key, "CachePrimaryDomain", 0, REG_SZ, reinterpret_cast<const BYTE*>(domain), sizeof domain),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(GetComputerDomainName(), "TREVALO");
  Env().SetEnv("USERDOMAIN", "FROMENV");
  EXPECT_EQ(GetComputerDomainName(), "FROMENV");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
