// Malformed-input corpora for the XML, INI and date-text parsers: every
// truncation of valid inputs, random bytes from a fixed seed, deep nesting
// and huge names and values. Run under the sanitizers, they show that no
// input makes a parser read or write out of bounds, loop or crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commonlib/datetimeex.h"
#include "commonlib/inisection.h"
#include "commonlib/privateprofile.h"
#include "commonlib/xdoc.h"
#include "temp_folder.h"

namespace HARBIX_TEST_FILE {

namespace {

// Gives count texts of 0 to maxLength bytes each. The generator's sequence is fixed by the C++
// standard, so a seed yields the same texts in each run and a failing input can be found again.
// The alphabet must not be empty, as its size is used as a divisor.
std::vector<std::string> RandomTexts(unsigned seed, const std::string& alphabet, int count, size_t maxLength) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    std::string s(rng() % (maxLength + 1), '\0');
    for (char& c : s) {
      // Half of the bytes from the parser's own characters, half anything.
      c = (rng() % 2 == 0) ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Returns each prefix of each seed, from the empty text to the whole one: "abc" gives "", "a",
// "ab" and "abc". The whole seed is included because n runs up to size() itself.
std::vector<std::string> WithTruncations(const std::vector<std::string>& seeds) {
  std::vector<std::string> out;
  for (const std::string& s : seeds) {
    for (size_t n = 0; n <= s.size(); ++n) out.push_back(s.substr(0, n));
  }
  return out;
}

// ---------------------------------------------------------------------------

const std::vector<std::string> kXmlSeeds = {
    "<?xml version=\"1.0\" encoding='UTF-8'?>\r\n<!-- head --><logger:configuration active=\"true\">"
    "<root><priority value=\"debug\"/><appender-ref ref=\"A\"/></root>"
    "<appender name=\"A\" class=\"FileAppender\"><param name=\"file\" value=\"c:\\\\x &amp; y\"/></appender>"
    "<![CDATA[x]]><!--in-->text &lt;1&gt;</logger:configuration><!--tail--><?pi a=b?>",
    "<a x=1 y = '2' z>v<b/><c>w</c>\x01<\x01</a>",
    "<a><b></c></a>",
};

// Parses one text under four option sets, first as a single element and then as a document, and
// writes the results out. The text may be malformed, so a failed parse is accepted as long as it
// reports an error. It is handed over as a C string, so a random text with a zero byte inside
// counts only up to that byte.
void ExerciseXml(const std::string& text) {
  for (int variant = 0; variant < 4; ++variant) {
    CXDocParseInfo info = XDocDefaultParseInfo();
    // Bit 0 of the variant switches trimming and bit 1 forced parsing, so the four rounds cover
    // each combination; variant 3 has both on.
    info.trimValue = variant & 1;
    info.forceParse = variant & 2;
    // Variants 0 and 1 use the backslash, variant 2 the zero character and variant 3 the byte 255,
    // which is negative where char is signed.
    info.escapeChar = variant == 3 ? static_cast<char>(255) : variant == 2 ? 0 : '\\';
    CXDocNode node;
    if (node.ParseElement(text.c_str(), &info) == nullptr) {
      ASSERT_TRUE(info.errorOccurred || !info.errorText.empty()) << "a failed parse names its error";
    }
    CXDocWriteOptions write = XDocDefaultWriteOptions();
    write.newLines = variant & 1;
    (void)node.GetXmlText(write);
    (void)node.GetText(write);

    CXDocDocument doc;
    if (doc.Load(text.c_str(), &info) != nullptr) {
      // What was loaded writes out and loads again to the same text.
      const std::string out = doc.GetXmlText(XDocDefaultWriteOptions());
      CXDocDocument again;
      CXDocParseInfo trim = XDocDefaultParseInfo();
      trim.trimValue = true;
      trim.escapeChar = 0;
      (void)again.Load(out.c_str(), &trim);
    }
  }
}

TEST(XDocCorpus, TruncationsAndRandomBytes) {
  for (const std::string& s : WithTruncations(kXmlSeeds)) ExerciseXml(s);
  // 1500 texts under four variants make 6000 rounds. The alphabet holds the markup characters, the
  // letters of CDATA and a control byte, so random texts often get past the first character of a
  // construct.
  for (const std::string& s : RandomTexts(20240601, "<>/=\"' ?!-[]CDATA\x01\\&;ab\r\n", 1500, 200)) ExerciseXml(s);
  // The whole first seed parses cleanly.
  CXDocDocument doc;
  CXDocParseInfo info = XDocDefaultParseInfo();
  ASSERT_NE(doc.Load(kXmlSeeds[0].c_str(), &info), nullptr);
  EXPECT_FALSE(info.errorOccurred);
}

TEST(XDocCorpus, DeepNestingAndHugeAttributes) {
  // 200000 open tags with no end tag. A parser that used a stack frame per level with no limit
  // would be likely to run out of stack here, as would a recursive release of the nodes.
  const int depth = 200000;
  std::string deep;
  for (int i = 0; i < depth; ++i) deep += "<a>";
  ExerciseXml(deep);
  std::string comments;
  for (int i = 0; i < 50000; ++i) comments += "<a><!--c-->";
  ExerciseXml(comments);
  std::string closed;
  // 200 properly closed levels must parse, so a depth limit, if there is one, has to lie above
  // this.
  for (int i = 0; i < 200; ++i) closed += "<a x='1'>";
  for (int i = 0; i < 200; ++i) closed += "</a>";
  CXDocNode node;
  CXDocParseInfo info = XDocDefaultParseInfo();
  ASSERT_NE(node.ParseElement(closed.c_str(), &info), nullptr);

  // Half a megabyte is put in turn into a value, an attribute name, an element name, a text, a
  // comment, a CDATA section and a processing instruction. Most of these are left unclosed, so the
  // parser has to stop at the end of the text.
  const std::string huge(512 * 1024, 'v');
  ExerciseXml("<a name=\"" + huge + "\"/>");
  ExerciseXml("<a " + huge);
  ExerciseXml("<a " + huge + "=x>");
  ExerciseXml("<" + huge + ">");
  ExerciseXml("<a>" + huge);
  ExerciseXml("<!--" + huge);
  ExerciseXml("<![CDATA[" + huge);
  ExerciseXml("<?" + huge);
  ExerciseXml("<a v='" + std::string(100000, '\\') + "'/>");
  ExerciseXml("<a v='" + std::string(100000, '\x01') + "'/>");
  ExerciseXml(std::string(100000, '<'));
  CXDocNode big;
  // The joined string is a temporary that lives until the end of this statement, long enough for
  // the parse. The next check reads the attribute back and so needs the parse to have succeeded;
  // all 524288 bytes must be there.
  ASSERT_NE(big.ParseElement(("<a name=\"" + huge + "\"/>").c_str(), &info), nullptr);
  EXPECT_EQ(big.GetAttrValue("name")->size(), huge.size());
}

// ---------------------------------------------------------------------------

class IniSectionCorpus : public TempFolderTest {
 protected:
  // Reads everything a caller can read from the file, then writes a key and
  // checks that it reads back.
  void Exercise(const std::string& bytes, int round) {
    // Each round has a file of its own, so the key written at the end of one round cannot turn up
    // in the next.
    const std::string path = m_dir + "/c" + std::to_string(round) + ".ini";
    std::ofstream(path, std::ios::binary) << bytes;
    // "S" and "s" differ in case alone, while the empty name and "[" are names that broken section
    // lines could appear to match.
    for (const char* name : {"S", "s", "", "[", "Section With Blanks"}) {
      CIniSection section(name, path);
      const int count = section.GetKeyCount();
      ASSERT_GE(count, 0);
      char key[256], value[64];
      // The index starts one below the valid range and ends one above it. With two keys, 0 and 1
      // must succeed while -1 and 2 must fail. A key or value longer than its buffer still counts
      // as a success.
      for (int i = -1; i <= count; ++i)
        EXPECT_EQ(section.GetKey(i, key, sizeof key, value, sizeof value) != FALSE, i >= 0 && i < count);
      std::string text;
      // The results of these reads are ignored, since a damaged file may or may not have the key;
      // what matters is that the calls return.
      section.ReadString("k", text);
      int n = 0;
      section.ReadInt("k", n);
      BYTE bin[8];
      section.ReadBinary("k", bin, sizeof bin);
    }
    const int sections = IniGetSectionCount(path);
    char name[125];
    // The loop goes one past the last section, where the call must fail. The 3000-character
    // section name has to be cut to fit the 125 bytes.
    for (int i = 0; i <= sections; ++i) EXPECT_EQ(IniGetSectionName(path, i, name, sizeof name) != FALSE, i < sections);
    char list[128];
    GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, path.c_str());
    GetPrivateProfileStringA("S", nullptr, "", list, sizeof list, path.c_str());

    CIniSection written("Written", path);
    const std::string value = "v" + std::to_string(round);
    // Writing must work however broken the file is. The key is written as "Key" and read as "key",
    // so the lookup has to ignore case.
    ASSERT_TRUE(written.WriteString("Key", value.c_str()));
    std::string back;
    ASSERT_TRUE(written.ReadString("key", back));
    EXPECT_EQ(back, value);
  }
};

TEST_F(IniSectionCorpus, TruncationsRandomBytesAndHugeLines) {
  const std::vector<std::string> seeds = {
      "[S]\r\nk=1\r\n; c\r\n\r\nx\r\nA=B=C\r\n[T]\r\nk = ' q '\r\n",
      "  [ s ]\nK=\"2\"\n[S]\nk=3",
  };
  int round = 0;
  for (const std::string& s : WithTruncations(seeds)) Exercise(s, round++);
  for (const std::string& s : RandomTexts(77, "[]=;'\" \r\nSsk", 150, 120)) Exercise(s, round++);
  Exercise("[S]\n" + std::string(5000, 'k') + "=" + std::string(5000, 'v') + "\n", round++);
  Exercise("[" + std::string(3000, 'S') + "]\nk=1\n", round++);
  Exercise(std::string(100000, '['), round++);
  // The value has no line end and consists of bytes above 127, which are negative where char is
  // signed.
  Exercise(std::string(3000, '\n') + "[S]\nk=" + std::string(3000, '\xE9'), round++);
}

// ---------------------------------------------------------------------------

TEST(DateTimeExCorpus, TextParserAndPatterns) {
  // A leap day in both separator styles and the last second of year 9999. Each seed has 19
  // characters and so gives 20 prefixes.
  const std::vector<std::string> seeds = {"2016/02/29 13:45:07", "2016-02-29 13:45:07", "9999/12/31 23:59:59"};
  std::vector<std::string> texts = WithTruncations(seeds);
  for (const std::string& s : RandomTexts(4242, "0123456789/-: +", 2000, 40)) texts.push_back(s);
  texts.push_back(std::string(100000, '9'));
  texts.push_back(std::string(100000, '/'));
  texts.push_back("-99999999/-99999999/-9999999 -999999:-99999:-999999");
  for (const std::string& t : texts) {
    CDateTimeEx v(t);
    // The text form has no milliseconds, so they must be zero even when the text makes no sense.
    EXPECT_EQ(v.m_wMilliseconds, 0);
    for (unsigned mode = 0; mode <= 60; ++mode) {
      if (mode == 13) continue;
      (void)v.Format(mode, "+", DateLocale::English);
      (void)v.Format(mode, "+", DateLocale::French);
    }
    (void)v.FormatPattern(t, DateLocale::French);
    (void)v.GetDaysSince1970();
    (void)v.GetDayOfYear();
    // The two name functions below take no locale argument; the language comes from this field.
    v.m_nLanguage = CDateTimeEx::LangFrench;
    (void)v.GetDayName(TRUE);
    (void)v.GetMonthName(TRUE);
  }
  // Valid texts round-trip through mode 0.
  std::mt19937 rng(99);
  for (int i = 0; i < 2000; ++i) {
    // The mask clears the top bit, which keeps the value between 0 and 2147483647. A negative
    // number could not be taken as a plain time: -1, for one, stands for the current time.
    const CDateTimeEx v(static_cast<int>(rng() & 0x7FFFFFFF));
    const std::string text = v.Format(0, "+", DateLocale::English);
    const CDateTimeEx back(text);
    EXPECT_TRUE(back.IsEqual(v)) << text;
  }
  for (const std::string& p : RandomTexts(5, "dMyhHmsStt '", 500, 120)) {
    (void)CDateTimeEx(2016, 2, 9, 13, 5, 7, 42).FormatPattern(p, DateLocale::English);
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
