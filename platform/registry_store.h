// What the registry's files share (see registry_sqlite.cpp): where a store
// lives, the store as one process holds it, and the calls of each file
// that the others make. registry_sqlite.cpp holds the registry calls,
// registry_open.cpp the store's opening and who may place a store,
// registry_checks.cpp the checks of its structure against damage.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/registry.h"

namespace regstore {

constexpr sqlite3_int64 kRootKeyId = 1;
constexpr int kBusyTimeoutMs = 15000;
constexpr std::uintptr_t kFirstRoot = 0x80000000u;
constexpr std::uintptr_t kLastRoot = 0x80000003u;
// The system's limits on names, in UTF-16 units.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
// The journal is cut back to this size when it is emptied.
constexpr int kJournalSizeLimit = 1 << 20;
// The walks of sub-keys, and of values, a store keeps track of at most.
constexpr std::size_t kMaxWalks = 256;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE REGNAME,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE REGNAME,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " secret INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(key, name));"
    // A key's values in creation order, for the listing.
    "CREATE INDEX IF NOT EXISTS vals_by_key ON vals(key);"
    "CREATE TABLE IF NOT EXISTS secret_names("
    " path TEXT NOT NULL COLLATE REGNAME,"
    " pattern TEXT NOT NULL COLLATE REGNAME,"
    " UNIQUE(path, pattern));"
    "INSERT OR IGNORE INTO keys(id, parent, name) VALUES(1, 0, '');";

// A save of a large fleet writes tens of megabytes in one transaction:
// with SQLite's 2 MB page cache it spilled pages to the journal, and read
// them back, all along the way.
const char* const kCacheSize = "PRAGMA cache_size=-32768";

const char* const kSecretsSchema =
    "CREATE TABLE IF NOT EXISTS sec.secrets(id INTEGER PRIMARY KEY, data BLOB NOT NULL);";

// The ids of `top` and of every key below it, `top` first, each with the
// key through which the index of keys by parent led to it (`up`).
const char* const kSubtreeCte =
    "WITH RECURSIVE tree(id, up) AS (SELECT ?1, NULL UNION SELECT k.id, tree.id FROM keys k JOIN tree ON k.parent = "
    "tree.id) ";

// The keys whose place a connection remembers as whole, at most.
constexpr std::size_t kMaxWholeKeys = 1 << 16;

// How long a reader who may not write waits for another process's lock on
// the store (one held while a connection closes, or mends the journal's
// index) before the store is busy: within the two seconds for which a
// read is tried again (see Run in registry_sqlite.cpp).
constexpr int kReaderBusyTimeoutMs = 2000;

// Name comparison (registry_sqlite.cpp): UTF-8 code points folded to upper
// case.
int CompareNames(void*, int n1, const void* s1, int n2, const void* s2);
bool SameName(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------
// Where the stores live.

struct Location {
  std::uintptr_t root = 0;
  std::string given;  // the store file as the environment names it
  std::string folder;
  std::string file;
  std::string secretsFile;  // machine stores only
  mode_t folderMode = 0700;
  mode_t fileMode = 0600;
  bool privateToUser = true;  // folder must be ours and no symbolic link
  bool machine = false;
};

// SQLite's answers (registry_sqlite.cpp).
extern thread_local int tLastSqliteError;
int NoteError(sqlite3* db, int rc);
bool PassingFailure();
LONG FromSqlite(int rc);

// The secret marks of this process (RegMarkSecretValues). Built on first use
// and never destroyed, like the registry itself.
struct SecretMark {
  std::uintptr_t root;
  std::string path;     // below the root, parts joined by '\'
  std::string pattern;  // value names, '*' for any run of characters
};

class SecretMarks {
 public:
  static SecretMarks& Get() {
    alignas(SecretMarks) static unsigned char storage[sizeof(SecretMarks)];
    static SecretMarks* const instance = ::new (storage) SecretMarks();
    return *instance;
  }
  void Add(SecretMark mark) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const SecretMark& m : marks_)
      if (m.root == mark.root && SameName(m.path, mark.path) && SameName(m.pattern, mark.pattern)) return;
    marks_.push_back(std::move(mark));
    ++generation_;
  }
  // The marks of one root and the generation they belong to.
  std::vector<SecretMark> Of(std::uintptr_t root, unsigned* generation) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<SecretMark> out;
    for (const SecretMark& m : marks_)
      if (m.root == root) out.push_back(m);
    *generation = generation_;
    return out;
  }
  unsigned Generation() {
    std::lock_guard<std::mutex> lock(mu_);
    return generation_;
  }

 private:
  std::mutex mu_;
  std::vector<SecretMark> marks_;
  unsigned generation_ = 1;
};

struct Store {
  Location loc;
  pid_t pid = 0;
  sqlite3* db = nullptr;
  bool present = false;  // db is the real file (else an empty stand-in)
  bool writable = false;
  bool snapshot = false;                     // db is a fixed snapshot (see SnapshotCurrent)
  bool secretColumn = true;                  // vals has its secret column (older stores lack it)
  bool keyIndex = true;                      // vals has its index by key (older stores lack it)
  bool upgradeDue = false;                   // the owner's upgrade of the layout waits for the next write
  bool secretsAttached = false;              // the secrets file is attached as "sec"
  LONG secretsError = ERROR_FILE_NOT_FOUND;  // why it is not
  std::vector<SecretMark> marks;             // the marks that route this store's writes
  unsigned marksGeneration = 0;              // of the process's marks last merged in
  LONG unavailable = 0;                      // every call fails with this code
  std::string refused;                       // the link or folder on the path that refused the store
  bool damaged = false;                      // the file is known damaged: every write fails with 1015
  // The version of the file (PRAGMA data_version) whose structure this
  // connection found whole (see CheckWhole); -1: none yet.
  sqlite3_int64 wholeVersion = -1;
  // The keys whose place this connection found whole (see CheckPlace).
  std::unordered_set<sqlite3_int64> wholeKeys;
  bool written = false;  // a write committed since the last checkpoint
  std::recursive_mutex mu;
  int txDepth = 0;
  bool txFailed = false;
  std::thread::id txOwner;
  // SQLite ended the thread's write transaction on its own (a full disk, an
  // I/O error): every later call inside it fails with this code, so that
  // none runs (and commits) outside it.
  LONG txLost = ERROR_SUCCESS;
  // The first key id and value id the thread's write transaction made (0:
  // none yet). Every id from there on belongs to it: no other connection
  // writes while it runs, and ids only grow.
  sqlite3_int64 txFirstKeyId = 0;
  sqlite3_int64 txFirstValueId = 0;
  // The connection's statements, prepared once and reset after each use;
  // `busy` while one is in use (a second user of the same text prepares
  // its own).
  struct Prepared {
    sqlite3_stmt* st = nullptr;
    bool busy = false;
  };
  std::unordered_map<std::string, Prepared> prepared;
  // Where the last walk of a key's sub-keys stands (RegEnumKeyEx asked for
  // index n, then n + 1), valid while `keysGeneration` stays: it moves with
  // every key made or deleted here, every rollback and every commit of
  // another connection (`dataVersion`).
  struct KeyWalk {
    DWORD index = 0;
    std::string name;
    unsigned long long generation = 0;
  };
  std::unordered_map<sqlite3_int64, KeyWalk> walks;
  unsigned long long keysGeneration = 0;
  // Where each handle's walk of its key's values stands (RegEnumValue
  // answered `index` with the value `ids[next - 1]`, unless a rollback took
  // that value away: then `repeatable` is false and the walk goes on from
  // `ids[next]` for the same index too). The walk reads the ids of
  // the key's values in creation order (by growing runs through the index
  // of values by key; all at once, through the key's unique index, in an
  // older store without it, which a reader may not be able to add), then
  // one row by its id for each index: it costs the same per value in every
  // layout. Value ids only grow and are never used again, so the values
  // made during the walk are those above `lastAtStart`, the last id used
  // when it began: they come last, and one whose name the walk already
  // handed out (deleted and made again meanwhile) is passed over.
  struct ValueWalk {
    sqlite3_int64 key = 0;
    DWORD index = 0;
    std::size_t next = 0;
    bool repeatable = true;
    std::vector<sqlite3_int64> ids;
    sqlite3_int64 lastAtStart = 0;
    std::unordered_set<std::string> names;  // handed out (NameKey)
  };
  std::unordered_map<std::uintptr_t, ValueWalk> valueWalks;
  // The store file as a snapshot connection found it (see SnapshotCurrent).
  struct stat snapshotOf {};
  // For a snapshot taken beside a journal that holds no transaction (see
  // OpenEmptyJournalSnapshot): the -wal file as it stood, and the -shm
  // file, open with a read lock that holds off every checkpoint (-1: none).
  struct stat snapshotJournal {};
  int snapshotShmFd = -1;
  sqlite3_int64 dataVersion = -1;
  // The highest key id this connection made, rolled back or not: SQLite
  // takes its sequence back with a transaction that is rolled back, and
  // this connection never gives such an id again (RollBackWrite puts the
  // sequences forward for the other connections when it can).
  sqlite3_int64 lastKeyId = 0;
  // The same for values.
  sqlite3_int64 lastValueId = 0;

  ~Store() {
    // A store inherited through fork() belongs to the parent's connection:
    // it is never closed here.
    if (db && pid == getpid()) Close();
  }
  // Closes the connection with its prepared statements.
  void Close() {
    for (auto& entry : prepared) sqlite3_finalize(entry.second.st);
    prepared.clear();
    walks.clear();
    ++keysGeneration;
    dataVersion = -1;
    wholeVersion = -1;
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    if (snapshotShmFd >= 0) close(snapshotShmFd);
    snapshotShmFd = -1;
  }
  // The expression that reads a value row's secret flag.
  const char* SecretFlag() const { return secretColumn ? "secret" : "0"; }
};

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) { rc_ = NoteError(db, sqlite3_prepare_v2(db, sql, -1, &st_, nullptr)); }
  Stmt(sqlite3* db, const std::string& sql) : Stmt(db, sql.c_str()) {}
  // A statement of the store's connection, prepared at its first use and
  // kept for the next.
  Stmt(Store& s, const std::string& sql) : db_(s.db) {
    Store::Prepared& slot = s.prepared[sql];
    if (slot.st != nullptr && !slot.busy) {
      st_ = slot.st;
      slot.busy = true;
      kept_ = &slot;
      rc_ = SQLITE_OK;
      return;
    }
    rc_ = NoteError(db_, sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr));
    if (rc_ == SQLITE_OK && slot.st == nullptr && st_ != nullptr) {
      slot.st = st_;
      slot.busy = true;
      kept_ = &slot;
    }
  }
  ~Stmt() {
    if (kept_ == nullptr) {
      sqlite3_finalize(st_);
      return;
    }
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    kept_->busy = false;
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  Stmt& Bind(int i, sqlite3_int64 v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Stmt& Bind(int i, std::string_view text) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_text(st_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& BindBlob(int i, const BYTE* data, DWORD size) {
    if (rc_ != SQLITE_OK) return *this;
    rc_ = size ? sqlite3_bind_blob(st_, i, data, static_cast<int>(size), SQLITE_TRANSIENT)
               : sqlite3_bind_zeroblob(st_, i, 0);
    return *this;
  }
  // Steps once: SQLITE_ROW, SQLITE_DONE or an error.
  int Step() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE) return rc_;
    rc_ = NoteError(db_, sqlite3_step(st_));
    return rc_;
  }
  // Makes the statement ready to be bound and stepped again.
  void Reset() {
    sqlite3_reset(st_);
    if (rc_ == SQLITE_ROW || rc_ == SQLITE_DONE) rc_ = SQLITE_OK;
  }
  sqlite3_int64 Int(int col) const { return sqlite3_column_int64(st_, col); }
  std::string Text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }
  const BYTE* Blob(int col) const { return static_cast<const BYTE*>(sqlite3_column_blob(st_, col)); }
  DWORD Bytes(int col) const { return static_cast<DWORD>(sqlite3_column_bytes(st_, col)); }
  int Changes() const { return sqlite3_changes(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  int rc_;
  Store::Prepared* kept_ = nullptr;
};

LONG Exec(Store& s, const char* sql);
int ExecRaw(sqlite3* db, const char* sql);

// Runs `f` on `db` without waiting for another process's lock: busy at once.
template <class F>
int WithoutWaiting(sqlite3* db, F&& f) {
  sqlite3_busy_timeout(db, 0);
  const int rc = f();
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return rc;
}

// A value row as the values table holds it.
struct ValueRow {
  sqlite3_int64 id = 0;
  std::string name;
  DWORD type = 0;
  std::string data;
  bool secret = false;
};

// The store's opening (registry_open.cpp).
Location LocationOf(std::uintptr_t root);
LONG Ready(Store& s);
bool CanWrite(const Store& s);
LONG ReadyToWrite(Store& s);

// The checks of the store's structure (registry_checks.cpp).
void PadPageCache();
bool CutShort(const std::string& file);
bool UnknownFormat(const std::string& file);
int CheckPages(sqlite3* db, bool indexes);
LONG CheckWhole(Store& s);
LONG CheckKeyRow(Store& s, sqlite3_int64 id, sqlite3_int64 parent, std::string_view name, std::string* stored);
LONG WalkIndexNames(Store& s, sqlite3_int64 key, sqlite3_int64 id, bool* named);
LONG IndexesAgree(Store& s, const Store::ValueWalk& w);
LONG ReadKey(Store& s, sqlite3_int64 key, std::vector<sqlite3_int64>* valueIds);
LONG CheckPlace(Store& s, sqlite3_int64 key);
LONG CheckTree(Store& s, sqlite3_int64 top);

// The reads and writes (registry_sqlite.cpp).
void SyncSecretMarks(Store& s);
LONG Checkpoint(Store& s);
LONG SubKeyNameAt(Store& s, sqlite3_int64 key, DWORD index, const std::string* after, std::string* name);
LONG ReadSecretData(Store& s, sqlite3_int64 id, std::string* data);
LONG BeginValueWalk(Store& s, sqlite3_int64 key, Store::ValueWalk* w);
LONG NextValue(Store& s, Store::ValueWalk& w, std::size_t from, bool again, ValueRow* row);

}  // namespace regstore
