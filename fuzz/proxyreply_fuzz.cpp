// A proxy's replies, read by the negotiation itself: the request goes out
// and the replies come back over a local socket pair whose far end holds the
// input and is then shut, so the framing (HTTP head and skipped 407 body,
// SOCKS4 and SOCKS5 lengths), the judging of each reply and the NTLM
// challenge of an HTTP proxy all run as they do on a real connection. The
// first byte picks the proxy kind, and for one input in four the debug
// level, at which the requests and replies are dumped into the log (laid
// out line by line; at the default level a dump is skipped). Nothing leaves
// the process.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "logging/logfactory.h"
#include "net/proxyconnection.h"
#include "net/proxyparameters.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("proxyreply");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0 || size > 60000) return 0;
  const uint8_t kind = data[0];
  const std::string replies(reinterpret_cast<const char*>(data + 1), size - 1);
  static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.common.socket.ProxyConnection");
  static const int defaultLevel = log->GetLevel();
  log->SetLevel((kind / 5) % 4 == 0 ? LOG_LEVEL_DEBUG : defaultLevel);

  CProxyParameters parameters;
  switch (kind % 5) {
    case 0:
      parameters.Set(PROXY_TYPE_HTTP, PROXY_HTTP_AUTH_BASIC, "192.0.2.1", "3128", "user", "pw", "", "WS", 2);
      break;
    case 1:
      parameters.Set(PROXY_TYPE_HTTP, PROXY_HTTP_AUTH_NTLM2, "192.0.2.1", "3128", "user", "pw", "DOM", "WS", 2);
      break;
    case 2: parameters.Set(PROXY_TYPE_SOCKS4, 0, "192.0.2.1", "1080", "user", "", "", "WS", 2); break;
    case 3: parameters.Set(PROXY_TYPE_SOCKS5, 0, "192.0.2.1", "1080", "", "", "", "WS", 2); break;
    default: parameters.Set(PROXY_TYPE_SOCKS5, 0, "192.0.2.1", "1080", "user", "pw", "", "WS", 2); break;
  }

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
  // The proxy's side: everything it will say, then the end of its stream.
  const int big = 1 << 20;
  setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  size_t written = 0;
  while (written < replies.size()) {
    const ssize_t n = write(pair[1], replies.data() + written, replies.size() - written);
    if (n <= 0) std::abort();
    written += static_cast<size_t>(n);
  }
  shutdown(pair[1], SHUT_WR);

  CProxyConnection connection;
  SockBounds bounds;
  bounds.stepMilliseconds = 2000;
  connection.SetBounds(bounds);
  // The destination is an address, so no name is ever looked up.
  if (connection.StartNegotiation(pair[0], "198.51.100.7", "22", parameters)) {
    std::string error;
    for (int round = 0; round < 8; ++round) {
      if (!connection.ReadReply(pair[0], &error)) break;
      if (connection.GetState() == PROXY_STATE_ESTABLISHED || connection.GetState() == PROXY_STATE_FAILED) break;
    }
    (void)connection.TakeSurplus();
    (void)GetSocks5StatusName(connection.GetSocks5Status());
  }
  close(pair[0]);
  close(pair[1]);

  // The proxy's address as the settings keep it.
  CProxyParameters fromText;
  fromText.SetFromURLText(replies);
  (void)fromText.GetURLText(TRUE);
  (void)fromText.GetSettingsText();
  return 0;
}
