// The VNC viewer's session file of a terminal.
#include "console/model/vncsession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/stringlist.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/terminallog.h"
#include "crypto/des.h"
#include "logging/logfactory.h"
#include "platform/writeall.h"

namespace {

// Complete key=value lines for the [options] section. SaveVNCSessionForRoute() adds the line ends
// and writes them in this order, the same for every terminal.
constexpr const char* kFixedOptions[] = {
    "use_encoding_0=1",     "use_encoding_1=1", "use_encoding_2=1",
    "use_encoding_3=0",     "use_encoding_4=1", "use_encoding_5=1",
    "use_encoding_6=1",     "use_encoding_7=1", "use_encoding_8=1",
    "preferred_encoding=5", "restricted=0",     "viewonly=0",
    "fullscreen=0",         "8bit=1",           "shared=1",
    "swapmouse=0",          "belldeiconify=0",  "emulate3=1",
    "emulate3timeout=100",  "emulate3fuzz=4",   "disableclipboard=0",
    "localcursor=1",        "scale_den=1",      "scale_num=1",
    "cursorshape=0",        "noremotecursor=0",
};

// ASCII letters in upper case; the bytes of multi-byte characters stay.
std::string UpperAscii(std::string text) {
  // Compares with the letters themselves instead of calling toupper(), so the result does not
  // depend on the locale.
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The folder holds a file with a password: it must be a real folder of this
// user, closed to others.
bool IsPrivateFolder(const std::string& folder) {
  struct stat st {};
  // lstat() looks at the name itself, so a symbolic link to a folder is refused even when its
  // target would pass.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // The mask 077 covers the rights of group and others: 0755 leaves 055 and leads to chmod(),
  // while 0700 leaves 0 and needs no change.
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

// Creates (or truncates) the file 0600 without following a link; only a
// regular file of this user is written.
bool WritePrivateFile(const std::string& path, const std::string& content) {
  // O_NOFOLLOW guards just the last part of the path, which is why the folder is checked before
  // this function is called.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  // The order matters: the content is written last, after type, owner and mode are settled. The
  // mode given to open() applies to a new file only, so fchmod() is needed for one that already
  // existed.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && fchmod(fd, 0600) == 0 &&
            WriteAll(fd, content.data(), content.size());
  // close() can report a write that failed late, so its result counts too.
  if (close(fd) != 0) ok = false;
  // Leaves no half-written session file behind for the viewer to pick up.
  if (!ok) unlink(path.c_str());
  return ok;
}

}  // namespace

// A terminal keeps one fixed name, so saving its session again overwrites the earlier file.
std::string GetVNCSessionName(const CConfigurationTerminal& terminal) {
  return StrFormat("PV_%s", terminal.GetMACForPath().c_str());
}

CVNCSessionRoute GetVNCSessionRoute(const CConfigurationTerminal& terminal, const CVNCSessionProxies& proxies) {
  const std::string connectAddress = terminal.GetGatewayAddress();
  std::string host = UpperAscii(connectAddress);
  // After this a connect address has no ':' left and passes the split below in one piece: "gw:10"
  // becomes the host "GW.10".
  for (char& c : host) {
    if (c == ':') c = '.';
  }
  // The fallback is used as it stands, so a ':' in it still separates host and port in the split
  // below.
  if (host.empty()) host = terminal.GetActiveIPAddress();

  CVNCSessionRoute route;
  CStringArraySplit hostParts(host, ':');
  route.host = hostParts.empty() ? std::string() : hostParts[0];
  // Without a second part the port keeps its default from CVNCSessionRoute.
  if (hostParts.size() >= 2) route.port = hostParts[1];

  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    log->DebugFormat("  Proxy/Repeater: Host:%s, Port:%s, HarBixgateway: Host:%s, Port:%s", proxies.proxyHost.c_str(),
                     proxies.proxyPort.c_str(), proxies.gatewayHost.c_str(), proxies.gatewayPort.c_str());
  }
  // The connect address decides first: when there is one, the gateway is used even if a VNC proxy
  // is configured as well. With neither, usesProxy stays false and the viewer connects directly.
  if (!connectAddress.empty()) {
    if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
      log->DebugFormat("  Using HarbixGateway/Repeater: Host:%s, Port:%s", proxies.gatewayHost.c_str(),
                       proxies.gatewayPort.c_str());
    }
    route.usesProxy = true;
    route.proxyHost = proxies.gatewayHost;
    route.proxyPort = proxies.gatewayPort;
  } else if (!proxies.proxyHost.empty()) {
    if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
      log->DebugFormat("  Using Proxy/Repeater: Host:%s, Port:%s", proxies.proxyHost.c_str(),
                       proxies.proxyPort.c_str());
    }
    route.usesProxy = true;
    route.proxyHost = proxies.proxyHost;
    route.proxyPort = proxies.proxyPort;
  }
  return route;
}

std::string SaveVNCSessionForRoute(const CConfigurationTerminal& terminal, const CVNCSessionRoute& route) {
  const std::string password = GetConfigValue(terminal, "network", "vncpasswd", 0);
  const std::string sessionName = GetVNCSessionName(terminal);
  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_INFO)) {
    log->InfoFormat("Saving VNC session for '%s' (%s)...", terminal.GetDisplayLabel().c_str(), sessionName.c_str());
  }

  const std::string folder =
      terminal.GetType() == CONFIG_TYPE_TERMINAL_LINUX ? terminal.GetTerminalDir() : GetEnvVar("TEMP");
  // Checked before the path is built: no folder, or one that fails the check, ends the call before
  // any file is touched.
  if (folder.empty() || !IsPrivateFolder(folder)) return {};
  const std::string path = MakePath(folder, sessionName + ".vnc");

  std::string text = "[connection]\r\n";
  text += "host=" + route.host + "\r\n";
  text += "port=" + route.port + "\r\n";
  // The proxy address belongs to [connection], so it has to be written before the [options] line
  // starts the next section; its switch, UseProxy=1, follows in that section.
  if (route.usesProxy) text += "proxyhost=" + route.proxyHost + "\r\nproxyport=" + route.proxyPort + "\r\n";
  // While m_vncPasswordChanged is set, the file gets no password line, just as with an empty
  // password.
  if (!password.empty() && !terminal.m_vncPasswordChanged) {
    std::string encoded;
    CVNCPassword().Encode(password, encoded);
    text += "password=" + encoded + "\r\n";
  }
  text += "[options]\r\n";
  if (route.usesProxy) text += "UseProxy=1\r\n";
  for (const char* option : kFixedOptions) text += std::string(option) + "\r\n";

  if (!WritePrivateFile(path, text)) return {};
  return path;
}

std::string SaveVNCSession(const CConfigurationTerminal& terminal, const CVNCSessionProxies& proxies, bool* usesProxy) {
  // Set first, so that a failed save reports false; it becomes true only when the file was written
  // and its route uses a proxy.
  if (usesProxy) *usesProxy = false;
  const CVNCSessionRoute route = GetVNCSessionRoute(terminal, proxies);
  std::string path = SaveVNCSessionForRoute(terminal, route);
  if (!path.empty() && usesProxy) *usesProxy = route.usesProxy;
  return path;
}
