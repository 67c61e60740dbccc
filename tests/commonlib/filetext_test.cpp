/*
 * Checks line reading, text writing, hex dumps, and the size, time and handle functions of files,
 * mostly by comparing exact bytes in a temporary folder. Reading tests collect what Gets returns
 * through one shared helper, while writing tests close the file before they read its content back.
 * The last test follows the reader's own debug messages through an appender hung on its logger.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commonlib/datetimeex.h"
#include "commonlib/fileex.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"
#include "temp_folder.h"

namespace HARBIX_TEST_FILE {

namespace {

class FileText : public TempFolderTest {
 protected:
  // Every piece that Gets returns with a buffer of `size`, with its length.
  std::vector<std::pair<std::string, UINT>> ReadAll(const std::string& path, UINT size) {
    CFileText f(0);
    EXPECT_TRUE(f.Open(path, CFileEx::modeRead | CFileEx::shareDenyNone));
    std::vector<std::pair<std::string, UINT>> out;
    std::vector<char> buffer(size);
    // Starts at a value that no piece here reaches, so the check for 0 after the loop proves that
    // Gets sets the length at the end of the file, even for an empty one.
    UINT length = 99999;
    while (f.Gets(buffer.data(), size, &length)) out.emplace_back(buffer.data(), length);
    EXPECT_EQ(length, 0u);
    return out;
  }
};

// A line feed, with or without a carriage return before it, ends a line and is removed; a lone
// carriage return stays in the text. A last line without a line feed is still returned.
TEST_F(FileText, LineReading) {
  using Lines = std::vector<std::pair<std::string, UINT>>;
  EXPECT_EQ(ReadAll(Make("a", "a\r\nb"), 100), (Lines{{"a", 1}, {"b", 1}}));
  EXPECT_EQ(ReadAll(Make("b", "\nx\n"), 100), (Lines{{"", 0}, {"x", 1}}));
  EXPECT_EQ(ReadAll(Make("c", "a\rb\n"), 100), (Lines{{"a\rb", 3}}));
  EXPECT_EQ(ReadAll(Make("d", ""), 100), Lines{});

  const std::string longLine(250, 'z');
  // A buffer of 100 holds 99 characters and the terminating NUL, so the 250 characters arrive as
  // 99 + 99 + 52. The line feed ends the third piece and adds no empty one.
  const Lines pieces = ReadAll(Make("e", longLine + "\nend"), 100);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].first, std::string(99, 'z'));
  EXPECT_EQ(pieces[1].first, std::string(99, 'z'));
  EXPECT_EQ(pieces[2].first, std::string(52, 'z'));
  EXPECT_EQ(pieces[3].first, "end");

  // A NUL ends the text; without a line feed before it the chunk is consumed.
  const Lines nul = ReadAll(Make("f", std::string("ab\0cd\nef", 8)), 100);
  ASSERT_EQ(nul.size(), 1u);
  EXPECT_EQ(nul[0].first, "ab");
  // The length covers all eight bytes consumed, not the two characters before the NUL, so here it
  // differs from the length of the text.
  EXPECT_EQ(nul[0].second, 8u);
  const Lines nulAfter = ReadAll(Make("g", std::string("ab\ncd\0x\ny", 10)), 100);
  // The line feed before the NUL makes "ab" a line of its own. The second piece ends at the NUL,
  // and what follows it is not returned as a further line.
  ASSERT_EQ(nulAfter.size(), 2u);
  EXPECT_EQ(nulAfter[1].first, "cd");
}

// WriteLine, AppendLine and Printf add a line end, whereas WriteString and WriteFormat do not.
// Changing the line end affects later calls only, which is why a single LF stands between CR LF
// pairs in the expected content.
TEST_F(FileText, WritersAndLineEnds) {
  CFileText f(0);
  ASSERT_TRUE(f.OpenOrCreate(PathOf("out.txt"), CFileEx::modeWrite));
  EXPECT_TRUE(f.WriteString("a"));
  EXPECT_TRUE(f.WriteLine("b"));
  EXPECT_TRUE(f.Printf("%d-%s", 7, "x"));
  f.SetLfLineEnd();
  EXPECT_TRUE(f.WriteLine("lf"));
  EXPECT_TRUE(f.WriteFormat("[%03d]", 5));
  f.SetCrLfLineEnd();
  EXPECT_TRUE(f.AppendLine("end"));
  f.Close();
  EXPECT_EQ(ContentsOf(PathOf("out.txt")), "ab\r\n7-x\r\nlf\n[005]end\r\n");

  // A second open keeps the content (no create flag needed), append adds.
  CFileText g(0);
  ASSERT_TRUE(g.OpenForAppend(PathOf("out.txt"), CFileEx::modeWrite));
  EXPECT_TRUE(g.WriteLine("more"));
  g.Close();
  EXPECT_EQ(ContentsOf(PathOf("out.txt")), "ab\r\n7-x\r\nlf\n[005]end\r\nmore\r\n");
}

// The cut is not reported as a failure. The line end is added after it, so the file holds 7999
// characters plus CR LF.
TEST_F(FileText, FormattedTextIsCutAt7999) {
  CFileText f(0);
  ASSERT_TRUE(f.OpenOrCreate(PathOf("long.txt"), CFileEx::modeWrite));
  const std::string big(9000, 'q');
  EXPECT_TRUE(f.Printf("%s", big.c_str()));
  f.Close();
  EXPECT_EQ(ContentsOf(PathOf("long.txt")), std::string(7999, 'q') + "\r\n");
}

TEST_F(FileText, TimeStampedLines) {
  CFileText f(0);
  ASSERT_TRUE(f.OpenOrCreate(PathOf("t.txt"), CFileEx::modeWrite));
  EXPECT_TRUE(f.PrintfWithTime("n=%d", 3));
  f.Close();
  const std::string text = ContentsOf(PathOf("t.txt"));
  // The time stamp takes 19 characters, followed by a blank, the three characters of "n=3" and CR
  // LF. The time itself varies, so only the length, one separator and the tail are checked.
  ASSERT_EQ(text.size(), 19u + 1 + 3 + 2);
  EXPECT_EQ(text.substr(4, 1), "/");
  EXPECT_EQ(text.substr(19), " n=3\r\n");
}

TEST_F(FileText, HexDump) {
  CFileText f(0);
  ASSERT_TRUE(f.OpenOrCreate(PathOf("dump.txt"), CFileEx::modeWrite));
  // Twenty bytes fill one row of sixteen and leave four for a second, short row. The hexadecimal
  // escape ends before the q, which is not a hexadecimal digit, so it stands for the single byte
  // 01.
  const std::string data = "ABCDEFGHIJKLMNOP\x01qrs";
  EXPECT_TRUE(f.HexDump("Title", data.data(), static_cast<int>(data.size())));
  f.Close();
  // Offsets are hexadecimal, so the second row starts at 0010. A short row is padded to the full
  // width in both columns, and the unprintable 01 appears as a dot.
  const std::string expected = std::string(75, '=') + "\r\n" + "Title - dumping 20 (0014h) bytes\r\n" +
                               std::string(75, '-') + "\r\n" +
                               "0000  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  'ABCDEFGH IJKLMNOP'\r\n"
                               "0010  01 71 72 73                                       '.qrs             '\r\n" +
                               std::string(75, '=') + "\r\n";
  EXPECT_EQ(ContentsOf(PathOf("dump.txt")), expected);
}

TEST_F(FileText, OpenFailuresAndSizesAndTimes) {
  CFileText f(0);
  std::string error;
  EXPECT_FALSE(f.OpenOrCreate(PathOf("missing/dir/x.txt"), CFileEx::modeWrite, &error));
  // The folder is what is missing, so the code is 3 (path not found) and not 2 (file not found).
  EXPECT_EQ(GetLastError(), 3u);
  EXPECT_EQ(error.rfind("unable to open file '" + PathOf("missing/dir/x.txt") + "' (", 0), 0u) << error;
  EXPECT_NE(error.find("(3/00000003h))"), std::string::npos) << error;
  EXPECT_FALSE(f.IsOpen());

  // The high part starts at 1, so the 0 expected further down shows that the successful call wrote
  // it.
  DWORD high = 1, low = 0;
  EXPECT_FALSE(CFileEx::GetFileSizeByName(PathOf("nothing"), &high, &low));
  const std::string path = Make("sized", std::string(1234, 'x'));
  ASSERT_TRUE(CFileEx::GetFileSizeByName(path, &high, &low));
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(low, 1234u);

  CDateTimeEx when(2015, 6, 1, 12, 0, 0, 0);
  FILETIME ft;
  when.GetFileTime(ft);
  // A null pointer leaves out a time; here only the last of the three is set and then read back.
  ASSERT_TRUE(CFileEx::SetFileTimeByName(path, nullptr, nullptr, &ft));
  FILETIME written{};
  ASSERT_TRUE(CFileEx::GetFileTimeByName(path, nullptr, nullptr, &written));
  EXPECT_TRUE(CDateTimeEx(written, FALSE).IsEqual(when));

  CFileEx file;
  ASSERT_TRUE(file.Open(path, CFileEx::modeRead));
  EXPECT_FALSE(file.IsEOF());
  EXPECT_EQ(file.Seek(0, CFileEx::end), 1234);
  EXPECT_TRUE(file.IsEOF());
  const int handle = file.GetHandle();
  // An object that already holds a handle refuses another, even its own.
  EXPECT_FALSE(file.Attach(handle));
  // Detach gives the handle up without closing it. That is why a second Detach fails and another
  // object can take the same handle over and still ask for the length.
  EXPECT_TRUE(file.Detach());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.Detach());
  CFileEx other;
  EXPECT_TRUE(other.Attach(handle));
  EXPECT_EQ(other.GetLength(), 1234);
}

// Keeps the messages of the events it receives.
class CaptureAppender : public CAppenderSkeleton {
 public:
  CaptureAppender() : CAppenderSkeleton("FileTextCapture", LOG_LEVEL_ALL, APPENDER_KIND_NULL) {}
  BOOL DoAppend(CLoggingEvent* event) override {
    // Stores a copy of the text, so nothing here points into the event once the call returns.
    if (event != nullptr) messages.push_back(event->message);
    return TRUE;
  }
  std::vector<std::string> messages;
};

TEST_F(FileText, DebugTracesOfTheLineReader) {
  CLogger* log = g_LogFactory.GetLogger("net.trevalo.common.FileText");
  ASSERT_NE(log, nullptr);
  // Lives as long as the process: the logger keeps its appenders.
  static CaptureAppender capture;
  // The appender is static, so messages from an earlier run of this test in the same process would
  // still be in it.
  capture.messages.clear();
  // The static initialiser runs once per process, so repeating the test does not add the appender
  // twice and double the messages.
  static const BOOL added = log->AddAppender(&capture);
  ASSERT_TRUE(added);
  log->SetLevel(LOG_LEVEL_DEBUG);
  ReadAll(Make("trace", "ab\r\ncd"), 100);
  // Above debug level the second read must leave no trace, so the expected list holds the first
  // read alone.
  log->SetLevel(LOG_LEVEL_INFO);
  ReadAll(Make("quiet", "x\n"), 100);
  // The first read takes all six bytes. The line "ab" with its CR LF uses four, so the reader
  // moves back 6 - 4 = 2 bytes and reads "cd" again as the next piece, before a read of 0 ends the
  // loop.
  const std::vector<std::string> expected = {
      "CFileText::Gets: Read=6 BufSize:100",
      "CFileText::Gets: Searching for LF...",
      "CFileText::Gets: LenLine=4",
      "CFileText::Gets: Seeking for 2 bytes",
      "CFileText::Gets: Read=2 BufSize:100",
      "CFileText::Gets: Searching for LF...",
      "CFileText::Gets: LF found '[2 bytes]'",
      "CFileText::Gets: Read=0 BufSize:100",
  };
  EXPECT_EQ(capture.messages, expected);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
