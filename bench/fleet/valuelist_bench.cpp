// The listing of one key's values (RegEnumValue, index after index, name,
// type and data) in the settings store, beside SQLite alone reading the same
// rows in creation order from the same file in the same run, for each size
// asked: the time, the time per value and the ratio. The time per value of
// the listing should not grow with the key's size.
// usage: valuelist_bench [N ...]   (default 1000 8000)
#include <sqlite3.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return status;
}
