/*
 * Routes each environment question either to the installed provider or to the console's own
 * source. The choice is made per function pointer, so a provider that fills in only some members
 * leaves the others at their defaults. Nothing is cached: each call loads the provider pointer
 * anew, so installing or removing one takes effect at the next call.
 */
#include "console/model/termenvironment.h"

#include <atomic>

#include "commonlib/termmodels.h"
#include "commonlib/workdir.h"

namespace {

// Only the address is kept, atomically, so a change by one thread is seen whole by others; the
// structure it points to is not copied.
std::atomic<const CTerminalEnvironment*> g_environment{nullptr};

const CTerminalEnvironment* Env() { return g_environment.load(); }

}  // namespace

void SetTerminalEnvironment(const CTerminalEnvironment* environment) { g_environment.store(environment); }

// Each value comes from an installed provider when it has one (tests), else
// from the console's model table, settings and work folder.

std::string EnvModelName(DWORD modelId) {
  // The pointer is loaded once into a local, so the null test and the call use the same provider
  // even if another thread replaces it in between. The functions below follow the same pattern.
  const CTerminalEnvironment* e = Env();
  if (e && e->modelName) return e->modelName(modelId);
  return TerminalModelTableName(static_cast<int>(modelId));
}
DWORD EnvModelColor(DWORD modelId) {
  const CTerminalEnvironment* e = Env();
  if (e && e->modelColor) return e->modelColor(modelId);
  return TerminalModelTableColor(static_cast<int>(modelId));
}
DWORD EnvModelMaxSize(DWORD modelId) {
  const CTerminalEnvironment* e = Env();
  if (e && e->modelMaxSize) return e->modelMaxSize(modelId);
  return static_cast<DWORD>(TerminalModelTableMaxSize(static_cast<int>(modelId)));
}
DWORD EnvModelCapabilities(DWORD modelId) {
  const CTerminalEnvironment* e = Env();
  if (e && e->modelCapabilities) return e->modelCapabilities(modelId);
  return static_cast<DWORD>(TerminalModelTableLastValue(static_cast<int>(modelId)));
}
int EnvModelIdByName(const char* name) {
  const CTerminalEnvironment* e = Env();
  if (e && e->modelIdByName) return e->modelIdByName(name);
  // The table gets an empty string in place of a null name, while a provider above receives the
  // pointer as it came and must handle null itself.
  return TerminalModelTableIdByName(name ? name : "");
}
int EnvModelIdByAltName(const char* word) {
  const CTerminalEnvironment* e = Env();
  if (e && e->modelIdByAltName) return e->modelIdByAltName(word);
  return TerminalModelTableIdByAltName(word ? word : "");
}
std::string EnvDefaultRootPassword() {
  const CTerminalEnvironment* e = Env();
  if (e && e->defaultRootPassword) return e->defaultRootPassword();
  return GetDefaultRootPassword();
}
bool EnvReadDefaultRootPassword(std::string& password, std::string& error) {
  const CTerminalEnvironment* e = Env();
  // A provider cannot report failure here: its password counts as read even when empty, and
  // `error` is left untouched.
  if (e && e->defaultRootPassword) {
    password = e->defaultRootPassword();
    return true;
  }
  return ReadDefaultRootPassword(password, error);
}
std::string EnvPrivKeyPath() {
  const CTerminalEnvironment* e = Env();
  if (e && e->privKeyPath) return e->privKeyPath();
  return GetPrivKeyPath();
}
std::string EnvPrivKeyPpkPath() {
  const CTerminalEnvironment* e = Env();
  if (e && e->privKeyPpkPath) return e->privKeyPpkPath();
  return GetPrivKeyPpkPath();
}
std::string EnvWorkDir() {
  const CTerminalEnvironment* e = Env();
  if (e && e->workDir) return e->workDir();
  return GetWorkDir();
}
BOOL EnvConvertKeyFileToPpk(const std::string& source, std::string& target, std::string* error) {
  const CTerminalEnvironment* e = Env();
  if (e && e->convertKeyFileToPpk) return e->convertKeyFileToPpk(source, target, error);
  return ConvertPpkKeyFile(source, target, error);
}
