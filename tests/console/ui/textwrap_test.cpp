// Breaking a box's text into lines no wider than the box allows, measured
// as a font would (without a display): at blanks where it can, inside a word
// that is wider than the line alone, every character kept.
#include "console/ui/rules/textwrap.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace HARBIX_TEST_FILE {

namespace {

// One unit a character (a UTF-8 sequence counts once).
int Characters(std::string_view text) {
  int count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

// A font where 'W' is three times as wide as any other character.
int WideW(std::string_view text) {
  int width = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) width += c == 'W' ? 3 : 1;
  return width;
}

TEST(TextWrap, BreaksAtBlanksAndInsideWordsWiderThanTheLine) {
  struct Case {
    const char* text;
    int width;
    const char* lines;
  } cases[] = {
      {"abc def", 10, "abc def"},
      {"aaa bbb ccc", 7, "aaa bbb\nccc"},
      // A word wider than the line alone is cut into heads that fit.
      {"ABCDEFGHIJKLMNOP", 5, "ABCDE\nFGHIJ\nKLMNO\nP"},
      {"x ABCDEFGH y", 4, "x\nABCD\nEFGH\ny"},
      // Never inside a UTF-8 sequence.
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9"},
      // The text's own line ends and blank lines stay; blanks inside a
      // line and at its head stay, those at a break go.
      {"ab\n\ncd", 5, "ab\n\ncd"},
      {"a  b", 10, "a  b"},
      {"  ab cd", 5, "  ab\ncd"},
      {"", 5, ""},
      // One character a line at the least, however narrow.
      {"abc", 0, "a\nb\nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapTextLines(c.text, c.width, Characters), c.lines) << c.text;
  // The longest head that fits, measured as a whole.
  EXPECT_EQ(WrapTextLines("WWWaaa", 5, WideW), "W\nW\nWaa\na");
}

// A question naming a terminal whose name is longer than the line: each
// line fits, and the lines hold every character of the text.
TEST(TextWrap, ALongTerminalNameIsShownWhole) {
  const std::string name = "Terminal-ABCDEFGHIJKLMNOPQRSTUVWXYZ-abcdefghijklmnopqrstuvwxyz-0123456789/ABCDEFGHIJ/WWWW";
  const std::string text = "The host key of terminal '" + name + "*' has changed.\nAccept the new key only when...";
  const int width = 40;
  const std::string wrapped = WrapTextLines(text, width, WideW);
  std::string joined;
  size_t start = 0;
  while (start <= wrapped.size()) {
    size_t end = wrapped.find('\n', start);
    if (end == std::string::npos) end = wrapped.size();
    const std::string line = wrapped.substr(start, end - start);
    EXPECT_LE(WideW(line), width) << line;
    joined += line;
    start = end + 1;
  }
  std::string expected;
  for (char c : text)
    if (c != ' ' && c != '\n') expected += c;
  std::string kept;
  for (char c : joined)
    if (c != ' ') kept += c;
  EXPECT_EQ(kept, expected);
  EXPECT_NE(wrapped.find("'Terminal-"), std::string::npos);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
