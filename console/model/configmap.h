// The fleet map: the standalone fleet (groups, templates and terminals,
// without their configurations) under the current user's
// "Software\Trevalo\Harbix\HarbixClient\ConfigMap", and the loading of a
// template's configuration file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigurationTemplate;
class CConfigurationTerminalLinux;
class CConfigurationTerminalWindows;

inline constexpr const char kConfigMapKey[] = "Software\\Trevalo\\Harbix\\HarbixClient\\ConfigMap";
inline constexpr const char kConfigMapSaveKey[] = "Software\\Trevalo\\Harbix\\HarbixClient\\ConfigMap.Save";
// The key of the fleet tree's default group.
inline constexpr const char kConfigMapDefaultGroup[] = "_GROUP_DEFAULT_";

// name when path is empty, else path + "\" + name.
std::string JoinRegistryPath(const std::string& path, const std::string& name);
// A member key name that is a template ("TID:..."), a terminal (a MAC
// address of 17 characters) or else a sub-group.
bool IsConfigMapTemplateKey(const std::string& name);
bool IsConfigMapTerminalKey(const std::string& name);

// The next id of a terminal that the console creates itself.
DWORD NextTerminalRunningNumber();

// Reading. Missing keys and values are normal results (1): a fresh store
// holds an empty fleet. A map the store refuses (another user's private
// store: error 5) or cannot read gives 0, and `err` the text that says so
// with the store's reason (UnreadableConfigMapText); what was read before
// the failure stays in the lists.
int ReadConfigMapHomeTitle(std::string& title, CStringArray& names, std::string* err = nullptr);
int EnumConfigMapKey(CStringArray& groups, CStringArray& terminals, CStringArray& templates, const std::string& path,
                     const std::string& name, std::string* err = nullptr);
// "The fleet map cannot be read: <reason>", in the interface language.
std::string UnreadableConfigMapText(const std::string& reason);
// Whether the map holds the key at `path` (names compared without case).
bool ConfigMapKeyExists(const std::string& path);
// 0 (nothing made) when the key or its "TemplateTitle" is missing; else the
// result of the template's LoadConfigurationFile, with the template made.
int LoadTemplateFromConfigMap(std::unique_ptr<CConfigurationTemplate>& result, const std::string& path,
                              const std::string& keyName, std::string* err);
// 0 when the key or a required value (TerminalTitle, TerminalIPAddr,
// TerminalPort, TerminalType) cannot be read, `err` then saying which, with
// the store's reason: "its value 'TerminalType' cannot be read (...)". Every
// value is read with the type the map gives it (texts REG_SZ, numbers
// REG_DWORD): one of another type, required or not, is never taken as its
// bytes and fails the load, `err` naming the value, the type found and the
// type expected. A value of its type that the terminal cannot have fails the
// load too, `err` naming the value and what it holds: a key name that is no
// MAC address of six bytes, an address that is not a dotted IPv4 address
// (inet_pton's whole text), a port outside 1-65535, a model number not in
// the model table, an OS version above an int's range, a password flag
// other than 0 or 1. The netmask is optional: one that is none is logged
// and the terminal gets 0.0.0.0. The root password is the whole form's,
// else the map's 16-character form's (maps written by consoles that knew
// no whole form). A stored form that does not decode leaves the terminal
// loaded with its error set and `err` saying so: the terminal keeps the
// stored forms (m_unreadableRootPassword) for a save to write back, and
// every connection that needs the password fails naming it; no other
// password stands in for it.
int LoadTerminalFromConfigMap(std::unique_ptr<CConfigurationTerminalLinux>& linuxTerminal,
                              std::unique_ptr<CConfigurationTerminalWindows>& windowsTerminal, const std::string& path,
                              const std::string& macKey, std::string* err = nullptr);
// "The terminal '<name> (<MAC key>)' of the group '<path>' cannot be loaded:
// <why>" (the MAC key alone when the name cannot be read), `why` being
// LoadTerminalFromConfigMap's text; in the interface language.
std::string UnloadableConfigMapTerminalText(const std::string& path, const std::string& macKey, const std::string& why);
// What can be read of a terminal of the map that LoadTerminalFromConfigMap
// cannot load: its name and its address, each "" when it cannot be read or
// is of another type than a text.
void ReadConfigMapTerminalIdentity(const std::string& path, const std::string& macKey, std::string& title,
                                   std::string& address);

// Writing: 1 when the key could be opened or created; on a failure 0, the
// store's code left as the thread's last error (SetLastError), also by the
// objects' SaveToConfigMap and SaveLinuxToConfigMap.
int CreateConfigMapKey(const std::string& path, const std::string& name);
// Makes "ConfigMap" as it stands the new "ConfigMap.Save" (the old one
// goes), starts an empty "ConfigMap" and writes "HomeTitle"; the caller then
// writes the tree. Outside a transaction (SaveConfigMap) a failure half way
// can leave the map missing.
int BeginConfigMapSave(const std::string& homeTitle);
// A whole save of the map: BeginConfigMapSave, then `writeTree` (true when
// it wrote everything), all in one transaction of the user's store. 1 once
// committed; on any failure, and when the program dies half way, the map
// and its copy stay as they were, so a later start reads the old fleet or
// the new one, whole. `error`, on a failure: the store's code (5 for a store
// the user may not write); a writer of the tree that fails leaves its code
// as the thread's last error (the map's writers below do).
int SaveConfigMap(const std::string& homeTitle, const std::function<bool()>& writeTree, LONG* error = nullptr);
