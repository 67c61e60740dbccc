#include "console/model/termenvironment.h"

#include <atomic>
#include <strings.h>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"

namespace {

std::atomic<const CTerminalEnvironment*> g_environment{nullptr};

const CTerminalEnvironment* Env() { return g_environment.load(); }

}  // namespace

void SetTerminalEnvironment(const CTerminalEnvironment* environment) { g_environment.store(environment); }

std::string EnvModelName(DWORD modelId) {
  const CTerminalEnvironment* e = Env();
  return e && e->modelName ? e->modelName(modelId) : "Unknown";
}
DWORD EnvModelColor(DWORD modelId) {
  const CTerminalEnvironment* e = Env();
  return e && e->modelColor ? e->modelColor(modelId) : 0x0000D0;
}
DWORD EnvModelMaxSize(DWORD modelId) {
  const CTerminalEnvironment* e = Env();
  return e && e->modelMaxSize ? e->modelMaxSize(modelId) : 51200;
}
DWORD EnvModelCapabilities(DWORD modelId) {
  const CTerminalEnvironment* e = Env();
  return e && e->modelCapabilities ? e->modelCapabilities(modelId) : 0;
}
int EnvModelIdByName(const char* name) {
  const CTerminalEnvironment* e = Env();
  return e && e->modelIdByName ? e->modelIdByName(name) : 0;
}
int EnvModelIdByAltName(const char* word) {
  const CTerminalEnvironment* e = Env();
  return e && e->modelIdByAltName ? e->modelIdByAltName(word) : 0;
}
std::string EnvDefaultRootPassword() {
  const CTerminalEnvironment* e = Env();
  return e && e->defaultRootPassword ? e->defaultRootPassword() : std::string();
}
std::string EnvPrivKeyPath() {
  const CTerminalEnvironment* e = Env();
  return e && e->privKeyPath ? e->privKeyPath() : "PrivKey_not_defined";
}
std::string EnvPrivKeyPpkPath() {
  const CTerminalEnvironment* e = Env();
  return e && e->privKeyPpkPath ? e->privKeyPpkPath() : std::string();
}
std::string EnvWorkDir() {
  const CTerminalEnvironment* e = Env();
  if (e && e->workDir) return e->workDir();
  const char* temp = std::getenv("TEMP");
  return MakePath(temp ? temp : "", "HarbixWorkDir");
}
BOOL EnvConvertKeyFileToPpk(const std::string& source, std::string& target, std::string* error) {
  const CTerminalEnvironment* e = Env();
  if (e && e->convertKeyFileToPpk) return e->convertKeyFileToPpk(source, target, error);
  if (error) *error = StrFormat("Unable to execute '%s' (key tool not available)", source.c_str());
  return FALSE;
}
