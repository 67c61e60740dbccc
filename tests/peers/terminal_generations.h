// The stand-in Linux terminal dressed as a terminal of one generation.
//
// ApplyGeneration (before or after Start) makes the stand-in answer as that
// terminal: its kernel release and host name (uname -r / -n), its
// /etc/profile (ZAZOD, MODEL), its network commands for the given MAC
// address (ip for ZAZOD 5.5 and later, ifconfig and route below), its serial
// number (qelinfo from ZAZOD 6.0, dmidecode from 5.0), its displays (xrandr)
// and sound devices (aplay), its /config/configuration in the terminal's own
// form (TCL below OS 5.1, JSON from 5.1) with the files that configuration
// names (background image, Citrix and VPN certificates, the .ica launch
// file of a menu entry), its stored packages under /mnt/pkg with their
// information blocks (tpktool -q, or tpkinfo -c on the generic OS), the
// package folders under /pkg, the package database (tpkdb -l, generic OS)
// and /tmp/timezone.txt. Each call first empties what an earlier one left
// (/config, /mnt, /pkg, the time-zone file and the answers it set), so one
// started stand-in can play every generation in turn.
//
// Generations: an OS 4 terminal (TCL, icewm menu), an OS 5.0 terminal (TCL,
// apps menu), an OS 5.1 terminal (JSON; a minor version comes only from
// ZAZOD, so it is one of the generic family zazod5), an OS 6 terminal
// (JSON), and the generic families zazod5 to zazod9, whose kernel names
// only the family (model ids 50000 to 90000) while MODEL and ZAZOD name
// the real model and version.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/peers/linux_terminal.h"

namespace peers {

enum class TerminalGeneration { kTcl4, kTcl50, kJson51, kJson6, kZazod5, kZazod6, kZazod7, kZazod8, kZazod9 };

// A package of the terminal: its stored file under /mnt/pkg with the
// information block the terminal prints for it, and its state.
struct StandInPackage {
  std::string fileName;  // under /mnt/pkg
  std::string pkg;       // symbolic name (PKG)
  int version = 0;
  std::string encrypted;
  std::string author;
  std::string infos;
  bool installed = false;   // a folder under /pkg
  bool registered = false;  // listed by tpkdb -l (generic OS only)
  std::string md5;          // filled by ApplyGeneration from the file written
};

struct GenerationProfile {
  TerminalGeneration generation = TerminalGeneration::kTcl4;
  std::string label;  // "tcl4", "zazod6", ...
  // What the terminal answers about itself.
  std::string kernel;    // uname -r
  std::string hostName;  // uname -n
  std::string zazod;     // /etc/profile
  int zazodNumber = 0;   // its first two numbers written together
  std::string model;     // /etc/profile
  std::string ipAddress;
  int prefixLength = 24;
  std::string netmask;  // the dotted form of prefixLength
  std::string serialNumber;
  // What the console is expected to make of it.
  int familyModelId = 0;  // the model the kernel release names
  int modelId = 0;
  int osMajor = 0, osMinor = 0;
  bool generic = false;
  bool json = false;        // /config/configuration in JSON (else TCL)
  bool newNetwork = false;  // ZAZOD 5.5 or later: ip, else ifconfig and route
  bool appsMenu = false;    // menu entries under "apps" (OS 5 and later), else icewm
  // Configuration values and the files they name.
  std::string networkName;
  std::string sshdPort;
  std::string vncPassword;
  std::string keymap = "fr";               // basic/keymap
  std::string language = "us";             // basic/lang
  std::string timeZone = "Europe/Berlin";  // basic/timezone, one of timeZones
  std::string preloadPackages;             // basic/preloadpkg
  std::string morePackages;                // basic/morepkg
  std::string backgroundImage;             // icewm/desktopbackgroundimage
  std::string rootCertificates;            // ica/rootcertificates
  std::string vpnCa, vpnCert, vpnKey;      // openvpn/ca, cert, key
  std::string launchFile;                  // the .ica file of the "office" menu entry
  std::string menuEntryValue;              // icewm/office, or apps/office/exec
  std::string certificateFolder;           // where the Citrix root certificates lie
  std::string vpnFolder;                   // where the VPN files lie
  std::vector<StandInPackage> packages;
  std::vector<std::string> strayPackageFolders;  // folders under /pkg of no stored package
  std::vector<std::string> timeZones;            // the zones of /tmp/timezone.txt, in order
  std::vector<std::string> displayNames;
};

inline std::vector<TerminalGeneration> AllTerminalGenerations() {
  using G = TerminalGeneration;
  return {G::kTcl4, G::kTcl50, G::kJson51, G::kJson6, G::kZazod5, G::kZazod6, G::kZazod7, G::kZazod8, G::kZazod9};
}

namespace generations_detail {

inline std::string DottedNetmask(int prefixLength) {
  uint32_t mask = prefixLength <= 0 ? 0 : 0xFFFFFFFFu << (32 - prefixLength);
  return std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) + "." +
         std::to_string((mask >> 8) & 255) + "." + std::to_string(mask & 255);
}

// The network address of ip/prefix and its broadcast address.
inline std::pair<std::string, std::string> NetworkAndBroadcast(const std::string& ip, int prefixLength) {
  uint32_t a = 0;
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    size_t dot = ip.find('.', start);
    a = (a << 8) | static_cast<uint32_t>(std::stoul(ip.substr(start, dot - start)));
    start = dot + 1;
  }
  uint32_t mask = prefixLength <= 0 ? 0 : 0xFFFFFFFFu << (32 - prefixLength);
  auto dotted = [](uint32_t v) {
    return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
           "." + std::to_string(v & 255);
  };
  return {dotted(a & mask), dotted((a & mask) | ~mask)};
}

// One namespace of a configuration: its variables, then its namespaces.
struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> variables;
  std::vector<Section> sections;
};

// The TCL form as the terminal writes it: four-blank indentation, values
// with a blank (or empty) between braces.
inline void WriteTcl(std::string& out, const Section& s, int depth) {
  const std::string indent(static_cast<size_t>(4 * depth), ' ');
  out += indent + "namespace eval " + s.name + " {\n";
  for (const auto& [name, value] : s.variables) {
    const bool braces = value.empty() || value.find(' ') != std::string::npos;
    out += indent + "    variable " + name + " " + (braces ? "{" + value + "}" : value) + "\n";
  }
  for (const Section& child : s.sections) WriteTcl(out, child, depth + 1);
  out += indent + "}\n";
}

inline std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The JSON form as the terminal writes it: tab indentation, one member a
// line.
inline void WriteJson(std::string& out, const Section& s, int depth) {
  const std::string indent(static_cast<size_t>(depth), '\t');
  out += indent + JsonString(s.name) + ":\t{\n";
  size_t left = s.variables.size() + s.sections.size();
  for (const auto& [name, value] : s.variables)
    out += indent + "\t" + JsonString(name) + ":\t" + JsonString(value) + (--left ? ",\n" : "\n");
  for (const Section& child : s.sections) {
    WriteJson(out, child, depth + 1);
    out += --left ? ",\n" : "\n";
  }
  out += indent + "}";
}

// The 92-byte header of a TPK file (archive version 3) and a few bytes of
// content.
inline std::string TpkFileBytes(const StandInPackage& p) {
  std::string bytes(92, '\0');
  bytes.replace(0, 3, "TPK");
  bytes[3] = static_cast<char>((3 << 6) | (p.version & 0x3F));
  auto field = [&](size_t offset, size_t width, const std::string& text) {
    bytes.replace(offset, std::min(width, text.size()), text.substr(0, width));
  };
  field(12, 16, p.pkg);
  field(44, 16, p.author);
  field(60, 32, p.infos);
  return bytes + "payload of " + p.fileName + "\n";
}

inline std::string Md5Hex(const std::string& path) {
  std::string out;
  RunProgram({"/usr/bin/openssl", "dgst", "-md5", "-r", path}, {}, &out);
  return out.substr(0, out.find(' '));
}

inline void EmptyFolder(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace generations_detail

// Everything one generation answers and carries.
inline GenerationProfile GetGenerationProfile(TerminalGeneration generation) {
  GenerationProfile p;
  p.generation = generation;
  struct Row {
    TerminalGeneration g;
    const char* label;
    const char* kernel;
    const char* zazod;
    const char* model;
    int familyModelId, modelId, osMajor, osMinor;
    int prefixLength;
    const char* ip;
  };
  using G = TerminalGeneration;
  static const Row rows[] = {
      {G::kTcl4, "tcl4", "2.6.32-lrp4005.4-i686", "4.6", "lrp4005", 4005, 4005, 4, 0, 24, "192.168.40.21"},
      {G::kTcl50, "tcl50", "3.10.17-lrp5003.5-i686", "5.0", "lrp5003", 5003, 5003, 5, 0, 24, "192.168.50.22"},
      {G::kJson51, "json51", "4.9.0-zazod5-i686", "5.1", "lrp5005", 50000, 5005, 5, 1, 23, "10.5.1.23"},
      {G::kJson6, "json6", "4.4.0-lrp6002.6-x86_64", "6.0", "lrp6002", 6002, 6002, 6, 0, 24, "192.168.60.24"},
      {G::kZazod5, "zazod5", "4.19.0-zazod5-x86_64", "5.6", "lrp5007", 50000, 5007, 5, 6, 22, "10.5.6.25"},
      {G::kZazod6, "zazod6", "5.4.0-zazod6-x86_64", "6.2", "lrp6005", 60000, 6005, 6, 2, 24, "192.168.62.26"},
      {G::kZazod7, "zazod7", "5.10.0-zazod7-x86_64", "7.1", "lrp7003", 70000, 7003, 7, 1, 16, "172.17.71.27"},
      {G::kZazod8, "zazod8", "6.1.0-zazod8-amd64", "8.0", "lrp8001", 80000, 8001, 8, 0, 25, "192.168.80.28"},
      {G::kZazod9, "zazod9", "6.6.0-zazod9-amd64", "9.3", "lrp9002", 90000, 9002, 9, 3, 24, "192.168.93.29"},
  };
  const Row* row = &rows[0];
  for (const Row& r : rows)
    if (r.g == generation) row = &r;
  p.label = row->label;
  p.kernel = row->kernel;
  p.zazod = row->zazod;
  p.model = row->model;
  p.familyModelId = row->familyModelId;
  p.modelId = row->modelId;
  p.osMajor = row->osMajor;
  p.osMinor = row->osMinor;
  p.prefixLength = row->prefixLength;
  p.ipAddress = row->ip;
  p.netmask = generations_detail::DottedNetmask(p.prefixLength);
  p.generic = p.familyModelId >= 50000;
  p.json = p.osMajor > 5 || (p.osMajor == 5 && p.osMinor > 0);
  // The terminal's scripts compare ZAZOD as its first two numbers written
  // together ("5.6" is 56).
  const size_t dot = p.zazod.find('.');
  p.zazodNumber =
      std::atoi((p.zazod.substr(0, dot) + (dot == std::string::npos ? "" : p.zazod.substr(dot + 1))).c_str());
  p.newNetwork = p.zazodNumber >= 55;
  p.appsMenu = p.osMajor >= 5;
  p.hostName = "term-" + p.label;
  // Read with qelinfo from 60, dmidecode from 50, not at all below.
  p.serialNumber = p.zazodNumber >= 50 ? "HX" + std::to_string(p.modelId) + "-0" + std::to_string(p.zazodNumber) : "";
  p.networkName = "T-" + p.label;
  p.sshdPort = p.generic ? "2222" : "22";
  p.vncPassword = "vnc-" + p.label;
  p.preloadPackages = "ssh vncserv citrix";
  p.morePackages = "firefox";
  p.backgroundImage = "/config/background_image.jpg";
  p.rootCertificates = "rootca.pem";
  p.vpnCa = "vpnca.crt";
  p.vpnCert = "";
  p.vpnKey = "client.key";
  p.launchFile = "/config/office.ica";
  p.menuEntryValue = p.appsMenu ? "wfica " + p.launchFile : "prog Office office.png /usr/bin/wfica " + p.launchFile;
  p.certificateFolder = p.generic ? "/config/cert/cacerts" : "/config";
  p.vpnFolder = p.generic ? "/config/cert/vpn" : "/config";
  const std::string tpkSuffix = p.generic ? ".tpk.x64" : ".tpk";
  p.packages = {
      {"ssh.tpk", "ssh", 9, "0", "Harbix", "OpenSSH server", true, true, ""},
      {"vncserv.tpk", "vncserv", 5, "0", "Harbix", "VNC server", true, true, ""},
      {"citrix.tpk", "citrix", 23, "1", "Citrix", "Citrix Workspace app", true, p.generic, ""},
      {"firefox" + tpkSuffix, "firefox", 61, "0", "Mozilla", "Firefox web browser", false, false, ""},
      {"printer.tpk", "printer", 2, "0", "Harbix", "CUPS printing", false, false, ""},
  };
  p.strayPackageFolders = {"oldtool"};
  p.timeZones = {"Europe/Paris", "Europe/Berlin", "America/New_York", "America/Chicago"};
  p.displayNames = {"HDMI-1"};
  if (p.osMajor >= 6) p.displayNames.push_back("DP-1");
  return p;
}

// Test parameters print as the profile's label.
inline void PrintTo(TerminalGeneration generation, std::ostream* out) {
  *out << GetGenerationProfile(generation).label;
}

// The profile's /config/configuration in the terminal's own form.
inline std::string GenerationConfigurationText(const GenerationProfile& p) {
  using generations_detail::Section;
  std::vector<Section> sections;
  sections.push_back({"basic",
                      {{"keymap", p.keymap},
                       {"lang", p.language},
                       {"timezone", p.timeZone},
                       {"preloadpkg", p.preloadPackages},
                       {"morepkg", p.morePackages}},
                      {}});
  sections.push_back({"network",
                      {{"name", p.networkName},
                       {"dhcp", "y"},
                       {"ip", p.ipAddress},
                       {"netmask", p.netmask},
                       {"sshd_port", p.sshdPort},
                       {"vncpasswd", p.vncPassword}},
                      {}});
  Section icewm{"icewm", {{"desktopbackgroundimage", p.backgroundImage}}, {}};
  if (!p.appsMenu) icewm.variables.push_back({"office", p.menuEntryValue});
  sections.push_back(icewm);
  if (p.appsMenu) sections.push_back({"apps", {}, {{"office", {{"name", "Office"}, {"exec", p.menuEntryValue}}, {}}}});
  sections.push_back({"ica", {{"rootcertificates", p.rootCertificates}, {"intcertificates", ""}}, {}});
  sections.push_back({"openvpn", {{"enabled", "n"}, {"ca", p.vpnCa}, {"cert", p.vpnCert}, {"key", p.vpnKey}}, {}});
  std::string text;
  if (p.json) {
    text = "{\n";
    for (size_t i = 0; i < sections.size(); ++i) {
      generations_detail::WriteJson(text, sections[i], 1);
      text += i + 1 < sections.size() ? ",\n" : "\n";
    }
    text += "}";
  } else {
    text = "# Terminal configuration\n#\n\n";
    for (const Section& s : sections) {
      generations_detail::WriteTcl(text, s, 0);
      text += "\n";
    }
  }
  return text;
}

// Dresses the stand-in as a terminal of `generation` whose network card has
// `mac`; false with *error when a fixture file could not be written. The
// profile written (package checksums filled) goes to *applied when given.
inline bool ApplyGeneration(LinuxTerminal& term, TerminalGeneration generation, const std::string& mac,
                            std::string* error = nullptr, GenerationProfile* applied = nullptr) {
  namespace fs = std::filesystem;
  using namespace generations_detail;
  if (!term.PrepareFolder(error)) return false;
  GenerationProfile p = GetGenerationProfile(generation);
  bool ok = true;
  auto write = [&](const std::string& terminalPath, const std::string& data) {
    const std::string host = term.HostPath(terminalPath);
    std::error_code ec;
    fs::create_directories(fs::path(host).parent_path(), ec);
    if (!WriteWholeFile(host, data)) {
      if (ok && error) *error = "unable to write the stand-in's " + terminalPath;
      ok = false;
    }
  };

  // What an earlier generation left.
  for (const char* folder : {"/config", "/mnt", "/pkg"}) EmptyFolder(term.HostPath(folder));
  std::error_code ec;
  fs::remove(term.HostPath("/tmp/timezone.txt"), ec);
  for (const char* command :
       {"tpktool", "tpkinfo", "tpkdb", "ip", "ifconfig", "route", "qelinfo", "dmidecode", "xrandr", "aplay"})
    term.ClearReplies(command);

  // Identity and environment.
  term.SetReplyFor("uname", "-r", p.kernel + "\n");
  term.SetReplyFor("uname", "-n", p.hostName + "\n");
  term.SetProfile(LinuxTerminal::ProfileText({{"ZAZOD", p.zazod}, {"MODEL", p.model}}));
  if (p.zazodNumber >= 60)
    term.SetReplyFor("qelinfo", "system-serial-number", p.serialNumber + "\n");
  else
    term.SetReplyFor("dmidecode", "system-serial-number", p.serialNumber + "\n");

  // Network: eth0 carries the address; wlan0 answers the same card for a
  // host without an eth0 folder under /sys/class/net.
  // Plain variables: the lambdas below use them (clang 14 captures no
  // structured binding).
  const std::pair<std::string, std::string> addresses = NetworkAndBroadcast(p.ipAddress, p.prefixLength);
  const std::string network = addresses.first;
  const std::string broadcast = addresses.second;
  const std::string gateway = network.substr(0, network.rfind('.')) + ".1";
  const std::string prefix = std::to_string(p.prefixLength);
  auto ipLink = [&](int index, const std::string& name) {
    return std::to_string(index) + ": " + name +
           ": <BROADCAST,MULTICAST,UP,LOWER_UP> mtu 1500 qdisc pfifo_fast state UP group default qlen 1000\n"
           "    link/ether " +
           mac +
           " brd ff:ff:ff:ff:ff:ff\n"
           "    inet " +
           p.ipAddress + "/" + prefix + " brd " + broadcast + " scope global " + name +
           "\n"
           "       valid_lft forever preferred_lft forever\n"
           "    inet6 fe80::21a:2bff:fe3c:4d5e/64 scope link \n"
           "       valid_lft forever preferred_lft forever\n";
  };
  const std::string ipLoopback =
      "1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN group default qlen 1000\n"
      "    link/loopback 00:00:00:00:00:00 brd 00:00:00:00:00:00\n"
      "    inet 127.0.0.1/8 scope host lo\n"
      "       valid_lft forever preferred_lft forever\n";
  term.SetReplyFor("ip", "route",
                   "default via " + gateway + " dev eth0 \n" + network + "/" + prefix +
                       " dev eth0 proto kernel scope link src " + p.ipAddress + " \n");
  term.SetReplyFor("ip", "eth0", ipLink(2, "eth0"));
  term.SetReplyFor("ip", "wlan0", ipLink(3, "wlan0"));
  term.SetReplyFor("ip", "address", ipLoopback + ipLink(2, "eth0"));
  // The old tools pad the interface name to ten columns.
  auto ifconfigCard = [&](const std::string& name) {
    return name + std::string(10 - name.size(), ' ') + "Link encap:Ethernet  HWaddr " + mac + "  \n" +
           "          inet addr:" + p.ipAddress + "  Bcast:" + broadcast + "  Mask:" + p.netmask + "\n" +
           "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n"
           "          RX packets:48211 errors:0 dropped:0 overruns:0 frame:0\n"
           "          TX packets:20934 errors:0 dropped:0 overruns:0 carrier:0\n\n";
  };
  const std::string ifconfigLoopback =
      "lo        Link encap:Local Loopback  \n"
      "          inet addr:127.0.0.1  Mask:255.0.0.0\n"
      "          UP LOOPBACK RUNNING  MTU:65536  Metric:1\n\n";
  term.SetReplyFor("ifconfig", "eth0", ifconfigCard("eth0"));
  term.SetReplyFor("ifconfig", "wlan0", ifconfigCard("wlan0"));
  term.SetReplyFor("ifconfig", "-a", ifconfigCard("eth0") + ifconfigLoopback);
  term.SetReply("route",
                "Kernel IP routing table\n"
                "Destination     Gateway         Genmask         Flags Metric Ref    Use Iface\n"
                "default         " +
                    gateway + std::string(16 - gateway.size(), ' ') + "0.0.0.0         UG    0      0        0 eth0\n" +
                    network + std::string(16 - network.size(), ' ') + "*               " + p.netmask +
                    std::string(16 - p.netmask.size(), ' ') + "U     0      0        0 eth0\n");

  // Displays and sound.
  std::string xrandr = "Screen 0: minimum 320 x 200, current 1920 x 1080, maximum 8192 x 8192\n";
  for (size_t i = 0; i < p.displayNames.size(); ++i)
    xrandr += p.displayNames[i] + (i == 0 ? " connected primary 1920x1080+0+0" : " connected 1280x1024+1920+0") +
              " (normal left inverted right x axis y axis) 527mm x 296mm\n" +
              (i == 0 ? "   1920x1080     60.00*+  50.00\n   1280x1024     60.02\n" : "   1280x1024     60.02*+\n");
  xrandr += "VGA-1 disconnected (normal left inverted right x axis y axis)\n";
  term.SetReply("xrandr", xrandr);
  term.SetReply("aplay",
                "**** List of PLAYBACK Hardware Devices ****\n"
                "card 0: PCH [HDA Intel PCH], device 0: ALC662 rev3 Analog [ALC662 rev3 Analog]\n"
                "  Subdevices: 1/1\n"
                "card 0: PCH [HDA Intel PCH], device 3: HDMI 0 [HDMI 0]\n"
                "  Subdevices: 1/1\n");

  // The configuration and the files it names.
  write("/config/configuration", GenerationConfigurationText(p));
  write("/config/sshinfos", "OpenSSH_7.4 port " + p.sshdPort + "\n");
  write(p.backgroundImage, std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF background of " + p.label + "\xFF\xD9");
  write(p.certificateFolder + "/" + p.rootCertificates,
        "-----BEGIN CERTIFICATE-----\nMIIB root of " + p.label + "\n-----END CERTIFICATE-----\n");
  write(p.vpnFolder + "/" + p.vpnCa,
        "-----BEGIN CERTIFICATE-----\nMIIB vpn authority of " + p.label + "\n-----END CERTIFICATE-----\n");
  write(p.vpnFolder + "/" + p.vpnKey,
        "-----BEGIN PRIVATE KEY-----\nMIIE fixture key of " + p.label + "\n-----END PRIVATE KEY-----\n");
  write(p.launchFile,
        "[WFClient]\nVersion=2\n\n[ApplicationServers]\nOffice=\n\n[Office]\nAddress=office.example.test\n"
        "InitialProgram=#Office\nTransportDriver=TCP/IP\n");

  // Packages: the stored files with their blocks, the folders, the database.
  const std::string infoCommand = p.generic ? "tpkinfo" : "tpktool";
  std::string database;
  for (StandInPackage& package : p.packages) {
    const std::string path = "/mnt/pkg/" + package.fileName;
    write(path, TpkFileBytes(package));
    package.md5 = Md5Hex(term.HostPath(path));
    term.SetReplyFor(infoCommand, package.fileName,
                     "TPKV=" + std::string(p.generic ? "3" : "2") + "\nVERSION=" + std::to_string(package.version) +
                         "\nENCRYPTED=" + package.encrypted + "\nPKG=" + package.pkg + "\nAUTHOR=\"" + package.author +
                         "\"\nINFOS=\"" + package.infos + "\"\nMD5SUM=" + package.md5 + "\n");
    const std::string name = package.fileName.substr(0, package.fileName.find('.'));
    if (package.installed) fs::create_directories(term.HostPath("/pkg/" + name), ec);
    if (package.registered) database += name + ": version " + std::to_string(package.version) + " installed\n";
  }
  for (const std::string& folder : p.strayPackageFolders) fs::create_directories(term.HostPath("/pkg/" + folder), ec);
  if (p.generic) term.SetReplyFor("tpkdb", "-l", database);

  std::string zones = "--Europe--\n";
  for (const std::string& zone : p.timeZones) {
    if (zone.rfind("America/", 0) == 0 && zones.find("--America--") == std::string::npos) zones += "--America--\n";
    zones += zone + "\n";
  }
  write("/tmp/timezone.txt", zones);

  if (applied) *applied = p;
  return ok;
}

}  // namespace peers
