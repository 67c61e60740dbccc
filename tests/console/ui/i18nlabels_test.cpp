/*
 * Checks the store of label texts by language: loading from built-in resources or from a text
 * file, lookup by id and index, comparison of two languages and extraction of a resource to disk.
 * Tests that need a language file write it into the fixture's temporary folder and set the file
 * template before the load that should read it. CI18NLabels holds a list of instances with a
 * current index, which each load moves to the language just loaded. Tests on CI18NLabelsInstance
 * use one language directly and read its fields, above all m_lastError and m_source.
 */
#include "console/ui/labels/i18nlabels.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "locale_env.h"
#include "tests/commonlib/temp_folder.h"

namespace HARBIX_TEST_FILE {

namespace {

// The test program carries the "I18N" resources 1033 (ids 1, 12, 40, 41)
// and 1036 (ids 1, 12, 41, 99) from tests/console/ui/data.
class I18NLabelsTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    dir_ = m_dir;
    InitI18NLabelsLoggers();
  }
  std::string Write(const std::string& name, const std::string& text) { return Make(name, text); }

  std::filesystem::path dir_;
};

TEST_F(I18NLabelsTest, LoadsTheLanguageResource) {
  CI18NLabels store;
  // Load returns the number of labels, and -1 as an index in the getters means the current
  // instance.
  EXPECT_EQ(store.Load(1033, 0, FALSE), 4);
  EXPECT_EQ(store.GetLangId(-1), 1033);
  EXPECT_EQ(store.GetSource(-1), "InternalFile: 1033");
  EXPECT_EQ(store.GetCurrentLabel(1, FALSE), "Error");
  EXPECT_EQ(store.GetCurrentLabel(12, FALSE), "Tab\there");
  EXPECT_EQ(store.GetCurrentLabel(77, FALSE), "[UnknownLabelId:77]");
  // The resource holds "Prox&y parameters..."; TRUE strips the mnemonic mark and keeps the dots.
  EXPECT_EQ(store.GetCurrentLabel(41, TRUE), "Proxy parameters...");
  // The current instance exists but has no id 0, hence the unknown label text and not the out of
  // bound one.
  EXPECT_EQ(store.GetLabel0(-1), "[UnknownLabelId:0]");
  // 8-bit texts of the older files read as UTF-8.
  EXPECT_EQ(store.Load(1036, 0, FALSE), 4);
  EXPECT_EQ(store.GetCurrentLabel(41, FALSE), "Paramètres du pro&xy...");
  EXPECT_EQ(store.GetCount(), 2);
}

TEST_F(I18NLabelsTest, SubstitutionKeepsTheBaseTextsOfMissingIds) {
  CI18NLabels store;
  // The second id names the base texts. 1033 gives ids 1, 12, 40 and 41, and 1036 then replaces 1,
  // 12 and 41. Id 99 is missing from the base and is dropped, so the count stays 4.
  EXPECT_EQ(store.Load(1036, 1033, FALSE), 4);
  EXPECT_EQ(store.GetCurrentLabel(1, FALSE), "Erreur");
  EXPECT_EQ(store.GetCurrentLabel(40, FALSE), "MAC address");
  EXPECT_EQ(store.GetCurrentLabel(12, FALSE), "Onglet\tici");
  EXPECT_EQ(store.GetCurrentLabel(99, FALSE), "[UnknownLabelId:99]");

  CI18NLabels::CI18NLabelsInstance instance;
  // A base language without a resource gives 0, not the -1 of a load that finds no texts at all.
  EXPECT_EQ(instance.LoadI18NLabels(1036, 3082, FALSE), 0);
  EXPECT_EQ(instance.m_lastError, "Unable to find substitution texts wih LangID 3082 in internal files.");
}

TEST_F(I18NLabelsTest, MissingLanguageFallsBackThenFails) {
  CI18NLabels::CI18NLabelsInstance instance;
  // There is no resource 2052, so the instance loads its default language and m_langId tells which
  // one it got.
  EXPECT_EQ(instance.LoadI18NLabels(2052, 0, FALSE), 4);
  EXPECT_EQ(instance.m_langId, 1033);

  CI18NLabels::CI18NLabelsInstance none;
  // With a default that has no resource either, nothing is left to fall back to.
  none.m_defaultLangId = 7;
  EXPECT_EQ(none.LoadI18NLabels(2052, 0, FALSE), -1);
  EXPECT_EQ(none.m_lastError, "Unable to load texts for labels.");
  EXPECT_EQ(none.m_langId, 0xFFFF);
}

TEST_F(I18NLabelsTest, DefaultLanguageIsTheUsersLocale) {
  LocaleEnv env;
  env.Set(nullptr, nullptr, "fr_FR.UTF-8");
  CI18NLabels::CI18NLabelsInstance instance;
  // 0xFFFF asks for the language of the user's locale, here fr_FR, which becomes 1036.
  EXPECT_EQ(instance.LoadI18NLabels(0xFFFF, 0, FALSE), 4);
  EXPECT_EQ(instance.m_langId, 1036);
}

TEST_F(I18NLabelsTest, LanguageFileLinesAndEscapes) {
  const std::string text =
      "# comment, with a comma\n"
      "x\n"
      "12,a\\tb\\nc\\rd\\\\e\\qf\\\n"
      "1234567890,ten characters before the comma\n"
      "12345678901,eleven\n"
      "no comma here\n"
      "7,with id\r\n"
      "\n";
  Write("lang_1036.txt", text);
  CI18NLabels::CI18NLabelsInstance instance;
  instance.m_langFileTemplate = (dir_ / "lang_%u.txt").string();
  EXPECT_EQ(instance.LoadI18NLabels(1036, 0, FALSE), 3);
  EXPECT_EQ(instance.m_source, (dir_ / "lang_1036.txt").string());
  // An unknown escape loses its backslash, so \q becomes q, while a single backslash at the end of
  // the line stays.
  EXPECT_EQ(instance.GetLabel(12, FALSE), "a\tb\nc\rd\\eqf\\");
  EXPECT_EQ(instance.GetLabel(1234567890, FALSE), "ten characters before the comma");
  EXPECT_EQ(instance.GetLabel(7, FALSE), "with id");
  // The eleven digit id must not end up stored under the largest 32-bit int.
  EXPECT_FALSE(instance.HasLabel(2147483647));
  EXPECT_EQ(instance.m_lastError, "Bad file format or not recognized at line 6: 'no comma here'");

  std::vector<std::string> lines = {"12345678901,eleven"};
  EXPECT_FALSE(instance.ParseLines(lines, false, FALSE));
  EXPECT_EQ(instance.m_lastError, "Bad file format or not recognized at line 1: '12345678901,eleven'");
  EXPECT_TRUE(instance.ParseLines({"# only, a comment", "8,eight"}, false, FALSE));
  EXPECT_EQ(instance.GetLabel(8, FALSE), "eight");
}

TEST_F(I18NLabelsTest, IdDisplayAndStrip) {
  Write("l_1036.txt", "41,Prox&y parameters: \n123456789,long id\n");
  CI18NLabels::CI18NLabelsInstance instance;
  instance.m_langFileTemplate = (dir_ / "l_%u.txt").string();
  ASSERT_EQ(instance.LoadI18NLabels(1036, 0, TRUE), 2);
  // TRUE at load puts the id before the text, cut to seven characters: 41 stays whole and
  // 123456789 shows as 1234567.
  EXPECT_EQ(instance.GetLabel(41, FALSE), "41Prox&y parameters: ");
  EXPECT_EQ(instance.GetLabel(123456789, FALSE), "1234567long id");
  // A stripped text of any length comes back whole.
  std::string longText(500, 'x');
  // Stripping takes off the leading & and the closing colon, which leaves exactly the 500 letters.
  instance.ParseLines({"5,&" + longText + ":"}, false, FALSE);
  EXPECT_EQ(instance.GetLabel(5, TRUE), longText);
  EXPECT_EQ(instance.GetLabel(6, TRUE), "[UnknownLabelId:6]");
}

TEST_F(I18NLabelsTest, UnreadableFileFallsBackToTheResource) {
  std::filesystem::create_directory(dir_ / "d_1036.txt");  // exists, cannot be read as a file
  CI18NLabels::CI18NLabelsInstance instance;
  instance.m_langFileTemplate = (dir_ / "d_%u.txt").string();
  EXPECT_EQ(instance.LoadI18NLabels(1036, 0, FALSE), 4);
  EXPECT_EQ(instance.m_source, "InternalFile: 1036");
}

TEST_F(I18NLabelsTest, StoreLookupsAndIndexes) {
  CI18NLabels store;
  // An empty store answers with marker texts instead of failing. Even GetInstance gives back an
  // object for a bad index, recognizable by its m_source.
  EXPECT_EQ(store.GetLabelAt(0, 1, FALSE), "[LangIndexOutOfBound]");
  EXPECT_EQ(store.GetLabel(1036, 1, FALSE), "[LangIndexOutOfBound]");
  EXPECT_EQ(store.GetLabel0(-1), "[IndexOutOfBound]");
  EXPECT_EQ(store.GetLastError(3), "[IndexOutOfBound]");
  EXPECT_EQ(store.GetSource(3), "");
  EXPECT_EQ(store.GetLabelCount(3), static_cast<UINT>(-1));
  EXPECT_EQ(store.GetLangId(3), 0);
  EXPECT_EQ(store.GetInstance(3).m_source, "[SourceNotDefined]");

  store.Load(1033, 0, FALSE);
  store.Load(1036, 0, FALSE);
  EXPECT_EQ(store.GetCurrentIndex(), 1);
  // GetLabel takes a language id and GetLabelAt an instance index. The short id 12 finds the
  // instance of 1036.
  EXPECT_EQ(store.GetLabel(12, 1, FALSE), "Erreur");  // 12 + 1024
  EXPECT_EQ(store.GetLabel(1033, 1, FALSE), "Error");
  EXPECT_EQ(store.GetLabel(7, 1, FALSE), "Error");  // none: the first instance
  EXPECT_EQ(store.GetLabelAt(2, 1, FALSE), "[LangIndexOutOfBound]");
  // Loading a language again reuses its instance.
  store.Load(1033, 0, FALSE);
  EXPECT_EQ(store.GetCount(), 2);
  EXPECT_EQ(store.GetCurrentIndex(), 0);

  store.SetDefaultLangId(12, 1);
  EXPECT_EQ(store.SelectLang(12), 1);
  EXPECT_EQ(store.GetCurrentIndex(), 1);
  // A language without an instance gives index 0.
  EXPECT_EQ(store.SelectLang(3), 0);
  // For this setter -1 means all the instances, unlike the getters, where it means the current
  // one.
  store.SetLangFileTemplate("x_%u", -1);
  EXPECT_EQ(store.GetInstance(0).m_langFileTemplate, "x_%u");
  EXPECT_EQ(store.GetInstance(1).m_langFileTemplate, "x_%u");

  // The result is the number of instances removed. Afterwards 1036 is the only one left and the
  // current one.
  EXPECT_EQ(store.RemoveLang(1033), 1);
  EXPECT_EQ(store.RemoveLang(1033), 0);
  EXPECT_EQ(store.GetCount(), 1);
  EXPECT_EQ(store.GetLangId(-1), 1036);
}

TEST_F(I18NLabelsTest, CompareReportsMissingIds) {
  std::string out;
  // Each block lists the ids that the other language has and this one lacks: 40 is missing from
  // 1036 and 99 from 1033.
  EXPECT_FALSE(CompareI18NLabels(1033, 1036, out));
  EXPECT_EQ(out,
            "Labels LangID:1036 count:4\r\n"
            "LangID 1036, 40 id is missing\r\n"
            "Labels LangID:1033 count:4\r\n"
            "LangID 1033, 99 id is missing\r\n");

  out.clear();
  EXPECT_TRUE(CompareI18NLabels(1033, 1033, out));
  EXPECT_EQ(out, "Labels LangID:1033 count:4\r\nLabels LangID:1033 count:4\r\n");

  // More than ten missing ids: ten lines, then "...".
  std::string many;
  // Ids 100 to 111 make twelve labels, none of them in the resource 1033.
  for (int id = 100; id < 112; ++id) many += std::to_string(id) + ",t\n";
  Write("m_1036.txt", many);
  CI18NLabels big;
  big.Load(1036, 0, FALSE);  // creates the instance
  big.SetLangFileTemplate((dir_ / "m_%u.txt").string(), -1);
  // The second load reuses the instance, now with a template, and reads the file. The result is 12
  // and not 16, as the four resource labels are replaced.
  ASSERT_EQ(big.Load(1036, 0, FALSE), 12);
  CI18NLabels small;
  small.Load(1033, 0, FALSE);
  out.clear();
  EXPECT_FALSE(big.Compare(small, out));
  // The line on differing counts comes only when the counts differ; 1033 and 1036 above have four
  // labels each and get none.
  std::string expected = "Labels count differs: LangID 1036: 12 -- LangID 1033: 4\r\nLabels LangID:1033 count:4\r\n";
  for (int id = 100; id < 110; ++id) expected += "LangID 1033, " + std::to_string(id) + " id is missing\r\n";
  expected += "...\r\nLabels LangID:1036 count:12\r\n";
  for (int id : {1, 12, 40, 41}) expected += "LangID 1036, " + std::to_string(id) + " id is missing\r\n";
  EXPECT_EQ(out, expected);
}

TEST_F(I18NLabelsTest, ExtractWritesTheResource) {
  std::string out;
  std::string path = (dir_ / "en.txt").string();
  Write("en.txt", "old");
  // The old content is replaced. The resource text is written as it stands, with its comment line
  // and with \t still an escape.
  EXPECT_TRUE(ExtractI18NResource(path, 1033, out));
  EXPECT_EQ(
      ContentsOf(path),
      "# Test texts of the label store (English)\n1,Error\n12,Tab\\there\n40,MAC address\n41,Prox&y parameters...\n");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0644));

  EXPECT_FALSE(ExtractI18NResource(path, 1031, out));
  EXPECT_EQ(out, "LandID '1031' is not existing in exe file");

  std::string bad = (dir_ / "missing" / "x.txt").string();
  EXPECT_FALSE(ExtractI18NResource(bad, 1033, out));
  // Only the start of the message is compared, as the text after the parenthesis is left open.
  EXPECT_EQ(out.rfind("Unable to create file '" + bad + "' (", 0), 0u) << out;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
