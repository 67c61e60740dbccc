// The machine's display settings on a real X server: Xvfb's output and its
// modes enumerated, a resolution changed to another mode it offers and read
// back, then put back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/model/wintermsettings.h"
#include "platform/display/displaymodes.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace HARBIX_TEST_FILE {

namespace {

// Modes the test adds to the display's first active output and removes
// again, with the resolution the output had put back.
class WinTermDisplayGui : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') GTEST_SKIP() << "needs an X display (DISPLAY)";
    m_display = XOpenDisplay(name);
    ASSERT_NE(m_display, nullptr) << name;
    DisplayScreenInfo screen;
    ASSERT_TRUE(ReadDisplayOutputs(screen)) << "the display has no RandR 1.2";
    for (const DisplayOutputInfo& output : screen.outputs) {
      if (output.active && m_output.empty()) {
        m_output = output.name;
        m_original = output.current;
      }
    }
    ASSERT_FALSE(m_output.empty()) << "the display has no active output";
    ASSERT_GT(m_original.width, 1024u);  // Xvfb's 1280x1024
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, DefaultRootWindow(m_display));
    ASSERT_NE(resources, nullptr);
    for (int i = 0; i < resources->noutput && m_outputId == 0; ++i) {
      XRROutputInfo* info = XRRGetOutputInfo(m_display, resources, resources->outputs[i]);
      if (info != nullptr && m_output == std::string(info->name, static_cast<size_t>(info->nameLen)))
        m_outputId = resources->outputs[i];
      if (info != nullptr) XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
    ASSERT_NE(m_outputId, 0u);
  }

  void TearDown() override {
    if (m_display == nullptr) return;
    if (m_outputId != 0 && m_original.width != 0) {
      EXPECT_EQ(SetDisplayOutputResolution(m_output, m_original.width, m_original.height), DisplayModeChange::kDone);
    }
    for (RRMode mode : m_added) {
      XRRDeleteOutputMode(m_display, m_outputId, mode);
      XRRDestroyMode(m_display, mode);
    }
    XSync(m_display, False);
    XCloseDisplay(m_display);
  }

  // A mode of that size whose timings give `hz` (a 4:3 frame of blanking
  // around it), offered by the output.
  void AddMode(unsigned width, unsigned height, unsigned hz) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(hz);
    XRRModeInfo info;
    std::memset(&info, 0, sizeof info);
    info.width = width;
    info.height = height;
    info.hTotal = width + width / 4;
    info.vTotal = height + height / 20;
    info.dotClock = static_cast<unsigned long>(info.hTotal) * info.vTotal * hz;
    info.name = const_cast<char*>(name.c_str());
    info.nameLength = static_cast<unsigned>(name.size());
    const RRMode mode = XRRCreateMode(m_display, DefaultRootWindow(m_display), &info);
    XRRAddOutputMode(m_display, m_outputId, mode);
    XSync(m_display, False);
    m_added.push_back(mode);
  }

  // This machine's snapshot of the attached devices, with one device.
  static CDisplayDevice OnlyDevice(CWinTermSettings& settings) {
    std::string error;
    settings.Clear();
    EXPECT_TRUE(settings.EnumerateDisplayDevices(FALSE, &error)) << error;
    EXPECT_EQ(settings.m_displayDevices.m_items.size(), 1u);
    return settings.m_displayDevices.m_items.empty() ? CDisplayDevice() : settings.m_displayDevices.m_items[0];
  }

  // The screen's size as the server has it now: "WxH".
  std::string ScreenSize() const {
    XRRScreenConfiguration* config = XRRGetScreenInfo(m_display, DefaultRootWindow(m_display));
    if (config == nullptr) return "no screen information";
    int count = 0;
    Rotation rotation = 0;
    const XRRScreenSize* sizes = XRRConfigSizes(config, &count);
    const SizeID current = XRRConfigCurrentConfiguration(config, &rotation);
    const std::string text = current < count
                                 ? std::to_string(sizes[current].width) + "x" + std::to_string(sizes[current].height)
                                 : "no current size";
    XRRFreeScreenConfigInfo(config);
    return text;
  }

  // Applies `width` x `height` to the snapshot's device: the result and the
  // error text.
  static bool Apply(CWinTermSettings& settings, unsigned width, unsigned height, std::string* error) {
    CWinTermSettings wanted;
    wanted.m_displayDevices.m_items = settings.m_displayDevices.m_items;
    wanted.m_displayDevices.m_items[0].m_current.pelsWidth = width;
    wanted.m_displayDevices.m_items[0].m_current.pelsHeight = height;
    return settings.ApplySettings(wanted, error) == TRUE;
  }

  Display* m_display = nullptr;
  std::string m_output;
  RROutput m_outputId = 0;
  DisplayModeInfo m_original;
  std::vector<RRMode> m_added;
};

TEST_F(WinTermDisplayGui, EnumeratesChangesAndRestoresTheResolution) {
  AddMode(800, 600, 60);
  AddMode(800, 600, 75);
  AddMode(1024, 768, 60);
  AddMode(1024, 768, 75);
  AddMode(1024, 768, 85);

  DisplayScreenInfo screen;
  ASSERT_TRUE(ReadDisplayOutputs(screen));
  for (const DisplayOutputInfo& output : screen.outputs) {
    if (output.name == m_output) {
      EXPECT_EQ(output.modes.size(), 6u);  // Xvfb's own and the five
    }
  }

  CWinTermSettings settings;
  CDisplayDevice device = OnlyDevice(settings);
  EXPECT_EQ(device.m_device.deviceName, m_output);
  EXPECT_EQ(device.m_device.deviceString, std::getenv("DISPLAY"));
  EXPECT_EQ(device.m_device.stateFlags, static_cast<DWORD>(DISPLAY_DEVICE_ATTACHED_TO_DESKTOP));
  EXPECT_EQ(device.m_current.deviceName, m_output);
  EXPECT_EQ(device.m_current.bitsPerPel, static_cast<DWORD>(DefaultDepth(m_display, DefaultScreen(m_display))));
  EXPECT_EQ(device.m_current.pelsWidth, m_original.width);
  EXPECT_EQ(device.m_current.pelsHeight, m_original.height);
  // The output prefers no mode: the registry mode is the current one.
  EXPECT_FALSE(device.SettingsDiffer(device.m_registry));

  // Xvfb's own mode has no timings (0 Hz): of the two 800x600 modes the
  // faster is taken, and the screen shrinks to it.
  std::string error;
  ASSERT_TRUE(Apply(settings, 800, 600, &error)) << error;
  device = OnlyDevice(settings);
  EXPECT_EQ(device.m_current.pelsWidth, 800u);
  EXPECT_EQ(device.m_current.pelsHeight, 600u);
  EXPECT_EQ(device.m_current.displayFrequency, 75u);
  EXPECT_EQ(ScreenSize(), "800x600");

  // From 75 Hz, the 1024x768 mode that keeps the rate, not the fastest.
  ASSERT_TRUE(Apply(settings, 1024, 768, &error)) << error;
  device = OnlyDevice(settings);
  EXPECT_EQ(device.m_current.pelsWidth, 1024u);
  EXPECT_EQ(device.m_current.displayFrequency, 75u);

  // A size the output has no mode for changes nothing.
  EXPECT_FALSE(Apply(settings, 1000, 700, &error));
  EXPECT_EQ(error, "Unable to change display settings: The graphics mode is not supported.");
  EXPECT_EQ(OnlyDevice(settings).m_current.pelsWidth, 1024u);

  // Back to the display's own size: the screen grows to it again.
  ASSERT_TRUE(Apply(settings, m_original.width, m_original.height, &error)) << error;
  device = OnlyDevice(settings);
  EXPECT_EQ(device.m_current.pelsWidth, m_original.width);
  EXPECT_EQ(device.m_current.pelsHeight, m_original.height);
  EXPECT_EQ(ScreenSize(), std::to_string(m_original.width) + "x" + std::to_string(m_original.height));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
