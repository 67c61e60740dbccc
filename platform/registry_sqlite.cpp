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
#include "platform/writeall.h"

namespace {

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

// A new value's id: never one handed out before by this connection, even in
// a transaction that was rolled back (?5: the highest it made, plus one).
#define kNewValueId "max(?5, coalesce((SELECT seq FROM sqlite_sequence WHERE name='vals'), 0) + 1)"

// A save of a large fleet writes tens of megabytes in one transaction:
// with SQLite's 2 MB page cache it spilled pages to the journal, and read
// them back, all along the way.
const char* const kCacheSize = "PRAGMA cache_size=-32768";

const char* const kSecretsSchema =
    "CREATE TABLE IF NOT EXISTS sec.secrets(id INTEGER PRIMARY KEY, data BLOB NOT NULL);";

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

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return "/";
}

const char* RootFileName(std::uintptr_t root) {
  switch (root) {
    case 0x80000000u: return "HKEY_CLASSES_ROOT";
    case 0x80000001u: return "HKEY_CURRENT_USER";
    case 0x80000002u: return "HKEY_LOCAL_MACHINE";
    default: return "HKEY_USERS";
  }
}

Location LocationOf(std::uintptr_t root) {
  const bool machine = root == 0x80000002u || root == 0x80000003u;
  Location loc;
  loc.root = root;
  loc.machine = machine;
  const char* dir = std::getenv("HARBIX_REGISTRY_DIR");
  if (dir && *dir) {
    loc.folder = dir;
  } else if (machine) {
    loc.folder = "/var/lib/harbix/registry";
    loc.folderMode = 0755;
  } else {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string config = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeFolder() + "/.config";
    loc.folder = config + "/harbix/registry";
  }
  while (loc.folder.size() > 1 && loc.folder.back() == '/') loc.folder.pop_back();
  if (machine) {
    // Readable by every user, as the machine's settings are.
    loc.fileMode = 0644;
    loc.privateToUser = false;
  }
  loc.file = loc.folder + "/" + RootFileName(root) + ".db";
  if (machine) loc.secretsFile = loc.folder + "/" + RootFileName(root) + ".secrets.db";
  loc.given = loc.file;
  return loc;
}

// Whether no other user can change the folder `path` (no symbolic link in
// it) nor any folder above it, as OpenSSH's StrictModes judges the folders
// of a file it guards: each belongs to this user or root and no one else
// may write it. One exception: a folder of root's that every user may
// write but whose sticky bit keeps them from renaming or removing what
// others own (/tmp) is accepted, for the entries below it belong to this
// user or root in turn. Returns the first folder that fails, or empty.
std::string UnsafeFolder(std::string path) {
  for (;;) {
    if (path.empty()) path = "/";
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path;
    if (st.st_uid != geteuid() && st.st_uid != 0) return path;
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && !(st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0)) return path;
    if (path == "/") return {};
    path.erase(path.rfind('/'));
  }
}

// Follows the symbolic links on the way to the store's folder when no other
// user could have placed or changed them, nor any folder they lead through
// (see UnsafeFolder): the store is then used at the folder they lead to,
// opened through no link (the store file and its journal files are never
// followed through one). Returns 0, or 5 with `*refused` naming the link or
// folder another user could have placed or changed; sets `*linked` when a
// link was followed. Nothing is made: the folders still missing are made
// below the last one there.
LONG FollowLinks(Location& loc, bool* linked, std::string* refused) {
  *linked = false;
  refused->clear();
  std::string path = loc.folder;
  if (path.empty()) return ERROR_SUCCESS;
  if (path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return ERROR_SUCCESS;
    path = std::string(cwd) + "/" + path;
  }
  // The parts still to walk, the next one last.
  std::vector<std::string> parts;
  auto push = [&parts](const std::string& p) {
    std::vector<std::string> split;
    std::size_t start = 0;
    while (start <= p.size()) {
      const std::size_t end = std::min(p.find('/', start), p.size());
      split.push_back(p.substr(start, end - start));
      start = end + 1;
    }
    parts.insert(parts.end(), split.rbegin(), split.rend());
  };
  push(path);
  std::string current;  // walked so far, without links; empty: "/"
  bool missing = false;
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.back());
    parts.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      current.erase(current.rfind('/') == std::string::npos ? 0 : current.rfind('/'));
      continue;
    }
    const std::string next = current + "/" + part;
    struct stat st;
    if (missing || lstat(next.c_str(), &st) != 0) {
      // Left to PrepareFolder: it makes what is missing, and refuses
      // what this user may not look at.
      if (!missing && errno != ENOENT) return ERROR_SUCCESS;
      missing = true;
      current = next;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      current = next;
      continue;
    }
    *linked = true;
    if (++links > 40) return Win32ErrorFromErrno(ELOOP, true);
    if (st.st_uid != geteuid() && st.st_uid != 0) {
      *refused = next;
      return ERROR_ACCESS_DENIED;
    }
    *refused = UnsafeFolder(current);
    if (!refused->empty()) return ERROR_ACCESS_DENIED;
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = readlink(next.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return ERROR_ACCESS_DENIED;
    target.resize(static_cast<std::size_t>(n));
    if (target[0] == '/') current.clear();
    push(target);
  }
  if (!*linked) return ERROR_SUCCESS;
  if (current.empty()) current = "/";
  // The folders there, up to the root (those still missing are made by
  // this user).
  std::string there = current;
  struct stat st;
  while (there != "/" && lstat(there.c_str(), &st) != 0) there.erase(std::max<std::size_t>(there.rfind('/'), 1));
  *refused = UnsafeFolder(there);
  if (!refused->empty()) return ERROR_ACCESS_DENIED;
  loc.folder = current;
  const std::string name = loc.given.substr(loc.given.rfind('/') + 1);
  loc.file = loc.folder + "/" + name;
  if (!loc.secretsFile.empty())
    loc.secretsFile = loc.folder + "/" + loc.secretsFile.substr(loc.secretsFile.rfind('/') + 1);
  return ERROR_SUCCESS;
}

// Whether nothing is at `path` while every folder above it lets this user
// in: a store that is not there. Otherwise, when `path` cannot be looked
// at, `*reason` says why: 5 for a folder above that the user may not enter
// or a file standing where a folder should be, as for a file in place of
// the store's folder. A store the user may not reach is refused, never
// taken for a missing one.
bool Missing(const std::string& path, LONG* reason) {
  struct stat st;
  *reason = ERROR_SUCCESS;
  if (lstat(path.c_str(), &st) == 0) return false;
  if (errno == ENOENT) return true;
  *reason =
      static_cast<LONG>(errno == ENOTDIR ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : Win32ErrorFromErrno(errno, true));
  return false;
}

// Creates the missing folders of `folder`. Returns 0, or the reason the
// store cannot be used at all; `*exists` is false when the folder is not
// there and this user may not make it (an empty store, until its owner
// writes one).
LONG PrepareFolder(const Location& loc, bool* exists) {
  *exists = false;
  std::string path;
  std::size_t pos = 0;
  LONG reason = ERROR_SUCCESS;
  while (pos != std::string::npos) {
    pos = loc.folder.find('/', pos + 1);
    path = loc.folder.substr(0, pos);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), loc.folderMode) != 0 && errno != EEXIST) {
      const int made = errno;
      // mkdir says EACCES both for a folder above that the user may not
      // enter and for one they may not add to: only the second leaves a
      // missing store.
      if (Missing(path, &reason)) {
        if (made == EACCES || made == EROFS || made == EPERM || made == ENOENT) return ERROR_SUCCESS;
        return Win32ErrorFromErrno(made, true);
      }
      if (reason != ERROR_SUCCESS) return reason;
      // Made by another process meanwhile.
    }
  }
  struct stat st;
  if (lstat(loc.folder.c_str(), &st) != 0)
    return Missing(loc.folder, &reason) ? static_cast<LONG>(ERROR_SUCCESS) : reason;
  if (!S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  if (loc.privateToUser && st.st_uid != geteuid()) return ERROR_ACCESS_DENIED;
  *exists = true;
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Stores.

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

// How often, and how long at most between tries, a read that met such a
// failure is tried again: about two seconds in all, after which the
// failure is the answer.
constexpr int kReadTries = 40;
constexpr int kMaxReadPauseMs = 50;
constexpr auto kReadRetryBudget = std::chrono::seconds(2);
// How long a reader who may not write waits for another process's lock on
// the store (one held while a connection closes, or mends the journal's
// index) before the store is busy: within the same two seconds.
constexpr int kReaderBusyTimeoutMs = 2000;

void PauseBeforeTry(int tried) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1 << std::min(tried, 10), kMaxReadPauseMs)));
}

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

sqlite3* OpenConnection(const char* path, int flags, int* rc) {
  PadPageCache();
  sqlite3* db = nullptr;
  *rc = sqlite3_open_v2(path, &db, flags, nullptr);
  if (*rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 0);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_create_collation_v2(db, "REGNAME", SQLITE_UTF8, nullptr, CompareNames, nullptr);
  // SQLite checks the cells of each page it loads into its cache: without
  // it, a damaged cell of an index page is read where it points, and what a
  // lookup meets there depends on the way it took through the page.
  ExecRaw(db, "PRAGMA cell_size_check=ON");
  return db;
}

// What a store file holds of the current layout.
struct Schema {
  bool tables = false;        // keys and vals
  bool secretColumn = false;  // vals.secret
  bool marksTable = false;    // secret_names
  bool keyIndex = false;      // vals_by_key
  bool Current() const { return tables && secretColumn && marksTable && keyIndex; }
};

// Reads the layout; the SQLite result code (a damaged file fails here).
int ReadSchema(sqlite3* db, Schema* schema) {
  *schema = Schema{};
  Stmt q(db,
         "SELECT (SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('keys','vals')),"
         " (SELECT count(*) FROM sqlite_master WHERE type='table' AND name='secret_names'),"
         " (SELECT count(*) FROM sqlite_master WHERE type='index' AND name='vals_by_key')");
  int rc = q.Step();
  if (rc != SQLITE_ROW) return rc;
  schema->tables = q.Int(0) == 2;
  schema->marksTable = q.Int(1) == 1;
  schema->keyIndex = q.Int(2) == 1;
  if (!schema->tables) return SQLITE_OK;
  Stmt c(db, "SELECT count(*) FROM pragma_table_info('vals') WHERE name='secret'");
  rc = c.Step();
  if (rc != SQLITE_ROW) return rc;
  schema->secretColumn = c.Int(0) == 1;
  return SQLITE_OK;
}

// Runs `f` on `db` without waiting for another process's lock: busy at once.
template <class F>
int WithoutWaiting(sqlite3* db, F&& f) {
  sqlite3_busy_timeout(db, 0);
  const int rc = f();
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return rc;
}

// Brings a store file the owner may write to the current layout.
int UpgradeSchema(sqlite3* db) {
  int rc = ExecRaw(db, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return rc;
  Schema schema;
  rc = ReadSchema(db, &schema);  // again: another process may have done it
  if (rc == SQLITE_OK && schema.tables && !schema.secretColumn)
    rc = ExecRaw(db, "ALTER TABLE vals ADD COLUMN secret INTEGER NOT NULL DEFAULT 0");
  if (rc == SQLITE_OK) rc = ExecRaw(db, kSchema);
  if (rc == SQLITE_OK) rc = ExecRaw(db, "COMMIT");
  if (rc != SQLITE_OK) ExecRaw(db, "ROLLBACK");
  return rc;
}

// Puts the store into the write-ahead journal, so that readers never wait
// for a writer.
int UseWriteAheadJournal(sqlite3* db) {
  {
    Stmt q(db, "PRAGMA journal_mode");
    const int rc = q.Step();
    if (rc != SQLITE_ROW) return rc;
    if (strcasecmp(q.Text(0).c_str(), "wal") == 0) return SQLITE_OK;
  }
  Stmt set(db, "PRAGMA journal_mode=WAL");
  const int rc = set.Step();
  return rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// "file:" URI of a path that reads it as a fixed snapshot.
std::string SnapshotUri(const std::string& path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri + "?immutable=1";
}

// Puts an empty, read-only stand-in in place of a store file that does not
// exist and cannot be made (a machine store the user may not create).
void UseStandIn(Store& s) {
  if (s.db) return;
  int rc = 0;
  s.db = OpenConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, &rc);
  if (!s.db || sqlite3_exec(s.db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    s.unavailable = ERROR_NOT_ENOUGH_MEMORY;
    return;
  }
  s.writable = false;
  s.secretColumn = true;
  s.keyIndex = true;
}

// The beginning of the names under which new store files are made beside
// `file` (see MakeStoreFile).
std::string MakingPrefix(const std::string& file) { return file.substr(file.rfind('/') + 1) + ".new-"; }

// Removes what first starts killed while making `file` left beside it: run
// once `file` is in place, when no one needs them any more (a maker whose
// file is taken away meanwhile finds `file` there).
void RemoveMakingLeftovers(const std::string& folder, const std::string& file) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = MakingPrefix(file);
  while (const dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0 && std::strlen(e->d_name) == prefix.size() + 6)
      unlinkat(dirfd(dir), e->d_name, 0);
  }
  closedir(dir);
}

// Makes a new, empty store file at `file` (mode `mode`): the store
// (`secrets` false) or a secrets file. It is written whole under a name of
// its own beside `file`, synced, and only then given the name `file`,
// unless a file is there already (another process made it first: 0). So
// a store file is never seen part made, and a file of 0 bytes at a store's
// name is never a store being made: it is damage. Returns 0 or the errno
// of the failure; a start killed at any point leaves `file` as it was.
int MakeStoreFile(const std::string& folder, const std::string& file, mode_t mode, bool secrets) {
  int rc = SQLITE_OK;
  sqlite3* db = OpenConnection(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, &rc);
  if (db == nullptr) return ENOMEM;
  if (secrets) {
    rc = ExecRaw(db, "ATTACH DATABASE ':memory:' AS sec");
    if (rc == SQLITE_OK) rc = ExecRaw(db, kSecretsSchema);
  } else {
    rc = ExecRaw(db, kSchema);
  }
  sqlite3_int64 size = 0;
  unsigned char* bytes = rc == SQLITE_OK ? sqlite3_serialize(db, secrets ? "sec" : "main", &size, 0) : nullptr;
  sqlite3_close_v2(db);
  if (bytes == nullptr || size <= 0) {
    sqlite3_free(bytes);
    return ENOMEM;
  }
  std::string made = folder + "/" + MakingPrefix(file) + "XXXXXX";
  const int fd = mkostemp(made.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    sqlite3_free(bytes);
    return err;
  }
  int err = 0;
  if (fchmod(fd, mode) != 0 || !WriteAll(fd, bytes, static_cast<std::size_t>(size)) || fsync(fd) != 0) err = errno;
  sqlite3_free(bytes);
  close(fd);
  if (err == 0 && link(made.c_str(), file.c_str()) != 0) {
    err = errno;
    // Taken away by another maker that found `file` in place.
    struct stat st;
    if (err == ENOENT && lstat(file.c_str(), &st) == 0) err = EEXIST;
    if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) {
      // A file system without hard links.
      err = renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    }
  }
  unlink(made.c_str());
  if (err != 0 && err != EEXIST) return err;
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  RemoveMakingLeftovers(folder, file);
  return 0;
}

// Attaches the secrets file of a machine store as "sec": the owner creates
// it (0600) when it is missing; anyone else attaches it only when the
// system lets them read it. A file of 0 bytes is damaged (see
// MakeStoreFile).
void AttachSecrets(Store& s) {
  s.secretsAttached = false;
  s.secretsError = ERROR_FILE_NOT_FOUND;
  const char* path = s.loc.secretsFile.c_str();
  struct stat st;
  if (s.writable && lstat(path, &st) != 0 && errno == ENOENT) {
    const int err = MakeStoreFile(s.loc.folder, s.loc.secretsFile, 0600, true);
    if (err != 0) {
      s.secretsError = static_cast<LONG>(Win32ErrorFromErrno(err, true));
      return;
    }
  }
  const int fd =
      s.writable ? open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC) : open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    s.secretsError = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    return;
  }
  bool fit = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (fit && st.st_size == 0) {
    close(fd);
    s.secretsError = ERROR_REGISTRY_CORRUPT;
    return;
  }
  if (fit && s.writable) {
    // The owner keeps the secrets to itself, whatever the mode was.
    fit = st.st_uid == geteuid() && ((st.st_mode & 077) == 0 || fchmod(fd, 0600) == 0);
  }
  close(fd);
  if (!fit) {
    s.secretsError = ERROR_ACCESS_DENIED;
    return;
  }
  {
    Stmt attach(s.db, "ATTACH DATABASE ?1 AS sec");
    const int rc = attach.Bind(1, s.loc.secretsFile).Step();
    if (rc != SQLITE_DONE) {
      s.secretsError = FromSqlite(rc);
      return;
    }
  }
  int rc = SQLITE_OK;
  if (s.writable) {
    ExecRaw(s.db, "PRAGMA sec.synchronous=FULL");
    ExecRaw(s.db, "PRAGMA sec.journal_size_limit=1048576");
    int persist = 1;
    sqlite3_file_control(s.db, "sec", SQLITE_FCNTL_PERSIST_WAL, &persist);
    WithoutWaiting(s.db, [&] {
      Stmt mode(s.db, "PRAGMA sec.journal_mode=WAL");
      return mode.Step();
    });
  }
  bool hasTable = false;
  {
    Stmt q(s.db, "SELECT count(*) FROM sec.sqlite_master WHERE type='table' AND name='secrets'");
    rc = q.Step();
    hasTable = rc == SQLITE_ROW && q.Int(0) == 1;
  }
  if (rc == SQLITE_ROW && !hasTable && s.writable) {
    rc = ExecRaw(s.db, kSecretsSchema);
    hasTable = rc == SQLITE_OK;
    s.written = s.written || hasTable;
  }
  if (!hasTable) {
    ExecRaw(s.db, "DETACH DATABASE sec");
    s.secretsError = rc == SQLITE_ROW || rc == SQLITE_OK ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : FromSqlite(rc);
    return;
  }
  s.secretsAttached = true;
  s.secretsError = ERROR_SUCCESS;
}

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

LONG Checkpoint(Store& s);
LONG CheckPlace(Store& s, sqlite3_int64 key);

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
  // Writes, as any other: never beside damage.
  if (!missing.empty() || !clear.empty()) {
    for (const SecretMark& m : s.marks) {
      sqlite3_int64 key = 0;
      const LONG rc = ResolvePath(s, kRootKeyId, m.path, &key);
      if (rc == ERROR_FILE_NOT_FOUND) continue;
      if (rc != ERROR_SUCCESS || CheckPlace(s, key) != ERROR_SUCCESS) return;
    }
  }
  // Never waits for another writer: the next call tries again.
  auto transaction = [&](auto&& body) {
    if (WithoutWaiting(s.db, [&] { return ExecRaw(s.db, "BEGIN IMMEDIATE"); }) != SQLITE_OK) return false;
    LONG rc = body();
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

// SQLite's check of every page of the store's files (the secrets file
// too): SQLITE_OK when they are whole, SQLITE_CORRUPT when one is damaged.
int QuickCheck(sqlite3* db) {
  // Through SQLite's small page cache: the store's large one would keep
  // every page read, at the cost of its memory.
  ExecRaw(db, "PRAGMA cache_size=-2048");
  int rc;
  {
    Stmt q(db, "PRAGMA quick_check(1)");
    rc = q.Step();
    if (rc == SQLITE_ROW) rc = q.Text(0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
  }
  ExecRaw(db, kCacheSize);
  return rc;
}

// Whether the store's journal holds transactions not yet copied into the
// store file (or copied, but not emptied yet: a checkpoint makes it empty).
bool JournalHoldsFrames(const std::string& file) {
  struct stat st;
  return stat((file + "-wal").c_str(), &st) == 0 && st.st_size > 0;
}

// The size of the journal's header: a -wal file of this size holds no
// transaction.
constexpr off_t kJournalHeaderSize = 32;

// A reader who may not write the -shm file, beside a journal that holds its
// header only and no live connection that mends the -shm file (a writer
// killed right after it began the journal anew): SQLite cannot rebuild its
// index of such a journal in memory, and tries again for seconds at every
// read before it fails. The journal holds no transaction, so the store file
// holds every committed one: it is read as a snapshot, under a read lock on
// the -shm file that holds off the checkpoint of a writer that comes in
// meanwhile (the lock of SQLite's reader of the store file alone, which a
// checkpoint takes before it writes the store file). Returns the -shm
// file's descriptor holding that lock, or -1 when the store is not in that
// state; `*busy` when a checkpoint holds the lock. `*journal` is the -wal
// file as it stood.
int HoldEmptyJournal(const std::string& file, struct stat* journal, bool* busy) {
  *busy = false;
  const std::string wal = file + "-wal";
  const std::string shm = file + "-shm";
  auto emptyJournal = [&] {
    return lstat(wal.c_str(), journal) == 0 && S_ISREG(journal->st_mode) && journal->st_size == kJournalHeaderSize;
  };
  if (!emptyJournal() || faccessat(AT_FDCWD, shm.c_str(), W_OK, AT_EACCESS) == 0) return -1;
  const int fd = open(shm.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  // Every connection holds a read lock on byte 128 while it is open.
  struct flock live {};
  live.l_type = F_WRLCK;
  live.l_whence = SEEK_SET;
  live.l_start = 128;
  live.l_len = 1;
  struct flock hold {};
  hold.l_type = F_RDLCK;
  hold.l_whence = SEEK_SET;
  hold.l_start = 123;
  hold.l_len = 1;
  if (fcntl(fd, F_GETLK, &live) != 0 || live.l_type != F_UNLCK) {
    close(fd);
    return -1;
  }
  if (fcntl(fd, F_SETLK, &hold) != 0) {
    *busy = errno == EAGAIN || errno == EACCES;
    close(fd);
    return -1;
  }
  // A writer that came in before the lock may have written a transaction.
  if (!emptyJournal()) {
    close(fd);
    return -1;
  }
  return fd;
}

// Opens the store file with the user's rights: for writing when the file and
// its folder (for the journal) allow it, else for reading.
LONG OpenStoreFile(Store& s) {
  // A store file is made whole before it takes its name (MakeStoreFile):
  // one of 0 bytes lost what it held. It is left as it is, for everyone.
  struct stat st;
  if (lstat(s.loc.file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    return s.unavailable = ERROR_REGISTRY_CORRUPT;
  int src = 0;
  sqlite3* db =
      OpenConnection(s.loc.file.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX, &src);
  if (!db) {
    if (access(s.loc.file.c_str(), R_OK) != 0) return s.unavailable = ERROR_ACCESS_DENIED;
    return s.unavailable = FromSqlite(src);
  }
  bool writable =
      !sqlite3_db_readonly(db, "main") && faccessat(AT_FDCWD, s.loc.folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  // Before any statement: even a pragma reads the store.
  int heldShm = -1;
  if (!writable) {
    bool busy = false;
    heldShm = HoldEmptyJournal(s.loc.file, &s.snapshotJournal, &busy);
    if (busy) {
      // A checkpoint at work: a passing failure, tried again.
      sqlite3_close_v2(db);
      tLastSqliteError = SQLITE_BUSY_RECOVERY;
      return s.unavailable = ERROR_BUSY;
    }
  }
  if (!writable) sqlite3_busy_timeout(db, kReaderBusyTimeoutMs);
  if (heldShm < 0) {
    ExecRaw(db, "PRAGMA synchronous=FULL");
    ExecRaw(db, kCacheSize);
    // What a machine store deletes is overwritten: a value that becomes
    // secret leaves no copy behind in the file every user reads.
    if (s.loc.machine) ExecRaw(db, "PRAGMA secure_delete=ON");
  }
  int rc = SQLITE_OK;
  if (writable) {
    int persist = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    const std::string limit = "PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit);
    ExecRaw(db, limit.c_str());
    // Switching needs the file to itself: when another process uses it,
    // the switch waits for a later opening.
    rc = WithoutWaiting(db, [&] { return UseWriteAheadJournal(db); });
    if (FromSqlite(rc) == ERROR_ACCESS_DENIED) writable = false;
    if (FromSqlite(rc) == ERROR_ACCESS_DENIED || FromSqlite(rc) == ERROR_BUSY) rc = SQLITE_OK;
  }
  Schema schema;
  tLastSqliteError = SQLITE_OK;
  if (rc == SQLITE_OK && heldShm < 0) rc = ReadSchema(db, &schema);
  bool snapshot = false;
  // (A writer at work, which the reader outwaits, is not a missing -shm
  // file.)
  if (heldShm >= 0 || (!writable && (rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN) && !PassingFailure())) {
    // A journalled store whose -shm file is missing, and this user may not
    // make it, or one whose journal holds no transaction (see
    // HoldEmptyJournal): read the file as it stands (taken before it is
    // opened, so that a change from then on is seen).
    sqlite3_close_v2(db);
    if (stat(s.loc.file.c_str(), &s.snapshotOf) != 0) {
      if (heldShm >= 0) close(heldShm);
      return s.unavailable = ERROR_ACCESS_DENIED;
    }
    const std::string uri = SnapshotUri(s.loc.file);
    db = OpenConnection(uri.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, &src);
    if (!db) {
      if (heldShm >= 0) close(heldShm);
      return s.unavailable = FromSqlite(src);
    }
    snapshot = true;
    rc = ReadSchema(db, &schema);
  }
  // A file cut short is damaged for every user (a write of it is refused
  // all the same).
  if (rc == SQLITE_OK && CutShort(s.loc.file)) rc = SQLITE_CORRUPT;
  bool upgradeDue = false;
  bool upgraded = false;
  // The upgrade of an older store writes in every part of it: only a
  // store found whole is upgraded (else its first write refuses it).
  if (rc == SQLITE_OK && writable && schema.tables && !schema.Current() && QuickCheck(db) != SQLITE_OK)
    upgradeDue = true;
  if (rc == SQLITE_OK && writable && !schema.Current() && !upgradeDue) {
    // A new file is set up at once (waiting as a writer does); an older
    // one is upgraded when no other process is writing, else at this
    // process's first write, so that reading never waits.
    rc = schema.tables ? WithoutWaiting(db, [&] { return UpgradeSchema(db); }) : UpgradeSchema(db);
    if (FromSqlite(rc) == ERROR_ACCESS_DENIED) {
      writable = false;
      rc = SQLITE_OK;
    } else if (FromSqlite(rc) == ERROR_BUSY && schema.tables) {
      upgradeDue = true;
      rc = SQLITE_OK;
    } else {
      upgraded = rc == SQLITE_OK;
    }
    if (rc == SQLITE_OK) rc = ReadSchema(db, &schema);
  }
  if (rc != SQLITE_OK || !schema.tables) {
    if (heldShm >= 0) close(heldShm);
  }
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(db);
    return s.unavailable = FromSqlite(rc);
  }
  if (!schema.tables) {
    // A file the user may not initialise: empty until its owner writes it.
    sqlite3_close_v2(db);
    UseStandIn(s);
    return s.unavailable;
  }
  s.Close();
  s.db = db;
  s.snapshotShmFd = heldShm;
  s.writable = writable;
  s.snapshot = snapshot;
  s.secretColumn = schema.secretColumn;
  s.keyIndex = schema.keyIndex;
  s.upgradeDue = upgradeDue;
  s.damaged = false;
  s.wholeKeys.clear();
  s.written = s.written || upgraded;
  s.present = true;
  s.marks.clear();
  s.marksGeneration = 0;
  if (s.loc.machine) AttachSecrets(s);
  SyncSecretMarks(s);
  // A process killed before its checkpoint left committed transactions in
  // the journal, and the store file still holds the pages they replaced: a
  // value wiped in a move of secrets, in the clear in the file every user
  // reads. The first writer to open the store copies them over.
  if (writable && JournalHoldsFrames(s.loc.file)) Checkpoint(s);
  return ERROR_SUCCESS;
}

// Whether a snapshot connection still reads what the store holds: no
// writer has made the -shm file (while one is there, committed
// transactions may live in the journal only, which a snapshot does not
// read) and the file is the one it opened, unchanged (a writer that came
// and went wrote its transactions into it).
bool SnapshotCurrent(const Store& s) {
  struct stat now;
  if (stat(s.loc.file.c_str(), &now) != 0) return false;
  auto same = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
  };
  if (!same(now, s.snapshotOf)) return false;
  // Beside a journal that held no transaction, the snapshot stands while
  // the journal is untouched (a writer's commit changes it).
  if (s.snapshotShmFd >= 0) return lstat((s.loc.file + "-wal").c_str(), &now) == 0 && same(now, s.snapshotJournal);
  const std::string shm = s.loc.file + "-shm";
  return lstat(shm.c_str(), &now) != 0 && errno == ENOENT;
}

// Closes a snapshot that no longer reads what the store holds: the next
// call opens the store afresh.
void DropStaleSnapshot(Store& s) {
  if (!s.snapshot || SnapshotCurrent(s)) return;
  s.Close();
  s.present = false;
  s.snapshot = false;
  s.secretsAttached = false;
  s.secretsError = ERROR_FILE_NOT_FOUND;
}

// Opens the store file at its first use, and retries while it is missing.
LONG Ready(Store& s) {
  if (s.present) DropStaleSnapshot(s);
  if (s.present) return ERROR_SUCCESS;
  s.unavailable = 0;
  bool linked = false;
  LONG rc = FollowLinks(s.loc, &linked, &s.refused);
  if (rc != ERROR_SUCCESS) return s.unavailable = rc;
  bool folderExists = false;
  rc = PrepareFolder(s.loc, &folderExists);
  if (rc != ERROR_SUCCESS) return s.unavailable = rc;
  // The folders made just now, below one that others may add to (/tmp),
  // may have been made by another user first.
  if (linked && folderExists) s.refused = UnsafeFolder(s.loc.folder);
  if (!s.refused.empty()) return s.unavailable = ERROR_ACCESS_DENIED;

  // Only a store file that is not there is an empty store: one the user
  // may not look at (a folder they may not enter) is refused.
  struct stat st;
  bool fileExists = lstat(s.loc.file.c_str(), &st) == 0;
  if (!fileExists && errno != ENOENT) return s.unavailable = static_cast<LONG>(Win32ErrorFromErrno(errno, true));
  if (fileExists && !S_ISREG(st.st_mode)) return s.unavailable = ERROR_ACCESS_DENIED;
  if (!fileExists && folderExists) {
    const int err = MakeStoreFile(s.loc.folder, s.loc.file, s.loc.fileMode, false);
    if (err == 0) {
      fileExists = true;
    } else if (!Missing(s.loc.file, &rc)) {
      if (rc != ERROR_SUCCESS) return s.unavailable = rc;
      fileExists = true;
    } else if (err != EACCES && err != EPERM && err != EROFS) {
      // A folder this user may write, yet the store cannot be made in it
      // (a full disk): no store to use.
      return s.unavailable = static_cast<LONG>(Win32ErrorFromErrno(err, true));
    }
  }
  if (!fileExists) {
    UseStandIn(s);
    return s.unavailable;
  }
  return OpenStoreFile(s);
}

// Whether this process may write the store now: the file and the folder
// (for the journal) must both be writable.
bool CanWrite(const Store& s) {
  return s.present && s.writable && faccessat(AT_FDCWD, s.loc.file.c_str(), W_OK, AT_EACCESS) == 0 &&
         faccessat(AT_FDCWD, s.loc.folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Before a write: the upgrade of the layout that the opening left to it,
// in a store found whole.
LONG ReadyToWrite(Store& s) {
  if (!s.upgradeDue) return ERROR_SUCCESS;
  if (s.txDepth > 0) return ERROR_BUSY;  // cannot happen: a transaction begins with this
  LONG rc = FromSqlite(QuickCheck(s.db));
  if (rc == ERROR_REGISTRY_CORRUPT) s.damaged = true;
  if (rc == ERROR_SUCCESS) rc = FromSqlite(UpgradeSchema(s.db));
  Schema schema;
  if (rc == ERROR_SUCCESS) rc = FromSqlite(ReadSchema(s.db, &schema));
  if (rc != ERROR_SUCCESS) return rc;
  s.secretColumn = schema.secretColumn;
  s.keyIndex = schema.keyIndex;
  s.upgradeDue = false;
  s.written = true;
  if (s.loc.machine && !s.secretsAttached) AttachSecrets(s);
  s.marksGeneration = 0;
  SyncSecretMarks(s);
  return ERROR_SUCCESS;
}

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
    rc = f(s);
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

// The keys whose place a connection remembers as whole, at most.
constexpr std::size_t kMaxWholeKeys = 1 << 16;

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

// The names of the sub-keys of `key` in name order, as a listing reads
// them: from the first (offset `index`) when `after` is null, else from the
// first name after `*after`; at most `limit` (-1: all). Each is the name the
// keys table holds.
LONG SubKeyNames(Store& s, sqlite3_int64 key, DWORD index, const std::string* after, sqlite3_int64 limit,
                 std::vector<std::string>* names) {
  names->clear();
  Stmt q(s, after ? "SELECT name, id FROM keys WHERE parent=?1 AND name>?2 ORDER BY name LIMIT ?3"
                  : "SELECT name, id FROM keys WHERE parent=?1 ORDER BY name LIMIT ?3 OFFSET ?2");
  q.Bind(1, key).Bind(3, limit);
  if (after) {
    q.Bind(2, *after);
  } else {
    q.Bind(2, static_cast<sqlite3_int64>(index));
  }
  int step;
  while ((step = q.Step()) == SQLITE_ROW) {
    std::string name;
    const LONG r = CheckKeyRow(s, q.Int(1), key, q.Text(0), &name);
    if (r != ERROR_SUCCESS) return r;
    // The index hands the names out in its order: one out of it is damage.
    if (!names->empty() && CompareNames(nullptr, static_cast<int>(names->back().size()), names->back().data(),
                                        static_cast<int>(name.size()), name.data()) >= 0)
      return ERROR_REGISTRY_CORRUPT;
    names->push_back(std::move(name));
  }
  return step == SQLITE_DONE ? static_cast<LONG>(ERROR_SUCCESS) : FromSqlite(step);
}

// A value row as the values table holds it.
struct ValueRow {
  sqlite3_int64 id = 0;
  std::string name;
  DWORD type = 0;
  std::string data;
  bool secret = false;
};

// Whether the index through which a walk reads the ids of a key's values
// (see ReadValueIds) names value `id` of `key`.
LONG WalkIndexNames(Store& s, sqlite3_int64 key, sqlite3_int64 id, bool* named) {
  Stmt q(s, s.keyIndex ? "SELECT 1 FROM vals INDEXED BY vals_by_key WHERE key=?1 AND id=?2"
                       : "SELECT 1 FROM vals INDEXED BY sqlite_autoindex_vals_1 WHERE key=?1 AND id=?2");
  const int step = q.Bind(1, key).Bind(2, id).Step();
  *named = step == SQLITE_ROW;
  return FromSqlite(step);
}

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

// The last value id the store has used.
LONG LastValueId(Store& s, sqlite3_int64* id) {
  Stmt q(s, "SELECT seq FROM sqlite_sequence WHERE name='vals'");
  const int step = q.Step();
  *id = step == SQLITE_ROW ? q.Int(0) : 0;
  return FromSqlite(step);
}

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

// The one read of a key that every listing of it makes, with the same
// statements and rows: the names of its sub-keys, and its values with their
// data (a secret one's from the secrets file), each row checked as
// ReadValueRow checks it. `*valueIds` (may be null) gets the ids of its
// values.
LONG ReadKey(Store& s, sqlite3_int64 key, std::vector<sqlite3_int64>* valueIds) {
  std::vector<std::string> names;
  LONG r = SubKeyNames(s, key, 0, nullptr, -1, &names);
  if (r != ERROR_SUCCESS) return r;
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
// it reads it (ReadKey). SQLite meets damage only on the pages it reads,
// and a write reads few: a value added to a key, or deleted from it, would
// succeed beside a page on which the key's next listing finds damage. Read
// once for each key and connection; a key the connection made itself is
// whole.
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

// Whether a key of the name `name` may be made (or renamed to) under `parent`: the keys
// table itself, read without the index of keys, holds none. A damaged page
// of that index can lose a key's entry: the key then reads as missing, and
// the index, which checks the name's uniqueness, would let a second key of
// the name in beside it. 1015 when the table holds one. The read goes
// through the whole table, so it is left out under a key that the write
// transaction made itself (`madeHere`): only that transaction, through the
// index, made its children.
LONG CheckNameFree(Store& s, sqlite3_int64 parent, std::string_view name, bool madeHere) {
  if (madeHere || (s.txDepth > 0 && s.txFirstKeyId != 0 && parent >= s.txFirstKeyId)) return ERROR_SUCCESS;
  Stmt q(s, "SELECT 1 FROM keys NOT INDEXED WHERE parent=?1 AND name=?2");
  const int step = q.Bind(1, parent).Bind(2, name).Step();
  if (step == SQLITE_ROW) return ERROR_REGISTRY_CORRUPT;
  return FromSqlite(step);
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
      if (rc == ERROR_SUCCESS) rc = CheckNameFree(s, cur, part, *created);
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
    return ResolvePath(s, h.key, path, &id);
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
    std::vector<std::string> names;
    r = SubKeyNames(s, h.key, dwIndex, next ? &walk->second.name : nullptr, 1, &names);
    if (r != ERROR_SUCCESS) return r;
    if (names.empty()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    name = names.front();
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

// The ids of `top` and of every key below it, `top` first, each with the
// key through which the index of keys by parent led to it (`up`).
const char* const kSubtreeCte =
    "WITH RECURSIVE tree(id, up) AS (SELECT ?1, NULL UNION SELECT k.id, tree.id FROM keys k JOIN tree ON k.parent = "
    "tree.id) ";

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

LONG RegDeleteTree(HKEY hKey, const char* lpSubKey) {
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
    // A name the index of keys does not hold may still be a key's that a
    // damaged page of that index lost: never a second key of it.
    if (existing == 0) r = CheckNameFree(s, parent, name, false);
    if (r != ERROR_SUCCESS) return r;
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

std::string RegStoreRefusal(HKEY hKey) {
  const auto root = reinterpret_cast<std::uintptr_t>(hKey);
  if (root < kFirstRoot || root > kLastRoot) return {};
  Store* s = Reg().StoreOf(root);
  std::lock_guard<std::recursive_mutex> lock(s->mu);
  return s->refused;
}
