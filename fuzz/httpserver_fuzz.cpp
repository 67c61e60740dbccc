// The small HTTP server's serving side on a request as a peer sends it: the
// receive loop with its bounds (through a socket pair), the request parser,
// and the urlencoded, multipart and query-string form parsers. The first
// byte picks the paths: bit 0 lets file parts be saved (in a folder of the
// private scratch folder, emptied after each run and removed with it), bit
// 1 feeds the bytes through the receive loop, bit 2 makes the buffer small.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "net/httpresponse.h"
#include "net/sockhttpserver.h"
#include "registry_memory.h"

namespace {

// The saved file parts' folder, inside the scratch folder that goes when
// the run ends.
const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const std::string path = fuzz::ScratchFile("uploads");
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return path;
  }();
  return folder;
}

void EmptyScratchFolder() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(ScratchFolder(), ec)) std::filesystem::remove(e.path(), ec);
}

class FormServer : public CSockHTTPServer {
 public:
  BOOL ProcessRequest() override {
    CHTTPFormFields fields;
    CUploadedFiles files;
    ParseQueryString(fields);
    int status = 0;
    std::string message;
    if (GetRequestInfo().VerbCode == HTTP_VERB_POST) HandleUpload(fields, files, status, message);
    Check(files);
    return FALSE;
  }
  void Check(const CUploadedFiles& files) const {
    const CHTTPRequestInfo& r = GetRequestInfo();
    for (const CUploadedFile& f : files) {
      if (f.Length > r.RawEntityLength) std::abort();
      if (f.TempFileName.rfind(ScratchFolder() + "/", 0) != 0) std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("httpserver");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string request(reinterpret_cast<const char*>(data + 1), size - 1);

  FormServer server;
  server.TempFolder = (flags & 1) ? ScratchFolder() : std::string();
  if (flags & 4) server.SetBufferSize(256);

  if (flags & 2) {
    // As received: the bytes on a socket whose peer then stops sending.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    size_t sent = 0;
    while (sent < request.size()) {
      ssize_t n = send(pair[1], request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(pair[1], SHUT_WR);
    server.Attach(pair[0], FALSE, "Fuzz");
    server.SetTimeouts(0, 50);
    server.RequestTimeoutMs = 200;
    server.HandleConnection(nullptr);
    close(pair[1]);
  } else {
    server.SetText(request);
    CHTTPRequestInfo& r = server.GetRequestInfo();
    r.ReceivedLength = static_cast<DWORD>(std::min<size_t>(request.size(), r.BufferSize - 1));
    server.ParseRequest();
    if (r.RawEntity &&
        (r.RawEntity < r.Buffer.get() || r.RawEntity + r.RawEntityLength > r.Buffer.get() + r.BufferSize))
      std::abort();
    server.ProcessRequest();
    CHTTPFormFields fields;
    server.ParseUrlEncodedForm(fields);
  }
  (void)UrlEncode(request);
  (void)GetMimeType(request);
  if (flags & 1) EmptyScratchFolder();
  return 0;
}
