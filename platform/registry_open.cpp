// The store's opening: where a store lives, who may place it (the folders
// on its path, the links that lead there), the first start's making of the
// store file, and the opening of the file with the user's rights.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/registry_store.h"
#include "platform/writeall.h"

using namespace regstore;

namespace {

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

}  // namespace

namespace regstore {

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

}  // namespace regstore

namespace {

// Whether no user but `owner` is in the group `gid`, by the group's list of
// members or as a user whose own group it is (for root: no user but root).
// Such a group is its owner's alone, as the group of each user where every
// user has one of their own (umask 002): its right to write is the
// owner's. A group the group database does not know is not.
bool GroupOfOwnerOnly(gid_t gid, uid_t owner) {
  // The user database is read as a whole, through one stream per process.
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  std::vector<char> buf(16384);
  struct group gr;
  struct group* found = nullptr;
  int rc;
  while ((rc = getgrgid_r(gid, &gr, buf.data(), buf.size(), &found)) == ERANGE) buf.resize(buf.size() * 2);
  if (rc != 0 || found == nullptr) return false;
  std::vector<char> userBuf(16384);
  struct passwd pw;
  struct passwd* user = nullptr;
  for (char** member = gr.gr_mem; member != nullptr && *member != nullptr; ++member) {
    while ((rc = getpwnam_r(*member, &pw, userBuf.data(), userBuf.size(), &user)) == ERANGE)
      userBuf.resize(userBuf.size() * 2);
    if (rc != 0 || user == nullptr || user->pw_uid != owner) return false;
  }
  bool only = true;
  setpwent();
  for (;;) {
    rc = getpwent_r(&pw, userBuf.data(), userBuf.size(), &user);
    if (rc == ERANGE) {
      userBuf.resize(userBuf.size() * 2);
      continue;
    }
    if (rc != 0 || user == nullptr) {
      // The end of the database, or a failure to read it through.
      only = rc == ENOENT;
      break;
    }
    if (user->pw_gid == gid && user->pw_uid != owner) {
      only = false;
      break;
    }
  }
  endpwent();
  return only;
}

// Whether a user other than the owner of what `st` describes may write it:
// every user, or its group unless that group is its owner's alone.
bool OthersMayWrite(const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0) return true;
  return (st.st_mode & S_IWGRP) != 0 && !GroupOfOwnerOnly(st.st_gid, st.st_uid);
}

// Whether what `st` describes belongs to this user or root.
bool OwnedHere(const struct stat& st) { return st.st_uid == geteuid() || st.st_uid == 0; }

// Whether no other user can change the folder `path` (no symbolic link in
// it) nor any folder above it, as OpenSSH's StrictModes judges the folders
// of a file it guards: each belongs to this user or root and no one else
// may write it (see OthersMayWrite). One exception: a folder of root's that
// every user may write but whose sticky bit keeps them from renaming or
// removing what others own (/tmp) is accepted, for the entries below it
// belong to this user or root in turn. Returns the first folder that
// fails, or empty.
std::string UnsafeFolder(std::string path) {
  for (;;) {
    if (path.empty()) path = "/";
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return path;
    if (!OwnedHere(st)) return path;
    const bool sticky = st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
    if (!sticky && OthersMayWrite(st)) return path;
    if (path == "/") return {};
    const std::size_t cut = path.rfind('/');
    path.erase(cut == std::string::npos ? 0 : cut);
  }
}

// The first of a store file and its journal files (-wal, -shm) that
// another user could have placed or changed: a symbolic link or anything
// but a plain file, one that belongs to another user than this one or
// root, or one that another user may write (see OthersMayWrite). Empty
// when none is; a file that is not there is not judged.
std::string UnsafeStoreFile(const std::string& file) {
  for (const std::string& path : {file, file + "-wal", file + "-shm"}) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) || !OwnedHere(st) || OthersMayWrite(st)) return path;
    // A journal file is the store's alone: one with a second name is
    // another file as well, which a checkpoint would overwrite or cut.
    if (path != file && st.st_nlink != 1) return path;
  }
  return {};
}

// Follows the symbolic links on the way to the store's folder when no other
// user could have placed or changed them, nor any folder they lead through
// (see UnsafeFolder): the store is then used at the folder they lead to,
// opened through no link (the store file and its journal files are never
// followed through one). The folders of a store reached through no link
// are judged the same: every folder from the root to the store's (to the
// last one there). Returns 0, or 5 with `*refused` naming the link or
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
  if (current.empty()) current = "/";
  // The folders there, up to the root (those still missing are made by
  // this user), linked or not.
  std::string there = current;
  struct stat st;
  while (there != "/" && lstat(there.c_str(), &st) != 0) there.erase(std::max<std::size_t>(there.rfind('/'), 1));
  // Something other than a folder where a folder of a store reached
  // through no link should be is refused by PrepareFolder: the folders
  // above it are judged here.
  if (!*linked && there != "/" && !S_ISDIR(st.st_mode)) there.erase(std::max<std::size_t>(there.rfind('/'), 1));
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
  // Its journal files as the store's (a reader judges the file too).
  const std::string unsafe = UnsafeStoreFile(s.loc.secretsFile);
  if (!unsafe.empty() && (unsafe != s.loc.secretsFile || !s.writable)) fit = false;
  if (fit && s.writable) RemoveMakingLeftovers(s.loc.folder, s.loc.secretsFile);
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
  if (UnknownFormat(s.loc.file)) return s.unavailable = ERROR_REGISTRY_CORRUPT;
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
  if (rc == SQLITE_OK && writable && schema.tables && !schema.Current() && CheckPages(db, false) != SQLITE_OK)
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

}  // namespace

namespace regstore {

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
  if (folderExists) s.refused = UnsafeFolder(s.loc.folder);
  if (!s.refused.empty()) return s.unavailable = ERROR_ACCESS_DENIED;

  // Only a store file that is not there is an empty store: one the user
  // may not look at (a folder they may not enter) is refused.
  struct stat st;
  bool fileExists = lstat(s.loc.file.c_str(), &st) == 0;
  if (!fileExists && errno != ENOENT) return s.unavailable = static_cast<LONG>(Win32ErrorFromErrno(errno, true));
  if (fileExists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return s.unavailable = ERROR_ACCESS_DENIED;
  // The store file and its journal files, as the folders: before anything
  // is made or opened beside them.
  s.refused = UnsafeStoreFile(s.loc.file);
  if (!s.refused.empty()) return s.unavailable = ERROR_ACCESS_DENIED;
  // What a first start killed after the store took its name left.
  if (fileExists && faccessat(AT_FDCWD, s.loc.folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
    RemoveMakingLeftovers(s.loc.folder, s.loc.file);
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
  LONG rc = FromSqlite(CheckPages(s.db, false));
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
}  // namespace regstore
