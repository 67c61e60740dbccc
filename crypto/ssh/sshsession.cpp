/*
 * Runs commands and copies files on a remote host over libssh2. SSHConnect builds a connection in
 * a fixed order: library session, TCP connect (through a proxy when one is given), handshake, host
 * key check, then login, so credentials go out after the key is accepted. CSSHConnection owns the
 * session and its socket and can serve several operations; the free functions near the end open
 * one for a single job. Time is bounded twice, by a deadline for the whole step and by shorter
 * bounds taken from the shared timeouts. The session keeps its error text in m_error, and the
 * wrappers copy it with context before Shutdown clears it.
 */
#include "crypto/ssh/sshsession.h"

#include <fcntl.h>
#include <libssh2.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "commonlib/base/byteorder.h"
#include "commonlib/base/inetaddress.h"
#include "commonlib/base/strformat.h"
#include "crypto/ssh/sshknownhosts.h"
#include "logging/logfactory.h"
#include "logging/loglevel.h"
#include "net/proxyparameters.h"
#include "net/sock.h"
#include "net/sockresult.h"
#include "platform/winerror.h"
#include "platform/writeall.h"

namespace {

std::mutex g_timeoutsMutex;
SSHTimeouts g_timeouts;  // guarded by g_timeoutsMutex
// With these defaults a non-blocking handshake gives up after 10 silent waits of 200 ms, about 2
// seconds, even when the login deadline is further away.
std::atomic<int> g_retryCount{10};
std::atomic<int> g_retryDelayMs{200};

// The most that one read or write of a file copy or of command output handles at a time.
constexpr size_t kBlockSize = 65536;

// The steady clock does not jump when the system time is set, so deadlines built on it neither
// expire early nor stretch.
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The format attribute lets the compiler check the arguments against the format string. Positions
// 3 and 4 are the format and its first argument.
void Log(CLogger* logger, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Log(CLogger* logger, int level, const char* format, ...) {
  // A null logger means no logging. The level is tested before the text is formatted, but the
  // caller's arguments have been computed by then.
  if (logger == nullptr || !logger->IsEnabledFor(level)) return;
  va_list args;
  va_start(args, format);
  logger->LogFormatV(level, format, args);
  va_end(args);
}

// A command line as the log shows it: its first word and its length, never
// its arguments (they may hold passwords).
std::string LoggableCommand(const std::string& commandLine) {
  size_t start = commandLine.find_first_not_of(" \t");
  // The result has a closing quote and no opening one, because RunCommand's format string supplies
  // the opening quote.
  if (start == std::string::npos) return StrFormat("' (%zu characters)", commandLine.size());
  // Shell separators end the word as blanks do, so "ls;id" is shown as "ls". A line "passwd root
  // abc" comes back as: passwd ...' (15 characters).
  size_t end = commandLine.find_first_of(" \t;|&<>", start);
  std::string word = commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return StrFormat("%s%s' (%zu characters)", word.c_str(), end == std::string::npos ? "" : " ...", commandLine.size());
}

// libssh2_init is not thread-safe, so call_once lets one thread run it while the others wait. The
// result is kept: after a failure it is not tried again, and later sessions fail with the same
// code.
int LibSSH2GlobalInit() {
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] { result = libssh2_init(0); });
  return result;
}

// A port text: a number, or a service name looked up for "tcp"; 0 when
// neither.
unsigned short ResolveTcpPort(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  // The text counts as a number only if strtol used it up: "22" gives 22 and "70000" gives 0.
  // "ssh" stops at its first letter and goes on to the service lookup.
  if (end && *end == '\0') return (n > 0 && n < 65536) ? static_cast<unsigned short>(n) : 0;
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  // The reentrant lookup writes into the local buffer, so threads that connect at the same time do
  // not share a result. The port comes back in network byte order and has to be swapped.
  if (getservbyname_r(text.c_str(), "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
    return ntohs(static_cast<uint16_t>(found->s_port));
  return 0;
}

// The key type named at the start of a key blob ("ssh-ed25519").
std::string KeyTypeOfBlob(const std::string& blob) {
  if (blob.size() < 4) return "unknown";
  // A key blob starts with a four-byte big-endian length and then the type name. For "ssh-ed25519"
  // the length is 11, so bytes 4 to 14 are returned.
  size_t n = LoadBe32(reinterpret_cast<const std::uint8_t*>(blob.data()));
  // The length comes from the remote side, so it is checked against the blob's real size, and
  // names over 64 bytes are refused.
  if (n == 0 || n > 64 || blob.size() < 4 + n) return "unknown";
  return blob.substr(4, n);
}

}  // namespace

// Returns a copy made under the lock, so a caller works with one consistent set of values even if
// SetSSHTimeouts runs meanwhile.
SSHTimeouts GetSSHTimeouts() {
  std::lock_guard<std::mutex> lock(g_timeoutsMutex);
  return g_timeouts;
}

void SetSSHTimeouts(const SSHTimeouts& timeouts) {
  std::lock_guard<std::mutex> lock(g_timeoutsMutex);
  g_timeouts = timeouts;
}

// These two settings are independent atomics. Handshake reads them again on each pass, so a change
// also reaches a handshake already under way.
int GetHandshakeRetryCount() { return g_retryCount.load(); }
void SetHandshakeRetryCount(int count) { g_retryCount.store(count); }
int GetHandshakeRetryDelay() { return g_retryDelayMs.load(); }
void SetHandshakeRetryDelay(int milliseconds) { g_retryDelayMs.store(milliseconds); }

// The table is ordered by error number, with code -1 at index 0. A new name must go at its exact
// place, and the range test below must grow with the table.
const char* LibSSH2ErrorName(int code) {
  static const char* const kNames[] = {
      "socket none",
      "banner recv",
      "banner send",
      "invalid MAC",
      "KeyEx failure",
      "allocation error",
      "socket send",
      "Key exchange failure",
      "timeout",
      "Hostkey init",
      "hostkey signature",
      "error decrypt",
      "socket disconnect",
      "error proto",
      "password expired",
      "error file",
      "method none",
      "authentication failed",
      "public key unverified",
      "channel out of order",
      "channel failure",
      "channel request denied",
      "channel unknown",
      "channel windows exceeded",
      "channel packaet exceeded",
      "channel closed",
      "channel eof sent",
      "scp protocol",
      "zlib",
      "socket timeout",
      "sftp protocol",
      "request denied",
      "method not supported",
      "invalid",
      "invalid poll type",
      "pubblic key protocol",
      "eagain",
      "buffer too small",
      "bad use",
      "compress",
      "out of boundary",
      "agent protocol",
      "sock recv",
      "encrypt",
      "bad socket",
      "known hosts",
      "channel window full",
      "keyfile auth failed",
  };
  // Code -9 gives index 8, "timeout", and -37 gives index 36, "eagain". Zero, positive codes and
  // codes below -48 get the general text.
  if (code <= -1 && code >= -48) return kNames[-code - 1];
  return "Unknown LibSSH2 error code";
}

// ---------------------------------------------------------------------------

CLibSSH2Session::CLibSSH2Session() = default;

// Shutdown writes to the socket if it still has one, so an owner that closes the socket first must
// have called Shutdown before that.
CLibSSH2Session::~CLibSSH2Session() { Shutdown(); }

// Stores an absolute time, so the steps that follow share one budget. Zero or less removes the
// deadline, since an m_deadlineMs of 0 stands for "none".
void CLibSSH2Session::SetDeadlineIn(int milliseconds) { m_deadlineMs = milliseconds > 0 ? NowMs() + milliseconds : 0; }

// Gives the time left, 0 once the deadline has passed. Callers take the smaller of this and their
// own bound, so a result of 0 means the operation must stop.
int CLibSSH2Session::RemainingMs() const {
  // Without a deadline this returns a very large number (1073741824 ms, about 12 days) that still
  // fits an int and loses against ordinary step bounds in std::min.
  if (m_deadlineMs == 0) return 1 << 30;
  long long left = m_deadlineMs - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Bounds one blocking library call. For libssh2 a timeout of 0 means no limit, so callers that
// pass remaining time raise it to at least 1.
void CLibSSH2Session::SetCallTimeout(int milliseconds) {
  if (m_session) libssh2_session_set_timeout(m_session, milliseconds > 0 ? milliseconds : 0);
}

// The library reads the socket through this function. Bytes that CSock had already taken from the
// socket are handed out first, then the socket itself is read, so the SSH stream stays complete
// and in order.
long CLibSSH2Session::RecvCallback(int socket, void* buffer, size_t length, int flags, void** abstract) {
  auto* self = static_cast<CLibSSH2Session*>(*abstract);
  if (self && self->m_pendingPos < self->m_pending.size()) {
    // The library may ask for less than is pending: with 100 bytes held and 64 asked for, this
    // call gives 64 and the next one at most the other 36.
    size_t n = std::min(length, self->m_pending.size() - self->m_pendingPos);
    memcpy(buffer, self->m_pending.data() + self->m_pendingPos, n);
    self->m_pendingPos += n;
    return static_cast<long>(n);
  }
  ssize_t n = recv(socket, buffer, length, flags);
  // libssh2 expects a failure as the negated errno. It recognises -EAGAIN as "would block", where
  // a plain -1 would look like a different error.
  return n < 0 ? -errno : n;
}

// Creates the library session, which Handshake needs. No socket is involved yet, so a failure here
// says nothing about the remote host.
bool CLibSSH2Session::Init(bool blocking) {
  m_error.clear();
  int rc = LibSSH2GlobalInit();
  if (rc != 0) {
    m_error = StrFormat("libssh2 initialization failed (%d)", rc);
    return false;
  }
  // The last argument is stored as the session's abstract pointer, and RecvCallback turns it back
  // into this object. The object must therefore stay at the same address as long as the session
  // exists.
  m_session = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
  if (m_session == nullptr) {
    m_error = "Unable to create a new ssh2 session";
    return false;
  }
  // Must be set before the handshake, whose first reads may have to come from the pending bytes.
  libssh2_session_callback_set(m_session, LIBSSH2_CALLBACK_RECV, reinterpret_cast<void*>(&RecvCallback));
  if (m_trace) libssh2_trace(m_session, m_traceMask);
  m_blocking = blocking;
  // A new libssh2 session is blocking, so only the other mode has to be set.
  if (!blocking) libssh2_session_set_blocking(m_session, 0);
  return true;
}

// Called before each operation of an open connection: Exec works non-blocking and does its own
// waiting, while the SCP copies rely on blocking calls.
void CLibSSH2Session::SetBlocking(bool blocking) {
  if (m_session == nullptr) return;
  m_blocking = blocking;
  libssh2_session_set_blocking(m_session, blocking ? 1 : 0);
  // Also restores the normal bound, which the login or a failed copy may have left at another
  // value.
  SetCallTimeout(blocking ? GetSSHTimeouts().ioMs : 0);
}

// Tells a dead connection from a failed operation on a live one. The library's last error is asked
// first, then the socket itself, without waiting.
bool CLibSSH2Session::ConnectionLost() const {
  if (m_session == nullptr || m_socket < 0) return true;
  switch (libssh2_session_last_errno(m_session)) {
    case LIBSSH2_ERROR_SOCKET_NONE:
    case LIBSSH2_ERROR_SOCKET_SEND:
    case LIBSSH2_ERROR_SOCKET_DISCONNECT:
    case LIBSSH2_ERROR_SOCKET_RECV:
    case LIBSSH2_ERROR_BAD_SOCKET: return true;
    default: break;
  }
  // The terminal closed its end (or the socket failed) even though the
  // library has not read that far yet.
  pollfd p{};
  p.fd = m_socket;
  p.events = POLLIN | POLLRDHUP;
  int rc;
  do {
    rc = poll(&p, 1, 0);
  } while (rc < 0 && errno == EINTR);
  // POLLIN alone does not count as lost, since it may be ordinary data. POLLHUP, POLLERR and
  // POLLNVAL are reported by poll even though they were not requested.
  return rc > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Runs the SSH key exchange on a connected socket. Init must have succeeded, and a deadline should
// be set, since both modes take their limit from RemainingMs. The socket stays the caller's: only
// its number is kept.
bool CLibSSH2Session::Handshake(CLogger* logger, CSock& socket) {
  m_error.clear();
  m_socket = socket.GetHandle();
  // Takes over bytes the socket layer has read but not used. Without them the library would miss
  // the start of the server's data and wait for something that has already arrived.
  m_pending = socket.TakePending();
  m_pendingPos = 0;
  Log(logger, LOG_LEVEL_TRACE, "SSH handshake...");
  // In blocking mode the whole handshake is one call, so it gets all the time that is left. At
  // least 1 ms is passed, because 0 would mean waiting without limit.
  if (m_blocking) SetCallTimeout(std::max(RemainingMs(), 1));
  int idle = 0;
  for (;;) {
    int rc = libssh2_session_handshake(m_session, m_socket);
    if (rc == 0) return true;
    if (rc != LIBSSH2_ERROR_EAGAIN) {
      m_error = StrFormat("Failure establishing SSH session: %s", LibSSH2ErrorName(rc));
      if (rc == LIBSSH2_ERROR_TIMEOUT) m_error += " (the terminal sent nothing in time)";
      return false;
    }
    // Would block: wait up to the retry delay; only waits in which nothing
    // arrived count as attempts.
    int wait = std::min(GetHandshakeRetryDelay(), RemainingMs());
    if (!WaitSocket(wait)) ++idle;
    // idle is not reset when data arrives, so it counts the silent waits of the whole handshake.
    // The second test ends a handshake that keeps receiving something but does not finish before
    // the deadline.
    if (idle >= GetHandshakeRetryCount() || RemainingMs() == 0) {
      m_error = StrFormat("Failure establishing SSH session: Max session handshake retries count (%d)", idle);
      return false;
    }
  }
}

// Compares the host's key with the recorded one. It belongs between Handshake, which obtains the
// key, and Authenticate, which would otherwise send a password to an unverified host.
bool CLibSSH2Session::CheckHostKey(CLogger* logger, const SSHHostIdentity& identity) {
  m_error.clear();
  size_t length = 0;
  int type = 0;
  const char* key = libssh2_session_hostkey(m_session, &length, &type);
  if (key == nullptr || length == 0) {
    m_error = StrFormat("Terminal '%s' showed no host key", identity.label.c_str());
    return false;
  }
  // The library owns the key memory, so the code works on its own copy. The key may contain zero
  // bytes, which is why the length is passed.
  std::string blob(key, length);
  std::string keyType = KeyTypeOfBlob(blob);
  std::string file = identity.knownHostsFile.empty() ? GetSSHKnownHostsFile() : identity.knownHostsFile;
  std::string pinned, error;
  // Two results let the login go on: a key that matches and one recorded on first contact. A
  // changed key needs an explicit Accept, and a failed check refuses.
  switch (CheckSSHHostKey(file, identity.terminalId, keyType, blob, &pinned, &error)) {
    case SSHHostKeyCheck::Matched:
      Log(logger, LOG_LEVEL_TRACE, "Host key of '%s' matches (%s)", identity.label.c_str(),
          SSHHostKeyFingerprint(blob).c_str());
      return true;
    case SSHHostKeyCheck::Recorded:
      Log(logger, LOG_LEVEL_INFO, "Host key of '%s' recorded on first connection: %s %s", identity.label.c_str(),
          keyType.c_str(), SSHHostKeyFingerprint(blob).c_str());
      return true;
    case SSHHostKeyCheck::Changed: {
      // The question keeps its own bound: the time it waits for its answer
      // does not count against the login, whose deadline stands still
      // meanwhile (the terminal's sshd gives a login two minutes).
      const long long asked = NowMs();
      // Without a callback nobody can be asked, and the changed key is refused.
      const SSHHostKeyDecision decision =
          identity.confirmChangedKey
              ? identity.confirmChangedKey(identity.label, SSHHostKeyFingerprint(pinned), SSHHostKeyFingerprint(blob))
              : SSHHostKeyDecision::Refuse;
      // If the answer took 40 s, the deadline moves 40000 ms later. A deadline of 0 must be left
      // alone, because adding to it would turn "none" into a time long past.
      if (m_deadlineMs != 0) m_deadlineMs += NowMs() - asked;
      if (decision == SSHHostKeyDecision::Accept) {
        // The key must be stored before the login continues. If that fails, the break leaves the
        // switch and the storage error is reported below.
        if (!AcceptSSHHostKey(file, identity.terminalId, keyType, blob, &error)) break;
        Log(logger, LOG_LEVEL_INFO, "Changed host key of '%s' accepted: %s %s", identity.label.c_str(), keyType.c_str(),
            SSHHostKeyFingerprint(blob).c_str());
        return true;
      }
      if (decision == SSHHostKeyDecision::NoAnswer) {
        m_error = StrFormat(
            "The host key of terminal '%s' has changed and the new key was not confirmed: known %s, offered %s %s; "
            "nothing was sent to it",
            identity.label.c_str(), SSHHostKeyFingerprint(pinned).c_str(), keyType.c_str(),
            SSHHostKeyFingerprint(blob).c_str());
        return false;
      }
      m_error = StrFormat(
          "The host key of terminal '%s' has changed: known %s, offered %s %s; nothing was sent to it. "
          "Accept the new key only when the terminal was re-installed",
          identity.label.c_str(), SSHHostKeyFingerprint(pinned).c_str(), keyType.c_str(),
          SSHHostKeyFingerprint(blob).c_str());
      return false;
    }
    case SSHHostKeyCheck::Failed: break;
  }
  // Reached when the check itself failed or an accepted key could not be stored. Both calls were
  // given error for their text.
  m_error = error;
  return false;
}

// Logs in with the password if there is one, and otherwise tries the key files in order. A refused
// password does not fall back to the keys. keyUsed is set only when a key file was accepted.
bool CLibSSH2Session::Authenticate(CLogger* logger, const std::string& user, const std::string& password,
                                   const SSHKeyFileList& keyFiles, std::string* keyUsed) {
  m_error.clear();
  if (m_blocking) SetCallTimeout(std::max(RemainingMs(), 1));
  // Waits between two tries of a non-blocking call. A wait that ended without data still allows
  // another try while time is left. In blocking mode the library has done the waiting itself.
  auto waitOrFail = [&]() {
    if (m_blocking) return true;
    return WaitSocket(RemainingMs()) || RemainingMs() > 0;
  };
  if (!password.empty()) {
    int rc;
    while ((rc = libssh2_userauth_password_ex(m_session, user.c_str(), static_cast<unsigned>(user.size()),
                                              password.c_str(), static_cast<unsigned>(password.size()), nullptr)) ==
           LIBSSH2_ERROR_EAGAIN) {
      // Leaves rc at LIBSSH2_ERROR_EAGAIN, from which the code below recognises that time ran out
      // and not that the login was refused.
      if (!waitOrFail() || RemainingMs() == 0) break;
    }
    if (rc == 0) return true;
    m_error = "Authentication by password failed.";
    if (rc == LIBSSH2_ERROR_EAGAIN || rc == LIBSSH2_ERROR_TIMEOUT) m_error += " (no answer in time)";
    return false;
  }
  if (keyFiles.empty()) {
    m_error = "No any authentication provided";
    return false;
  }
  int rc = 0;
  for (const SSHKeyFile& key : keyFiles) {
    Log(logger, LOG_LEVEL_DEBUG, "Trying key file '%s'...", key.path.c_str());
    // No public key path is passed, so the library works the public part out from the private key
    // file.
    while ((rc = libssh2_userauth_publickey_fromfile_ex(m_session, user.c_str(), static_cast<unsigned>(user.size()),
                                                        nullptr, key.path.c_str(), key.passPhrase.c_str())) ==
           LIBSSH2_ERROR_EAGAIN) {
      if (!waitOrFail() || RemainingMs() == 0) break;
    }
    if (rc == 0) {
      if (keyUsed) *keyUsed = key.path;
      return true;
    }
    // A timeout ends the whole search: the unfinished request still belongs to this key, and no
    // time is left for the others. A key that is merely refused lets the loop go on to the next
    // one.
    if (rc == LIBSSH2_ERROR_EAGAIN || rc == LIBSSH2_ERROR_TIMEOUT) break;
  }
  // rc belongs to the last key tried, so the reasons for earlier refusals do not appear in this
  // text.
  m_error = StrFormat("Authentication by public key failed (%s)",
                      rc == -1 ? "unable to open or uncrypt private key file" : LibSSH2ErrorName(rc));
  return false;
}

// Waits until the library can go on with a call that would have blocked. True means "try again",
// not "data is there": an error or hang-up also ends the wait, and the next library call then
// reports it. False means the time ran out, poll failed or there is no socket.
bool CLibSSH2Session::WaitSocket(int milliseconds) {
  if (m_session == nullptr || m_socket < 0) return false;
  int directions = libssh2_session_block_directions(m_session);
  pollfd p{};
  p.fd = m_socket;
  // The library says which direction it is stuck in. Waiting for the wrong one could end at once
  // again and again, or sleep although the socket is ready.
  if (directions & LIBSSH2_SESSION_BLOCK_INBOUND) p.events |= POLLIN;
  if (directions & LIBSSH2_SESSION_BLOCK_OUTBOUND) p.events |= POLLOUT;
  if (p.events == 0) p.events = POLLIN;
  // Pending bytes have already left the socket, so poll would not see them and could sleep until
  // the timeout while data is at hand.
  if (m_pendingPos < m_pending.size()) return true;
  int rc;
  do {
    // poll takes a negative time as "wait forever", so it is raised to 0, which only looks.
    rc = poll(&p, 1, std::max(milliseconds, 0));
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

// Runs one command on a channel of its own and appends its standard output to output. It needs a
// non-blocking session, since the loops wait themselves when the library would block. True means
// exit status 0 and no signal; text received before a failure stays in output.
bool CLibSSH2Session::ExecCommand(CLogger* logger, const std::string& commandLine, std::string* output) {
  m_timedOut = false;
  // One copy serves the whole command, so a change of the global timeouts takes effect with the
  // next one.
  SSHTimeouts bounds = GetSSHTimeouts();
  // Each wait: at most its step bound, and never past the operation's end.
  auto wait = [&](int stepMs) {
    // With a step bound of 30000 ms and 4000 ms left for the operation, the wait is 4000 ms. With
    // nothing left it fails without polling.
    int ms = std::min(stepMs, RemainingMs());
    if (ms <= 0 || !WaitSocket(ms)) {
      m_timedOut = true;
      m_error = StrFormat("Timed out waiting for the terminal (%s)",
                          RemainingMs() == 0 ? "the operation took too long" : "no answer in time");
      return false;
    }
    return true;
  };

  LIBSSH2_CHANNEL* channel;
  // 7 is the length of "session". The receive window is 2 MiB and a packet holds at most 32 KiB.
  while ((channel = libssh2_channel_open_ex(m_session, "session", 7, 0x200000, 0x8000, nullptr, 0)) == nullptr) {
    // A null channel can mean "would block" or a real failure, and only the session's last error
    // tells them apart.
    if (libssh2_session_last_error(m_session, nullptr, nullptr, 0) != LIBSSH2_ERROR_EAGAIN) {
      m_error = "Unable to allocated a new SSH session";
      return false;
    }
    if (!wait(bounds.ioMs)) return false;
  }
  // Standard error is not wanted: the library drops it and keeps the window
  // open, so a talkative command cannot stall its own output.
  libssh2_channel_handle_extended_data2(channel, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE);

  int rc;
  while ((rc = libssh2_channel_process_startup(channel, "exec", 4, commandLine.c_str(),
                                               static_cast<unsigned>(commandLine.size()))) == LIBSSH2_ERROR_EAGAIN) {
    if (!wait(bounds.ioMs)) {
      // The channel exists by now, so each early return from here on has to free it.
      libssh2_channel_free(channel);
      return false;
    }
  }
  if (rc != 0) {
    libssh2_channel_free(channel);
    m_error = "Unable to execute command line";
    return false;
  }

  std::vector<char> buffer(kBlockSize);
  bool timedOut = false;
  for (;;) {
    // Reads until the remote side ends its output. Stopping sooner could leave the command blocked
    // on a full window and would lose part of its text.
    ssize_t n = libssh2_channel_read_ex(channel, 0, buffer.data(), buffer.size());
    if (n > 0) {
      if (output) output->append(buffer.data(), static_cast<size_t>(n));
      continue;
    }
    if (n == LIBSSH2_ERROR_EAGAIN) {
      // commandMs bounds one stretch of silence, not the run time. A command that prints something
      // regularly can go on until the operation's deadline ends it.
      if (!wait(bounds.commandMs)) {
        timedOut = true;
        break;
      }
      continue;
    }
    break;  // end of data or an error: the exit status decides
  }
  if (timedOut) {
    std::string reason = m_error;
    libssh2_channel_free(channel);
    m_error = reason;
    return false;
  }

  char* exitSignal = nullptr;
  // This value stays when the close does not complete, so a command whose end was not confirmed
  // cannot pass for a success.
  int exitStatus = 127;
  bool closed = false;
  while ((rc = libssh2_channel_close(channel)) == LIBSSH2_ERROR_EAGAIN) {
    // Breaking out leaves rc at LIBSSH2_ERROR_EAGAIN, so closed stays false. The message is
    // replaced below, but m_timedOut remains set.
    if (!wait(bounds.ioMs)) break;
  }
  if (rc == 0) {
    closed = true;
    // The exit status and signal arrive as late channel messages, so they are read only after the
    // close has completed.
    exitStatus = libssh2_channel_get_exit_status(channel);
    libssh2_channel_get_exit_signal(channel, &exitSignal, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  // Three cases: an empty text means the command ended by itself, a name is the signal that killed
  // it, and "none" marks a channel that did not close. The last two count as failures.
  std::string signal = closed ? (exitSignal ? exitSignal : "") : "none";
  // The library allocated the name, so it is released with the session's own free function.
  if (exitSignal) libssh2_free(m_session, exitSignal);
  if (!signal.empty())
    m_error = StrFormat("Got signal: %s", signal.c_str());
  else if (exitStatus != 0)
    m_error = StrFormat("exit code %d", exitStatus);
  else
    m_error.clear();
  Log(logger, LOG_LEVEL_TRACE, "ExecCommand returns: exitsignal:%s, exitcode:%d, error:'%s'",
      signal.empty() ? "[None]" : signal.c_str(), exitStatus, m_error.c_str());
  libssh2_channel_free(channel);
  // A command that a signal ended did not succeed, whatever status came.
  return exitStatus == 0 && signal.empty();
}

// Builds the message for an SCP channel that could not be opened. startedMs is the NowMs value
// taken just before the attempt.
void CLibSSH2Session::ScpOpenError(long long startedMs) {
  char* message = nullptr;
  // With 0 as the last argument, message points into the session's memory. It must not be freed
  // and is used up here at once.
  int code = libssh2_session_last_error(m_session, &message, nullptr, 0);
  m_error = StrFormat("Unable to open a session: (%d) %s", code, message ? message : "");
  // The library reports a terminal that stopped answering as a protocol
  // error; say what happened.
  int bound = GetSSHTimeouts().ioMs;
  // With a bound of 5000 ms, an open that failed after 5003 ms gets the timeout note whatever its
  // code, and one refused after 20 ms does not.
  if (code == LIBSSH2_ERROR_TIMEOUT || NowMs() - startedMs >= bound)
    m_error += StrFormat(" (timeout: no answer in %d ms)", bound);
}

// Copies a remote file into fd, which stays open and belongs to the caller. It needs a blocking
// session. On false, fd may already hold part of the file, so the caller must discard it.
bool CLibSSH2Session::ScpRecv(CLogger* logger, int fd, const std::string& remotePath) {
  m_timedOut = false;
  libssh2_struct_stat info{};
  long long started = NowMs();
  LIBSSH2_CHANNEL* channel = libssh2_scp_recv2(m_session, remotePath.c_str(), &info);
  if (channel == nullptr) {
    ScpOpenError(started);
    return false;
  }
  long long size = static_cast<long long>(info.st_size);
  long long received = 0;
  bool ok = true;
  std::vector<char> buffer(kBlockSize);
  // The announced size decides when the copy is complete. An empty file skips the loop and
  // succeeds with nothing written.
  while (received < size) {
    // Each read is bounded by the call timeout alone, so a slow but steady transfer is stopped
    // here, between two blocks.
    if (RemainingMs() == 0) {
      m_error = "the transfer took too long";
      m_timedOut = true;
      ok = false;
      break;
    }
    // Asks for no more than is missing, because the SCP sender puts a status byte after the data
    // that must not end up in the file. For 150000 bytes the requests are at most 65536, 65536 and
    // 18928, if each is filled.
    size_t want = static_cast<size_t>(std::min<long long>(size - received, static_cast<long long>(kBlockSize)));
    ssize_t n = libssh2_channel_read_ex(channel, 0, buffer.data(), want);
    if (n > 0) {
      if (!WriteAll(fd, buffer.data(), static_cast<size_t>(n))) {
        m_error = StrFormat("local file write error: %s", strerror(errno));
        ok = false;
        break;
      }
      received += n;
      continue;
    }
    if (n == 0) {
      // The channel ended before the announced size: the copy is not whole.
      m_error = StrFormat("channel closed after %lld of %lld bytes", received, size);
    } else {
      m_error = StrFormat("channel read error: %s", LibSSH2ErrorName(static_cast<int>(n)));
    }
    ok = false;
    break;
  }
  Log(logger, LOG_LEVEL_TRACE, "Received %lld of %lld bytes", received, size);
  ScpClose(channel, ok);
  return ok;
}

// Ends an SCP channel. After a failure the terminal is not waited for (it
// may be the part that stalled): the channel is only told and freed, within
// a short bound.
void CLibSSH2Session::ScpClose(LIBSSH2_CHANNEL* channel, bool ok) {
  // The shortened bound stays on the session afterwards. SetBlocking puts the normal one back
  // before the next operation.
  if (!ok) SetCallTimeout(std::min(GetSSHTimeouts().ioMs, 2000));
  libssh2_channel_send_eof(channel);
  // After a success the closing handshake is waited for, so the channel has ended on both sides
  // before the session is used for another one.
  if (ok) {
    libssh2_channel_wait_eof(channel);
    libssh2_channel_wait_closed(channel);
  }
  libssh2_channel_free(channel);
}

// The end of a file sent by SCP: a zero byte, to which the terminal's copy
// program answers with a zero byte once the file is written, or with 1 or 2
// and its reason (a full disk, for example).
bool CLibSSH2Session::ScpEndOfFile(LIBSSH2_CHANNEL* channel) {
  ssize_t n = libssh2_channel_write_ex(channel, 0, "", 1);
  if (n != 1) {
    m_error = StrFormat("channel write error: %s", LibSSH2ErrorName(n < 0 ? static_cast<int>(n) : 0));
    return false;
  }
  char answer = 0;
  n = libssh2_channel_read_ex(channel, 0, &answer, 1);
  if (n != 1) {
    m_error = n < 0 ? StrFormat("channel read error: %s", LibSSH2ErrorName(static_cast<int>(n)))
                    : std::string("the terminal closed the channel before confirming the file");
    return false;
  }
  if (answer == 0) return true;
  // The reason runs to the end of the line. The limit of 1024 characters keeps a remote side that
  // sends no newline from filling memory.
  std::string reason;
  char c = 0;
  while (reason.size() < 1024 && libssh2_channel_read_ex(channel, 0, &c, 1) == 1 && c != '\n') reason += c;
  m_error = StrFormat("the terminal could not write the file: %s", reason.c_str());
  return false;
}

// Sends size bytes from fd, starting at its current position. The size is announced before the
// data, so the file has to supply at least that much; bytes added to it later are not sent. The
// session must be blocking.
bool CLibSSH2Session::ScpSend(CLogger* logger, int fd, long long size, int mode, const std::string& remotePath) {
  m_timedOut = false;
  long long started = NowMs();
  // The mask keeps the plain permission bits, so 04755 is sent as 0755. The two zeros are the file
  // times, which are not transmitted.
  LIBSSH2_CHANNEL* channel = libssh2_scp_send64(m_session, remotePath.c_str(), mode & 0777, size, 0, 0);
  if (channel == nullptr) {
    ScpOpenError(started);
    return false;
  }
  bool ok = true;
  long long sent = 0;
  std::vector<char> buffer(kBlockSize);
  while (ok && sent < size) {
    if (RemainingMs() == 0) {
      m_error = "the transfer took too long";
      m_timedOut = true;
      ok = false;
      break;
    }
    size_t want = static_cast<size_t>(std::min<long long>(size - sent, static_cast<long long>(kBlockSize)));
    ssize_t got = read(fd, buffer.data(), want);
    // An interrupted read has moved nothing, so the block is tried again, after another look at
    // the deadline.
    if (got < 0 && errno == EINTR) continue;
    // Reading 0 bytes here means the file became shorter than announced. The remote side still
    // expects the rest, so the copy cannot be finished and counts as failed.
    if (got <= 0) {
      m_error = got < 0 ? StrFormat("local file read error: %s", strerror(errno))
                        : StrFormat("local file ended after %lld of %lld bytes", sent, size);
      ok = false;
      break;
    }
    size_t done = 0;
    // The channel may take part of a block. If 32000 of 65536 bytes were accepted, the next write
    // starts at offset 32000 with the other 33536.
    while (done < static_cast<size_t>(got)) {
      ssize_t n = libssh2_channel_write_ex(channel, 0, buffer.data() + done, static_cast<size_t>(got) - done);
      if (n < 0) {
        // Stop at the first failed write: the rest would leave a hole.
        m_error = StrFormat("channel write error: %s", LibSSH2ErrorName(static_cast<int>(n)));
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    // Counts completed blocks only, so after a write error the logged number leaves out a block
    // that went out in part.
    if (ok) sent += got;
  }
  Log(logger, LOG_LEVEL_TRACE, "Sent %lld of %lld bytes", sent, size);
  // Success is known only after the remote side has confirmed the file. Bytes handed to the
  // channel do not prove that they reached its disk.
  if (ok) ok = ScpEndOfFile(channel);
  ScpClose(channel, ok);
  return ok;
}

// Must run while the session's socket is still open (the caller closes it
// afterwards): the goodbye is written to that socket.
void CLibSSH2Session::Shutdown() {
  m_error.clear();
  if (m_session) {
    // Keeps the goodbye to a silent host down to about a second per blocking call, whatever bound
    // was set before.
    libssh2_session_set_timeout(m_session, 1000);
    if (m_socket >= 0) {
      libssh2_session_disconnect_ex(m_session, SSH_DISCONNECT_BY_APPLICATION, "Normal Shutdown", "");
      // Nothing more goes either way (the number stays taken until the
      // owner closes it): freeing the session drops its channels at once
      // instead of waiting for a terminal that does not answer.
      ::shutdown(m_socket, SHUT_RDWR);
    }
    libssh2_session_free(m_session);
    m_session = nullptr;
  }
  // Marks the socket as no longer in use here. Together with the null session it makes a second
  // call harmless, which matters because Close and the destructor both come through here.
  m_socket = -1;
}

// ---------------------------------------------------------------------------

std::string SSHConnectErrorText(const CSock& socket, const std::string& host, const std::string& address,
                                unsigned short port) {
  const std::string& proxy = socket.GetUnreachedProxy();
  const std::string unreached =
      !proxy.empty() ? proxy : StrFormat("%s:%u", (address.empty() ? host : address).c_str(), unsigned{port});
  // Names the point that was not reached: the proxy if the socket layer reports one, else the
  // address, else the host name. Host "term7" without an address and port 22 give "term7:22".
  std::string text = StrFormat("Unable to connect to %s (%s)", unreached.c_str(), socket.GetLastErrorText().c_str());
  // The proxy's refusal of the account, said as such after the layer's text.
  const std::string& refusal = socket.GetProxyConnection().GetAccountRefusal();
  if (socket.GetResultCode() == SOCK_RESULT_PROXY_REPLY && !refusal.empty()) text += ": " + refusal;
  return text;
}

// Takes an unused session and socket through every step up to the login. On failure it returns
// false with both left as they are, and the caller has to shut them down, session first. failure
// and error may be null.
bool SSHConnect(CLogger* logger, CLibSSH2Session& session, CSock& socket, bool blocking, const std::string& host,
                const std::string& port, const std::string& user, const std::string& password,
                const SSHKeyFileList& keyFiles, std::string* keyUsed, const CProxyParameters* proxy, std::string* error,
                bool trace, int traceMask, const SSHHostIdentity* identity, SSHConnectFailure* failure) {
  if (keyUsed) keyUsed->clear();
  // Records which step failed and returns false, so a failing step can leave in a single return
  // statement.
  auto failed = [failure](SSHConnectFailure step) {
    if (failure) *failure = step;
    return false;
  };
  if (failure) *failure = SSHConnectFailure::None;
  SSHTimeouts bounds = GetSSHTimeouts();
  CInetAddressList addresses(host.c_str());
  unsigned short portNumber = ResolveTcpPort(port);
  std::string addressText = addresses.GetAddress(0, 0).ToText();

  Log(logger, LOG_LEVEL_TRACE, "Preparing SSH connection...");
  session.SetTrace(trace, traceMask);
  if (!session.Init(blocking)) {
    if (error) *error = session.GetErrorText();
    return failed(SSHConnectFailure::Setup);
  }
  // One budget for the TCP connect, handshake and login together: time spent connecting is missing
  // from the steps after it. Only the question about a changed key extends it.
  session.SetDeadlineIn(bounds.connectMs);

  // Stands in for a missing proxy in the log line. Connect below gets the original pointer, where
  // null means none was given.
  CProxyParameters direct;
  const CProxyParameters& shown = proxy ? *proxy : direct;
  Log(logger, LOG_LEVEL_TRACE, "Creating TCP connection proxyparameters: %s:%s [type:%s]...", shown.GetHost().c_str(),
      shown.GetPort().c_str(), shown.GetTypeName(FALSE).c_str());
  socket.SetTimeouts(bounds.connectMs, bounds.ioMs);
  if (!socket.Connect(addresses, portNumber, proxy)) {
    if (error) *error = SSHConnectErrorText(socket, host, addressText, portNumber);
    return failed(SSHConnectFailure::Connect);
  }
  // The library often sends two packets before it waits for an answer (a
  // request and its data, a channel's end and its close): with Nagle's rule
  // the second waits for the terminal's delayed acknowledgement, some 40 ms
  // a step.
  const int noDelay = 1;
  if (!socket.SetSockOpt(TCP_NODELAY, &noDelay, sizeof noDelay, IPPROTO_TCP))
    Log(logger, LOG_LEVEL_TRACE, "TCP_NODELAY not set");

  Log(logger, LOG_LEVEL_TRACE, "Starting handshake...");
  if (!session.Handshake(logger, socket)) {
    if (error) *error = StrFormat("Error on handshake (%s)", session.GetErrorText().c_str());
    return failed(SSHConnectFailure::Handshake);
  }

  SSHHostIdentity pin;
  if (identity) pin = *identity;
  // Without an id from the caller, the key is filed under address and port. The same host reached
  // by another address or port then counts as another terminal.
  if (pin.terminalId.empty())
    pin.terminalId = StrFormat("%s:%u", addressText.c_str(), static_cast<unsigned>(portNumber));
  if (pin.label.empty()) pin.label = host;
  if (!session.CheckHostKey(logger, pin)) {
    if (error) *error = StrFormat("Host key verification failed (%s)", session.GetErrorText().c_str());
    return failed(SSHConnectFailure::HostKey);
  }

  Log(logger, LOG_LEVEL_TRACE, "Authenticating...");
  if (!session.Authenticate(logger, user, password, keyFiles, keyUsed)) {
    if (error) *error = StrFormat("Unable to authenticate (%s)", session.GetErrorText().c_str());
    return failed(SSHConnectFailure::Authentication);
  }
  // From here the operation's own bounds hold.
  session.SetDeadlineIn(bounds.operationMs);
  // Handshake and Authenticate had set the call timeout to the remaining login time, so the usual
  // bound per call is put back.
  if (blocking) session.SetCallTimeout(bounds.ioMs);
  Log(logger, LOG_LEVEL_TRACE, "End of preparing SSH connection.");
  return true;
}

namespace {

// The temporary file beside the local path that a get writes (0600); -1
// with the error text when it cannot be made.
int OpenGetTarget(CLogger* logger, const std::string& localPath, std::string& tempPath, std::string* error) {
  Log(logger, LOG_LEVEL_TRACE, "Opening file '%s'...", localPath.c_str());
  // The file arrives beside its final name and replaces it only when whole:
  // a failed copy never destroys the previous good one.
  tempPath = localPath + ".part-XXXXXX";
  // mkostemp writes the chosen name over the six X characters, so it needs a writable,
  // zero-terminated copy.
  std::vector<char> name(tempPath.begin(), tempPath.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error)
      *error = StrFormat("Unable to create local file '%s' (%u)", localPath.c_str(),
                         static_cast<unsigned>(Win32ErrorFromErrno(errno, true)));
    return -1;
  }
  // From here tempPath holds the real name, which FinishGet needs for the rename or the removal.
  tempPath = name.data();
  Log(logger, LOG_LEVEL_TRACE, "File '%s' opened.", localPath.c_str());
  return fd;
}

// Receives the remote file into the temporary (an authenticated session;
// none: the connection failed) and renames it over the local path when it
// came whole. The descriptor is closed; a failed copy leaves no temporary.
bool FinishGet(CLogger* logger, CLibSSH2Session* session, int fd, const std::string& tempPath,
               const std::string& remotePath, const std::string& localPath, std::string* error) {
  bool ok = false;
  if (session) {
    Log(logger, LOG_LEVEL_TRACE, "Getting file...");
    if (session->ScpRecv(logger, fd, remotePath)) {
      // The data is forced to disk before the rename. Otherwise a crash could leave the final name
      // pointing at a file whose contents were not yet stored.
      if (fsync(fd) == 0) {
        ok = true;
      } else if (error) {
        *error = StrFormat("Unable to get file '%s' from '%s' (local file write error: %s)", localPath.c_str(),
                           remotePath.c_str(), strerror(errno));
      }
    } else if (error) {
      *error = StrFormat("Unable to get file '%s' from '%s' (%s)", localPath.c_str(), remotePath.c_str(),
                         session->GetErrorText().c_str());
    }
  }
  // close can report a late write error, so the file counts as whole only after it succeeds. When
  // the copy has already failed, the earlier message is kept.
  if (close(fd) != 0 && ok) {
    ok = false;
    if (error)
      *error = StrFormat("Unable to get file '%s' from '%s' (local file write error: %s)", localPath.c_str(),
                         remotePath.c_str(), strerror(errno));
  }
  // The temporary lies in the same directory, so the rename swaps the file in one step: readers
  // see the old contents or the new ones, not a mixture.
  if (ok && rename(tempPath.c_str(), localPath.c_str()) != 0) {
    ok = false;
    if (error)
      *error = StrFormat("Unable to get file '%s' from '%s' (unable to replace the local file: %s)", localPath.c_str(),
                         remotePath.c_str(), strerror(errno));
  }
  if (!ok)
    unlink(tempPath.c_str());
  else
    Log(logger, LOG_LEVEL_TRACE, "File got.");
  return ok;
}

// The local file of a put, opened for reading (a regular file only); -1
// with the error text otherwise.
int OpenPutSource(const std::string& localPath, long long& size, std::string* error) {
  int fd = open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // Opening a directory for reading succeeds, so the type has to be checked separately.
  if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    // close may overwrite errno, so the cause is saved first and put back for the message below.
    int saved = S_ISDIR(info.st_mode) ? EISDIR : errno;
    close(fd);
    fd = -1;
    errno = saved;
  }
  if (fd < 0) {
    if (error)
      *error = StrFormat("Unable to open local file '%s' (%u)", localPath.c_str(),
                         static_cast<unsigned>(Win32ErrorFromErrno(errno)));
    return -1;
  }
  // Taken from the open descriptor, not from the path, so the size belongs to the file that is
  // going to be read.
  size = static_cast<long long>(info.st_size);
  return fd;
}

// Adds both paths to the session's error text. fd remains open for the caller to close, whatever
// the outcome.
bool SendFile(CLogger* logger, CLibSSH2Session& session, int fd, long long size, int remoteMode,
              const std::string& localPath, const std::string& remotePath, std::string* error) {
  Log(logger, LOG_LEVEL_TRACE, "Putting file...");
  if (session.ScpSend(logger, fd, size, remoteMode, remotePath)) {
    Log(logger, LOG_LEVEL_TRACE, "File put.");
    return true;
  }
  if (error)
    *error = StrFormat("Unable to put file '%s' to '%s' (%s)", localPath.c_str(), remotePath.c_str(),
                       session.GetErrorText().c_str());
  return false;
}

// Logs a shortened form of the command but runs the full text. A command that ran and ended with a
// non-zero status is a failure here too, with a text such as "Unable to execute command (exit code
// 1)".
bool RunCommand(CLogger* logger, CLibSSH2Session& session, const std::string& commandLine, std::string* output,
                std::string* error) {
  Log(logger, LOG_LEVEL_TRACE, "Executing commandline '%s...", LoggableCommand(commandLine).c_str());
  if (session.ExecCommand(logger, commandLine, output)) {
    Log(logger, LOG_LEVEL_TRACE, "Command executed.");
    return true;
  }
  if (error) *error = StrFormat("Unable to execute command (%s)", session.GetErrorText().c_str());
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------

CSSHConnection::CSSHConnection(bool blockingConnect) : m_blockingConnect(blockingConnect) {}

CSSHConnection::~CSSHConnection() { Close(); }

// Replaces a connection that may still be open. On failure the object is closed again and can be
// used for another attempt, while m_connectFailure keeps the step that failed.
bool CSSHConnection::Connect(CLogger* logger, const std::string& host, const std::string& port, const std::string& user,
                             const std::string& password, const SSHKeyFileList& keyFiles, const CProxyParameters* proxy,
                             std::string* error, bool trace, int traceMask, const SSHHostIdentity* identity) {
  Close();
  // Forgets an earlier loss, so the flag describes the new connection only.
  m_dropped = false;
  m_session = std::make_unique<CLibSSH2Session>();
  m_socket = std::make_unique<CSock>("");
  if (!SSHConnect(logger, *m_session, *m_socket, m_blockingConnect, host, port, user, password, keyFiles, &m_keyUsed,
                  proxy, error, trace, traceMask, identity, &m_connectFailure)) {
    // The error text was copied out inside SSHConnect. That has to happen first, because Shutdown
    // clears the session's own text.
    Close();
    return false;
  }
  m_open = true;
  return true;
}

// Decides after a failed operation whether the connection can be kept. A command that merely
// returned a non-zero status leaves it open if the socket still looks alive; a lost connection or
// a timeout closes it. m_dropped is set for the loss alone.
void CSSHConnection::AfterFailure() {
  if (m_session == nullptr) return;
  if (m_session->ConnectionLost()) {
    m_dropped = true;
    Close();
    return;
  }
  // A step that ran out of time may have left a packet half read: the
  // connection is not used again, the next step opens a new one.
  const int code = libssh2_session_last_errno(m_session->GetSession());
  // The flag covers waits and deadlines counted by this class, and the two codes cover blocking
  // calls in which the library itself ran out of time.
  if (m_session->TimedOut() || code == LIBSSH2_ERROR_TIMEOUT || code == LIBSSH2_ERROR_SOCKET_TIMEOUT) Close();
}

// Runs a command on the open connection. Each call starts a new operation deadline, so earlier
// operations do not shorten it.
bool CSSHConnection::Exec(CLogger* logger, const std::string& commandLine, std::string* output, std::string* error) {
  if (!m_open) {
    if (error) *error = "Unable to execute command (not connected)";
    return false;
  }
  m_session->SetBlocking(false);
  m_session->SetDeadlineIn(GetSSHTimeouts().operationMs);
  if (RunCommand(logger, *m_session, commandLine, output, error)) return true;
  AfterFailure();
  return false;
}

bool CSSHConnection::Get(CLogger* logger, const std::string& remotePath, const std::string& localPath,
                         std::string* error) {
  std::string tempPath;
  // The local file comes first, so a bad local path is reported even when there is no connection.
  int fd = OpenGetTarget(logger, localPath, tempPath, error);
  if (fd < 0) return false;
  if (!m_open) {
    // Without a session this just closes the descriptor and removes the temporary. The message is
    // then set here.
    FinishGet(logger, nullptr, fd, tempPath, remotePath, localPath, error);
    if (error)
      *error = StrFormat("Unable to get file '%s' from '%s' (not connected)", localPath.c_str(), remotePath.c_str());
    return false;
  }
  m_session->SetBlocking(true);
  m_session->SetDeadlineIn(GetSSHTimeouts().operationMs);
  if (FinishGet(logger, m_session.get(), fd, tempPath, remotePath, localPath, error)) return true;
  AfterFailure();
  return false;
}

// Sends a local file over the open connection. The descriptor is closed on each path once the
// source is open, and the connection is examined only if there was one.
bool CSSHConnection::Put(CLogger* logger, const std::string& localPath, const std::string& remotePath,
                         std::string* error, int remoteMode) {
  long long size = 0;
  int fd = OpenPutSource(localPath, size, error);
  if (fd < 0) return false;
  bool ok = false;
  if (!m_open) {
    if (error)
      *error = StrFormat("Unable to put file '%s' to '%s' (not connected)", localPath.c_str(), remotePath.c_str());
  } else {
    m_session->SetBlocking(true);
    m_session->SetDeadlineIn(GetSSHTimeouts().operationMs);
    ok = SendFile(logger, *m_session, fd, size, remoteMode, localPath, remotePath, error);
  }
  close(fd);
  if (!ok && m_open) AfterFailure();
  return ok;
}

void CSSHConnection::Close() {
  // The session says goodbye on its socket, so it ends first: once the
  // socket is closed its number may already belong to another thread's new
  // connection, which would receive this session's last packets.
  if (m_session) m_session->Shutdown();
  // By now the session has been freed and its socket number forgotten, so its destructor finds
  // nothing left to do. The null checks allow Close to be called again or before any Connect.
  if (m_socket) m_socket->Close();
  m_socket.reset();
  m_session.reset();
  m_open = false;
}

// ---------------------------------------------------------------------------

bool SSHExecCommandLine(CLogger* logger, const std::string& host, const std::string& port, const std::string& user,
                        const std::string& password, const SSHKeyFileList& keyFiles, std::string* keyUsed,
                        const CProxyParameters* proxy, const std::string& commandLine, std::string* output,
                        std::string* error, bool trace, int traceMask, const SSHHostIdentity* identity) {
  // The connection lives for this one command. Its destructor closes it on return, after a failed
  // login as well as after a finished command.
  CSSHConnection connection;
  bool ok =
      connection.Connect(logger, host, port, user, password, keyFiles, proxy, error, trace, traceMask, identity) &&
      connection.Exec(logger, commandLine, output, error);
  // Copied on failure too: if the login worked and the command did not, the caller still learns
  // which key was accepted.
  if (keyUsed) *keyUsed = connection.KeyUsed();
  return ok;
}

bool SSHGetFile(CLogger* logger, const std::string& host, const std::string& port, const std::string& user,
                const std::string& password, const SSHKeyFileList& keyFiles, std::string* keyUsed,
                const CProxyParameters* proxy, const std::string& remotePath, const std::string& localPath,
                std::string* error, bool trace, int traceMask, const SSHHostIdentity* identity) {
  if (keyUsed) keyUsed->clear();
  // A local file that cannot be made fails before the terminal is reached.
  std::string tempPath;
  int fd = OpenGetTarget(logger, localPath, tempPath, error);
  if (fd < 0) return false;
  // This was only a test that the directory can be written to. Get makes its own temporary later,
  // so the descriptor and the file are given up here.
  close(fd);
  unlink(tempPath.c_str());
  CSSHConnection connection(true);
  bool ok =
      connection.Connect(logger, host, port, user, password, keyFiles, proxy, error, trace, traceMask, identity) &&
      connection.Get(logger, remotePath, localPath, error);
  if (keyUsed) *keyUsed = connection.KeyUsed();
  return ok;
}

bool SSHPutFile(CLogger* logger, const std::string& host, const std::string& port, const std::string& user,
                const std::string& password, const SSHKeyFileList& keyFiles, std::string* keyUsed,
                const CProxyParameters* proxy, const std::string& localPath, const std::string& remotePath,
                std::string* error, bool trace, int traceMask, int remoteMode, const SSHHostIdentity* identity) {
  if (keyUsed) keyUsed->clear();
  // A local file that cannot be read fails before the terminal is reached.
  long long size = 0;
  int fd = OpenPutSource(localPath, size, error);
  if (fd < 0) return false;
  // The size found here is not used. Put opens the file again and measures it anew, so a file that
  // changed during the login is sent with its current size.
  close(fd);
  CSSHConnection connection(true);
  bool ok =
      connection.Connect(logger, host, port, user, password, keyFiles, proxy, error, trace, traceMask, identity) &&
      connection.Put(logger, localPath, remotePath, error, remoteMode);
  if (keyUsed) *keyUsed = connection.KeyUsed();
  return ok;
}

// POSIX sockets need no start-up call, so this reports success and leaves error untouched.
bool WinsockStartup(std::string* error) {
  (void)error;
  return true;
}

void WinsockCleanup() {}
