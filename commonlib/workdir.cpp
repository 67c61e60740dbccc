#include "commonlib/workdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/respe.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/process.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"
#include "platform/winfile.h"
#include "platform/writeall.h"

namespace {

enum ToolEntry {
  kScp,
  kSsh,
  kWinSsh,
  kSshAgent,
  kKeyGen,
  kVnc,
  kPrivKeyPpk,
  kPrivKey2Ppk,
  kPsExec,
  kRootCert,
  kClientCert,
  kPubKeyTool,
  kPrivKey,
  kPrivKey2,
  kEntryCount
};

struct ToolFile {
  const char* fileName;  // nullptr: the converted keys
  const char* placeholder;
};

const ToolFile kToolFiles[kEntryCount] = {
    {"_xcp.~tmp", "SCP_command_not_defined"},
    {"_xsh.~tmp", "SSH_command_not_defined"},
    {"_xwsh.exe", "WSSH_command_not_defined"},
    {"_wsha.exe", "WSSHAGENT_command_not_defined"},
    {"_xwkg.~tmp", "WKEYGEN_command_not_defined"},
    {"_xvnc.~tmp", "VNC_command_not_defined"},
    {"_xpk.ppk", "PrivKey_not_defined"},
    {"_xpk2.ppk", "PrivKey2_not_defined"},
    {"_xpse.~tmp", "PSExec_command_not_defined"},
    {"_rootcert.pem", "RootCertFile_not_defined"},
    {"_clientcert.pem", "ClientCertFile_not_defined"},
    {"_gpbfp.exe", "GetPubkeyAndFP_not_defined"},
    {nullptr, "PrivKey_not_defined"},
    {nullptr, "PrivKey2_not_defined"},
};

std::mutex g_tableLock;
std::string g_table[kEntryCount] = {
    kToolFiles[0].placeholder,  kToolFiles[1].placeholder,  kToolFiles[2].placeholder,  kToolFiles[3].placeholder,
    kToolFiles[4].placeholder,  kToolFiles[5].placeholder,  kToolFiles[6].placeholder,  kToolFiles[7].placeholder,
    kToolFiles[8].placeholder,  kToolFiles[9].placeholder,  kToolFiles[10].placeholder, kToolFiles[11].placeholder,
    kToolFiles[12].placeholder, kToolFiles[13].placeholder,
};

std::string Entry(ToolEntry e) {
  std::lock_guard<std::mutex> lock(g_tableLock);
  return g_table[e];
}
void SetEntry(ToolEntry e, const std::string& value) {
  std::lock_guard<std::mutex> lock(g_tableLock);
  g_table[e] = value;
}

void SetError(std::string* errorText, std::string text) {
  if (errorText) *errorText = std::move(text);
}

bool DebugOn(CLogger* logger) { return logger && logger->GetLevel() >= 700; }

// Writes the bytes into a file that is never followed through a link,
// created with `mode`. Tolerated: the file is held by a running program.
BOOL WriteFileBytes(const std::string& path, const void* data, size_t size, mode_t mode, std::string* errorText,
                    BOOL* tolerated) {
  *tolerated = FALSE;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    int err = errno;
    SetLastErrorFromErrno();
    if (err == ETXTBSY) SetLastError(ERROR_SHARING_VIOLATION);
    SetError(errorText, StrFormat("Unable to create file '%s' (%s)", path.c_str(), GetLastErrorText()));
    DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == 1224) *tolerated = TRUE;
    return *tolerated;
  }
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data, size);
  if (!ok) SetLastErrorFromErrno();
  if (::close(fd) != 0 && ok) {
    SetLastErrorFromErrno();
    ok = false;
  }
  if (!ok) {
    SetError(errorText, StrFormat("Unable to write file '%s' (%s)", path.c_str(), GetLastErrorText()));
    return FALSE;
  }
  return TRUE;
}

std::string Quote(const std::string& s) { return QuoteCommandLineArgument(s); }

// How long a start waits for another start's turn before it says so: a
// start stuck behind another (a hung scheduled job) is then visible.
constexpr auto kTurnWaitNotice = std::chrono::seconds(10);

// The process that holds the flock of the open file `fd` (from
// /proc/locks), 0 when it cannot be told.
pid_t TurnHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  const std::string file =
      StrFormat("%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev), static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, id;
    long pid = 0;
    // A waiter's line has "->" after the number: not the holder.
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;
    if (!(fields >> mode >> access >> pid >> id) || id != file) continue;
    return static_cast<pid_t>(pid);
  }
  return 0;
}

// When the process started (local time, "HH:MM:SS"), "" when unknown.
std::string ProcessStartTime(pid_t pid) {
  std::ifstream statFile(StrFormat("/proc/%ld/stat", static_cast<long>(pid)));
  std::string stat;
  std::getline(statFile, stat);
  // The fields after the command's name, which ends with the last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::string();
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  unsigned long long ticks = 0;
  // The start time is the 22nd field; the 3rd is the first after the name.
  for (int n = 3; n <= 22 && fields >> field; ++n)
    if (n == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
  std::ifstream procStat("/proc/stat");
  long long boot = 0;
  for (std::string line; std::getline(procStat, line);)
    if (line.rfind("btime ", 0) == 0) boot = std::atoll(line.c_str() + 6);
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (ticks == 0 || boot == 0 || hz <= 0) return std::string();
  const std::time_t started = static_cast<std::time_t>(boot + static_cast<long long>(ticks / hz));
  std::tm local{};
  char text[16];
  if (localtime_r(&started, &local) == nullptr || std::strftime(text, sizeof text, "%H:%M:%S", &local) == 0)
    return std::string();
  return text;
}

// What a start says when it has waited kTurnWaitNotice for the turn that
// `fd` (the lock file `path`) gives.
std::string TurnWaitText(int fd, const std::string& path, std::time_t since) {
  std::tm local{};
  char when[16] = "?";
  if (localtime_r(&since, &local) != nullptr) std::strftime(when, sizeof when, "%H:%M:%S", &local);
  const pid_t holder = TurnHolder(fd);
  std::string whose = "another start";
  if (holder > 0) {
    whose = StrFormat("the start of process %ld", static_cast<long>(holder));
    const std::string started = ProcessStartTime(holder);
    if (!started.empty()) whose += StrFormat(" (running since %s)", started.c_str());
  }
  return StrFormat("Waiting since %s for the turn of %s, which holds '%s'", when, whose.c_str(), path.c_str());
}

// Takes the exclusive lock of `fd`, waiting for it as long as another start
// holds it: 0, or -1 with errno. A wait longer than kTurnWaitNotice is said
// once on standard error, while it lasts.
int WaitForTurn(int fd, const std::string& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno != EWOULDBLOCK && errno != EINTR) return -1;
  const std::time_t since = std::time(nullptr);
  std::mutex lock;
  std::condition_variable ended;
  bool taken = false;
  std::thread notice;
  try {
    notice = std::thread([&] {
      std::unique_lock<std::mutex> hold(lock);
      if (ended.wait_for(hold, kTurnWaitNotice, [&] { return taken; })) return;
      const std::string text = TurnWaitText(fd, path, since);
      std::fprintf(stderr, "%s\n", text.c_str());
      std::fflush(stderr);
    });
  } catch (const std::system_error&) {
    // No thread: the wait goes on unsaid.
  }
  int result = 0;
  while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  {
    std::lock_guard<std::mutex> hold(lock);
    taken = true;
  }
  ended.notify_all();
  if (notice.joinable()) notice.join();
  errno = error;
  return result;
}

// The lock through which the starts of several runs of the user take turns
// in a folder of theirs: an exclusive lock on a file of it (made 0600, never
// through a link), held until the object goes. The first start makes what
// is missing; the others wait, then find it made.
//
// A folder the user may not write (mode 0500, a read-only mount) or a lock
// file they may only read gives the turn through the lock file opened for
// reading: flock asks no more. Where there is no lock file and none can be
// made, no start of the user can write in the folder, so none has to wait
// for another: the start goes on without a turn (Held() false) and writes
// nothing there.
class CFolderTurn {
 public:
  CFolderTurn() = default;
  CFolderTurn(const CFolderTurn&) = delete;
  CFolderTurn& operator=(const CFolderTurn&) = delete;
  ~CFolderTurn() {
    if (m_fd >= 0) ::close(m_fd);
  }

  BOOL Take(const std::string& path, std::string* errorText) {
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      m_writeError = errno;
      m_fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (m_fd < 0 && errno == ENOENT) return TRUE;
    }
    if (m_fd < 0) {
      // Said as it is: a lock file that is there is not "created".
      const int error = errno;
      struct stat st;
      const bool there = ::lstat(path.c_str(), &st) == 0;
      errno = error;
      SetLastErrorFromErrno();
      if (there && S_ISLNK(st.st_mode))
        SetError(errorText, StrFormat("The lock file '%s' is a symbolic link: refused", path.c_str()));
      else
        SetError(errorText, StrFormat(there ? "Unable to open file '%s' (%s)" : "Unable to create file '%s' (%s)",
                                      path.c_str(), GetLastErrorText()));
      return FALSE;
    }
    if (WaitForTurn(m_fd, path) != 0) {
      SetLastErrorFromErrno();
      SetError(errorText, StrFormat("Unable to lock file '%s' (%s)", path.c_str(), GetLastErrorText()));
      return FALSE;
    }
    return TRUE;
  }

  bool Held() const { return m_fd >= 0; }
  // Why the folder of the lock `path` cannot be written now (an errno), 0
  // when this start may write in it: only with the turn held.
  int WriteError(const std::string& path) const {
    if (!Held()) return m_writeError != 0 ? m_writeError : EACCES;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
  }

 private:
  int m_fd = -1;
  // Why the lock file could not be opened for writing.
  int m_writeError = 0;
};

// The lock file of the work folder and of the key folder.
constexpr char kTurnFileName[] = ".lock";

// A test's seam: a run whose HARBIX_KEYS_KILL_AT names the step of the key
// making it reaches ends there at once (SIGKILL), as a run killed at that
// moment would.
void KillPoint(const std::string& step) {
  const char* at = std::getenv("HARBIX_KEYS_KILL_AT");
  if (at != nullptr && step == at) ::raise(SIGKILL);
}

// Removes from `folder` what runs that ended half way left there: the files
// "<base>.<pid><suffix>" of each base and suffix given whose pid is not this
// process's. Called with the folder's turn held: a run keeps such files of
// its own only while it holds the turn, so one of another pid was left by a
// run that was killed (whatever runs under that number now).
void RemoveLeftovers(CLogger* logger, const std::string& folder, const std::vector<std::string>& bases,
                     const std::vector<std::string>& suffixes) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string own = std::to_string(static_cast<long>(::getpid()));
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    for (const std::string& base : bases) {
      const size_t from = base.size() + 1;
      if (name.size() <= from || name.compare(0, from, base + ".") != 0) continue;
      const size_t end = name.find_first_not_of("0123456789", from);
      if (end == std::string::npos || end == from || name.compare(from, end - from, own) == 0) continue;
      if (std::find(suffixes.begin(), suffixes.end(), name.substr(end)) == suffixes.end()) continue;
      const std::string path = MakePath(folder, name);
      if (::unlink(path.c_str()) == 0 && logger && logger->GetLevel() >= 600)
        logger->InfoFormat("Removed '%s', left by a start that did not end", path.c_str());
    }
  }
  ::closedir(dir);
}

// Runs a program (argument vector kept as one line with the Windows quoting
// rules, never through a shell) and waits for it; what it wrote on its
// standard error goes to *messages (for the caller's error text).
BOOL RunAndWait(const std::string& commandLine, DWORD* exitCode, std::string* errorText, std::string* messages) {
  *exitCode = 0xFFFFFFFF;
  if (!RunCommandLine(commandLine, nullptr, TRUE, SW_HIDE, exitCode, messages)) {
    SetError(errorText, StrFormat("Unable to execute '%s' (%s)", commandLine.c_str(), GetLastErrorText()));
    return FALSE;
  }
  return TRUE;
}

// A key file of ours: a regular file of the user, not a link.
bool IsOwnRegularFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// The PuTTY form of a console key, written into the work folder.
BOOL WritePuttyKey(CLogger* logger, int index, const std::string& target, std::string* errorText) {
  std::string source = GetConsoleKeyPath(index);
  if (DebugOn(logger)) logger->DebugFormat("Writing key %d --> %s...", index, target.c_str());
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
    SetLastErrorFromErrno();
    SetError(errorText, StrFormat("Unable to create file '%s' (%s)", target.c_str(), GetLastErrorText()));
    return FALSE;
  }
  DWORD exitCode;
  std::string command = Quote("/usr/bin/puttygen") + " " + Quote(source) + " -O private -o " + Quote(target);
  std::string messages;
  if (!RunAndWait(command, &exitCode, errorText, &messages)) return FALSE;
  if (exitCode != 0 || !IsOwnRegularFile(target)) {
    SetError(errorText,
             WithToolMessages(StrFormat("Unable to convert '%s' to '%s'", source.c_str(), target.c_str()), messages));
    return FALSE;
  }
  ::chmod(target.c_str(), 0600);
  return TRUE;
}

// The SHA-256 digest of a file of the user (never read through a link), in
// hex; empty when it cannot be read.
std::string FileDigest(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::string();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
  char buffer[8192];
  ssize_t n = 0;
  while (ok && (n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0 && EVP_DigestUpdate(context, buffer, static_cast<size_t>(n)) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  ok = ok && EVP_DigestFinal_ex(context, digest, &size) == 1;
  EVP_MD_CTX_free(context);
  ::close(fd);
  std::string text;
  for (unsigned int i = 0; ok && i < size; ++i) text += StrFormat("%02x", digest[i]);
  return text;
}

// What a conversion of a console key leaves beside its PuTTY form in the
// work folder ("<form>.digests"): the digests of the key file it was made
// from and of the two converted files. Empty when one cannot be read.
std::string ConversionRecord(const std::string& key, const std::string& ppk, const std::string& converted) {
  const std::string digests[] = {FileDigest(key), FileDigest(ppk), FileDigest(converted)};
  for (const std::string& digest : digests)
    if (digest.empty()) return std::string();
  return "key " + digests[0] + "\nppk " + digests[1] + "\nopenssh " + digests[2] + "\n";
}

std::string ConversionRecordPath(const std::string& ppk) { return ppk + ".digests"; }

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[1024];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

// Writes `text` into `path` (0600) through a new file of this process
// renamed over it once whole; `step` names the moment between the two for
// the kill seam.
BOOL ReplaceFileText(const std::string& path, const std::string& text, std::string* errorText,
                     const std::string& step) {
  const std::string temporary = StrFormat("%s.%d.new", path.c_str(), static_cast<int>(::getpid()));
  BOOL tolerated;
  ::unlink(temporary.c_str());
  if (!WriteFileBytes(temporary, text.data(), text.size(), 0600, errorText, &tolerated) || tolerated) {
    ::unlink(temporary.c_str());
    return FALSE;
  }
  KillPoint(step);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    SetLastErrorFromErrno();
    SetError(errorText, StrFormat("Unable to create file '%s' (%s)", path.c_str(), GetLastErrorText()));
    ::unlink(temporary.c_str());
    return FALSE;
  }
  return TRUE;
}

// The console key `index` in the work folder: its PuTTY form `ppk` and the
// OpenSSH form beside it (`converted`: the name before ".ppk"). A start
// that finds both as the last conversion left them, from the key file as it
// is now, converts nothing; otherwise both are made anew under names of
// this process and renamed into place, then the record. A failed conversion
// leaves neither form of an older key behind.
BOOL PlaceConsoleKey(CLogger* logger, int index, const std::string& ppk, std::string& converted,
                     std::string* errorText) {
  const std::string key = GetConsoleKeyPath(index);
  const size_t at = ppk.find(".ppk");
  if (at == std::string::npos) return FALSE;
  const std::string openssh = ppk.substr(0, at);
  const std::string recordPath = ConversionRecordPath(ppk);
  const std::string record = ReadSmallFile(recordPath);
  if (!record.empty() && IsOwnRegularFile(ppk) && IsOwnRegularFile(openssh) &&
      record == ConversionRecord(key, ppk, openssh)) {
    ::chmod(ppk.c_str(), 0600);
    ::chmod(openssh.c_str(), 0600);
    if (DebugOn(logger)) logger->DebugFormat("Key %d in '%s' is up to date: not converted again", index, ppk.c_str());
    converted = openssh;
    return TRUE;
  }
  const std::string temporaryPpk = StrFormat("%s.%d.new.ppk", openssh.c_str(), static_cast<int>(::getpid()));
  std::string temporary;
  auto removeAll = [&] {
    for (const std::string& file : {temporaryPpk, temporary, recordPath, ppk, openssh}) {
      if (!file.empty()) ::unlink(file.c_str());
    }
  };
  const std::string step = StrFormat("form%d-", index);
  if (!WritePuttyKey(logger, index, temporaryPpk, errorText)) {
    removeAll();
    return FALSE;
  }
  KillPoint(step + "ppk-made");
  if (!ConvertPpkKeyFile(temporaryPpk, temporary, errorText)) {
    removeAll();
    return FALSE;
  }
  KillPoint(step + "converted");
  ::chmod(temporary.c_str(), 0600);
  ::unlink(recordPath.c_str());
  const bool ppkPlaced = ::rename(temporaryPpk.c_str(), ppk.c_str()) == 0;
  if (ppkPlaced) KillPoint(step + "ppk-placed");
  if (!ppkPlaced || ::rename(temporary.c_str(), openssh.c_str()) != 0) {
    SetLastErrorFromErrno();
    SetError(errorText, StrFormat("Unable to create file '%s' (%s)", ppk.c_str(), GetLastErrorText()));
    removeAll();
    return FALSE;
  }
  KillPoint(step + "placed");
  // Without its record the pair is only converted again at the next start.
  const std::string made = ConversionRecord(key, ppk, openssh);
  std::string recordError;
  if (made.empty() || !ReplaceFileText(recordPath, made, &recordError, step + "record-made")) {
    if (logger && logger->GetLevel() >= 400)
      logger->WarnFormat("The conversion of key %d was not recorded: it is converted again at the next start (%s)",
                         index, recordError.c_str());
  }
  converted = openssh;
  return TRUE;
}

// The public half of the console key `key`, made from the key (its type,
// key and comment) under a name of this process and put in place where none
// is: the ".pub" ssh-keygen wrote beside it, lost when a first start was
// killed between placing the key and its public half.
BOOL MakePublicHalf(CLogger* logger, const std::string& key, const std::string& step, std::string* errorText) {
  const std::string made = StrFormat("%s.%d.new.pub", key.c_str(), static_cast<int>(::getpid()));
  const std::string pub = key + ".pub";
  ::unlink(made.c_str());
  DWORD exitCode;
  std::string command = Quote("/usr/bin/puttygen") + " " + Quote(key) + " -O public-openssh -o " + Quote(made);
  std::string messages;
  if (!RunAndWait(command, &exitCode, errorText, &messages)) {
    ::unlink(made.c_str());
    return FALSE;
  }
  if (exitCode != 0 || !IsOwnRegularFile(made)) {
    SetError(errorText,
             WithToolMessages(StrFormat("Unable to make the public key '%s' from '%s'", pub.c_str(), key.c_str()),
                              messages));
    ::unlink(made.c_str());
    return FALSE;
  }
  ::chmod(made.c_str(), 0644);
  KillPoint(step + "pub-made");
  if (!MoveFile(made, pub)) {
    const DWORD code = GetLastError();
    ::unlink(made.c_str());
    if (code == ERROR_ALREADY_EXISTS) return TRUE;
    SetError(errorText, StrFormat("Unable to create file '%s' (%s)", pub.c_str(), GetLastErrorText()));
    return FALSE;
  }
  if (logger && logger->GetLevel() >= 400)
    logger->WarnFormat("The public key '%s' was missing: made again from its key", pub.c_str());
  return TRUE;
}

// A certificate named by the settings, copied into the work folder (0600).
BOOL WriteCertificate(CLogger* logger, const std::string& source, const std::string& target, std::string* errorText) {
  if (source.empty() || !FileExists(source)) {
    if (logger && logger->GetLevel() >= 400)
      logger->WarnFormat("No certificate file configured for '%s' ('%s' not found)", target.c_str(), source.c_str());
    return TRUE;
  }
  std::string bytes;
  int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno();
    SetError(errorText, StrFormat("Unable to open file '%s' (%s)", source.c_str(), GetLastErrorText()));
    return FALSE;
  }
  char buffer[8192];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
  if (n < 0) SetLastErrorFromErrno();
  ::close(fd);
  if (n < 0) {
    SetError(errorText, StrFormat("Unable to read file '%s' (%s)", source.c_str(), GetLastErrorText()));
    return FALSE;
  }
  BOOL tolerated;
  return WriteFileBytes(target, bytes.data(), bytes.size(), 0600, errorText, &tolerated);
}

}  // namespace

std::string GetWorkDir() {
  std::string temp = GetEnvVar("TEMP");
  if (temp.empty()) temp = GetTempDir();
  return MakePath(temp, "HarbixWorkDir");
}

std::string GetWorkDirFilePath(const std::string& name) { return MakePath(GetWorkDir(), name); }

BOOL CreateWorkDir(std::string* errorText) { return EnsurePrivateFolder(GetWorkDir(), errorText, "work folder"); }

BOOL DeleteWorkDir() { return RemoveDirectoryTree(GetWorkDir()); }

std::string GetConsoleKeysDir() { return MakePath(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), "harbix/keys"); }

std::string GetConsoleKeyPath(int index) { return MakePath(GetConsoleKeysDir(), StrFormat("console_key%d", index)); }

BOOL EnsureConsoleKeys(CLogger* logger, std::string* errorText) {
  std::string folder = GetConsoleKeysDir();
  if (GetSpecialFolderPath(CSIDL_LOCAL_APPDATA).empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    SetError(errorText, "The user's data folder is unknown (no home folder)");
    return FALSE;
  }
  if (!EnsurePrivateFolder(folder, errorText, "key folder")) return FALSE;
  const std::string turnPath = MakePath(folder, kTurnFileName);
  CFolderTurn turn;
  if (!turn.Take(turnPath, errorText)) return FALSE;
  // A start that finds the keys whole writes nothing here: it works in a
  // folder the user may not write.
  const int writeError = turn.WriteError(turnPath);
  if (writeError == 0) RemoveLeftovers(logger, folder, {"console_key1", "console_key2"}, {".new", ".new.pub"});
  auto folderText = [&folder, writeError] {
    errno = writeError;
    SetLastErrorFromErrno();
    return StrFormat("The key folder '%s' cannot be written (%s)", folder.c_str(), GetLastErrorText());
  };
  for (int index = 1; index <= 2; ++index) {
    std::string key = GetConsoleKeyPath(index);
    const std::string step = StrFormat("key%d-", index);
    struct stat st;
    if (::lstat(key.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        SetError(errorText, StrFormat("The key file '%s' is not a file of the user: refused", key.c_str()));
        return FALSE;
      }
      if ((st.st_mode & 077) != 0) ::chmod(key.c_str(), 0600);
      if (::lstat((key + ".pub").c_str(), &st) == 0 || errno != ENOENT) continue;
      // The half the administrator deploys, lost with a start killed
      // between the two: made again from the key.
      if (writeError != 0) {
        if (logger && logger->GetLevel() >= 400)
          logger->WarnFormat("The public half '%s.pub' of the console's key is missing: %s", key.c_str(),
                             folderText().c_str());
        continue;
      }
      if (!MakePublicHalf(logger, key, step, errorText)) return FALSE;
      continue;
    }
    if (writeError != 0) {
      SetError(errorText, folderText() + StrFormat(": the console's SSH key '%s' cannot be made", key.c_str()));
      return FALSE;
    }
    if (logger && logger->GetLevel() >= 600)
      logger->InfoFormat("Generating the console's SSH key %d in '%s'...", index, key.c_str());
    // Made under a name of this process, then put in place: no start ever
    // sees half a key, and the tool never meets an existing file.
    const std::string made = StrFormat("%s.%d.new", key.c_str(), static_cast<int>(::getpid()));
    auto removeMade = [&made] {
      ::unlink(made.c_str());
      ::unlink((made + ".pub").c_str());
    };
    removeMade();
    DWORD exitCode;
    std::string command = Quote("/usr/bin/ssh-keygen") + " -q -t ed25519 -N \"\" -C " +
                          Quote(StrFormat("harbix-console-%d@%s", index, GetEnvVar("COMPUTERNAME").c_str())) + " -f " +
                          Quote(made);
    std::string messages;
    if (!RunAndWait(command, &exitCode, errorText, &messages)) {
      removeMade();
      return FALSE;
    }
    if (exitCode != 0 || !IsOwnRegularFile(made) || !IsOwnRegularFile(made + ".pub")) {
      SetError(errorText, WithToolMessages(StrFormat("Unable to generate the SSH key '%s' (exit code %u)", key.c_str(),
                                                     static_cast<unsigned>(exitCode)),
                                           messages));
      removeMade();
      return FALSE;
    }
    ::chmod(made.c_str(), 0600);
    KillPoint(step + "made");
    // Never over a key: one there now (made by a start that did not take
    // its turn) is kept, with its own public half.
    if (!MoveFile(made, key)) {
      const DWORD code = GetLastError();
      removeMade();
      if (code == ERROR_ALREADY_EXISTS) continue;
      SetError(errorText, StrFormat("Unable to create file '%s' (%s)", key.c_str(), GetLastErrorText()));
      return FALSE;
    }
    KillPoint(step + "placed");
    if (!MoveFileEx(made + ".pub", key + ".pub", MOVEFILE_REPLACE_EXISTING)) {
      SetError(errorText, StrFormat("Unable to create file '%s' (%s)", (key + ".pub").c_str(), GetLastErrorText()));
      ::unlink(key.c_str());
      removeMade();
      return FALSE;
    }
  }
  return TRUE;
}

BOOL ExtractResourceFile(CLogger* logger, int resourceId, const std::string& path, std::string* errorText) {
  if (DebugOn(logger)) logger->DebugFormat("Extracting resource ID:%d --> %s...", resourceId, path.c_str());
  CResPE resource(resourceId, "RES_FILE", nullptr);
  if (!resource.Load()) {
    SetError(errorText, StrFormat("Unable to load resource for '%s' (%s)", path.c_str(), GetLastErrorText()));
    return FALSE;
  }
  resource.Lock();
  if (!resource.GetData()) {
    SetError(errorText, StrFormat("Unable to lock resource for '%s' (%s)", path.c_str(), GetLastErrorText()));
    return FALSE;
  }
  BOOL tolerated;
  return WriteFileBytes(path, resource.GetData(), resource.GetSize(), 0700, errorText, &tolerated);
}

BOOL ExtractEmbeddedTools(CLogger* logger, int scpId, int sshId, int winSshId, int sshAgentId, int keyGenId, int vncId,
                          int privKeyId, int privKey2Id, int psExecId, int rootCertId, int clientCertId,
                          int pubKeyToolId, std::string* errorText, const ToolCertificateSources* certificates) {
  for (int e = 0; e < kEntryCount; ++e)
    if (kToolFiles[e].fileName) SetEntry(static_cast<ToolEntry>(e), GetWorkDirFilePath(kToolFiles[e].fileName));
  // A work folder that cannot be made private stops the start: nothing is
  // written through a planted link or into another user's folder.
  if (!CreateWorkDir(errorText)) return FALSE;
  // One start at a time writes the work folder: the tools and the keys'
  // forms are written whole before another start reads or replaces them.
  CFolderTurn turn;
  if (!turn.Take(GetWorkDirFilePath(kTurnFileName), errorText)) return FALSE;
  // The keys' forms that starts killed while converting left behind.
  std::vector<std::string> forms, records;
  for (const ToolEntry ppk : {kPrivKeyPpk, kPrivKey2Ppk}) {
    const std::string name = kToolFiles[ppk].fileName;
    forms.push_back(name.substr(0, name.find(".ppk")));
    records.push_back(ConversionRecordPath(name));
  }
  if (turn.Held()) {
    RemoveLeftovers(logger, GetWorkDir(), forms, {".new", ".new.ppk"});
    RemoveLeftovers(logger, GetWorkDir(), records, {".new"});
  }

  const int ids[] = {scpId,     sshId,      winSshId, sshAgentId, keyGenId,     vncId,
                     privKeyId, privKey2Id, psExecId, rootCertId, clientCertId, pubKeyToolId};
  if ((privKeyId > 0 || privKey2Id > 0) && !EnsureConsoleKeys(logger, errorText)) return FALSE;
  for (int e = 0; e <= kPubKeyTool; ++e) {
    int id = ids[e];
    // The keys come after the tools: the key tool converts them.
    if (id <= 0 || e == kPrivKeyPpk || e == kPrivKey2Ppk) continue;
    std::string path = Entry(static_cast<ToolEntry>(e));
    BOOL ok;
    if (e == kRootCert || e == kClientCert)
      ok = WriteCertificate(logger,
                            certificates
                                ? (e == kRootCert ? certificates->rootCertificate : certificates->clientCertificate)
                                : std::string(),
                            path, errorText);
    else
      ok = ExtractResourceFile(logger, id, path, errorText);
    if (!ok) return FALSE;
  }
  for (const auto& [index, id, ppk, openssh] :
       {std::tuple{1, privKeyId, kPrivKeyPpk, kPrivKey}, std::tuple{2, privKey2Id, kPrivKey2Ppk, kPrivKey2}}) {
    std::string converted = Entry(openssh);
    const BOOL ok = id > 0 ? PlaceConsoleKey(logger, index, Entry(ppk), converted, errorText)
                           : ConvertPpkKeyFile(Entry(ppk), converted, errorText);
    if (!ok) return FALSE;
    SetEntry(openssh, converted);
  }
  return TRUE;
}

BOOL ExtractConsoleTools(CLogger* logger, std::string* errorText, const ToolCertificateSources* certificates) {
  return ExtractEmbeddedTools(logger, RES_TOOL_SCP, RES_TOOL_SSH, RES_TOOL_WINSSH, RES_TOOL_SSHAGENT, RES_TOOL_KEYGEN,
                              RES_TOOL_VNC, RES_KEY_PRIVKEY, RES_KEY_PRIVKEY2, RES_TOOL_PSEXEC, RES_CERT_ROOT,
                              RES_CERT_CLIENT, RES_TOOL_PUBKEY, errorText, certificates);
}

BOOL ConvertPpkKeyFile(const std::string& source, std::string& target, std::string* errorText) {
  // The old converted key goes first, so a failed conversion leaves no stale
  // key; a placeholder (not a path) names no file.
  if (!target.empty() && target[0] == '/') ::unlink(target.c_str());
  std::string command = Quote(Entry(kKeyGen)) + " " + Quote(source);
  DWORD exitCode;
  std::string messages;
  if (!RunAndWait(command, &exitCode, errorText, &messages)) return FALSE;
  size_t at = source.find(".ppk");
  if (at == std::string::npos) return FALSE;
  std::string candidate = source.substr(0, at);
  if (FileExists(candidate)) {
    target = candidate;
    return TRUE;
  }
  SetError(errorText,
           WithToolMessages(StrFormat("Unable to convert '%s' to '%s'", source.c_str(), candidate.c_str()), messages));
  return FALSE;
}

BOOL DeleteEmbeddedTools(int scp, int ssh, int winSsh, int vnc, int privKey, int privKey2, int psExec, int rootCert,
                         int clientCert) {
  const std::pair<int, ToolEntry> order[] = {
      {scp, kScp},          {ssh, kSsh},           {winSsh, kWinSsh}, {privKey, kPrivKeyPpk}, {privKey2, kPrivKey2Ppk},
      {privKey, kPrivKey},  {privKey2, kPrivKey2}, {vnc, kVnc},       {psExec, kPsExec},      {clientCert, kClientCert},
      {rootCert, kRootCert}};
  for (const auto& [flag, entry] : order)
    if (flag && !DeleteFile(Entry(entry))) return FALSE;
  return TRUE;
}

std::string GetScpToolPath() { return Entry(kScp); }
std::string GetSshToolPath() { return Entry(kSsh); }
std::string GetWinSshToolPath() { return Entry(kWinSsh); }
std::string GetWinSshAgentToolPath() { return Entry(kSshAgent); }
std::string GetVncToolPath() { return Entry(kVnc); }
std::string GetPsExecToolPath() { return Entry(kPsExec); }
std::string GetPubKeyToolPath() { return Entry(kPubKeyTool); }
std::string GetPrivKeyPpkPath() { return Entry(kPrivKeyPpk); }
std::string GetPrivKey2PpkPath() { return Entry(kPrivKey2Ppk); }
std::string GetPrivKeyPath() { return Entry(kPrivKey); }
std::string GetPrivKey2Path() { return Entry(kPrivKey2); }
std::string GetRootCertFilePath() { return Entry(kRootCert); }
std::string GetClientCertFilePath() { return Entry(kClientCert); }
std::string GetKeyGenToolPath() { return Entry(kKeyGen); }

BOOL IsPsExecAvailable() { return FALSE; }

const char* GetPsExecUnavailableText() {
  return "PsExec is not available on this system: remote execution on Windows terminals is not supported.";
}
