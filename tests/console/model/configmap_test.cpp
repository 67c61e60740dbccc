#include "console/model/configmap.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "commonlib/registry.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/model/termoperations.h"
#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"
#include "model_test_util.h"

namespace {

std::unique_ptr<CConfigurationTerminalLinux> Linux(const char* name, const char* mac, const char* ip, int minor) {
  return std::make_unique<CConfigurationTerminalLinux>(1, name, mac, "", "", inet_addr(ip), 0, 0,
                                                       inet_addr("255.255.0.0"), 0, 0, "", 22,
                                                       "SN-" + std::string(name), 6, 8, minor);
}

// Everything of a key tree below the map, as text, for comparisons.
std::string Dump(const std::string& key) {
  CRegistry reg(HKEY_CURRENT_USER, key.c_str(), nullptr, KEY_READ);
  if (!reg.Open(FALSE)) return "<missing>";
  std::string out;
  char name[500];
  for (DWORD i = 0;; ++i) {
    DWORD type = 0, size = 0;
    if (!reg.EnumValue(i, name, sizeof name, &type, nullptr, &size, nullptr)) break;
    std::string text;
    DWORD number = 0;
    if (type == REG_DWORD && reg.QueryValue(name, number))
      out += std::string(name) + "=" + std::to_string(number) + ";";
    else if (reg.QueryValue(name, text))
      out += std::string(name) + "=" + text + ";";
  }
  for (DWORD i = 0; reg.EnumKey(i, name, sizeof name); ++i)
    out += "[" + std::string(name) + ":" + Dump(key + "\\" + name) + "]";
  return out;
}

TEST(ConfigMap, FleetSavedAndLoadedBack) {
  model_test::TempEnvironment env;
  CConfigurationGroup group(1, "Site A", "", 0, 0, "", "", 0);
  CConfigurationTemplate kiosk(42, "Kiosk");
  auto t1 = Linux("T1", "00:11:22:33:44:55", "192.168.1.10", 3);
  t1->m_useAuthentPassword = 1;
  t1->m_rootPassword = "s3cret";
  auto t2 = Linux("T2", "00:11:22:33:44:66", "192.168.1.11", 0);
  CConfigurationTerminalWindows w1(2, "W1", "00:AA:BB:CC:DD:EE", "", "", inet_addr("10.0.0.9"), 0, 0,
                                   inet_addr("255.0.0.0"), 0, 0, 3389, WINDOWS_TERMINAL_MODEL, 10, 0);

  // A first save, then a second one: the first ends up in ConfigMap.Save.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(BeginConfigMapSave(round == 0 ? "Old fleet" : "Fleet"), 1);
    ASSERT_EQ(CreateConfigMapKey("", kConfigMapDefaultGroup), 1);
    ASSERT_EQ(CreateConfigMapKey(kConfigMapDefaultGroup, "Site A"), 1);
    const std::string site = JoinRegistryPath(kConfigMapDefaultGroup, "Site A");
    ASSERT_EQ(t1->SaveLinuxToConfigMap(site), 1);
    ASSERT_EQ(t2->SaveLinuxToConfigMap(site), 1);
    ASSERT_EQ(w1.SaveToConfigMap(kConfigMapDefaultGroup), 1);
    ASSERT_EQ(kiosk.SaveToConfigMap(site), 1);
  }
  const std::string saved = Dump(kConfigMapKey);
  EXPECT_EQ(Dump(kConfigMapSaveKey), std::string(saved).replace(saved.find("Fleet"), 5, "Old fleet"));

  std::string title;
  CStringArray roots;
  ReadConfigMapHomeTitle(title, roots);
  EXPECT_EQ(title, "Fleet");
  EXPECT_EQ(roots, CStringArray{kConfigMapDefaultGroup});
  CStringArray groups, terminals, templates;
  EnumConfigMapKey(groups, terminals, templates, "", kConfigMapDefaultGroup);
  EXPECT_EQ(groups, CStringArray{"Site A"});
  EXPECT_EQ(terminals, CStringArray{"00:AA:BB:CC:DD:EE"});
  groups.clear(), terminals.clear();
  EnumConfigMapKey(groups, terminals, templates, kConfigMapDefaultGroup, "Site A");
  EXPECT_EQ(terminals, (CStringArray{"00:11:22:33:44:55", "00:11:22:33:44:66"}));
  EXPECT_EQ(templates, CStringArray{"TID:000042"});

  const std::string site = JoinRegistryPath(kConfigMapDefaultGroup, "Site A");
  std::unique_ptr<CConfigurationTerminalLinux> lt;
  std::unique_ptr<CConfigurationTerminalWindows> wt;
  ASSERT_EQ(LoadTerminalFromConfigMap(lt, wt, site, "00:11:22:33:44:55"), 1);
  ASSERT_TRUE(lt && !wt);
  EXPECT_EQ(lt->GetName(), "T1");
  EXPECT_EQ(lt->GetIPAddress(), "192.168.1.10");
  EXPECT_EQ(lt->GetNetmask(), "255.255.0.0");
  EXPECT_EQ(lt->GetPort(), 22);
  EXPECT_EQ(lt->m_modelId, 6u);
  EXPECT_EQ(lt->m_osMinor, 3);
  EXPECT_EQ(lt->m_serialNumber, "SN-T1");
  EXPECT_EQ(lt->m_useAuthentPassword, 1u);
  EXPECT_EQ(lt->m_rootPassword, "s3cret");
  ASSERT_EQ(LoadTerminalFromConfigMap(lt, wt, kConfigMapDefaultGroup, "00:AA:BB:CC:DD:EE"), 1);
  ASSERT_TRUE(wt && !lt);
  EXPECT_EQ(wt->GetName(), "W1");
  EXPECT_EQ(wt->GetPort(), 3389);

  // Saving what was loaded writes the same map.
  std::unique_ptr<CConfigurationTerminalLinux> l2;
  ASSERT_EQ(LoadTerminalFromConfigMap(l2, wt, site, "00:11:22:33:44:66"), 1);
  ASSERT_EQ(LoadTerminalFromConfigMap(lt, wt, site, "00:11:22:33:44:55"), 1);
  std::unique_ptr<CConfigurationTerminalLinux> l1;
  ASSERT_EQ(LoadTerminalFromConfigMap(l1, wt, site, "00:11:22:33:44:55"), 1);
  ASSERT_EQ(LoadTerminalFromConfigMap(lt, wt, kConfigMapDefaultGroup, "00:AA:BB:CC:DD:EE"), 1);
  std::unique_ptr<CConfigurationTemplate> k2;
  LoadTemplateFromConfigMap(k2, site, "TID:000042", nullptr);
  ASSERT_TRUE(k2 && wt);
  ASSERT_EQ(BeginConfigMapSave("Fleet"), 1);
  CreateConfigMapKey("", kConfigMapDefaultGroup);
  CreateConfigMapKey(kConfigMapDefaultGroup, "Site A");
  l1->SaveLinuxToConfigMap(site);
  l2->SaveLinuxToConfigMap(site);
  wt->SaveToConfigMap(kConfigMapDefaultGroup);
  k2->SaveToConfigMap(site);
  EXPECT_EQ(Dump(kConfigMapKey), saved);
}

TEST(ConfigMap, MissingValuesAndBadPasswords) {
  model_test::TempEnvironment env;
  const std::string base = std::string(kConfigMapKey) + "\\G\\";
  {
    CRegistry k(HKEY_CURRENT_USER, (base + "00:11:22:33:44:55").c_str());
    ASSERT_TRUE(k.Open(TRUE));
    k.SetValue("TerminalTitle", "T");
    k.SetValue("TerminalIPAddr", "10.0.0.1");
    k.SetValue("TerminalType", static_cast<DWORD>(6));
  }
  std::unique_ptr<CConfigurationTerminalLinux> lt;
  std::unique_ptr<CConfigurationTerminalWindows> wt;
  EXPECT_EQ(LoadTerminalFromConfigMap(lt, wt, "G", "00:11:22:33:44:55"), 0);  // no TerminalPort
  {
    CRegistry k(HKEY_CURRENT_USER, (base + "00:11:22:33:44:55").c_str());
    ASSERT_TRUE(k.Open(TRUE));
    k.SetValue("TerminalPort", static_cast<DWORD>(22));
    k.SetValue("TerminalRootPassword", std::string(30, 'a'));
  }
  std::string err;
  ASSERT_EQ(LoadTerminalFromConfigMap(lt, wt, "G", "00:11:22:33:44:55", &err), 1);
  EXPECT_EQ(lt->m_rootPassword, "");  // never "[Error]"
  EXPECT_TRUE(lt->HasStatusBit(STATUS_BIT_ERROR));
  EXPECT_NE(err.find("cannot be read"), std::string::npos);
  EXPECT_EQ(lt->GetNetmask(), "0.0.0.0");

  CStringArray g, t, tp;
  {
    CRegistry k(HKEY_CURRENT_USER, (base + "00:11:22:33:44:5").c_str());
    ASSERT_TRUE(k.Open(TRUE));
  }
  EnumConfigMapKey(g, t, tp, "", "G");
  EXPECT_EQ(g, CStringArray{"00:11:22:33:44:5"});  // 16 characters: a sub-group

  auto t2 = std::make_unique<CConfigurationTerminalLinux>(1, "N", "00:11:22:33:44:77", "", "", 0, 0, 0, 0, 0, 0, "", 22,
                                                          "", 6, 8, 0);
  ASSERT_EQ(t2->SaveLinuxToConfigMap("G"), 1);
  CRegistry k(HKEY_CURRENT_USER, (base + "00:11:22:33:44:77").c_str(), nullptr, KEY_READ);
  ASSERT_TRUE(k.Open(FALSE));
  EXPECT_FALSE(k.ExistValue("TerminalRootPassword"));
  EXPECT_FALSE(k.ExistValue("TerminalOSVersionMinor"));
  EXPECT_FALSE(k.ExistValue("TerminalSerialNumber"));
}

TEST(ConfigMap, TemplateFromTheMapAndItsFolder) {
  model_test::TempEnvironment env;
  CRegistrySettings::SetUserTemplatesConfigDir(env.Root() + "/templates");
  {
    CRegistry k(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\G\\TID:000042").c_str());
    ASSERT_TRUE(k.Open(TRUE));
    k.SetValue("TemplateTitle", "Kiosk");
  }
  std::unique_ptr<CConfigurationTemplate> tpl;
  std::string err;
  EXPECT_EQ(LoadTemplateFromConfigMap(tpl, "G", "TID:000042", &err), 0);
  ASSERT_TRUE(tpl);
  EXPECT_EQ(tpl->GetId(), 42u);
  EXPECT_EQ(tpl->GetName(), "Kiosk");
  EXPECT_EQ(tpl->GetConfigurationFile(), env.Root() + "/templates/000042/template_configuration");
  EXPECT_NE(err.find("doesn't exist"), std::string::npos);
  std::filesystem::create_directories(tpl->GetTemplateDir());
  std::ofstream(tpl->GetConfigurationFile()) << "namespace eval network {\n  variable ip 10.0.0.5\n}\n";
  EXPECT_EQ(tpl->LoadConfigurationFile(&err, 0), 1);
  EXPECT_EQ(tpl->GetConfigTree().GetVariableValue("network", "ip"), "10.0.0.5");
}

// The globals built before main read the machine settings of the registry
// named by HARBIX_REGISTRY_DIR at that time; a child process shows it.
TEST(ConsoleGlobals, BuiltInOrderWithTheRegistryReadBeforeMain) {
  if (const char* child = std::getenv("HARBIX_MODEL_GLOBALS_CHILD")) {
    std::ofstream out(child);
    out << GetNoLibSSH2() << " " << GetUpdateMaxTerminalGlobal() << " " << GetUpdateMaxTerminalGlobalCopy() << " "
        << GetTerminalAddStats().GetName() << " " << GetTreeInsertStats().GetName() << " "
        << GetTerminalOperationSlots().GetCount() << " " << GetGenericDefault().GetName() << " "
        << GetTerminalWindowsDefault().GetId() << " " << GetEpochDate().GetSecondsSince1970() << " ";
    for (int row : GetConsoleGlobalsBuildOrder()) out << row << ",";
    return;
  }
  model_test::TempEnvironment env;
  ASSERT_TRUE(CRegistrySettings::SetMachineNoLibSSH2(1));
  ASSERT_TRUE(CRegistrySettings::SetMachineUpdateMaxTerminalGlobal(40));
  const std::string report = env.Root() + "/report.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HARBIX_MODEL_GLOBALS_CHILD", report.c_str(), 1);
    execl("/proc/self/exe", "console_model_tests", "--gtest_filter=ConsoleGlobals.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(
      text,
      "1 40 40 duration[0] duration[1] 0 GenericDefault 4294967295 0 13,17,17,17,17,18,19,20,21,21,23,24,25,28,");
}

}  // namespace
