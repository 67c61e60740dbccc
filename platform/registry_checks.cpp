// The checks of a store's structure: what tells a damaged store file from a
// whole one before a read trusts it or a write changes it.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_store.h"

using namespace regstore;

namespace {

// SQLite's page cache, with the buffer of every page followed by
// kPagePadding zero bytes. A damaged cell near a page's end can make SQLite
// read past the page (the comparison of an index record's first field reads
// it where the record's header says, unchecked against the cell's size):
// there the default cache keeps its own bookkeeping, pointers that differ
// from process to process, so that one process met the damage and the next
// went on, and a write could pass where a listing of its key had failed.
// With the padding every process reads the same bytes there.
constexpr int kPagePadding = 128;
sqlite3_pcache_methods2 gPageCache{};
struct PaddedCache {
  sqlite3_pcache* cache;
  int pageSize;
};
PaddedCache* Padded(sqlite3_pcache* p) { return reinterpret_cast<PaddedCache*>(p); }
sqlite3_pcache_methods2 PaddedPageCache() {
  sqlite3_pcache_methods2 m{};
  m.iVersion = 1;
  m.xInit = [](void*) { return gPageCache.xInit(gPageCache.pArg); };
  m.xShutdown = [](void*) { gPageCache.xShutdown(gPageCache.pArg); };
  m.xCreate = [](int pageSize, int extra, int purgeable) -> sqlite3_pcache* {
    sqlite3_pcache* cache = gPageCache.xCreate(pageSize + kPagePadding, extra, purgeable);
    if (cache == nullptr) return nullptr;
    auto* p = static_cast<PaddedCache*>(sqlite3_malloc(sizeof(PaddedCache)));
    if (p == nullptr) {
      gPageCache.xDestroy(cache);
      return nullptr;
    }
    *p = PaddedCache{cache, pageSize};
    return reinterpret_cast<sqlite3_pcache*>(p);
  };
  m.xCachesize = [](sqlite3_pcache* p, int size) { gPageCache.xCachesize(Padded(p)->cache, size); };
  m.xPagecount = [](sqlite3_pcache* p) { return gPageCache.xPagecount(Padded(p)->cache); };
  m.xFetch = [](sqlite3_pcache* p, unsigned key, int create) {
    sqlite3_pcache_page* page = gPageCache.xFetch(Padded(p)->cache, key, create);
    if (page != nullptr) std::memset(static_cast<char*>(page->pBuf) + Padded(p)->pageSize, 0, kPagePadding);
    return page;
  };
  m.xUnpin = [](sqlite3_pcache* p, sqlite3_pcache_page* page, int discard) {
    gPageCache.xUnpin(Padded(p)->cache, page, discard);
  };
  m.xRekey = [](sqlite3_pcache* p, sqlite3_pcache_page* page, unsigned from, unsigned to) {
    gPageCache.xRekey(Padded(p)->cache, page, from, to);
  };
  m.xTruncate = [](sqlite3_pcache* p, unsigned limit) { gPageCache.xTruncate(Padded(p)->cache, limit); };
  m.xDestroy = [](sqlite3_pcache* p) {
    gPageCache.xDestroy(Padded(p)->cache);
    sqlite3_free(p);
  };
  m.xShrink = [](sqlite3_pcache* p) { gPageCache.xShrink(Padded(p)->cache); };
  return m;
}

}  // namespace

namespace regstore {

// Puts the padded page cache in place, once, before SQLite's first use in
// the process (SQLite takes it only then).
void PadPageCache() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &gPageCache) != SQLITE_OK) return;
    sqlite3_pcache_methods2 padded = PaddedPageCache();
    sqlite3_config(SQLITE_CONFIG_PCACHE2, &padded);
  });
}

// Whether the store file has lost its end: SQLite writes it in whole pages
// (of the size its header gives), and reads a page cut short as if its end
// were zeros, so that a read sees torn rows where it should see damage.
bool CutShort(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  unsigned char header[100];
  const bool known = fstat(fd, &st) == 0 && st.st_size > 0;
  const bool whole = known && pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  close(fd);
  if (!known) return false;
  if (!whole) return true;
  const long pageSize = header[16] == 0 && header[17] == 1 ? 65536L : (header[16] << 8 | header[17]);
  // A header that names no page size is not a store: SQLite says so.
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return false;
  return st.st_size % pageSize != 0;
}

// Whether the header of the store file names a version or format that no
// SQLite writes: the version that may write the file (byte 18) or read it
// (byte 19) above 2 (the write-ahead journal), or a schema format above 4.
// SQLite would take the first for a file it may only read, and refuse the
// others with reasons of their own, where the header is damage.
bool UnknownFormat(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char header[100];
  const bool read = pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  close(fd);
  if (!read || std::memcmp(header, "SQLite format 3", 16) != 0) return false;
  const std::uint32_t schemaFormat =
      static_cast<std::uint32_t>(header[44]) << 24 | header[45] << 16 | header[46] << 8 | header[47];
  return header[18] > 2 || header[19] > 2 || schemaFormat > 4;
}

// SQLite's check of every page of the store's files (the secrets file
// too): SQLITE_OK when they are whole, SQLITE_CORRUPT when one is damaged.
// `indexes`: also that every index holds exactly the rows of its table
// (PRAGMA integrity_check), not only that each page is sound and used once
// (quick_check).
int CheckPages(sqlite3* db, bool indexes) {
  // Through SQLite's small page cache: the store's large one would keep
  // every page read, at the cost of its memory.
  ExecRaw(db, "PRAGMA cache_size=-2048");
  int rc;
  {
    Stmt q(db, indexes ? "PRAGMA integrity_check(1)" : "PRAGMA quick_check(1)");
    rc = q.Step();
    if (rc == SQLITE_ROW) rc = q.Text(0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
  }
  ExecRaw(db, kCacheSize);
  return rc;
}

// Every row that an index leads to is checked against the row the table
// holds before it is shown, changed or deleted: an index holds copies of
// the key and name of each row, which SQLite hands out as they stand in the
// index, and a damaged index leads to another row than the one asked for
// (or to none) without SQLite seeing it. A row that is not the one asked
// for is damage (1015).

// Whether key `id`, which the index of keys by parent and name gave as the
// child `name` of `parent`, is that key in the keys table; its name as the
// table holds it in `*stored` (may be null).
LONG CheckKeyRow(Store& s, sqlite3_int64 id, sqlite3_int64 parent, std::string_view name, std::string* stored) {
  Stmt q(s, "SELECT parent, name FROM keys WHERE id=?1");
  const int rc = q.Bind(1, id).Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FromSqlite(rc);
  if (rc == SQLITE_DONE || q.Int(0) != parent) return ERROR_REGISTRY_CORRUPT;
  const std::string own = q.Text(1);
  if (!SameName(own, name)) return ERROR_REGISTRY_CORRUPT;
  if (stored) *stored = own;
  return ERROR_SUCCESS;
}

// Whether the index through which a walk reads the ids of a key's values
// (see ReadValueIds) names value `id` of `key`.
LONG WalkIndexNames(Store& s, sqlite3_int64 key, sqlite3_int64 id, bool* named) {
  Stmt q(s, s.keyIndex ? "SELECT 1 FROM vals INDEXED BY vals_by_key WHERE key=?1 AND id=?2"
                       : "SELECT 1 FROM vals INDEXED BY sqlite_autoindex_vals_1 WHERE key=?1 AND id=?2");
  const int step = q.Bind(1, key).Bind(2, id).Step();
  *named = step == SQLITE_ROW;
  return FromSqlite(step);
}

// At the end of a walk of a key's values (in the read that found no id
// after its last one): whether the index of values by key, which the walk
// read, holds as many of them as the index by key and name, all at or
// below the walk's last id, and no more than the walk read. A page that
// lost rows in one of them, or a seek that a damaged page sends past some,
// would end the listing early, or hide a value from it, without any read
// failing.
LONG IndexesAgree(Store& s, const Store::ValueWalk& w) {
  if (!s.keyIndex) return ERROR_SUCCESS;  // the walk read all at once through the index by key and name
  Stmt q(s,
         "SELECT (SELECT count(*) FROM vals INDEXED BY vals_by_key WHERE key=?1 AND id<=?2),"
         " (SELECT count(*) FROM vals INDEXED BY sqlite_autoindex_vals_1 WHERE key=?1)");
  const int step = q.Bind(1, w.key).Bind(2, w.ids.empty() ? sqlite3_int64{0} : w.ids.back()).Step();
  if (step != SQLITE_ROW) return FromSqlite(step);
  const bool agree = q.Int(0) == q.Int(1) && q.Int(0) <= static_cast<sqlite3_int64>(w.ids.size());
  return agree ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_REGISTRY_CORRUPT);
}

// The one read of a key that every listing of it makes, with the same
// statements and rows: the names of its sub-keys, and its values with their
// data (a secret one's from the secrets file), each row checked as
// ReadValueRow checks it. `*valueIds` (may be null) gets the ids of its
// values.
LONG ReadKey(Store& s, sqlite3_int64 key, std::vector<sqlite3_int64>* valueIds) {
  // The sub-keys one by one, each going on from the last, as a listing
  // walks them.
  std::string name;
  LONG r;
  for (DWORD i = 0; (r = SubKeyNameAt(s, key, i, i > 0 ? &name : nullptr, &name)) == ERROR_SUCCESS; ++i) {
  }
  if (r != ERROR_NO_MORE_ITEMS) return r;
  Store::ValueWalk w;
  r = BeginValueWalk(s, key, &w);
  ValueRow row;
  while (r == ERROR_SUCCESS && (r = NextValue(s, w, w.next, false, &row)) == ERROR_SUCCESS) {
    if (valueIds) valueIds->push_back(row.id);
    if (!row.secret || !s.secretsAttached) continue;
    std::string data;
    r = ReadSecretData(s, row.id, &data);
    if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
  }
  return r == ERROR_NO_MORE_ITEMS ? static_cast<LONG>(ERROR_SUCCESS) : r;
}

// Whether the place a write changes is whole: the key read as a listing of
// it reads it (ReadKey), beside the check of the whole file that every
// write makes (CheckWhole): a row that an index leads to but that is not
// the one asked for leaves SQLite's check whole, and the listing fails on
// it. Read once for each key and connection; a key the connection made
// itself is whole.
LONG CheckPlace(Store& s, sqlite3_int64 key) {
  if (s.damaged) return ERROR_REGISTRY_CORRUPT;
  if (s.wholeKeys.count(key) != 0) return ERROR_SUCCESS;
  const LONG r = ReadKey(s, key, nullptr);
  if (r == ERROR_REGISTRY_CORRUPT) s.damaged = true;
  if (r != ERROR_SUCCESS) return r;
  if (s.wholeKeys.size() >= kMaxWholeKeys) s.wholeKeys.clear();
  s.wholeKeys.insert(key);
  return ERROR_SUCCESS;
}

// Whether the structure of the store's files is whole: SQLite's check of
// every page, and of every index against its table (CheckPages). A read of
// one key meets damage only on the pages it reads: a damaged page of an
// index can end a key's listing early, or hide keys from it, without any
// read failing. So a read that takes a whole tree (RegCheckWholeStore) and
// every write check the whole file first, once for each version of it
// that this connection sees (PRAGMA data_version moves with every other
// connection's commit; this connection's own writes leave it whole). Run
// inside the caller's transaction, so that the version checked is the one
// read or written. Damage is 1015, and the store known damaged.
LONG CheckWhole(Store& s) {
  if (s.damaged) return ERROR_REGISTRY_CORRUPT;
  sqlite3_int64 version = 0;
  {
    Stmt q(s, "PRAGMA data_version");
    const int rc = q.Step();
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    version = q.Int(0);
  }
  if (version == s.wholeVersion) return ERROR_SUCCESS;
  const LONG r = FromSqlite(CheckPages(s.db, true));
  if (r == ERROR_REGISTRY_CORRUPT) s.damaged = true;
  if (r != ERROR_SUCCESS) return r;
  s.wholeVersion = version;
  return ERROR_SUCCESS;
}

// Whether every key and value that the index of keys by parent and the
// index of values by key lead to from `top` down is, in its table, a child
// of the key it was reached through: a delete of the tree changes nothing
// else. 1015 when one is not.
LONG CheckTree(Store& s, sqlite3_int64 top) {
  Stmt q(s, std::string(kSubtreeCte) +
                "SELECT (SELECT count(*) FROM tree WHERE up IS NOT NULL AND NOT EXISTS (SELECT 1 FROM keys AS r NOT"
                " INDEXED WHERE r.id = tree.id AND r.parent = tree.up)),"
                " (SELECT count(*) FROM vals v WHERE v.key IN (SELECT id FROM tree) AND NOT EXISTS (SELECT 1 FROM vals"
                " AS r NOT INDEXED WHERE r.id = v.id AND r.key = v.key))");
  const int step = q.Bind(1, top).Step();
  if (step != SQLITE_ROW) return FromSqlite(step);
  return q.Int(0) == 0 && q.Int(1) == 0 ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_REGISTRY_CORRUPT);
}
}  // namespace regstore
