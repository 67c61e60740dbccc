/*
 * Lets the first process of a title hold a lock and answer on a Unix socket, while later ones send
 * it a short request and report how that went. In Take the lock decides the role, and only then is
 * the socket used, as client or as server. The server side runs Listen on its own thread, which
 * blocks in poll on the listening socket and a wake pipe. Stop writes to that pipe, joins the
 * thread, then gives up descriptors, socket file and lock, in that order.
 */
#include "console/app/singleinstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wx/defs.h>
#include <wx/snglinst.h>
#include <wx/string.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr int kRequestWaitMs = 2000;

// Each byte that is not a letter or digit becomes an underscore, so "Fleet (A)" gives "Fleet__A_"
// and no slash gets into a file name. The loop takes unsigned char because std::isalnum is
// undefined for negative values.
std::string SafeName(const std::string& title) {
  std::string name;
  for (unsigned char c : title) name.push_back(std::isalnum(c) ? static_cast<char>(c) : '_');
  return name;
}

// The path needs room for its terminating zero: with Linux's 108-byte sun_path, 107 bytes fit and
// 108 do not.
bool FillAddress(sockaddr_un& address, const std::string& path) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

CMainWindowInstance::CMainWindowInstance() = default;

CMainWindowInstance::~CMainWindowInstance() { Stop(); }

std::string CMainWindowInstance::LockFileName(const std::string& title) {
  return "instance-" + SafeName(title) + ".lock";
}

std::string CMainWindowInstance::SocketFileName(const std::string& title) {
  return "instance-" + SafeName(title) + ".sock";
}

CMainWindowInstance::Claim CMainWindowInstance::Take(const std::string& folder, const std::string& title,
                                                     std::function<void()> onShow, std::string* note) {
  if (note) note->clear();
  m_checker = std::make_unique<wxSingleInstanceChecker>();
  m_checker->Create(wxString::FromUTF8(LockFileName(title)), wxString::FromUTF8(folder));
  const std::string socketPath = folder + "/" + SocketFileName(title);
  sockaddr_un address;
  bool addressFits = FillAddress(address, socketPath);
  // A folder too deep for a socket address is reached through a descriptor
  // of it, held while the socket is bound or connected.
  int folderFd = -1;
  if (!addressFits) {
    folderFd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folderFd >= 0)
      addressFits = FillAddress(address, "/proc/self/fd/" + std::to_string(folderFd) + "/" + SocketFileName(title));
  }
  // Closes the folder descriptor on each return path below; -1 means none was opened.
  struct FolderFdCloser {
    int& fd;
    ~FolderFdCloser() {
      if (fd >= 0) close(fd);
    }
  } closeFolderFd{folderFd};

  if (m_checker->IsAnotherRunning()) {
    m_checker.reset();
    if (!addressFits) {
      if (note) *note = "the instance socket path is too long: " + socketPath;
      return Claim::OtherNotAsked;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool asked = false;
    if (fd >= 0) {
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // The terminating zero is not sent, so 5 bytes go out. MSG_NOSIGNAL turns a closed
        // connection into an error instead of a SIGPIPE that would end this process.
        const ssize_t n = send(fd, kShowRequest, sizeof kShowRequest - 1, MSG_NOSIGNAL);
        asked = n == static_cast<ssize_t>(sizeof kShowRequest - 1);
      }
      if (!asked && note) *note = std::string("the running instance could not be reached (") + strerror(errno) + ")";
      close(fd);
    }
    return asked ? Claim::OtherRaised : Claim::OtherNotAsked;
  }

  // This process holds the lock: a socket file left by an earlier run that
  // ended without cleaning up is stale. The folder is the user's alone; the
  // socket is made owner-only before it listens.
  m_onShow = std::move(onShow);
  if (!addressFits) {
    if (note) *note = "the instance socket path is too long: " + socketPath;
    return Claim::First;
  }
  unlink(socketPath.c_str());
  m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool bound = m_listenFd >= 0 && bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (!bound || chmod(socketPath.c_str(), 0600) != 0 || listen(m_listenFd, 4) != 0 ||
      pipe2(m_wakeFds, O_CLOEXEC) != 0) {
    // The error text is built before Stop, whose system calls may change errno.
    if (note) *note = "the instance socket cannot listen (" + std::string(strerror(errno)) + ")";
    Stop();
    return Claim::First;
  }
  m_socketPath = socketPath;
  // The thread starts last because it reads the descriptors and m_onShow without a lock.
  m_listener = std::thread([this] { Listen(); });
  return Claim::First;
}

void CMainWindowInstance::Listen() {
  for (;;) {
    pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool sameUser = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
    char request[sizeof kShowRequest] = {};
    size_t got = 0;
    // A stream may deliver the request in pieces, so reading goes on until 5 bytes are there, the
    // peer closes, or one wait exceeds kRequestWaitMs. The sixth byte of the buffer stays zero,
    // which keeps the strcmp below within bounds.
    while (sameUser && got < sizeof request - 1) {
      pollfd in{fd, POLLIN, 0};
      if (poll(&in, 1, kRequestWaitMs) != 1) break;
      const ssize_t n = recv(fd, request + got, sizeof request - 1 - got, 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    close(fd);
    if (sameUser && std::strcmp(request, kShowRequest) == 0 && m_onShow) m_onShow();
  }
}

void CMainWindowInstance::Stop() {
  if (m_listener.joinable()) {
    const char stop = 1;
    if (write(m_wakeFds[1], &stop, 1) < 0) {
      // The pipe is ours and empty: the write cannot block or fail here.
    }
    m_listener.join();
  }
  for (int* fd : {&m_listenFd, &m_wakeFds[0], &m_wakeFds[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  // The path is set only in the process that listens, so a later start never removes the first
  // one's socket. The file goes before the lock is released; otherwise a new first process could
  // lose the socket it had just bound.
  if (!m_socketPath.empty()) unlink(m_socketPath.c_str());
  m_socketPath.clear();
  m_checker.reset();
}
