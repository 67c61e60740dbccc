#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "inchild.h"
#include "otheruser.h"
#include "programs.h"
#include "platform/registry.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

std::string MakeTempFolder() {
  std::string tmpl = (fs::temp_directory_path() / "regstore-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A connection of its own on a store file (as another program would open
// it), null when it fails.
sqlite3* OpenStore(const std::string& file, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  // The store's name order; plain ASCII folding is enough for these names.
  sqlite3_create_collation(
      db, "REGNAME", SQLITE_UTF8, nullptr, [](void*, int n1, const void* a, int n2, const void* b) {
        const int c = strncasecmp(static_cast<const char*>(a), static_cast<const char*>(b), std::min(n1, n2));
        return c != 0 ? c : n1 - n2;
      });
  return db;
}

// The first column of the first row of `sql` on a store file, read with a
// connection of its own; "<error>" when it fails.
std::string Peek(const std::string& file, const char* sql) {
  std::string out = "<error>";
  if (sqlite3* db = OpenStore(file, SQLITE_OPEN_READONLY)) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      out = text ? text : "";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  return out;
}

// A registry written during static initialisation, before main.
struct EarlyWrite {
  std::string folder = MakeTempFolder();
  LONG created = -1;
  LONG written = -1;
  EarlyWrite() {
    setenv("HARBIX_REGISTRY_DIR", folder.c_str(), 1);
    HKEY key = nullptr;
    created = RegCreateKey(HKEY_CURRENT_USER, "Software\\Early", &key);
    const DWORD one = 1;
    written = RegSetValueEx(key, "Before", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(key);
    unsetenv("HARBIX_REGISTRY_DIR");
  }
  ~EarlyWrite() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};
EarlyWrite g_early;

class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeOtherUserFolder("regstore", &unreachable_);
    ASSERT_FALSE(dir_.empty());
    chmod(dir_.c_str(), 0700);
    env_.Set("HARBIX_REGISTRY_DIR", dir_);
  }
  void TearDown() override {
    env_.Restore();
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  HKEY Create(HKEY root, const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKey(root, path, &key), ERROR_SUCCESS) << path;
    return key;
  }
  static LONG SetString(HKEY key, const char* name, const std::string& text) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
  }
  static LONG SetDword(HKEY key, const char* name, DWORD v) {
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }
  static std::string GetString(HKEY key, const char* name) {
    char buf[256] = {};
    DWORD size = sizeof buf - 1;
    DWORD type = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
      return "<missing>";
    return std::string(buf);
  }
  static std::vector<std::string> SubKeys(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
  }
  static std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    DWORD size = sizeof name;
    for (DWORD i = 0; RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, size = sizeof name)
      names.push_back(name);
    return names;
  }

  std::string dir_;
  std::string unreachable_;  // why the user 65534 cannot enter dir_
  ScopedEnvironmentVariables env_;
};

TEST_F(RegistryStore, WorksDuringStaticInitialisation) {
  EXPECT_EQ(g_early.created, ERROR_SUCCESS);
  EXPECT_EQ(g_early.written, ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(g_early.folder + "/HKEY_CURRENT_USER.db"));
}

TEST_F(RegistryStore, OpenMissingKeyAndCreateNested) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\A\\B", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

  DWORD disposition = 0;
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(key);
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, "software\\a\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);

  // The names keep their first spelling; an empty sub-key reopens the key.
  HKEY software = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE", 0, KEY_READ, &software), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(software), std::vector<std::string>{"A"});
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyEx(software, "", 0, KEY_READ, &again), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(again), std::vector<std::string>{"A"});
  RegCloseKey(again);
  RegCloseKey(software);

  // The machine root is a store of its own.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\A", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStore, ValuesAreRawBytesWithTheirType) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Values");
  ASSERT_EQ(SetString(key, "Name", "hello"), ERROR_SUCCESS);
  const BYTE bin[] = {0x00, 0xFF, 0x10};
  ASSERT_EQ(RegSetValueEx(key, "Bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(key, "Empty", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);

  // Size probe, then a buffer too small, then the read.
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueEx(key, "NAME", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 6u);
  char small[4];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(GetString(key, "name"), "hello");

  // Reads never check the type: a string's first four bytes read as a number.
  DWORD number = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueEx(key, "Bin", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(number & 0xFFFFFFu, 0x10FF00u);

  size = 10;
  EXPECT_EQ(RegQueryValueEx(key, "Empty", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);

  EXPECT_EQ(RegQueryValueEx(key, "Nothing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(key, "Nothing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(key, "BIN"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(key, "Bin", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // The default value has the empty name.
  ASSERT_EQ(SetString(key, nullptr, "default"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, ""), "default");
  RegCloseKey(key);
}

TEST_F(RegistryStore, EnumerationOrder) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Order");
  for (const char* name : {"beta", "Alpha", "_under", "Gamma", "\xC3\xA9t\xC3\xA9", "delta"})
    RegCloseKey(Create(key, name));
  // Names sort as their upper-case forms: "_" comes after the letters,
  // "\xC3\x89" (capital e acute) after every ASCII character.
  EXPECT_EQ(SubKeys(key), (std::vector<std::string>{"Alpha", "beta", "delta", "Gamma", "_under", "\xC3\xA9t\xC3\xA9"}));
  HKEY accented = nullptr;
  EXPECT_EQ(RegOpenKeyEx(key, "\xC3\x89T\xC3\x89", 0, KEY_READ, &accented), ERROR_SUCCESS);
  RegCloseKey(accented);

  // Values keep their creation order; a rewrite keeps place and spelling.
  ASSERT_EQ(SetDword(key, "zeta", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "Alpha", 2), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "mid", 3), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "ZETA", "text"), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"zeta", "Alpha", "mid"}));
  EXPECT_EQ(GetString(key, "zeta"), "text");

  char name[8];
  EXPECT_EQ(RegEnumKey(key, 6, name, sizeof name), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegEnumKey(key, 0, name, 5), ERROR_MORE_DATA);  // "Alpha" needs 6 bytes
  DWORD size = 5;
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  size = 6;
  EXPECT_EQ(RegEnumKeyEx(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);

  DWORD type = 0, value = 0, dataSize = sizeof value;
  size = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 1, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(&value), &dataSize),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 2u);
  size = sizeof name;
  EXPECT_EQ(RegEnumValue(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

// A walk of the sub-keys by index answers as a count from the first would,
// whatever changed between two calls: a key made or deleted by this
// process, a rolled-back transaction, another process's commit.
TEST_F(RegistryStore, SubKeyWalkFollowsChangesBetweenCalls) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Walk");
  for (int i = 0; i < 40; i += 2) {
    char name[8];
    std::snprintf(name, sizeof name, "k%02d", i);
    RegCloseKey(Create(key, name));
  }
  std::vector<std::string> expected = SubKeys(key);
  ASSERT_EQ(expected.size(), 20u);
  // The walk at index `i` against a fresh count from the first.
  auto at = [&](DWORD i) {
    char name[16];
    const LONG rc = RegEnumKey(key, i, name, sizeof name);
    return rc == ERROR_SUCCESS ? std::string(name) : "<" + std::to_string(rc) + ">";
  };
  auto fresh = [&](DWORD i) {
    HKEY other = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Walk", 0, KEY_READ, &other), ERROR_SUCCESS);
    const std::vector<std::string> all = SubKeys(other);
    RegCloseKey(other);
    return i < all.size() ? all[i] : "<259>";
  };
  for (DWORD i = 0; i < 5; ++i) EXPECT_EQ(at(i), expected[i]);
  // A key before the walk's place: index 5 is now the old index 4.
  RegCloseKey(Create(key, "a00"));
  EXPECT_EQ(at(5), fresh(5));
  EXPECT_EQ(at(5), expected[4]);
  // One deleted before it: the old order again.
  ASSERT_EQ(RegDeleteKey(key, "a00"), ERROR_SUCCESS);
  EXPECT_EQ(at(6), expected[6]);
  // A transaction that made a key, rolled back.
  ASSERT_EQ(RegBeginWriteTransaction(HKEY_CURRENT_USER), ERROR_SUCCESS);
  RegCloseKey(Create(key, "b00"));
  EXPECT_EQ(at(7), "k12");  // "b00" sorts first: the old index 6
  ASSERT_EQ(RegEndWriteTransaction(HKEY_CURRENT_USER, FALSE), ERROR_SUCCESS);
  EXPECT_EQ(at(8), expected[8]);
  // Another process makes a key before the walk's place and deletes one
  // after it.
  const int rc = InChild([] {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Walk", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
    HKEY made = nullptr;
    if (RegCreateKey(k, "c00", &made) != ERROR_SUCCESS) return 2;
    RegCloseKey(made);
    if (RegDeleteKey(k, "k30") != ERROR_SUCCESS) return 3;
    RegCloseKey(k);
    return 0;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(at(9), fresh(9));
  EXPECT_EQ(at(9), expected[8]);
  for (DWORD i = 10; i < 22; ++i) EXPECT_EQ(at(i), fresh(i)) << i;
  EXPECT_EQ(at(20), "<259>");
  RegCloseKey(key);
}

// A walk of the values by index goes on after the value it handed out
// last, whatever changed between two calls: every index names a value the
// key holds then, in creation order, none is listed twice or passed over
// because another one went, and the walk ends.
TEST_F(RegistryStore, ValueWalkGoesOnAfterTheValueListedLast) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Values");
  // Made out of name order: the listing keeps the order of creation.
  std::vector<std::string> made;
  for (int i = 0; i < 12; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "v%02d", (i * 7) % 12);
    made.push_back(name);
    ASSERT_EQ(SetDword(key, name, static_cast<DWORD>(i)), ERROR_SUCCESS);
  }
  ASSERT_EQ(ValueNames(key), made);
  auto at = [](HKEY k, DWORD i, DWORD size = 16) {
    char name[16] = {};
    DWORD type = 0, value = 0, dataSize = sizeof value;
    const LONG rc = RegEnumValue(k, i, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(&value), &dataSize);
    return rc == ERROR_SUCCESS ? std::string(name) + "=" + std::to_string(value) : "<" + std::to_string(rc) + ">";
  };
  auto made_at = [&](std::size_t i) { return made[i] + "=" + std::to_string(i); };

  for (DWORD i = 0; i < 4; ++i) EXPECT_EQ(at(key, i), made_at(i));
  // The value just listed goes: the next index is the next value.
  ASSERT_EQ(RegDeleteValue(key, made[3].c_str()), ERROR_SUCCESS);
  EXPECT_EQ(at(key, 4), made_at(4));
  // One listed before goes too; then the same index again, with a buffer
  // too small and then a large one, answers the same value.
  ASSERT_EQ(RegDeleteValue(key, made[1].c_str()), ERROR_SUCCESS);
  EXPECT_EQ(at(key, 5, 3), "<234>");
  EXPECT_EQ(at(key, 5), made_at(5));
  // A value added comes at the end, a value rewritten keeps its place.
  ASSERT_EQ(SetDword(key, "late", 99), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, made[7].c_str(), 7), ERROR_SUCCESS);
  for (DWORD i = 6; i < 12; ++i) EXPECT_EQ(at(key, i), made_at(i)) << i;
  EXPECT_EQ(at(key, 12), "late=99");
  EXPECT_EQ(at(key, 13), "<259>");
  EXPECT_EQ(at(key, 14), "<259>");

  // Another index counts from the first value the key holds now.
  const std::vector<std::string> now = ValueNames(key);
  ASSERT_EQ(now.size(), 11u);
  EXPECT_EQ(at(key, 2), made_at(4));
  EXPECT_EQ(at(key, 9), now[9] + "=11");

  // Two handles on the key walk it apart.
  HKEY other = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Values", 0, KEY_READ, &other), ERROR_SUCCESS);
  for (DWORD i = 0; i < now.size(); ++i) {
    EXPECT_EQ(at(key, i).substr(0, now[i].size()), now[i]) << i;
    EXPECT_EQ(at(other, i).substr(0, now[i].size()), now[i]) << i;
  }

  // Another process empties the key in the middle of a walk: it ends.
  EXPECT_EQ(at(key, 0), made_at(0));
  EXPECT_EQ(at(key, 1), made_at(2));
  const int rc = InChild([] {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Values", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
    char name[16];
    for (DWORD size = sizeof name; RegEnumValue(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         size = sizeof name)
      if (RegDeleteValue(k, name) != ERROR_SUCCESS) return 2;
    RegCloseKey(k);
    return 0;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(at(key, 2), "<259>");
  EXPECT_EQ(at(other, 0), "<259>");
  // Values made again list from the first; a deleted key answers 1018.
  ASSERT_EQ(SetDword(key, "again", 5), ERROR_SUCCESS);
  EXPECT_EQ(at(key, 0), "again=5");
  EXPECT_EQ(at(key, 1), "<259>");
  RegCloseKey(other);
  ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Values"), ERROR_SUCCESS);
  EXPECT_EQ(at(key, 1), "<1018>");
  RegCloseKey(key);
}

// A walk hands out each name once, as the system's listing does: a value
// deleted and made again during the walk (it then comes after the others)
// is passed over when the walk has handed out its name, in any spelling,
// and listed once, at the end, when it had not. A new walk lists it again.
TEST_F(RegistryStore, ValueWalkHandsOutEachNameOnce) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Again");
  for (const char* name : {"a", "b", "\xC3\xA9t\xC3\xA9", "c", "d"}) ASSERT_EQ(SetDword(key, name, 1), ERROR_SUCCESS);
  auto at = [&](DWORD i) {
    char name[16] = {};
    DWORD size = sizeof name, type = 0, value = 0, dataSize = sizeof value;
    const LONG rc = RegEnumValue(key, i, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(&value), &dataSize);
    return rc == ERROR_SUCCESS ? std::string(name) + "=" + std::to_string(value) : "<" + std::to_string(rc) + ">";
  };
  EXPECT_EQ(at(0), "a=1");
  EXPECT_EQ(at(1), "b=1");
  EXPECT_EQ(at(2), "\xC3\xA9t\xC3\xA9=1");
  // Listed, then deleted and made again (one of them twice, one in
  // another spelling); one not listed yet goes the same way; one is new.
  for (const char* name : {"a", "b", "\xC3\xA9t\xC3\xA9", "d"}) ASSERT_EQ(RegDeleteValue(key, name), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "B", 2), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "a", 2), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "d", 2), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "new", 2), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "\xC3\x89T\xC3\x89", 2), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValue(key, "a"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "A", 3), ERROR_SUCCESS);
  EXPECT_EQ(at(3), "c=1");
  EXPECT_EQ(at(4), "d=2");
  EXPECT_EQ(at(5), "new=2");
  EXPECT_EQ(at(6), "<259>");
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"c", "B", "d", "new", "\xC3\x89T\xC3\x89", "A"}));
  RegCloseKey(key);
}

// A store keeps its values in a layout that reads a key's values in
// creation order without sorting them, and an older store file is brought
// to it when it is opened.
TEST_F(RegistryStore, ValuesListInOrderWithoutASortInNewAndOlderStores) {
  const char* const kNextValue = "EXPLAIN QUERY PLAN SELECT name FROM vals WHERE key=1 AND id>=1 ORDER BY id LIMIT 1";
  // The steps SQLite plans for `sql` on a store file, one a line.
  auto plan = [](const std::string& file, const char* sql) {
    std::string out = "<error>";
    if (sqlite3* db = OpenStore(file, SQLITE_OPEN_READONLY)) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        out.clear();
        while (sqlite3_step(st) == SQLITE_ROW)
          out += reinterpret_cast<const char*>(sqlite3_column_text(st, 3)) + std::string("\n");
      }
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
    return out;
  };
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Plan");
  ASSERT_EQ(SetDword(key, "b", 1), ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string user = dir_ + "/HKEY_CURRENT_USER.db";
  std::string steps = plan(user, kNextValue);
  EXPECT_NE(steps.find("SEARCH vals"), std::string::npos) << steps;
  EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;

  // A machine store as an older version left it: no index beside the
  // tables.
  const std::string machine = dir_ + "/HKEY_LOCAL_MACHINE.db";
  {
    sqlite3* db = OpenStore(machine, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
                           " name TEXT NOT NULL COLLATE REGNAME, UNIQUE(parent, name));"
                           "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
                           " name TEXT NOT NULL COLLATE REGNAME, type INTEGER NOT NULL, data BLOB NOT NULL,"
                           " secret INTEGER NOT NULL DEFAULT 0, UNIQUE(key, name));"
                           "CREATE TABLE secret_names(path TEXT NOT NULL COLLATE REGNAME,"
                           " pattern TEXT NOT NULL COLLATE REGNAME, UNIQUE(path, pattern));"
                           "INSERT INTO keys(id, parent, name) VALUES(1, 0, '');"
                           "INSERT INTO vals(key, name, type, data) VALUES(1, 'z', 3, x'01'), (1, 'a', 3, x'02');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  steps = plan(machine, kNextValue);
  ASSERT_NE(steps.find("TEMP B-TREE"), std::string::npos) << steps;
  EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE), (std::vector<std::string>{"z", "a"}));
  steps = plan(machine, kNextValue);
  EXPECT_NE(steps.find("SEARCH vals"), std::string::npos) << steps;
  EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
}

TEST_F(RegistryStore, DeleteKeyRules) {
  HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Tree");
  RegCloseKey(Create(parent, "Child\\Leaf"));
  EXPECT_EQ(RegDeleteKey(parent, "Child"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(parent, "Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);

  HKEY leaf = Create(parent, "child\\LEAF");
  ASSERT_EQ(SetDword(leaf, "v", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(parent, "Child\\Leaf"), ERROR_SUCCESS);
  // The open handle now names a deleted key, also once a new key of the
  // same name exists.
  RegCloseKey(Create(parent, "Child\\Leaf"));
  EXPECT_EQ(SetDword(leaf, "v", 2), ERROR_KEY_DELETED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(leaf, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(leaf), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(leaf), ERROR_INVALID_HANDLE);

  // The new key of that name has none of the old values.
  HKEY fresh = nullptr;
  ASSERT_EQ(RegOpenKeyEx(parent, "Child\\Leaf", 0, KEY_READ, &fresh), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(fresh, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(fresh);
  RegCloseKey(parent);
}

TEST_F(RegistryStore, DeleteTreeTakesTheWholeBranch) {
  HKEY top = Create(HKEY_CURRENT_USER, "Software\\Branch");
  ASSERT_EQ(SetDword(top, "kept?", 1), ERROR_SUCCESS);
  HKEY leaf = Create(top, "A\\B\\C");
  ASSERT_EQ(SetString(leaf, "v", "deep"), ERROR_SUCCESS);
  RegCloseKey(Create(top, "D"));
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\BranchBeside"));

  // Null: what the key holds goes, the key stays.
  EXPECT_EQ(RegDeleteTree(top, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(top).empty());
  EXPECT_TRUE(ValueNames(top).empty());
  EXPECT_EQ(SetString(leaf, "v", "again"), ERROR_KEY_DELETED);
  RegCloseKey(leaf);

  // A sub-key: it goes too, and nothing beside it.
  RegCloseKey(Create(top, "E\\F"));
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "software\\BRANCH"), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(top, "x", 1), ERROR_KEY_DELETED);
  RegCloseKey(top);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Branch", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\BranchBeside", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(Peek(dir_ + "/HKEY_CURRENT_USER.db", "SELECT count(*) FROM vals"), "0");

  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Missing"), ERROR_FILE_NOT_FOUND);
  // An empty sub-key, as a null one: the root is emptied, never deleted.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, ""), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(HKEY_CURRENT_USER).empty());
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "kept", 1), ERROR_SUCCESS);
}

TEST_F(RegistryStore, RenameKeepsTheBranchAndItsHandles) {
  HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Rename");
  HKEY map = Create(parent, "Map");
  ASSERT_EQ(SetString(map, "Title", "fleet"), ERROR_SUCCESS);
  HKEY leaf = Create(map, "Group\\Terminal");
  ASSERT_EQ(SetDword(leaf, "Port", 22), ERROR_SUCCESS);
  RegCloseKey(Create(parent, "Taken"));

  struct Refused {
    const char* from;
    const char* to;
    LONG rc;
  };
  for (const Refused& c :
       {Refused{"Map", "", ERROR_INVALID_PARAMETER}, Refused{"Map", "A\\B", ERROR_INVALID_PARAMETER},
        Refused{"Map", "TAKEN", ERROR_ALREADY_EXISTS}, Refused{"Missing", "New", ERROR_FILE_NOT_FOUND}})
    EXPECT_EQ(RegRenameKey(parent, c.from, c.to), c.rc) << c.from << " -> " << c.to;
  EXPECT_EQ(RegRenameKey(parent, "Map", Repeat("n", 256).c_str()), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegRenameKey(HKEY_CURRENT_USER, nullptr, "Root"), ERROR_ACCESS_DENIED);

  // The branch moves whole; the handles open on it follow.
  ASSERT_EQ(RegRenameKey(parent, "map", "Map.Save"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"Map.Save", "Taken"}));
  EXPECT_EQ(GetString(map, "Title"), "fleet");
  EXPECT_EQ(SetDword(leaf, "Port", 2222), ERROR_SUCCESS);
  HKEY moved = nullptr;
  ASSERT_EQ(RegOpenKeyEx(parent, "Map.Save\\Group\\Terminal", 0, KEY_READ, &moved), ERROR_SUCCESS);
  DWORD port = 0, size = sizeof port;
  ASSERT_EQ(RegQueryValueEx(moved, "Port", nullptr, nullptr, reinterpret_cast<BYTE*>(&port), &size), ERROR_SUCCESS);
  EXPECT_EQ(port, 2222u);
  RegCloseKey(moved);
  // A key of the old name is a new one; a change of case alone is a rename.
  HKEY fresh = Create(parent, "Map");
  EXPECT_TRUE(ValueNames(fresh).empty());
  EXPECT_EQ(RegRenameKey(fresh, nullptr, "MAP"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"MAP", "Map.Save", "Taken"}));
  for (HKEY k : {fresh, leaf, map, parent}) RegCloseKey(k);
}

TEST_F(RegistryStore, HandleRightsAndBadArguments) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Rights"));
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(readOnly, "v", 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValue(readOnly, "v"), ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);

  HKEY bogus = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x12345678));
  HKEY out = nullptr;
  EXPECT_EQ(RegOpenKeyEx(bogus, "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  BYTE data[4];
  EXPECT_EQ(RegQueryValueEx(HKEY_CURRENT_USER, "x", nullptr, nullptr, data, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStore, RemoteRegistryIsRefusedLocalIsServed) {
  HKEY key = nullptr;
  EXPECT_EQ(RegConnectRegistry("\\\\faraway-host", HKEY_LOCAL_MACHINE, &key), ERROR_NOT_SUPPORTED);
  for (const char* local : {static_cast<const char*>(nullptr), "", "\\\\.", "localhost"}) {
    ASSERT_EQ(RegConnectRegistry(local, HKEY_LOCAL_MACHINE, &key), ERROR_SUCCESS);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKey(key, "Software\\Remote", &sub), ERROR_SUCCESS);
    RegCloseKey(sub);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Remote", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryStore, FilesArePrivateToTheUser) {
  const std::string nested = dir_ + "/a/b";
  env_.Set("HARBIX_REGISTRY_DIR", nested);
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\P"));
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\P"));
  struct stat st;
  ASSERT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((nested + "/HKEY_CURRENT_USER.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((nested + "/HKEY_LOCAL_MACHINE.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // the machine's settings are readable by every user

  // Without the override, the user's store lives in the config folder.
  env_.Unset("HARBIX_REGISTRY_DIR");
  const std::string config = dir_ + "/config";
  {
    ScopedEnvironmentVariables xdg;
    xdg.Set("XDG_CONFIG_HOME", config);
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\P"));
  }
  ASSERT_EQ(stat((config + "/harbix/registry/HKEY_CURRENT_USER.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((config + "/harbix").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link to the store folder is followed when no other user could have
  // placed or changed it; one in a folder every user may write is refused
  // and named (registry_paths_test has the cases).
  const std::string link = dir_ + "/link";
  ASSERT_EQ(symlink(nested.c_str(), link.c_str()), 0);
  env_.Set("HARBIX_REGISTRY_DIR", link);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\P", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string open = dir_ + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(symlink(nested.c_str(), (open + "/link").c_str()), 0);
  env_.Set("HARBIX_REGISTRY_DIR", open + "/link");
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\P", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegStoreRefusal(HKEY_CURRENT_USER), open);
}

TEST_F(RegistryStore, WriteTransactionCommitsAllOrNothing) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Tx");
  ASSERT_EQ(RegBeginWriteTransaction(key), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "a", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegBeginWriteTransaction(key), ERROR_SUCCESS);  // nested
  RegCloseKey(Create(key, "Sub"));
  ASSERT_EQ(RegEndWriteTransaction(key, FALSE), ERROR_SUCCESS);
  // The commit asked for is refused: nothing is committed.
  ASSERT_EQ(RegEndWriteTransaction(key, TRUE), ERROR_TRANSACTION_ALREADY_ABORTED);
  // One inner refusal rolled everything back.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "a", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(SubKeys(key).empty());
  EXPECT_EQ(RegEndWriteTransaction(key, TRUE), ERROR_INVALID_PARAMETER);

  ASSERT_EQ(RegBeginWriteTransaction(key), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "a", 1), ERROR_SUCCESS);
  // A failed call inside the transaction undoes only itself.
  EXPECT_EQ(RegDeleteKey(key, "Missing"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegEndWriteTransaction(key, TRUE), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(key, "a", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryStore, HandleOnAKeyOfARolledBackTransactionStaysDead) {
  ASSERT_EQ(RegBeginWriteTransaction(HKEY_CURRENT_USER), ERROR_SUCCESS);
  HKEY gone = Create(HKEY_CURRENT_USER, "Software\\Gone");
  ASSERT_EQ(RegEndWriteTransaction(HKEY_CURRENT_USER, FALSE), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(gone, "a", 1), ERROR_KEY_DELETED);
  // Keys made afterwards are never reached through it.
  HKEY later = Create(HKEY_CURRENT_USER, "Software\\Later");
  EXPECT_EQ(SetDword(gone, "a", 1), ERROR_KEY_DELETED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(later, "a", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(gone);
  RegCloseKey(later);
}

// A walk that handed out a value of a transaction that was then rolled
// back still meets the value made after it, at the end.
TEST_F(RegistryStore, AValueMadeAfterARollbackDuringAWalkIsListed) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Undone");
  ASSERT_EQ(SetDword(key, "a", 1), ERROR_SUCCESS);
  auto at = [&](DWORD i) {
    char name[16] = {};
    DWORD size = sizeof name;
    const LONG rc = RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    return rc == ERROR_SUCCESS ? std::string(name) : "<" + std::to_string(rc) + ">";
  };
  ASSERT_EQ(RegBeginWriteTransaction(HKEY_CURRENT_USER), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "b", 1), ERROR_SUCCESS);
  EXPECT_EQ(at(0), "a");
  EXPECT_EQ(at(1), "b");
  ASSERT_EQ(RegEndWriteTransaction(HKEY_CURRENT_USER, FALSE), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "c", 1), ERROR_SUCCESS);
  EXPECT_EQ(at(2), "c");
  EXPECT_EQ(at(3), "<259>");
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"a", "c"}));
  RegCloseKey(key);
}

// The index a walk answered last, asked again after a rollback took its
// value away, goes on with what comes after: neither that value nor the one
// before it is handed out again.
TEST_F(RegistryStore, AnIndexAskedAgainAfterARollbackTookItsValueGoesOn) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Again");
  ASSERT_EQ(SetDword(key, "a", 1), ERROR_SUCCESS);
  auto at = [&](DWORD i) {
    char name[16] = {};
    DWORD size = sizeof name;
    const LONG rc = RegEnumValue(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    return rc == ERROR_SUCCESS ? std::string(name) : "<" + std::to_string(rc) + ">";
  };
  ASSERT_EQ(RegBeginWriteTransaction(HKEY_CURRENT_USER), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "b", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "b2", 1), ERROR_SUCCESS);
  EXPECT_EQ(at(0), "a");
  EXPECT_EQ(at(1), "b");
  ASSERT_EQ(RegEndWriteTransaction(HKEY_CURRENT_USER, FALSE), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "c", 1), ERROR_SUCCESS);
  EXPECT_EQ(at(1), "c");
  EXPECT_EQ(at(1), "c");  // asked again: the same value
  EXPECT_EQ(at(2), "<259>");
  RegCloseKey(key);
}

// The same across processes: what another process makes after the rollback
// (here the registry tool, each run a process of its own) never takes the
// ids of the keys and values the transaction made, so the dead handle
// reaches none of it and the walk goes on to its value.
TEST_F(RegistryStore, IdsOfARolledBackTransactionAreNotMadeAgainByAnotherProcess) {
  HKEY walked = Create(HKEY_CURRENT_USER, "Software\\Walked");
  ASSERT_EQ(SetDword(walked, "a", 1), ERROR_SUCCESS);
  auto at = [&](DWORD i) {
    char name[16] = {};
    DWORD size = sizeof name;
    const LONG rc = RegEnumValue(walked, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    return rc == ERROR_SUCCESS ? std::string(name) : "<" + std::to_string(rc) + ">";
  };
  ASSERT_EQ(RegBeginWriteTransaction(HKEY_CURRENT_USER), ERROR_SUCCESS);
  HKEY doomed = Create(HKEY_CURRENT_USER, "Software\\Doomed");
  ASSERT_EQ(SetDword(walked, "b", 1), ERROR_SUCCESS);
  EXPECT_EQ(at(0), "a");
  EXPECT_EQ(at(1), "b");
  ASSERT_EQ(RegEndWriteTransaction(HKEY_CURRENT_USER, FALSE), ERROR_SUCCESS);

  const auto tool = [](const char* key, const char* value) {
    return test_support::RunProgram({HARBIX_REG_PATH, "add", key, "/v", value, "/d", "x", "/f"});
  };
  ASSERT_EQ(tool("HKCU\\Software\\Walked", "c"), 0);
  ASSERT_EQ(tool("HKCU\\Software\\Other", "v"), 0);

  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyEx(doomed, "sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(SetString(doomed, "marker", "x"), ERROR_KEY_DELETED);
  HKEY other = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Other", 0, KEY_READ, &other), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(other), std::vector<std::string>{"v"});
  EXPECT_TRUE(SubKeys(other).empty());
  EXPECT_EQ(at(2), "c");
  EXPECT_EQ(at(3), "<259>");
  EXPECT_EQ(ValueNames(walked), (std::vector<std::string>{"a", "c"}));
  for (HKEY k : {walked, doomed, other}) RegCloseKey(k);
  if (sub) RegCloseKey(sub);
}

// The process of rollbackholder/rollback_holder.cpp, run in MODE and
// driven step by step: each step prints a line, and waits for the word to
// go on.
class Holder {
 public:
  Holder(const std::string& mode, int killAtSync) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(ends[1], 0);
      dup2(ends[1], 1);
      if (killAtSync) setenv("HARBIX_TEST_KILL_AT_SYNC", std::to_string(killAtSync).c_str(), 1);
      std::string program = ROLLBACK_HOLDER_PATH;
      std::string m = mode;
      char* argv[] = {program.data(), m.data(), nullptr};
      execv(program.c_str(), argv);
      _exit(127);
    }
    close(ends[1]);
    fd_ = ends[0];
  }
  ~Holder() {
    if (fd_ >= 0) close(fd_);
    Wait();
  }
  // The next line it printed, "" once it has ended.
  std::string Line() {
    std::string line;
    char c;
    while (fd_ >= 0 && read(fd_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void Go() {
    if (fd_ >= 0) send(fd_, "go\n", 3, MSG_NOSIGNAL);
  }
  // How it ended: its exit status, or 100 plus the signal that ended it.
  int Wait() {
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
      ended_ = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }
    return ended_;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int ended_ = -1;
};

// A small file system of its own (tmpfs) that a test can fill.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : path_(path) {
    fs::create_directories(path_);
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0700") == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  // Takes every free byte with a file of its own: true once a write was
  // refused with ENOSPC.
  bool Fill() {
    const int fd = open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string chunk(65536, 'f');
    bool full = false;
    for (std::size_t size : {chunk.size(), std::size_t{4096}, std::size_t{1}}) {
      ssize_t n;
      while ((n = write(fd, chunk.data(), size)) > 0) {
      }
      full = n < 0 && errno == ENOSPC;
    }
    close(fd);
    return full;
  }
  void Free() { unlink((path_ + "/filler").c_str()); }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A full disk at the end of a write transaction that made a key and a
// value: the rollback cannot put the id sequences forward (its own commit
// is refused too), so another process (the registry tool) gives the
// rolled-back key's id to its key and the value's id to its value. The
// handle on the rolled-back key stays dead all the same, nothing lands in
// the other process's key, and a walk in a later transaction meets the
// other process's value. Ending with a rollback, with a commit the disk
// refuses, with an inner rollback under an outer commit, and after a call
// inside the transaction met the full disk (SQLite then ends the whole
// transaction itself: every later call in it fails, none is committed on
// its own, and the commit asked for fails); and a kill at the rollback's
// own commit (the disk has room), after which the store is whole.
TEST_F(RegistryStore, AFullDiskAtARollbackLeavesItsHandlesDeadAndItsWalksWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system to fill (CI runs as root)";
  SmallDisk disk(dir_ + "/disk");
  ASSERT_TRUE(disk.Mounted()) << "cannot mount a tmpfs: " << std::strerror(errno);
  struct Case {
    const char* mode;
    bool fill;       // the disk is full when the transaction ends
    int killAtSync;  // the process is killed at this sync of the end (0: never)
    std::string ended;
  };
  const Case cases[] = {
      {"rollback", true, 0, "ended 0"},       {"commit", true, 0, "ended 112"}, {"nested", true, 0, "ended 0 6704"},
      {"lost", true, 0, "ended 112 112 112"}, {"rollback", false, 1, ""},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.fill ? ", disk full" : "") +
                 (c.killAtSync ? ", killed at sync " + std::to_string(c.killAtSync) : ""));
    const std::string folder = dir_ + "/disk/store" + std::to_string(++run);
    const std::string file = folder + "/HKEY_CURRENT_USER.db";
    env_.Set("HARBIX_REGISTRY_DIR", folder);
    const auto tool = [](const char* key, const char* value) {
      return test_support::RunProgram({HARBIX_REG_PATH, "add", key, "/v", value, "/d", "x", "/f"});
    };
    {
      Holder a(c.mode, c.killAtSync);
      ASSERT_EQ(a.Line(), "ready");
      const std::string keysBefore = Peek(file, "SELECT seq FROM sqlite_sequence WHERE name='keys'");
      a.Go();
      ASSERT_EQ(a.Line(), "made a b");
      if (c.fill) {
        ASSERT_TRUE(disk.Fill());
      }
      a.Go();
      EXPECT_EQ(a.Line(), c.ended);
      disk.Free();
      ASSERT_EQ(tool("HKCU\\Software\\Other", "v"), 0);
      ASSERT_EQ(tool("HKCU\\Software\\Walked", "c"), 0);
      if (c.fill) {
        // What the test is about: the other process took the rolled-back
        // key's id.
        EXPECT_EQ(Peek(file, "SELECT id FROM keys WHERE name='Other'"), std::to_string(std::stol(keysBefore) + 1));
      }
      if (c.killAtSync) {
        EXPECT_EQ(a.Wait(), 100 + SIGKILL);
      } else {
        a.Go();
        EXPECT_EQ(a.Line(), "after 1018 1018 c <259> 0");
        EXPECT_EQ(a.Wait(), 0);
      }
    }
    EXPECT_EQ(Peek(file, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(Peek(file, "SELECT count(*) FROM keys WHERE name IN ('Doomed', 'sub')"), "0");
    EXPECT_EQ(Peek(file, "SELECT count(*) FROM vals WHERE name IN ('marker', 'after')"), "0");
    EXPECT_EQ(Peek(file, "SELECT group_concat(name) FROM vals WHERE key=(SELECT id FROM keys WHERE name='Other')"),
              "v");
    EXPECT_EQ(Peek(file,
                   "SELECT group_concat(name) FROM (SELECT name FROM vals WHERE key="
                   "(SELECT id FROM keys WHERE name='Walked') ORDER BY id)"),
              "a,c");
    fs::remove_all(folder);
  }
}

TEST_F(RegistryStore, TwoProcessesSeeEachOthersWritesAtOnce) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    char c;
    HKEY k = nullptr;
    int rc = 0;
    // The inherited handle works in the child through its own connection.
    if (SetString(key, "FromChild", "child") != ERROR_SUCCESS) rc = 1;
    if (write(toParent[1], "w", 1) != 1 || read(toChild[0], &c, 1) != 1) rc = 2;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &k) != ERROR_SUCCESS) rc = 3;
    if (GetString(k, "FromParent") != "parent") rc = 4;
    if (write(toParent[1], "d", 1) != 1) rc = 5;
    _exit(rc);
  }
  char c;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  EXPECT_EQ(GetString(key, "FromChild"), "child");
  ASSERT_EQ(SetString(key, "FromParent", "parent"), ERROR_SUCCESS);
  ASSERT_EQ(write(toChild[1], "p", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
  RegCloseKey(key);
}

// Runs `reader` in a forked child as a user who may read the store folder
// but not write it: the user 65534 when we are root, else ourselves with the
// write permission taken away. Result 90: no such user could be taken; 91:
// that user cannot enter the folder.
int AsReader(const std::string& dir, const std::function<int()>& reader) {
  const bool root = geteuid() == 0;
  const std::string machineFile = dir + "/HKEY_LOCAL_MACHINE.db";
  if (root) {
    chmod(dir.c_str(), 0755);
  } else {
    chmod(machineFile.c_str(), 0444);
    chmod(dir.c_str(), 0555);
  }
  const int rc = InChild([&] {
    if (root && !BecomeOtherUser()) return 90;
    if (access(dir.c_str(), X_OK) != 0) return 91;
    return reader();
  });
  chmod(dir.c_str(), 0700);
  chmod(machineFile.c_str(), 0644);
  return rc;
}

// Skips the test when AsReader could not run its reader.
#define SKIP_UNLESS_READER_RAN(rc)                                               \
  do {                                                                           \
    if ((rc) == 90) GTEST_SKIP() << "cannot switch to the user 65534 here";      \
    if ((rc) == 91)                                                              \
      GTEST_SKIP() << "the user 65534 cannot enter " << dir_ << ": "             \
                   << (unreachable_.empty() ? "see its parents" : unreachable_); \
  } while (0)

TEST_F(RegistryStore, MachineStoreReadOnlyForOtherUsers) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Machine");
  ASSERT_EQ(SetString(key, "Setting", "machine value"), ERROR_SUCCESS);
  RegCloseKey(key);

  const int rc = AsReader(dir_, [] {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Machine", 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
    if (GetString(k, "Setting") != "machine value") return 2;
    if (SetString(k, "Setting", "x") != ERROR_ACCESS_DENIED) return 3;
    RegCloseKey(k);
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Machine", 0, KEY_ALL_ACCESS, &k) != ERROR_ACCESS_DENIED) return 4;
    // Opened "with create" the existing key comes back for reading only.
    if (RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Machine", &k) != ERROR_SUCCESS) return 5;
    if (SetString(k, "Setting", "x") != ERROR_ACCESS_DENIED) return 6;
    RegCloseKey(k);
    if (RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\New", &k) != ERROR_ACCESS_DENIED) return 7;
    if (SetString(HKEY_LOCAL_MACHINE, "Root", "x") != ERROR_ACCESS_DENIED) return 8;
    if (RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Machine") != ERROR_ACCESS_DENIED) return 9;
    if (RegBeginWriteTransaction(HKEY_LOCAL_MACHINE) != ERROR_ACCESS_DENIED) return 10;
    return 0;
  });
  SKIP_UNLESS_READER_RAN(rc);
  EXPECT_EQ(rc, 0) << "step of the reader that failed";

  // The owner still writes.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Machine", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, "Setting", "changed"), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryStore, MissingMachineStoreReadsEmptyAndRefusesWrites) {
  const int rc = AsReader(dir_, [] {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &k) != ERROR_FILE_NOT_FOUND) return 1;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &k) != ERROR_SUCCESS) return 2;
    char name[16];
    if (RegEnumKey(k, 0, name, sizeof name) != ERROR_NO_MORE_ITEMS) return 3;
    if (RegCreateKey(HKEY_LOCAL_MACHINE, "Software", &k) != ERROR_ACCESS_DENIED) return 4;
    return 0;
  });
  SKIP_UNLESS_READER_RAN(rc);
  EXPECT_EQ(rc, 0) << "step of the reader that failed";
  EXPECT_FALSE(fs::exists(dir_ + "/HKEY_LOCAL_MACHINE.db"));
}

TEST_F(RegistryStore, NamesWithinTheSystemLimits) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Limits");
  // Lengths count as the system counts them: UTF-16 units, a character
  // beyond U+FFFF counting two.
  const std::string euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
  struct Case {
    const char* what;
    std::string name;
    LONG created;
  } keys[] = {
      {"255 characters of 3 bytes", Repeat(euro, 255), ERROR_SUCCESS},
      {"127 characters beyond U+FFFF", Repeat(smile, 127), ERROR_SUCCESS},
      {"256 characters", Repeat("k", 256), ERROR_INVALID_PARAMETER},
      {"128 characters beyond U+FFFF", Repeat(smile, 128), ERROR_INVALID_PARAMETER},
      {"a long part below a new key", "Fresh\\" + Repeat("k", 256), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : keys) {
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKey(key, c.name.c_str(), &sub), c.created) << c.what;
    if (sub) RegCloseKey(sub);
  }
  // Nothing of a refused path was made; the longest names list whole.
  EXPECT_EQ(SubKeys(key).size(), 0u);  // the helper's 256-byte buffer is too small for them
  std::vector<std::string> names;
  std::vector<char> buf(1024);
  for (DWORD i = 0; RegEnumKey(key, i, buf.data(), static_cast<DWORD>(buf.size())) == ERROR_SUCCESS; ++i)
    names.emplace_back(buf.data());
  EXPECT_EQ(names, (std::vector<std::string>{Repeat(euro, 255), Repeat(smile, 127)}));

  struct Case values[] = {
      {"16,383 characters of 3 bytes", Repeat(euro, 16383), ERROR_SUCCESS},
      {"16,384 characters", Repeat("v", 16384), ERROR_INVALID_PARAMETER},
      {"8,192 characters beyond U+FFFF", Repeat(smile, 8192), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : values) EXPECT_EQ(SetDword(key, c.name.c_str(), 1), c.created) << c.what;
  buf.assign(16383 * 3 + 1, 0);
  DWORD size = static_cast<DWORD>(buf.size());
  ASSERT_EQ(RegEnumValue(key, 0, buf.data(), &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::string(buf.data(), size), Repeat(euro, 16383));
  size = static_cast<DWORD>(buf.size());
  EXPECT_EQ(RegEnumValue(key, 1, buf.data(), &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

// A process that opens the store while another holds a write transaction
// reads at once what was committed before; the writer's changes show once
// it commits.
TEST_F(RegistryStore, ReadersDoNotWaitForAWriter) {
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY key = Create(root, "Software\\Busy");
    ASSERT_EQ(SetString(key, "Setting", "before"), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  int toWriter[2], fromWriter[2];
  ASSERT_EQ(pipe(toWriter), 0);
  ASSERT_EQ(pipe(fromWriter), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    int rc = 0;
    HKEY k = nullptr;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      if (RegOpenKeyEx(root, "Software\\Busy", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) rc = 1;
      if (RegBeginWriteTransaction(k) != ERROR_SUCCESS) rc = 2;
      if (SetString(k, "Setting", "during") != ERROR_SUCCESS) rc = 3;
    }
    char c;
    if (write(fromWriter[1], "w", 1) != 1 || read(toWriter[0], &c, 1) != 1) rc = 4;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      if (RegOpenKeyEx(root, "Software\\Busy", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) rc = 5;
      if (RegEndWriteTransaction(k, TRUE) != ERROR_SUCCESS) rc = 6;
    }
    _exit(rc);
  }
  char c;
  ASSERT_EQ(read(fromWriter[0], &c, 1), 1);

  // A fresh process opens both stores and reads while the writer holds them.
  const auto readsBefore = [] {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      HKEY k = nullptr;
      const LONG rc = RegOpenKeyEx(root, "Software\\Busy", 0, KEY_READ, &k);
      if (rc != ERROR_SUCCESS) return 10 + static_cast<int>(rc % 100);
      if (GetString(k, "Setting") != "before") return 2;
      RegCloseKey(k);
      if (root == HKEY_CURRENT_USER && geteuid() == 0) {
        // The machine store, once more as a user who may only read it.
        const int other = InChild([] {
          if (!BecomeOtherUser()) return 0;  // checked by the read-only tests
          HKEY m = nullptr;
          if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Busy", 0, KEY_READ, &m) != ERROR_SUCCESS) return 1;
          return GetString(m, "Setting") == "before" ? 0 : 2;
        });
        if (other != 0) return 30 + other;
      }
    }
    return 0;
  };
  chmod(dir_.c_str(), 0755);
  EXPECT_EQ(InChild(readsBefore), 0) << "10+: open failed with that code, 2: wrong value, 3x: as the user 65534";
  EXPECT_EQ(readsBefore(), 0) << "in this process";

  ASSERT_EQ(write(toWriter[1], "c", 1), 1);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step of the writer that failed";
  for (int fd : {toWriter[0], toWriter[1], fromWriter[0], fromWriter[1]}) close(fd);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Busy", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, "Setting"), "during");
  RegCloseKey(key);
}

// The journal's files of a machine store are readable by every user, as the
// store is; without them a reader who may not make them reads the file as
// it stands.
TEST_F(RegistryStore, ReadOnlyUserReadsTheJournalledStore) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Journal");
  ASSERT_EQ(SetString(key, "Setting", "kept"), ERROR_SUCCESS);
  RegCloseKey(key);
  for (const char* suffix : {"-wal", "-shm"}) {
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/HKEY_LOCAL_MACHINE.db" + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 0777, 0644u) << suffix;
  }

  // A store that another process wrote and left, and whose journal files
  // are gone (cleaned up by some other program).
  const std::string other = dir_ + "/left";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  chmod(dir_.c_str(), 0755);
  ASSERT_EQ(InChild([&] {
              setenv("HARBIX_REGISTRY_DIR", other.c_str(), 1);
              HKEY k = nullptr;
              if (RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Left", &k) != ERROR_SUCCESS) return 1;
              return SetString(k, "Setting", "left behind") == ERROR_SUCCESS ? 0 : 2;
            }),
            0);
  EXPECT_EQ(Peek(other + "/HKEY_LOCAL_MACHINE.db", "PRAGMA journal_mode"), "wal");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((other + "/HKEY_LOCAL_MACHINE.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  for (const char* suffix : {"-wal", "-shm"}) unlink((other + "/HKEY_LOCAL_MACHINE.db" + suffix).c_str());

  const int rc = AsReader(other, [&] {
    setenv("HARBIX_REGISTRY_DIR", other.c_str(), 1);
    for (int round = 0; round < 2; ++round) {
      HKEY k = nullptr;
      if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Left", 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
      if (GetString(k, "Setting") != "left behind") return 2;
      if (SetString(k, "Setting", "x") != ERROR_ACCESS_DENIED) return 3;
      RegCloseKey(k);
    }
    return 0;
  });
  SKIP_UNLESS_READER_RAN(rc);
  EXPECT_EQ(rc, 0) << "step of the reader that failed";
}

// What SQLite does on the store files of a process while it counts: the
// connections opened on them, and their statements' steps of SQLite's
// virtual machine and sorts. Watching starts in a forked process
// (WatchStores) and covers every connection opened from then on.
struct StoreWork {
  long opens = 0;
  long steps = 0;
  long sorts = 0;
};
StoreWork g_work;
bool g_counting = false;

int CountStatement(unsigned what, void*, void* statement, void*) {
  if (what == SQLITE_TRACE_PROFILE && g_counting) {
    auto* st = static_cast<sqlite3_stmt*>(statement);
    g_work.steps += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
    g_work.sorts += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_SORT, 1);
  }
  return 0;
}

int WatchConnection(sqlite3* db, const char**, const void*) {
  const char* file = sqlite3_db_filename(db, "main");
  if (file == nullptr || std::strstr(file, "/HKEY_") == nullptr) return SQLITE_OK;
  if (g_counting) ++g_work.opens;
  sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, CountStatement, nullptr);
  return SQLITE_OK;
}

void WatchStores() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(WatchConnection)); }

// Lists the values of `path` in the machine store, counting the work: a
// line "<listed> <opens> <steps> <sorts>".
std::string CountedListing(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<not opened>\n";
  g_work = StoreWork{};
  g_counting = true;
  long listed = 0;
  char name[64];
  DWORD size = sizeof name;
  LONG rc;
  while ((rc = RegEnumValue(key, static_cast<DWORD>(listed), name, &size, nullptr, nullptr, nullptr, nullptr)) ==
         ERROR_SUCCESS) {
    ++listed;
    size = sizeof name;
  }
  g_counting = false;
  RegCloseKey(key);
  if (rc != ERROR_NO_MORE_ITEMS) return "<error " + std::to_string(rc) + ">\n";
  return std::to_string(listed) + " " + std::to_string(g_work.opens) + " " + std::to_string(g_work.steps) + " " +
         std::to_string(g_work.sorts) + "\n";
}

// A machine store as an older version left it, without the index of values
// by key: a key of `narrow` values and one of four times as many, their
// rows mixed.
void WriteOlderMachineStore(const std::string& dir, int narrow) {
  sqlite3* db = OpenStore(dir + "/HKEY_LOCAL_MACHINE.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_NE(db, nullptr);
  std::string sql =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
      " name TEXT NOT NULL COLLATE REGNAME, UNIQUE(parent, name));"
      "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
      " name TEXT NOT NULL COLLATE REGNAME, type INTEGER NOT NULL, data BLOB NOT NULL,"
      " secret INTEGER NOT NULL DEFAULT 0, UNIQUE(key, name));"
      "CREATE TABLE secret_names(path TEXT NOT NULL COLLATE REGNAME,"
      " pattern TEXT NOT NULL COLLATE REGNAME, UNIQUE(path, pattern));"
      "INSERT INTO keys(id, parent, name) VALUES(1, 0, ''), (2, 1, 'Software'), (3, 2, 'Narrow'), (4, 2, 'Wide');"
      "BEGIN;";
  for (int i = 0; i < 4 * narrow; ++i) {
    const std::string n = std::to_string(i);
    sql += "INSERT INTO vals(key, name, type, data) VALUES(4, 'w" + n + "', 3, x'01');";
    if (i % 4 == 0) sql += "INSERT INTO vals(key, name, type, data) VALUES(3, 'n" + n + "', 3, x'01');";
  }
  sql += "COMMIT;";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A key's listing costs the same per value in an older store that its
// reader cannot bring to the current layout, whoever reads it (a user who
// may only read it, with or without the journal's -shm file beside it; its
// owner while another process writes) and as in the current layout, which
// its owner brings it to at last: no sort, as many steps per value for a
// key four times as large, and no new connection on the store during the
// listing.
TEST_F(RegistryStore, ListingCostsTheSamePerValueInAnOlderStoreItsReaderCannotUpgrade) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the store as another user (CI runs as root)";
  constexpr int kNarrow = 100;
  const std::string old = dir_ + "/older";
  ASSERT_EQ(mkdir(old.c_str(), 0755), 0);
  chmod(dir_.c_str(), 0755);
  WriteOlderMachineStore(old, kNarrow);
  const std::string file = old + "/HKEY_LOCAL_MACHINE.db";
  const std::string hasIndex = "SELECT count(*) FROM sqlite_master WHERE name='vals_by_key'";

  enum class Reader { kOtherUserWithoutShm, kOtherUserWithShm, kOwnerWhileAnotherWrites, kOwnerAlone };
  for (Reader reader : {Reader::kOtherUserWithoutShm, Reader::kOtherUserWithShm, Reader::kOwnerWhileAnotherWrites,
                        Reader::kOwnerAlone}) {
    SCOPED_TRACE(static_cast<int>(reader));
    // Nothing holds the store (its journal is empty): the files a reader
    // of the last case left go.
    for (const char* suffix : {"-wal", "-shm"}) unlink((file + suffix).c_str());
    // Another program holds the store open (its -shm file is there), or
    // writes it.
    sqlite3* holder = nullptr;
    if (reader == Reader::kOtherUserWithShm || reader == Reader::kOwnerWhileAnotherWrites) {
      holder = OpenStore(file, SQLITE_OPEN_READWRITE);
      ASSERT_NE(holder, nullptr);
      const char* sql = reader == Reader::kOwnerWhileAnotherWrites ? "BEGIN IMMEDIATE" : "SELECT count(*) FROM keys";
      ASSERT_EQ(sqlite3_exec(holder, sql, nullptr, nullptr, nullptr), SQLITE_OK);
      ASSERT_TRUE(fs::exists(file + "-shm"));
    }
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const auto lists = [&] {
      setenv("HARBIX_REGISTRY_DIR", old.c_str(), 1);
      WatchStores();
      const std::string lines = CountedListing("Software\\Narrow") + CountedListing("Software\\Wide");
      return write(report[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size()) ? 0 : 1;
    };
    const bool owner = reader == Reader::kOwnerWhileAnotherWrites || reader == Reader::kOwnerAlone;
    const int rc = owner ? InChild(lists) : AsReader(old, lists);
    close(report[1]);
    char buf[256] = {};
    const ssize_t got = read(report[0], buf, sizeof buf - 1);
    close(report[0]);
    if (holder) {
      sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(holder);
    }
    SKIP_UNLESS_READER_RAN(rc);
    ASSERT_EQ(rc, 0);
    ASSERT_GT(got, 0);
    long listed[2] = {}, opens[2] = {}, steps[2] = {}, sorts[2] = {};
    ASSERT_EQ(std::sscanf(buf, "%ld %ld %ld %ld\n%ld %ld %ld %ld", &listed[0], &opens[0], &steps[0], &sorts[0],
                          &listed[1], &opens[1], &steps[1], &sorts[1]),
              8)
        << buf;
    EXPECT_EQ(listed[0], kNarrow);
    EXPECT_EQ(listed[1], 4 * kNarrow);
    EXPECT_EQ(opens[0] + opens[1], 0) << "connections opened on the store while listing";
    EXPECT_EQ(sorts[0] + sorts[1], 0) << "sorts while listing";
    // Steps per value of the large key over those of the small one.
    EXPECT_LT(static_cast<double>(steps[1]) / (4 * steps[0]), 1.5) << buf;
    EXPECT_EQ(Peek(file, hasIndex.c_str()), reader == Reader::kOwnerAlone ? "1" : "0")
        << "the store was upgraded, or not: the case tested another layout";
  }
}

// A reader who may not make the -shm file keeps its snapshot of the store
// file while nobody writes; a writer that came and went, and one at work
// (who made the -shm file), show what they committed at its next call.
TEST_F(RegistryStore, ReadOnlyReaderSeesWhatLaterWritersCommit) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the store as another user (CI runs as root)";
  const std::string other = dir_ + "/left";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  chmod(dir_.c_str(), 0755);
  const std::string file = other + "/HKEY_LOCAL_MACHINE.db";
  const auto set = [&](const char* name, bool flush) {
    setenv("HARBIX_REGISTRY_DIR", other.c_str(), 1);
    HKEY k = nullptr;
    if (RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Left", &k) != ERROR_SUCCESS) return 1;
    if (SetString(k, name, "set") != ERROR_SUCCESS) return 2;
    return flush && RegFlushKey(k) != ERROR_SUCCESS ? 3 : 0;
  };
  ASSERT_EQ(InChild([&] { return set("First", true); }), 0);
  for (const char* suffix : {"-wal", "-shm"}) unlink((file + suffix).c_str());

  // Two writers, each in a process of its own, told when to write.
  int go[2][2], done[2][2];
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(pipe(go[i]) == 0 && pipe(done[i]) == 0);
  pid_t writers[2];
  for (int i = 0; i < 2; ++i) {
    writers[i] = fork();
    if (writers[i] == 0) {
      char c;
      if (read(go[i][0], &c, 1) != 1) _exit(10);
      int rc = set(i == 0 ? "AfterTheFirst" : "DuringTheSecond", i == 0);
      // The first leaves no -shm file behind, as when it has been cleaned
      // up after every writer closed.
      if (i == 0) unlink((file + "-shm").c_str());
      if (write(done[i][1], "d", 1) != 1) rc = 11;
      if (i == 1 && read(go[i][0], &c, 1) != 1) rc = 12;  // still at work until told
      _exit(rc);
    }
  }
  const auto step = [&](int i) {
    char c;
    return write(go[i][1], "g", 1) == 1 && read(done[i][0], &c, 1) == 1;
  };
  const int rc = AsReader(other, [&] {
    setenv("HARBIX_REGISTRY_DIR", other.c_str(), 1);
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Left", 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
    if (ValueNames(k) != std::vector<std::string>{"First"}) return 2;
    if (!step(0)) return 3;
    if (ValueNames(k) != std::vector<std::string>{"First", "AfterTheFirst"}) return 4;
    if (!step(1)) return 5;
    if (ValueNames(k) != std::vector<std::string>{"First", "AfterTheFirst", "DuringTheSecond"}) return 6;
    RegCloseKey(k);
    return 0;
  });
  for (int i = 0; i < 2; ++i) {
    // Enough to end each writer, wherever the reader left it.
    if (write(go[i][1], "ee", 2) != 2) ADD_FAILURE() << "writer " << i << " gone";
    int status = 0;
    waitpid(writers[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << i << ": " << status;
    for (int fd : {go[i][0], go[i][1], done[i][0], done[i][1]}) close(fd);
  }
  SKIP_UNLESS_READER_RAN(rc);
  EXPECT_EQ(rc, 0) << "step of the reader that failed";
}

// A user who may only read the machine store (and so not write its -shm
// file) lists it over and over while its owner writes: writers in
// processes of their own, each committing as fast as SQLite lets it (not
// waiting for the disk). Now and then the reader reads the header of the
// journal's index while a commit changes it, and SQLite answers "try
// again" (once the writer is done, it reads what was committed). A thread
// of the reader's process holds SQLite's file-system lock now and then, as
// its other connections do when they open or close a file: the reader's
// read of that header (which passes through that lock) then lasts long
// enough to meet a commit often, which shows that answer within seconds.
// No listing may fail for it.
TEST_F(RegistryStore, ReaderWhoMayNotWriteTheJournalIsNeverRefusedWhileTheOwnerWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the store as another user (CI runs as root)";
  constexpr int kWriters = 2;
  constexpr auto kListing = std::chrono::seconds(3);
  // Every process of the test opens the store itself: a process forked
  // from one that has it open would use that one's -shm file, open for
  // writing.
  const std::vector<std::string> names = {"One", "Two", "Three", "Counter"};
  ASSERT_EQ(InChild([&] {
              HKEY k = nullptr;
              if (RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Listed", &k) != ERROR_SUCCESS) return 1;
              for (const std::string& name : names)
                if (SetString(k, name.c_str(), name) != ERROR_SUCCESS) return 2;
              return 0;
            }),
            0);
  const std::string file = dir_ + "/HKEY_LOCAL_MACHINE.db";

  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  std::vector<pid_t> writers;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(stop[1]);
      fcntl(stop[0], F_SETFL, O_NONBLOCK);
      sqlite3* db = OpenStore(file, SQLITE_OPEN_READWRITE);
      if (!db) _exit(1);
      sqlite3_busy_timeout(db, 15000);
      int persist = 1;
      sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
      sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
      sqlite3_stmt* update = nullptr;
      if (sqlite3_prepare_v2(db, "UPDATE vals SET data=?1 WHERE name='Counter'", -1, &update, nullptr) != SQLITE_OK)
        _exit(2);
      char c;
      for (long n = 0; read(stop[0], &c, 1) < 0 && errno == EAGAIN; ++n) {
        sqlite3_bind_int64(update, 1, n);
        if (sqlite3_step(update) != SQLITE_DONE) _exit(3);
        sqlite3_reset(update);
      }
      _exit(0);
    }
    if (pid > 0) writers.push_back(pid);
  }
  close(stop[0]);

  const int rc = AsReader(dir_, [&] {
    std::atomic<bool> done{false};
    std::thread other([&] {
      sqlite3_mutex* lock = sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_VFS1);
      while (!done) {
        sqlite3_mutex_enter(lock);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        sqlite3_mutex_leave(lock);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    int result = 0;
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Listed", 0, KEY_READ, &k) != ERROR_SUCCESS) result = 1;
    long listings = 0;
    for (const auto end = std::chrono::steady_clock::now() + kListing;
         result == 0 && std::chrono::steady_clock::now() < end; ++listings) {
      std::vector<std::string> listed;
      char name[64];
      DWORD size = sizeof name;
      LONG got;
      while ((got = RegEnumValue(k, static_cast<DWORD>(listed.size()), name, &size, nullptr, nullptr, nullptr,
                                 nullptr)) == ERROR_SUCCESS) {
        listed.emplace_back(name, size);
        size = sizeof name;
      }
      if (got != ERROR_NO_MORE_ITEMS || listed != names) {
        std::fprintf(stderr, "listing %ld ended with %ld after %zu values\n", listings, static_cast<long>(got),
                     listed.size());
        result = 2;
      }
    }
    done = true;
    other.join();
    return result;
  });
  close(stop[1]);
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid << ": " << status;
  }
  EXPECT_EQ(writers.size(), static_cast<std::size_t>(kWriters));
  SKIP_UNLESS_READER_RAN(rc);
  EXPECT_EQ(rc, 0) << "1: the key did not open, 2: a listing failed";
}

// Marks for the secret-value tests, one key each (the marks hold for the
// whole process).
const bool g_secretMarks = [] {
  return RegMarkSecretValues(HKEY_LOCAL_MACHINE, "Software\\Secrets", "*Pwd") == ERROR_SUCCESS &&
         RegMarkSecretValues(HKEY_LOCAL_MACHINE, "\\Software\\Other\\", "Db.*.Pwd") == ERROR_SUCCESS;
}();

TEST_F(RegistryStore, SecretValuesLiveInTheOwnersFileOnly) {
  ASSERT_TRUE(g_secretMarks);
  EXPECT_EQ(RegMarkSecretValues(HKEY_CURRENT_USER, "Software", "*"), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegMarkSecretValues(HKEY_LOCAL_MACHINE, "Software", ""), ERROR_INVALID_PARAMETER);

  HKEY key = Create(HKEY_LOCAL_MACHINE, "software\\SECRETS");
  ASSERT_EQ(SetString(key, "User", "svc"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "DatabasePWD", "first-Z7q"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "Port", "5432"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "DatabasePwd", "second-Z7q"), ERROR_SUCCESS);  // same value, rewritten
  HKEY other = Create(HKEY_LOCAL_MACHINE, "Software\\Other");
  ASSERT_EQ(SetString(other, "Db.main.Pwd", "third-Z7q"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(other, "Db.main.User", "clear"), ERROR_SUCCESS);

  // The owner reads them as any value; they list in their place.
  EXPECT_EQ(GetString(key, "DatabasePwd"), "second-Z7q");
  EXPECT_EQ(GetString(other, "DB.MAIN.PWD"), "third-Z7q");
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"User", "DatabasePWD", "Port"}));
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueEx(key, "DatabasePwd", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 11u);

  // The data is only in the secrets file, which is the owner's alone.
  const std::string store = dir_ + "/HKEY_LOCAL_MACHINE.db", secrets = dir_ + "/HKEY_LOCAL_MACHINE.secrets.db";
  struct stat st;
  ASSERT_EQ(stat(secrets.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  const std::string clear = FileBytes(store) + FileBytes(store + "-wal");
  const std::string hidden = FileBytes(secrets) + FileBytes(secrets + "-wal");
  for (const char* secret : {"first-Z7q", "second-Z7q", "third-Z7q"}) {
    EXPECT_EQ(clear.find(secret), std::string::npos) << secret;
    EXPECT_NE(hidden.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(clear.find("5432"), std::string::npos);
  EXPECT_NE(clear.find("clear"), std::string::npos);

  // Deleting a secret value, or its key, deletes its data.
  EXPECT_EQ(Peek(secrets, "SELECT count(*) FROM secrets"), "2");
  ASSERT_EQ(RegDeleteValue(other, "Db.main.Pwd"), ERROR_SUCCESS);
  EXPECT_EQ(Peek(secrets, "SELECT count(*) FROM secrets"), "1");
  RegCloseKey(other);
  ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Secrets"), ERROR_SUCCESS);
  EXPECT_EQ(Peek(secrets, "SELECT count(*) FROM secrets"), "0");
  EXPECT_EQ(RegQueryValueEx(key, "DatabasePwd", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(key);

  // The user's own store has no secrets file: it is private already.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Secrets"));
  EXPECT_FALSE(fs::exists(dir_ + "/HKEY_CURRENT_USER.secrets.db"));
}

TEST_F(RegistryStore, RenameNeverMovesASecretOutOfItsMark) {
  ASSERT_TRUE(g_secretMarks);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Secrets");
  ASSERT_EQ(SetString(key, "DatabasePwd", "hidden-Q4"), ERROR_SUCCESS);
  HKEY plain = Create(HKEY_LOCAL_MACHINE, "Software\\Plain");
  ASSERT_EQ(SetString(plain, "ServicePwd", "clear-Q4"), ERROR_SUCCESS);

  // Away from its mark the secret would be a secret nothing asks for; under
  // a mark the plain value would be a secret in the clear: both stay.
  EXPECT_EQ(RegRenameKey(HKEY_LOCAL_MACHINE, "Software\\Secrets", "Elsewhere"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetString(key, "DatabasePwd"), "hidden-Q4");
  RegCloseKey(key);
  ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Secrets"), ERROR_SUCCESS);
  EXPECT_EQ(Peek(dir_ + "/HKEY_LOCAL_MACHINE.secrets.db", "SELECT count(*) FROM secrets"), "0");
  EXPECT_EQ(RegRenameKey(HKEY_LOCAL_MACHINE, "Software\\Plain", "Secrets"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetString(plain, "ServicePwd"), "clear-Q4");
  // Where the marks say the same before and after, the rename is done.
  ASSERT_EQ(RegDeleteValue(plain, "ServicePwd"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(plain, "User", "svc"), ERROR_SUCCESS);
  EXPECT_EQ(RegRenameKey(HKEY_LOCAL_MACHINE, "Software\\Plain", "Secrets"), ERROR_SUCCESS);
  RegCloseKey(plain);
}

// Written by root as a machine setting, a secret value is refused to
// another user (5), while the other values of its key still read.
TEST_F(RegistryStore, AnotherUserCannotReadASecretValue) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the store as another user (CI runs as root)";
  ASSERT_TRUE(g_secretMarks);
  HKEY key = Create(HKEY_LOCAL_MACHINE, "Software\\Secrets");
  ASSERT_EQ(SetString(key, "User", "svc"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "DatabasePwd", "hidden"), ERROR_SUCCESS);
  RegCloseKey(key);

  const int rc = AsReader(dir_, [] {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Secrets", 0, KEY_READ, &k) != ERROR_SUCCESS) return 1;
    if (GetString(k, "User") != "svc") return 2;
    char buf[64];
    DWORD size = sizeof buf, type = 0;
    if (RegQueryValueEx(k, "DatabasePwd", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_ACCESS_DENIED)
      return 3;
    size = 0;
    if (RegQueryValueEx(k, "DatabasePwd", nullptr, nullptr, nullptr, &size) != ERROR_ACCESS_DENIED) return 4;
    // It lists by name and type; its data is refused there too.
    DWORD nameSize = sizeof buf;
    if (RegEnumValue(k, 1, buf, &nameSize, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) return 5;
    if (std::string(buf) != "DatabasePwd" || type != REG_SZ) return 6;
    nameSize = sizeof buf;
    size = 0;
    if (RegEnumValue(k, 1, buf, &nameSize, nullptr, nullptr, nullptr, &size) != ERROR_ACCESS_DENIED) return 7;
    // A name buffer too small: the type comes with 234; the size is refused.
    nameSize = 4;
    type = 0;
    if (RegEnumValue(k, 1, buf, &nameSize, nullptr, &type, nullptr, nullptr) != ERROR_MORE_DATA || type != REG_SZ)
      return 9;
    nameSize = 4;
    if (RegEnumValue(k, 1, buf, &nameSize, nullptr, nullptr, nullptr, &size) != ERROR_ACCESS_DENIED) return 10;
    if (SetString(k, "DatabasePwd", "x") != ERROR_ACCESS_DENIED) return 8;
    RegCloseKey(k);
    return 0;
  });
  SKIP_UNLESS_READER_RAN(rc);
  EXPECT_EQ(rc, 0) << "step of the reader that failed";
}

// A value stored in the clear before its mark was known moves into the
// secrets file when the owner next opens the store; every later writer
// follows the marks the store keeps, also without knowing them itself.
TEST_F(RegistryStore, MarksReachValuesAndWritersThatCameBefore) {
  const std::string store = dir_ + "/HKEY_LOCAL_MACHINE.db";
  ASSERT_EQ(InChild([] {
              HKEY k = nullptr;
              if (RegCreateKey(HKEY_LOCAL_MACHINE, "Software\\Before", &k) != ERROR_SUCCESS) return 1;
              return SetString(k, "OldPwd", "stored-in-clear") == ERROR_SUCCESS ? 0 : 2;
            }),
            0);
  EXPECT_EQ(Peek(store, "SELECT secret FROM vals WHERE name='OldPwd'"), "0");

  ASSERT_EQ(RegMarkSecretValues(HKEY_LOCAL_MACHINE, "Software\\Before", "OldPwd"), ERROR_SUCCESS);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Before", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, "OldPwd"), "stored-in-clear");
  RegCloseKey(key);
  EXPECT_EQ(Peek(store, "SELECT secret || '/' || length(data) FROM vals WHERE name='OldPwd'"), "1/0");
  EXPECT_EQ(Peek(dir_ + "/HKEY_LOCAL_MACHINE.secrets.db", "SELECT count(*) FROM secrets"), "1");

  // The mark is kept in the store, for the writers that never heard of it
  // (the administrator's tool: see its tests).
  EXPECT_EQ(Peek(store, "SELECT path || '|' || pattern FROM secret_names WHERE pattern='OldPwd'"),
            "Software\\Before|OldPwd");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
