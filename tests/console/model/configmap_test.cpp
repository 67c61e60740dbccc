#include "console/model/configmap.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/consoleglobals.h"
#include "console/model/termoperations.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "crypto/storedvalue.h"
#include "crypto/storedvaluekeys.h"
#include "model_test_util.h"
#include "tests/support/logrecorder.h"

namespace HARBIX_TEST_FILE {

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

// Fleet `generation` of the kill test: a group of its own holding
// `FleetSize(generation)` terminals named after it.
constexpr int kKilledSaves = 12;
int FleetSize(int generation) { return 40 - generation % 5; }
std::string FleetGroup(int generation) { return "Site " + std::to_string(generation); }
std::string FleetTerminalName(int generation, int n) { return StrFormat("G%d-T%d", generation, n); }

// Writes the fleet through the map's writers, sending one byte on `progress`
// after every terminal; `size` terminals in place of FleetSize(generation).
bool WriteFleet(int generation, int progress, int size = -1) {
  if (size < 0) size = FleetSize(generation);
  if (!CreateConfigMapKey("", kConfigMapDefaultGroup)) return false;
  if (!CreateConfigMapKey(kConfigMapDefaultGroup, FleetGroup(generation))) return false;
  const std::string site = JoinRegistryPath(kConfigMapDefaultGroup, FleetGroup(generation));
  for (int n = 0; n < size; ++n) {
    const std::string mac = StrFormat("00:11:22:%02X:%02X:%02X", generation, n >> 8, n & 0xFF);
    auto t = Linux(FleetTerminalName(generation, n).c_str(), mac.c_str(), "10.1.2.3", n);
    t->m_useAuthentPassword = 1;
    t->m_rootPassword = "pw" + std::to_string(n);
    if (!t->SaveLinuxToConfigMap(site)) return false;
    if (progress >= 0 && write(progress, "t", 1) != 1) return false;
  }
  return true;
}

// The generation of the fleet the map holds when it holds one whole (its
// title, its only group, every terminal with every value), else -1 with
// what is wrong in `why`. `size`: as for WriteFleet.
int WholeFleetInMap(std::string& why, int size = -1) {
  std::string title;
  CStringArray roots;
  ReadConfigMapHomeTitle(title, roots);
  if (title.rfind("Fleet ", 0) != 0) return why = "title '" + title + "'", -1;
  const int generation = std::atoi(title.c_str() + 6);
  if (roots != CStringArray{kConfigMapDefaultGroup}) return why = "top keys", -1;
  CStringArray groups, terminals, templates;
  EnumConfigMapKey(groups, terminals, templates, "", kConfigMapDefaultGroup);
  if (groups != CStringArray{FleetGroup(generation)} || !terminals.empty()) return why = "groups of " + title, -1;
  groups.clear();
  EnumConfigMapKey(groups, terminals, templates, kConfigMapDefaultGroup, FleetGroup(generation));
  if (static_cast<int>(terminals.size()) != (size < 0 ? FleetSize(generation) : size))
    return why = StrFormat("%zu terminals in %s", terminals.size(), title.c_str()), -1;
  const std::string site = JoinRegistryPath(kConfigMapDefaultGroup, FleetGroup(generation));
  for (const std::string& mac : terminals) {
    std::unique_ptr<CConfigurationTerminalLinux> lt;
    std::unique_ptr<CConfigurationTerminalWindows> wt;
    const int n = static_cast<int>(std::strtol(mac.substr(12, 2).c_str(), nullptr, 16) * 256 +
                                   std::strtol(mac.substr(15, 2).c_str(), nullptr, 16));
    if (LoadTerminalFromConfigMap(lt, wt, site, mac) != 1 || !lt || lt->GetName() != FleetTerminalName(generation, n) ||
        lt->m_osMinor != n || lt->m_rootPassword != "pw" + std::to_string(n))
      return why = "terminal " + mac + " of " + title, -1;
  }
  return generation;
}

// Saves killed at random points (a child process, killed after a random
// number of its terminals was written, so anywhere in the next terminal's
// writes or in the commit) leave the last fleet saved whole, or the new
// one whole; never a part of either.
TEST(ConfigMap, KilledSaveLeavesTheOldFleetOrTheNew) {
  model_test::TempEnvironment env;
  ASSERT_EQ(SaveConfigMap("Fleet 0", [] { return WriteFleet(0, -1); }), 1);
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(StrFormat("seed %u", seed));
  std::mt19937 random(seed);
  int current = 0;
  int newFleets = 0;
  for (int generation = 1; generation <= kKilledSaves; ++generation) {
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      close(progress[0]);
      const int saved =
          SaveConfigMap("Fleet " + std::to_string(generation), [&] { return WriteFleet(generation, progress[1]); });
      _exit(saved == 1 ? 0 : 1);
    }
    close(progress[1]);
    // Up to every terminal and one more: the last rounds let the save end.
    const int written = std::uniform_int_distribution<int>(0, FleetSize(generation) + 1)(random);
    char c;
    for (int i = 0; i < written && read(progress[0], &c, 1) == 1; ++i) {
    }
    kill(saver, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

    std::string why;
    const int found = WholeFleetInMap(why);
    ASSERT_NE(found, -1) << "after " << written << " terminals of fleet " << generation << ": " << why;
    ASSERT_TRUE(found == current || found == generation) << found;
    if (WIFEXITED(status)) {
      EXPECT_EQ(found, generation);
    }
    if (found == generation) ++newFleets;
    current = found;
  }
  // A save that ends whole is kept whole.
  ASSERT_EQ(SaveConfigMap("Fleet 99", [] { return WriteFleet(99, -1); }), 1);
  std::string why;
  EXPECT_EQ(WholeFleetInMap(why), 99) << why;
  RecordProperty("new fleets kept", newFleets);
}

// Saves by processes of their own, which end at once (no exit handler runs):
// each save writes the map from the store's journal into the store file and
// empties the journal, so the journal stays small however many saves come,
// and a copy of the store file alone holds the last map whole.
TEST(ConfigMap, EachSaveLeavesTheMapInTheStoreFile) {
  model_test::TempEnvironment env;
  constexpr int kSaves = 4;
  constexpr int kTerminals = 300;
  const std::string store = env.Root() + "/registry/HKEY_CURRENT_USER.db";
  for (int generation = 1; generation <= kSaves; ++generation) {
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      const int saved =
          SaveConfigMap("Fleet " + std::to_string(generation), [&] { return WriteFleet(generation, -1, kTerminals); });
      _exit(saved == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "save " << generation << ": " << status;
  }
  std::error_code ec;
  const auto journal = std::filesystem::file_size(store + "-wal", ec);
  EXPECT_LE(ec ? 0 : journal, 1u << 20) << "the journal after " << kSaves << " saves of " << kTerminals
                                        << " terminals; the store file has " << std::filesystem::file_size(store, ec);

  const std::string copy = env.Root() + "/copy";
  std::filesystem::create_directories(copy);
  std::filesystem::copy_file(store, copy + "/HKEY_CURRENT_USER.db");
  setenv("HARBIX_REGISTRY_DIR", copy.c_str(), 1);
  std::string why;
  EXPECT_EQ(WholeFleetInMap(why, kTerminals), kSaves) << "in the store file alone: " << why;
}

// Another reader of the store (a second console, a backup) holds the
// checkpoint up: the save succeeds all the same and its map is whole; the
// next save once the reader has gone cuts the journal back.
TEST(ConfigMap, ASaveSucceedsWhileAnotherReaderHoldsTheJournal) {
  model_test::TempEnvironment env;
  const std::string store = env.Root() + "/registry/HKEY_CURRENT_USER.db";
  ASSERT_EQ(SaveConfigMap("Fleet 1", [] { return WriteFleet(1, -1); }), 1);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM keys;", nullptr, nullptr, nullptr), SQLITE_OK);

  EXPECT_EQ(SaveConfigMap("Fleet 2", [] { return WriteFleet(2, -1); }), 1);
  std::string why;
  EXPECT_EQ(WholeFleetInMap(why), 2) << why;
  EXPECT_GT(std::filesystem::file_size(store + "-wal"), 0u) << "the reader's snapshot is still in the journal";

  sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  EXPECT_EQ(SaveConfigMap("Fleet 3", [] { return WriteFleet(3, -1); }), 1);
  EXPECT_EQ(std::filesystem::file_size(store + "-wal"), 0u);
  EXPECT_EQ(WholeFleetInMap(why), 3) << why;
}

// A writer that fails leaves the map as it was, its copy too.
TEST(ConfigMap, FailedSaveChangesNothing) {
  model_test::TempEnvironment env;
  ASSERT_EQ(SaveConfigMap("Fleet 1", [] { return WriteFleet(1, -1); }), 1);
  ASSERT_EQ(SaveConfigMap("Fleet 2", [] { return WriteFleet(2, -1); }), 1);
  const std::string map = Dump(kConfigMapKey);
  const std::string copy = Dump(kConfigMapSaveKey);
  EXPECT_EQ(SaveConfigMap("Fleet 3", [] { return WriteFleet(3, -1) && false; }), 0);
  EXPECT_TRUE(Dump(kConfigMapKey) == map) << "the map changed";
  EXPECT_TRUE(Dump(kConfigMapSaveKey) == copy) << "its copy changed";
  std::string why;
  EXPECT_EQ(WholeFleetInMap(why), 2) << why;
}

// A writer whose own nested transaction was rolled back (a step it did not
// check) leaves nothing to commit: the save says so with the store's reason,
// and the map stays as it was.
TEST(ConfigMap, ASaveWhoseInnerTransactionWasRolledBackFails) {
  model_test::TempEnvironment env;
  ASSERT_EQ(SaveConfigMap("Fleet 1", [] { return WriteFleet(1, -1); }), 1);
  const std::string map = Dump(kConfigMapKey);
  LONG error = ERROR_SUCCESS;
  const int saved = SaveConfigMap(
      "Fleet 2",
      [] {
        if (RegBeginWriteTransaction(HKEY_CURRENT_USER) != ERROR_SUCCESS) return false;
        const bool written = WriteFleet(2, -1);
        RegEndWriteTransaction(HKEY_CURRENT_USER, FALSE);
        return written;
      },
      &error);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(error, static_cast<LONG>(ERROR_TRANSACTION_ALREADY_ABORTED));
  EXPECT_STREQ(FormatErrorText(static_cast<DWORD>(error)),
               "It is too late to perform the requested operation, since the Transaction has already been aborted. "
               "(6704/00001A30h)");
  EXPECT_TRUE(Dump(kConfigMapKey) == map) << "the map changed";
  std::string why;
  EXPECT_EQ(WholeFleetInMap(why), 1) << why;
}

// A key of either stored form of the root password that cannot be read (a
// store that refuses it) fails the save with the key's reason: the map stays
// as it was, and nothing is stored with the built-in key.
TEST(ConfigMap, ASaveWhoseEncodingKeyIsRefusedChangesNothing) {
  model_test::TempEnvironment env;
  ASSERT_EQ(SaveConfigMap("Fleet 1", [] { return WriteFleet(1, -1); }), 1);
  const std::string map = Dump(kConfigMapKey);
  for (StoredValueKeyId refused : {StoredValueKeyId::HexDes, StoredValueKeyId::CryptedValue}) {
    SCOPED_TRACE(static_cast<int>(refused));
    SetStoredValueKeyProvider([refused](StoredValueKeyId id, std::string* error) {
      if (id == refused) *error = "the key setting is refused";
      return std::optional<std::vector<BYTE>>();
    });
    auto t = Linux("Keyed", "00:11:22:33:44:09", "10.0.0.9", 0);
    t->m_useAuthentPassword = 1;
    t->m_rootPassword = "root pass";
    LONG code = ERROR_SUCCESS;
    EXPECT_EQ(SaveConfigMap(
                  "Fleet 2", [&t] { return t->SaveLinuxToConfigMap("G") == 1 && WriteFleet(2, -1); }, &code),
              0);
    SetStoredValueKeyProvider(nullptr);
    EXPECT_NE(code, ERROR_SUCCESS);
    EXPECT_EQ(t->GetErrorText(), "The root password cannot be stored");
    EXPECT_EQ(t->GetErrorDetail(), "the key setting is refused");
    EXPECT_TRUE(Dump(kConfigMapKey) == map) << "the map changed";
  }
}

// A store without a map is an empty fleet; a map the store refuses (a
// user store is private to its owner: this process in a folder of the user
// 65534 stands for a user in another user's store) is no fleet at all: the
// reads say so with the store's reason, and a save gives the store's code.
TEST(ConfigMap, AMapTheStoreRefusesIsNotAnEmptyFleet) {
  model_test::TempEnvironment env;
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  std::string title = "kept";
  CStringArray names;
  std::string error;
  EXPECT_EQ(ReadConfigMapHomeTitle(title, names, &error), 1) << error;
  EXPECT_EQ(title, "kept");
  EXPECT_TRUE(names.empty());
  ASSERT_EQ(SaveConfigMap("Fleet 1", [] { return WriteFleet(1, -1); }), 1);
  const std::string others = env.Root() + "/others";
  std::filesystem::create_directories(others);
  if (chown(others.c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "needs root to give the store's folder to another user (CI runs as root)";
  setenv("HARBIX_REGISTRY_DIR", others.c_str(), 1);
  // Refused, naming the folder of another user's.
  const std::string refused = "The fleet map cannot be read: " + std::string(FormatErrorText(ERROR_ACCESS_DENIED)) +
                              " The registry store is not used: another user could have placed or changed " + others +
                              ".";
  EXPECT_EQ(ReadConfigMapHomeTitle(title, names, &error), 0);
  EXPECT_EQ(error, refused);
  CStringArray groups, terminals, templates;
  error.clear();
  EXPECT_EQ(EnumConfigMapKey(groups, terminals, templates, "", kConfigMapDefaultGroup, &error), 0);
  EXPECT_EQ(error, refused);
  LONG code = ERROR_SUCCESS;
  EXPECT_EQ(SaveConfigMap(
                "Fleet 2", [] { return WriteFleet(2, -1); }, &code),
            0);
  EXPECT_EQ(code, ERROR_ACCESS_DENIED);
  setenv("HARBIX_REGISTRY_DIR", (env.Root() + "/registry").c_str(), 1);
  std::string why;
  EXPECT_EQ(WholeFleetInMap(why), 1) << why;
}

// Every group name the store takes (255 UTF-16 units, up to 4 bytes of
// UTF-8 each) is read whole, at the top of the map and below a group: the
// readers list it, the groups after it and its terminals. One unit more is
// refused by the store when the key would be made, with its code.
TEST(ConfigMap, GroupNamesAsLongAsTheStoreTakesAreReadWhole) {
  model_test::TempEnvironment env;
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  const auto times = [](const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
  };
  const struct {
    const char* what;
    std::string name;
  } kept[] = {
      {"200 CJK characters", times("\xE5\x9C\xB0", 200)},
      {"255 CJK characters", times("\xE4\xB8\xAD", 255)},
      {"255 ASCII characters", times("g", 255)},
      {"127 emoji and a letter", times("\xF0\x9F\x98\x80", 127) + "z"},
      {"255 four-byte forms of one unit", times("\xF0\x80\x80\x81", 255)},
  };
  const std::string refused[] = {times("g", 256), times("\xE4\xB8\xAD", 256), times("\xF0\x9F\x98\x80", 128)};
  std::vector<std::string> expected;
  int n = 0;
  for (const auto& k : kept) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:11:22:33:55:%02X", ++n);
    ASSERT_EQ(CreateConfigMapKey("", k.name), 1) << k.what;
    ASSERT_EQ(CreateConfigMapKey("Office", k.name), 1) << k.what;
    auto terminal = Linux(("T" + std::to_string(n)).c_str(), mac, "10.1.0.1", 0);
    ASSERT_EQ(terminal->SaveLinuxToConfigMap(k.name), 1) << k.what;
    ASSERT_EQ(terminal->SaveLinuxToConfigMap(JoinRegistryPath("Office", k.name)), 1) << k.what;
    expected.push_back(k.name);
  }
  for (const std::string& name : refused) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateConfigMapKey("", name), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // Groups on either side of the long names in the store's order.
  for (const char* name : {"Office", "Alpha", "\xF4\x8F\xBF\xBF-last"}) {
    ASSERT_EQ(CreateConfigMapKey("", name), 1) << name;
    expected.push_back(name);
  }
  ASSERT_EQ(CreateConfigMapKey("Office", "Zulu"), 1);
  std::sort(expected.begin(), expected.end());

  std::string title, error;
  CStringArray names;
  ASSERT_EQ(ReadConfigMapHomeTitle(title, names, &error), 1) << error;
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  CStringArray groups, terminals, templates;
  ASSERT_EQ(EnumConfigMapKey(groups, terminals, templates, "", "Office", &error), 1) << error;
  EXPECT_EQ(groups.size(), std::size(kept) + 1);
  for (const auto& k : kept) {
    SCOPED_TRACE(k.what);
    EXPECT_NE(std::find(groups.begin(), groups.end(), k.name), groups.end());
    for (const std::string& path : {k.name, JoinRegistryPath("Office", k.name)}) {
      CStringArray subGroups, macs, tpls;
      ASSERT_EQ(EnumConfigMapKey(subGroups, macs, tpls, "", path, &error), 1) << error;
      ASSERT_EQ(macs.size(), 1u);
      std::unique_ptr<CConfigurationTerminalLinux> lt;
      std::unique_ptr<CConfigurationTerminalWindows> wt;
      EXPECT_EQ(LoadTerminalFromConfigMap(lt, wt, path, macs[0]), 1);
    }
  }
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

// A root password of any length comes back whole from a save. The map's
// 16-character form, which other consoles read, is written as before when
// it can hold the password, and left out when it cannot; the whole
// password lies beside it in the crypted-value form, never in the clear.
TEST(ConfigMap, TheWholeRootPasswordIsSavedBesideTheMapsForm) {
  model_test::TempEnvironment env;
  auto& log = test_support::RecorderFor("net.trevalo.Harbix.Client.TerminalObject", LOG_LEVEL_DEBUG);
  struct Case {
    const char* mac;
    std::string password;
  };
  const Case cases[] = {
      {"00:11:22:33:44:01", std::string(16, 'p')},
      {"00:11:22:33:44:02", "Tp-0123456789abcdef"},
      {"00:11:22:33:44:03", "Forty-char root pass:0123456789abcdefghi"},
  };
  ASSERT_EQ(cases[2].password.size(), 40u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    auto t = Linux("Long", c.mac, "10.0.0.2", 0);
    t->m_useAuthentPassword = 1;
    t->m_rootPassword = c.password;
    ASSERT_EQ(t->SaveLinuxToConfigMap("G"), 1);
    std::unique_ptr<CConfigurationTerminalLinux> lt;
    std::unique_ptr<CConfigurationTerminalWindows> wt;
    std::string err;
    ASSERT_EQ(LoadTerminalFromConfigMap(lt, wt, "G", c.mac, &err), 1);
    EXPECT_EQ(err, "");
    EXPECT_EQ(lt->GetName(), "Long");
    EXPECT_EQ(lt->m_useAuthentPassword, 1u);
    EXPECT_EQ(lt->m_rootPassword, c.password);

    CRegistry k(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\G\\" + c.mac).c_str(), nullptr, KEY_READ);
    ASSERT_TRUE(k.Open(FALSE));
    std::string shortForm;
    const bool fits = c.password.size() <= 16;
    EXPECT_EQ(k.QueryValue("TerminalRootPassword", shortForm) != FALSE, fits);
    if (fits) {
      EXPECT_EQ(shortForm, EncodeHexPassword(c.password));
    }
    std::string whole;
    ASSERT_TRUE(k.QueryValue("TerminalRootPasswordWhole", whole));
    EXPECT_EQ(whole.rfind("{CRYPTED_VALUE}", 0), 0u) << whole;
  }
  // Neither the store file nor the log holds a password in the clear.
  const std::string folder = std::getenv("HARBIX_REGISTRY_DIR");
  std::string stored;
  for (const char* name : {"/HKEY_CURRENT_USER.db", "/HKEY_CURRENT_USER.db-wal"}) {
    std::ifstream in(folder + name, std::ios::binary);
    stored += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  ASSERT_NE(stored.find("TerminalRootPasswordWhole"), std::string::npos);
  const std::string logged = log.All();
  for (const Case& c : cases) {
    EXPECT_EQ(stored.find(c.password), std::string::npos) << c.password;
    EXPECT_EQ(logged.find(c.password), std::string::npos) << c.password;
  }
}

// A map written by a console that knew only the 16-character form still
// gives its terminals their root password.
TEST(ConfigMap, AMapWithoutTheWholeFormStillLoadsItsRootPassword) {
  model_test::TempEnvironment env;
  {
    CRegistry k(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\G\\00:11:22:33:44:05").c_str());
    ASSERT_TRUE(k.Open(TRUE));
    k.SetValue("TerminalTitle", "Older");
    k.SetValue("TerminalIPAddr", "10.0.0.5");
    k.SetValue("TerminalPort", static_cast<DWORD>(22));
    k.SetValue("TerminalType", static_cast<DWORD>(6));
    k.SetValue("TerminalUseAuthentPassword", static_cast<DWORD>(1));
    k.SetValue("TerminalRootPassword", EncodeHexPassword("older-pw-16char"));
  }
  std::unique_ptr<CConfigurationTerminalLinux> lt;
  std::unique_ptr<CConfigurationTerminalWindows> wt;
  std::string err;
  ASSERT_EQ(LoadTerminalFromConfigMap(lt, wt, "G", "00:11:22:33:44:05", &err), 1);
  EXPECT_EQ(err, "");
  EXPECT_EQ(lt->m_rootPassword, "older-pw-16char");
}

// Every value of a terminal key stored with another type than the map gives
// it (texts REG_SZ, numbers REG_DWORD), as the store's tool writes a value
// without its type: the terminal is not loaded, and the text names the
// value, the type found and the type expected; never a number made of a
// text's bytes ("22" as 12850) or a name of a number's bytes. The same
// values with their own types load (the first row of each value). A
// Windows terminal does not read the values of Linux terminals.
TEST(ConfigMap, AValueOfAnotherTypeIsNeverTakenAsItsBytes) {
  model_test::TempEnvironment env;
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  struct Stored {
    DWORD type;
    std::vector<BYTE> data;
  };
  const auto text = [](DWORD type, const std::string& value, size_t ends = 1) {
    std::vector<BYTE> data(value.begin(), value.end());
    data.insert(data.end(), ends, 0);
    return Stored{type, data};
  };
  const Stored dword5{REG_DWORD, {5, 0, 0, 0}}, qword22{REG_QWORD, {22, 0, 0, 0, 0, 0, 0, 0}};
  const Stored binary22{REG_BINARY, {22, 0, 0, 0}}, none22{REG_NONE, {22, 0, 0, 0}};
  const Stored sz22 = text(REG_SZ, "22"), expand22 = text(REG_EXPAND_SZ, "22"), multi22 = text(REG_MULTI_SZ, "22", 2);
  // The wrong types of each kind of value.
  const std::vector<Stored> notText = {dword5, qword22, binary22, none22, expand22, multi22};
  const std::vector<Stored> notNumber = {sz22, qword22, binary22, none22, expand22, multi22};
  const struct {
    const char* value;
    bool number;
    bool linuxOnly;
  } values[] = {
      {"TerminalTitle", false, false},         {"TerminalIPAddr", false, false},
      {"TerminalPort", true, false},           {"TerminalType", true, false},
      {"TerminalIPNetmask", false, false},     {"TerminalOSVersion", true, false},
      {"TerminalOSVersionMinor", true, false}, {"TerminalSerialNumber", false, true},
      {"TerminalPrivKeyFile", false, true},    {"TerminalUseAuthentPassword", true, true},
      {"TerminalRootPassword", false, true},   {"TerminalRootPasswordWhole", false, true},
  };
  const auto typeName = [](DWORD type) -> std::string {
    switch (type) {
      case REG_NONE: return "REG_NONE";
      case REG_SZ: return "REG_SZ";
      case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
      case REG_BINARY: return "REG_BINARY";
      case REG_DWORD: return "REG_DWORD";
      case REG_MULTI_SZ: return "REG_MULTI_SZ";
      case REG_QWORD: return "REG_QWORD";
      default: return "?";
    }
  };
  int n = 0;
  for (const auto& v : values) {
    for (const bool windows : {false, true}) {
      // The value's own type first: the terminal loads.
      std::vector<std::optional<Stored>> rows{std::nullopt};
      for (const Stored& stored : v.number ? notNumber : notText) rows.emplace_back(stored);
      for (const auto& row : rows) {
        char mac[18];
        std::snprintf(mac, sizeof mac, "00:11:22:33:%02X:%02X", n / 256, n % 256);
        ++n;
        const std::string trace = std::string(v.value) + (windows ? " (Windows)" : "") + " as " +
                                  (row ? typeName(row->type) : std::string("its own type"));
        SCOPED_TRACE(trace);
        auto t = Linux("Kiosk", mac, "10.0.0.7", 3);
        t->m_useAuthentPassword = 1;
        t->m_rootPassword = "pw-7";
        ASSERT_EQ(t->SaveLinuxToConfigMap("G"), 1);
        CRegistry key(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\G\\" + mac).c_str());
        ASSERT_TRUE(key.Open(FALSE));
        if (windows) {
          ASSERT_TRUE(key.SetValue("TerminalType", static_cast<DWORD>(WINDOWS_TERMINAL_MODEL)));
        }
        if (row) {
          ASSERT_TRUE(key.SetValue(v.value, row->type, row->data.data(), static_cast<DWORD>(row->data.size())));
        }
        std::unique_ptr<CConfigurationTerminalLinux> lt;
        std::unique_ptr<CConfigurationTerminalWindows> wt;
        std::string err;
        const int loaded = LoadTerminalFromConfigMap(lt, wt, "G", mac, &err);
        // A Windows terminal reads no value of the Linux terminals.
        const bool readByTheKind = !(windows && v.linuxOnly);
        if (!row || !readByTheKind) {
          EXPECT_EQ(loaded, 1) << err;
          EXPECT_EQ(err, "");
          EXPECT_EQ(lt != nullptr, !windows);
          EXPECT_EQ(wt != nullptr, windows);
          const CConfigurationTerminal* got = windows ? static_cast<const CConfigurationTerminal*>(wt.get()) : lt.get();
          if (got != nullptr) {
            EXPECT_EQ(got->GetName(), "Kiosk");
            EXPECT_EQ(got->GetPort(), 22);
          }
          if (lt) {
            EXPECT_EQ(lt->m_rootPassword, "pw-7");
          }
          continue;
        }
        EXPECT_EQ(loaded, 0);
        EXPECT_FALSE(lt);
        EXPECT_FALSE(wt);
        const std::string why = "its value '" + std::string(v.value) + "' is of the type " + typeName(row->type) +
                                " where " + (v.number ? "REG_DWORD" : "REG_SZ") + " is expected";
        EXPECT_EQ(err, why);
        // The terminal's name in the text is never made of a number's bytes.
        const std::string named = std::string(v.value) == "TerminalTitle" ? mac : "Kiosk (" + std::string(mac) + ")";
        EXPECT_EQ(UnloadableConfigMapTerminalText("G", mac, err),
                  "The terminal '" + named + "' of the group 'G' cannot be loaded: " + why);
        std::string title, address;
        ReadConfigMapTerminalIdentity("G", mac, title, address);
        EXPECT_EQ(title, std::string(v.value) == "TerminalTitle" ? "" : "Kiosk");
        EXPECT_EQ(address, std::string(v.value) == "TerminalIPAddr" ? "" : "10.0.0.7");
      }
    }
  }
}

// Every value of a terminal key of the right type, in the forms the
// terminal can have and just outside them: a form the terminal can have
// loads as it is; any other makes a terminal that cannot be loaded, the
// text naming the value and what it holds. Never an address of 0.0.0.0 for
// a text inet_pton refuses, a port cut to 16 bits, a model the table does
// not know. The netmask, optional, falls back to 0.0.0.0, which the log
// says.
TEST(ConfigMap, AValueOutsideItsFormMakesATerminalThatCannotBeLoaded) {
  model_test::TempEnvironment env;
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  auto& log = test_support::RecorderFor("net.trevalo.Harbix.Client.TreeGroupTerm", LOG_LEVEL_INFO);
  const std::string address = "a dotted IPv4 address (four numbers from 0 to 255, nothing else)";
  const std::string port = "a port from 1 to 65535", model = "the model number of a terminal model the console knows";
  const std::string flag = "0 or 1", version = "a number from 0 to 2147483647";
  const struct {
    const char* value;
    std::optional<std::string> text;  // else the number
    DWORD number;
    std::string form;  // empty: it loads
  } rows[] = {
      {"TerminalIPAddr", "", 0, address},
      {"TerminalIPAddr", "127.0.0.1 ", 0, address},
      {"TerminalIPAddr", " 127.0.0.1", 0, address},
      {"TerminalIPAddr", "localhost", 0, address},
      {"TerminalIPAddr", "127.0.0.1:22", 0, address},
      {"TerminalIPAddr", "10.0.0.300", 0, address},
      {"TerminalIPAddr", "127.000.000.001", 0, address},
      {"TerminalIPAddr", "10.0.7", 0, address},
      {"TerminalIPAddr", "::1", 0, address},
      {"TerminalIPAddr", "10.0.0.7", 0, ""},
      {"TerminalIPAddr", "255.255.255.255", 0, ""},
      {"TerminalPort", std::nullopt, 0, port},
      {"TerminalPort", std::nullopt, 65536, port},
      {"TerminalPort", std::nullopt, 85636, port},
      {"TerminalPort", std::nullopt, 0xFFFFFFFF, port},
      {"TerminalPort", std::nullopt, 1, ""},
      {"TerminalPort", std::nullopt, 65535, ""},
      {"TerminalType", std::nullopt, 99999, model},
      {"TerminalType", std::nullopt, 7, model},
      {"TerminalType", std::nullopt, 0xFFFFFFFF, model},
      {"TerminalType", std::nullopt, 0, ""},
      {"TerminalType", std::nullopt, 9009, ""},
      {"TerminalType", std::nullopt, 90000, ""},
      {"TerminalOSVersion", std::nullopt, 2147483648u, version},
      {"TerminalOSVersion", std::nullopt, 0xFFFFFFFF, version},
      {"TerminalOSVersion", std::nullopt, 2147483647, ""},
      {"TerminalOSVersionMinor", std::nullopt, 2147483648u, version},
      {"TerminalOSVersionMinor", std::nullopt, 0, ""},
      {"TerminalUseAuthentPassword", std::nullopt, 2, flag},
      {"TerminalUseAuthentPassword", std::nullopt, 0xFFFFFFFF, flag},
      {"TerminalUseAuthentPassword", std::nullopt, 0, ""},
      {"TerminalUseAuthentPassword", std::nullopt, 1, ""},
      {"TerminalIPNetmask", "255.0.255.0", 0, ""},
      {"TerminalIPNetmask", "garbage", 0, ""},
      {"TerminalIPNetmask", "255.255.255.0 ", 0, ""},
      {"TerminalIPNetmask", "255.255.255.0", 0, ""},
      {"TerminalIPNetmask", "0.0.0.0", 0, ""},
  };
  int n = 0;
  for (const auto& row : rows) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:11:22:33:55:%02X", ++n);
    const std::string held = row.text ? "'" + *row.text + "'" : std::to_string(row.number);
    SCOPED_TRACE(std::string(row.value) + " " + held);
    ASSERT_EQ(Linux("Kiosk", mac, "10.0.0.7", 3)->SaveLinuxToConfigMap("G"), 1);
    CRegistry key(HKEY_CURRENT_USER, (std::string(kConfigMapKey) + "\\G\\" + mac).c_str());
    ASSERT_TRUE(key.Open(FALSE));
    ASSERT_TRUE(row.text ? key.SetValue(row.value, *row.text) : key.SetValue(row.value, row.number));
    const size_t logged = log.lines.size();
    std::unique_ptr<CConfigurationTerminalLinux> lt;
    std::unique_ptr<CConfigurationTerminalWindows> wt;
    std::string err;
    const int loaded = LoadTerminalFromConfigMap(lt, wt, "G", mac, &err);
    if (!row.form.empty()) {
      EXPECT_EQ(loaded, 0);
      EXPECT_FALSE(lt);
      const std::string why =
          "its value '" + std::string(row.value) + "' holds " + held + ", where " + row.form + " is expected";
      EXPECT_EQ(err, why);
      EXPECT_EQ(UnloadableConfigMapTerminalText("G", mac, err),
                "The terminal 'Kiosk (" + std::string(mac) + ")' of the group 'G' cannot be loaded: " + why);
      continue;
    }
    ASSERT_EQ(loaded, 1) << err;
    ASSERT_TRUE(lt);
    EXPECT_EQ(err, "");
    const std::string value = row.value;
    const std::string loadedAs = value == "TerminalIPAddr"               ? lt->GetActiveIPAddress()
                                 : value == "TerminalPort"               ? std::to_string(lt->GetPort())
                                 : value == "TerminalType"               ? std::to_string(lt->m_modelId)
                                 : value == "TerminalOSVersion"          ? std::to_string(lt->m_osMajor)
                                 : value == "TerminalOSVersionMinor"     ? std::to_string(lt->m_osMinor)
                                 : value == "TerminalUseAuthentPassword" ? std::to_string(lt->m_useAuthentPassword)
                                                                         : std::string();
    if (value != "TerminalIPNetmask") {
      EXPECT_EQ(loadedAs, row.text ? *row.text : std::to_string(row.number));
      continue;
    }
    // A netmask that is none: 0.0.0.0, said in the log with what it held.
    const bool isMask = *row.text == "255.255.255.0" || *row.text == "0.0.0.0";
    EXPECT_EQ(lt->GetNetmask(), isMask ? *row.text : "0.0.0.0");
    const std::string said = "Terminal 'Kiosk' (" + std::string(mac) +
                             ") of the group 'G': its value 'TerminalIPNetmask' holds " + held +
                             ", which is no netmask; 0.0.0.0 is used";
    ASSERT_EQ(log.lines.size(), logged + (isMask ? 0 : 1));
    if (!isMask) {
      EXPECT_NE(log.lines.back().find(said), std::string::npos) << log.lines.back();
    }
  }
  // A key holding a terminal's values whose name is not one of six bytes
  // (named like a MAC address or not): a terminal, not loaded, named by
  // its key; a MAC address in small letters is one.
  for (const std::string mac :
       {"00:11:22:33:44:GG", "00:11:22-33-44-55", "00:11:22:33:4:555", "0a:bb:cc:dd:ee:ff", "02-AA-00-00-00-02",
        "02AA00000002", "02:AA:00:00:00:2", "02:AA:00:00:00:02:00", "Kiosk"}) {
    SCOPED_TRACE(mac);
    ASSERT_EQ(Linux("Kiosk", mac.c_str(), "10.0.0.7", 3)->SaveLinuxToConfigMap("M"), 1);
    CStringArray groups, terminals, templates;
    ASSERT_EQ(EnumConfigMapKey(groups, terminals, templates, "", "M"), 1);
    EXPECT_EQ(std::count(terminals.begin(), terminals.end(), mac), 1);
    EXPECT_EQ(std::count(groups.begin(), groups.end(), mac), 0);
    std::unique_ptr<CConfigurationTerminalLinux> lt;
    std::unique_ptr<CConfigurationTerminalWindows> wt;
    std::string err;
    const bool isMac = mac == "0a:bb:cc:dd:ee:ff";
    EXPECT_EQ(LoadTerminalFromConfigMap(lt, wt, "M", mac, &err), isMac ? 1 : 0);
    EXPECT_EQ(err, isMac ? "" : "its key name '" + mac + "' is no MAC address of six bytes (xx:xx:xx:xx:xx:xx)");
  }
}

// A stored root password that cannot be read (the map's form not 32 hex
// digits, the whole form not a crypted value) leaves the terminal loaded
// with its error and no password: the default never stands in for it, and
// a save writes back the stored forms as they were. A new password set by
// the user takes its place.
TEST(ConfigMap, AnUnreadableRootPasswordIsKeptAsStoredNeverReplaced) {
  model_test::TempEnvironment env;
  const struct {
    const char* name;
    const char* value;
    std::string stored;
    std::string detail;
  } rows[] = {
      {"30 hex digits", "TerminalRootPassword", std::string(30, 'a'),
       "TerminalRootPassword: The stored value has 30 characters instead of 32 hex digits"},
      {"32 letters", "TerminalRootPassword", std::string(32, 'z'),
       "TerminalRootPassword: The stored value holds characters that are not hex digits"},
      {"not crypted", "TerminalRootPasswordWhole", "plain-root-pw",
       "TerminalRootPasswordWhole: The whole form is not a crypted value"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:11:22:33:66:%02X", ++n);
    auto t = Linux("Kiosk", mac, "10.0.0.7", 0);
    t->m_useAuthentPassword = 1;
    t->SetRootPassword("readable-pw");
    ASSERT_EQ(t->SaveLinuxToConfigMap("G"), 1);
    const std::string keyPath = std::string(kConfigMapKey) + "\\G\\" + mac;
    {
      CRegistry key(HKEY_CURRENT_USER, keyPath.c_str());
      ASSERT_TRUE(key.Open(FALSE));
      ASSERT_TRUE(key.SetValue(row.value, row.stored));
      // The map's own form alone, as consoles that knew no whole form wrote it.
      if (std::string(row.value) == "TerminalRootPassword") {
        ASSERT_TRUE(key.DeleteValue("TerminalRootPasswordWhole"));
      }
    }
    const std::string stored = Dump(keyPath);
    std::unique_ptr<CConfigurationTerminalLinux> lt;
    std::unique_ptr<CConfigurationTerminalWindows> wt;
    std::string err;
    ASSERT_EQ(LoadTerminalFromConfigMap(lt, wt, "G", mac, &err), 1);
    const std::string why = "The stored root password of terminal 'Kiosk' cannot be read (" + row.detail + ")";
    EXPECT_EQ(err, why);
    EXPECT_EQ(lt->m_unreadableRootPassword.why, why);
    EXPECT_EQ(lt->GetErrorText(), "The stored root password of terminal 'Kiosk' cannot be read");
    EXPECT_EQ(lt->m_rootPassword, "");
    EXPECT_EQ(lt->GetRootPassword(), "");
    ASSERT_EQ(lt->SaveLinuxToConfigMap("G"), 1);
    EXPECT_EQ(Dump(keyPath), stored);
    lt->SetRootPassword("new-pw");
    EXPECT_EQ(lt->m_unreadableRootPassword.why, "");
    ASSERT_EQ(lt->SaveLinuxToConfigMap("G"), 1);
    err.clear();
    ASSERT_EQ(LoadTerminalFromConfigMap(lt, wt, "G", mac, &err), 1);
    EXPECT_EQ(err, "");
    EXPECT_EQ(lt->m_rootPassword, "new-pw");
  }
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
  // A text too large for a configuration is refused in those words.
  ASSERT_EQ(truncate(tpl->GetConfigurationFile().c_str(), static_cast<off_t>(kConfigFileMaxSize) + 1), 0);
  EXPECT_EQ(tpl->LoadConfigurationFile(&err, 0), 0);
  EXPECT_EQ(err, "configuration file '" + tpl->GetConfigurationFile() + "' is larger than 16 MB");
}

// The globals built before main read the machine settings of the registry
// named by HARBIX_REGISTRY_DIR at that time; a child process shows it.
TEST(ConsoleGlobals, BuiltInOrderWithTheRegistryReadBeforeMain) {
  if (const char* child = std::getenv("HARBIX_MODEL_GLOBALS_CHILD")) {
    std::ofstream out(child);
    out << GetNoLibSSH2() << " " << GetUpdateMaxTerminalGlobal() << " " << GetUpdateMaxTerminalGlobalCopy() << " "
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
  EXPECT_EQ(text, "1 40 40 0 GenericDefault 4294967295 0 13,17,17,17,17,18,19,20,28,");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
