/*
 * Sends one ICMP echo to an IPv4 address and reports the outcome as a Windows echo status, a text
 * and the thread's last error. Init probes which socket kind the process may open and keeps only
 * that kind, so it has to succeed before Ping. Each Ping opens its own socket, sends the request
 * and polls until a matching reply, a queued error or the deadline decides the status. Local
 * failures and ICMP errors are translated into the same status numbers. Separate objects share
 * just the sequence counter.
 */
#include "net/icmpping.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "net/sockresult.h"
#include "platform/winerror.h"

namespace {

struct IcmpStatusRow {
  DWORD status;
  const char* text;
};

// IP_SUCCESS has no row, so IcmpStatusText passes it, like an unknown number, to SockResultText.
constexpr IcmpStatusRow kStatusTexts[] = {
    {IP_BUF_TOO_SMALL, "The reply buffer was too small."},
    {IP_DEST_NET_UNREACHABLE, "The destination network was unreachable."},
    {IP_DEST_HOST_UNREACHABLE, "The destination host was unreachable."},
    {IP_DEST_PROT_UNREACHABLE, "The destination protocol was unreachable."},
    {IP_DEST_PORT_UNREACHABLE, "The destination port was unreachable."},
    {IP_NO_RESOURCES, "Insufficient IP resources were available."},
    {IP_BAD_OPTION, "A bad IP option was specified."},
    {IP_HW_ERROR, "A hardware error occurred."},
    {IP_PACKET_TOO_BIG, "The packet was too big."},
    {IP_REQ_TIMED_OUT, "The request timed out."},
    {IP_BAD_REQ, "A bad request."},
    {IP_BAD_ROUTE, "A bad route."},
    {IP_TTL_EXPIRED_TRANSIT, "The time to live (TTL) expired in transit."},
    {IP_TTL_EXPIRED_REASSEM, "The time to live expired during fragment reassembly."},
    {IP_PARAM_PROBLEM, "A parameter problem."},
    {IP_SOURCE_QUENCH, "Datagrams are arriving too fast to be processed and datagrams may have been discarded."},
    {IP_OPTION_TOO_BIG, "An IP option was too big."},
    {IP_BAD_DESTINATION, "A bad destination."},
    {IP_GENERAL_FAILURE, "A general failure."},
};

constexpr size_t kIcmpHeaderSize = 8;
constexpr unsigned char kEchoByte = 'E';

// Atomic, so pings on several threads draw different numbers. Ping keeps the low 16 bits: count
// 65536 goes out as sequence 0 again.
std::atomic<unsigned> g_sequence{0};

// Owns one socket handle.
class Handle {
 public:
  // Takes ownership. Copying is deleted because two owners would close the same descriptor number
  // twice.
  explicit Handle(int fd) : m_fd(fd) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (m_fd >= 0) close(m_fd);
  }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Returns -1 with errno set on failure. Only Raw is tested for, so None would open a datagram
// socket; Ping screens None out first.
int OpenIcmpSocket(IcmpSocketKind kind) {
  return socket(AF_INET, (kind == IcmpSocketKind::Raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// The RFC 1071 checksum of the bytes.
uint16_t Checksum(const unsigned char* data, size_t length) {
  // Adds big-endian 16-bit words, folds the carries back into the low half and inverts. The header
  // 08 00 00 00 00 01 00 02 sums to 0x0803 and gives 0xF7FC. The result is a host-order number,
  // hence the htons in Ping.
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  // An odd last byte is the high half of a zero-padded word: a final 'E' (0x45) adds 0x4500.
  if (length & 1) sum += static_cast<uint32_t>(data[length - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// The echo status of a local send failure.
DWORD StatusFromErrno(int err) {
  // No case yields 0, which leaves ReadQueuedError free to use 0 for nothing found.
  switch (err) {
    case ENETUNREACH: return IP_DEST_NET_UNREACHABLE;
    case EHOSTUNREACH: return IP_DEST_HOST_UNREACHABLE;
    case EMSGSIZE: return IP_PACKET_TOO_BIG;
    case ENOBUFS:
    case ENOMEM: return IP_NO_RESOURCES;
    case EINVAL: return IP_BAD_DESTINATION;
    default: return IP_GENERAL_FAILURE;
  }
}

// The echo status of an ICMP error that came back for the request.
DWORD StatusFromIcmp(uint8_t type, uint8_t code) {
  if (type == ICMP_DEST_UNREACH) {
    switch (code) {
      case ICMP_NET_UNREACH:
      case ICMP_NET_UNKNOWN:
      case ICMP_NET_ANO:
      case ICMP_NET_UNR_TOS: return IP_DEST_NET_UNREACHABLE;
      case ICMP_PROT_UNREACH: return IP_DEST_PROT_UNREACHABLE;
      case ICMP_PORT_UNREACH: return IP_DEST_PORT_UNREACHABLE;
      case ICMP_FRAG_NEEDED: return IP_PACKET_TOO_BIG;
      case ICMP_SR_FAILED: return IP_BAD_ROUTE;
      // Takes in host unreachable itself and the codes not listed, such as the administratively
      // prohibited ones.
      default: return IP_DEST_HOST_UNREACHABLE;
    }
  }
  if (type == ICMP_TIME_EXCEEDED) return code == ICMP_EXC_FRAGTIME ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
  if (type == ICMP_PARAMETERPROB) return IP_PARAM_PROBLEM;
  if (type == ICMP_SOURCE_QUENCH) return IP_SOURCE_QUENCH;
  return IP_GENERAL_FAILURE;
}

// Does the ICMP header at `icmp` belong to our request?
bool IsOurs(const unsigned char* icmp, size_t length, IcmpSocketKind kind, uint16_t id, uint16_t sequence) {
  // The copies below read up to byte 7, so a shorter message is turned away first.
  if (length < kIcmpHeaderSize) return false;
  uint16_t gotId, gotSequence;
  std::memcpy(&gotId, icmp + 4, 2);
  std::memcpy(&gotSequence, icmp + 6, 2);
  // The kernel puts its own identifier into a datagram socket's requests and
  // hands that socket only the replies that carry it.
  return ntohs(gotSequence) == sequence && (kind == IcmpSocketKind::Datagram || ntohs(gotId) == id);
}

// An error queued for the request (an ICMP error from the way, or the local
// stack's failure to send); 0 when none that concerns our request.
DWORD ReadQueuedError(int fd, IcmpSocketKind kind, uint16_t id, uint16_t sequence) {
  // Each pass takes one entry off the error queue and drops it if it belongs to another request.
  // MSG_DONTWAIT makes recvmsg fail once the queue is empty, which ends the search.
  for (;;) {
    unsigned char payload[576];
    unsigned char control[512];
    sockaddr_in from{};
    iovec io{payload, sizeof payload};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) return 0;
    // The payload is the request that failed: its ICMP header, after an IP
    // header on a raw socket.
    const unsigned char* icmp = payload;
    size_t length = static_cast<size_t>(n);
    if (kind == IcmpSocketKind::Raw && length >= sizeof(iphdr)) {
      size_t ipLength = static_cast<size_t>(reinterpret_cast<const iphdr*>(payload)->ihl) * 4;
      if (ipLength <= length) icmp += ipLength, length -= ipLength;
    }
    if (!IsOurs(icmp, length, kind, id, sequence)) continue;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err e;
      std::memcpy(&e, CMSG_DATA(c), sizeof e);
      // Only an ICMP origin is judged by type and code. Others go by errno, so a local EMSGSIZE
      // becomes IP_PACKET_TOO_BIG.
      if (e.ee_origin == SO_EE_ORIGIN_ICMP) return StatusFromIcmp(e.ee_type, e.ee_code);
      return StatusFromErrno(static_cast<int>(e.ee_errno));
    }
  }
}

}  // namespace

std::string IcmpStatusText(DWORD status) {
  for (const IcmpStatusRow& row : kStatusTexts) {
    if (row.status == status) return StrFormat("%s (%d)", row.text, static_cast<int>(status));
  }
  return SockResultText(status);
}

int CIcmpPing::Init(std::string* error) {
  // The probe socket is closed at once, since only its kind matters. When both attempts fail,
  // m_kind keeps its earlier value.
  for (IcmpSocketKind kind : {IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
    int fd = OpenIcmpSocket(kind);
    if (fd >= 0) {
      close(fd);
      m_kind = kind;
      return 1;
    }
  }
  // errno here is that of the raw attempt, the last one made.
  SetLastError(Win32ErrorFromErrno(errno));
  if (error) *error = StrFormatBounded(201, "Unable to open an ICMP socket (%s).\n", GetLastErrorText());
  return 0;
}

int CIcmpPing::Ping(DWORD address, IcmpEchoReply* reply, BYTE ttl, DWORD timeoutMs, BYTE dataSize, std::string* error) {
  // A local copy: a fallback to raw lasts for this call and leaves m_kind as Init set it.
  IcmpSocketKind kind = m_kind;
  int fd = kind == IcmpSocketKind::None ? (errno = EBADF, -1) : OpenIcmpSocket(kind);
  if (fd < 0 && kind == IcmpSocketKind::Datagram && (errno == EACCES || errno == EPERM)) {
    // Datagram echo is not allowed to this process here; a raw socket may be.
    kind = IcmpSocketKind::Raw;
    fd = OpenIcmpSocket(kind);
  }
  if (fd < 0) {
    SetLastError(kind == IcmpSocketKind::None ? ERROR_INVALID_HANDLE : Win32ErrorFromErrno(errno));
    if (error) *error = StrFormatBounded(201, "Could not get a valid ICMP handle (%s)", GetLastErrorText());
    return 0;
  }
  Handle handle(fd);
  int ttlValue = ttl;
  int on = 1;
  setsockopt(fd, IPPROTO_IP, IP_TTL, &ttlValue, sizeof ttlValue);
  setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);

  const uint16_t id = static_cast<uint16_t>(getpid() & 0xFFFF);
  const uint16_t sequence = static_cast<uint16_t>(g_sequence.fetch_add(1) & 0xFFFF);
  // The buffer starts as all 'E' and the header is written over its first 8 bytes, so dataSize 32
  // gives a 40-byte request.
  std::vector<unsigned char> request(kIcmpHeaderSize + dataSize, kEchoByte);
  request[0] = ICMP_ECHO;
  request[1] = 0;
  // The checksum field must be zero while the sum is taken, and the identifier and sequence must
  // be in place by then, because the sum covers them.
  request[2] = request[3] = 0;
  uint16_t netId = htons(id), netSequence = htons(sequence);
  std::memcpy(&request[4], &netId, 2);
  std::memcpy(&request[6], &netSequence, 2);
  uint16_t sum = htons(Checksum(request.data(), request.size()));
  std::memcpy(&request[2], &sum, 2);

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;

  // Stands unless something below replaces it, so leaving the loop without an answer means a
  // timeout.
  DWORD status = IP_REQ_TIMED_OUT;
  int replies = 0;
  // An IPv4 packet has at most 65535 bytes, so no reply is cut short, even with its IP header.
  std::vector<unsigned char> answer(65536);
  size_t answerData = 0;    // offset of the echo data in `answer`
  size_t answerLength = 0;  // bytes of echo data
  sockaddr_in from{};
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  if (sendto(fd, request.data(), request.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
    // The local stack refused it (no route, unreachable neighbour, ...):
    // a reply carrying that status, as the system's echo gives it.
    status = StatusFromErrno(errno);
    replies = 1;
  }
  // With timeoutMs 0 the deadline has already passed at the first check, and the loop ends without
  // polling.
  while (replies == 0) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    pollfd p{fd, POLLIN, 0};
    // Rounded up: with 0.4 ms left poll waits 1 ms, where rounding down would pass 0 and spin
    // until the deadline.
    int wait = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    int ready = poll(&p, 1, wait);
    // After a signal the wait is worked out again from the fixed deadline, so interruptions don't
    // lengthen it.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    // When no queued error is ours, control falls through, since a reply may have arrived in the
    // same wakeup.
    if (p.revents & POLLERR) {
      DWORD queued = ReadQueuedError(fd, kind, id, sequence);
      if (queued != 0) {
        status = queued;
        replies = 1;
        break;
      }
    }
    if (!(p.revents & POLLIN)) continue;
    socklen_t fromLength = sizeof from;
    ssize_t n =
        recvfrom(fd, answer.data(), answer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) continue;
    size_t offset = 0;
    size_t length = static_cast<size_t>(n);
    // A raw socket delivers the IP header too. ihl counts 4-byte words: 5 means 20 bytes, which
    // puts the echo data at offset 28.
    if (kind == IcmpSocketKind::Raw) {
      if (length < sizeof(iphdr)) continue;
      size_t ipLength = static_cast<size_t>(reinterpret_cast<const iphdr*>(answer.data())->ihl) * 4;
      if (ipLength > length) continue;
      offset = ipLength;
      length -= ipLength;
    }
    // Only the echo reply to this request, from the address asked.
    if (length < kIcmpHeaderSize || answer[offset] != ICMP_ECHOREPLY || from.sin_addr.s_addr != address) continue;
    // A raw socket also sees replies to other processes' pings; those are passed over and the wait
    // goes on.
    if (!IsOurs(&answer[offset], length, kind, id, sequence)) continue;
    status = IP_SUCCESS;
    replies = 1;
    answerData = offset + kIcmpHeaderSize;
    answerLength = length - kIcmpHeaderSize;
  }
  const auto roundTrip =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Written before the size and content checks, so a reply that fails them still leaves IP_SUCCESS
  // here. The return value decides.
  if (reply) reply->Status = status;

  // The status's own text, never a resolver text for the numbers they share.
  std::string text = IcmpStatusText(status).substr(0, 300);
  if (replies != 1) {
    if (status == IP_SUCCESS) text = "Requested time out";
    SetLastError(status);
    if (error) *error = text;
    return 0;
  }
  if (status != IP_SUCCESS) {
    SetLastError(status);
    if (error) *error = StrFormatBounded(201, "Ping Error (status error)(%s)", text.c_str());
    return 0;
  }
  if (answerLength != dataSize) {
    SetLastError(ERROR_UNEXP_NET_ERR);
    if (error) *error = StrFormatBounded(201, "Ping Error (size error) (%s)", GetLastErrorText());
    return 0;
  }
  for (size_t i = 0; i < answerLength; ++i) {
    if (answer[answerData + i] != kEchoByte) {
      SetLastError(ERROR_UNEXP_NET_ERR);
      if (error) *error = StrFormatBounded(201, "Ping Error (%s)", GetLastErrorText());
      return 0;
    }
  }
  if (reply) {
    reply->Address = from.sin_addr.s_addr;
    reply->RoundTripTime = static_cast<DWORD>(roundTrip.count());
  }
  // Success fills the text as well, so a nonempty text is no sign of failure.
  if (error) *error = text;
  return 1;
}
