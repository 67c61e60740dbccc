/*
 * Checks the table of English and French interface texts: which ids have a row, whether both
 * languages agree in placeholders, line breaks, captions and mnemonics, and a sample of exact
 * texts. The tests over the whole table walk the ids from 0 to kLastLabelId and read them through
 * En and Fr, which use level 0 so that no prefix enters the comparison. Later tests cover unknown
 * ids, level prefixes, argument filling and language names. The last one installs the table behind
 * GetLabelText; it puts back the interface language but leaves the table installed.
 */
#include "console/ui/labels/labeltable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"

namespace HARBIX_TEST_FILE {

namespace {

// Ids from 0 to the last one that have no row.
const std::set<UINT> kIdsWithoutRow = {10,  27,  28,  108, 165, 166, 167, 168, 169, 171,
                                       172, 208, 233, 234, 826, 827, 839, 840, 841, 979};

std::string En(UINT id) { return LabelTableText(9, 0, id); }
std::string Fr(UINT id) { return LabelTableText(12, 0, id); }

// Collects each % with the one character after it, in order: "%d/%d" gives two entries of "%d". A
// width such as "%5d" gives "%5" and "%%" gives "%%", and the caller rejects both.
std::vector<std::string> Placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    found.push_back(text.substr(i, 2));
    // Steps over the character just taken, so that the second % of "%%" does not start a new
    // entry.
    ++i;
  }
  return found;
}

TEST(LabelTable, EveryIdHasItsRowInBothLanguages) {
  int defined = 0;
  for (UINT id = 0; id <= kLastLabelId; ++id) {
    SCOPED_TRACE(id);
    bool expected = kIdsWithoutRow.count(id) == 0;
    // A new or removed row has to be matched in kIdsWithoutRow and in the count at the end, or
    // this test fails.
    ASSERT_EQ(LabelIdDefined(id), expected);
    if (!expected) {
      EXPECT_EQ(En(id), "[Msg ID (" + std::to_string(id) + ") not defined]");
      EXPECT_EQ(Fr(id), "[ID Msg (" + std::to_string(id) + ") non défini]");
      continue;
    }
    ++defined;
    const char* english = nullptr;
    const char* french = nullptr;
    ASSERT_TRUE(LabelRowTexts(id, &english, &french));
    EXPECT_EQ(En(id), english);
    EXPECT_EQ(Fr(id), french);
    // Ids 0 and 141 have a row whose texts are empty in both languages. That is not the same as
    // having no row, which gives the "not defined" text.
    if (id == 0 || id == 141) {
      EXPECT_EQ(En(id), "");
      EXPECT_EQ(Fr(id), "");
    } else {
      EXPECT_FALSE(En(id).empty());
      EXPECT_FALSE(Fr(id).empty());
    }
  }
  // Together with the 20 ids without a row this makes 1149 ids, so the last one is 1148.
  EXPECT_EQ(defined, 1129);
}

// A text used as a format must take the same arguments in both languages.
TEST(LabelTable, FrenchTextsKeepThePlaceholdersOfTheEnglish) {
  for (UINT id = 0; id <= kLastLabelId; ++id) {
    if (!LabelIdDefined(id)) continue;
    SCOPED_TRACE(id);
    std::vector<std::string> en = Placeholders(En(id));
    std::vector<std::string> fr = Placeholders(Fr(id));
    // Only plain %s, %d and %u are allowed, without width or position. The order has to match too,
    // because the same argument list is passed whatever the language.
    for (const std::string& p : en) EXPECT_TRUE(p == "%s" || p == "%d" || p == "%u") << p;
    // The one row where the types differ: %d and %u both read one int-sized argument, so a small
    // count prints the same in either language.
    if (id == 146) {
      EXPECT_EQ(en, (std::vector<std::string>{"%d", "%d", "%d"}));
      EXPECT_EQ(fr, (std::vector<std::string>{"%u", "%d", "%d"}));
    } else {
      EXPECT_EQ(fr, en);
    }
  }
}

// Line breaks, trailing caption colons and mnemonics carry over to French.
TEST(LabelTable, FrenchTextsKeepLineBreaksCaptionsAndMnemonics) {
  for (UINT id = 0; id <= kLastLabelId; ++id) {
    if (!LabelIdDefined(id)) continue;
    SCOPED_TRACE(id);
    const std::string en = En(id);
    const std::string fr = Fr(id);
    // Counts matches that do not overlap, going on after the end of each one.
    auto count = [](const std::string& s, const std::string& what) {
      size_t n = 0;
      for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
      return n;
    };
    EXPECT_EQ(count(fr, "\n"), count(en, "\n"));
    EXPECT_EQ(count(fr, "\r"), count(en, "\r"));
    EXPECT_EQ(count(fr, "|"), count(en, "|"));
    // Only the presence of a mnemonic is compared, as its letter may change: "&Cancel" becomes
    // "&Annuler".
    EXPECT_EQ(en.find('&') != std::string::npos, fr.find('&') != std::string::npos);
    // The size test has to come first: for the empty texts of ids 0 and 141, size() - 2 would wrap
    // around and compare would throw.
    bool enCaption = en.size() >= 2 && en.compare(en.size() - 2, 2, ": ") == 0;
    bool frCaption = fr.size() >= 2 && fr.compare(fr.size() - 2, 2, ": ") == 0;
    EXPECT_EQ(frCaption, enCaption);
  }
}

// A null text leaves that language unchecked: row 38 fixes only the English text and row 186 only
// the French one.
TEST(LabelTable, ExactTexts) {
  struct Case {
    UINT id;
    const char* english;
    const char* french;
  };
  const Case cases[] = {
      {1, "Error", "Erreur"},
      {120, "Error", "Erreur"},
      {3, "Warning", "Attention"},
      {4, "Save changes ?", "Enregistrer les changements ?"},
      {6, "Default language", "Langue par défaut"},
      {14, "The value for '%s' has to be in between '%d' and '%d' / filled: '%d'.\nPlease fix",
       "La valeur pour '%s' doit être comprise entre '%d' et '%d' / saisie: '%d'.\nMerci de corriger"},
      {38, "Configuration template name: ", nullptr},
      {57, "Configuration template name: ", nullptr},
      {80, "Action is not supported in \"Classic\" mode.\n", nullptr},
      {131, "Unable to add group '%s' (%s)", "Ajout du groupe '%s' impossible (%s)"},
      {146, "Scanning: %d, Finished: %d/%d", "Scan en cours : %u, Terminés : %d/%d"},
      {186, nullptr, "Êtes vous sûr de vouloir envoyer ce nouveau fichier de configuration sur le terminal '%s' ?"},
      {238, "&OK", "&OK"},
      {239, "&Cancel", "&Annuler"},
      {265, "Delete...", "Supprimer..."},
      {471, "Delete...", "Supprimer..."},
      {478, "Delete...", "Supprimer..."},
      {715, "Delete...", "Supprimer..."},
      {785, nullptr, "&Nom d'utilisateur"},
      {1090, "Export in XML format", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.english) {
      EXPECT_EQ(En(c.id), c.english);
    }
    if (c.french) {
      EXPECT_EQ(Fr(c.id), c.french);
    }
  }
}

// The labels of the terminal information page, in both languages.
TEST(LabelTable, TerminalInformationLabels) {
  struct Case {
    UINT id;
    const char* english;
    const char* french;
  };
  // Spaces count in these texts: 366 ends with two blanks in English and with none in French.
  const Case cases[] = {
      {366, "UpTime  ", "Allumé depuis"},
      {367, "Terminal type", "Type de terminal"},
      {369, "Comm. Port", "Port de comm."},
      {370, "IP address", "Adresse IP"},
      {371, "HBG IP address", "Adresse IP HBG"},
      {373, "MAC address", "Adresse MAC"},
      {375, "SSH info", "Infos SSH"},
      {376, "Serial number", "N° de série"},
      {377, "User name", "Utilisateur"},
      {384, "Template", "Template"},
      {385, "[Up to date]", "[A jour]"},
      {386, "Config to send", "Config à envoyer"},
      {387, "Reboot after", "Redémarrer suite config"},
      {388, "no", "non"},
      {389, "yes", "oui"},
      {390, "Last heart beat", "Dernier message"},
      {391, "Creation date", "Date de création"},
      {392, "Last update", "Date de dernière MAJ"},
      {394, "Kernel", "Noyau"},
      {395, "Server error", "Erreur serveur"},
      {396, "Other info", "Autres infos"},
      {397, "[None]", "[Aucune]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(En(c.id), c.english);
    EXPECT_EQ(Fr(c.id), c.french);
  }
}

// Each id is compared with the first of its group. A new wording therefore has to go to the whole
// group: changing 265 alone makes 471, 478 and 715 fail.
TEST(LabelTable, SharedIdsGiveTheSameTexts) {
  const std::vector<std::vector<UINT>> groups = {
      {1, 120}, {2, 122}, {3, 123}, {121, 491}, {265, 471, 478, 715}, {308, 433, 855, 865}, {361, 878, 1052}};
  for (const auto& group : groups) {
    for (UINT id : group) {
      SCOPED_TRACE(id);
      EXPECT_EQ(En(id), En(group[0]));
      EXPECT_EQ(Fr(id), Fr(group[0]));
    }
  }
}

// The table compares the language with 12 as it stands. The full id 1036, which is 12 + 1024, is
// not reduced and gets English, and so does 0xFFFF, so a caller has to resolve these values first.
TEST(LabelTable, OnlyLanguageTwelveIsFrench) {
  EXPECT_EQ(LabelTableText(12, 0, 120), "Erreur");
  EXPECT_EQ(LabelTableText(9, 0, 120), "Error");
  EXPECT_EQ(LabelTableText(7, 0, 120), "Error");
  EXPECT_EQ(LabelTableText(1036, 0, 120), "Error");
  EXPECT_EQ(LabelTableText(0xFFFF, 0, 6), "Default language");
}

TEST(LabelTable, UnknownIdsGiveTheNotDefinedTextWithoutPrefix) {
  const std::string beyond = std::to_string(kLastLabelId + 1);
  EXPECT_EQ(LabelTableText(9, 0, kLastLabelId + 1), "[Msg ID (" + beyond + ") not defined]");
  EXPECT_EQ(LabelTableText(12, 0, kLastLabelId + 1), "[ID Msg (" + beyond + ") non défini]");
  // The choice is reversed for unknown ids: here only 9 gives English. Language 7 reads "Error"
  // for id 120 but gets the French text for an id without a row.
  EXPECT_EQ(LabelTableText(7, 0, kLastLabelId + 1), "[ID Msg (" + beyond + ") non défini]");
  // 108 and 208 lie within the table's range but have no row; level 3 adds no prefix to their
  // text.
  EXPECT_EQ(LabelTableText(9, 3, 108), "[Msg ID (108) not defined]");
  EXPECT_EQ(LabelTableText(12, 3, 208), "[ID Msg (208) non défini]");
  // The id prints as unsigned, so the largest one shows as 4294967295 and not as -1.
  EXPECT_EQ(LabelTableText(9, 1, 0xFFFFFFFFu), "[Msg ID (4294967295) not defined]");
}

TEST(LabelTable, LevelPrefixes) {
  EXPECT_EQ(LabelTableText(9, 3, 131), "[Error]   Unable to add group '%s' (%s)");
  EXPECT_EQ(LabelTableText(12, 3, 131), "[Erreur]  Ajout du groupe '%s' impossible (%s)");
  // Levels outside 0 to 4 get the same English marker in both languages, on either side of the
  // range.
  EXPECT_EQ(LabelTableText(9, 7, 15), "[!Undefined level!] Close");
  EXPECT_EQ(LabelTableText(12, -1, 15), "[!Undefined level!] Fermer");
  EXPECT_EQ(LabelTableText(9, 1, 15), "[Info]    Close");
  EXPECT_EQ(LabelTableText(12, 2, 15), "[Warning] Fermer");
  EXPECT_EQ(LabelTableText(9, 4, 15), "[Debug]   Close");
  for (WORD language : {WORD(9), WORD(12)}) {
    // The four prefixes are padded to ten characters so that the texts after them line up:
    // "[Info]" takes four blanks and "[Erreur]" two.
    for (int level = 1; level <= 4; ++level) EXPECT_EQ(std::string(GetLabelLevelPrefix(language, level)).size(), 10u);
    EXPECT_STREQ(GetLabelLevelPrefix(language, 0), "");
  }
}

TEST(LabelTable, FormatFillsTheArguments) {
  EXPECT_EQ(FormatLabelText(9, 3, 130, "Sales"), std::string("[Error]   ") + "Group 'Sales' already exists");
  EXPECT_EQ(FormatLabelText(12, 3, 130, "Ventes"), "[Erreur]  Le groupe 'Ventes' existe déjà");
  // The first argument is unsigned to fit the %u of the French row 146.
  EXPECT_EQ(FormatLabelText(12, 0, 146, 3u, 4, 10), "Scan en cours : 3, Terminés : 4/10");
  // The "not defined" text holds no placeholder, so the call needs no arguments.
  EXPECT_EQ(FormatLabelText(9, 0, kLastLabelId + 1), "[Msg ID (" + std::to_string(kLastLabelId + 1) + ") not defined]");
  // Two calls: each result stands on its own.
  std::string first = FormatLabelText(9, 3, 131, "a", "b");
  std::string second = FormatLabelText(9, 3, 131, "c", "d");
  // Compared only after the second call: a buffer shared between calls would show 'c' here.
  EXPECT_EQ(first, "[Error]   Unable to add group 'a' (b)");
  EXPECT_EQ(second, "[Error]   Unable to add group 'c' (d)");
}

// Error texts of the server or the system have no bound: the whole text
// comes back, far beyond any fixed buffer.
TEST(LabelTable, FormatKeepsLongArgumentsWhole) {
  const std::string name(3000, 'n');
  // 70000 is above 65535, so a length kept in 16 bits would also cut the text.
  const std::string reason(70000, 'r');
  std::string text = FormatLabelText(9, 3, 131, name.c_str(), reason.c_str());
  EXPECT_EQ(text, "[Error]   Unable to add group '" + name + "' (" + reason + ")");
  std::string fr = FormatLabelText(12, 3, 127, name.c_str(), "x", reason.c_str());
  EXPECT_EQ(fr, "[Erreur]  Impossible de renommer le terminal '" + name + "' en 'x' (" + reason + ")");
}

// Takes the short language ids only, so 1036 is not defined although 12 is. 0xFFFF has a name of
// its own and is no error.
TEST(LabelTable, LanguageNames) {
  EXPECT_EQ(GetLanguageName(0xFFFF), "Default language");
  EXPECT_EQ(GetLanguageName(12), "Français");
  EXPECT_EQ(GetLanguageName(9), "English");
  EXPECT_EQ(GetLanguageName(7), "[Lang not defined (7)]");
  EXPECT_EQ(GetLanguageName(1036), "[Lang not defined (1036)]");
}

// Installed, the table answers GetLabelText and the dialog caption setter.
TEST(LabelTable, InstalledAsTheLabelTextReader) {
  InstallLabelTable();
  EXPECT_EQ(GetLabelText(12, 0, 239), "&Annuler");
  EXPECT_EQ(GetLabelText(9, 3, 131), "[Error]   Unable to add group '%s' (%s)");
  EXPECT_EQ(GetLabelText(9, 0, 2000), "[Msg ID (2000) not defined]");

  WORD saved = GetInterfaceLanguage();
  SetInterfaceLanguage(12);
  // Each item starts with the control id and the label id: control 2 gets label 239, "&Annuler" in
  // French.
  const DialogItemLabel items[] = {{1, 238, 0}, {2, 239, 0}, {1001, 5, 1}};
  std::vector<std::pair<int, std::string>> set;
  // The setter passed in records each control and text, so no dialog is needed.
  SetDialogItemLabels([&](int control, const std::string& text) { set.emplace_back(control, text); }, items, 3);
  // Restored before the assertions, because a failing ASSERT_EQ leaves the test at once and would
  // keep French for the tests after it.
  SetInterfaceLanguage(saved);
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0].second, "&OK");
  EXPECT_EQ(set[1].second, "&Annuler");
  EXPECT_EQ(set[2], (std::pair<int, std::string>{1001, "Langue :"}));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
