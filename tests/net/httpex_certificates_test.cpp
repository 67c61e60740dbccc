// The HTTP client against HTTPS servers on 127.0.0.1 whose certificates are
// made at test time: a refused certificate is reported with the Internet
// client's code and text for its reason.
#include <gtest/gtest.h>
#include "testpaths.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "net/httpex.h"
#include "netpeers.h"

namespace HARBIX_TEST_FILE {

namespace {

const std::string kPeerDir = std::string(HARBIX_SOURCE_DIR) + "/tests/net/tls-peer/";

class HttpExCertificates : public ::testing::Test {
 protected:
  // Runs once, and the tests share the folder, the server and its ports. Whatever goes wrong is
  // kept as a text instead of failing here, and SetUp then skips each test with that reason.
  static void SetUpTestSuite() {
    s_problem.clear();
    std::string pattern = ::testing::TempDir() + "harbix-tls-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards. It
    // stands last in the condition so that no folder is made when a tool is missing.
    if (!ToolInstalled("/usr/bin/openssl") || !ToolInstalled("/usr/bin/python3") ||
        mkdtemp(pattern.data()) == nullptr) {
      s_problem = "openssl and python3 are needed for the HTTPS peer";
      return;
    }
    s_folder = pattern;
    if (RunChild({"/bin/sh", kPeerDir + "make-certs.sh", s_folder}) != 0) {
      s_problem = "the test certificates could not be made (openssl)";
      return;
    }
    s_server = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/python3", kPeerDir + "tls_server.py",
                                                                       s_folder, "good", "wronghost", "expired"});
    // Waits for the server to list its three ports, for 300 rounds of 50 ms, about 15 seconds. The
    // file may be missing or incomplete at first, so each round reads it again from the start; the
    // map takes repeated names without duplicates.
    for (int i = 0; i < 300 && s_ports.size() < 3; ++i) {
      std::ifstream in(s_folder + "/ports");
      std::string name;
      int port = 0;
      while (in >> name >> port) s_ports[name] = static_cast<std::uint16_t>(port);
      if (s_ports.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (s_ports.size() < 3) s_problem = "the HTTPS peer did not start listening";
  }
  static void TearDownTestSuite() {
    // The server's process object goes first, since the server was started on the folder that is
    // removed below.
    s_server.reset();
    s_ports.clear();
    // No folder has been made when a tool was missing, and then there is nothing to remove.
    if (!s_folder.empty()) std::filesystem::remove_all(s_folder);
    s_folder.clear();
  }
  void SetUp() override {
    if (!s_problem.empty()) GTEST_SKIP() << s_problem;
  }

  static int RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // posix_spawn wants pointers to non-const char but does not change the strings. The pointers
    // stay valid as long as args does, and the list has to end with a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns 0 or an error number and does not search PATH, so args[0] has to be a
    // full path. A child ended by a signal gives -1 as well, so callers only need to compare with
    // 0.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Sends one GET to the server that shows certificate `name`, trusting `ca`;
  // returns the empty text on success, else the client's last message.
  static std::string Get(const std::string& name, const std::string& ca, DWORD securityFlags = 0) {
    CHTTPEx http;
    http.SetCAFile(s_folder + "/" + ca);
    if (!http.Open("TrevaloHttpAgent/1.0", INTERNET_OPEN_TYPE_DIRECT, "", "", 0)) return http.GetOwnLastMessage();
    // The port selects the certificate: the server has one port for each name.
    std::string url = "https://127.0.0.1:" + std::to_string(s_ports[name]) + "/api";
    CHTTPEx::CRequest request;
    if (!http.HttpGet(request, "GET", url.c_str(), nullptr, 0, nullptr, 0, 0, 0, 0, securityFlags))
      return http.GetOwnLastMessage();
    char body[8];
    DWORD n = 0;
    // The body is not zero-terminated, so its length comes from n. Checking it shows that the HTTP
    // exchange went through and not just the handshake.
    if (!InternetReadFile(request, body, sizeof body, &n) || std::string(body, n) != "ok") return "[unexpected body]";
    return "";
  }

  static std::string s_problem;
  static std::string s_folder;
  static std::unique_ptr<ChildProcess> s_server;
  static std::map<std::string, std::uint16_t> s_ports;
};

std::string HttpExCertificates::s_problem;
std::string HttpExCertificates::s_folder;
std::unique_ptr<ChildProcess> HttpExCertificates::s_server;
std::map<std::string, std::uint16_t> HttpExCertificates::s_ports;

TEST_F(HttpExCertificates, EachRefusalNamesItsReason) {
  // The texts give the same code in decimal and in hex: 12038 is 2F06h.
  struct Case {
    const char* certificate;
    const char* authority;
    const char* text;  // empty: the request succeeds
  } cases[] = {
      {"good", "ca.pem", ""},
      {"wronghost", "ca.pem", "The host name in the certificate is invalid or does not match (12038/00002F06h)"},
      {"expired", "ca.pem", "The date in the certificate is invalid or has expired (12037/00002F05h)"},
      {"good", "other-ca.pem", "The certificate authority is invalid or incorrect (12045/00002F0Dh)"},
      // An authority we do not know comes first, whatever else is wrong.
      {"wronghost", "other-ca.pem", "The certificate authority is invalid or incorrect (12045/00002F0Dh)"},
      {"expired", "other-ca.pem", "The certificate authority is invalid or incorrect (12045/00002F0Dh)"},
  };
  for (const Case& c : cases) {
    std::string message = Get(c.certificate, c.authority);
    SCOPED_TRACE(std::string(c.certificate) + " trusted through " + c.authority + ": " + message);
    if (*c.text == '\0') {
      EXPECT_EQ(message, "");
    } else {
      // The port in the address is known only at run time, so the start of the message and the
      // reason behind it are matched separately.
      EXPECT_EQ(message.rfind("HTTPSendRequest error to 'https://127.0.0.1:", 0), 0u);
      EXPECT_NE(message.find(std::string(" : ") + c.text), std::string::npos);
    }
  }
}

TEST_F(HttpExCertificates, IgnoringTheHostNameAcceptsOnlyThatFault) {
  // The flag lifts the host name check alone: "wronghost" now succeeds, while "expired" is still
  // refused with 12037.
  EXPECT_EQ(Get("wronghost", "ca.pem", SECURITY_FLAG_IGNORE_CERT_CN_INVALID), "");
  EXPECT_NE(Get("expired", "ca.pem", SECURITY_FLAG_IGNORE_CERT_CN_INVALID).find("(12037/"), std::string::npos);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
