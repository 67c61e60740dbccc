// The terminals list file without a window: the fields a line is written
// with (the separator and line ends kept out of them), the lines read back
// with their missing and odd fields, whole texts with their bad lines and
// both text generations, real files, and a fleet of 200 terminals written
// and read back.
#include "console/operations/terminallist.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "platform/winerror.h"
#include "tests/support/scopedenvironment.h"
#include "tests/support/textfiles.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// Binary mode puts the bytes on disk as given, so "\r\n" and UTF-16 units reach the reader
// unchanged. The stream is a temporary and closes at the end of the statement, so a truncate or
// read on the next line finds the bytes already in the file.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The constant carries no line end of its own, so the tests add CR LF here. One case further down
// cuts the last character off again to get a header that ends in CR alone.
std::string Header() { return std::string(kTerminalListHeader) + "\r\n"; }

// gtest builds a new fixture object for each test, so env_ is made anew and two tests can both use
// names such as large.csv. A failed assertion in SetUp keeps the test body from running without
// its environment.
class TerminalList : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(env_.Made()); }
  test_support::ScopedTestEnvironment env_{"harbix-terminallist"};
};

// ---- writing ----

TEST_F(TerminalList, FieldsKeepTheSeparatorAndLineEndsOut) {
  // Replacement goes character by character and keeps the length: ';' becomes ',', and CR and LF
  // become one blank each, so "two\r\nlines" comes out with two blanks. Quotes and commas stay, as
  // the format gives them no special meaning.
  struct Case {
    const char* value;
    const char* field;
    bool changed;
  } cases[] = {
      {"kiosk 12", "kiosk 12", false},
      {"Caisse née à Zürich", "Caisse née à Zürich", false},
      {"a;b", "a,b", true},
      {";;", ",,", true},
      {"two\r\nlines", "two  lines", true},
      {"end\n", "end ", true},
      {"quote \"q\", comma", "quote \"q\", comma", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    // The flag starts as the opposite of what is expected, so TerminalListField has to write it in
    // both cases. If it set the flag just on a change, the "kiosk 12" row would keep true and
    // fail.
    bool changed = !c.changed;
    EXPECT_EQ(TerminalListField(c.value, &changed), c.field) << c.value;
    EXPECT_EQ(changed, c.changed) << c.value;
  }
}

TEST_F(TerminalList, LineHoldsEightFieldsAndNamesWhatWasReplaced) {
  CTerminalListEntry entry;
  entry.mac = "00:11:22:33:44:55";
  entry.name = "Salle 2";
  entry.group = "Home";
  entry.model = "lrp1";
  entry.address = "10.0.0.5";
  entry.netmask = "255.255.255.0";
  entry.port = 2222;
  entry.serial = "SN-1";
  std::vector<std::string> replaced;
  // The vector receives the titles of changed fields. It must still be empty after this call,
  // because the same vector is passed again below and compared whole there.
  EXPECT_EQ(TerminalListLine(entry, &replaced), "00:11:22:33:44:55;Salle 2;Home;lrp1;10.0.0.5;255.255.255.0;2222;SN-1");
  EXPECT_TRUE(replaced.empty());

  entry.name = "Shop;A";
  entry.group = "Site\nNord";
  entry.serial = "S;1";
  EXPECT_EQ(TerminalListLine(entry, &replaced),
            "00:11:22:33:44:55;Shop,A;Site Nord;lrp1;10.0.0.5;255.255.255.0;2222;S,1");
  // The titles come in column order and name the three fields that held a separator or line end.
  // The model, address, netmask and port were left alone and add nothing.
  EXPECT_EQ(replaced, (std::vector<std::string>{"Terminal name", "Group name", "Serial Number"}));
  // The list of replaced titles is optional, so null is passed here. The entry still holds
  // "Shop;A" and "S;1", which would split into ten fields if the separators were not replaced; the
  // count of eight shows that the columns stay aligned.
  EXPECT_EQ(SplitTerminalListLine(TerminalListLine(entry, nullptr)).size(), kTerminalListFields);

  // TerminalListText takes lines without their ends, puts the header first and adds CR LF after
  // each line, the last one included. An empty fleet still gives a text that reads back as a valid
  // list with no entries.
  EXPECT_EQ(TerminalListText({}), Header());
  EXPECT_EQ(TerminalListText({"a", "b"}), Header() + "a\r\nb\r\n");
}

TEST_F(TerminalList, EntryOfATerminalTakesItsActiveAddress) {
  // inet_addr gives the addresses in network byte order, and the entry must turn them back into
  // dotted text. The 1 after the serial number is the model, which the line shows by its name
  // lrp1.
  CConfigurationTerminalLinux terminal(4, "Accueil", "00:aa:bb:cc:dd:ee", "", "", inet_addr("192.168.1.20"), 0, 0,
                                       inet_addr("255.255.0.0"), 0, 0, "", 22, "SN-4", 1, 4, 2);
  const CTerminalListEntry entry = TerminalListEntryOf(terminal, "Home");
  EXPECT_EQ(TerminalListLine(entry, nullptr), "00:aa:bb:cc:dd:ee;Accueil;Home;lrp1;192.168.1.20;255.255.0.0;22;SN-4");
  // The second interface is the active one: its address is written.
  terminal.m_mac2 = "00:00:00:00:00:00";
  terminal.m_ip2 = "10.1.1.1";
  EXPECT_EQ(TerminalListEntryOf(terminal, "Home").address, "10.1.1.1");
}

// ---- reading ----

TEST_F(TerminalList, LinesReadBackWithTheirMissingAndOddFields) {
  // The values after ok are compared for accepted lines; in the refused rows they are just
  // fillers.
  struct Case {
    const char* line;
    bool ok;
    const char* name;
    // The netmask is kept as the text that was read: "mask" stays "mask" in the entry even though
    // it is noted. The port has no such text form, so 70000, which is above the WORD limit of
    // 65535, and "22x" are stored as 0.
    const char* netmask;
    WORD port;
    const char* serial;
    // One note is expected for each value that could not be used, so the row with both "mask" and
    // 70000 counts 2. Missing or empty fields are not noted, as the five-field rows and ";;;;"
    // show.
    std::size_t notes;
  } cases[] = {
      {"00:11:22:33:44:55;alpha;Home;lrp1;10.0.0.5;255.255.255.0;22;SN-1", true, "alpha", "255.255.255.0", 22, "SN-1",
       0},
      {"00:11:22:33:44:55;alpha;Home;lrp1;10.0.0.5;255.255.255.0;22;SN-1\r", true, "alpha", "255.255.255.0", 22, "SN-1",
       0},
      // Five fields: the netmask, the port and the serial number default.
      {"00:11:22:33:44:55;beta;Home;NoSuchModel;10.0.0.6", true, "beta", "0.0.0.0", 0, "", 0},
      {"00:11:22:33:44:55;gamma;Home;lrp1;10.0.0.7;255.0.0.0", true, "gamma", "255.0.0.0", 0, "", 0},
      // Fields after the eighth are ignored; empty fields count.
      {"00:11:22:33:44:55;;Home;lrp1;10.0.0.8;255.0.0.0;22;S;extra;more", true, "", "255.0.0.0", 22, "S", 0},
      {";;;;", true, "", "0.0.0.0", 0, "", 0},
      // Values that are no address or port read as 0 and are noted.
      {"00:11:22:33:44:55;delta;Home;lrp1;10.0.0.300;255.0.0.0;22;S", true, "delta", "255.0.0.0", 22, "S", 1},
      {"00:11:22:33:44:55;delta;Home;lrp1;10.0.0.9;mask;70000;S", true, "delta", "mask", 0, "S", 2},
      {"00:11:22:33:44:55;delta;Home;lrp1;10.0.0.9;255.0.0.0;22x;S", true, "delta", "255.0.0.0", 0, "S", 1},
      {"00:11:22:33:44:55;delta;Home;lrp1;10.0.0.9;255.0.0.0;65535;S", true, "delta", "255.0.0.0", 65535, "S", 0},
      // Fewer than five fields.
      {"00:11:22:33:44:55;four;Home;lrp1", false, "", "", 0, "", 0},
      {"", false, "", "", 0, "", 0},
      {"\r", false, "", "", 0, "", 0},
  };
  for (const Case& c : cases) {
    // Entry and notes are new for each row, so the count belongs to one line and no value from the
    // row before can make a check pass.
    CTerminalListEntry entry;
    std::vector<std::string> notes;
    ASSERT_EQ(ParseTerminalListLine(c.line, entry, &notes), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(entry.name, c.name) << c.line;
    EXPECT_EQ(entry.netmask, c.netmask) << c.line;
    EXPECT_EQ(entry.port, c.port) << c.line;
    EXPECT_EQ(entry.serial, c.serial) << c.line;
    EXPECT_EQ(notes.size(), c.notes) << c.line;
  }
}

TEST_F(TerminalList, ListedTerminalTakesTheEntry) {
  CTerminalListEntry entry;
  ASSERT_TRUE(
      ParseTerminalListLine("00:11:22:33:44:55;Écran 1;Home;LRP2;10.0.0.5;255.255.255.0;2222;SN-9", entry, nullptr));
  // The id is chosen by the caller, since the list has no column for it. The same holds for the
  // system version, which is therefore expected as 0.
  auto terminal = MakeListedTerminal(entry, 77);
  EXPECT_EQ(terminal->GetId(), 77u);
  EXPECT_EQ(terminal->GetName(), "Écran 1");
  EXPECT_EQ(terminal->m_mac1, "00:11:22:33:44:55");
  EXPECT_EQ(terminal->m_mac2, "");
  EXPECT_EQ(terminal->m_mac3, "");
  EXPECT_EQ(terminal->m_ip1, "10.0.0.5");
  EXPECT_EQ(terminal->m_ip2, "0.0.0.0");
  EXPECT_EQ(terminal->m_netmask1, "255.255.255.0");
  EXPECT_EQ(terminal->m_port, 2222);
  EXPECT_EQ(terminal->m_serialNumber, "SN-9");
  EXPECT_EQ(terminal->m_modelId, 2u);  // the model name without regard to case
  EXPECT_EQ(terminal->m_osMajor, 0);
  EXPECT_EQ(terminal->m_osMinor, 0);

  // A model that is not in the table gives 0; no address gives 0.0.0.0.
  ASSERT_TRUE(ParseTerminalListLine("00:11:22:33:44:56;beta;Home;NoSuchModel;not-an-address", entry, nullptr));
  // The entry still held port 2222 and SN-9 from the first line, and the second line has just five
  // fields. The 0 and the empty serial number below therefore also show that parsing resets fields
  // the new line lacks.
  terminal = MakeListedTerminal(entry, 78);
  EXPECT_EQ(terminal->m_modelId, 0u);
  EXPECT_EQ(terminal->m_ip1, "0.0.0.0");
  EXPECT_EQ(terminal->m_netmask1, "0.0.0.0");
  EXPECT_EQ(terminal->m_port, 0);
  EXPECT_EQ(terminal->m_serialNumber, "");
}

TEST_F(TerminalList, TextsReadUpToTheirFirstBadLine) {
  const std::string line1 = "00:11:22:33:44:01;one;Home;lrp1;10.0.0.1;255.0.0.0;22;S1";
  const std::string line2 = "00:11:22:33:44:02;two;Home;lrp1;10.0.0.2;255.0.0.0;22;S2";
  struct Case {
    std::string text;
    std::size_t entries;
    std::size_t badLine;
  } cases[] = {
      {Header(), 0, 0},
      {kTerminalListHeader, 0, 0},
      {"whatever the header says\r\n" + line1 + "\r\n", 1, 0},
      {Header() + line1 + "\r\n" + line2 + "\r\n", 2, 0},
      {Header() + line1 + "\n" + line2, 2, 0},  // LF ends, no end on the last line
      {Header() + line1 + "\r\n;four;fields;only\r\n" + line2 + "\r\n", 1, 3},
      {Header() + line1 + "\r\n\r\n" + line2 + "\r\n", 1, 3},  // an empty line
      {Header() + "\r\n", 0, 2},
      {"", 0, 1},  // no header at all
  };
  for (const Case& c : cases) {
    const CTerminalList list = ParseTerminalListText(c.text);
    EXPECT_EQ(list.entries.size(), c.entries) << c.text;
    EXPECT_EQ(list.badLine, c.badLine) << c.text;
  }
  const CTerminalList list =
      ParseTerminalListText(Header() + line1 + "\r\n" + "00:11:22:33:44:03;three;Home;lrp1;10.0.0.3;255.0.0.999;99999");
  ASSERT_EQ(list.notes.size(), 2u);
  // An unusable netmask or port does not stop the reading: the line gets a note for each, in
  // column order, with the line number, the text found and the value used instead.
  EXPECT_EQ(list.notes[0], "line 3: IP netmask '255.0.0.999' is no IPv4 address: 0.0.0.0");
  EXPECT_EQ(list.notes[1], "line 3: SSH port '99999' is no port number: 0");
}

// A list written by an older Windows installation is in code page 1252;
// ours are UTF-8. Both read the same names.
TEST_F(TerminalList, BothTextGenerationsRead) {
  // A hex escape takes in every hex digit that follows it, so each one here is followed by a
  // blank, 't' or ';'. A name with a letter from a to f after the escape would need a split
  // literal.
  const std::string cp1252 = Header() + "00:11:22:33:44:01;Caf\xe9 \xc0 c\xf4t\xe9;Home;lrp1;10.0.0.1\r\n";
  const std::string utf8 = Header() + "00:11:22:33:44:01;Café À côté;Home;lrp1;10.0.0.1\r\n";
  for (const std::string& text : {cp1252, utf8}) {
    const CTerminalList list = ParseTerminalListText(text);
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].name, "Café À côté");
  }
}

// UTF-16 text with its byte order mark, as spreadsheet programs save it.
std::string Utf16(const std::u16string& text, bool little) {
  std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
  // The loop goes by 16-bit units, not characters, so a character beyond U+FFFF comes out as its
  // surrogate pair. U+1F600 is D83D DE00, which is written as 3D D8 00 DE in little-endian order.
  for (char16_t unit : text) {
    const char lo = static_cast<char>(unit & 0xFF);
    const char hi = static_cast<char>(unit >> 8);
    bytes += little ? lo : hi;
    bytes += little ? hi : lo;
  }
  return bytes;
}

// Line ends of every kind, UTF-16, and the lines that are read, skipped or
// refused with their reason.
TEST_F(TerminalList, LineEndsEncodingsAndLinesSkippedOrRefused) {
  const std::string line1 = "00:11:22:33:44:01;one;Home;lrp1;10.0.0.1";
  const std::string line2 = "00:11:22:33:44:02;two;Home;lrp1;10.0.0.2";
  const std::u16string header16 = u"MAC address;Terminal name;Group name;Terminal type;IP Address\r\n";
  const std::u16string utf16 = header16 + u"00:11:22:33:44:01;Caf\u00e9 \U0001F600;Home;lrp1;10.0.0.1\r\n";
  const std::string noBom = Utf16(utf16, true).substr(2);
  // The run of 'x' is also far over the field limit, yet the expected reason is the line length,
  // so that limit has to be tested first.
  const std::string longLine = line1 + ";" + std::string(kTerminalListMaxLineLength, 'x');
  // Some rows turn on their counts. line1 has five fields, so ";;;;" leaves fields six to eight
  // empty and puts the long run in the ninth, where the field limit does not apply. The 60000
  // separators stay below the 65536 bytes of a line, and their empty fields give no notes.
  struct Case {
    // Failures are reported by this label rather than by the text, which may be tens of thousands
    // of bytes long or hold NUL bytes.
    const char* what;
    std::string text;
    std::vector<std::string> names;
    std::size_t badLine;
    std::string reason;
    // A skipped line leaves a note here and reading goes on with badLine 0, whereas a refused line
    // ends the reading and fills badLine and the reason.
    std::vector<std::string> notes;
  } cases[] = {
      {"CR alone", Header().substr(0, Header().size() - 1) + line1 + "\r" + line2 + "\r", {"one", "two"}, 0, "", {}},
      {"CR LF, LF and CR mixed", Header() + line1 + "\n" + line2 + "\r", {"one", "two"}, 0, "", {}},
      {"UTF-16 little-endian", Utf16(utf16, true), {"Café 😀"}, 0, "", {}},
      {"UTF-16 big-endian", Utf16(utf16, false), {"Café 😀"}, 0, "", {}},
      {"UTF-16 without its mark",
       noBom,
       {},
       1,
       "the line holds a NUL byte (a UTF-16 text needs its byte order mark)",
       {}},
      {"neither name nor address",
       Header() + ";;Home;lrp1;\r\n" + line1 + "\r\n",
       {"one"},
       0,
       "",
       {"line 2: neither name nor IP address: skipped"}},
      {"a name or an address is enough", Header() + ";;;;10.0.0.9\r\n;named;;;\r\n", {"", "named"}, 0, "", {}},
      {"one huge line",
       std::string(kTerminalListMaxLineLength + 1, 'x'),
       {},
       1,
       "the line is longer than 65536 bytes",
       {}},
      {"a huge terminal line",
       Header() + line1 + "\r\n" + longLine + "\r\n",
       {"one"},
       3,
       "the line is longer than 65536 bytes",
       {}},
      {"a huge field",
       Header() + "00:11:22:33:44:01;" + std::string(kTerminalListMaxFieldLength + 1, 'n') + ";;;",
       {},
       2,
       "a field is longer than 4096 bytes",
       {}},
      {"long fields after the eighth are ignored",
       Header() + line1 + ";;;;" + std::string(kTerminalListMaxFieldLength + 1, 'i'),
       {"one"},
       0,
       "",
       {}},
      {"many separators", Header() + line1 + std::string(60000, ';'), {"one"}, 0, "", {}},
      {"too few fields", Header() + "a;b;c\r\n", {}, 2, "fewer than 5 fields", {}},
      {"a quoted MAC address",
       Header() + line1 + "\r\n\"00:11:22:33:44:02\";\"two\";Home;lrp1;10.0.0.2\r\n",
       {"one"},
       3,
       "MAC address '\"00:11:22:33:44:02\"' is no MAC address",
       {}},
      {"a MAC address cut short",
       Header() + "00:11:22:33:44;two;Home;lrp1;10.0.0.2\r\n",
       {},
       2,
       "MAC address '00:11:22:33:44' is no MAC address",
       {}},
      {"a MAC address with mixed separators",
       Header() + "00:11-22:33:44:55;two;Home;lrp1;10.0.0.2\r\n",
       {},
       2,
       "MAC address '00:11-22:33:44:55' is no MAC address",
       {}},
      {"dashes and capitals", Header() + "00-1A-2B-3C-4D-5E;two;Home;lrp1;10.0.0.2\r\n", {"two"}, 0, "", {}},
      {"a quoted IP address",
       Header() + "00:11:22:33:44:02;two;Home;lrp1;\"10.0.0.2\"\r\n",
       {},
       2,
       "IP address '\"10.0.0.2\"' is no IPv4 address",
       {}},
      {"empty file", "", {}, 1, "the file is empty", {}},
  };
  for (const Case& c : cases) {
    const CTerminalList list = ParseTerminalListText(c.text);
    // Comparing the names as one vector checks the number of entries and their order together.
    std::vector<std::string> names;
    for (const CTerminalListEntry& entry : list.entries) names.push_back(entry.name);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(list.badLine, c.badLine) << c.what;
    EXPECT_EQ(list.badReason, c.reason) << c.what;
    EXPECT_EQ(list.notes, c.notes) << c.what;
  }
}

// Only regular files are opened: a FIFO without a writer, a device and a
// folder are refused at once, and a file too large says so in words.
TEST_F(TerminalList, OnlyRegularFilesOfAListsSizeAreRead) {
  const std::string fifo = env_.At("fifo.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading would normally wait for a writer, and /dev/zero has no end, so a
  // reader that did not look at the kind of file first could hang the test here.
  for (const std::string& path : {fifo, std::string("/dev/zero"), env_.MakeFolder("folder.csv")}) {
    CTerminalList list;
    std::string error;
    EXPECT_FALSE(ReadTerminalListFile(path, list, &error)) << path;
    EXPECT_EQ(error, "it is no regular file") << path;
  }
  const std::string large = env_.At("large.csv");
  WriteFile(large, Header());
  // truncate extends the file to 100 MB without any data being written, so the size limit can be
  // tested quickly.
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(100) << 20), 0);
  CTerminalList list;
  std::string error;
  EXPECT_FALSE(ReadTerminalListFile(large, list, &error));
  EXPECT_EQ(error, "the file is larger than 64 MB, the most a terminals list may hold");

  const std::string utf16 = env_.At("utf16.csv");
  WriteFile(utf16, Utf16(u"header\r\n00:11:22:33:44:01;one;Home;lrp1;10.0.0.1\r\n", true));
  // The list and error text from the failed read above are used again, so a successful read has to
  // fill the list whatever went before.
  ASSERT_TRUE(ReadTerminalListFile(utf16, list, &error)) << error;
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.entries[0].address, "10.0.0.1");
}

TEST_F(TerminalList, FilesThatCannotBeRead) {
  CTerminalList list;
  std::string error;
  EXPECT_FALSE(ReadTerminalListFile(env_.At("missing.csv"), list, &error));
  EXPECT_EQ(error, GetSystemMessageText(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(ReadTerminalListFile(env_.MakeFolder("folder.csv"), list, &error));
  EXPECT_FALSE(error.empty());
  // A file far too large for a list is refused before it is read.
  const std::string large = env_.At("large.csv");
  WriteFile(large, Header());
  // One byte over the limit tests the boundary itself.
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(kTerminalListMaxFileSize) + 1), 0);
  EXPECT_FALSE(ReadTerminalListFile(large, list, &error));
  EXPECT_FALSE(error.empty());

  EXPECT_FALSE(WriteTerminalListFile(env_.At("no/such/folder/list.csv"), Header(), &error));
  // A missing folder is reported as a missing path, not as a missing file, and writing does not
  // create the folder.
  EXPECT_EQ(error, GetSystemMessageText(ERROR_PATH_NOT_FOUND));
}

// An existing file is replaced whole; a link at the path is replaced, not
// written through.
TEST_F(TerminalList, WritingReplacesTheFile) {
  const std::string path = env_.At("list.csv");
  // The old content is longer than the new text, so bytes left over from writing in place would
  // show up in the comparison.
  WriteFile(path, std::string(5000, 'x'));
  std::string error;
  ASSERT_TRUE(WriteTerminalListFile(path, Header() + "a;b;c;d;e\r\n", &error)) << error;
  EXPECT_EQ(test_text::ReadFile(path), Header() + "a;b;c;d;e\r\n");

  const std::string target = env_.At("target.txt");
  WriteFile(target, "keep");
  const std::string link = env_.At("link.csv");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(WriteTerminalListFile(link, Header(), &error)) << error;
  EXPECT_EQ(test_text::ReadFile(target), "keep");
  // is_symlink looks at the path itself without following it, so this shows that a file of its own
  // now stands where the link was.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(test_text::ReadFile(link), Header());
}

// 200 terminals with blanks, letters of several scripts and the separator
// in their names: written to a file and read back, each terminal is the
// same but for ';' written as ','.
TEST_F(TerminalList, TwoHundredTerminalsReadBackAsWritten) {
  const char* const names[] = {"Salle de réunion", "Kasse Zürich", "Приёмная", "受付 端末", "Ωmega bar", "a;b"};
  std::vector<std::unique_ptr<CConfigurationTerminalLinux>> fleet;
  for (unsigned i = 0; i < 200; ++i) {
    const std::string name = StrFormat("%s %u", names[i % 6], i);
    // The loop index is built into the MAC and IP addresses, which keeps them distinct: for 199
    // they are 00:11:22:33:00:c7 and 10.1.99.200.
    const std::string mac = StrFormat("00:11:22:33:%02x:%02x", i / 256, i % 256);
    const std::string ip = StrFormat("10.%u.%u.%u", i / 100, i % 100, 1 + i % 250);
    // Ports run from 22 to 221, the netmask alternates, and the model goes through 0, 1 and 2.
    // Model 0 has to survive the trip as well, although the list stores models by name.
    fleet.push_back(std::make_unique<CConfigurationTerminalLinux>(
        i + 1, name, mac, "", "", inet_addr(ip.c_str()), 0, 0, inet_addr(i % 2 ? "255.255.0.0" : "255.255.255.0"), 0, 0,
        "", static_cast<WORD>(22 + i), StrFormat("SN %u é", i), i % 3, 0, 0));
  }
  std::vector<std::string> lines;
  std::size_t replacedNames = 0;
  for (const auto& terminal : fleet) {
    std::vector<std::string> replaced;
    lines.push_back(TerminalListLine(TerminalListEntryOf(*terminal, "Accueil général"), &replaced));
    replacedNames += replaced.size();
  }
  // The name with the separator is used for the indexes 5, 11 and so on up to 197, which makes 33.
  // Group and serial number hold nothing to replace, so the count comes from names alone.
  EXPECT_EQ(replacedNames, 33u);  // the names "a;b": one terminal in six
  const std::string path = env_.At("list_terms_Accueil.csv");
  std::string error;
  ASSERT_TRUE(WriteTerminalListFile(path, TerminalListText(lines), &error)) << error;

  CTerminalList list;
  ASSERT_TRUE(ReadTerminalListFile(path, list, &error)) << error;
  EXPECT_EQ(list.badLine, 0u);
  // No notes means that no netmask or port had to be replaced by its fallback on the way back.
  EXPECT_TRUE(list.notes.empty());
  ASSERT_EQ(list.entries.size(), fleet.size());
  for (std::size_t i = 0; i < fleet.size(); ++i) {
    const CConfigurationTerminalLinux& before = *fleet[i];
    EXPECT_EQ(list.entries[i].group, "Accueil général");
    // The ids differ from those of the fleet on purpose of the call: they are not in the list, so
    // they are given anew and not compared below.
    auto after = MakeListedTerminal(list.entries[i], 1000 + static_cast<DWORD>(i));
    std::string name = before.GetName();
    for (char& c : name)
      if (c == ';') c = ',';
    EXPECT_EQ(after->GetName(), name);
    EXPECT_EQ(after->m_mac1, before.m_mac1);
    EXPECT_EQ(after->m_ip1, before.m_ip1);
    EXPECT_EQ(after->m_netmask1, before.m_netmask1);
    EXPECT_EQ(after->m_port, before.m_port);
    EXPECT_EQ(after->m_serialNumber, before.m_serialNumber);
    EXPECT_EQ(after->m_modelId, before.m_modelId);
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
