// harbix-reg's command line: the input's NUL-separated pieces are the
// arguments after the program name, so the key names, /t types, /d data (the
// number and binary parsers and the multi-string separator) and the printing
// of what was stored all run against the private registry store of the
// scratch folder. Its output goes nowhere; its questions read an empty input.
// The store is emptied after each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/registry.h"

int harbix_reg_main(int argc, char** argv);

namespace {

void Empty(HKEY root) {
  for (int guard = 0; guard < 64; ++guard) {
    char name[1024];
    if (RegEnumKey(root, 0, name, sizeof name) != ERROR_SUCCESS) return;
    char* argv[] = {const_cast<char*>("harbix-reg"), const_cast<char*>("delete"), nullptr, const_cast<char*>("/f"),
                    nullptr};
    std::string key = std::string(root == HKEY_CURRENT_USER    ? "HKCU"
                                  : root == HKEY_LOCAL_MACHINE ? "HKLM"
                                  : root == HKEY_CLASSES_ROOT  ? "HKCR"
                                                               : "HKU") +
                      "\\" + name;
    argv[2] = key.data();
    if (harbix_reg_main(4, argv) != 0) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("harbixreg");
  static std::ostringstream sink;
  std::cout.rdbuf(sink.rdbuf());
  std::cerr.rdbuf(sink.rdbuf());
  if (!std::freopen("/dev/null", "r", stdin)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

  // Whatever was added goes again, and the output buffer is dropped.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS}) Empty(root);
  std::cout.clear();
  std::cerr.clear();
  if (auto* buffer = dynamic_cast<std::stringbuf*>(std::cout.rdbuf())) buffer->str(std::string());
  return 0;
}
