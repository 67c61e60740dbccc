// What the terminal objects take from the console's environment: the model
// table, the default credentials and the work folder.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Model-table helpers.
int ModelIdFromName(const std::string& name);
int ModelIdFromUnameName(const std::string& unameWord);
DWORD GetModelCapabilities(DWORD modelId);
DWORD GetModelMaxFileSize(DWORD modelId);
DWORD GetModelColor(DWORD modelId);
std::string GetTerminalModelName(DWORD modelId);
int IsWindowsTerminalModel(DWORD modelId);

// What the console's environment gives the terminal objects: the terminal
// model table, the default root password (a setting), the console's key
// files, the work folder and the key conversion. They come from the model
// table (commonlib/termmodels.h) and the work folder (commonlib/workdir.h);
// a provider installed with SetTerminalEnvironment replaces any of them
// (tests do).
struct CTerminalEnvironment {
  const char* (*modelName)(DWORD modelId) = nullptr;
  DWORD (*modelColor)(DWORD modelId) = nullptr;
  DWORD (*modelMaxSize)(DWORD modelId) = nullptr;
  DWORD (*modelCapabilities)(DWORD modelId) = nullptr;
  int (*modelIdByName)(const char* name) = nullptr;
  int (*modelIdByAltName)(const char* word) = nullptr;
  std::string (*defaultRootPassword)() = nullptr;
  std::string (*privKeyPath)() = nullptr;
  std::string (*privKeyPpkPath)() = nullptr;
  std::string (*workDir)() = nullptr;
  BOOL (*convertKeyFileToPpk)(const std::string& source, std::string& target, std::string* error) = nullptr;
};
// Not owned; must live as long as the process. Null restores the defaults.
void SetTerminalEnvironment(const CTerminalEnvironment* environment);

std::string EnvModelName(DWORD modelId);
DWORD EnvModelColor(DWORD modelId);
DWORD EnvModelMaxSize(DWORD modelId);
DWORD EnvModelCapabilities(DWORD modelId);
int EnvModelIdByName(const char* name);
int EnvModelIdByAltName(const char* word);
// The default root password: empty when its setting cannot be read (see
// EnvReadDefaultRootPassword), never a value built into the program.
std::string EnvDefaultRootPassword();
// The default root password; false with `error` naming the setting and
// why when its setting cannot be read.
bool EnvReadDefaultRootPassword(std::string& password, std::string& error);
std::string EnvPrivKeyPath();
std::string EnvPrivKeyPpkPath();
std::string EnvWorkDir();
BOOL EnvConvertKeyFileToPpk(const std::string& source, std::string& target, std::string* error);
