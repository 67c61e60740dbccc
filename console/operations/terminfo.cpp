/*
 * Asks a Linux terminal for its state with one long shell command and turns the printed answer
 * into fields of the terminal object. LoadTerminalInfos builds the command from what is already
 * known of the terminal, runs it and hands the lines to ParseTerminalInfos, which compares the MAC
 * address before it writes results, then reads three lines by position and the rest by key or
 * between markers. The keys and markers the command prints must therefore match those the parser
 * looks for. The time-zone list is loaded separately, from a file fetched from the terminal or
 * kept locally.
 */
#include "console/operations/terminfo.h"

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/model/termenvironment.h"
#include "console/operations/termcommand.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"

namespace {

// Raised on the terminal when its netmask, model or OS version differs from what was stored before
// the answer was read.
constexpr int kSysChangedBit = STATUS_BIT_SYS_CHANGED;
constexpr UINT kDaysLabel = 364;

// Each pair encloses the free-form output of one tool. The command builder echoes these texts and
// the parser searches for the same constants, so a change here reaches both sides.
constexpr const char* kBeginResolution = "_______BEGIN_RESOLUTION_______";
constexpr const char* kEndResolution = "_______END_RESOLUTION_______";
constexpr const char* kBeginAplay = "_______BEGIN_APLAY_______";
constexpr const char* kEndAplay = "_______END_APLAY_______";
constexpr const char* kBeginXrandr = "_______BEGIN_XRANDR_______";
constexpr const char* kEndXrandr = "_______END_XRANDR_______";

// The fixed part of the information command, before the optional blocks.
// The one fragment that differs between the transports is split out.
constexpr const char* kCommandHead[] = {
    "uname -r",
    ";",
    "uname -n;",
    "cat /proc/uptime;",
    "source /etc/profile;",
    "_QELOSVER=0;",
    "_QELOSGE55=;",
    "if [ ! -z $ZAZOD ]; then   _QELOSVER=`echo $ZAZOD | awk -F'.' '{ print $1 $2}'`;  echo "
    "_QELOSVER=$_QELOSVER;  if [ $_QELOSVER -ge 55 ]; then     echo INFO=_QELOSVER ge 55;    _QELOSGE55=1;  fi; "
    "fi; ",
    "echo _QELOSGE55=$_QELOSGE55;",
    R"(if [  ! -z $_QELOSGE55  ]; then   echo "NW_COMMAND=ZAZOD ge 6.0, new network commands will be used";else  echo "NW_COMMAND=ZAZOD lt 6.0, old network commands will be used";fi; )",
    "if [  ! -z $_QELOSGE55  ]; then   INT_NETMASK=`ip route | grep default | awk -F' ' '{print $5}'`;else   "
    "INT_NETMASK=`route | grep default | awk -F' ' '{print $8}'`;fi;",
    "echo INT_METMASK=$INT_NETMASK;",
    "if [  ! -z $_QELOSGE55  ]; then   CIDR=`ip address show $INT_NETMASK | grep inet | grep -v inet6 | awk -F' ' "
    "'{ print $2 }' | cut -d '/' -f 2`;  _netmask=;  full_octets=$(($CIDR/8));",
};
// Joins the last head fragment, which opens the branch for newer systems, to the first tail
// fragment, which loops over the four octets. For a prefix length of 20, full_octets is 2 and
// partial_octet is 4: two octets of 255, then 256 - 2**4 = 240, then 0, giving 255.255.240.0. For
// 24 the last octet is 256 - 2**8 = 0.
constexpr const char* kPartialOctetLibrary = "partial_octet=$(($CIDR%8));";
constexpr const char* kPartialOctetScript = "partial_octet=$(($CIDR%%8));";
// The fragments are joined without separators, so each must bring its own semicolon or be followed
// by one. Values are echoed as KEY=value on one line each, since the parser handles one line at a
// time. Backquotes inside an unquoted echo fold multi-line output, such as the file permissions,
// into words separated by spaces.
constexpr const char* kCommandTail[] = {
    "  for i in 0 1 2 3; do    if [ $i -lt $full_octets ]; then      _netmask+=255;    elif [ $i -eq $full_octets "
    "]; then      _netmask+=$((256 - 2 **(8-$partial_octet)));    else      _netmask+=0;    fi;    test $i -lt 3 "
    "&& _netmask+=.;  done;  echo NETMASK=$_netmask;else   echo NETMASK=`ifconfig $INT_NETMASK | grep Bcast | cut "
    "-d ':' -f 4`;fi;",
    "if [  ! -z $_QELOSGE55  ]; then   if [ -d /sys/class/net/eth0 ]; then     echo MACADDR=`ip address show eth0 "
    "| grep ether | awk -F' ' '{ print $2 }'`;  else    echo MACADDR=`ip address show wlan0 | grep ether | awk "
    "-F' ' '{ print $2 }'`;  fi;else   if [ -d /sys/class/net/eth0 ]; then    echo MACADDR=`ifconfig eth0 | grep "
    "HWaddr | cut -d ' ' -f 11`;  else     echo MACADDR=`ifconfig wlan0 | grep HWaddr | cut -d ' ' -f 10`;  "
    "fi;fi;",
    "echo SSHINFOS=`cat /config/sshinfos`;",
    "if [  ! -z $_QELOSGE55  ]; then   echo WIFISUPPORT=`ip address | grep wlan`;else   echo WIFISUPPORT=`ifconfig "
    "-a | grep wlan`;fi;",
    "echo MODEL=$MODEL",
    ";",
    "echo ZAZOD=$ZAZOD",
    ";",
    "echo PKGDIR_DISK_USED=`df -h| grep /pkg | awk -F ' ' '{ print $2 }'`;",
    "echo PKGDIR_PERCENT_USED=`df -h| grep /pkg | awk -F ' ' '{ print $5 }'`;",
    "echo CONFIGDIR_DISK_USED=`df -h| grep /config | awk -F ' ' '{ print $2 }'`;",
    "echo CONFIGDIR_PERCENT_USED=`df -h| grep /config | awk -F ' ' '{ print $5 }'`;",
    "SERIAL_NUMBER=Unknown;if [ ! -z $ZAZOD ]; then     _ZAZOD=`echo $ZAZOD | awk -F '.' '{ print $1 $2}'`;    if "
    "[ $_ZAZOD -ge 60 ]; then         echo \"SERIAL_NUMBER=`qelinfo -r system-serial-number`\";     elif [ $_ZAZOD "
    "-ge 50 ]; then         echo \"SERIAL_NUMBER=`dmidecode -s system-serial-number`\";     fi; fi; ",
    "CONFIG_FILES_PERMS=`find /config -exec ls -ld {} \\; | awk -F' ' -v sep=';' '{ print $9 sep $1 sep $3 sep $4 "
    "}'`;",
    "echo CONFIG_FILES_PERMS=$CONFIG_FILES_PERMS;",
    "if [ -f /tmp/timezone.txt ]; then echo ISTIMEZONE=1; fi;",
    "if [ -f /config/cert/java/exception.sites ]; then echo ISEXCEPTIONSITES=1; fi;",
    "if [ $(find /sys/bus/pci/drivers/i915/ -type l ! -name module | wc -l) -gt 0 ]; then echo ISINTELCARD=1; fi;",
    "if [  ! -z $_QELOSGE55  ]; then   echo PRGRUNNING=`ps -e | grep -e firefox-bin -e wfica -e rdesktop -e chrome "
    "-e vmware-view -e xfreerdp | grep -v wfica.bin | awk -F' ' '{ print $4 }'| sort -u`;else   echo "
    "PRGRUNNING=`ps | grep -e firefox-bin -e wfica -e rdesktop | grep -v -e /bin/sh -e grep | sed 's|^.*  /|/|g' | "
    "xargs -n 1 basename  | grep -e firefox-bin -e wfica -e rdesktop | sort -u `;fi;",
};

// Model ids that stand for an OS family and not for a concrete model. A terminal that gets one
// from its kernel release still needs the MODEL and ZAZOD values to be identified.
bool IsGenericFamily(DWORD modelId) {
  return modelId == 50000 || modelId == 60000 || modelId == 70000 || modelId == 80000 || modelId == 90000;
}

// The search resumes behind the inserted text, so a replacement that contains `from` cannot make
// this loop forever. `from` must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The value after `key` when the line holds it (anywhere), else false.
bool KeyValue(const std::string& line, const char* key, std::string& value) {
  // The key may stand anywhere in the line, so a key that is the tail of a longer one would match
  // that one as well. Keep this in mind when adding keys to the command.
  size_t at = line.find(key);
  if (at == std::string::npos) return false;
  value = line.substr(at + std::char_traits<char>::length(key));
  return true;
}

// Runs of spaces give no empty words: "a  b" and "a b " both give "a" and "b".
CStringArray SplitInfoWords(const std::string& text) {
  CStringArray words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// "cat /proc/uptime" ("93784.12 180000.50") as days, the day label and
// hh:mm:ss.
std::string FormatUptime(const std::string& line) {
  // Only the first number counts, without its fraction. "93784.12 180000.50" becomes 93784
  // seconds: 1 day and 7384 seconds over, shown as 02:03:04 after the day label. Text that is not
  // a number gives zero.
  std::string seconds = line.substr(0, line.find(' '));
  seconds = seconds.substr(0, seconds.find('.'));
  unsigned long long total = std::strtoull(seconds.c_str(), nullptr, 10);
  unsigned long long days = total / 86400;
  unsigned rest = static_cast<unsigned>(total % 86400);
  return StrFormat("%llu%s %02u:%02u:%02u", days, GetLabelText(GetInterfaceLanguage(), 0, kDaysLabel).c_str(),
                   rest / 3600, rest / 60 % 60, rest % 60);
}

// Used for messages only; the comparison itself is made address by address in MacMatches.
std::string ExpectedMacText(const CConfigurationTerminal& t) {
  std::string expected = t.m_mac1;
  if (!t.m_mac2.empty()) expected += ";" + t.m_mac2;
  if (!t.m_mac3.empty()) expected += ";" + t.m_mac3;
  return expected;
}

// A match with one of the stored addresses is enough, because the command reports eth0 when it
// exists and wlan0 otherwise. Case is ignored, so 00:1A and 00:1a are equal. Unset second and
// third addresses are left out of the comparison.
bool MacMatches(const CConfigurationTerminal& t, const std::string& read) {
  auto same = [&](const std::string& mac) { return strcasecmp(mac.c_str(), read.c_str()) == 0; };
  return same(t.m_mac1) || (!t.m_mac2.empty() && same(t.m_mac2)) || (!t.m_mac3.empty() && same(t.m_mac3));
}

void LogList(CLogger* log, const char* title, const CStringArray& list) {
  if (list.empty() || !LogEnabled(log, LOG_LEVEL_INFO)) return;
  log->Info(title);
  for (const std::string& entry : list) log->Info(StrFormat("  - %s", entry.c_str()).c_str());
}

}  // namespace

bool IsValidSerialNumber(const std::string& text) {
  return !text.empty() && strcasecmp(text.c_str(), "To be filled by O.E.M.") != 0 &&
         strcasecmp(text.c_str(), "OEM_Serial") != 0;
}

// Comparing with `bits` and not with zero demands the whole set: capabilities 1 with bits 3 gives
// 1, which is not 3, so the answer is false.
bool TerminalModelHasFlags(DWORD modelId, DWORD bits) { return (GetModelCapabilities(modelId) & bits) == bits; }

bool IsOSVersionAtLeast(const CConfigurationTerminal& terminal, int major, int minor) {
  // The minor number matters only when the majors are equal: against 5.5, version 6.0 passes and
  // 5.4 does not.
  return terminal.m_osMajor > major || (terminal.m_osMajor == major && terminal.m_osMinor >= minor);
}

bool SetTypeFromUname(CConfigurationTerminal& terminal, const std::string& kernel, std::string* errorText) {
  return terminal.SetTypeFromUname(kernel, errorText) != 0;
}

// Model and version are the ones stored before the answer arrives, so a version learned from this
// answer affects the optional blocks only from the next command on. The head, the octet fragment
// and the tail must stay in this order, because they form one shell statement across their
// borders.
std::string BuildTerminalInfoCommand(const CConfigurationTerminal& terminal, bool scriptTransport) {
  std::string command;
  for (const char* fragment : kCommandHead) command += fragment;
  command += scriptTransport ? kPartialOctetScript : kPartialOctetLibrary;
  for (const char* fragment : kCommandTail) command += fragment;
  if (TerminalModelHasFlags(terminal.m_modelId, 1))
    command += StrFormat("echo %s;getresolution;echo %s;", kBeginResolution, kEndResolution);
  command += StrFormat("echo %s;aplay --list-devices;echo %s;", kBeginAplay, kEndAplay);
  if (IsOSVersionAtLeast(terminal, 5, 5)) {
    command += StrFormat("echo %s;xrandr;echo %s;", kBeginXrandr, kEndXrandr);
    // tr turns the line breaks into spaces, so all names arrive on the single DISPLAYNAMES= line
    // that the parser splits into words. The blank before "connected" in the grep keeps
    // "disconnected" outputs out.
    command += "echo DISPLAYNAMES=`xrandr | grep ' connected' | cut -d ' ' -f 1 | tr '\\n' ' '`;";
  }
  return command;
}

unsigned ParseTerminalInfos(CConfigurationTerminal& t, const CStringArray& answer, std::string* errorText,
                            int* timeZonesAvailable, int* siteExceptionsAvailable) {
  // A value keeps no line end: a file the answer prints (sshinfos, written
  // with CR LF) leaves its carriage return before the line feed.
  CStringArray lines = answer;
  for (std::string& line : lines) line = cstr::TrimRight(line, "\r\n");
  CLogger* log = TerminalOperationsLogger();
  const std::string name = t.GetName();

  // The machine that answered must be this terminal.
  for (const std::string& line : lines) {
    // This pass runs over the whole answer before the first field is filled, so data from another
    // machine does not overwrite this terminal's.
    if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->Debug(StrFormat("%s-infos:'%s'", name.c_str(), line.c_str()).c_str());
    std::string read;
    if (!KeyValue(line, "MACADDR=", read)) continue;
    std::string expected = ExpectedMacText(t);
    if (LogEnabled(log, LOG_LEVEL_DEBUG))
      log->Debug(StrFormat("%s Checking for MAC address : '%s' == '%s'?", name.c_str(), read.c_str(), expected.c_str())
                     .c_str());
    if (!MacMatches(t, read)) {
      if (LogEnabled(log, LOG_LEVEL_ERROR))
        log->Error(StrFormat("%s MAC addresses mismatch: '%s' read while '%s' was expected", name.c_str(), read.c_str(),
                             expected.c_str())
                       .c_str());
      SetErrorText(errorText, StrFormat("MAC addresses mismatch: '%s' read while '%s' was expected", read.c_str(),
                                        expected.c_str()));
      t.m_macMismatch = 1;
      return 0;
    }
  }

  unsigned result = 1;
  // The old values are taken before the kernel release is applied. A terminal stored with its real
  // model may first be set to a generic family id and then back to the real one further down;
  // comparing only start and end keeps that detour from being reported as a change.
  const DWORD oldModel = t.m_modelId;
  const int oldMajor = t.m_osMajor, oldMinor = t.m_osMinor;
  const std::string oldNetmask = t.m_netmask1;
  // The blocks below append to these lists and the two flags are only ever raised, so entries and
  // flags of an earlier answer would otherwise remain.
  t.m_resolutions.clear();
  t.m_audioDevices.clear();
  t.m_displayNames.clear();
  t.m_hdmiAudio = 0;
  t.m_intelGraphics = 0;

  // The first three lines have no key and are known by position: kernel release, host name,
  // uptime. The command must print them first and in this order. A shorter answer leaves the later
  // fields as they were.
  if (!lines.empty()) {
    t.m_kernel = lines[0];
    // An unrecognised release does not stop the parse: the remaining fields are still filled, and
    // the 0 is returned after the loop.
    if (!SetTypeFromUname(t, t.m_kernel, errorText)) result = 0;
  }
  if (lines.size() > 1) t.m_hostName = lines[1];
  if (lines.size() > 2) t.m_uptime = FormatUptime(lines[2]);

  // MODEL and ZAZOD are only noted here, since they are needed together and only when the kernel
  // release gave a generic family.
  std::string modelWord, versionWord;
  CStringArray xrandr;
  // The list that currently receives lines, or null outside a block. The xrandr lines go to a
  // local list because they are parsed into displays only at the end.
  CStringArray* block = nullptr;
  const char* blockEnd = nullptr;
  for (size_t i = 3; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string value;
    // Inside a block keys have no meaning: each line is stored as it is, even one that contains
    // "MODEL=", until the matching end marker. The marker lines themselves are not stored. If the
    // end marker never comes, the block takes the rest of the answer.
    if (block) {
      if (line.find(blockEnd) != std::string::npos)
        block = nullptr;
      else
        block->push_back(line);
      continue;
    }
    if (line.find(kBeginResolution) != std::string::npos) {
      block = &t.m_resolutions, blockEnd = kEndResolution;
    } else if (line.find(kBeginAplay) != std::string::npos) {
      block = &t.m_audioDevices, blockEnd = kEndAplay;
    } else if (line.find(kBeginXrandr) != std::string::npos) {
      block = &xrandr, blockEnd = kEndXrandr;
    } else if (line.find(kEndResolution) != std::string::npos || line.find(kEndAplay) != std::string::npos ||
               line.find(kEndXrandr) != std::string::npos) {
      // a stray end marker is not a value
    } else if (KeyValue(line, "DISPLAYNAMES=", value)) {
      if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->Debug(StrFormat("DISPLAYNAMES:'%s'", value.c_str()).c_str());
      for (std::string& word : SplitInfoWords(value)) t.m_displayNames.push_back(std::move(word));
    } else if (KeyValue(line, "NETMASK=", value)) {
      // The interface name is echoed as INT_METMASK=, which does not contain "NETMASK=", so it is
      // not taken for the mask. Correcting that spelling in the command would send the name
      // through this branch.
      t.m_netmask1 = value;
    } else if (KeyValue(line, "SSHINFOS=", value)) {
      t.m_sshInfos = value;
    } else if (KeyValue(line, "WIFISUPPORT=", value)) {
      // The value is whatever grep found for wlan, so any text at all means that a wireless
      // interface exists.
      t.m_wifiSupport = value.empty() ? 0 : 1;
    } else if (KeyValue(line, "PRGRUNNING=", value)) {
      if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->Debug(StrFormat("Running programs: %s", value.c_str()).c_str());
      // Process names become the names shown to the user: "firefox-bin wfica" gives "Running
      // programs: Firefox-bin CitrixClient". Names without a rule, such as xfreerdp, stay as
      // printed.
      ReplaceAll(value, "chrome", "Chrome");
      ReplaceAll(value, "firefox", "Firefox");
      ReplaceAll(value, "rdesktop", "RDPClient");
      ReplaceAll(value, "wfica", "CitrixClient");
      ReplaceAll(value, "vmware-view", "VMwareClient");
      t.m_runningPrograms = StrFormat("Running programs: %s", value.empty() ? "None" : value.c_str());
    } else if (KeyValue(line, "CONFIG_FILES_PERMS=", value)) {
      // Cleared here and not with the other lists above, so an answer without this line keeps the
      // permissions read earlier.
      t.m_filePermissions.clear();
      t.m_configurationPermission.clear();
      if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->Debug(StrFormat("Config files: %s", value.c_str()).c_str());
      for (std::string& word : SplitInfoWords(value)) {
        // A word has the form path;mode;owner;group, for example
        // "/config/configuration;-rw-r--r--;root;root". The semicolon in the prefix limits the
        // match to that one file; "/config/configuration.bak;..." does not match. The copy is made
        // before the word may be moved into the list below.
        if (word.rfind("/config/configuration;", 0) == 0) t.m_configurationPermission = word;
        // Any path containing "configuration" stays out of the general list, not just the main
        // file, which has its own field.
        if (word != "." && word.find("configuration") == std::string::npos)
          t.m_filePermissions.push_back(std::move(word));
      }
    } else if (KeyValue(line, "MODEL=", value)) {
      modelWord = value;
    } else if (KeyValue(line, "ZAZOD=", value)) {
      versionWord = value;
    } else if (KeyValue(line, "PKGDIR_PERCENT_USED=", value)) {
      t.m_packageSpacePercent = value;
    } else if (KeyValue(line, "PKGDIR_DISK_USED=", value)) {
      t.m_packageSpaceUsed = value;
    } else if (KeyValue(line, "CONFIGDIR_PERCENT_USED=", value)) {
      t.m_configSpacePercent = value;
    } else if (KeyValue(line, "CONFIGDIR_DISK_USED=", value)) {
      t.m_configSpaceUsed = value;
    } else if (KeyValue(line, "SERIAL_NUMBER=", value)) {
      // A placeholder empties the field, so a serial number stored earlier does not survive it.
      t.m_serialNumber = IsValidSerialNumber(value) ? value : std::string();
    } else if (KeyValue(line, "ISTIMEZONE=", value)) {
      // The shell prints this key only when the file exists, so its presence is the answer and the
      // value is not looked at. Nothing sets the flag back to 0; the caller has to start it there.
      if (timeZonesAvailable) *timeZonesAvailable = 1;
    } else if (KeyValue(line, "ISEXCEPTIONSITES=", value)) {
      if (siteExceptionsAvailable) *siteExceptionsAvailable = 1;
    } else if (KeyValue(line, "ISINTELCARD=", value)) {
      t.m_intelGraphics = 1;
    }
  }

  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->Info(
        StrFormat("'%s' kernel infos:%s, terminal type:%s", name.c_str(), t.m_kernel.c_str(), t.GetModelName().c_str())
            .c_str());

  // The generic OS families name the real model in the environment.
  t.m_newGeneration = 0;
  // For a generic family the environment replaces model, major and minor together. For any other
  // model the values from the kernel release stand and the two words serve only the log.
  if (IsGenericFamily(t.m_modelId)) {
    t.m_newGeneration = 1;
    // Both words are required; zero stands for a missing word as well as for a name the lookup
    // does not know, and the message below tells the two apart.
    int modelId = modelWord.empty() || versionWord.empty() ? 0 : ModelIdFromUnameName(modelWord);
    if (modelId != 0) {
      // The zeros remain for parts that are not there: "6" gives 6.0, while "6.2.1" gives 6.2 and
      // the rest is ignored.
      unsigned major = 0, minor = 0;
      std::sscanf(versionWord.c_str(), "%u.%u", &major, &minor);
      t.m_modelId = static_cast<DWORD>(modelId);
      t.m_osMajor = static_cast<int>(major);
      t.m_osMinor = static_cast<int>(minor);
    } else {
      std::string text =
          !modelWord.empty() && !versionWord.empty()
              ? StrFormat("unable to determine terminal type (unknown terminal type '%s')", modelWord.c_str())
              : std::string("unable to determine terminal type (ZAZOD or MODEL env. var. not provided)");
      if (LogEnabled(log, LOG_LEVEL_ERROR)) log->Error(StrFormat("%s %s", name.c_str(), text.c_str()).c_str());
      SetErrorText(errorText, text);
      // Leaves before the comparison with the old values, so an unidentified terminal raises no
      // change bit and its displays are not touched.
      return 0;
    }
  }
  // The exit for a kernel release that was not recognised, even if MODEL has since named a known
  // model. The fields read above stay written, but no change is reported.
  if (result != 1) return result;

  if (LogEnabled(log, LOG_LEVEL_INFO)) {
    const char* n = name.c_str();
    log->Info(StrFormat("'%s' hostname:%s", n, t.m_hostName.c_str()).c_str());
    log->Info(StrFormat("'%s' termtype:%s-v%d.%d (qelos-model:%s/zazod-version:%s)", n, t.GetModelName().c_str(),
                        t.m_osMajor, t.m_osMinor, modelWord.c_str(), versionWord.c_str())
                  .c_str());
    log->Info(StrFormat("'%s' serialnumber:%s", n, t.m_serialNumber.c_str()).c_str());
    log->Info(StrFormat("'%s' uptime:%s", n, t.m_uptime.c_str()).c_str());
    log->Info(StrFormat("'%s' netmask(infos):%s", n, t.m_netmask1.c_str()).c_str());
    log->Info(StrFormat("'%s' sshinfos:%s", n, t.m_sshInfos.c_str()).c_str());
    log->Info(StrFormat("'%s' wifisupport:%d", n, t.m_wifiSupport).c_str());
    log->Info(
        StrFormat("'%s' /pkg dir :%s (%s)", n, t.m_packageSpaceUsed.c_str(), t.m_packageSpacePercent.c_str()).c_str());
    log->Info(
        StrFormat("'%s' /config dir :%s (%s)", n, t.m_configSpaceUsed.c_str(), t.m_configSpacePercent.c_str()).c_str());
    log->Info(StrFormat("'%s' otherinfos:%s", n, t.m_runningPrograms.c_str()).c_str());
  }

  // The status bit is set whatever the log level; only the warning depends on it. The bit is never
  // cleared here, so several changes in one answer simply set it again.
  auto changed = [&](const std::string& text) {
    if (LogEnabled(log, LOG_LEVEL_WARN)) log->Warn(text.c_str());
    t.SetStatusBit(kSysChangedBit, 1);
  };
  if (t.m_netmask1 != oldNetmask)
    changed(
        StrFormat("'%s' netmask has changed '%s' --> '%s'", name.c_str(), oldNetmask.c_str(), t.m_netmask1.c_str()));
  if (t.m_modelId != oldModel)
    changed(StrFormat("'%s' termType has changed '%s' --> '%s'", name.c_str(), GetTerminalModelName(oldModel).c_str(),
                      t.GetModelName().c_str()));
  if (t.m_osMajor != oldMajor || t.m_osMinor != oldMinor)
    changed(StrFormat("'%s' termVersion has changed '%d.%d' --> '%d.%d'", name.c_str(), oldMajor, oldMinor, t.m_osMajor,
                      t.m_osMinor));

  LogList(log, "Resolutions list:", t.m_resolutions);
  LogList(log, "APlay list:", t.m_audioDevices);
  // Looks for a bracketed device name such as "[HDMI 0]"; the blank after HDMI is part of the
  // match. The flag was reset above, so it falls back to 0 when the device is gone.
  for (const std::string& device : t.m_audioDevices)
    if (device.find("[HDMI ") != std::string::npos) t.m_hdmiAudio = 1;

  // Without xrandr lines, as for systems before 5.5 where the command omits the block, the
  // displays already stored are kept. Otherwise they are replaced as a whole, and the parser gets
  // one extra disconnected output after the real lines.
  if (!xrandr.empty()) {
    xrandr.push_back("FALSE-DISPLAY disconnected");
    LogList(log, "XRandr list:", xrandr);
    t.m_displays.clear();
    t.m_displays.ParseXrandr(xrandr);
  }
  return 1;
}

unsigned LoadTerminalInfos(COperationContext& context, CConfigurationTerminal& t, std::string* errorText,
                           int* timeZonesAvailable, int* siteExceptionsAvailable) {
  CLogger* log = TerminalOperationsLogger();
  const std::string name = t.GetName();
  if (LogEnabled(log, LOG_LEVEL_DEBUG))
    log->Debug(
        StrFormat("Loading terminal infos for '%s' [v%d.%d]...", name.c_str(), t.m_osMajor, t.m_osMinor).c_str());
  // Nothing is asked of a virtual terminal: the wireless flag comes from its own setting, and the
  // lists and flags cleared further down keep their values.
  if (!t.m_virtualFolder.empty()) {
    t.m_newGeneration = t.m_osMajor >= 5 ? 1 : 0;
    t.m_wifiSupport = t.m_virtualWiFi;
    if (LogEnabled(log, LOG_LEVEL_DEBUG))
      log->Debug(StrFormat("End of loading terminal[virtual] infos for '%s'.", name.c_str()).c_str());
    return 1;
  }
  // A steady clock, so that setting the system time during the wait cannot distort the logged
  // duration.
  auto start = std::chrono::steady_clock::now();
  // The generated scripts hand the command to the tools unchanged.
  std::string command = BuildTerminalInfoCommand(t, false);
  // What the answer fills afresh is emptied whatever the outcome.
  t.m_resolutions.clear();
  // ParseTerminalInfos clears the same fields, but it is not reached when the command fails, and
  // it returns before its clearing on a MAC mismatch. Without this, old lists would outlive both
  // cases.
  t.m_audioDevices.clear();
  t.m_displayNames.clear();
  t.m_hdmiAudio = 0;
  t.m_intelGraphics = 0;
  CStringArray lines;
  unsigned result;
  // The transport's own reason (authentication, refused connection) stays
  // as the terminal's error detail, for the log line and the window.
  if (!WithTerminalErrorDetail(t, errorText, [&](std::string& error, std::string& detail) {
        return ExecuteTerminalCommand(context, t, error, detail, command.c_str(), &lines);
      })) {
    result = 0;
  } else {
    result = ParseTerminalInfos(t, lines, errorText, timeZonesAvailable, siteExceptionsAvailable);
    // A mismatch was already logged as an error by the parser and skips the closing line; other
    // failures go on to it and return their 0 below.
    if (result == 0 && t.m_macMismatch) return 0;
  }
  if (LogEnabled(log, LOG_LEVEL_DEBUG)) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    log->Debug(
        StrFormat("End of loading terminal infos for '%s' (%u ms).", name.c_str(), static_cast<unsigned>(ms)).c_str());
  }
  return result;
}

int ReadTimeZonesFile(CTimeZonesArray& list, const std::string& localPath, std::string* errorText) {
  // Emptied before the file is opened, so a file that cannot be opened leaves an empty list and
  // not the previous one.
  list.zones.clear();
  list.count = 0;
  std::ifstream in(localPath, std::ios::binary);
  if (!in) {
    SetErrorText(errorText, StrFormat("Unable to open timezones file '%s' (%s).", localPath.c_str(),
                                      FormatErrorText(Win32ErrorFromErrno(errno))));
    return 0;
  }
  bool inRegion = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The console's line reader takes at most 1,023 characters a line.
    for (size_t at = 0; at < line.size() || at == 0; at += 1023) {
      // A line of 2000 characters is handled as pieces of 1023 and 977, each judged as if it were
      // a line of its own. The loop condition lets an empty line in once, and the size test below
      // ends it.
      std::string piece = line.substr(at, 1023);
      // Ends the pieces of this line only; reading goes on with the next line. A one-character
      // remainder, as from a line of 1024, is dropped here.
      if (piece.size() < 2) break;
      if (piece.rfind("--", 0) == 0) {
        inRegion = true;  // region names are not kept
      } else if (inRegion) {
        list.zones.push_back(piece);
        // Kept equal to the number of zones; both start from zero above and grow together.
        ++list.count;
      }
    }
  }
  return 1;
}

int LoadTimeZones(COperationContext& context, CConfigurationTerminal& t, std::string* errorText, int localCopy) {
  CLogger* log = TerminalOperationsLogger();
  const std::string label = t.GetDisplayLabel();
  if (LogEnabled(log, LOG_LEVEL_DEBUG)) log->Debug(StrFormat("%s loading timezones file...", label.c_str()).c_str());
  const char* remotePath = "/tmp/timezone.txt";
  std::string localPath;
  if (localCopy) {
    localPath = t.GetLocalConfigDir() + "/timezone.txt";
  } else {
    std::string error, detail;
    // localPath goes in empty and is read from afterwards, so the fetch has to supply the place
    // where it put the file.
    if (!GetTerminalFile(context, t, error, detail, remotePath, localPath, 1)) {
      if (LogEnabled(log, LOG_LEVEL_DEBUG))
        log->Debug(
            StrFormat("Error on '%s' while getting timezones file '%s' (%s)", label.c_str(), remotePath, error.c_str())
                .c_str());
      // A terminal without the file is no failure for the caller: the reason goes to the debug log
      // only and errorText is not written.
      return 1;
    }
  }
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->Info(StrFormat("%s loading timezones file '%s'...", label.c_str(), localPath.c_str()).c_str());
  // The result is not passed on. If the file cannot be opened, the list is empty and errorText is
  // set while 1 is still returned, so a caller that needs to know must look at those.
  ReadTimeZonesFile(t.m_timeZones, localPath, errorText);
  if (LogEnabled(log, LOG_LEVEL_INFO))
    log->Info(StrFormat("%s %u regions loaded, %u timezones loaded.", label.c_str(),
                        static_cast<unsigned>(t.m_timeZones.zones.size()), t.m_timeZones.count)
                  .c_str());
  return 1;
}
