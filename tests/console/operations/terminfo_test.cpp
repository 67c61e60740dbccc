// The terminal information answer parsed into the terminal object: answers
// of an older (TCL configuration) and a newer (JSON configuration) terminal,
// the MAC check, short answers and stray lines; the command's optional parts.
#include "console/operations/terminfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/model/configobjects.h"
#include "operations_test_util.h"
#include "terminal_peer_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using ops_test::MakeLinuxTerminal;

// A terminal of the older generation (lrp4011, OS 4) as it answers.
const CStringArray kTclAnswer = {
    "3.10.0-lrp4011.4-i686",
    "desk-4011",
    "93784.51 170000.10",
    "_QELOSGE55=",
    "NW_COMMAND=ZAZOD lt 6.0, old network commands will be used",
    "INT_METMASK=eth0",
    "NETMASK=255.255.0.0",
    "MACADDR=00:11:22:33:44:55",
    "SSHINFOS=Port 22",
    "WIFISUPPORT=",
    "MODEL=",
    "ZAZOD=",
    "PKGDIR_DISK_USED=1.2G",
    "PKGDIR_PERCENT_USED=40%",
    "CONFIGDIR_DISK_USED=16M",
    "CONFIGDIR_PERCENT_USED=3%",
    "CONFIG_FILES_PERMS=/config;drwxr-xr-x;root;root /config/configuration;-rw-------;root;root . "
    "/config/sshinfos;-rw-r--r--;root;root",
    "ISTIMEZONE=1",
    "PRGRUNNING=firefox-bin wfica",
    "_______BEGIN_RESOLUTION_______",
    "1024x768",
    "1280x1024",
    "_______END_RESOLUTION_______",
    "_______BEGIN_APLAY_______",
    "card 0: Intel [HDA Intel], device 0: ALC262 Analog [ALC262 Analog]",
    "_______END_APLAY_______",
};

// A terminal of the generic family (zazod6) naming lrp6001 and OS 6.1.
const CStringArray kJsonAnswer = {
    "5.10.0-zazod6.1-amd64",
    "desk-6001",
    "59.90 100.00",
    "_QELOSVER=61",
    "INFO=_QELOSVER ge 55",
    "_QELOSGE55=1",
    "INT_METMASK=eth0",
    "NETMASK=255.255.255.0",
    "MACADDR=00:11:22:33:44:55",
    "SSHINFOS=",
    "WIFISUPPORT=3: wlan0: <BROADCAST,MULTICAST> mtu 1500",
    "MODEL=LRP6001",
    "ZAZOD=6.1",
    "SERIAL_NUMBER=To be filled by O.E.M.",
    "CONFIG_FILES_PERMS=",
    "ISEXCEPTIONSITES=1",
    "ISINTELCARD=1",
    "PRGRUNNING=chrome vmware-view",
    "_______BEGIN_APLAY_______",
    "card 0: PCH [HDA Intel PCH], device 3: HDMI 0 [HDMI 0]",
    "_______END_APLAY_______",
    "_______BEGIN_XRANDR_______",
    "Screen 0: minimum 8 x 8, current 1920 x 1080, maximum 32767 x 32767",
    "HDMI-1 connected primary 1920x1080+0+0 (normal left inverted right x axis y axis) 527mm x 296mm",
    "   1920x1080     60.00*+  50.00",
    "   1280x1024     60.02",
    "DP-1 disconnected (normal left inverted right x axis y axis)",
    "_______END_XRANDR_______",
    "DISPLAYNAMES=HDMI-1 ",
};

// Gathers what one parse hands back beside the changed terminal: the result, 1 when the answer is
// accepted and 0 when it is refused, the error text, and the two flags the parser returns through
// pointers.
struct Parsed {
  unsigned result = 0;
  std::string error;
  int timeZones = 0, siteExceptions = 0;
};

// Each call begins with a fresh Parsed, so an empty error or a zero flag seen by a test was not
// left over from an earlier parse. The terminal is changed in place, which lets a test seed old
// values and see which of them survive.
Parsed Parse(CConfigurationTerminal& terminal, const CStringArray& lines) {
  Parsed p;
  p.result = ParseTerminalInfos(terminal, lines, &p.error, &p.timeZones, &p.siteExceptions);
  return p;
}

TEST(TermInfoParse, OlderTerminalAnswer) {
  // The terminal starts as OS 3.0 while the kernel release in the answer names lrp4011.4, so model
  // and version must both move. The netmask is seeded with the value the answer carries, so it
  // adds no change of its own.
  auto t = MakeLinuxTerminal("127.0.0.1", 22, 3, 0);
  t->m_netmask1 = "255.255.0.0";
  Parsed p = Parse(*t, kTclAnswer);
  ASSERT_EQ(p.result, 1u) << p.error;
  EXPECT_EQ(t->m_modelId, 4011u);
  EXPECT_EQ(t->m_osMajor, 4);
  EXPECT_EQ(t->m_osMinor, 0);
  EXPECT_EQ(t->m_newGeneration, 0);
  EXPECT_EQ(t->m_kernel, "3.10.0-lrp4011.4-i686");
  EXPECT_EQ(t->m_hostName, "desk-4011");
  // The first uptime figure is 93784.51 seconds: one day of 86400 leaves 7384, which is 2 hours, 3
  // minutes and 4 seconds. The tests check the leading day digit and the last eight characters,
  // leaving the wording between them free.
  EXPECT_EQ(t->m_uptime.substr(0, 1), "1");
  EXPECT_EQ(t->m_uptime.substr(t->m_uptime.size() - 8), "02:03:04");
  EXPECT_EQ(t->m_netmask1, "255.255.0.0");
  EXPECT_EQ(t->m_sshInfos, "Port 22");
  // WIFISUPPORT is present in this answer but has no value, and that reads as no wireless support.
  EXPECT_EQ(t->m_wifiSupport, 0);
  EXPECT_EQ(t->m_packageSpaceUsed, "1.2G");
  EXPECT_EQ(t->m_packageSpacePercent, "40%");
  EXPECT_EQ(t->m_configSpaceUsed, "16M");
  EXPECT_EQ(t->m_configSpacePercent, "3%");
  // Of the four blank-separated pieces in CONFIG_FILES_PERMS two remain: the entry for
  // /config/configuration, which has its usual -rw------- root rights here, and the lone dot are
  // both left out of the list.
  EXPECT_EQ(t->m_filePermissions,
            (CStringArray{"/config;drwxr-xr-x;root;root", "/config/sshinfos;-rw-r--r--;root;root"}));
  // Known programs get a display name, so wfica turns into CitrixClient, while firefox-bin just
  // gets a capital first letter.
  EXPECT_EQ(t->m_runningPrograms, "Running programs: Firefox-bin CitrixClient");
  EXPECT_EQ(t->m_resolutions, (CStringArray{"1024x768", "1280x1024"}));
  EXPECT_EQ(t->m_audioDevices.size(), 1u);
  // The single audio line names an analog device, so it counts as a device without setting the
  // HDMI flag. GenericFamilyAnswer has the opposite case.
  EXPECT_EQ(t->m_hdmiAudio, 0);
  EXPECT_EQ(t->m_intelGraphics, 0);
  EXPECT_TRUE(t->m_displays.empty());
  // ISTIMEZONE=1 comes back through the out parameter, and the missing ISEXCEPTIONSITES line
  // leaves the other flag at 0.
  EXPECT_EQ(p.timeZones, 1);
  EXPECT_EQ(p.siteExceptions, 0);
  // Model and version changed; the netmask did not.
  EXPECT_TRUE(t->HasStatusBit(STATUS_BIT_SYS_CHANGED));
  EXPECT_EQ(t->m_macMismatch, 0);
}

TEST(TermInfoParse, GenericFamilyAnswer) {
  // Model, version and netmask are seeded with what the answer will say, so the changed bit must
  // stay clear. The serial number and the resolution are seeded with values that the parse has to
  // remove.
  auto t = MakeLinuxTerminal("127.0.0.1", 22, 6, 1);
  t->m_modelId = 6001;
  t->m_serialNumber = "SN1";
  t->m_resolutions = {"stale"};
  t->m_netmask1 = "255.255.255.0";
  Parsed p = Parse(*t, kJsonAnswer);
  ASSERT_EQ(p.result, 1u) << p.error;
  // A zazod kernel release names no model, so the number comes from MODEL and the version from
  // ZAZOD. MODEL is written in capitals here, so its case must not matter.
  EXPECT_EQ(t->m_modelId, 6001u);
  EXPECT_EQ(t->m_osMajor, 6);
  EXPECT_EQ(t->m_osMinor, 1);
  EXPECT_EQ(t->m_newGeneration, 1);
  EXPECT_FALSE(t->HasStatusBit(STATUS_BIT_SYS_CHANGED));
  // 59.90 seconds is cut down to 59 and not rounded up to a full minute.
  EXPECT_EQ(t->m_uptime.substr(t->m_uptime.size() - 8), "00:00:59");
  EXPECT_EQ(t->m_uptime.substr(0, 1), "0");
  // The answer carries a maker's placeholder instead of a serial number. It empties the stored
  // SN1, unlike an answer with no SERIAL_NUMBER line at all, which keeps the old value.
  EXPECT_EQ(t->m_serialNumber, "");
  EXPECT_EQ(t->m_wifiSupport, 1);
  EXPECT_EQ(t->m_sshInfos, "");
  EXPECT_TRUE(t->m_filePermissions.empty());
  EXPECT_EQ(t->m_runningPrograms, "Running programs: Chrome VMwareClient");
  // The old list is dropped although this answer has no resolution block, so resolutions of an
  // earlier read do not linger.
  EXPECT_TRUE(t->m_resolutions.empty());
  EXPECT_EQ(t->m_hdmiAudio, 1);
  EXPECT_EQ(t->m_intelGraphics, 1);
  // The trailing blank in the DISPLAYNAMES value must not produce a second, empty name.
  EXPECT_EQ(t->m_displayNames, (CStringArray{"HDMI-1"}));
  // DP-1 is reported as disconnected and gets no display entry. The assertion also protects the
  // indexed reads that follow.
  ASSERT_EQ(t->m_displays.size(), 1u);
  EXPECT_EQ(t->m_displays[0].name, "HDMI-1");
  // The starred rate marks the mode in use, and 60.00 is given without its decimals.
  EXPECT_EQ(t->m_displays[0].GetCurrentFrequency(), "60");
  EXPECT_EQ(p.timeZones, 0);
  EXPECT_EQ(p.siteExceptions, 1);
}

// The address read from the terminal must equal one of its configured addresses, whatever the
// letter case. MakeLinuxTerminal supplies the first one, 00:11:22:33:44:55, and the table varies
// the second and third. An empty address is refused even though the unused slots are empty too.
TEST(TermInfoParse, MacCheck) {
  struct Case {
    const char* read;
    const char* mac2;
    const char* mac3;
    bool accepted;
  } cases[] = {
      {"00:11:22:33:44:55", "", "", true},
      {"AA:BB:CC:DD:EE:FF", "", "aa:bb:cc:dd:ee:ff", true},  // MAC 3, other case
      {"AA:BB:CC:DD:EE:FF", "", "", false},
      {"", "", "", false},
      {"66:77:88:99:AA:BB", "66:77:88:99:aa:bb", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    auto t = MakeLinuxTerminal();
    t->m_mac2 = c.mac2;
    t->m_mac3 = c.mac3;
    t->m_hostName = "before";
    CStringArray lines = kTclAnswer;
    // Element 7 of kTclAnswer is its MACADDR line, so a line added above it there means changing
    // this index as well.
    lines[7] = std::string("MACADDR=") + c.read;
    Parsed p = Parse(*t, lines);
    EXPECT_EQ(p.result, c.accepted ? 1u : 0u);
    EXPECT_EQ(t->m_macMismatch, c.accepted ? 0 : 1);
    if (c.accepted) continue;
    // The third address joins the expected text after a semicolon when it is set. Both refused
    // cases leave it empty, so here the message names the first address alone.
    std::string expected = std::string("00:11:22:33:44:55") + (*c.mac3 ? std::string(";") + c.mac3 : "");
    EXPECT_EQ(p.error,
              "MAC addresses mismatch: '" + std::string(c.read) + "' read while '" + expected + "' was expected");
    // The check comes before any value is stored: host name, model and time zone flag are all as
    // they were before the call.
    EXPECT_EQ(t->m_hostName, "before");  // nothing parsed
    EXPECT_EQ(t->m_modelId, 0u);
    EXPECT_EQ(p.timeZones, 0);
  }
}

// A short answer is no error as long as the terminal type can be told from it, and an empty one is
// accepted as well. The type comes from the kernel release, or from MODEL and ZAZOD for the
// generic family, and each way of failing has its own text.
TEST(TermInfoParse, ShortAndOddAnswers) {
  struct Case {
    const char* title;
    CStringArray lines;
    unsigned result;
    const char* error;
  } cases[] = {
      {"three lines", {"4.19.0-lrp5001.4-amd64", "desk", "12.5 3.0"}, 1, ""},
      {"empty answer", {}, 1, ""},
      {"bad uname", {"6.1.0", "desk", "12 3"}, 0, "unable to determine terminal type (bad uname format)"},
      {"unknown model",
       {"6.1.0-cloud-amd64", "desk", "12 3"},
       0,
       "unable to determine terminal type (unknown terminal type 'cloud')"},
      {"generic without MODEL",
       {"5.10.0-zazod6.1-amd64", "desk", "12 3", "ZAZOD=6.1"},
       0,
       "unable to determine terminal type (ZAZOD or MODEL env. var. not provided)"},
      {"generic with an unknown MODEL",
       {"5.10.0-zazod6.1-amd64", "desk", "12 3", "MODEL=nosuch", "ZAZOD=6"},
       0,
       "unable to determine terminal type (unknown terminal type 'nosuch')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto t = MakeLinuxTerminal("127.0.0.1", 22, 5, 1);
    t->m_modelId = 5001;
    t->m_netmask1 = "255.255.255.0";
    // These seeds have no matching line in any of the answers. They must survive accepted and
    // refused parses alike, since a missing key means unknown and not empty.
    t->m_sshInfos = "kept";
    t->m_serialNumber = "SN1";
    Parsed p = Parse(*t, c.lines);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.error, c.error);
    EXPECT_EQ(t->m_sshInfos, "kept");
    EXPECT_EQ(t->m_serialNumber, "SN1");
    EXPECT_EQ(t->m_netmask1, "255.255.255.0");
    // The host name is stored before the terminal type is worked out, so even a refused answer
    // leaves its second line in the terminal.
    if (!c.lines.empty()) {
      EXPECT_EQ(t->m_hostName, "desk");
    }
  }
}

TEST(TermInfoParse, GenericVersionWithoutMinorAndStrayLines) {
  auto t = MakeLinuxTerminal("127.0.0.1", 22, 6, 2);
  // The odd parts are a bad uptime, a line without an equals sign, an END marker with no BEGIN,
  // and a lone equals sign. None of them may stop the parse or disturb the values around it.
  Parsed p = Parse(*t, {"5.10.0-zazod6.1-amd64", "desk", "not-a-number", "garbage line", "INT_METMASK=eth1",
                        "_______END_APLAY_______", "MODEL=lrp6002", "ZAZOD=6", "=", "NETMASK=255.0.0.0",
                        "_______BEGIN_APLAY_______", "MODEL=inside a block", "_______END_APLAY_______"});
  ASSERT_EQ(p.result, 1u) << p.error;
  EXPECT_EQ(t->m_modelId, 6002u);
  EXPECT_EQ(t->m_osMajor, 6);
  // ZAZOD=6 has no minor part, which gives 0. It also wins over the 6.1 in the kernel release, and
  // moves the terminal away from its starting 6.2.
  EXPECT_EQ(t->m_osMinor, 0);
  EXPECT_EQ(t->m_netmask1, "255.0.0.0");
  EXPECT_EQ(t->m_uptime.substr(t->m_uptime.size() - 8), "00:00:00");
  // Between BEGIN and END a line is block content even when it looks like a key and value, so this
  // MODEL line becomes an audio device and model 6002 stands.
  EXPECT_EQ(t->m_audioDevices, (CStringArray{"MODEL=inside a block"}));
  EXPECT_TRUE(t->HasStatusBit(STATUS_BIT_SYS_CHANGED));
}

// Every value is read without its line end: the sshinfos file, which the
// console writes with CR LF, prints its carriage return into the answer,
// and an answer with CR LF line ends reads as one with LF.
TEST(TermInfoParse, ValuesLoseTheirLineEnds) {
  // Three line-end variants are run on both answers. Each variant is compared with a parse of the
  // same lines without line ends, so expected values need not be written out again.
  for (const CStringArray* answer : {&kTclAnswer, &kJsonAnswer}) {
    struct Case {
      const char* title;
      const char* end;  // appended to every line
      const char* sshInfos;
    } cases[] = {
        {"sshinfos with CR LF", "", "SSHINFOS=shop-42\r"},
        {"CR LF lines", "\r", "SSHINFOS=shop-42"},
        {"stray line ends", "\r\n", "SSHINFOS=shop-42\r\r"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.title) + (answer == &kTclAnswer ? " (older)" : " (generic)"));
      CStringArray plain = *answer, ended;
      for (std::string& line : plain)
        if (line.rfind("SSHINFOS=", 0) == 0) line = "SSHINFOS=shop-42";
      // The sshinfos line takes its own ending first and then the common one. In the third case it
      // ends in three carriage returns and a line feed, so stripping a single character would not
      // be enough.
      for (const std::string& line : plain)
        ended.push_back((line.rfind("SSHINFOS=", 0) == 0 ? std::string(c.sshInfos) : line) + c.end);
      // Both terminals are built alike, so a difference between them can come from the line ends
      // alone.
      auto expected = MakeLinuxTerminal("127.0.0.1", 22, 6, 1);
      auto read = MakeLinuxTerminal("127.0.0.1", 22, 6, 1);
      ASSERT_EQ(Parse(*expected, plain).result, 1u);
      const Parsed p = Parse(*read, ended);
      ASSERT_EQ(p.result, 1u) << p.error;
      EXPECT_EQ(read->m_sshInfos, "shop-42");
      EXPECT_EQ(read->m_kernel, expected->m_kernel);
      EXPECT_EQ(read->m_hostName, expected->m_hostName);
      EXPECT_EQ(read->m_uptime, expected->m_uptime);
      EXPECT_EQ(read->m_netmask1, expected->m_netmask1);
      EXPECT_EQ(read->m_modelId, expected->m_modelId);
      EXPECT_EQ(read->m_osMajor, expected->m_osMajor);
      EXPECT_EQ(read->m_osMinor, expected->m_osMinor);
      EXPECT_EQ(read->m_serialNumber, expected->m_serialNumber);
      EXPECT_EQ(read->m_runningPrograms, expected->m_runningPrograms);
      EXPECT_EQ(read->m_packageSpacePercent, expected->m_packageSpacePercent);
      EXPECT_EQ(read->m_filePermissions, expected->m_filePermissions);
      EXPECT_EQ(read->m_resolutions, expected->m_resolutions);
      EXPECT_EQ(read->m_audioDevices, expected->m_audioDevices);
      EXPECT_EQ(read->m_displayNames, expected->m_displayNames);
    }
  }
}

TEST(TermInfoHelpers, SerialNumbers) {
  EXPECT_FALSE(IsValidSerialNumber(""));
  // The placeholder is refused in lower case here and in mixed case in GenericFamilyAnswer.
  EXPECT_FALSE(IsValidSerialNumber("to be filled by o.e.m."));
  EXPECT_FALSE(IsValidSerialNumber("oem_serial"));
  EXPECT_TRUE(IsValidSerialNumber("CZ1234"));
}

TEST(TermInfoCommand, OptionalParts) {
  auto older = MakeLinuxTerminal("127.0.0.1", 22, 4, 0);
  older->m_modelId = 4011;
  std::string command = BuildTerminalInfoCommand(*older, false);
  // These three commands must come first and in this order, because the parser takes kernel
  // release, host name and uptime by position from the first three lines. Comparing rfind from
  // position 0 with 0 tests for a prefix.
  EXPECT_EQ(command.rfind("uname -r;uname -n;cat /proc/uptime;source /etc/profile;", 0), 0u);
  EXPECT_NE(command.find("echo _______BEGIN_RESOLUTION_______;getresolution;echo _______END_RESOLUTION_______;"),
            std::string::npos);
  EXPECT_EQ(command.find("xrandr"), std::string::npos);
  EXPECT_NE(command.find("partial_octet=$(($CIDR%8));"), std::string::npos);
  // The second argument doubles the percent sign of the shell's modulo, the form that a
  // printf-style format turns back into one.
  EXPECT_NE(BuildTerminalInfoCommand(*older, true).find("partial_octet=$(($CIDR%%8));"), std::string::npos);

  auto newer = MakeLinuxTerminal("127.0.0.1", 22, 5, 5);
  command = BuildTerminalInfoCommand(*newer, false);
  EXPECT_EQ(command.find("getresolution"), std::string::npos);
  const std::string tail =
      "echo _______BEGIN_APLAY_______;aplay --list-devices;echo _______END_APLAY_______;"
      "echo _______BEGIN_XRANDR_______;xrandr;echo _______END_XRANDR_______;"
      "echo DISPLAYNAMES=`xrandr | grep ' connected' | cut -d ' ' -f 1 | tr '\\n' ' '`;";
  // Without this check a shorter command would make the unsigned subtraction below wrap around.
  ASSERT_GE(command.size(), tail.size());
  EXPECT_EQ(command.substr(command.size() - tail.size()), tail);
}

TEST(TermInfoLoad, VirtualTerminalSendsNothing) {
  COperationContext context(&ops_test::SharedTestHost().Host());
  for (int major : {4, 5}) {
    // Versions 4.9 and 5.0 lie on either side of the step to the new generation, which depends on
    // the major number.
    auto t = MakeLinuxTerminal("127.0.0.1", 22, major, major == 4 ? 9 : 0);
    t->m_virtualFolder = "/nonexistent-virtual-terminal";
    t->m_virtualWiFi = 1;
    std::string error;
    int tz = 0, ex = 0;
    EXPECT_EQ(LoadTerminalInfos(context, *t, &error, &tz, &ex), 1u);
    EXPECT_EQ(t->m_newGeneration, major >= 5 ? 1 : 0);
    EXPECT_EQ(t->m_wifiSupport, 1);
    // The kernel release stays empty because no answer was read, while the wireless flag is taken
    // from the virtual terminal's own setting.
    EXPECT_TRUE(t->m_kernel.empty());
  }
}

}  // namespace

namespace {

class TermInfoPeer : public termcmds_test::PeerTerminalTest {};

// The stand-in answers with its own MAC address: refused first, then, with
// that address configured, the answer is parsed.
TEST_F(TermInfoPeer, RefusesAnotherMacThenReadsTheAnswer) {
  std::string error;
  int tz = 0, ex = 0;
  // Values of an earlier read are planted to show that loading clears them even when the answer is
  // then refused.
  terminal_->m_audioDevices = {"stale"};
  terminal_->m_intelGraphics = 1;
  ASSERT_EQ(LoadTerminalInfos(context, *terminal_, &error, &tz, &ex), 0u) << peer_.Log();
  EXPECT_TRUE(terminal_->m_audioDevices.empty());
  EXPECT_EQ(terminal_->m_intelGraphics, 0);
  const std::string prefix = "MAC addresses mismatch: '";
  const std::string suffix = "' read while '" + terminal_->m_mac1 + "' was expected";
  ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
  // The message must be long enough for both parts, or the length computed for the address further
  // down would wrap around.
  ASSERT_GE(error.size(), prefix.size() + suffix.size());
  EXPECT_EQ(error.substr(error.size() - suffix.size()), suffix);
  EXPECT_EQ(terminal_->m_macMismatch, 1);
  EXPECT_TRUE(terminal_->m_kernel.empty());
  EXPECT_TRUE(terminal_->m_displays.empty());

  std::string read = error.substr(prefix.size(), error.size() - prefix.size() - suffix.size());
  terminal_->m_mac1 = read;  // empty when the stand-in has no eth0 or wlan0
  terminal_->m_macMismatch = 0;
  error.clear();
  unsigned result = LoadTerminalInfos(context, *terminal_, &error, &tz, &ex);
  // The stand-in's kernel release names no terminal model.
  if (result == 0) {
    EXPECT_EQ(error.rfind("unable to determine terminal type", 0), 0u) << error;
  }
  EXPECT_EQ(terminal_->m_macMismatch, 0);
  // These values are stored before the model is looked up, so they are present whether or not the
  // second load succeeds.
  EXPECT_FALSE(terminal_->m_kernel.empty());
  EXPECT_FALSE(terminal_->m_hostName.empty());
  EXPECT_FALSE(terminal_->m_uptime.empty());
  EXPECT_EQ(terminal_->m_runningPrograms.rfind("Running programs: ", 0), 0u);
  EXPECT_EQ(terminal_->m_displayNames, (CStringArray{"HDMI-1"}));
  // The displays are rebuilt only once the model is known.
  if (result == 0) {
    EXPECT_TRUE(terminal_->m_displays.empty());
  } else {
    ASSERT_EQ(terminal_->m_displays.size(), 1u);
    EXPECT_EQ(terminal_->m_displays[0].name, "HDMI-1");
  }
}

}  // namespace

namespace {

// Binary mode keeps the CR LF pairs as written on every platform. The temporary stream closes at
// the end of the statement, so the file is complete when the caller reads it.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(TermInfoTimeZones, ReadsZonesAfterTheFirstRegion) {
  ops_test::TempEnvironment env;
  const std::string path = env.Root() + "/timezone.txt";
  // A line starting with two dashes opens a region, with or without closing dashes. The zone
  // before the first region, the lone x and the blank line are dropped, carriage returns are
  // removed, and the last zone counts without a line end.
  WriteFile(path, "Orphan/Zone\n--Europe--\r\nEurope/Paris\r\nx\n\nEurope/Berlin\n--America\nAmerica/New_York");
  CTimeZonesArray list;
  list.zones = {"stale"};
  std::string error;
  ASSERT_EQ(ReadTimeZonesFile(list, path, &error), 1);
  EXPECT_EQ(list.zones, (CStringArray{"Europe/Paris", "Europe/Berlin", "America/New_York"}));
  EXPECT_EQ(list.count, 3u);

  EXPECT_EQ(ReadTimeZonesFile(list, env.Root() + "/missing.txt", &error), 0);
  EXPECT_EQ(error.rfind("Unable to open timezones file '" + env.Root() + "/missing.txt' (", 0), 0u) << error;
  // A file that cannot be opened still empties the list, so the three zones just read are gone.
  EXPECT_TRUE(list.zones.empty());
}

TEST_F(TermInfoPeer, LoadsTimeZonesFromTheTerminal) {
  ASSERT_TRUE(terminal_->CreateTerminalDirs());
  terminal_->m_timeZones.zones = {"kept"};
  terminal_->m_timeZones.count = 1;
  std::string error;
  // No file on the terminal: the list stays.
  EXPECT_EQ(LoadTimeZones(context, *terminal_, &error, 0), 1);
  EXPECT_EQ(terminal_->m_timeZones.zones, (CStringArray{"kept"}));

  // The file is created only now, so the load above found none. That counts as success and keeps
  // the old zones, whereas ReadTimeZonesFile reports a missing file as an error.
  std::filesystem::create_directories(peer_.HostPath("/tmp"));
  WriteFile(peer_.HostPath("/tmp/timezone.txt"), "--Asia--\nAsia/Tokyo\nAsia/Seoul\n");
  EXPECT_EQ(LoadTimeZones(context, *terminal_, &error, 0), 1);
  EXPECT_EQ(terminal_->m_timeZones.zones, (CStringArray{"Asia/Tokyo", "Asia/Seoul"}));
  EXPECT_EQ(terminal_->m_timeZones.count, 2u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
