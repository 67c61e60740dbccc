/*
 * Checks text that is to go into a shell command or a terminal path. Quoting is compared with
 * exact strings and then run through a real /bin/sh, which has to print the original text back.
 * The path, mode, account, package and file name checks are run on accepted and refused examples.
 */
#include "console/model/shellquote.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/peers/linux_terminal.h"

namespace HARBIX_TEST_FILE {

namespace {

TEST(ShellQuote, QuotesEverySingleQuote) {
  EXPECT_EQ(QuoteForShell("abc"), "abc");
  // QuoteForShell adds no outer quotes. For a single quote it closes the quoted part, puts the
  // quote in double quotes and opens a new part; ShellQuote adds the outer pair, so empty text
  // becomes ''.
  EXPECT_EQ(QuoteForShell("it's"), "it'\"'\"'s");
  EXPECT_EQ(ShellQuote(""), "''");
  EXPECT_EQ(ShellQuote("a b;rm -rf /"), "'a b;rm -rf /'");
  EXPECT_EQ(ShellQuote("'"), "''\"'\"''");
}

// The shell gives back exactly the quoted text, whatever it holds.
TEST(ShellQuote, ShellReadsTheTextBack) {
  for (const std::string text : {"plain", "it's", "$(touch x)`id`", "a\nb", "\\'\"\"'", "-n", "*?[]{}"}) {
    std::string out;
    // printf %s adds no line end, so the output can be compared byte for byte.
    int rc = peers::RunProgram({"/bin/sh", "-c", "printf %s " + ShellQuote(text)}, {}, &out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(out, text);
  }
}

// Only a whole path part of ".." is refused: "/config/.." fails, while "/config/..x" and
// "/config/x.." pass.
TEST(ShellQuote, TerminalPaths) {
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"/config/configuration", true},
      {"/config/cert/vpn/ca.crt", true},
      {"/config/", true},
      {"/pkg/a+b_c-1.2", true},
      {"/", true},
      {"", false},
      {"config/x", false},
      {"/config/../etc/shadow", false},
      {"/..", false},
      {"/config/..", false},
      {"/config/a b", false},
      {"/config/x;reboot", false},
      {"/config/$(id)", false},
      {"/config/x'y", false},
      {"/config/a\\b", false},
      {"/config/..x", true},
      {"/config/x..", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeTerminalPath(c.path), c.safe) << c.path;
}

TEST(ShellQuote, ModesAccountsPackages) {
  // Three or four octal digits: "75" is too short, "07555" too long, and "789" has digits above 7.
  EXPECT_TRUE(IsSafeFileMode("755"));
  EXPECT_TRUE(IsSafeFileMode("0644"));
  EXPECT_FALSE(IsSafeFileMode("75"));
  EXPECT_FALSE(IsSafeFileMode("07555"));
  EXPECT_FALSE(IsSafeFileMode("789"));
  EXPECT_FALSE(IsSafeFileMode("u+x"));

  EXPECT_TRUE(IsSafeAccountName("root"));
  EXPECT_TRUE(IsSafeAccountName("_apt"));
  EXPECT_TRUE(IsSafeAccountName("www-data"));
  EXPECT_FALSE(IsSafeAccountName(""));
  EXPECT_FALSE(IsSafeAccountName("Root"));
  EXPECT_FALSE(IsSafeAccountName("1user"));
  EXPECT_FALSE(IsSafeAccountName("-x"));
  EXPECT_FALSE(IsSafeAccountName("root;reboot"));

  EXPECT_TRUE(IsSafePackageName("citrix-client_13.1+b2"));
  EXPECT_FALSE(IsSafePackageName(""));
  EXPECT_FALSE(IsSafePackageName(".."));
  EXPECT_FALSE(IsSafePackageName("a/b"));
  EXPECT_FALSE(IsSafePackageName("a b"));
  EXPECT_FALSE(IsSafePackageName("a;reboot"));

  EXPECT_TRUE(IsBareFileName("root ca.pem"));
  EXPECT_TRUE(IsBareFileName("..pem"));
  for (const char* name : {"", ".", "..", "a/b", "a\\b", "/x"}) EXPECT_FALSE(IsBareFileName(name)) << name;
  // The explicit length 3 keeps the zero byte inside the view; without it the name would be read
  // as "a".
  EXPECT_FALSE(IsBareFileName(std::string_view("a\0b", 3)));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
