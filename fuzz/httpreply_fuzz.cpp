// HTTP replies as the network layer reads them: the client's raw status line
// and header block, a proxy's reply head, and the small HTTP server's message
// parser (which also reads the Windows agent's replies), with the URL and
// date readers it uses. The first byte picks the line ends of the server
// parser and the transfer's status code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commonlib/secretmembers.h"
#include "net/httpex.h"
#include "net/proxyconnection.h"
#include "net/sockhttpserver.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  // The client's header block: NUL-separated lines.
  CHTTPEx::CHTTPHeaders reply;
  reply.TransferStatus = (flags & 1) ? 200 : -1;
  reply.Parse(text);
  (void)reply.GetStatusCode();
  (void)reply.IsSuccess();
  (void)reply.GetHeader("Content-Length");
  (void)reply.GetHeader("X-SessionId");
  for (int i = -1; i <= reply.GetCount(); ++i) {
    (void)reply.GetName(i);
    (void)reply.GetValue(i);
  }
  CHTTPEx::CHTTPHeaders copy(reply);
  if (copy.GetCount() != reply.GetCount()) std::abort();

  // A proxy's reply head.
  CHTTPHeaders proxy;
  const int count = proxy.Parse(text);
  if (count != static_cast<int>(proxy.size())) std::abort();
  (void)proxy.Find("Proxy-Authenticate");
  (void)proxy.Find("Content-Length");

  // The server-side parser on the same text.
  CSockHTTPServer server;
  if (flags & 2)
    server.SetLFLineEnds();
  else
    server.SetCRLFLineEnds();
  if (flags & 4) server.SetBufferSize(64);
  server.SetText(text);
  server.ParseRequest();
  const CHTTPRequestInfo& info = server.GetRequestInfo();
  if (info.BodyOffset + info.BodyLength > text.size()) std::abort();

  (void)HttpUrlDecode(text);
  SYSTEMTIME when{};
  (void)ParseHttpDate(text, &when);
  std::string name, value;
  (void)SplitHttpNameValue(text, ':', flags & 8, &name, &value);
  (void)HttpVerbCode(text);
  (void)HideSecretHeaders(text);
  return 0;
}
