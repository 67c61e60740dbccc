// harbix-reg's command line: the input's NUL-separated pieces are the
// arguments after the program name, so the key names, /t types, /d data (the
// number and binary parsers and the multi-string separator) and the printing
// of what was stored all run against the in-memory registry store. Its
// output goes to /dev/null, its errors into a buffer emptied after each
// input, its questions read an empty input. Each input starts from an empty
// store.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "registry_memory.h"

int harbix_reg_main(int argc, char** argv);

namespace {

std::ostringstream& ErrorSink() {
  static std::ostringstream sink;
  return sink;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("harbixreg");
  // The tool writes its output to the standard output's descriptor itself;
  // libFuzzer reports on the standard error.
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) return 1;
  close(null);
  std::cout.rdbuf(ErrorSink().rdbuf());
  std::cerr.rdbuf(ErrorSink().rdbuf());
  if (!std::freopen("/dev/null", "r", stdin)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size > 4096) return 0;
  std::vector<std::string> args{"harbix-reg"};
  if (size) {
    for (std::string& piece : fuzz::Split(std::string_view(reinterpret_cast<const char*>(data), size), '\0'))
      args.push_back(std::move(piece));
  }
  if (args.size() > 24) return 0;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  (void)harbix_reg_main(static_cast<int>(args.size()), argv.data());

  std::cout.clear();
  std::cerr.clear();
  ErrorSink().str(std::string());
  return 0;
}
