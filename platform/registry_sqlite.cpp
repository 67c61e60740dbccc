// The registry over one SQLite database per root key (see registry.h).
//
// Layout of a store:
//   keys(id, parent, name)                    the root key is id 1, parent 0, name ""
//   vals(id, key, name, type, data, secret)   id gives the creation order
//                                             (index vals_by_key: key, id)
//   secret_names(path, pattern)               the secret marks the store has seen
// and, beside a machine store, its secrets file (attached as "sec"):
//   secrets(id, data)                         the data of the secret values, by vals.id
// A secret value keeps its row in vals (secret 1, empty data) so that it
// lists in its place; its data lives only in the secrets file.
// Names carry the collation REGNAME: compared without regard to case (upper
// case folding, as the system sorts), kept as written. Key and value ids
// come from SQLite's sequences (sqlite_sequence) and committed ones are
// never handed out twice, by any connection of any process: a handle on a
// deleted key stays dead (1018) even when another key is created later,
// and a walk of values meets every value made after it began. The ids of a
// write transaction that ends without its changes may come again (SQLite
// takes the sequences back with it, and putting them forward needs a
// commit that a full disk refuses): the process forgets what the
// transaction made, so that its handles on those keys stay dead and its
// walks meet what comes with those ids (see ForgetTransaction).
//
// Locking: one connection per store and process, used under the store's
// recursive mutex; SQLite's file locks and busy timeout order the processes.
// The stores use the write-ahead journal (WAL): a reader never waits for a
// writer. Its -wal and -shm files are kept when the last connection closes
// (with the store file's own mode), so that a user who may only read a
// machine store still finds them and reads; when they are missing all the
// same, such a user reads the store file as a fixed snapshot, kept until
// the file changes or a writer's -shm file appears beside it.
// The connections are never closed (the registry outlives every static
// object), so the journal is written back into the store file and emptied
// by checkpoints of our own: RegFlushKey, and at the normal end of a process
// for every store it wrote. A checkpoint copies only committed
// transactions, and SQLite keeps them in the journal until the store file
// holds them safely: a crash at any moment loses none.
// A WAL transaction that spans the store and its secrets file is atomic in
// each file, and SQLite commits the store first: a crash between the two
// commits can leave a secret value being written without its data (it then
// reads as missing), never a secret in the clear. The move of values out of
// the clear (SyncSecretMarks) commits its copy into the secrets file before
// it wipes the value in the store, so a crash never loses one.
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/writeall.h"

using namespace regstore;

// A new value's id: never one handed out before by this connection, even in
// a transaction that was rolled back (?5: the highest it made, plus one).
#define kNewValueId "max(?5, coalesce((SELECT seq FROM sqlite_sequence WHERE name='vals'), 0) + 1)"

namespace {

// ---------------------------------------------------------------------------
// Name comparison: UTF-8 code points folded to upper case.

locale_t Utf8Locale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// Next code point of a UTF-8 text; a byte that starts no valid sequence
// stands for itself.
std::uint32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
  const unsigned char c = *p++;
  if (c < 0x80) return c;
  int extra = 0;
  std::uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    extra = 1;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3;
    cp = c & 0x07;
  } else
    return c;
  if (end - p < extra) return c;
  for (int i = 0; i < extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return c;
  }
  for (int i = 0; i < extra; ++i) cp = (cp << 6) | (*p++ & 0x3F);
  return cp;
}

std::uint32_t FoldUpper(std::uint32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  const locale_t loc = Utf8Locale();
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<std::uint32_t>(towupper_l(static_cast<wint_t>(cp), loc));
}

}  // namespace

namespace regstore {

int CompareNames(void*, int n1, const void* s1, int n2, const void* s2) {
  auto* a = static_cast<const unsigned char*>(s1);
  auto* b = static_cast<const unsigned char*>(s2);
  const unsigned char* ae = a + n1;
  const unsigned char* be = b + n2;
  while (a < ae && b < be) {
    const std::uint32_t ca = FoldUpper(NextCodePoint(a, ae));
    const std::uint32_t cb = FoldUpper(NextCodePoint(b, be));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a < ae) return 1;
  if (b < be) return -1;
  return 0;
}

bool SameName(std::string_view a, std::string_view b) {
  return CompareNames(nullptr, static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data()) == 0;
}

}  // namespace regstore

namespace {

// The length of a name as the system counts it: UTF-16 units.
std::size_t NameLength(std::string_view name) {
  auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const unsigned char* end = p + name.size();
  std::size_t units = 0;
  while (p < end) units += NextCodePoint(p, end) >= 0x10000 ? 2 : 1;
  return units;
}

std::vector<std::uint32_t> FoldedName(std::string_view name) {
  auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const unsigned char* end = p + name.size();
  std::vector<std::uint32_t> out;
  while (p < end) out.push_back(FoldUpper(NextCodePoint(p, end)));
  return out;
}

// A name folded as the collation compares it, in UTF-8: equal for names
// that compare equal.
std::string NameKey(std::string_view name) {
  auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const unsigned char* end = p + name.size();
  std::string out;
  out.reserve(name.size());
  while (p < end) {
    const std::uint32_t c = FoldUpper(NextCodePoint(p, end));
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Whether `name` matches `pattern`, '*' standing for any run of characters,
// without regard to case.
bool NameMatches(std::string_view pattern, std::string_view name) {
  const std::vector<std::uint32_t> p = FoldedName(pattern);
  const std::vector<std::uint32_t> n = FoldedName(name);
  std::size_t pi = 0, ni = 0, star = std::string::npos, resume = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ni;
    } else if (pi < p.size() && p[pi] == n[ni]) {
      ++pi;
      ++ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// ---------------------------------------------------------------------------
// Stores.

}  // namespace

namespace regstore {

// The extended code of the last SQLite call of this thread that failed (see
// Stmt and Exec): what tells a passing "try again" from a refusal.
thread_local int tLastSqliteError = SQLITE_OK;

int NoteError(sqlite3* db, int rc) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) tLastSqliteError = sqlite3_extended_errcode(db);
  return rc;
}

// Whether SQLite's last failure was one that a reader meets only while a
// writer is at work, and that it answers with "try again": a reader who
// may not write the -shm file found the journal's index in the middle of a
// change (a commit, or a checkpoint that starts the journal anew) and
// cannot mend it itself, or another connection is mending it.
bool PassingFailure() {
  switch (tLastSqliteError) {
    case SQLITE_READONLY_RECOVERY:
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_BUSY_RECOVERY:
    case SQLITE_PROTOCOL: return true;
    default: return false;
  }
}

}  // namespace regstore

namespace {

// How often, and how long at most between tries, a read that met such a
// failure is tried again: about two seconds in all, after which the
// failure is the answer.
constexpr int kReadTries = 40;
constexpr int kMaxReadPauseMs = 50;
constexpr auto kReadRetryBudget = std::chrono::seconds(2);

void PauseBeforeTry(int tried) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(tried, 10), kMaxReadPauseMs)));
}

}  // namespace

namespace regstore {

LONG FromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN: return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ERROR_BUSY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_TOOBIG: return ERROR_INVALID_PARAMETER;
    default: return ERROR_REGISTRY_IO_FAILED;
  }
}

// One statement (BEGIN, COMMIT, SAVEPOINT ...) through the store's prepared
// ones; several in one text through sqlite3_exec.
LONG Exec(Store& s, const char* sql) {
  if (std::strchr(sql, ';') != nullptr)
    return FromSqlite(NoteError(s.db, sqlite3_exec(s.db, sql, nullptr, nullptr, nullptr)));
  Stmt q(s, sql);
  const int rc = q.Step();
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? static_cast<LONG>(ERROR_SUCCESS) : FromSqlite(rc);
}
int ExecRaw(sqlite3* db, const char* sql) { return NoteError(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

}  // namespace regstore

namespace {

std::vector<std::string_view> SplitPath(std::string_view path);
LONG ResolvePath(Store& s, sqlite3_int64 start, std::string_view path, sqlite3_int64* id);

// Whether the value `name` of key `key` is to be kept secret by the marks.
LONG IsMarkedSecret(Store& s, sqlite3_int64 key, std::string_view name, bool* secret) {
  *secret = false;
  for (const SecretMark& m : s.marks) {
    if (!NameMatches(m.pattern, name)) continue;
    sqlite3_int64 id = 0;
    const LONG rc = ResolvePath(s, kRootKeyId, m.path, &id);
    if (rc == ERROR_FILE_NOT_FOUND) continue;
    if (rc != ERROR_SUCCESS) return rc;
    if (id == key) {
      *secret = true;
      return ERROR_SUCCESS;
    }
  }
  return ERROR_SUCCESS;
}

// The ids of the values that the marks make secret but that are still
// stored in the clear.
LONG ClearSecrets(Store& s, std::vector<sqlite3_int64>* ids) {
  ids->clear();
  for (const SecretMark& m : s.marks) {
    sqlite3_int64 key = 0;
    LONG rc = ResolvePath(s, kRootKeyId, m.path, &key);
    if (rc == ERROR_FILE_NOT_FOUND) continue;
    if (rc != ERROR_SUCCESS) return rc;
    Stmt q(s, "SELECT id, name FROM vals WHERE key=?1 AND secret=0");
    q.Bind(1, key);
    int step;
    while ((step = q.Step()) == SQLITE_ROW)
      if (NameMatches(m.pattern, q.Text(1))) ids->push_back(q.Int(0));
    if (step != SQLITE_DONE) return FromSqlite(step);
  }
  return ERROR_SUCCESS;
}

}  // namespace

namespace regstore {

// Merges the process's marks into the store's (kept in secret_names, so that
// every later writer follows them), and moves the values they name out of
// the clear. Done by the owner; a failure (another writer holds the store)
// leaves it for the next call.
//
// The move never spans the two files' commits, which SQLite makes one after
// the other: it first copies the values into the secrets file (with the
// marks), then, in a transaction of the store alone, wipes each value whose
// copy is there and the same. A crash in between leaves a value both in the
// clear and in the secrets file: it still reads whole from the store, and
// the next move wipes it.
void SyncSecretMarks(Store& s) {
  if (!s.loc.machine || !s.writable) return;
  unsigned generation = 0;
  const std::vector<SecretMark> own = SecretMarks::Get().Of(s.loc.root, &generation);
  if (generation == s.marksGeneration) return;

  std::vector<SecretMark> stored;
  {
    Stmt q(s, "SELECT path, pattern FROM secret_names");
    int step;
    while ((step = q.Step()) == SQLITE_ROW) stored.push_back(SecretMark{s.loc.root, q.Text(0), q.Text(1)});
    if (step != SQLITE_DONE) return;
  }
  std::vector<SecretMark> missing;
  for (const SecretMark& m : own) {
    bool known = false;
    for (const SecretMark& k : stored) known = known || (SameName(k.path, m.path) && SameName(k.pattern, m.pattern));
    if (!known) missing.push_back(m);
  }
  s.marks = stored;
  s.marks.insert(s.marks.end(), missing.begin(), missing.end());
  if (!s.secretsAttached || s.txDepth > 0 || s.upgradeDue || s.damaged) return;

  std::vector<sqlite3_int64> clear;
  if (ClearSecrets(s, &clear) != ERROR_SUCCESS) return;
  // Never waits for another writer: the next call tries again. Writes, as
  // any other: never beside damage.
  auto transaction = [&](auto&& body) {
    if (WithoutWaiting(s.db, [&] { return ExecRaw(s.db, "BEGIN IMMEDIATE"); }) != SQLITE_OK) return false;
    LONG rc = CheckWhole(s);
    if (rc == ERROR_SUCCESS) rc = body();
    if (rc == ERROR_SUCCESS) rc = Exec(s, "COMMIT");
    if (rc != ERROR_SUCCESS) {
      Exec(s, "ROLLBACK");
      return false;
    }
    s.written = true;
    return true;
  };
  if (!missing.empty() || !clear.empty()) {
    const bool copied = transaction([&] {
      LONG rc = ERROR_SUCCESS;
      for (const SecretMark& m : missing) {
        Stmt ins(s, "INSERT OR IGNORE INTO secret_names(path, pattern) VALUES(?1, ?2)");
        if (rc == ERROR_SUCCESS) rc = FromSqlite(ins.Bind(1, m.path).Bind(2, m.pattern).Step());
      }
      if (rc == ERROR_SUCCESS) rc = ClearSecrets(s, &clear);
      for (sqlite3_int64 id : clear) {
        Stmt copy(s, "INSERT OR REPLACE INTO sec.secrets(id, data) SELECT id, data FROM vals WHERE id=?1");
        if (rc == ERROR_SUCCESS) rc = FromSqlite(copy.Bind(1, id).Step());
      }
      return rc;
    });
    if (!copied) return;
  }
  if (!clear.empty()) {
    const bool wiped = transaction([&] {
      LONG rc = ERROR_SUCCESS;
      for (sqlite3_int64 id : clear) {
        Stmt wipe(s,
                  "UPDATE vals SET data=zeroblob(0), secret=1 WHERE id=?1 AND secret=0"
                  " AND data=(SELECT data FROM sec.secrets WHERE id=?1)");
        if (rc == ERROR_SUCCESS) rc = FromSqlite(wipe.Bind(1, id).Step());
      }
      return rc;
    });
    if (!wiped) return;
    // The store file still holds the pages with the moved values in the
    // clear until the journal is copied over them.
    Checkpoint(s);
    // A value written in the clear between the two transactions waits for
    // the next call.
    if (ClearSecrets(s, &clear) != ERROR_SUCCESS || !clear.empty()) return;
  }
  s.marksGeneration = generation;
}

}  // namespace regstore

namespace {

void ForgetTransaction(Store& s);

// Runs `f` in a transaction of its own, or in a savepoint when the thread
// holds a write transaction. The caller holds s.mu.
template <class F>
LONG RunOnce(Store& s, bool write, F& f) {
  LONG rc = Ready(s);
  if (rc != ERROR_SUCCESS) return rc;
  if (write && !s.writable) return ERROR_ACCESS_DENIED;
  if (write && s.damaged) return ERROR_REGISTRY_CORRUPT;
  if (write) rc = ReadyToWrite(s);
  if (rc != ERROR_SUCCESS) return rc;
  SyncSecretMarks(s);
  const bool nested = s.txDepth > 0;
  // Outside the transaction SQLite ended, a savepoint would begin (and its
  // release commit) a transaction of its own.
  if (nested && s.txLost != ERROR_SUCCESS) return s.txLost;
  rc = Exec(s, nested ? "SAVEPOINT regop" : (write ? "BEGIN IMMEDIATE" : "BEGIN"));
  if (rc == ERROR_SUCCESS) {
    if (write) rc = CheckWhole(s);
    if (rc == ERROR_SUCCESS) rc = f(s);
    // A write never goes on in a store found damaged.
    if (rc == ERROR_REGISTRY_CORRUPT) s.damaged = true;
    if (rc == ERROR_SUCCESS) rc = Exec(s, nested ? "RELEASE regop" : "COMMIT");
    if (rc != ERROR_SUCCESS) {
      if (nested && sqlite3_get_autocommit(s.db)) {
        // SQLite rolled the whole transaction back (a full disk, an I/O
        // error), and another writer may come in at once.
        s.txLost = rc;
        s.txFailed = true;
        ForgetTransaction(s);
      } else {
        Exec(s, nested ? "ROLLBACK TO regop; RELEASE regop" : "ROLLBACK");
      }
      ++s.keysGeneration;
    } else if (write && !nested) {
      s.written = true;
    }
  }
  return rc;
}

// Runs `f` under the store's lock (see RunOnce). A read of its own that met
// a writer at work (PassingFailure) is tried again, from its start, once
// the writer's change is done: readers never fail for a writer. The tries
// are few and short, so that a store that stays unreadable is refused
// soon all the same.
template <class F>
LONG Run(Store& s, bool write, F&& f) {
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  const auto start = std::chrono::steady_clock::now();
  for (int tried = 1;; ++tried) {
    tLastSqliteError = SQLITE_OK;
    const LONG rc = RunOnce(s, write, f);
    if (rc == ERROR_SUCCESS || write || s.txDepth > 0 || !PassingFailure()) return rc;
    // A writer's change outlasted every try: the store is busy (not
    // refused, nor damaged).
    if (tried >= kReadTries || std::chrono::steady_clock::now() - start >= kReadRetryBudget) return ERROR_BUSY;
    PauseBeforeTry(tried);
  }
}

}  // namespace

namespace regstore {

// Copies the store's journal into its file and empties it, for this
// process's own connection outside a transaction. Another process's reader
// or writer holds the checkpoint up: it is not waited for, and the next
// checkpoint goes on from where this one stopped. The caller holds s.mu.
LONG Checkpoint(Store& s) {
  if (s.pid != getpid() || !s.present || s.db == nullptr || s.snapshot || !s.writable || s.txDepth > 0)
    return ERROR_SUCCESS;
  // Every attached file (a machine store's secrets too).
  const int rc = WithoutWaiting(
      s.db, [&] { return sqlite3_wal_checkpoint_v2(s.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr); });
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return ERROR_SUCCESS;
  if (rc == SQLITE_OK) s.written = false;
  return FromSqlite(rc);
}

}  // namespace regstore

namespace {

// Puts the store's sequences of key and value ids at least at the highest
// ids this connection made, in a write transaction.
LONG KeepIdsUsed(Store& s) {
  const std::pair<const char*, sqlite3_int64> used[] = {{"keys", s.lastKeyId}, {"vals", s.lastValueId}};
  for (const auto& [table, last] : used) {
    if (last == 0) continue;
    Stmt up(s, "UPDATE sqlite_sequence SET seq=?2 WHERE name=?1 AND seq<?2");
    LONG rc = FromSqlite(up.Bind(1, table).Bind(2, last).Step());
    if (rc != ERROR_SUCCESS) return rc;
    Stmt add(s,
             "INSERT INTO sqlite_sequence(name, seq) SELECT ?1, ?2"
             " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name=?1)");
    rc = FromSqlite(add.Bind(1, table).Bind(2, last).Step());
    if (rc != ERROR_SUCCESS) return rc;
  }
  return ERROR_SUCCESS;
}

void KillHandles(const Store& s, sqlite3_int64 firstKeyId);

// Forgets, in this process, what the thread's write transaction made, once
// it has ended (or is ending) without its changes. SQLite takes the id
// sequences back with them, and another process's next key or value may get
// an id that a handle or a walk here still holds; nothing here relies on
// the ids for it, so that holds whatever the rollback meets (a full disk
// refuses the sequences' own commit): every handle on a key the
// transaction made is dead (1018) for good, and every walk of values goes
// on from the last value it handed out that is still there, so it meets
// whatever is made with those ids afterwards, and never hands one out twice.
// Called under s.mu, which every use of a handle takes (see RunOnKey).
void ForgetTransaction(Store& s) {
  ++s.keysGeneration;
  if (s.txFirstKeyId != 0) {
    KillHandles(s, s.txFirstKeyId);
    // Another process may be given those ids again: its keys are not known whole.
    for (auto it = s.wholeKeys.begin(); it != s.wholeKeys.end();) {
      if (*it >= s.txFirstKeyId) {
        it = s.wholeKeys.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = s.valueWalks.begin(); it != s.valueWalks.end();) {
      if (it->second.key >= s.txFirstKeyId) {
        it = s.valueWalks.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (s.txFirstValueId != 0) {
    for (auto& entry : s.valueWalks) {
      Store::ValueWalk& w = entry.second;
      // The ids only grow: the transaction's are the end of the list.
      const auto cut = std::lower_bound(w.ids.begin(), w.ids.end(), s.txFirstValueId);
      const auto kept = static_cast<std::size_t>(cut - w.ids.begin());
      if (w.next > kept) {
        w.next = kept;
        w.repeatable = false;
      }
      w.ids.resize(kept);
      // What comes with those ids is new to the walk.
      w.lastAtStart = std::min(w.lastAtStart, s.txFirstValueId - 1);
    }
  }
  s.txFirstKeyId = 0;
  s.txFirstValueId = 0;
}

// Ends the thread's write transaction without its changes (what SQLite
// left of it, when it ended it on its own), then puts the id sequences
// where the transaction had moved them, in a transaction of its own, so
// that another process does not give those ids again. That last step is
// not waited for: it is left out when another writer holds the store at
// that moment, or fails on a full disk, and the handles and walks of this
// process stay right all the same (ForgetTransaction).
void RollBackWrite(Store& s) {
  const bool madeIds = s.txFirstKeyId != 0 || s.txFirstValueId != 0;
  ForgetTransaction(s);
  if (!sqlite3_get_autocommit(s.db)) Exec(s, "ROLLBACK");
  if (!madeIds || !sqlite3_get_autocommit(s.db)) return;
  if (WithoutWaiting(s.db, [&] { return ExecRaw(s.db, "BEGIN IMMEDIATE"); }) != SQLITE_OK) return;
  if (KeepIdsUsed(s) == ERROR_SUCCESS && Exec(s, "COMMIT") == ERROR_SUCCESS) {
    s.written = true;
    return;
  }
  if (!sqlite3_get_autocommit(s.db)) Exec(s, "ROLLBACK");
}

// ---------------------------------------------------------------------------
// Handles.

// The key of a handle whose key went with a rolled-back transaction: no key
// has it, so every use of the handle answers 1018.
constexpr sqlite3_int64 kDeadKeyId = 0;

struct Handle {
  Store* store = nullptr;
  sqlite3_int64 key = 0;
  REGSAM access = 0;
};

class Registry {
 public:
  // The store of a predefined root, as the environment places it now.
  Store* StoreOf(std::uintptr_t root) { return StoreAt(LocationOf(root)); }

  Store* StoreAt(const Location& loc) {
    std::lock_guard<std::mutex> lock(mu_);
    auto& slot = stores_[loc.given];
    if (slot && slot->pid != getpid()) inherited_.push_back(std::move(slot));
    if (!slot) {
      slot = std::make_unique<Store>();
      slot->loc = loc;
      slot->pid = getpid();
    }
    return slot.get();
  }

  LONG Lookup(HKEY hKey, Handle* out) {
    const auto value = reinterpret_cast<std::uintptr_t>(hKey);
    if (value >= kFirstRoot && value <= kLastRoot) {
      *out = Handle{StoreOf(value), kRootKeyId, KEY_ALL_ACCESS};
      return ERROR_SUCCESS;
    }
    Location again;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = handles_.find(value);
      if (it == handles_.end()) return ERROR_INVALID_HANDLE;
      *out = it->second;
      if (out->store->pid == getpid()) return ERROR_SUCCESS;
      again = out->store->loc;
    }
    // A handle inherited through fork(): this process has its own connection.
    out->store = StoreAt(again);
    return ERROR_SUCCESS;
  }

  // The key of a handle as it stands now (a rollback may have ended it
  // since the handle was looked up).
  void Refresh(HKEY hKey, Handle* h) {
    const auto value = reinterpret_cast<std::uintptr_t>(hKey);
    if (value >= kFirstRoot && value <= kLastRoot) return;
    std::lock_guard<std::mutex> lock(mu_);
    auto it = handles_.find(value);
    if (it != handles_.end()) h->key = it->second.key;
  }

  // Ends every handle of the store `s` on a key from `firstKeyId` on.
  void Kill(const Store& s, sqlite3_int64 firstKeyId) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& entry : handles_)
      if (entry.second.store == &s && entry.second.key >= firstKeyId) entry.second.key = kDeadKeyId;
  }

  HKEY Add(const Handle& h) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::uintptr_t value = next_;
    next_ += 4;
    handles_[value] = h;
    return reinterpret_cast<HKEY>(value);
  }

  // The stores this process opened itself; none when another thread holds
  // the registry (the end of a process never waits for it).
  std::vector<Store*> OwnStores() {
    std::vector<Store*> own;
    std::unique_lock<std::mutex> lock(mu_, std::try_to_lock);
    if (!lock.owns_lock()) return own;
    for (auto& entry : stores_)
      if (entry.second && entry.second->pid == getpid()) own.push_back(entry.second.get());
    return own;
  }

  LONG Remove(HKEY hKey) {
    const auto value = reinterpret_cast<std::uintptr_t>(hKey);
    if (value >= kFirstRoot && value <= kLastRoot) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(mu_);
    return handles_.erase(value) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<Store>> stores_;
  std::vector<std::unique_ptr<Store>> inherited_;
  std::unordered_map<std::uintptr_t, Handle> handles_;
  std::uintptr_t next_ = 0x1000;
};

void FlushAtExit();

// Built on first use and never destroyed, so that static objects may use the
// registry both during start-up and at exit.
Registry& Reg() {
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* const instance = [] {
    std::atexit(FlushAtExit);
    return ::new (storage) Registry();
  }();
  return *instance;
}

void KillHandles(const Store& s, sqlite3_int64 firstKeyId) { Reg().Kill(s, firstKeyId); }

// Runs `f` under the store's lock (see Run) with the key of the handle
// `hKey` (looked up into `h`) as it stands under that lock: a rollback by
// another thread may have ended it in between.
template <class F>
LONG RunOnKey(HKEY hKey, Handle& h, bool write, F&& f) {
  return Run(*h.store, write, [&](Store& s) {
    Reg().Refresh(hKey, &h);
    return f(s);
  });
}

// The normal end of a process: the stores it wrote get their checkpoint.
// A store that another thread is still using is left as it is.
void FlushAtExit() {
  for (Store* s : Reg().OwnStores()) {
    std::unique_lock<std::recursive_mutex> lock(s->mu, std::try_to_lock);
    if (lock.owns_lock() && s->written) Checkpoint(*s);
  }
}

// ---------------------------------------------------------------------------
// Key and value rows.

// Notes a key id, and a value id, that this connection has just made.
void NoteKeyMade(Store& s, sqlite3_int64 id) {
  s.lastKeyId = std::max(s.lastKeyId, id);
  if (s.txDepth > 0 && s.txFirstKeyId == 0) s.txFirstKeyId = id;
}
void NoteValueMade(Store& s, sqlite3_int64 id) {
  s.lastValueId = std::max(s.lastValueId, id);
  if (s.txDepth > 0 && s.txFirstValueId == 0) s.txFirstValueId = id;
}

LONG CheckKey(Store& s, sqlite3_int64 id) {
  Stmt q(s, "SELECT 1 FROM keys WHERE id=?1");
  const int rc = q.Bind(1, id).Step();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_KEY_DELETED) : FromSqlite(rc);
}

}  // namespace

namespace regstore {

// The name of sub-key `index` of `key` in name order, as the keys table
// holds it: the first name after `*after` when given (the name handed out
// for index - 1), else counted from the first; 259 past the last one. The
// one read of a key's sub-keys, for a listing and for the check before a
// write (ReadKey): each name is sought anew, so that both meet a damaged
// page of the index of keys alike.
LONG SubKeyNameAt(Store& s, sqlite3_int64 key, DWORD index, const std::string* after, std::string* name) {
  Stmt q(s, after ? "SELECT name, id FROM keys WHERE parent=?1 AND name>?2 ORDER BY name LIMIT 1"
                  : "SELECT name, id FROM keys WHERE parent=?1 ORDER BY name LIMIT 1 OFFSET ?2");
  q.Bind(1, key);
  if (after) {
    q.Bind(2, *after);
  } else {
    q.Bind(2, static_cast<sqlite3_int64>(index));
  }
  const int step = q.Step();
  if (step == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (step != SQLITE_ROW) return FromSqlite(step);
  std::string found;
  const LONG r = CheckKeyRow(s, q.Int(1), key, q.Text(0), &found);
  if (r != ERROR_SUCCESS) return r;
  // The index hands the names out in its order: one out of it is damage.
  if (after && CompareNames(nullptr, static_cast<int>(after->size()), after->data(), static_cast<int>(found.size()),
                            found.data()) >= 0)
    return ERROR_REGISTRY_CORRUPT;
  *name = std::move(found);
  return ERROR_SUCCESS;
}

}  // namespace regstore

namespace {

// The one read of a value's row, for every listing, query and write of a
// value: by its id, as a walk of the key's values found it (`byName`
// false), or by its name through the index of values by key and name. The
// row is the one the values table holds, and it must be the row asked for
// by both indexes: a row of the key `key` that the index by key and name
// gives for its name (case aside, as the store compares names), and, when
// reached by its id, that the walk's index gave. 2 when the value is not
// there (or went, for a walk, since it read the id); 1015 when an index
// leads to another row, or to none.
LONG ReadValueRow(Store& s, sqlite3_int64 key, sqlite3_int64 id, std::string_view name, bool byName, ValueRow* row) {
  if (byName) {
    Stmt find(s, "SELECT id FROM vals WHERE key=?1 AND name=?2");
    const int step = find.Bind(1, key).Bind(2, name).Step();
    if (step == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (step != SQLITE_ROW) return FromSqlite(step);
    id = find.Int(0);
  }
  {
    Stmt q(s, std::string("SELECT key, name, type, data, ") + s.SecretFlag() + " FROM vals WHERE id=?1");
    const int step = q.Bind(1, id).Step();
    if (step != SQLITE_ROW && step != SQLITE_DONE) return FromSqlite(step);
    if (step == SQLITE_DONE || q.Int(0) != key) {
      if (byName) return ERROR_REGISTRY_CORRUPT;
      // Deleted since the walk read its id, unless its index still names it.
      bool named = false;
      const LONG r = WalkIndexNames(s, key, id, &named);
      if (r != ERROR_SUCCESS) return r;
      return named ? static_cast<LONG>(ERROR_REGISTRY_CORRUPT) : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    row->id = id;
    row->name = q.Text(1);
    row->type = static_cast<DWORD>(q.Int(2));
    const BYTE* data = q.Blob(3);
    row->data.assign(data ? reinterpret_cast<const char*>(data) : "", q.Bytes(3));
    row->secret = q.Int(4) != 0;
  }
  if (byName)
    return SameName(row->name, name) ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_REGISTRY_CORRUPT);
  Stmt find(s, "SELECT id FROM vals WHERE key=?1 AND name=?2");
  const int step = find.Bind(1, key).Bind(2, row->name).Step();
  if (step != SQLITE_ROW && step != SQLITE_DONE) return FromSqlite(step);
  return step == SQLITE_ROW && find.Int(0) == id ? static_cast<LONG>(ERROR_SUCCESS)
                                                 : static_cast<LONG>(ERROR_REGISTRY_CORRUPT);
}

}  // namespace

namespace regstore {

// The data of secret value `id` from the secrets file: 2 when it is not
// there (lost in a crash between the two files' commits).
LONG ReadSecretData(Store& s, sqlite3_int64 id, std::string* data) {
  Stmt q(s, "SELECT data FROM sec.secrets WHERE id=?1");
  const int step = q.Bind(1, id).Step();
  if (step == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (step != SQLITE_ROW) return FromSqlite(step);
  const BYTE* bytes = q.Blob(0);
  data->assign(bytes ? reinterpret_cast<const char*>(bytes) : "", q.Bytes(0));
  return ERROR_SUCCESS;
}

}  // namespace regstore

namespace {

// The ids read first by a walk of a key's values through the index of
// values by key; each later run reads as many as the walk holds.
constexpr sqlite3_int64 kFirstValueIds = 16;

// Appends to a walk the ids of its key's values above its last one, in
// creation order: a run of them through the index of values by key, all of
// them through the key's unique index in a store without it. The ids of an
// index of one key are unique: one met twice is damage.
LONG ReadValueIds(Store& s, Store::ValueWalk& w) {
  const std::size_t known = w.ids.size();
  Stmt q(s, s.keyIndex ? "SELECT id FROM vals WHERE key=?1 AND id>?2 ORDER BY id LIMIT ?3"
                       : "SELECT id FROM vals WHERE key=?1 AND id>?2");
  q.Bind(1, w.key).Bind(2, w.ids.empty() ? sqlite3_int64{0} : w.ids.back());
  if (s.keyIndex) q.Bind(3, std::max(kFirstValueIds, static_cast<sqlite3_int64>(known)));
  int step;
  LONG r = ERROR_SUCCESS;
  while ((step = q.Step()) == SQLITE_ROW) {
    if (s.keyIndex && !w.ids.empty() && q.Int(0) <= w.ids.back()) r = ERROR_REGISTRY_CORRUPT;
    w.ids.push_back(q.Int(0));
  }
  if (step != SQLITE_DONE) r = FromSqlite(step);
  if (r == ERROR_SUCCESS && !s.keyIndex) {
    const auto from = w.ids.begin() + static_cast<std::ptrdiff_t>(known);
    std::sort(from, w.ids.end());
    if (std::adjacent_find(from, w.ids.end()) != w.ids.end()) r = ERROR_REGISTRY_CORRUPT;
  }
  if (r != ERROR_SUCCESS) w.ids.resize(known);
  return r;
}

// The last value id the store has used.
LONG LastValueId(Store& s, sqlite3_int64* id) {
  Stmt q(s, "SELECT seq FROM sqlite_sequence WHERE name='vals'");
  const int step = q.Step();
  *id = step == SQLITE_ROW ? q.Int(0) : 0;
  return FromSqlite(step);
}

}  // namespace

namespace regstore {

// Begins a walk of the values of `key` (see Store::ValueWalk).
LONG BeginValueWalk(Store& s, sqlite3_int64 key, Store::ValueWalk* w) {
  *w = Store::ValueWalk{};
  w->key = key;
  return LastValueId(s, &w->lastAtStart);
}

// The next value of a walk from its id `ids[from]` on (`again`: the one it
// handed out last, asked for once more), read with ReadValueRow: a value
// deleted since the walk read its id is passed over, and so is one made
// meanwhile whose name the walk already handed out. 259 past the last one,
// once the key's two indexes agree on their count.
LONG NextValue(Store& s, Store::ValueWalk& w, std::size_t from, bool again, ValueRow* row) {
  for (std::size_t i = from;; ++i) {
    while (i >= w.ids.size()) {
      // The next ids, and those of the values made since they were read.
      const std::size_t known = w.ids.size();
      LONG r = ReadValueIds(s, w);
      if (r != ERROR_SUCCESS) return r;
      if (w.ids.size() == known) {
        r = IndexesAgree(s, w);
        return r != ERROR_SUCCESS ? r : static_cast<LONG>(ERROR_NO_MORE_ITEMS);
      }
    }
    const LONG r = ReadValueRow(s, w.key, w.ids[i], std::string_view(), false, row);
    if (r == ERROR_FILE_NOT_FOUND) continue;  // deleted since
    if (r != ERROR_SUCCESS) return r;
    const bool same = again && i + 1 == w.next;
    if (!same) {
      std::string folded = NameKey(row->name);
      if (w.ids[i] > w.lastAtStart && w.names.count(folded) != 0) continue;  // deleted and made again
      w.names.insert(std::move(folded));
    }
    w.next = i + 1;
    w.repeatable = true;
    return ERROR_SUCCESS;
  }
}

}  // namespace regstore

namespace {

// The generation of the store's keys (see Store::walks): another
// connection's commit moves it.
LONG KeysGeneration(Store& s, unsigned long long* generation) {
  Stmt q(s, "PRAGMA data_version");
  const int rc = q.Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  if (q.Int(0) != s.dataVersion) {
    s.dataVersion = q.Int(0);
    ++s.keysGeneration;
  }
  *generation = s.keysGeneration;
  return ERROR_SUCCESS;
}

// The id of the child `name` of `parent`, or 0.
LONG FindChild(Store& s, sqlite3_int64 parent, std::string_view name, sqlite3_int64* id) {
  Stmt q(s, "SELECT id FROM keys WHERE parent=?1 AND name=?2");
  const int rc = q.Bind(1, parent).Bind(2, name).Step();
  *id = rc == SQLITE_ROW ? q.Int(0) : 0;
  if (rc == SQLITE_ROW) return CheckKeyRow(s, *id, parent, name, nullptr);
  return FromSqlite(rc);
}

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t cut = rest.find('\\');
    const std::string_view part = rest.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return parts;
}

LONG ResolvePath(Store& s, sqlite3_int64 start, std::string_view path, sqlite3_int64* id) {
  LONG rc = CheckKey(s, start);
  if (rc != ERROR_SUCCESS) return rc;
  sqlite3_int64 cur = start;
  for (std::string_view part : SplitPath(path)) {
    rc = FindChild(s, cur, part, &cur);
    if (rc != ERROR_SUCCESS) return rc;
    if (cur == 0) return ERROR_FILE_NOT_FOUND;
  }
  *id = cur;
  return ERROR_SUCCESS;
}

LONG CreatePath(Store& s, sqlite3_int64 start, std::string_view path, sqlite3_int64* id, bool* created) {
  LONG rc = CheckKey(s, start);
  if (rc != ERROR_SUCCESS) return rc;
  sqlite3_int64 cur = start;
  *created = false;
  for (std::string_view part : SplitPath(path)) {
    sqlite3_int64 child = 0;
    rc = FindChild(s, cur, part, &child);
    if (rc != ERROR_SUCCESS) return rc;
    if (child == 0) {
      rc = CheckPlace(s, cur);
      if (rc != ERROR_SUCCESS) return rc;
      // Never an id handed out before, so that a handle on a key gone with
      // a rolled-back transaction stays dead (1018).
      Stmt ins(s,
               "INSERT INTO keys(id, parent, name) VALUES(max(?3, coalesce((SELECT seq FROM sqlite_sequence"
               " WHERE name='keys'), 0) + 1), ?1, ?2)");
      ++s.keysGeneration;
      rc = FromSqlite(ins.Bind(1, cur).Bind(2, part).Bind(3, s.lastKeyId + 1).Step());
      if (rc != ERROR_SUCCESS) return rc;
      child = sqlite3_last_insert_rowid(s.db);
      NoteKeyMade(s, child);
      if (s.wholeKeys.size() < kMaxWholeKeys) s.wholeKeys.insert(child);
      *created = true;
    } else {
      *created = false;
    }
    cur = child;
  }
  *id = cur;
  return ERROR_SUCCESS;
}

bool AsksToWrite(REGSAM sam) { return (sam & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK)) != 0; }

// Whether a sub-key path is one the system refuses (161): a path below a
// key never starts with a backslash.
bool BadSubKeyPath(const char* path) { return path != nullptr && path[0] == '\\'; }

// Copies a name into a caller's buffer of `*size` bytes; 234 when it does
// not fit with its 0 byte. On success `*size` is the name's length.
LONG CopyName(const std::string& name, char* buf, DWORD* size) {
  if (!buf || !size) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(buf, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Hands out type and data as RegQueryValueEx does.
LONG CopyData(DWORD type, const BYTE* data, DWORD size, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  if (lpType) *lpType = type;
  if (!lpData) {
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
  }
  if (!lpcbData) return ERROR_INVALID_PARAMETER;
  if (*lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(lpData, data, size);
  *lpcbData = size;
  return ERROR_SUCCESS;
}

// Hands out a value row (its type and data, as RegQueryValueEx does); the
// data of a secret value comes from the secrets file, and only when asked
// for.
LONG CopyValue(Store& s, sqlite3_int64 id, bool secret, DWORD type, const BYTE* data, DWORD size, DWORD* lpType,
               BYTE* lpData, DWORD* lpcbData) {
  if (!secret) return CopyData(type, data, size, lpType, lpData, lpcbData);
  if (!lpData && !lpcbData) return CopyData(type, nullptr, 0, lpType, nullptr, nullptr);
  if (!s.secretsAttached)
    return s.secretsError != ERROR_SUCCESS ? s.secretsError : static_cast<LONG>(ERROR_ACCESS_DENIED);
  std::string stored;
  const LONG r = ReadSecretData(s, id, &stored);
  if (r != ERROR_SUCCESS) return r;
  return CopyData(type, reinterpret_cast<const BYTE*>(stored.data()), static_cast<DWORD>(stored.size()), lpType, lpData,
                  lpcbData);
}

// Hands out a value row as CopyValue does.
LONG CopyRow(Store& s, const ValueRow& row, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  return CopyValue(s, row.id, row.secret, row.type, reinterpret_cast<const BYTE*>(row.data.data()),
                   static_cast<DWORD>(row.data.size()), lpType, lpData, lpcbData);
}

// Opens `lpSubKey` below `hKey`; when it is missing and `create` is set,
// creates it. With MAXIMUM_ALLOWED the handle gets every right the user
// holds on the store.
LONG OpenKey(HKEY hKey, const char* lpSubKey, REGSAM sam, bool create, PHKEY phkResult, DWORD* disposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // A failed call leaves no handle behind, as the system's (the caller's
  // old one is never taken for the new key).
  *phkResult = nullptr;
  const std::string_view path = lpSubKey ? lpSubKey : "";
  if (create) {
    for (std::string_view part : SplitPath(path))
      if (NameLength(part) > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
  }
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if (BadSubKeyPath(lpSubKey)) return ERROR_BAD_PATHNAME;
  sqlite3_int64 id = 0;
  bool mayWrite = false;
  rc = RunOnKey(hKey, h, false, [&](Store& s) {
    mayWrite = CanWrite(s);
    LONG r = ResolvePath(s, h.key, path, &id);
    // A key opened to be written or made, that reads as missing, may be
    // one a damaged index hides: the write it begins checks the store
    // first (CheckWhole), as the write itself would.
    if (r == ERROR_FILE_NOT_FOUND && (create || AsksToWrite(sam))) {
      const LONG whole = CheckWhole(s);
      if (whole != ERROR_SUCCESS) r = whole;
    }
    return r;
  });
  bool created = false;
  if (rc == ERROR_FILE_NOT_FOUND && create) {
    if (!(h.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    rc = RunOnKey(hKey, h, true, [&](Store& s) {
      if (!CanWrite(s)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
      return CreatePath(s, h.key, path, &id, &created);
    });
    mayWrite = true;
  }
  if (rc != ERROR_SUCCESS) return rc;
  REGSAM access = sam;
  if (sam & MAXIMUM_ALLOWED)
    access = mayWrite ? KEY_ALL_ACCESS : KEY_READ;
  else if (AsksToWrite(sam) && !mayWrite)
    return ERROR_ACCESS_DENIED;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *phkResult = Reg().Add(Handle{h.store, id, access});
  return ERROR_SUCCESS;
}

bool IsLocalMachineName(const char* name) {
  std::string_view n = name ? name : "";
  while (!n.empty() && (n.front() == '\\' || n.front() == '/')) n.remove_prefix(1);
  if (n.empty() || n == ".") return true;
  auto same = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
  };
  if (same(n, "localhost")) return true;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  std::string_view h = host;
  return same(n, h) || same(n, h.substr(0, h.find('.')));
}

}  // namespace

// ---------------------------------------------------------------------------

LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenKey(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegCreateKey(HKEY hKey, const char* lpSubKey, PHKEY phkResult) {
  return OpenKey(hKey, lpSubKey, MAXIMUM_ALLOWED, true, phkResult, nullptr);
}

LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD, char*, DWORD, REGSAM samDesired, const void*,
                    PHKEY phkResult, DWORD* lpdwDisposition) {
  return OpenKey(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  return RunOnKey(hKey, h, false, [&](Store& s) {
    LONG r = CheckKey(s, h.key);
    if (r != ERROR_SUCCESS) return r;
    ValueRow row;
    r = ReadValueRow(s, h.key, 0, lpValueName ? lpValueName : "", true, &row);
    if (r == ERROR_FILE_NOT_FOUND && !lpData && lpcbData) {
      // As the system: a size asked for alone is 0 for a missing value.
      *lpcbData = 0;
    }
    if (r != ERROR_SUCCESS) return r;
    return CopyRow(s, row, lpType, lpData, lpcbData);
  });
}

LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if (!(h.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::string_view name = lpValueName ? lpValueName : "";
  if (NameLength(name) > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  return RunOnKey(hKey, h, true, [&](Store& s) {
    LONG r = CheckKey(s, h.key);
    if (r == ERROR_SUCCESS) r = CheckPlace(s, h.key);
    if (r != ERROR_SUCCESS) return r;
    sqlite3_int64 id = 0;
    bool secret = false;
    {
      ValueRow row;
      r = ReadValueRow(s, h.key, 0, name, true, &row);
      if (r == ERROR_SUCCESS) {
        id = row.id;
        secret = row.secret;
      } else if (r != ERROR_FILE_NOT_FOUND) {
        return r;
      }
    }
    if (!secret) {
      r = IsMarkedSecret(s, h.key, name, &secret);
      if (r != ERROR_SUCCESS) return r;
    }
    if (!secret) {
      if (id) {
        Stmt upd(s, "UPDATE vals SET type=?2, data=?3 WHERE id=?1");
        return FromSqlite(upd.Bind(1, id).Bind(2, dwType).BindBlob(3, lpData, cbData).Step());
      }
      Stmt ins(s, "INSERT INTO vals(id, key, name, type, data) VALUES(" kNewValueId ", ?1, ?2, ?3, ?4)");
      r = FromSqlite(ins.Bind(1, h.key)
                         .Bind(2, name)
                         .Bind(3, dwType)
                         .BindBlob(4, lpData, cbData)
                         .Bind(5, s.lastValueId + 1)
                         .Step());
      if (r == ERROR_SUCCESS) NoteValueMade(s, sqlite3_last_insert_rowid(s.db));
      return r;
    }
    // A secret value: the row in the store every user reads, the data in
    // the owner's secrets file (one that is damaged stays as it is).
    if (!s.secretsAttached)
      return s.secretsError == ERROR_REGISTRY_CORRUPT ? s.secretsError : static_cast<LONG>(ERROR_ACCESS_DENIED);
    if (id) {
      Stmt upd(s, "UPDATE vals SET type=?2, data=zeroblob(0), secret=1 WHERE id=?1");
      r = FromSqlite(upd.Bind(1, id).Bind(2, dwType).Step());
    } else {
      Stmt ins(
          s, "INSERT INTO vals(id, key, name, type, data, secret) VALUES(" kNewValueId ", ?1, ?2, ?3, zeroblob(0), 1)");
      r = FromSqlite(ins.Bind(1, h.key).Bind(2, name).Bind(3, dwType).Bind(5, s.lastValueId + 1).Step());
      id = sqlite3_last_insert_rowid(s.db);
      if (r == ERROR_SUCCESS) NoteValueMade(s, id);
    }
    if (r != ERROR_SUCCESS) return r;
    Stmt put(s, "INSERT OR REPLACE INTO sec.secrets(id, data) VALUES(?1, ?2)");
    return FromSqlite(put.Bind(1, id).BindBlob(2, lpData, cbData).Step());
  });
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*, char* lpClass, DWORD* lpcchClass,
                  FILETIME* lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  std::string name;
  rc = RunOnKey(hKey, h, false, [&](Store& s) {
    LONG r = CheckKey(s, h.key);
    if (r != ERROR_SUCCESS) return r;
    unsigned long long generation = 0;
    r = KeysGeneration(s, &generation);
    if (r != ERROR_SUCCESS) return r;
    // The next index of a walk goes on from the name handed out last (the
    // names are unique under the key's collation); any other index counts
    // from the first.
    const auto walk = s.walks.find(h.key);
    const bool next = dwIndex > 0 && walk != s.walks.end() && walk->second.index + 1 == dwIndex &&
                      walk->second.generation == generation;
    r = SubKeyNameAt(s, h.key, dwIndex, next ? &walk->second.name : nullptr, &name);
    if (r != ERROR_SUCCESS) return r;
    if (s.walks.size() > kMaxWalks) s.walks.clear();
    s.walks[h.key] = Store::KeyWalk{dwIndex, name, generation};
    return static_cast<LONG>(ERROR_SUCCESS);
  });
  if (rc != ERROR_SUCCESS) return rc;
  if (lpClass && lpcchClass && *lpcchClass) {
    lpClass[0] = '\0';
    *lpcchClass = 0;
  }
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{};
  return CopyName(name, lpName, lpcchName);
}

LONG RegEnumKey(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName) {
  return RegEnumKeyEx(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                  BYTE* lpData, DWORD* lpcbData) {
  if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  const auto handle = reinterpret_cast<std::uintptr_t>(hKey);
  const DWORD nameRoom = *lpcchValueName;
  return RunOnKey(hKey, h, false, [&](Store& s) {
    *lpcchValueName = nameRoom;  // a try again finds the room the caller gave
    LONG r = CheckKey(s, h.key);
    if (r != ERROR_SUCCESS) return r;
    // The next index of a walk goes on after the value handed out last,
    // the same index (asked again with a larger buffer) reads from it, so
    // a value deleted meanwhile is passed over and one added comes at the
    // end (see Store::ValueWalk). Any other index begins a walk from the
    // values the key holds now.
    auto found = s.valueWalks.find(handle);
    const bool goOn = found != s.valueWalks.end() && found->second.key == h.key && dwIndex > 0 &&
                      (found->second.index + 1 == dwIndex || found->second.index == dwIndex);
    std::size_t from = 0;
    bool again = false;
    if (goOn) {
      again = found->second.index == dwIndex && found->second.repeatable;
      from = found->second.next - (again ? 1 : 0);
    } else {
      if (found != s.valueWalks.end()) {
        s.valueWalks.erase(found);
      } else if (s.valueWalks.size() >= kMaxWalks) {
        s.valueWalks.clear();
      }
      Store::ValueWalk fresh;
      r = BeginValueWalk(s, h.key, &fresh);
      if (r != ERROR_SUCCESS) return r;
      from = dwIndex;
      found = s.valueWalks.emplace(handle, std::move(fresh)).first;
    }
    Store::ValueWalk& w = found->second;
    ValueRow row;
    r = NextValue(s, w, from, again, &row);
    if (r == ERROR_NO_MORE_ITEMS) s.valueWalks.erase(found);
    if (r != ERROR_SUCCESS) return r;
    w.index = dwIndex;
    r = CopyName(row.name, lpValueName, lpcchValueName);
    // A name that does not fit still gives the value's type and data
    // size, as the system's call does (the data is not copied); a size
    // that cannot be read (a secret of another user) gives its reason.
    const bool nameFits = r == ERROR_SUCCESS;
    if (!nameFits && r != ERROR_MORE_DATA) return r;
    const LONG value = CopyRow(s, row, lpType, nameFits ? lpData : nullptr, lpcbData);
    return nameFits || value != ERROR_SUCCESS ? value : r;
  });
}

namespace {

// Runs `edit(store, id)` in a write transaction on the key that `subKey`
// names below `hKey` (null or empty: `hKey` itself), once the store may be
// written and the key is found.
template <typename Edit>
LONG EditKey(HKEY hKey, const char* subKey, Edit&& edit) {
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if (BadSubKeyPath(subKey)) return ERROR_BAD_PATHNAME;
  return RunOnKey(hKey, h, true, [&](Store& s) {
    if (!CanWrite(s)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    sqlite3_int64 id = 0;
    LONG r = ResolvePath(s, h.key, std::string_view(subKey ? subKey : ""), &id);
    if (r == ERROR_SUCCESS) r = CheckPlace(s, id);
    if (r != ERROR_SUCCESS) return r;
    return static_cast<LONG>(edit(s, id));
  });
}

}  // namespace

LONG RegDeleteKey(HKEY hKey, const char* lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return EditKey(hKey, lpSubKey, [](Store& s, sqlite3_int64 id) {
    if (id == kRootKeyId) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    Stmt kids(s, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
    const int step = kids.Bind(1, id).Step();
    if (step == SQLITE_ROW) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    if (step != SQLITE_DONE) return FromSqlite(step);
    // The values as the key's read found them, each by its own row.
    std::vector<sqlite3_int64> ids;
    LONG r = ReadKey(s, id, &ids);
    if (r != ERROR_SUCCESS) return r;
    for (sqlite3_int64 value : ids) {
      if (s.secretsAttached) {
        Stmt ds(s, "DELETE FROM sec.secrets WHERE id=?1");
        r = FromSqlite(ds.Bind(1, value).Step());
        if (r != ERROR_SUCCESS) return r;
      }
      Stmt dv(s, "DELETE FROM vals WHERE id=?1");
      r = FromSqlite(dv.Bind(1, value).Step());
      if (r != ERROR_SUCCESS) return r;
    }
    Stmt dk(s, "DELETE FROM keys WHERE id=?1");
    ++s.keysGeneration;
    return FromSqlite(dk.Bind(1, id).Step());
  });
}

namespace {

// Whether the marks keep exactly the secret values of the keys from `top`
// down secret: false when a value is secret where no mark names it, or in
// the clear where one does.
LONG SecretsStillMarked(Store& s, sqlite3_int64 top, bool* ok) {
  *ok = true;
  // Without marks and a secrets file no value can be secret.
  if (!s.secretColumn || (s.marks.empty() && !s.secretsAttached)) return ERROR_SUCCESS;
  Stmt q(s,
         (std::string(kSubtreeCte) + "SELECT key, name, secret FROM vals WHERE key IN (SELECT id FROM tree)").c_str());
  q.Bind(1, top);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) {
    bool marked = false;
    const LONG r = IsMarkedSecret(s, q.Int(0), q.Text(1), &marked);
    if (r != ERROR_SUCCESS) return r;
    if (marked != (q.Int(2) != 0)) {
      *ok = false;
      return ERROR_SUCCESS;
    }
  }
  return rc == SQLITE_DONE ? static_cast<LONG>(ERROR_SUCCESS) : FromSqlite(rc);
}

}  // namespace

// The standard right to delete, which KEY_ALL_ACCESS holds and KEY_READ
// and KEY_WRITE do not.
constexpr REGSAM kDeleteRight = 0x00010000;

LONG RegDeleteTree(HKEY hKey, const char* lpSubKey) {
  {
    // As the system: the handle must have been opened with the right to
    // delete.
    Handle h;
    const LONG rc = Reg().Lookup(hKey, &h);
    if (rc != ERROR_SUCCESS) return rc;
    if ((h.access & kDeleteRight) == 0) return ERROR_ACCESS_DENIED;
  }
  return EditKey(hKey, lpSubKey, [&](Store& s, sqlite3_int64 id) {
    LONG r;
    // Null or empty: what the key holds goes, and the key stays.
    const bool keepTop = lpSubKey == nullptr || *lpSubKey == '\0';
    if (id == kRootKeyId && !keepTop) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    // The keys to go: below `id`, and `id` itself unless it stays.
    const std::string cte = std::string(kSubtreeCte) + (keepTop ? ", gone(id) AS (SELECT id FROM tree WHERE id <> ?1) "
                                                                : ", gone(id) AS (SELECT id FROM tree) ");
    r = CheckTree(s, id);
    if (r != ERROR_SUCCESS) return r;
    ++s.keysGeneration;
    if (s.secretsAttached) {
      Stmt ds(s, (std::string(kSubtreeCte) +
                  "DELETE FROM sec.secrets WHERE id IN (SELECT v.id FROM vals v WHERE v.key IN (SELECT id FROM tree))")
                     .c_str());
      r = FromSqlite(ds.Bind(1, id).Step());
      if (r != ERROR_SUCCESS) return r;
    }
    Stmt dv(s, (std::string(kSubtreeCte) +
                "DELETE FROM vals WHERE id IN (SELECT v.id FROM vals v WHERE v.key IN (SELECT id FROM tree))")
                   .c_str());
    r = FromSqlite(dv.Bind(1, id).Step());
    if (r != ERROR_SUCCESS) return r;
    Stmt dk(s, (cte + "DELETE FROM keys WHERE id IN (SELECT id FROM gone)").c_str());
    return FromSqlite(dk.Bind(1, id).Step());
  });
}

// The rights of KEY_WRITE that a handle needs to rename a key.
constexpr REGSAM kRenameRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

LONG RegRenameKey(HKEY hKey, const char* lpSubKeyName, const char* lpNewKeyName) {
  const std::string_view name = lpNewKeyName ? lpNewKeyName : "";
  if (name.empty() || name.find('\\') != std::string_view::npos || NameLength(name) > kMaxKeyNameLength)
    return ERROR_INVALID_PARAMETER;
  {
    // The handle must have been opened for writing (see registry.h).
    Handle h;
    const LONG rc = Reg().Lookup(hKey, &h);
    if (rc != ERROR_SUCCESS) return rc;
    if ((h.access & kRenameRights) != kRenameRights) return ERROR_ACCESS_DENIED;
  }
  return EditKey(hKey, lpSubKeyName, [&](Store& s, sqlite3_int64 id) {
    LONG r;
    if (id == kRootKeyId) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    Stmt parentOf(s, "SELECT parent FROM keys WHERE id=?1");
    const int step = parentOf.Bind(1, id).Step();
    if (step != SQLITE_ROW) return FromSqlite(step);
    const sqlite3_int64 parent = parentOf.Int(0);
    sqlite3_int64 existing = 0;
    r = FindChild(s, parent, name, &existing);
    if (r != ERROR_SUCCESS) return r;
    if (existing != 0 && existing != id) return static_cast<LONG>(ERROR_ALREADY_EXISTS);
    Stmt rename(s, "UPDATE keys SET name=?2 WHERE id=?1");
    ++s.keysGeneration;
    r = FromSqlite(rename.Bind(1, id).Bind(2, name).Step());
    if (r != ERROR_SUCCESS) return r;
    // The marks name keys by their paths: a value must not leave its mark
    // behind (and stay secret where nothing asks it), nor come under one in
    // the clear.
    bool marked = true;
    r = SecretsStillMarked(s, id, &marked);
    if (r != ERROR_SUCCESS) return r;
    return marked ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_ACCESS_DENIED);
  });
}

LONG RegDeleteValue(HKEY hKey, const char* lpValueName) {
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if (!(h.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return RunOnKey(hKey, h, true, [&](Store& s) {
    LONG r = CheckKey(s, h.key);
    if (r == ERROR_SUCCESS) r = CheckPlace(s, h.key);
    if (r != ERROR_SUCCESS) return r;
    sqlite3_int64 id = 0;
    {
      ValueRow row;
      r = ReadValueRow(s, h.key, 0, lpValueName ? lpValueName : "", true, &row);
      if (r != ERROR_SUCCESS) return r;
      id = row.id;
    }
    // The data of a secret value, or the copy of one in the clear whose
    // move was cut short.
    if (s.secretsAttached) {
      Stmt ds(s, "DELETE FROM sec.secrets WHERE id=?1");
      r = FromSqlite(ds.Bind(1, id).Step());
      if (r != ERROR_SUCCESS) return r;
    }
    Stmt del(s, "DELETE FROM vals WHERE id=?1");
    return FromSqlite(del.Bind(1, id).Step());
  });
}

LONG RegCloseKey(HKEY hKey) {
  const auto value = reinterpret_cast<std::uintptr_t>(hKey);
  Handle h;
  if ((value < kFirstRoot || value > kLastRoot) && Reg().Lookup(hKey, &h) == ERROR_SUCCESS) {
    // The handle's walk of its values goes with it, unless another thread
    // holds the store (a write transaction): the walks are capped anyway.
    std::unique_lock<std::recursive_mutex> lock(h.store->mu, std::try_to_lock);
    if (lock.owns_lock()) h.store->valueWalks.erase(value);
  }
  return Reg().Remove(hKey);
}

LONG RegConnectRegistry(const char* lpMachineName, HKEY hKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  // A failed call leaves no handle behind (see OpenKey).
  *phkResult = nullptr;
  const auto root = reinterpret_cast<std::uintptr_t>(hKey);
  if (root < kFirstRoot || root > kLastRoot) return ERROR_INVALID_HANDLE;
  if (!IsLocalMachineName(lpMachineName)) return ERROR_NOT_SUPPORTED;
  return RegOpenKeyEx(hKey, nullptr, 0, MAXIMUM_ALLOWED, phkResult);
}

LONG RegBeginWriteTransaction(HKEY hKey) {
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  Store& s = *h.store;
  s.mu.lock();
  rc = Ready(s);
  if (rc == ERROR_SUCCESS && !CanWrite(s)) rc = ERROR_ACCESS_DENIED;
  if (rc == ERROR_SUCCESS && s.damaged) rc = ERROR_REGISTRY_CORRUPT;
  if (rc == ERROR_SUCCESS && s.txDepth == 0) rc = ReadyToWrite(s);
  if (rc == ERROR_SUCCESS) SyncSecretMarks(s);
  if (rc == ERROR_SUCCESS && s.txDepth > 0) rc = s.txLost;
  if (rc == ERROR_SUCCESS && s.txDepth == 0) {
    rc = Exec(s, "BEGIN IMMEDIATE");
    if (rc == ERROR_SUCCESS) {
      rc = CheckWhole(s);
      if (rc != ERROR_SUCCESS) Exec(s, "ROLLBACK");
    }
    s.txFailed = false;
    s.txLost = ERROR_SUCCESS;
    s.txFirstKeyId = 0;
    s.txFirstValueId = 0;
    s.txOwner = std::this_thread::get_id();
  }
  if (rc != ERROR_SUCCESS) {
    s.mu.unlock();
    return rc;
  }
  ++s.txDepth;
  return ERROR_SUCCESS;  // the lock stays with this thread until the end
}

LONG RegEndWriteTransaction(HKEY hKey, BOOL commit) {
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  Store& s = *h.store;
  if (!s.mu.try_lock()) return ERROR_INVALID_PARAMETER;
  if (s.txDepth == 0 || s.txOwner != std::this_thread::get_id()) {
    s.mu.unlock();
    return ERROR_INVALID_PARAMETER;
  }
  // An end that asks to commit a transaction bound to be rolled back
  // says so, at any depth: SQLite ended it (its reason), or an end asked
  // for the rollback (the system's answer for a transaction aborted).
  if (commit && s.txLost != ERROR_SUCCESS) {
    rc = s.txLost;
  } else if (commit && s.txFailed) {
    rc = ERROR_TRANSACTION_ALREADY_ABORTED;
  }
  if (!commit) s.txFailed = true;
  if (--s.txDepth == 0) {
    if (s.txLost != ERROR_SUCCESS) {
      // SQLite ended it without its changes.
      RollBackWrite(s);
      s.txLost = ERROR_SUCCESS;
    } else if (s.txFailed) {
      RollBackWrite(s);
    } else {
      rc = Exec(s, "COMMIT");
      if (rc != ERROR_SUCCESS) {
        RollBackWrite(s);
      } else {
        s.written = true;
      }
    }
  }
  s.mu.unlock();  // this call's
  s.mu.unlock();  // the begin's
  return rc;
}

LONG RegFlushKey(HKEY hKey) {
  Handle h;
  LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  std::lock_guard<std::recursive_mutex> lock(h.store->mu);
  // A handle on a deleted key answers 1018, as every other call; a root
  // is always there.
  const auto value = reinterpret_cast<std::uintptr_t>(hKey);
  if (value < kFirstRoot || value > kLastRoot) {
    rc = RunOnKey(hKey, h, false, [&](Store& s) { return CheckKey(s, h.key); });
    if (rc != ERROR_SUCCESS) return rc;
  }
  return Checkpoint(*h.store);
}

LONG RegMarkSecretValues(HKEY hKey, const char* lpSubKey, const char* lpValueNamePattern) {
  const auto root = reinterpret_cast<std::uintptr_t>(hKey);
  if (root != 0x80000002u && root != 0x80000003u) return ERROR_INVALID_PARAMETER;
  if (!lpValueNamePattern || !*lpValueNamePattern) return ERROR_INVALID_PARAMETER;
  std::string path;
  for (std::string_view part : SplitPath(lpSubKey ? lpSubKey : "")) {
    if (!path.empty()) path += '\\';
    path += part;
  }
  SecretMarks::Get().Add(SecretMark{root, path, lpValueNamePattern});
  return ERROR_SUCCESS;
}

LONG RegCheckWholeStore(HKEY hKey) {
  Handle h;
  const LONG rc = Reg().Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  return RunOnKey(hKey, h, false, [&](Store& s) {
    const LONG r = CheckKey(s, h.key);
    return r != ERROR_SUCCESS ? r : CheckWhole(s);
  });
}

std::string RegStoreRefusal(HKEY hKey) {
  const auto root = reinterpret_cast<std::uintptr_t>(hKey);
  if (root < kFirstRoot || root > kLastRoot) return {};
  Store* s = Reg().StoreOf(root);
  std::lock_guard<std::recursive_mutex> lock(s->mu);
  return s->refused;
}
