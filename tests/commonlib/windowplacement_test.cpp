#include "commonlib/windowplacement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "commonlib/registry.h"
#include "registryfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

constexpr const char kKey[] = "Software\\Trevalo\\Harbix\\HarbixClient";

class WindowPlacementStore : public RegistryFolderTest {
 protected:
  WindowPlacementStore() : RegistryFolderTest("windowplacement") {}
  static void Put(const char* name, long value) {
    CRegistry key(HKEY_CURRENT_USER, kKey);
    ASSERT_TRUE(key.Open(TRUE));
    ASSERT_TRUE(key.SetValue(name, value));
  }
  static bool Has(const char* name) {
    CRegistry key(HKEY_CURRENT_USER, kKey);
    return key.Open(FALSE) && key.ExistValue(name);
  }
};

TEST_F(WindowPlacementStore, PositionKeepsSizeRectTakesAllFour) {
  const WindowRect saved{-20, 30, 780, 630};
  ASSERT_TRUE(StoreWindowRect(HKEY_CURRENT_USER, kKey, saved, FALSE));
  EXPECT_TRUE(Has("Left"));
  EXPECT_TRUE(Has("Top"));
  EXPECT_FALSE(Has("Right"));
  WindowRect window{100, 100, 300, 250};
  // "Right" is missing: only the position comes back.
  EXPECT_FALSE(LoadWindowRect(HKEY_CURRENT_USER, kKey, window));
  EXPECT_EQ(window, (WindowRect{100, 100, 300, 250}));
  ASSERT_TRUE(LoadWindowPosition(HKEY_CURRENT_USER, kKey, window));
  EXPECT_EQ(window, (WindowRect{-20, 30, 180, 180}));

  ASSERT_TRUE(StoreWindowRect(HKEY_CURRENT_USER, kKey, saved, TRUE));
  ASSERT_TRUE(LoadWindowRect(HKEY_CURRENT_USER, kKey, window));
  EXPECT_EQ(window, saved);
  // Stored as signed 32-bit REG_DWORD values.
  CRegistry key(HKEY_CURRENT_USER, kKey);
  ASSERT_TRUE(key.Open(FALSE));
  DWORD type = 0;
  BYTE data[8];
  DWORD size = sizeof data;
  ASSERT_TRUE(key.QueryValue("Left", &type, data, &size));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, 4u);
}

TEST_F(WindowPlacementStore, NothingStoredOrDamagedChangesNothing) {
  WindowRect window{1, 2, 3, 4};
  EXPECT_FALSE(LoadWindowPosition(HKEY_CURRENT_USER, kKey, window));
  EXPECT_FALSE(LoadWindowRect(HKEY_CURRENT_USER, kKey, window));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kKey));  // reading creates nothing
  Put("Left", 500);
  Put("Top", 400);
  Put("Right", 100);  // left of "Left"
  Put("Bottom", 800);
  EXPECT_FALSE(LoadWindowRect(HKEY_CURRENT_USER, kKey, window));
  EXPECT_EQ(window, (WindowRect{1, 2, 3, 4}));
}

TEST_F(WindowPlacementStore, KeyThatCannotBeMadeFailsTheSave) {
  // The registry folder is a file: no key can be opened or created.
  Write("not-a-folder", "x");
  Env().SetEnv("HARBIX_REGISTRY_DIR", At("not-a-folder"));
  EXPECT_FALSE(StoreWindowRect(HKEY_CURRENT_USER, kKey, WindowRect{0, 0, 10, 10}, TRUE));
}

TEST(WindowPlacement, FitToScreens) {
  const std::vector<WindowRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  struct {
    WindowRect kept;
    WindowRect shown;
  } cases[] = {
      {{100, 100, 900, 700}, {100, 100, 900, 700}},       // on the first screen
      {{1800, 50, 2600, 650}, {1800, 50, 2600, 650}},     // across both
      {{-790, -10, 10, 590}, {-790, -10, 10, 590}},       // one column still visible
      {{4000, 200, 4800, 800}, {2400, 200, 3200, 800}},   // second screen removed: back on it
      {{-3000, 2000, -2200, 2600}, {0, 480, 800, 1080}},  // far away: nearest corner
      {{5000, 100, 7000, 1300}, {1920, 0, 3920, 1200}},   // larger than the screen: its corner
  };
  for (const auto& c : cases) {
    WindowRect shown = FitWindowRectToScreens(c.kept, screens);
    EXPECT_EQ(shown, c.shown) << c.kept.left << "," << c.kept.top;
    EXPECT_EQ(shown.Width(), c.kept.Width());
    EXPECT_EQ(shown.Height(), c.kept.Height());
  }
  EXPECT_EQ(FitWindowRectToScreens({-9000, -9000, -8000, -8000}, {}), (WindowRect{-9000, -9000, -8000, -8000}));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
