// The Windows display and adapter snapshot: its XML form, the decisions of a
// resolution change through a scripted system, the texts of the system's
// codes, and this machine's system: without a display, and the adapters of a
// network namespace.
#include "console/model/wintermsettings.h"

#include <gtest/gtest.h>

#include <map>

#include "commonlib/xdoc.h"
#include "platform/writeall.h"
#include "tests/net/netns.h"
#include "tests/support/inchild.h"
#include "tests/support/scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

// A scripted system: devices and modes as given, every change recorded and
// answered with `changeResult`.
class CScriptedDisplaySystem : public IWinDisplaySystem {
 public:
  // Null means that the system is available, so the code under test goes on to the calls below.
  const char* UnavailableText() const override { return nullptr; }
  // FALSE for the first index past the list tells the caller that there are no more devices. The
  // counter goes up before that check, so the closing call is counted too.
  BOOL EnumDisplayDevices(DWORD index, DWORD flags, CDisplayDeviceInfo& device) override {
    EXPECT_EQ(flags, static_cast<DWORD>(EDD_GET_DEVICE_INTERFACE_NAME));
    ++enumerations;
    if (index >= devices.size()) return FALSE;
    device = devices[index];
    return TRUE;
  }
  // Any mode other than ENUM_CURRENT_SETTINGS is answered from the registry table. A test scripts
  // a failing query by leaving the device's name out of the table.
  BOOL EnumDisplaySettings(const std::string& name, DWORD mode, CDisplayMode& out) override {
    auto& table = mode == ENUM_CURRENT_SETTINGS ? current : registry;
    auto found = table.find(name);
    if (found == table.end()) return FALSE;
    out = found->second;
    return TRUE;
  }
  // The change is recorded before the answer is given, so a refused change is in the list as well.
  LONG ChangeDisplaySettings(const CDisplayMode& mode, DWORD flags) override {
    EXPECT_EQ(flags, static_cast<DWORD>(CDS_UPDATEREGISTRY));
    changes.push_back(mode);
    return changeResult;
  }
  // The adapters are handed over even when adaptersResult is an error, so the caller has to go by
  // the code and not by the list.
  DWORD GetAdaptersInfo(std::vector<CAdapterInfoRecord>& out) override {
    out = adapters;
    return adaptersResult;
  }

  // The position in this list is the index that EnumDisplayDevices is asked for.
  std::vector<CDisplayDeviceInfo> devices;
  // The keys are matched exactly, with case.
  std::map<std::string, CDisplayMode> current, registry;
  std::vector<CAdapterInfoRecord> adapters;
  // 0 is success; any other value is a Windows error code.
  DWORD adaptersResult = 0;
  LONG changeResult = DISP_CHANGE_SUCCESSFUL;
  std::vector<CDisplayMode> changes;
  unsigned enumerations = 0;
};

CDisplayMode Mode(const std::string& name, DWORD bits, DWORD width, DWORD height, DWORD hz) {
  CDisplayMode m;
  m.deviceName = name;
  m.bitsPerPel = bits;
  m.pelsWidth = width;
  m.pelsHeight = height;
  m.displayFrequency = hz;
  return m;
}

// The name goes into the device and into its current mode. The mode has 32 bits and 60 Hz, so two
// devices made here differ in name and size alone.
CDisplayDevice Device(const std::string& name, DWORD width, DWORD height) {
  CDisplayDevice d;
  d.m_device.deviceName = name;
  d.m_current = Mode(name, 32, width, height, 60);
  return d;
}

TEST(WinTermSettings, EnumeratesAttachedDevicesAndAdapters) {
  CScriptedDisplaySystem system;
  // DISPLAY2 has both modes but not the attached flag, so the flag is the one thing that can leave
  // it out. DISPLAY3 is attached but lacks a registry mode.
  system.devices = {{"\\\\.\\DISPLAY1", "Intel HD", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, "", ""},
                    {"\\\\.\\DISPLAY2", "Intel HD", 0, "", ""},
                    {"\\\\.\\DISPLAY3", "Other", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, "", ""}};
  system.current["\\\\.\\DISPLAY1"] = Mode("\\\\.\\DISPLAY1", 32, 1920, 1080, 60);
  system.registry["\\\\.\\DISPLAY1"] = Mode("\\\\.\\DISPLAY1", 32, 1920, 1080, 60);
  system.current["\\\\.\\DISPLAY2"] = Mode("\\\\.\\DISPLAY2", 16, 800, 600, 75);
  system.registry["\\\\.\\DISPLAY2"] = Mode("\\\\.\\DISPLAY2", 16, 800, 600, 75);
  system.current["\\\\.\\DISPLAY3"] = Mode("\\\\.\\DISPLAY3", 32, 1280, 1024, 60);  // no registry mode
  CAdapterInfoRecord adapter;
  adapter.comboIndex = 3;
  adapter.adapterName = "{4F3A}";
  adapter.description = "Ethernet <1>";
  // Each byte becomes two upper-case hex digits, joined by dashes, so 0x1a shows as "1A" and the
  // leading zero byte as "00".
  adapter.address = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  adapter.type = 6;
  // Each pair is an address with its mask. The snapshot splits them into two lists whose equal
  // positions belong together.
  adapter.ipAddresses = {{"10.0.0.5", "255.255.255.0"}, {"10.0.1.5", "255.255.0.0"}};
  adapter.gateways = {"10.0.0.1", "10.0.0.2"};
  adapter.dhcpEnabled = 1;
  system.adapters = {adapter};

  CWinTermSettings attached(&system);
  std::string error;
  // The call succeeds although DISPLAY3 was dropped, so a text in error does not mean failure; the
  // return value decides.
  ASSERT_TRUE(attached.GetSettings(FALSE, &error));
  ASSERT_EQ(attached.m_displayDevices.m_items.size(), 1u);  // 2 not attached, 3 without registry mode
  EXPECT_EQ(error, "Unable to enumerate registry display settings for '\\\\.\\DISPLAY3'");
  EXPECT_EQ(attached.m_displayDevices.m_items[0].m_current.pelsWidth, 1920u);
  ASSERT_EQ(attached.m_networkAdapters.m_items.size(), 1u);
  const CNetworkAdapter& a = attached.m_networkAdapters.m_items[0];
  EXPECT_EQ(a.m_hardwareAddress, "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(a.m_hardwareType, "Ethernet");
  EXPECT_EQ(a.m_ipAddresses, (CStringArray{"10.0.0.5", "10.0.1.5"}));
  EXPECT_EQ(a.m_netmasks, (CStringArray{"255.255.255.0", "255.255.0.0"}));
  EXPECT_EQ(a.m_dhcpEnabled, 1);

  CWinTermSettings all(&system);
  // TRUE lets in devices that are not attached. DISPLAY2 joins DISPLAY1, while DISPLAY3 still
  // fails for want of its registry mode, which makes two.
  ASSERT_TRUE(all.EnumerateDisplayDevices(TRUE, &error));
  ASSERT_EQ(all.m_displayDevices.m_items.size(), 2u);
  // The lookup ignores case and returns the position in the snapshot, or -1 if there is no such
  // name. ApplySettings is stricter and compares names with their case.
  EXPECT_EQ(all.m_displayDevices.FindByName("\\\\.\\display2"), 1);
  EXPECT_EQ(all.m_displayDevices.FindByName("\\\\.\\DISPLAY9"), -1);

  // 5 is the Windows code for denied access. Only the start of the message is compared, up to the
  // end of the system's text.
  system.adaptersResult = 5;
  CWinTermSettings failing(&system);
  EXPECT_FALSE(failing.EnumerateNetworkAdapters(&error));
  EXPECT_EQ(error.rfind("GetAdaptersInfo returns Access is denied.", 0), 0u) << error;
}

TEST(WinTermSettings, EnumerationStopsAtTwentyDevices) {
  CScriptedDisplaySystem system;
  // All 25 devices are attached and have both modes, so nothing but the limit can keep one out.
  for (int i = 0; i < 25; ++i) {
    const std::string name = "D" + std::to_string(i);
    system.devices.push_back({name, "", DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, "", ""});
    system.current[name] = system.registry[name] = Mode(name, 32, 1024, 768, 60);
  }
  CWinTermSettings settings(&system);
  // The error pointer may be null.
  ASSERT_TRUE(settings.EnumerateDisplayDevices(FALSE, nullptr));
  EXPECT_EQ(settings.m_displayDevices.m_items.size(), 20u);
  // Exactly 20 calls: the loop ends on the limit itself and does not ask for a twenty-first device
  // first.
  EXPECT_EQ(system.enumerations, 20u);
}

TEST(WinTermSettings, AppliesOnlyTheResolutionThatDiffers) {
  // The expected fields mask marks which sizes differ from the current 1920 x 1080: a height of
  // 1200 sets DM_PELSHEIGHT alone.
  struct Case {
    const char* what;
    DWORD width, height;
    size_t changes;
    DWORD fields;
  } cases[] = {
      {"same size", 1920, 1080, 0, 0},
      {"height only", 1920, 1200, 1, DM_PELSHEIGHT},
      {"width only", 1600, 1080, 1, DM_PELSWIDTH},
      {"both", 1280, 1024, 1, DM_PELSWIDTH | DM_PELSHEIGHT},
  };
  for (const Case& c : cases) {
    CScriptedDisplaySystem system;
    // Both snapshots share one scripted system; ApplySettings is called on the current state and
    // is given the wanted one.
    CWinTermSettings current(&system), wanted(&system);
    current.m_displayDevices.m_items = {Device("D1", 1920, 1080)};
    wanted.m_displayDevices.m_items = {Device("D1", c.width, c.height)};
    // The depth differs in each row, yet "same size" expects no change at all, so the depth does
    // not count as a difference.
    wanted.m_displayDevices.m_items[0].m_current.bitsPerPel = 16;  // never changed
    std::string error;
    EXPECT_TRUE(current.ApplySettings(wanted, &error)) << c.what << ": " << error;
    ASSERT_EQ(system.changes.size(), c.changes) << c.what;
    // With no change recorded there is no changes[0] to look at.
    if (c.changes == 0) continue;
    EXPECT_EQ(system.changes[0].fields, c.fields) << c.what;
    // Width and height are both sent in full, even where just one is marked: "height only" still
    // carries the width 1920.
    EXPECT_EQ(system.changes[0].pelsWidth, c.width) << c.what;
    EXPECT_EQ(system.changes[0].pelsHeight, c.height) << c.what;
    // The depth sent is the 32 of the current snapshot, not the 16 that was asked for.
    EXPECT_EQ(system.changes[0].bitsPerPel, 32u) << c.what;
  }
}

TEST(WinTermSettings, RefusedChangesLeaveTheDisplaysAlone) {
  CScriptedDisplaySystem system;
  CWinTermSettings two(&system), three(&system);
  // The counts are compared before anything is sent, so the first two devices are not changed even
  // though their names match.
  two.m_displayDevices.m_items = {Device("D1", 800, 600), Device("D2", 800, 600)};
  three.m_displayDevices.m_items = {Device("D1", 1024, 768), Device("D2", 1024, 768), Device("D3", 1024, 768)};
  std::string error;
  EXPECT_FALSE(two.ApplySettings(three, &error));
  EXPECT_EQ(error, "Display devices count differs between current and new settings (2 != 3)");
  EXPECT_TRUE(system.changes.empty());

  CWinTermSettings renamed(&system);
  // "d1" differs from "D1" in case alone and is still refused.
  renamed.m_displayDevices.m_items = {Device("d1", 1024, 768), Device("D2", 1024, 768)};
  EXPECT_FALSE(two.ApplySettings(renamed, &error));
  EXPECT_EQ(error, "Device name doesn't match 'D1' != 'd1'");
  EXPECT_TRUE(system.changes.empty());

  // A refused change stops at the first device with the code's text.
  system.changeResult = DISP_CHANGE_RESTART;
  // Both devices have a new size, so both would be due for a change. With the first one refused,
  // the second must not be tried.
  CWinTermSettings bigger(&system);
  bigger.m_displayDevices.m_items = {Device("D1", 1024, 768), Device("D2", 1024, 768)};
  EXPECT_FALSE(two.ApplySettings(bigger, &error));
  EXPECT_EQ(error, "Unable to change display settings: The computer must be restarted for the graphics mode to work.");
  // The one entry is the refused attempt for D1, which the scripted system records before it
  // answers.
  EXPECT_EQ(system.changes.size(), 1u);
}

TEST(WinTermSettings, CodeAndTypeTexts) {
  // The last row shows the fallback: a code without a text of its own is put into the message as a
  // number, so it is not lost.
  const std::pair<LONG, const char*> codes[] = {
      {0, "The settings change was successful."},
      {-6, "The settings change was unsuccessful because the system is DualView capable."},
      {-4, "An invalid set of flags was passed in."},
      {-2, "The graphics mode is not supported."},
      {-5, "An invalid parameter was passed in. This can include an invalid flag or combination of flags."},
      {-1, "The display driver failed the specified graphics mode."},
      {-3, "Unable to write settings to the registry."},
      {1, "The computer must be restarted for the graphics mode to work."},
      {7, "[Unknown ChangeDisplaySettingsReturnCode 7]"},
  };
  for (const auto& [code, text] : codes) EXPECT_EQ(ChangeDisplaySettingsText(code), text);
  // Type 71 has no name in the list and falls back to a text with its number.
  const std::pair<UINT, const char*> types[] = {
      {1, "Other"}, {6, "Ethernet"},  {9, "Token Ring"}, {15, "FDDI"},
      {23, "PPP"},  {24, "Lookback"}, {28, "Slip"},      {71, "Unknown adapter type 71"}};
  for (const auto& [type, text] : types) EXPECT_EQ(HardwareTypeText(type), text);
  // An empty address gives an empty text and a single byte gives no dash, since dashes stand only
  // between bytes.
  EXPECT_EQ(HardwareAddressText({}), "");
  EXPECT_EQ(HardwareAddressText({0xAB}), "AB");
}

TEST(WinTermSettings, XmlWrittenAndReadBack) {
  CScriptedDisplaySystem system;
  CWinTermSettings settings(&system);
  settings.m_displayDevices.m_items = {Device("DISPLAY1", 1920, 1080), Device("D2", 1024, 768)};
  CNetworkAdapter adapter;
  adapter.m_adapterName = "{4F3A}";
  // The quotes and angle brackets have to be escaped in the XML text, which is checked further
  // down.
  adapter.m_description = "Ethernet \"<1>\"";
  adapter.m_comboIndex = 3;
  adapter.m_hardwareType = "Ethernet";
  adapter.m_hardwareAddress = "00-1A-2B-3C-4D-5E";
  adapter.m_ipAddresses = {"10.0.0.5", "10.0.1.5"};
  adapter.m_netmasks = {"255.255.255.0", "255.255.0.0"};
  adapter.m_gateways = {"10.0.0.1", "10.0.0.2"};
  adapter.m_dhcpEnabled = 1;
  settings.m_networkAdapters.m_items = {adapter};

  CXDocDocument doc;
  CXDocNode* root = doc.AppendChild("WinTerm", "");
  // An older DisplayDevices element with one child is already there. If WriteXml added to it there
  // would be three children, and if it wrote beside it there would be two elements; one element
  // with two children is expected.
  root->AppendChild("DisplayDevices", "")->AppendChild("DisplayDevice", "");  // replaced
  ASSERT_TRUE(settings.WriteXml(root));
  ASSERT_EQ(root->GetChilds("DisplayDevices").size(), 1u);
  const CXDocNode* devices = root->GetChild("DisplayDevices");
  ASSERT_EQ(devices->GetChildCount(), 2);
  const CXDocNode* first = devices->GetChildAt(0);
  EXPECT_EQ(*first->GetAttrValue("DeviceName"), "DISPLAY1");
  EXPECT_EQ(*first->GetAttrValue("dmPelsWidth"), "1920");
  EXPECT_EQ(*first->GetAttrValue("dmDisplayFrequency"), "60");
  const CXDocNode* adapterNode = root->GetChild("NetworkAdapters")->GetChild("NetworkAdapter");
  ASSERT_NE(adapterNode, nullptr);
  EXPECT_EQ(adapterNode->GetChilds("IP").size(), 2u);
  EXPECT_EQ(*adapterNode->GetChilds("IP")[1]->GetAttrValue("ipNetmask"), "255.255.0.0");
  // Of the two gateways the first is the one in this attribute.
  EXPECT_EQ(*adapterNode->GetAttrValue("ipGateway"), "10.0.0.1");
  EXPECT_EQ(*adapterNode->GetAttrValue("isDHCP"), "1");
  EXPECT_EQ(*adapterNode->GetAttrValue("comboIndex"), "3");

  // Through the text form and back: the displays come back, adapters not.
  const std::string xml = doc.GetXmlText(XDocDefaultWriteOptions());
  EXPECT_NE(xml.find("&quot;&lt;1&gt;&quot;"), std::string::npos) << xml;
  CXDocDocument reread;
  ASSERT_NE(reread.Load(xml.c_str()), nullptr) << xml;
  CWinTermSettings back(&system);
  std::string error;
  ASSERT_TRUE(back.ReadXml(reread.GetRootElement(), &error)) << error;
  ASSERT_EQ(back.m_displayDevices.m_items.size(), 2u);
  EXPECT_EQ(back.m_displayDevices.m_items[0].m_device.deviceName, "DISPLAY1");
  // The current mode read back must equal the one written, so its numbers have survived the way
  // through text.
  EXPECT_FALSE(back.m_displayDevices.m_items[0].SettingsDiffer(settings.m_displayDevices.m_items[0].m_current));
  // The counter-check: D2 with 1024 x 768 is compared with the mode of DISPLAY1, so SettingsDiffer
  // cannot simply say no each time.
  EXPECT_TRUE(back.m_displayDevices.m_items[1].SettingsDiffer(settings.m_displayDevices.m_items[0].m_current));
  EXPECT_TRUE(back.m_networkAdapters.m_items.empty());
}

TEST(WinTermSettings, XmlReadingEdges) {
  CScriptedDisplaySystem system;
  CWinTermSettings settings(&system);
  std::string error;
  // A null node is refused with a text of its own; the node is not touched.
  EXPECT_FALSE(settings.ReadXml(nullptr, &error));
  EXPECT_EQ(error, "XML node is null");

  CXDocDocument doc;
  // A document without a DisplayDevices element is valid and leaves the error text as it was.
  ASSERT_NE(doc.Load("<WinTerm><NetworkAdapters/></WinTerm>"), nullptr);
  error = "kept";
  EXPECT_TRUE(settings.ReadXml(doc.GetRootElement(), &error));
  EXPECT_EQ(error, "kept");

  // Names cut to 31 characters, other children skipped, and a device missing
  // an attribute ends the reading with what came before it.
  const std::string longName(40, 'n');
  // The first element is written "displaydevice", so element names match without regard to case.
  // D2 lacks dmPelsHeight and dmDisplayFrequency. D3 is complete but stands after D2, so it is not
  // reached.
  const std::string text =
      "<WinTerm><DisplayDevices>"
      "<displaydevice DeviceName=\"" +
      longName + "\" dmDeviceName=\"" + longName +
      "\" dmBitsPerPel=\"32\" dmPelsWidth=\"1280\" dmPelsHeight=\"1024\" dmDisplayFrequency=\"75\"/>"
      "<Other/>"
      "<DisplayDevice DeviceName=\"D2\" dmDeviceName=\"D2\" dmBitsPerPel=\"32\" dmPelsWidth=\"800\"/>"
      "<DisplayDevice DeviceName=\"D3\" dmDeviceName=\"D3\" dmBitsPerPel=\"32\" dmPelsWidth=\"800\" "
      "dmPelsHeight=\"600\" dmDisplayFrequency=\"60\"/>"
      "</DisplayDevices></WinTerm>";
  CXDocDocument partial;
  ASSERT_NE(partial.Load(text.c_str()), nullptr);
  // The reading fails, but no error text is set, so a caller has to check the return value.
  EXPECT_FALSE(settings.ReadXml(partial.GetRootElement(), &error));
  EXPECT_EQ(error, "kept");
  // The one item is the device with the long name. It stays in the snapshot after the failure,
  // until Clear.
  ASSERT_EQ(settings.m_displayDevices.m_items.size(), 1u);
  // 40 characters are cut to 31, which is what a 32-character Windows device name field holds
  // beside its closing zero.
  EXPECT_EQ(settings.m_displayDevices.m_items[0].m_device.deviceName, std::string(31, 'n'));
  EXPECT_EQ(settings.m_displayDevices.m_items[0].m_current.deviceName, std::string(31, 'n'));
  EXPECT_EQ(settings.m_displayDevices.m_items[0].m_current.displayFrequency, 75u);
  settings.Clear();
  EXPECT_TRUE(settings.m_displayDevices.m_items.empty());
}

TEST(WinTermSettings, ThisSystemWithoutADisplay) {
  test_support::ScopedEnvironmentVariables environment;
  // Without DISPLAY an X client has no server to connect to, so the result does not depend on the
  // desktop where the test runs.
  environment.Unset("DISPLAY");
  // No system is passed in, so this object uses the one of the machine it runs on.
  CWinTermSettings settings;
  std::string error = "kept";
  // Having no display is not an error: the call succeeds with an empty list and writes no text.
  EXPECT_TRUE(settings.EnumerateDisplayDevices(TRUE, &error));
  EXPECT_TRUE(settings.m_displayDevices.m_items.empty());
  EXPECT_EQ(error, "kept");

  // No display takes a change, even where the snapshots agree on the names.
  CWinTermSettings wanted;
  // The snapshots are filled by hand with equal names and different sizes, so ApplySettings gets
  // past its own checks and really asks the system for a change.
  settings.m_displayDevices.m_items = {Device("screen", 800, 600)};
  wanted.m_displayDevices.m_items = {Device("screen", 1024, 768)};
  EXPECT_FALSE(settings.ApplySettings(wanted, &error));
  // The text after the colon is the one for code -1, the answer of a system that has no display.
  EXPECT_EQ(error, "Unable to change display settings: The display driver failed the specified graphics mode.");
  // The XML form works all the same.
  CXDocDocument doc;
  CXDocNode* root = doc.AppendChild("WinTerm", "");
  EXPECT_TRUE(settings.WriteXml(root));
  CWinTermSettings back;
  EXPECT_TRUE(back.ReadXml(root, &error));
  EXPECT_EQ(back.m_displayDevices.m_items.size(), 1u);
}

// The adapters of a network namespace of the test's own: a veth end with a
// set hardware address, two addresses and a default route through the peer.
TEST(WinTermSettings, ThisSystemListsTheAdaptersOfItsNetwork) {
  TestNetwork network;
  // Where the namespaces cannot be set up the test is skipped with the reason and does not fail.
  if (!network.Available()) GTEST_SKIP() << network.WhyNot();
  const std::string& ns = network.NamespaceA();
  // A fixed address makes the expected text predictable. The 02 in front marks it as locally
  // administered, so it belongs to no manufacturer's range.
  ASSERT_EQ(network.Ip({"-n", ns, "link", "set", "vethA", "address", "02:1a:2b:3c:4d:5e"}), 0);
  ASSERT_EQ(network.Ip({"-n", ns, "addr", "add", "198.51.100.7/16", "dev", "vethA"}), 0);
  ASSERT_EQ(network.Ip({"-n", ns, "route", "add", "default", "via", kAddressB}), 0);

  // The enumeration runs in a child that entered the namespace (a process,
  // so that /proc/net shows that namespace too); it reports through a pipe.
  int fds[2];
  // The pipe must exist before the child starts, so that both processes hold its ends.
  ASSERT_EQ(pipe(fds), 0);
  // The numbers returned tell which step failed: 2 for entering the namespace, 3 for the
  // enumeration, 4 for writing the result. They come back as the status checked below.
  const int status = InChild([&]() {
    close(fds[0]);
    // The ip tool keeps a named namespace as a file under /run/netns; opening that file gives the
    // descriptor that setns needs.
    const int nsFd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    // setns moves the child alone, so the test process stays in its own network.
    if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0) return 2;
    CWinTermSettings settings;
    std::string error;
    if (!settings.EnumerateNetworkAdapters(&error)) return 3;
    CXDocDocument doc;
    settings.WriteXml(doc.AppendChild("WinTerm", ""));
    const std::string xml = doc.GetXmlText(XDocDefaultWriteOptions());
    // The parent starts to read only after InChild has given the status, so the XML has to fit
    // into the pipe's buffer, 64 KiB by default on Linux. The list of one adapter is far below
    // that.
    return WriteAll(fds[1], xml.data(), xml.size()) ? 0 : 4;
  });
  // The parent's own copy of the write end must be closed before the loop, or read would wait for
  // more data and never report the end.
  close(fds[1]);
  std::string xml;
  char buffer[4096];
  // The bytes are appended by count, since read adds no closing zero. The loop ends at 0, the end
  // of the data, and also at -1.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) xml.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  // Checked after both descriptors are closed, so a failure that leaves the test here leaves none
  // of them open.
  ASSERT_EQ(status, 0);

  CXDocDocument doc;
  ASSERT_NE(doc.Load(xml.c_str()), nullptr) << xml;
  const CXDocNode* adapters = doc.GetRootElement()->GetChild("NetworkAdapters");
  ASSERT_NE(adapters, nullptr) << xml;
  ASSERT_EQ(adapters->GetChildCount(), 1) << xml;  // the loopback is no adapter
  const CXDocNode* adapter = adapters->GetChildAt(0);
  EXPECT_EQ(*adapter->GetAttrValue("adapterName"), "vethA");
  // The description is the name of the interface's driver.
  EXPECT_EQ(*adapter->GetAttrValue("description"), "veth");
  EXPECT_EQ(*adapter->GetAttrValue("hdwrType"), "Ethernet");
  EXPECT_EQ(*adapter->GetAttrValue("hdwrAddress"), "02-1A-2B-3C-4D-5E");
  EXPECT_EQ(*adapter->GetAttrValue("isDHCP"), "0");
  EXPECT_EQ(*adapter->GetAttrValue("ipGateway"), kAddressB);
  // The index is given out by the kernel and cannot be foretold, so the test asks just that it is
  // not 0, which is no valid interface index.
  EXPECT_NE(*adapter->GetAttrValue("comboIndex"), "0");
  const std::vector<CXDocNode*> ips = adapter->GetChilds("IP");
  ASSERT_EQ(ips.size(), 2u) << xml;
  // The addresses come in the order they were added: the one that TestNetwork gave to vethA, then
  // the one added above.
  EXPECT_EQ(*ips[0]->GetAttrValue("ipAddress"), kAddressA);
  EXPECT_EQ(*ips[0]->GetAttrValue("ipNetmask"), "255.255.255.0");
  EXPECT_EQ(*ips[1]->GetAttrValue("ipAddress"), "198.51.100.7");
  EXPECT_EQ(*ips[1]->GetAttrValue("ipNetmask"), "255.255.0.0");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
