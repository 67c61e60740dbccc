#include "console/model/configmap.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "commonlib/registry.h"
#include "commonlib/registrynames.h"
#include "commonlib/termmodels.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/termenvironment.h"
#include "console/settings/registrysettings.h"
#include "crypto/storedvalue.h"
#include "logging/logfactory.h"
#include "platform/registry.h"
#include "platform/winerror.h"

namespace {

std::atomic<DWORD> g_terminalRunningNumber{0};
std::atomic<bool> g_templatesClientServer{false};

// The fleet map the store refuses or cannot read.
constexpr UINT kLabelUnreadableConfigMap = 1111;
constexpr DWORD kAddressSize = 100;
// Why a terminal of the map cannot be loaded: its key, or one of the values
// every terminal has, cannot be read.
constexpr UINT kLabelTerminalKeyUnreadable = 1116;
constexpr UINT kLabelTerminalValueUnreadable = 1117;
constexpr UINT kLabelUnloadableTerminal = 1118;
// A value of the right type that the terminal cannot have: "its value '%s'
// holds %s, where %s is expected", with the form expected; a key name that
// is no MAC address.
constexpr UINT kLabelTerminalValueOutsideItsForm = 1128;
constexpr UINT kLabelFormIPv4Address = 1129;
constexpr UINT kLabelFormPort = 1130;
constexpr UINT kLabelFormModel = 1131;
constexpr UINT kLabelFormFlag = 1132;
constexpr UINT kLabelFormVersion = 1133;
constexpr UINT kLabelTerminalKeyNotMac = 1134;

// A terminal's root password is kept in two values: the map's fixed
// 16-character form that every console reads, and beside it the whole
// password in the crypted-value form, read first. The map lies in the
// user's private store.
constexpr char kRootPasswordValue[] = "TerminalRootPassword";
constexpr char kWholeRootPasswordValue[] = "TerminalRootPasswordWhole";

std::string MapKey(const std::string& path) {
  return path.empty() ? std::string(kConfigMapKey) : std::string(kConfigMapKey) + "\\" + path;
}

// A dotted IPv4 address in network order, the text whole as inet_pton takes
// it (four numbers 0-255 without leading zeros, nothing before or after);
// none for any other text, never 0.0.0.0 in its place.
std::optional<std::uint32_t> DottedToNet(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return a.s_addr;
}

// A netmask: its ones, from the top, then its zeros.
bool IsNetmask(std::uint32_t netOrder) {
  const std::uint32_t hostBits = ~ntohl(netOrder);
  return (hostBits & (hostBits + 1)) == 0;
}

// A terminal key's name as the console writes it: six bytes, two hex
// digits each, joined by ':'.
bool IsMacKeyName(const std::string& name) {
  if (name.size() != 17) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool separator = i % 3 == 2;
    if (separator ? name[i] != ':' : std::isxdigit(static_cast<unsigned char>(name[i])) == 0) return false;
  }
  return true;
}

// A model number of the console's model table ("Unknown", 0, being the
// model of a terminal found by a scan whose model is not read yet).
bool IsKnownModel(DWORD modelId) {
  int count = 0;
  const TerminalModelInfo* rows = GetTerminalModelTable(&count);
  for (int i = 0; i < count; ++i)
    if (static_cast<DWORD>(rows[i].modelId) == modelId) return true;
  return false;
}

// The one reader of a terminal key's values: each value is read with the
// type the map gives it (texts REG_SZ, numbers REG_DWORD) through the typed
// read every setting goes through (CTypedValueRead).
class CTerminalKeyValues : public CTypedValueRead {
 public:
  explicit CTerminalKeyValues(CRegistry& key) : CTypedValueRead(key), m_key(key) {}

  // Why the last read failed: the value, and the type found and the one
  // expected, or the store's reason.
  std::string WhyNotRead(const char* name) const {
    if (WrongType()) return WrongTypeText(name);
    return label_text::LabelWith(kLabelTerminalValueUnreadable, name) + " (" + m_key.GetErrorText() + ")";
  }

 private:
  CRegistry& m_key;
};

// Why a value of the right type cannot be the terminal's: the value, what
// it holds (a text in quotes), the form expected.
std::string OutsideItsForm(const char* name, const std::string& held, UINT form) {
  return label_text::LabelWithValues(kLabelTerminalValueOutsideItsForm, {name, held, label_text::Label(form)});
}
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The fleet map's key that could not be opened: missing (a fresh store, an
// empty fleet) is a normal result, 1; any other refusal of the store is the
// map's failure, 0 with its reason.
int MissingOrUnreadable(const CRegistry& key, std::string* err) {
  const LONG code = key.GetErrorCode();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return 1;
  if (err != nullptr) *err = UnreadableConfigMapText(key.GetErrorText());
  return 0;
}

// Whether the sub-key `name` of `parent` holds a terminal's values: such a
// key is a terminal whatever its name, so that a name the console does not
// write is refused by the terminal's load, never taken for a group.
bool HoldsTerminalValues(const CRegistry& parent, const std::string& name) {
  CRegistry sub(parent.GetKey(), name.c_str(), nullptr, KEY_READ);
  if (!sub.Open(FALSE)) return false;
  for (const char* value : {"TerminalTitle", "TerminalIPAddr"}) {
    DWORD size = 0;
    if (sub.QueryValue(value, nullptr, nullptr, &size) || sub.GetErrorCode() == ERROR_MORE_DATA) return true;
  }
  return false;
}

// The end of a walk of sub-keys: 1 when it ran to the last one, else 0
// with the reason.
int EnumerationEnded(const CRegistry& key, std::string* err) {
  if (key.GetErrorCode() == ERROR_NO_MORE_ITEMS) return 1;
  if (err != nullptr) *err = UnreadableConfigMapText(key.GetErrorText());
  return 0;
}

// A write of the map that failed on `key`: 0, its code left as the
// thread's last error for the save to report.
int WriteFailed(const CRegistry& key) {
  SetLastError(static_cast<DWORD>(key.GetErrorCode()));
  return 0;
}

// A save that cannot encode a terminal's root password because a key of the
// stored forms cannot be read: 0, the terminal's error naming the key's
// setting, and the code of a refusal left for the save to report.
int KeyUnreadable(CConfigurationTerminal& terminal, const std::string& why) {
  terminal.SetError("The root password cannot be stored", why.c_str());
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}

}  // namespace

std::string JoinRegistryPath(const std::string& path, const std::string& name) {
  return path.empty() ? name : path + "\\" + name;
}

bool IsConfigMapTemplateKey(const std::string& name) { return name.compare(0, 4, "TID:") == 0; }

bool IsConfigMapTerminalKey(const std::string& name) { return name.size() == 17 && name[2] == ':' && name[5] == ':'; }

DWORD NextTerminalRunningNumber() { return ++g_terminalRunningNumber; }

void SetClientServerMode(bool clientServer) { g_templatesClientServer.store(clientServer); }
bool IsClientServerMode() { return g_templatesClientServer.load(); }

// ---------------------------------------------------------------------------
// Reading

int ReadConfigMapHomeTitle(std::string& title, CStringArray& names, std::string* err) {
  CRegistry root(HKEY_CURRENT_USER, kConfigMapKey, nullptr, KEY_READ);
  if (!root.Open(FALSE)) return MissingOrUnreadable(root, err);
  // The load takes the whole map: a damaged structure could hide part of
  // it from the reads that follow without any of them failing.
  if (!root.CheckWholeStore()) {
    if (err != nullptr) *err = UnreadableConfigMapText(root.GetErrorText());
    return 0;
  }
  root.QueryValue("HomeTitle", title);
  // Every name is read whole, however many bytes its characters take.
  std::string name;
  for (DWORD i = 0; EnumKeyName(root, i, name); ++i) names.push_back(name);
  return EnumerationEnded(root, err);
}

int EnumConfigMapKey(CStringArray& groups, CStringArray& terminals, CStringArray& templates, const std::string& path,
                     const std::string& name, std::string* err) {
  CRegistry key(HKEY_CURRENT_USER, MapKey(JoinRegistryPath(path, name)).c_str(), nullptr, KEY_READ);
  if (!key.Open(FALSE)) return MissingOrUnreadable(key, err);
  std::string s;
  for (DWORD i = 0; EnumKeyName(key, i, s); ++i) {
    if (IsConfigMapTemplateKey(s)) {
      templates.push_back(s);
    } else if (IsConfigMapTerminalKey(s) || HoldsTerminalValues(key, s)) {
      terminals.push_back(s);
    } else {
      groups.push_back(s);
    }
  }
  return EnumerationEnded(key, err);
}

std::string UnreadableConfigMapText(const std::string& reason) {
  return label_text::LabelWith(kLabelUnreadableConfigMap, reason);
}

bool ConfigMapKeyExists(const std::string& path) {
  return RegistryKeyExists(HKEY_CURRENT_USER, MapKey(path).c_str()) != FALSE;
}

int LoadTemplateFromConfigMap(std::unique_ptr<CConfigurationTemplate>& result, const std::string& path,
                              const std::string& keyName, std::string* err) {
  CRegistry key(HKEY_CURRENT_USER, MapKey(JoinRegistryPath(path, keyName)).c_str(), nullptr, KEY_READ);
  if (!key.Open(FALSE)) return 0;
  std::string title;
  if (!key.QueryValue("TemplateTitle", title)) return 0;
  const DWORD id = static_cast<DWORD>(std::strtoul(keyName.c_str() + 4, nullptr, 10));
  result = std::make_unique<CConfigurationTemplate>(id, title);
  return result->LoadConfigurationFile(err, 0);
}

int LoadTerminalFromConfigMap(std::unique_ptr<CConfigurationTerminalLinux>& linuxTerminal,
                              std::unique_ptr<CConfigurationTerminalWindows>& windowsTerminal, const std::string& path,
                              const std::string& macKey, std::string* err) {
  linuxTerminal.reset();
  windowsTerminal.reset();
  CRegistry key(HKEY_CURRENT_USER, MapKey(JoinRegistryPath(path, macKey)).c_str(), nullptr, KEY_READ);
  // Not loaded: the text says which part could not be read, with the
  // store's reason or the type the value was found with.
  CTerminalKeyValues values(key);
  const auto notLoaded = [&values, err](const char* value) {
    if (err != nullptr) *err = values.WhyNotRead(value);
    return 0;
  };
  if (!key.Open(FALSE)) {
    if (err != nullptr) *err = label_text::Label(kLabelTerminalKeyUnreadable) + " (" + key.GetErrorText() + ")";
    return 0;
  }
  // A value outside the form the terminal can have: not loaded, the text
  // names the value and what it holds.
  const auto refused = [err](const std::string& why) {
    if (err != nullptr) *err = why;
    return 0;
  };
  if (!IsMacKeyName(macKey)) return refused(label_text::LabelWith(kLabelTerminalKeyNotMac, macKey));
  std::string title, ip;
  DWORD port = 0, type = 0;
  if (!values.Text("TerminalTitle", title)) return notLoaded("TerminalTitle");
  if (!values.Text("TerminalIPAddr", ip, kAddressSize)) return notLoaded("TerminalIPAddr");
  if (!values.Number("TerminalPort", port)) return notLoaded("TerminalPort");
  if (!values.Number("TerminalType", type)) return notLoaded("TerminalType");
  const std::optional<std::uint32_t> address = DottedToNet(ip);
  if (!address) return refused(OutsideItsForm("TerminalIPAddr", Quoted(ip), kLabelFormIPv4Address));
  if (port < 1 || port > 65535) return refused(OutsideItsForm("TerminalPort", std::to_string(port), kLabelFormPort));
  if (!IsKnownModel(type)) return refused(OutsideItsForm("TerminalType", std::to_string(type), kLabelFormModel));
  // The optional values keep their defaults when missing; one of another
  // type fails the load as a required one does.
  const auto failedOnType = [&values](bool read) { return !read && values.WrongType(); };
  std::string netmask;
  const bool hasNetmask = values.Text("TerminalIPNetmask", netmask, kAddressSize);
  if (failedOnType(hasNetmask)) return notLoaded("TerminalIPNetmask");
  // The netmask is optional: one that is none leaves the terminal without
  // one (0.0.0.0), which the log says.
  const std::optional<std::uint32_t> readMask = hasNetmask ? DottedToNet(netmask) : std::uint32_t{0};
  const bool isNetmask = readMask && IsNetmask(*readMask);
  if (!isNetmask) {
    CLogger* log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.TreeGroupTerm");
    if (log->IsEnabledFor(LOG_LEVEL_WARN))
      log->WarnFormat(
          "Terminal '%s' (%s) of the group '%s': its value 'TerminalIPNetmask' holds '%s', which is no "
          "netmask; 0.0.0.0 is used",
          title.c_str(), macKey.c_str(), path.c_str(), netmask.c_str());
  }
  const std::uint32_t mask = isNetmask ? *readMask : 0;
  DWORD osMajor = 0, osMinor = 0;
  if (failedOnType(values.Number("TerminalOSVersion", osMajor))) return notLoaded("TerminalOSVersion");
  if (failedOnType(values.Number("TerminalOSVersionMinor", osMinor))) return notLoaded("TerminalOSVersionMinor");
  // The versions are ints of the terminal.
  constexpr DWORD kMostVersion = static_cast<DWORD>(std::numeric_limits<int>::max());
  if (osMajor > kMostVersion)
    return refused(OutsideItsForm("TerminalOSVersion", std::to_string(osMajor), kLabelFormVersion));
  if (osMinor > kMostVersion)
    return refused(OutsideItsForm("TerminalOSVersionMinor", std::to_string(osMinor), kLabelFormVersion));
  if (type == WINDOWS_TERMINAL_MODEL) {
    windowsTerminal = std::make_unique<CConfigurationTerminalWindows>(
        NextTerminalRunningNumber(), title, macKey, "", "", *address, 0, 0, mask, 0, 0, static_cast<WORD>(port), type,
        static_cast<int>(osMajor), static_cast<int>(osMinor));
    return 1;
  }
  // The values only a Linux terminal reads, all before the terminal is made.
  std::string serial, keyFile, stored, whole;
  DWORD useAuthentPassword = 0;
  const bool hasSerial = values.Text("TerminalSerialNumber", serial);
  if (failedOnType(hasSerial)) return notLoaded("TerminalSerialNumber");
  const bool hasKeyFile = values.Text("TerminalPrivKeyFile", keyFile);
  if (failedOnType(hasKeyFile)) return notLoaded("TerminalPrivKeyFile");
  const bool hasUseAuthentPassword = values.Number("TerminalUseAuthentPassword", useAuthentPassword);
  if (failedOnType(hasUseAuthentPassword)) return notLoaded("TerminalUseAuthentPassword");
  if (useAuthentPassword > 1)
    return refused(OutsideItsForm("TerminalUseAuthentPassword", std::to_string(useAuthentPassword), kLabelFormFlag));
  // A password of another type fails the load before anything is decoded;
  // what was read is wiped.
  const bool hasWhole = values.Text(kWholeRootPasswordValue, whole);
  const bool wholeOfAnotherType = failedOnType(hasWhole);
  const bool hasStored = !wholeOfAnotherType && values.Text(kRootPasswordValue, stored);
  if (wholeOfAnotherType || failedOnType(hasStored)) {
    std::fill(whole.begin(), whole.end(), '\0');
    std::fill(stored.begin(), stored.end(), '\0');
    return notLoaded(wholeOfAnotherType ? kWholeRootPasswordValue : kRootPasswordValue);
  }
  auto terminal = std::make_unique<CConfigurationTerminalLinux>(
      NextTerminalRunningNumber(), title, macKey, "", "", *address, 0, 0, mask, 0, 0, "", static_cast<WORD>(port),
      serial, type, static_cast<int>(osMajor), static_cast<int>(osMinor));
  if (hasKeyFile) {
    std::string ppk;
    std::string error;
    if (!EnvConvertKeyFileToPpk(keyFile, ppk, &error)) ppk.clear();
    terminal->m_privateKeyFile = keyFile;
    terminal->m_sessionKeyFile = ppk;
  }
  if (hasUseAuthentPassword) terminal->m_useAuthentPassword = useAuthentPassword;
  // The whole form when there is one, else the map's own form. A stored
  // form that cannot be read is the terminal's password all the same: the
  // terminal keeps it as it is stored, its connections that need it fail
  // naming it, and no other password stands in for it.
  std::string clear, why;
  const char* unreadable = nullptr;
  if (hasWhole) {
    if (!IsCryptedValue(whole))
      why = "The whole form is not a crypted value";
    else if (DecodeCryptedValue(whole, clear, nullptr, &why) != 1 && why.empty())
      why = "The whole form does not decode";
    if (!why.empty()) unreadable = kWholeRootPasswordValue;
  } else if (hasStored && !DecodeHexPassword(stored, clear, &why)) {
    unreadable = kRootPasswordValue;
  }
  if (unreadable != nullptr) {
    const std::string text = StrFormat("The stored root password of terminal '%s' cannot be read", title.c_str());
    const std::string detail = StrFormat("%s: %s", unreadable, why.c_str());
    terminal->SetError(text.c_str(), detail.c_str());
    terminal->m_unreadableRootPassword.why = text + " (" + detail + ")";
    if (hasWhole) terminal->m_unreadableRootPassword.wholeForm = whole;
    if (hasStored) terminal->m_unreadableRootPassword.hexForm = stored;
    if (err) *err = terminal->m_unreadableRootPassword.why;
  } else if (hasWhole || hasStored) {
    terminal->m_rootPassword = clear;
  }
  std::fill(whole.begin(), whole.end(), '\0');
  std::fill(stored.begin(), stored.end(), '\0');
  std::fill(clear.begin(), clear.end(), '\0');
  linuxTerminal = std::move(terminal);
  return 1;
}

std::string UnloadableConfigMapTerminalText(const std::string& path, const std::string& macKey,
                                            const std::string& why) {
  std::string title, address;
  ReadConfigMapTerminalIdentity(path, macKey, title, address);
  return label_text::LabelWithValues(kLabelUnloadableTerminal,
                                     {title.empty() ? macKey : title + " (" + macKey + ")", path, why});
}

void ReadConfigMapTerminalIdentity(const std::string& path, const std::string& macKey, std::string& title,
                                   std::string& address) {
  title.clear();
  address.clear();
  CRegistry key(HKEY_CURRENT_USER, MapKey(JoinRegistryPath(path, macKey)).c_str(), nullptr, KEY_READ);
  if (!key.Open(FALSE)) return;
  // A value of another type is not read as a name or an address.
  CTerminalKeyValues values(key);
  values.Text("TerminalTitle", title);
  values.Text("TerminalIPAddr", address, kAddressSize);
}

// ---------------------------------------------------------------------------
// Writing

int CreateConfigMapKey(const std::string& path, const std::string& name) {
  CRegistry key(HKEY_CURRENT_USER, MapKey(JoinRegistryPath(path, name)).c_str(), nullptr, KEY_ALL_ACCESS);
  return key.Open(TRUE) ? 1 : WriteFailed(key);
}

int BeginConfigMapSave(const std::string& homeTitle) {
  // The map as it stands becomes "ConfigMap.Save" by a rename, once the
  // save before it has gone, and a new map takes its place: a large fleet's
  // map is not copied value by value.
  const std::string savePath = kConfigMapSaveKey;
  const std::string saveName = savePath.substr(savePath.rfind('\\') + 1);
  const auto failed = [](LONG code) {
    SetLastError(static_cast<DWORD>(code));
    return 0;
  };
  LONG rc = RegDeleteTree(HKEY_CURRENT_USER, kConfigMapSaveKey);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return failed(rc);
  rc = RegRenameKey(HKEY_CURRENT_USER, kConfigMapKey, saveName.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return failed(rc);
  // Without a map before, the save is an empty key.
  CRegistry map(HKEY_CURRENT_USER, kConfigMapKey, nullptr, KEY_ALL_ACCESS);
  CRegistry save(HKEY_CURRENT_USER, kConfigMapSaveKey, nullptr, KEY_ALL_ACCESS);
  if (!map.Open(TRUE)) return WriteFailed(map);
  if (!save.Open(TRUE)) return WriteFailed(save);
  return map.SetValue("HomeTitle", homeTitle) ? 1 : WriteFailed(map);
}

int SaveConfigMap(const std::string& homeTitle, const std::function<bool()>& writeTree, LONG* error) {
  const auto failed = [error](DWORD code) {
    // A writer that failed without a code of the store's says nothing more.
    if (error != nullptr) *error = static_cast<LONG>(code != ERROR_SUCCESS ? code : DWORD{ERROR_WRITE_FAULT});
    return 0;
  };
  const LONG begin = RegBeginWriteTransaction(HKEY_CURRENT_USER);
  if (begin != ERROR_SUCCESS) return failed(static_cast<DWORD>(begin));
  SetLastError(ERROR_SUCCESS);
  const bool written = BeginConfigMapSave(homeTitle) == 1 && writeTree();
  const DWORD writeError = GetLastError();
  const LONG end = RegEndWriteTransaction(HKEY_CURRENT_USER, written ? TRUE : FALSE);
  if (!written) return failed(writeError);
  if (end != ERROR_SUCCESS) return failed(static_cast<DWORD>(end));
  // The saved map goes from the journal into the store file at once: a
  // large fleet's journal would otherwise stay until the process ends. The
  // map is saved whether or not another process lets the checkpoint run.
  RegFlushKey(HKEY_CURRENT_USER);
  return 1;
}

int CConfigurationTemplate::SaveToConfigMap(const std::string& path) {
  CRegistry key(HKEY_CURRENT_USER, MapKey(JoinRegistryPath(path, "TID:" + GetIdText())).c_str(), nullptr,
                KEY_ALL_ACCESS);
  if (!key.Open(TRUE) || !key.SetValue("TemplateTitle", m_name)) return WriteFailed(key);
  if (!IsClientServerMode()) m_modified = 0;
  return 1;
}

bool CConfigurationTerminal::WriteConfigMapValues(CRegistry& key) {
  bool ok = key.SetValue("TerminalTitle", m_name) && key.SetValue("TerminalIPAddr", GetActiveIPAddress()) &&
            key.SetValue("TerminalIPNetmask", m_netmask1) && key.SetValue("TerminalPort", static_cast<DWORD>(m_port)) &&
            key.SetValue("TerminalType", m_modelId) && key.SetValue("TerminalOSVersion", static_cast<DWORD>(m_osMajor));
  if (ok && m_osMinor != 0) ok = key.SetValue("TerminalOSVersionMinor", static_cast<DWORD>(m_osMinor));
  if (ok && !m_serialNumber.empty()) ok = key.SetValue("TerminalSerialNumber", m_serialNumber);
  return ok;
}

int CConfigurationTerminal::SaveToConfigMap(const std::string& path) {
  CRegistry key(HKEY_CURRENT_USER, MapKey(JoinRegistryPath(path, m_mac1)).c_str(), nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE) || !WriteConfigMapValues(key)) return WriteFailed(key);
  if (!IsClientServerMode()) m_modified = 0;
  return 1;
}

int CConfigurationTerminal::SaveLinuxToConfigMap(const std::string& path) {
  CRegistry key(HKEY_CURRENT_USER, MapKey(JoinRegistryPath(path, m_mac1)).c_str(), nullptr, KEY_ALL_ACCESS);
  if (!key.Open(TRUE) || !WriteConfigMapValues(key)) return WriteFailed(key);
  if (!key.SetValue("TerminalUseAuthentPassword", m_useAuthentPassword)) return WriteFailed(key);
  const auto* linuxTerminal =
      m_type == CONFIG_TYPE_TERMINAL_LINUX ? static_cast<const CConfigurationTerminalLinux*>(this) : nullptr;
  if (m_useAuthentPassword != 0 && linuxTerminal != nullptr && !linuxTerminal->m_unreadableRootPassword.why.empty()) {
    // A stored password that could not be read is written back as it was
    // stored: never the default in its place.
    const auto& unreadable = linuxTerminal->m_unreadableRootPassword;
    if (unreadable.hexForm && !key.SetValue(kRootPasswordValue, *unreadable.hexForm)) return WriteFailed(key);
    if (unreadable.wholeForm && !key.SetValue(kWholeRootPasswordValue, *unreadable.wholeForm)) return WriteFailed(key);
  } else if (m_useAuthentPassword != 0) {
    std::string password;
    if (linuxTerminal != nullptr) password = linuxTerminal->GetRootPassword();
    // The map's own form holds at most 16 characters: a longer password is
    // left out of it rather than kept cut, and lives in the whole form.
    // A key of either form that cannot be read fails the save (the map as
    // it was stays): the built-in key would store what no peer can read.
    std::string encoded;
    std::string why;
    const bool fits = password.size() <= 16;
    if (fits && !EncodeHexPassword(password, encoded, &why)) return KeyUnreadable(*this, why);
    if (fits && !key.SetValue(kRootPasswordValue, encoded)) return WriteFailed(key);
    std::string whole;
    if (!EncodeCryptedValue(password, whole, nullptr, &why)) return KeyUnreadable(*this, why);
    if (!key.SetValue(kWholeRootPasswordValue, whole)) return WriteFailed(key);
  }
  if (!IsClientServerMode()) m_modified = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Template folders

std::string CConfigurationTemplate::GetTemplatesRootDir() {
  return IsClientServerMode() ? MakePath(GetTempDir(), "Harbix/TemplatesConfig")
                              : CRegistrySettings::GetUserTemplatesConfigDir();
}

std::string CConfigurationTemplate::GetTemplateDir() const { return MakePath(GetTemplatesRootDir(), GetIdText()); }

std::string CConfigurationTemplate::GetConfigurationFile() const {
  return MakePath(GetTemplateDir(), "template_configuration");
}

int CConfigurationTemplate::LoadConfigurationFile(std::string* err, int utf8) {
  const std::string path = GetConfigurationFile();
  if (!FileExists(path)) {
    if (err) {
      *err = StrFormat("Unable to load template '%s'. File '%s' doesn't exist", GetIdText().c_str(), path.c_str());
    }
    return 0;
  }
  // A file too large for a configuration is refused in these words, not
  // as a text of neither form.
  if (!ConfigFileSizeFits(path, err)) return 0;
  std::string jsonError;
  if (LoadConfigFileJSON(&jsonError, m_config, path, utf8)) return 1;
  if (err) {
    *err = StrFormat("Chargement du fichier template de configuration '%s' impossible (%s)", path.c_str(),
                     jsonError.c_str());
  }
  m_config.RemoveAll();
  std::string tclError;
  if (LoadConfigFileTCL(&tclError, m_config, path, utf8)) return 1;
  if (err) *err = "Unable to load configuration template file. Neither JSON nor TCL format recognized.";
  return 0;
}
