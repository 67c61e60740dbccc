// The listing of one key's values (RegEnumValue, index after index, name,
// type and data) in the settings store, beside SQLite alone reading the same
// rows in creation order from the same file in the same run, for each size
// asked: the time, the time per value and the ratio. The time per value of
// the listing should not grow with the key's size.
// Then the same listing in a machine store as an older version left it
// (without the index of values by key), by a process that cannot bring it
// to the current layout: a user who may only read it (the user 65534 when
// run as root, else the files made read-only), without and with the
// journal's -shm file beside it, and its owner while another process holds
// a write transaction; with the connections opened on the store for the
// handle and its listings.
// usage: valuelist_bench [N ...]   (default 1000 8000)
#include <grp.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int Fail(const std::string& text) {
  std::fprintf(stderr, "valuelist_bench: %s\n", text.c_str());
  return 1;
}

int CompareNoCase(void*, int n1, const void* s1, int n2, const void* s2) {
  const int n = std::min(n1, n2);
  const int c = strncasecmp(static_cast<const char*>(s1), static_cast<const char*>(s2), static_cast<size_t>(n));
  return c != 0 ? c : n1 - n2;
}

// A key of `count` string values, written in one transaction.
bool WriteKey(const std::string& path, int count, HKEY* key) {
  if (RegCreateKey(HKEY_CURRENT_USER, path.c_str(), key) != ERROR_SUCCESS) return false;
  if (RegBeginWriteTransaction(*key) != ERROR_SUCCESS) return false;
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Value%06d", i);
    const std::string data = "data of " + std::string(name) + " for the listing";
    ok = RegSetValueEx(*key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
  }
  return RegEndWriteTransaction(*key, ok ? TRUE : FALSE) == ERROR_SUCCESS && ok && RegFlushKey(*key) == ERROR_SUCCESS;
}

// The store's listing of the key: the time, -1 when it did not list `count`
// values.
double List(HKEY key, int count) {
  char name[64];
  BYTE data[256];
  int listed = 0;
  const auto start = Clock::now();
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
    const LONG rc = RegEnumValue(key, i, name, &nameSize, nullptr, &type, data, &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return -1;
    ++listed;
  }
  const double seconds = Seconds(start);
  return listed == count ? seconds : -1;
}

// SQLite alone: the same rows of the store file, in the same order, by one
// statement on a connection of its own.
double ReadRows(sqlite3* db, const std::string& keyName, int count) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT name, type, data FROM vals WHERE key=(SELECT id FROM keys WHERE name=?1) ORDER BY id",
                         -1, &st, nullptr) != SQLITE_OK)
    return -1;
  sqlite3_bind_text(st, 1, keyName.c_str(), -1, SQLITE_TRANSIENT);
  char name[64];
  BYTE data[256];
  int read = 0;
  const auto start = Clock::now();
  while (sqlite3_step(st) == SQLITE_ROW) {
    const int nameSize = std::min<int>(sqlite3_column_bytes(st, 0), sizeof name - 1);
    std::copy_n(sqlite3_column_text(st, 0), nameSize, name);
    name[nameSize] = '\0';
    (void)sqlite3_column_int64(st, 1);
    const int dataSize = std::min<int>(sqlite3_column_bytes(st, 2), sizeof data);
    std::copy_n(static_cast<const BYTE*>(sqlite3_column_blob(st, 2)), dataSize, data);
    ++read;
  }
  const double seconds = Seconds(start);
  sqlite3_finalize(st);
  return read == count ? seconds : -1;
}

// A machine store as an older version left it, without the index of
// values by key, in `folder`: the key Software\Older of `count` values.
bool WriteOlderStore(const std::string& folder, int count) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((folder + "/HKEY_LOCAL_MACHINE.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_create_collation(db, "REGNAME", SQLITE_UTF8, nullptr, CompareNoCase);
  bool ok = sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
                         " name TEXT NOT NULL COLLATE REGNAME, UNIQUE(parent, name));"
                         "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
                         " name TEXT NOT NULL COLLATE REGNAME, type INTEGER NOT NULL, data BLOB NOT NULL,"
                         " secret INTEGER NOT NULL DEFAULT 0, UNIQUE(key, name));"
                         "CREATE TABLE secret_names(path TEXT NOT NULL COLLATE REGNAME,"
                         " pattern TEXT NOT NULL COLLATE REGNAME, UNIQUE(path, pattern));"
                         "INSERT INTO keys(id, parent, name) VALUES(1, 0, ''), (2, 1, 'Software'), (3, 2, 'Older');"
                         "BEGIN",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO vals(key, name, type, data) VALUES(3, ?1, 1, ?2)", -1, &st, nullptr) ==
                 SQLITE_OK;
  for (int i = 0; i < count && ok; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Value%06d", i);
    const std::string data = "data of " + std::string(name) + " for the listing";
    sqlite3_bind_text(st, 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, data.c_str(), static_cast<int>(data.size() + 1), SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);  // the journal is written back and its files go
  return ok;
}

// The connections opened on the store files (each an opening of the store
// file) from the moment WatchStores is called in a process.
long g_storeConnections = 0;

int CountConnection(sqlite3* db, const char**, const void*) {
  const char* file = sqlite3_db_filename(db, "main");
  if (file != nullptr && std::strstr(file, "/HKEY_") != nullptr) ++g_storeConnections;
  return SQLITE_OK;
}

void WatchStores() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(CountConnection)); }

enum class Reader { kReadOnlyWithoutShm, kReadOnlyWithShm, kOwnerWhileAnotherWrites };

// Lists Software\Older of the store in `folder` in a process of its own as
// `reader` would, and prints the best of a few rounds. Returns 0, or 1
// after saying what went wrong.
int ListOlderStore(const std::string& folder, int count, Reader reader) {
  const std::string file = folder + "/HKEY_LOCAL_MACHINE.db";
  const bool root = geteuid() == 0;
  sqlite3* holder = nullptr;
  if (reader != Reader::kReadOnlyWithoutShm) {
    // Another program holds the store open (its -shm file is there), or
    // writes it.
    if (sqlite3_open_v2(file.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(holder);
      return Fail("the older store could not be held");
    }
    sqlite3_create_collation(holder, "REGNAME", SQLITE_UTF8, nullptr, CompareNoCase);
    const char* sql = reader == Reader::kOwnerWhileAnotherWrites ? "BEGIN IMMEDIATE" : "SELECT count(*) FROM keys";
    if (sqlite3_exec(holder, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(holder);
      return Fail("the older store could not be held");
    }
  }
  if (reader != Reader::kOwnerWhileAnotherWrites && !root) {
    chmod(file.c_str(), 0444);
    chmod(folder.c_str(), 0555);
  }
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (reader != Reader::kOwnerWhileAnotherWrites && root &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
      _exit(Fail("cannot become the user 65534"));
    setenv("HARBIX_REGISTRY_DIR", folder.c_str(), 1);
    WatchStores();
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Older", 0, KEY_READ, &key) != ERROR_SUCCESS)
      _exit(Fail("the older store could not be read"));
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      const double a = List(key, count);
      if (a < 0) _exit(Fail("the listing of the older store went wrong"));
      best = std::min(best, a);
    }
    static const char* const kWho[] = {"a reader without -shm", "a reader with -shm", "its owner while another writes"};
    std::printf(
        "older store, %s: listing of %d values: %.2f ms (%.2f us a value), %ld store openings for the"
        " handle and %d listings\n",
        kWho[static_cast<int>(reader)], count, best * 1e3, best * 1e6 / count, g_storeConnections, kRounds);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(folder.c_str(), 0755);
  chmod(file.c_str(), 0644);
  if (holder) {
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);  // the journal's files go
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 8000};
  for (int n : sizes)
    if (n < 1) return Fail("usage: valuelist_bench [N ...]");

  char pattern[] = "/tmp/harbix-valuelist-bench-XXXXXX";
  if (!mkdtemp(pattern)) return Fail("no temporary folder");
  const std::string work = pattern;
  setenv("HARBIX_REGISTRY_DIR", work.c_str(), 1);
  int status = 0;
  sqlite3* db = nullptr;
  for (int n : sizes) {
    const std::string keyName = "List" + std::to_string(n);
    HKEY key = nullptr;
    if (!WriteKey("Software\\Bench\\" + keyName, n, &key)) {
      status = Fail("the values could not be written");
      break;
    }
    if (!db) {
      if (sqlite3_open_v2((work + "/HKEY_CURRENT_USER.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return Fail("the store file could not be opened");
      sqlite3_create_collation(db, "REGNAME", SQLITE_UTF8, nullptr, CompareNoCase);
    }
    // The best of a few rounds of each, taken in turn.
    double ours = 1e9, floor = 1e9;
    for (int round = 0; round < kRounds && status == 0; ++round) {
      const double a = List(key, n);
      const double b = ReadRows(db, keyName, n);
      if (a < 0 || b < 0) status = Fail(a < 0 ? "the listing went wrong" : "SQLite's read went wrong");
      ours = std::min(ours, a);
      floor = std::min(floor, b);
    }
    RegCloseKey(key);
    if (status != 0) break;
    std::printf("listing of %d values: %.2f ms (%.2f us a value), sqlite3 read %.2f ms (%.2f us a value), ratio %.1f\n",
                n, ours * 1e3, ours * 1e6 / n, floor * 1e3, floor * 1e6 / n, floor > 0 ? ours / floor : 0.0);
  }
  if (db) sqlite3_close(db);
  // The older stores, read by a process that cannot upgrade them.
  chmod(work.c_str(), 0755);
  for (int n : sizes) {
    if (status != 0) break;
    const std::string folder = work + "/older-" + std::to_string(n);
    if (mkdir(folder.c_str(), 0755) != 0 || chmod(folder.c_str(), 0755) != 0 || !WriteOlderStore(folder, n)) {
      status = Fail("the older store could not be written");
      break;
    }
    for (Reader reader : {Reader::kReadOnlyWithoutShm, Reader::kReadOnlyWithShm, Reader::kOwnerWhileAnotherWrites})
      if (status == 0) status = ListOlderStore(folder, n, reader);
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return status;
}
