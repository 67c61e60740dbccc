/*
 * Saves a terminal's connection settings as a named PuTTY session, so that the PuTTY tools can
 * connect by that name. SaveSSHSession picks the proxy, has BuildSSHSessionValues make the
 * complete list of values, and stores this list twice: in the registry key of the session and,
 * through WritePuttySessionFile, as a file in the PuTTY folder. An unusable proxy or a line break
 * in a text value stops the save before either is touched. The proxy password is left empty in the
 * list; WritePuttySessionFile can put one in when its caller passes it.
 */
#include "console/operations/puttysession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/registry.h"
#include "console/model/configobjects.h"
#include "console/operations/sshproxysettings.h"
#include "console/operations/sshtransport.h"
#include "console/operations/termconnection.h"
#include "logging/logfactory.h"
#include "net/proxyparameters.h"

namespace {

// Sets the text flag, by which both the registry and the file writer choose between string and
// number.
CPuttySessionValue Text(const char* name, std::string value) {
  CPuttySessionValue v;
  v.name = name;
  v.text = true;
  v.string = std::move(value);
  return v;
}

CPuttySessionValue Number(const char* name, DWORD value) {
  CPuttySessionValue v;
  v.name = name;
  v.number = value;
  return v;
}

// Used for log lines only; a type without a case here appears as "undefined".
std::string ProxyTypeName(int type) {
  switch (type) {
    case SSH_PROXY_NONE: return "none";
    case SSH_PROXY_HTTP: return "http";
    case SSH_PROXY_SOCKS4: return "socks4";
    case SSH_PROXY_SOCKS5: return "socks";
    default: return "undefined";
  }
}

// write may take only part of the data, so the loop goes on from the first byte not yet written;
// an interrupted call is repeated.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The name depends only on the terminal's MAC text and the suffix, so saving again replaces the
// earlier session. It serves both as a registry subkey and as a file name, so a suffix must not
// hold a path separator.
std::string SSHSessionName(const CConfigurationTerminal& terminal, const std::string& suffix) {
  return "PV_" + terminal.GetMACForPath() + suffix;
}

// Decides how the tools reach the terminal. A terminal with a gateway address goes through the
// gateway host as a SOCKS5 proxy, without user or password, and the general proxy settings are
// then not consulted. If either the terminal's gateway address or the configured gateway host is
// empty, ChooseProxy decides from the settings, limited to the listed types.
CSessionProxy ChooseSessionProxy(const CConfigurationTerminal& terminal, const CSSHProxySettings& settings) {
  CSessionProxy proxy;
  if (!terminal.GetGatewayAddress().empty() && !settings.gatewayHost.empty()) {
    proxy.type = SSH_PROXY_SOCKS5;
    proxy.host = settings.gatewayHost;
    proxy.port = settings.gatewayPort;
    proxy.route = ProxyRoute::Proxy;
    return proxy;
  }
  // The tools speak the Telnet proxy as well.
  const CProxyChoice choice = ChooseProxy(SSHProxyChoiceInput(settings),
                                          {SSH_PROXY_HTTP, SSH_PROXY_SOCKS4, SSH_PROXY_SOCKS5, SSH_PROXY_TELNET});
  proxy.route = choice.route;
  proxy.error = choice.error;
  // Host, port and credentials are copied only when the proxy will be used; for another route they
  // keep their defaults, and the caller must look at route and error.
  if (choice.route == ProxyRoute::Proxy) {
    proxy.type = settings.sshProxyType;
    proxy.host = settings.sshProxyHost;
    proxy.port = settings.sshProxyPort;
    proxy.user = settings.sshProxyUser;
    proxy.password = settings.sshProxyPassword;
  }
  return proxy;
}

bool CSessionProxy::InUse() const { return route == ProxyRoute::Proxy; }

// Lists the settings in full instead of relying on the tools' defaults. SaveSSHSession doesn't
// empty an existing registry key, so a setting left out here would keep the value of an earlier
// save.
CPuttySessionValues BuildSSHSessionValues(const CConfigurationTerminal& terminal, const std::string& windowTitle,
                                          const CSessionProxy& proxy) {
  CPuttySessionValues v;
  // Only saves reallocations; the list may grow beyond it.
  v.reserve(186);
  v.push_back(Number("CPSLimit", 0));
  v.push_back(Text("HostName", terminal.GetConnectAddress()));
  v.push_back(Text("PublicKeyFile", ""));
  v.push_back(Text("WinTitle", windowTitle));
  v.push_back(Text("UserName", "root"));
  v.push_back(Number("Compression", 1));
  v.push_back(Number("TermWidth", 100));
  v.push_back(Number("TermHeight", 40));
  v.push_back(Text("Font", "Courier New"));
  v.push_back(Number("FontIsBold", 0));
  v.push_back(Number("FontCharSet", 0));
  v.push_back(Number("FontHeight", 9));
  v.push_back(Number("Present", 1));
  v.push_back(Text("LogFileName", "putty.log"));
  v.push_back(Number("LogType", 0));
  // The session file shows this as -1, because WritePuttySessionFile prints numbers as signed
  // integers.
  v.push_back(Number("LogFileClash", 0xFFFFFFFFu));
  v.push_back(Number("LogFlush", 1));
  v.push_back(Number("SSHLogOmitPasswords", 1));
  v.push_back(Number("SSHLogOmitData", 0));
  v.push_back(Text("Protocol", "ssh"));
  v.push_back(Number("PortNumber", terminal.GetConfiguredPort()));
  v.push_back(Number("CloseOnExit", 1));
  v.push_back(Number("WarnOnClose", 1));
  v.push_back(Number("PingInterval", 0));
  v.push_back(Number("PingIntervalSecs", 0));
  v.push_back(Number("TCPNoDelay", 1));
  v.push_back(Number("TCPKeepalives", 1));
  v.push_back(Text("TerminalType", "xterm"));
  v.push_back(Text("TerminalSpeed", "38400,38400"));
  v.push_back(Number("AddressFamily", 0));
  v.push_back(Number("ProxyDNS", 1));
  v.push_back(Text("ProxyExcludeList", ""));
  // The SSH library sends every connection through the configured proxy,
  // local addresses included; the tools do the same.
  v.push_back(Number("ProxyLocalhost", 1));
  if (proxy.InUse()) {
    v.push_back(Text("ProxyHost", proxy.host));
    // The port is kept as text in the settings: "3128" becomes 3128, and a text that doesn't begin
    // with a number becomes 0.
    v.push_back(Number("ProxyPort", static_cast<DWORD>(std::strtoul(proxy.port.c_str(), nullptr, 10))));
    // The session format numbers proxy types in its own way, so the console's constant must be
    // translated first.
    v.push_back(Number("ProxyMethod", static_cast<DWORD>(ToPuttyProxyMethod(proxy.type))));
    v.push_back(Text("ProxyUsername", proxy.user));
    v.push_back(Text("ProxyPassword", ""));  // given to the tools for one run only
  } else {
    // Written even without a proxy, so that a host and user saved earlier under this name are
    // overwritten. Method 0 is what turns the proxy off; the port is then not used.
    v.push_back(Text("ProxyHost", ""));
    v.push_back(Number("ProxyPort", 1080));
    v.push_back(Number("ProxyMethod", 0));
    v.push_back(Text("ProxyPassword", ""));
    v.push_back(Text("ProxyUsername", ""));
  }
  // The doubled backslash stores a backslash and the letter n, which PuTTY itself expands. A real
  // newline would be refused by the line break checks.
  v.push_back(Text("ProxyTelnetCommand", "connect %host %port\\n"));
  v.push_back(Text("Environment", ""));
  v.push_back(Text("LocalUserName", ""));
  v.push_back(Number("NoPTY", 0));
  v.push_back(Number("AgentFwd", 0));  // the console's keys never reach a terminal
  v.push_back(Number("ChangeUsername", 0));
  // PuTTY reads this list in order of preference and asks the user before it uses an entry placed
  // after WARN, here des.
  v.push_back(Text("Cipher", "aes,blowfish,3des,WARN,des"));
  // WARN comes last, so none of the methods named here leads to a question.
  v.push_back(Text("KEX", "dh-gex-sha1,dh-group14-sha1,dh-group1-sha1,WARN"));
  // PuTTY renews the session keys after this many minutes or after the amount of data in
  // RekeyBytes, whichever comes first.
  v.push_back(Number("RekeyTime", 60));
  v.push_back(Text("RekeyBytes", "1G"));
  v.push_back(Number("AuthTIS", 0));
  v.push_back(Number("AuthKI", 1));
  v.push_back(Number("SshNoShell", 0));
  v.push_back(Number("SshProt", 2));
  v.push_back(Number("SSH2DES", 0));
  v.push_back(Text("RemoteCommand", ""));
  v.push_back(Number("RFCEnviron", 0));
  v.push_back(Number("PassiveTelnet", 0));
  v.push_back(Number("BackspaceIsDelete", 1));
  v.push_back(Number("RXVTHomeEnd", 0));
  v.push_back(Number("LinuxFunctionKeys", 0));
  v.push_back(Number("NoApplicationKeys", 0));
  v.push_back(Number("NoApplicationCursors", 0));
  v.push_back(Number("NoMouseReporting", 0));
  v.push_back(Number("NoRemoteResize", 0));
  v.push_back(Number("NoAltScreen", 0));
  v.push_back(Number("NoRemoteWinTitle", 0));
  v.push_back(Number("NoRemoteQTitle", 1));
  v.push_back(Number("NoDBackspace", 0));
  v.push_back(Number("NoRemoteCharset", 0));
  v.push_back(Number("ApplicationCursorKeys", 0));
  v.push_back(Number("ApplicationKeypad", 0));
  v.push_back(Number("NetHackKeypad", 0));
  v.push_back(Number("AltF4", 1));
  v.push_back(Number("AltSpace", 0));
  v.push_back(Number("AltOnly", 0));
  v.push_back(Number("ComposeKey", 0));
  v.push_back(Number("CtrlAltKeys", 1));
  v.push_back(Number("TelnetKey", 0));
  v.push_back(Number("TelnetRet", 1));
  v.push_back(Number("LocalEcho", 2));
  v.push_back(Number("LocalEdit", 2));
  v.push_back(Text("Answerback", "PuTTY"));
  v.push_back(Number("AlwaysOnTop", 0));
  v.push_back(Number("FullScreenOnAltEnter", 0));
  v.push_back(Number("HideMousePtr", 0));
  v.push_back(Number("SunkenEdge", 0));
  v.push_back(Number("WindowBorder", 1));
  v.push_back(Number("CurType", 0));
  v.push_back(Number("BlinkCur", 0));
  v.push_back(Number("Beep", 1));
  v.push_back(Number("BeepInd", 0));
  v.push_back(Text("BellWaveFile", ""));
  v.push_back(Number("BellOverload", 1));
  v.push_back(Number("BellOverloadN", 5));
  v.push_back(Number("BellOverloadT", 2000));
  v.push_back(Number("BellOverloadS", 5000));
  v.push_back(Number("ScrollbackLines", 200));
  v.push_back(Number("DECOriginMode", 0));
  v.push_back(Number("AutoWrapMode", 1));
  v.push_back(Number("LFImpliesCR", 0));
  v.push_back(Number("DisableArabicShaping", 0));
  v.push_back(Number("DisableBidi", 0));
  v.push_back(Number("WinNameAlways", 1));
  v.push_back(Number("FontVTMode", 4));
  v.push_back(Number("UseSystemColours", 0));
  v.push_back(Number("TryPalette", 0));
  v.push_back(Number("ANSIColour", 1));
  v.push_back(Number("Xterm256Colour", 1));
  v.push_back(Number("BoldAsColour", 1));
  // Each entry is a "red,green,blue" text, and its position gives the number in the name: index 8
  // is written as Colour8=187,0,0. The array size and the loop bound below must change together.
  static const char* const kColours[22] = {
      "187,187,187", "255,255,255", "0,0,0",     "85,85,85",   "0,0,0",       "0,255,0",    "0,0,0",   "85,85,85",
      "187,0,0",     "255,85,85",   "0,187,0",   "85,255,85",  "187,187,0",   "255,255,85", "0,0,187", "85,85,255",
      "187,0,187",   "255,85,255",  "0,187,187", "85,255,255", "187,187,187", "255,255,255"};
  for (int i = 0; i < 22; ++i) v.push_back(Text(StrFormat("Colour%d", i).c_str(), kColours[i]));
  v.push_back(Number("RawCNP", 0));
  v.push_back(Number("PasteRTF", 0));
  v.push_back(Number("MouseIsXterm", 0));
  v.push_back(Number("RectSelect", 0));
  v.push_back(Number("MouseOverride", 1));
  // Each row holds 32 classes for consecutive character codes, and PuTTY uses them to decide how
  // far a double click selects.
  static const char* const kWordness[8] = {"0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
                                           "0,1,2,1,1,1,1,1,1,1,1,1,1,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,1,1",
                                           "1,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,2",
                                           "1,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,1,1,1,1,1",
                                           "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
                                           "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
                                           "2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,1,2,2,2,2,2,2,2,2",
                                           "2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,1,2,2,2,2,2,2,2,2"};
  // A row is named after its first character code: row 0 is Wordness0, row 3 is Wordness96 and row
  // 7 is Wordness224. Together the 8 rows of 32 cover the codes 0 to 255.
  for (int i = 0; i < 8; ++i) v.push_back(Text(StrFormat("Wordness%d", i * 32).c_str(), kWordness[i]));
  v.push_back(Text("LineCodePage", ""));
  v.push_back(Number("CJKAmbigWide", 0));
  v.push_back(Number("UTF8Override", 1));
  v.push_back(Text("Printer", ""));
  v.push_back(Number("CapsLockCyr", 0));
  v.push_back(Number("ScrollBar", 1));
  v.push_back(Number("ScrollBarFullScreen", 0));
  v.push_back(Number("ScrollOnKey", 0));
  v.push_back(Number("ScrollOnDisp", 1));
  v.push_back(Number("EraseToScrollback", 1));
  v.push_back(Number("LockSize", 0));
  v.push_back(Number("BCE", 1));
  v.push_back(Number("BlinkText", 0));
  v.push_back(Number("X11Forward", 0));  // nothing of the console's display reaches a terminal
  v.push_back(Text("X11Display", ""));
  v.push_back(Number("X11AuthType", 1));
  v.push_back(Number("LocalPortAcceptAll", 0));
  v.push_back(Number("RemotePortAcceptAll", 0));
  v.push_back(Text("PortForwardings", ""));
  // These switches share one value, so a new one only needs its name added to the list.
  for (const char* bug :
       {"BugIgnore1", "BugPlainPW1", "BugRSA1", "BugHMAC2", "BugDeriveKey2", "BugRSAPad2", "BugPKSessID2"})
    v.push_back(Number(bug, 0));
  v.push_back(Number("StampUtmp", 1));
  v.push_back(Number("LoginShell", 1));
  v.push_back(Number("ScrollbarOnLeft", 0));
  // Each font takes four values whose names are built from its own: BoldFont, BoldFontIsBold,
  // BoldFontCharSet and BoldFontHeight. The font name itself stays empty.
  for (const char* font : {"BoldFont", "WideFont", "WideBoldFont"}) {
    v.push_back(Text(font, ""));
    v.push_back(Number((std::string(font) + "IsBold").c_str(), 0));
    v.push_back(Number((std::string(font) + "CharSet").c_str(), 0));
    v.push_back(Number((std::string(font) + "Height").c_str(), 1240328));
  }
  v.push_back(Number("ShadowBold", 0));
  v.push_back(Number("ShadowBoldOffset", 1));
  return v;
}

// PUTTYDIR is the variable the Unix PuTTY tools read as well, so a user who moved the folder gets
// the sessions where the tools look for them.
std::string PuttyFolder() {
  const std::string own = GetEnvVar("PUTTYDIR");
  if (!own.empty()) return own;
  return MakePath(GetHomeFolder(), ".putty");
}

// Writes one "name=value" line per value into the sessions subfolder, replacing a session of the
// same name. A non-empty proxyPassword takes the place of the ProxyPassword value; with an empty
// one the value from the list is written. The whole text is put together first, so a refused value
// leaves an existing session file as it was.
bool WritePuttySessionFile(const std::string& folder, const std::string& name, const CPuttySessionValues& values,
                           const std::string& proxyPassword, std::string* error) {
  const std::string sessions = MakePath(folder, "sessions");
  // The outer folder comes first, because the sessions folder lies inside it; the second call is
  // skipped when the first one fails.
  if (!EnsurePrivateFolder(folder, error, "PuTTY folder") || !EnsurePrivateFolder(sessions, error, "PuTTY folder"))
    return false;
  std::string text;
  for (const CPuttySessionValue& value : values) {
    std::string data = value.text ? value.string : StrFormat("%d", static_cast<int>(value.number));
    if (value.name == "ProxyPassword" && !proxyPassword.empty()) data = proxyPassword;
    // A line break would end the value and start a setting of its own: a title "a\nHostName=b"
    // would add a second HostName line. The test follows the password's substitution, so it covers
    // the password too.
    if (data.find_first_of("\r\n") != std::string::npos) {
      if (error) *error = StrFormat("the session value '%s' holds a line break: refused", value.name.c_str());
      return false;
    }
    text += value.name + "=" + data + "\n";
  }
  const std::string path = MakePath(sessions, name);
  // The text goes to a temporary file in the same folder and is renamed over the old one, so a
  // tool reading the session finds either the old file or the complete new one.
  const std::string temp = path + ".new";
  ::unlink(temp.c_str());
  // With O_EXCL the call fails if the name exists again after the unlink, so the text goes into a
  // newly created file with mode 0600.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = StrFormat("unable to create file '%s' (%s)", temp.c_str(), strerror(errno));
    return false;
  }
  const bool written = WriteAll(fd, text);
  // Closed even after a failed write, so the descriptor isn't leaked; its result counts because an
  // error may show up only here.
  const bool closed = ::close(fd) == 0;
  // The tests run from left to right, so the rename happens only after a complete write and a
  // successful close.
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (error) *error = StrFormat("unable to write file '%s' (%s)", path.c_str(), strerror(errno));
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Returns FALSE with the reason in *error when the session couldn't be saved. sessionName is set
// before the first check, so it holds the name after a failure as well. A null title or suffix
// counts as empty.
BOOL SaveSSHSession(const CConfigurationTerminal& terminal, std::string& sessionName, const char* windowTitle,
                    const char* suffix, std::string* error) {
  CLogger* log = TerminalOperationsLogger();
  sessionName = SSHSessionName(terminal, suffix ? suffix : "");
  const std::string label = terminal.GetDisplayLabel();
  if (LogEnabled(log, LOG_LEVEL_DEBUG))
    log->DebugFormat("Saving SSH session for '%s' (%s)...", label.c_str(), sessionName.c_str());

  const CSessionProxy proxy = ChooseSessionProxy(terminal, GetSSHProxySettings());
  if (proxy.route == ProxyRoute::Unusable) {
    // A session without the proxy would let the tools go out directly.
    if (error) *error = proxy.error;
    return FALSE;
  }
  if (LogEnabled(log, LOG_LEVEL_DEBUG))
    log->DebugFormat("  Proxy parameters: Host:%s, Port:%s, User:%s, Type:%s", proxy.host.c_str(), proxy.port.c_str(),
                     proxy.user.c_str(), ProxyTypeName(proxy.type).c_str());
  // The log names the proxy's user, host and port but not its password.
  if (proxy.InUse() && LogEnabled(log, LOG_LEVEL_INFO))
    log->InfoFormat("  Using proxy for '%s' (%s@%s:%s / %s)...", label.c_str(), proxy.user.c_str(), proxy.host.c_str(),
                    proxy.port.c_str(), ProxyTypeName(proxy.type).c_str());
  const CPuttySessionValues values = BuildSSHSessionValues(terminal, windowTitle ? windowTitle : "", proxy);
  // The file writer makes the same test, but it runs after the registry has been written; testing
  // here keeps a refused list out of both places.
  for (const CPuttySessionValue& value : values) {
    if (value.text && value.string.find_first_of("\r\n") != std::string::npos) {
      if (error) *error = StrFormat("the session value '%s' holds a line break: refused", value.name.c_str());
      return FALSE;
    }
  }

  // Each session has its own subkey below the sessions key, named like its file.
  CRegistry key(HKEY_CURRENT_USER, (std::string(kPuttySessionsKey) + "\\" + sessionName).c_str());
  if (!key.Open(TRUE)) {
    if (error) *error = StrFormat("unable to open the session key (%s)", key.GetErrorText().c_str());
    return FALSE;
  }
  // The flag selects the SetValue overload, so a text is stored as a string and a number as a
  // DWORD.
  for (const CPuttySessionValue& value : values) {
    if (value.text)
      key.SetValue(value.name.c_str(), value.string);
    else
      key.SetValue(value.name.c_str(), value.number);
  }
  key.Close();
  // The empty password argument leaves ProxyPassword as the list has it, which is empty. The
  // registry is already updated here, so FALSE from this step means that only the file is lacking.
  return WritePuttySessionFile(PuttyFolder(), sessionName, values, std::string(), error) ? TRUE : FALSE;
}
