// The fleet server's replies as ReadPage reads them: the status line, the
// header block, the body (whole, chunked or up to the connection's end) and
// its JSON, sent by a peer on a loopback socket that answers every request
// with the input and closes. The first byte picks the method; the input
// after it is the reply.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "commonlib/jsonitem.h"
#include "fuzz_support.h"
#include "net/restsession.h"
#include "registry_memory.h"

namespace {

std::mutex g_lock;
std::string g_reply;
int g_port = 0;

// Reads the request's header block (and nothing after it: the requests
// sent here carry no body), then sends the reply and closes.
void Serve(int listener) {
  for (;;) {
    const int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) continue;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const ssize_t n = recv(s, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string reply;
    {
      std::lock_guard<std::mutex> lock(g_lock);
      reply = g_reply;
    }
    size_t sent = 0;
    while (sent < reply.size()) {
      const ssize_t n = send(s, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(s, SHUT_WR);
    close(s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("restpage");
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    std::abort();
  g_port = ntohs(address.sin_port);
  std::thread(Serve, listener).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0 || size > 65536) return 0;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_reply.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  static const char* const kMethods[] = {"GET", "POST", "PUT", "DELETE"};
  CRestSession session;
  session.SetSessionId("fuzz-session");
  session.connectTimeoutMs = 2000;
  session.stallTimeoutMs = 2000;
  session.totalTimeoutMs = 5000;
  const std::string url = "http://127.0.0.1:" + std::to_string(g_port) + "/api/v2/templates";
  CJSonItem reply;
  CHTTPEx::CHTTPHeaders headers;
  int status = 0;
  std::string error;
  (void)ReadPage(session, nullptr, kMethods[data[0] % 4], url, data[0] & 4 ? "{\"a\":1}" : "", reply,
                 "Accept: application/json\nX-SessionId: fuzz-session", headers, &status, &error);
  if (status < -1) std::abort();
  return 0;
}
