// An HTTP server on 127.0.0.1 built from the network layer's own serving
// classes: a listening CSock accepts, and each connection is handed to a
// CSockHTTPServer whose ProcessRequest answers
//   GET  /files/<name>              the file of the served folder
//   GET  /download/<name>?as=<text> the same with "Content-Disposition:
//                                   attachment; filename=<text>"
//   GET  /nodisposition/<name>      the file without that header
//   POST /form                      the form read back: "field <name>=<value>"
//                                   and "file <name> <filename> <length>"
//                                   lines (what was read is kept, below)
//   POST /empty                     the form read, an empty 200 answer
// Anything else is answered 404 by the base class.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/httpresponse.h"
#include "net/sock.h"
#include "net/sockhttpserver.h"

namespace http_serve {

struct ServerOptions {
  std::string folder;      // the served files
  std::string tempFolder;  // where uploads go
  DWORD bufferSize = kHttpDefaultBufferSize;
  DWORD maxHeaderSize = kHttpDefaultMaxHeaderSize;
  int ioTimeoutMs = 10000;
  int requestTimeoutMs = 60000;
};

// What the last POST read.
struct FormRecord {
  // 0 means that no form was read yet; afterwards it holds what HandleUpload reported, which is
  // also the status of the answer.
  int status = 0;
  std::string message;
  CHTTPFormFields fields;
  CUploadedFiles files;
};

// Lives for one accepted connection. Its pointers lead to members of the HttpServePeer that
// created it, which stay valid because that object's destructor joins the serving thread first.
class PeerConnection : public CSockHTTPServer {
 public:
  PeerConnection(const ServerOptions& options, std::mutex* mutex, FormRecord* record, std::atomic<int>* refused)
      : m_options(options), m_mutex(mutex), m_record(record), m_refused(refused) {
    TempFolder = options.tempFolder;
    MaxHeaderSize = options.maxHeaderSize;
    RequestTimeoutMs = options.requestTimeoutMs;
    SetBufferSize(options.bufferSize);
    SetTimeouts(0, options.ioTimeoutMs);
  }

  // Form posts are handled first, every other verb but GET is dismissed, then the three prefixes
  // are tried. "/files/page.txt" matches the 7 characters of "/files/" and leaves the name
  // "page.txt". Returning FALSE leaves the answer to the base class.
  BOOL ProcessRequest() override {
    const CHTTPRequestInfo& r = GetRequestInfo();
    if (r.VerbCode == HTTP_VERB_POST && (r.URL == "/form" || r.URL == "/empty")) return AnswerForm(r.URL == "/empty");
    if (r.VerbCode != HTTP_VERB_GET) return FALSE;
    for (const char* prefix : {"/files/", "/download/", "/nodisposition/"}) {
      const std::string p = prefix;
      if (r.URL.compare(0, p.size(), p) != 0) continue;
      const std::string name = r.URL.substr(p.size());
      // Checked before the file is opened: a slash or ".." would lead out of the served folder,
      // and an empty name would mean the folder itself.
      if (name.empty() || name.find('/') != std::string::npos || name == "..") return FALSE;
      std::ifstream in(m_options.folder + "/" + name, std::ios::binary);
      if (!in) return FALSE;
      // The whole file is read into memory first, because the response header states its size
      // before any of the body is sent.
      const std::string body((std::istreambuf_iterator<char>(in)), {});
      std::string header;
      size_t dot = name.rfind('.');
      BuildResponseHeader(header, 200, static_cast<int>(body.size()), FALSE, GetServerName(),
                          GetMimeType(dot == std::string::npos ? "" : name.substr(dot + 1)).c_str());
      if (p == "/download/") {
        CHTTPFormFields query;
        ParseQueryString(query);
        // Without an "as" parameter the file's own name is used; if it is repeated, the last one
        // counts. The value enters the header unchanged, so a test that wants quotes has to send
        // them as %22.
        std::string as = name;
        for (const auto& q : query)
          if (q.Name == "as") as = q.Value;
        header += "Content-Disposition: attachment; filename=" + as + "\r\n";
      }
      // BuildResponseHeader leaves the header block open so that further lines can follow. This
      // blank line closes it and must come last.
      header += "\r\n";
      return SendResponse(header, body.data(), body.size());
    }
    return FALSE;
  }

 private:
  // The form is read before anything is decided. With any status but 200 the body is the message
  // from HandleUpload instead of the lines built from fields and files.
  BOOL AnswerForm(bool empty) {
    FormRecord record;
    HandleUpload(record.fields, record.files, record.status, record.message);
    std::string body;
    for (const auto& f : record.fields) body += "field " + f.Name + "=" + f.Value + "\n";
    for (const auto& f : record.files)
      body += "file " + f.Name + " " + f.FileName + " " + std::to_string(f.Length) + "\n";
    if (record.status != 200) body = record.message;
    {
      // Stored before the answer is sent, so a client that has its reply already finds this form
      // in LastForm.
      std::lock_guard<std::mutex> lock(*m_mutex);
      *m_record = record;
    }
    // Must stand before the header is built, so that the length stated there is 0.
    if (empty) body.clear();
    std::string header;
    BuildResponseHeader(header, record.status, static_cast<int>(body.size()), FALSE, GetServerName(), "text/plain");
    header += "\r\n";
    return SendResponse(header, body.data(), body.size());
  }

  ServerOptions m_options;
  std::mutex* m_mutex;
  FormRecord* m_record;
  std::atomic<int>* m_refused;
};

class HttpServePeer {
 public:
  // Port 0 lets the system choose, and GetSockName reads the number back before the thread starts,
  // so Port needs no lock. If no listener can be created, the port stays 0 and no thread runs.
  explicit HttpServePeer(ServerOptions options) : m_options(std::move(options)), m_listener("Listener") {
    CInetAddressList loopback(htonl(INADDR_LOOPBACK), nullptr);
    if (!m_listener.CreateListener(loopback, 0)) return;
    CInetAddressList self;
    CInetPort port;
    if (m_listener.GetSockName(self, port)) m_port = port.GetPort();
    m_thread = std::thread([this] { Serve(); });
  }
  // The serving thread holds this object's address, so a copy or assignment could not take it
  // over.
  HttpServePeer(const HttpServePeer&) = delete;
  HttpServePeer& operator=(const HttpServePeer&) = delete;
  ~HttpServePeer() {
    // The flag comes first, or the join would wait for a loop that never ends. HandleConnection is
    // given the same flag.
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }

  unsigned short Port() const { return m_port; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
  // Returns a copy made under the lock, because the serving thread may replace the record at any
  // later POST.
  FormRecord LastForm() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_record;
  }
  int Refused() const { return m_refused.load(); }
  int Served() const { return m_served.load(); }
  // Waits (at most 20 s) until `count` connections were handled to the end.
  bool WaitServed(int count) const {
    // The count rises only after a connection is finished, so a client can hold its reply a little
    // before that; hence the polling, 2000 rounds of 10 ms.
    for (int i = 0; i < 2000 && m_served.load() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_served.load() >= count;
  }

 private:
  // Connections are served one after another on this single thread; the next is accepted only when
  // the current one has ended.
  void Serve() {
    DWORD number = 0;
    while (!m_stop) {
      // The wait is bounded so that the stop flag is looked at again even if nobody connects.
      if (!m_listener.WaitReadable(0, 20000)) continue;
      SOCKET handle = INVALID_SOCKET;
      if (!m_listener.Accept(&handle)) continue;
      PeerConnection connection(m_options, &m_mutex, &m_record, &m_refused);
      connection.Attach(handle, FALSE, "Connection");
      connection.SetConnectionNumber(++number);
      connection.HandleConnection(&m_stop);
      // Raised before the served count, so that whoever has waited for that count also sees this
      // refusal.
      if (connection.IsRefused()) ++m_refused;
      ++m_served;
    }
  }

  ServerOptions m_options;
  CSock m_listener;
  unsigned short m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_refused{0};
  std::atomic<int> m_served{0};
  std::mutex m_mutex;
  FormRecord m_record;
  std::thread m_thread;
};

}  // namespace http_serve
