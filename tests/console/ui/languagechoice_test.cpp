/*
 * Checks how the interface language is chosen: a stored choice wins, and 0xFFFF, the default
 * choice, leaves it to the locale. The first tests call the choosing functions directly under a
 * locale set through LocaleEnv. The LanguageStore tests also use a registry folder of their own,
 * store a choice and run the start-up step again. Storing leaves the current language alone;
 * InitInterfaceLanguage is what puts the choice into effect.
 */
#include "console/ui/labels/languagechoice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "commonlib/labeltext.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "locale_env.h"
#include "tests/commonlib/temp_folder.h"

namespace HARBIX_TEST_FILE {

namespace {

// The first value that is neither null nor empty decides, in the order all, messages, lang:
// "C.UTF-8" in the first hides two French values and gives 9. "fr" has to stand at the start and
// in lower case, so "ffr" and "FR_fr" give 9.
TEST(LanguageChoice, DefaultLanguageFollowsTheLocale) {
  struct Case {
    const char* all;
    const char* messages;
    const char* lang;
    WORD expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 9},
      {nullptr, nullptr, "fr_FR.UTF-8", 12},
      {nullptr, nullptr, "fr", 12},
      {nullptr, nullptr, "en_US.UTF-8", 9},
      {nullptr, nullptr, "C", 9},
      {nullptr, "fr_CA.UTF-8", "en_GB.UTF-8", 12},
      {nullptr, "en_GB.UTF-8", "fr_FR.UTF-8", 9},
      {"fr_BE.UTF-8", "en_GB.UTF-8", "en_GB.UTF-8", 12},
      {"C.UTF-8", "fr_FR.UTF-8", "fr_FR.UTF-8", 9},
      {"", "", "fr_FR", 12},
      {nullptr, nullptr, "FR_fr", 9},
      {nullptr, nullptr, "ffr", 9},
  };
  LocaleEnv env;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.all ? c.all : "-") + "/" + (c.messages ? c.messages : "-") + "/" +
                 (c.lang ? c.lang : "-"));
    env.Set(c.all, c.messages, c.lang);
    EXPECT_EQ(DefaultUserLanguage(), c.expected);
  }
}

TEST(LanguageChoice, StoredChoiceWinsOverTheLocale) {
  LocaleEnv env;
  env.Set(nullptr, nullptr, "fr_FR.UTF-8");
  EXPECT_EQ(ResolveInterfaceLanguage(0xFFFF), 12);
  EXPECT_EQ(ResolveInterfaceLanguage(9), 9);
  // An id without texts of its own is returned unchanged, not replaced by the locale's.
  EXPECT_EQ(ResolveInterfaceLanguage(7), 7);
  env.Set(nullptr, nullptr, "de_DE.UTF-8");
  EXPECT_EQ(ResolveInterfaceLanguage(0xFFFF), 9);
  EXPECT_EQ(ResolveInterfaceLanguage(12), 12);
}

TEST(LanguageChoice, EntriesOfTheChoice) {
  auto fr = LanguageChoiceEntries(12);
  ASSERT_EQ(fr.size(), 3u);
  EXPECT_EQ(fr[0].text, "Langue par défaut");
  EXPECT_EQ(fr[1].text, "Français");
  EXPECT_EQ(fr[2].text, "English");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fr[i].itemData, i);
  EXPECT_EQ(LanguageChoiceEntries(9)[0].text, "Default language");
  EXPECT_EQ(LanguageChoiceEntries(7)[0].text, "Default language");
  LocaleEnv env;
  // Asked for 0xFFFF, the entries take their language from the locale.
  env.Set("fr_FR.UTF-8", nullptr, nullptr);
  EXPECT_EQ(LanguageChoiceEntries(0xFFFF)[0].text, "Langue par défaut");

  EXPECT_EQ(LanguageChoiceItemData(12), 1);
  EXPECT_EQ(LanguageChoiceItemData(9), 2);
  EXPECT_EQ(LanguageChoiceItemData(0xFFFF), 0);
  // A language outside the choice has no entry. The way back maps -1 and other unknown data to
  // 0xFFFF, so 7 would come back as the default.
  EXPECT_EQ(LanguageChoiceItemData(7), -1);
  EXPECT_EQ(LanguageForItemData(0), 0xFFFF);
  EXPECT_EQ(LanguageForItemData(1), 12);
  EXPECT_EQ(LanguageForItemData(2), 9);
  EXPECT_EQ(LanguageForItemData(3), 0xFFFF);
  EXPECT_EQ(LanguageForItemData(-1), 0xFFFF);
}

// The stored choice lives in the user's registry; each test has its own.
class LanguageStore : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    dir_ = m_dir;
    const char* old = std::getenv("HARBIX_REGISTRY_DIR");
    // Copied before setenv, which may make the pointer from getenv invalid. The optional keeps an
    // unset variable apart from an empty one, so that TearDown can unset it again.
    if (old) savedRegistry_ = old;
    setenv("HARBIX_REGISTRY_DIR", dir_.c_str(), 1);
    savedLanguage_ = GetInterfaceLanguage();
  }
  void TearDown() override {
    SetInterfaceLanguage(savedLanguage_);
    if (savedRegistry_)
      setenv("HARBIX_REGISTRY_DIR", savedRegistry_->c_str(), 1);
    else
      unsetenv("HARBIX_REGISTRY_DIR");
    TempFolderTest::TearDown();
  }
  std::filesystem::path dir_;
  std::optional<std::string> savedRegistry_;
  WORD savedLanguage_ = 9;
  LocaleEnv env_;
};

TEST_F(LanguageStore, StartUpTakesTheLocaleWhenNothingIsStored) {
  env_.Set(nullptr, nullptr, "fr_FR.UTF-8");
  EXPECT_EQ(InitInterfaceLanguage(), 12);
  EXPECT_EQ(GetInterfaceLanguage(), 12);
  // The first start stored nothing, so the second one follows the new locale.
  env_.Set(nullptr, nullptr, "en_US.UTF-8");
  EXPECT_EQ(InitInterfaceLanguage(), 9);
  EXPECT_EQ(GetInterfaceLanguage(), 9);
}

TEST_F(LanguageStore, StoredChoiceTakesEffectAtTheNextStart) {
  env_.Set(nullptr, nullptr, "fr_FR.UTF-8");
  ASSERT_EQ(InitInterfaceLanguage(), 12);

  bool changed = false;
  ASSERT_TRUE(StoreInterfaceLanguageChoice(9, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(CRegistrySettings::GetUserHarbixClientLanguage(), 9);
  EXPECT_EQ(GetInterfaceLanguage(), 12);  // unchanged until the next start
  EXPECT_EQ(InitInterfaceLanguage(), 9);

  // Storing the same choice again succeeds and sets the flag, still true from the first call, to
  // false.
  ASSERT_TRUE(StoreInterfaceLanguageChoice(9, &changed));
  EXPECT_FALSE(changed);

  ASSERT_TRUE(StoreInterfaceLanguageChoice(0xFFFF, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(CRegistrySettings::GetUserHarbixClientLanguage(), 0xFFFF);
  EXPECT_EQ(InitInterfaceLanguage(), 12);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
