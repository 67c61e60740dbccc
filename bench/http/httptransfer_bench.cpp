// Downloads one file from the network layer's own HTTP server on 127.0.0.1
// with a bandwidth limit, twice: through CHTTPEx::DownloadFile (BandwidthLimit
// in bytes per millisecond, "KB/s") and through curl --limit-rate at the same
// rate, and prints both rates beside the limit.
//   httptransfer_bench [limit KB/s (1024)] [size MiB (4)]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "httpservepeer.h"
#include "net/httpex.h"

// Writes a file of pseudo-random bytes into a temporary folder, serves it from this process and
// times two downloads of the same URL, one after the other. The first runs in this process, the
// second in a child process that Run waits for, so curl's time includes its start. Both rows are
// worked out from the size of the file found on disk. The exit code follows the first download
// alone: a curl that is absent or fails only changes its printed row.
extern char** environ;

namespace {

// args must hold at least the program's full path, since posix_spawn does not search PATH. Returns
// the exit code, or -1 when the program could not start or a signal ended it.
int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Milliseconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// For example, 4194304 bytes in 4096 ms are 1024.0 KB/s, which is +0.0% against a limit of 1024.
void PrintRow(const char* who, double bytes, double ms, double limit) {
  const double rate = bytes / ms;  // bytes per millisecond
  std::printf("%-10s %12.0f bytes in %9.1f ms: %8.1f KB/s (%+6.1f%% of the limit)\n", who, bytes, ms, rate,
              (rate / limit - 1.0) * 100.0);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned limit = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1024;
  const size_t mib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 4;
  // strtoul gives 0 for text that is not a number, so this catches that too.
  if (limit == 0 || mib == 0) {
    std::fprintf(stderr, "usage: httptransfer_bench [limit KB/s] [size MiB]\n");
    return 2;
  }
  std::string root = (std::filesystem::temp_directory_path() / "httptransfer-bench-XXXXXX").string();
  if (mkdtemp(root.data()) == nullptr) return 1;
  std::filesystem::create_directory(root + "/www");
  std::filesystem::create_directory(root + "/in");
  const size_t size = mib * 1024 * 1024;
  {
    // The fixed seed gives the same bytes on every run.
    std::mt19937 gen(7);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(gen() & 0xFF);
    std::ofstream(root + "/www/blob.bin", std::ios::binary) << data;
  }
  http_serve::ServerOptions options;
  options.folder = root + "/www";
  options.tempFolder = root + "/in";
  http_serve::HttpServePeer server(options);
  const std::string url = server.Url("/download/blob.bin?as=blob.bin");
  std::printf("limit %u KB/s (bytes per millisecond), file of %zu MiB from %s\n", limit, mib, url.c_str());

  CHTTPEx http;
  if (!http.Open("HarbixBench", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)) return 1;
  http.BandwidthLimit = limit;
  std::filesystem::create_directory(root + "/ours");
  std::string path;
  // The clock starts after Open, so the session's setup is not timed.
  auto start = std::chrono::steady_clock::now();
  const bool ours = http.DownloadFile(url.c_str(), (root + "/ours").c_str(), path);
  const double oursMs = Milliseconds(start);

  int curl = -1;
  double curlMs = 0;
  if (access("/usr/bin/curl", X_OK) == 0) {
    start = std::chrono::steady_clock::now();
    // --limit-rate takes bytes per second: 1024 bytes per millisecond become 1024000. The ull
    // suffix keeps the product from wrapping at 32 bits.
    curl =
        Run({"/usr/bin/curl", "-sS", "-o", root + "/curl.bin", "--limit-rate", std::to_string(limit * 1000ull), url});
    curlMs = Milliseconds(start);
  }

  if (ours)
    PrintRow("harbix", static_cast<double>(std::filesystem::file_size(path)), oursMs, limit);
  else
    std::printf("harbix     failed: %s\n", CHTTPEx::GetLastMessage().c_str());
  if (curl == 0)
    PrintRow("curl", static_cast<double>(std::filesystem::file_size(root + "/curl.bin")), curlMs, limit);
  else
    std::printf("curl       %s\n", curl < 0 ? "not run (Debian package curl)" : "failed");
  std::filesystem::remove_all(root);
  return ours ? 0 : 1;
}
