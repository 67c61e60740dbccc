/*
 * Pins the exact wording that error codes get from the system, WinInet, ShellExecute, service and
 * common dialog functions, including the fallback for codes without a text. The variants without a
 * code argument read one that was set just before. WinInet texts depend on a registration that can
 * be switched on and off, and the last test checks that threads do not overwrite each other's
 * returned text.
 */
#include "commonlib/base/errortext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/winerror.h"

namespace HARBIX_TEST_FILE {

namespace {

// The code follows the message in decimal and as eight hexadecimal digits, so 183 ends as
// 183/000000B7h.
TEST(ErrorText, SystemMessageWithCode) {
  EXPECT_STREQ(FormatErrorText(2), "The system cannot find the file specified. (2/00000002h)");
  EXPECT_STREQ(FormatErrorText(183), "Cannot create a file when that file already exists. (183/000000B7h)");
  EXPECT_STREQ(FormatErrorText(10061),
               "No connection could be made because the target machine actively refused it. (10061/0000274Dh)");
}

TEST(ErrorText, CodeWithoutMessage) {
  // The decimal part is signed and the hexadecimal part shows the plain bits, hence -1 beside
  // FFFFFFFFh.
  EXPECT_STREQ(FormatErrorText(0xFFFFFFFF), "Error -1/FFFFFFFFh");
  EXPECT_STREQ(FormatErrorText(7777), "Error 7777/00001E61h");
}

// Unregistering first makes the result independent of what ran before, and doing so again at the
// end leaves the messages off for later tests.
TEST(ErrorText, WinInetTextOnlyWhileRegistered) {
  UnregisterWinInetMessages();
  EXPECT_STREQ(FormatErrorText(12007), "Error 12007/00002EE7h");
  RegisterWinInetMessages();
  EXPECT_STREQ(FormatErrorText(12007), "The server name or address could not be resolved (12007/00002EE7h)");
  EXPECT_STREQ(FormatErrorText(12029), "A connection with the server could not be established (12029/00002EFDh)");
  UnregisterWinInetMessages();
  EXPECT_STREQ(FormatErrorText(12007), "Error 12007/00002EE7h");
}

TEST(ErrorText, LastErrorText) {
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_STREQ(GetLastErrorText(), "Access is denied. (5/00000005h)");
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_STREQ(GetLastErrorText(),
               "The process cannot access the file because it is being used by another process. (32/00000020h)");
}

TEST(ErrorText, ShellExecuteTexts) {
  EXPECT_STREQ(GetShellExecuteErrorText(1), "ShellExecute error 1");
  EXPECT_STREQ(GetShellExecuteErrorText(31), "There is no application associated with the given filename extension.");
  EXPECT_STREQ(GetShellExecuteErrorText(-5), "ShellExecute error -5");
}

TEST(ErrorText, ServiceTexts) {
  EXPECT_STREQ(GetServiceErrorText(1060), "The specified service does not exist.");
  // Not in the service table: the system text of the code.
  EXPECT_STREQ(GetServiceErrorText(1057), FormatErrorText(1057));
  SetLastError(1055);
  EXPECT_STREQ(GetLastServiceErrorText(), "The database is locked.");
}

TEST(ErrorText, ServiceFallbackCutTo199) {
  std::string full = FormatErrorText(10060);
  // The cut shows only with a text longer than the buffer can hold. One place of the buffer
  // belongs to the terminating NUL, so the limit is one less than its size.
  ASSERT_GT(full.size(), kServiceErrorTextSize - 1);
  std::string cut = GetServiceErrorText(10060);
  EXPECT_EQ(cut.size(), kServiceErrorTextSize - 1);
  EXPECT_EQ(cut, full.substr(0, kServiceErrorTextSize - 1));
}

TEST(ErrorText, CommDlgTexts) {
  // Without a table entry the code is printed in decimal: 0x5001 is 5 * 4096 + 1 = 20481.
  EXPECT_STREQ(GetCommDlgErrorText(0x5001), "CommDlgError 20481");
  EXPECT_STREQ(GetCommDlgErrorText(0x3002), "A filename is invalid.");
  SetCommDlgExtendedError(0x2001);
  EXPECT_STREQ(GetLastCommDlgErrorText(), "No fonts exist.");
  // Every text of the table fits the buffer whole.
  for (DWORD code : {0x0000u, 0x0003u, 0x0004u, 0x000Bu, 0x100Cu, 0xFFFFu})
    EXPECT_LT(std::strlen(GetCommDlgErrorText(code)), kCommDlgErrorTextSize - 1) << code;
}

TEST(ErrorText, EachThreadKeepsItsOwnText) {
  // Every thread asks for its own code many times and checks the text it got
  // each time, while the others do the same.
  const DWORD codes[] = {2, 3, 5, 32, 87, 183, 10060, 10061};
  std::vector<std::thread> threads;
  // Each thread counts in its own element and the totals are read after the joins, so the counters
  // need no lock.
  std::vector<int> mismatches(std::size(codes), 0);
  for (size_t i = 0; i < std::size(codes); ++i) {
    // The index is captured by value because the loop changes it while the thread runs. The rest
    // is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, i] {
      const DWORD code = codes[i];
      std::string expected;
      for (int round = 0; round < 2000; ++round) {
        const char* text = FormatErrorText(code);
        const char* service = GetServiceErrorText(code);
        // The first round's text becomes the reference for the later rounds, so a text overwritten
        // in between shows up as a mismatch.
        if (expected.empty()) expected = text;
        if (expected != text || std::strncmp(service, GetServiceErrorText(code), kServiceErrorTextSize) != 0)
          ++mismatches[i];
        // Giving up the processor after a round makes the threads' calls interleave more often.
        std::this_thread::yield();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(mismatches[i], 0) << codes[i];
  // The texts of one thread are not overwritten by another thread's calls.
  const char* mine = FormatErrorText(2);
  // Joining at once makes sure that the other thread's call is over before the first text is
  // looked at again.
  std::thread([] { FormatErrorText(5); }).join();
  EXPECT_STREQ(mine, "The system cannot find the file specified. (2/00000002h)");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
