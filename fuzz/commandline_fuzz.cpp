// The console's command line (the arguments cut at NUL bytes) with a host
// that shows nothing and runs no batch command, and the fleet server's
// address text as the server option and the settings give it. Settings
// written go to the scratch folder's store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commonlib/serveraddress.h"
#include "console/app/commandline.h"
#include "fuzz_support.h"
#include "net/restsession.h"
#include "registry_memory.h"

namespace {

class QuietHost : public ICommandLineHost {
 public:
  void ShowMessage(const std::string&, bool) override {}
  void ShowNote(const std::string&) override {}
  void RunBatchCommand(const CStringArray& groups, const CStringArray& terminals, const char*) override {
    if (groups.empty() && terminals.empty()) std::abort();  // refused before it runs
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("commandline");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args = fuzz::Split(text, '\0');
  if (args.size() > 64) return 0;
  if (args.size() == 1 && args[0].empty()) args.clear();
  CHarbixAppCommon app;
  QuietHost host;
  (void)ParseCommandLine(app, args, "Harbix", host);

  ParseServerURL(args.empty() ? text : args.back());
  (void)GetServerUrl();
  return 0;
}
