/*
 * Checks the CRegistry class and the free registry functions against a store kept in files. The
 * fixture gives each test a fresh folder and names it in HARBIX_REGISTRY_DIR before the test opens
 * a key, so tests share no stored data. What they do share is the registry logger and one global
 * appender that records its events; taking the record also empties it, so a test takes it once
 * just before the step whose log lines it compares. The tests go from single reads and writes
 * through walks, tree copies, renames and deletions to transactions, a user without write access
 * and a writer killed halfway.
 */
#include "commonlib/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/base/errortext.h"
#include "commonlib/urlprotocol.h"
#include "commonlib/windowplacement.h"
#include "inchild.h"
#include "logging/appender.h"
#include "logging/logfactory.h"
#include "otheruser.h"
#include "scopedenvironment.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// Must be the name the registry code logs under, otherwise the capture records nothing.
constexpr const char* kLoggerName = "net.trevalo.common.registry";

// Keeps every event of the registry logger.
class CaptureAppender : public CAppenderSkeleton {
 public:
  CaptureAppender() : CAppenderSkeleton("RegistryCapture", LOG_LEVEL_ALL, APPENDER_KIND_SKELETON) {}
  BOOL DoAppend(CLoggingEvent* event) override {
    std::lock_guard<std::mutex> hold(mu_);
    // The text is stored as a string of its own, so the record does not depend on the event after
    // this call.
    lines_.emplace_back(event->level, event->message);
    return TRUE;
  }
  // Hands over the record and leaves an empty one under the same lock, so no event is returned
  // twice or lost between the two steps.
  std::vector<std::pair<int, std::string>> Take() {
    std::lock_guard<std::mutex> hold(mu_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<int, std::string>> lines_;
};

// Global because the logger keeps its address from one test to the next.
CaptureAppender g_capture;

// Can be called any number of times: an appender that is already attached is not added again,
// which would record events twice. It is needed again after the logger has been replaced, since a
// new one has neither this appender nor this level.
void AttachCapture() {
  CLogger* logger = g_LogFactory.GetLogger(kLoggerName);
  logger->SetLevel(LOG_LEVEL_ALL);
  for (int i = 0; i < logger->GetAppenderCount(); ++i)
    if (logger->GetAppender(i) == &g_capture) return;
  logger->AddAppender(&g_capture);
}

class CRegistryTest : public ::testing::Test {
 protected:
  // The folder must exist before the variable names it, and the capture is emptied last so that a
  // test does not see events from an earlier one.
  void SetUp() override {
    dir_ = MakeOtherUserFolder("cregistry", &unreachable_);
    ASSERT_FALSE(dir_.empty());
    chmod(dir_.c_str(), 0700);
    env_.Set("HARBIX_REGISTRY_DIR", dir_);
    AttachCapture();
    g_capture.Take();
  }
  void TearDown() override {
    env_.Restore();
    // A test may have taken away write permission, and entries of a folder without it cannot be
    // removed. The error_code form of remove_all below does not throw if something stays behind.
    chmod(dir_.c_str(), 0700);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Looks for one exact line anywhere in the record, for tests where the lines around it do not
  // matter.
  static bool Logged(const std::vector<std::pair<int, std::string>>& lines, int level, const std::string& text) {
    for (const auto& [l, t] : lines)
      if (l == level && t == text) return true;
    return false;
  }
  // Gives the marker both when the key cannot be opened and when the value cannot be read. Opening
  // with FALSE keeps the check itself from creating the key.
  static std::string Read(HKEY root, const char* path, const char* name) {
    CRegistry key(root, path, nullptr, KEY_READ);
    std::string value = "<missing>";
    if (key.Open(FALSE)) key.QueryValue(name, value);
    return value;
  }
  // A key that cannot be opened gives a list with the marker in it, which differs from the empty
  // list of a key without sub-keys.
  static std::vector<std::string> SubKeys(HKEY root, const char* path) {
    std::vector<std::string> names;
    CRegistry key(root, path, nullptr, KEY_READ);
    if (!key.Open(FALSE)) return {"<missing>"};
    char name[1000];
    for (DWORD i = 0; key.EnumKey(i, name, sizeof name); ++i) names.push_back(name);
    return names;
  }

  std::string dir_;
  ScopedEnvironmentVariables env_;
  std::string unreachable_;  // why the user 65534 cannot enter dir_
};

TEST_F(CRegistryTest, OpenMissingKeyWithAndWithoutCreate) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\Trevalo\\Missing", nullptr, KEY_ALL_ACCESS);
  // The constructor logs a line too, so the record is emptied before the call under test.
  g_capture.Take();
  EXPECT_FALSE(key.Open(FALSE));
  EXPECT_EQ(key.GetErrorCode(), ERROR_FILE_NOT_FOUND);
  const std::string error = FormatErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(g_capture.Take(),
            (std::vector<std::pair<int, std::string>>{
                {LOG_LEVEL_DEBUG, "CRegistry::Open (subkey=Software\\Trevalo\\Missing)"},
                {LOG_LEVEL_DEBUG, "CRegistry::Open error (" + error + ")"},
                {LOG_LEVEL_DEBUG, "CRegistry::Open RegOpenKeyEx (" + error + ")(Software\\Trevalo\\Missing)"},
            }));
  // The failed open must not have left the key behind.
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Trevalo\\Missing"));

  EXPECT_TRUE(key.Open(TRUE));
  EXPECT_EQ(key.GetErrorCode(), ERROR_SUCCESS);
  EXPECT_TRUE(Logged(g_capture.Take(), LOG_LEVEL_DEBUG, "CRegistry::Open Ok (Key created)!!!"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Trevalo\\Missing"));

  // Closing an object that was never opened counts as success and only logs that fact.
  CRegistry never(HKEY_CURRENT_USER, "Software\\X", nullptr, KEY_READ);
  g_capture.Take();
  EXPECT_TRUE(never.Close());
  EXPECT_EQ(g_capture.Take(),
            (std::vector<std::pair<int, std::string>>{{LOG_LEVEL_DEBUG, "CRegistry::Close Software\\X"},
                                                      {LOG_LEVEL_DEBUG, "CRegistry::Close Software\\X (not opened)"}}));
}

// A read copies the stored bytes into the caller's variable without comparing types; what decides
// is whether they fit. Missing values and values that are too long fail, each with its own code.
TEST_F(CRegistryTest, ReadsTakeTheBytesWhateverTheType) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\Reads", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(TRUE));
  ASSERT_TRUE(key.SetValue("Short", "abc"));
  ASSERT_TRUE(key.SetValue("Long", "abcd"));
  ASSERT_TRUE(key.SetValue("AllBits", static_cast<DWORD>(0xFFFFFFFFu)));
  ASSERT_TRUE(key.SetValue("Word", static_cast<WORD>(0xFFFF)));
  ASSERT_TRUE(key.SetValue("Byte", static_cast<BYTE>(0x7F)));
  ASSERT_TRUE(key.SetValue("Big", static_cast<DWORD64>(0x1122334455667788ull)));
  ASSERT_TRUE(key.SetValue("Double", 2.5));
  ASSERT_TRUE(key.SetValue("Long32", -7L));

  // A text of at most 4 bytes reads as a DWORD; a longer one gives 234.
  DWORD dw = 0;
  EXPECT_TRUE(key.QueryValue("Short", dw));
  // "abc" is stored with its ending NUL as the bytes 61 62 63 00, which read as a little-endian
  // number give 0x00636261.
  EXPECT_EQ(dw, 0x00636261u);
  dw = 42;
  EXPECT_FALSE(key.QueryValue("Long", dw));
  // "abcd" and its NUL take 5 bytes, one more than a DWORD holds.
  EXPECT_EQ(key.GetErrorCode(), ERROR_MORE_DATA);

  int all = 0;
  EXPECT_TRUE(key.QueryValue("AllBits", all));
  // The same four bytes, all bits set, read into a signed int give -1.
  EXPECT_EQ(all, -1);

  // WORD and BYTE are stored as REG_DWORD.
  DWORD type = 0, size = 8;
  BYTE raw[8] = {};
  EXPECT_TRUE(key.QueryValue("Word", &type, raw, &size));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, 4u);
  DWORD word = 0;
  EXPECT_TRUE(key.QueryValue("Word", word));
  EXPECT_EQ(word, 65535u);
  // The size is the buffer's capacity on the way in and the value's length on the way out. It
  // holds 4 after the call above, so it is set back to 8.
  size = 8;
  EXPECT_TRUE(key.QueryValue("Byte", &type, raw, &size));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  BYTE b = 0;
  EXPECT_TRUE(key.QueryValue("Byte", b));
  EXPECT_EQ(b, 0x7F);

  // A REG_DWORD read into a DWORD64 changes only the low four bytes.
  DWORD64 wide = 0xAAAAAAAA00000000ull;
  EXPECT_TRUE(key.QueryValue("AllBits", wide));
  // The upper half still holds the caller's own AAAAAAAA, so a caller that wants just the stored
  // number has to start from 0.
  EXPECT_EQ(wide, 0xAAAAAAAAFFFFFFFFull);
  EXPECT_TRUE(key.QueryValue("Big", wide));
  EXPECT_EQ(wide, 0x1122334455667788ull);
  size = 8;
  EXPECT_TRUE(key.QueryValue("Big", &type, raw, &size));
  EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));

  double d = 0;
  EXPECT_TRUE(key.QueryValue("Double", d));
  EXPECT_EQ(d, 2.5);
  long l = 0;
  EXPECT_TRUE(key.QueryValue("Long32", l));
  EXPECT_EQ(l, -7);

  // A missing value leaves the variable untouched.
  WORD w = 1234;
  EXPECT_FALSE(key.QueryValue("Nothing", w));
  EXPECT_EQ(w, 1234);
  EXPECT_EQ(key.GetErrorCode(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(key.ExistValue("Nothing"));
  // The value was written as "Word": names are matched without regard to case.
  EXPECT_TRUE(key.ExistValue("word"));
}

// The limit counts the ending NUL: 3998 characters make 3999 bytes and fit, 3999 characters make
// 4000 and do not. A refused read leaves the caller's string as it was.
TEST_F(CRegistryTest, StringReadsStopAt3999Bytes) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\Strings", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(TRUE));
  ASSERT_TRUE(key.SetValue("Fits", std::string(3998, 'x')));
  ASSERT_TRUE(key.SetValue("TooLong", std::string(3999, 'y')));
  std::string text = "before";
  g_capture.Take();
  EXPECT_TRUE(key.QueryValue("Fits", text));
  EXPECT_EQ(text, std::string(3998, 'x'));
  // The logged length is the 3998 characters plus the NUL.
  EXPECT_TRUE(Logged(g_capture.Take(), LOG_LEVEL_DEBUG, "CRegistry::QueryValue (CString) - ValVar:3999"));
  text = "before";
  EXPECT_FALSE(key.QueryValue("TooLong", text));
  EXPECT_EQ(key.GetErrorCode(), ERROR_MORE_DATA);
  EXPECT_EQ(text, "before");

  // The text-buffer form stops at its size - 1 and ends the text.
  char small[4];
  // With a buffer of 4, three bytes are left for the value. "ab" and its NUL take exactly 3, while
  // the long text fails.
  EXPECT_FALSE(key.QueryValue("Fits", small, sizeof small));
  ASSERT_TRUE(key.SetValue("Two", "ab"));
  EXPECT_TRUE(key.QueryValue("Two", small, sizeof small));
  EXPECT_STREQ(small, "ab");
}

// Compares the whole record, so an added, missing or reordered log line fails here as well as a
// changed one.
TEST_F(CRegistryTest, LogLinesOfReadsAndWrites) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\Logs", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(TRUE));
  g_capture.Take();
  ASSERT_TRUE(key.SetValue("ProxyPassword", "s3cret!"));
  ASSERT_TRUE(key.SetValue("Word", static_cast<WORD>(7)));
  const BYTE bytes[] = {0xAB};
  ASSERT_TRUE(key.SetValue("Bin", bytes, 1));
  ASSERT_TRUE(key.SetValue("Q", static_cast<DWORD64>(5)));
  WORD w = 0;
  ASSERT_TRUE(key.QueryValue("Word", w));
  EXPECT_FALSE(key.QueryValue("Missing", w));
  const auto lines = g_capture.Take();
  const std::string error = FormatErrorText(ERROR_FILE_NOT_FOUND);
  // The text value shows only its length, 7 for "s3cret!", and never its content. The WORD forms
  // pass their work to the DWORD forms, which is why those calls log two lines. The failing read
  // adds a third line with the error text.
  EXPECT_EQ(lines, (std::vector<std::pair<int, std::string>>{
                       {LOG_LEVEL_DEBUG, "CRegistry::SetValue (TCHAR *)(ProxyPassword (7))"},
                       {LOG_LEVEL_DEBUG, "CRegistry::SetValue (WORD)(Word)"},
                       {LOG_LEVEL_DEBUG, "CRegistry::SetValue (DWORD)(Word 7)"},
                       {LOG_LEVEL_DEBUG, "CRegistry::SetValue (void *)(Bin 1 AB 00 ...)"},
                       {LOG_LEVEL_DEBUG, "CRegistry::SetValue (DWORD64)(Q 5)"},
                       {LOG_LEVEL_DEBUG, "CRegistry::QueryValue (WORD)(Word)"},
                       {LOG_LEVEL_DEBUG, "CRegistry::QueryValue (DWORD)(Word)"},
                       {LOG_LEVEL_DEBUG, "CRegistry::QueryValue (WORD)(Missing)"},
                       {LOG_LEVEL_DEBUG, "CRegistry::QueryValue (DWORD)(Missing)"},
                       {LOG_LEVEL_DEBUG, "CRegistry::QueryValue ('Missing', DWORD) RegQueryValueEx (" + error + ")"},
                   }));
  for (const auto& line : lines) EXPECT_EQ(line.second.find("s3cret"), std::string::npos);

  // Nothing is formatted for a level the logger does not pass.
  g_LogFactory.GetLogger(kLoggerName)->SetLevel(LOG_LEVEL_INFO);
  // The read fails as it did above, but at INFO its debug lines are not passed on. The level goes
  // back to ALL straight after, before the record is checked.
  EXPECT_FALSE(key.QueryValue("Missing", w));
  g_LogFactory.GetLogger(kLoggerName)->SetLevel(LOG_LEVEL_ALL);
  EXPECT_TRUE(g_capture.Take().empty());
}

TEST_F(CRegistryTest, EnumerationCountsAndSearches) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\Enum", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(TRUE));
  // The mixed case lets the search below show that a name is found in any case and returned as it
  // is stored.
  for (const char* sub : {"Beta", "alpha", "Gamma"}) key.OpenSubKey(sub);
  const BYTE one[] = {1};
  ASSERT_TRUE(key.SetValue("Text", "Hello World"));
  ASSERT_TRUE(key.SetValue("Blob1", one, 1));
  ASSERT_TRUE(key.SetValue("Number", 3));
  ASSERT_TRUE(key.SetValue("Blob2", one, 1));

  EXPECT_EQ(key.GetSubKeyCount(), 3u);
  EXPECT_EQ(key.GetValueCount(), 4u);
  // Counting walks the entries until there are no more, and the code of that last step stays in
  // the object. Here it marks the normal end and not a failure.
  EXPECT_EQ(key.GetErrorCode(), ERROR_NO_MORE_ITEMS);
  std::string found;
  EXPECT_TRUE(key.FindSubKey("ALPHA", &found));
  EXPECT_EQ(found, "alpha");
  EXPECT_FALSE(key.FindSubKey("Delta", &found));
  EXPECT_TRUE(key.ValueContains("Text", "o wOR"));
  EXPECT_FALSE(key.ValueContains("Text", "planet"));
  // A missing value does not contain even the empty text, which a stored text would.
  EXPECT_FALSE(key.ValueContains("Missing", ""));
  EXPECT_TRUE(RegistryValueContains(HKEY_CURRENT_USER, "Software\\Enum", "Text", "WORLD"));
  EXPECT_FALSE(RegistryValueContains(HKEY_CURRENT_USER, "Software\\None", "Text", "WORLD"));

  // The cursor form walks the REG_BINARY values only.
  char name[32];
  // Four values exist, and the two that are not binary are passed over without ending the walk.
  std::vector<std::string> blobs;
  while (key.EnumKey(name, sizeof name)) blobs.push_back(name);
  EXPECT_EQ(blobs, (std::vector<std::string>{"Blob1", "Blob2"}));
  key.SetKey(HKEY_CURRENT_USER, "Software\\Enum", nullptr, KEY_ALL_ACCESS);  // cursor back to 0
  ASSERT_TRUE(key.Open(FALSE));
  EXPECT_TRUE(key.EnumKey(name, sizeof name));
  EXPECT_STREQ(name, "Blob1");

  DWORD type = 0, dataSize = 0;
  LONG result = -1;
  // The indexed form counts values of all types in the order they were written: Text 0, Blob1 1,
  // Number 2, Blob2 3. A null data pointer asks for the type and size only.
  EXPECT_TRUE(key.EnumValue(2, name, sizeof name, &type, nullptr, &dataSize, &result));
  EXPECT_STREQ(name, "Number");
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(dataSize, 4u);
  EXPECT_EQ(result, ERROR_SUCCESS);
  // Index 4 is one past the last of the four values.
  EXPECT_FALSE(key.EnumValue(4, name, sizeof name, nullptr, nullptr, nullptr, &result));
  EXPECT_EQ(result, ERROR_NO_MORE_ITEMS);
}

// The count is in pieces, not bytes, so a piece of several bytes gives a name of that many
// characters.
std::string Times(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Names as long as the store takes them (255 UTF-16 units for a key, 16,383
// for a value) take up to 4 bytes a unit in UTF-8: every walk of the
// object reads them whole. Counting, searching, copying and deleting a tree
// go over them as over short names.
TEST_F(CRegistryTest, NamesAsLongAsTheStoreTakesAreReadWhole) {
  // The four long names have the same length in units but not in bytes. An emoji takes 2 units and
  // 4 bytes, so 127 of them and a letter make 255 units and 509 bytes. The longest form, 255 times
  // 4, needs 1020 bytes, so a buffer sized by the unit limit would be too small.
  const struct {
    const char* what;
    std::string name;
  } keys[] = {
      {"255 ASCII characters", Times("k", 255)},
      {"255 CJK characters (765 bytes)", Times("\xE4\xB8\xAD", 255)},
      {"127 emoji and one letter (255 units, 509 bytes)", Times("\xF0\x9F\x98\x80", 127) + "z"},
      {"255 four-byte forms of one unit (1020 bytes)", Times("\xF0\x80\x80\x81", 254) + "\xF0\x80\x80\x82"},
      {"short", "a"},
  };
  const std::string longValue = Times("v", 16383);
  // 2000 characters of 3 bytes each make a name of 6000 bytes but only 2000 units.
  const std::string cjkValue = Times("\xE5\x80\xBC", 2000);
  CRegistry key(HKEY_CURRENT_USER, "Software\\Long", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(TRUE));
  std::vector<std::string> written;
  for (const auto& k : keys) {
    auto sub = key.OpenSubKey(k.name.c_str());
    ASSERT_TRUE(sub->IsOpen()) << k.what << ": " << sub->GetErrorText();
    ASSERT_TRUE(sub->SetValue(longValue.c_str(), "long")) << k.what;
    ASSERT_TRUE(sub->SetValue(cjkValue.c_str(), 7)) << k.what;
    ASSERT_TRUE(sub->SetValue("short", 1)) << k.what;
    // A second key of the same name one level down makes the copies and deletions below handle
    // long names inside the tree too, not just at its top.
    sub->OpenSubKey(k.name.c_str());
    written.push_back(k.name);
  }
  ASSERT_TRUE(key.SetValue(longValue.c_str(), "top"));
  ASSERT_TRUE(key.SetValue(cjkValue.c_str(), "top"));

  // The five keys of the table and the two values written on the key itself. A walk that stopped
  // at a long name would count fewer.
  EXPECT_EQ(key.GetSubKeyCount(), 5u);
  EXPECT_EQ(key.GetErrorCode(), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(key.GetValueCount(), 2u);
  EXPECT_EQ(key.GetErrorCode(), ERROR_NO_MORE_ITEMS);
  for (const auto& k : keys) {
    std::string found;
    EXPECT_TRUE(key.FindSubKey(k.name.c_str(), &found)) << k.what;
    EXPECT_EQ(found, k.name) << k.what;
  }

  // A copy holds every key and value.
  key.Close();
  CRegistry software(HKEY_CURRENT_USER, "Software", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(software.Open(FALSE));
  // The destination comes first and the source second, here as names below the open key and in the
  // free function as full paths.
  ASSERT_TRUE(software.CopyKey("Copy", "Long")) << software.GetErrorText();
  ASSERT_TRUE(CopyRegistryKey(HKEY_CURRENT_USER, "Software\\Copy2", HKEY_CURRENT_USER, "Software\\Long"));
  for (const char* copy : {"Software\\Copy", "Software\\Copy2"}) {
    SCOPED_TRACE(copy);
    for (const auto& k : keys) {
      // Each copied key is checked for the value with the longest name and for its inner key, so
      // both the values and the lower level must have come across.
      const std::string path = std::string(copy) + "\\" + k.name;
      EXPECT_EQ(Read(HKEY_CURRENT_USER, path.c_str(), longValue.c_str()), "long") << k.what;
      CRegistry inner(HKEY_CURRENT_USER, (path + "\\" + k.name).c_str(), nullptr, KEY_READ);
      EXPECT_TRUE(inner.Open(FALSE)) << k.what;
    }
  }
  // Deleting a tree takes every key, however long its name.
  for (const char* tree : {"Long", "Copy"}) {
    EXPECT_TRUE(software.DeleteKeyAndSubKeys(tree)) << tree << ": " << software.GetErrorText();
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, ("Software\\" + std::string(tree)).c_str())) << tree;
  }
  EXPECT_TRUE(DeleteRegistryKey(HKEY_CURRENT_USER, "Software\\Copy2"));
  // An empty list and not the marker: the parent key itself is still there.
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "Software"), std::vector<std::string>{});

  // One unit more is refused by the store, with its code.
  for (const std::string& name : {Times("k", 256), Times("\xE4\xB8\xAD", 256), Times("\xF0\x9F\x98\x80", 128)}) {
    // The limit is in units, not bytes: 128 emoji are only 512 bytes, fewer than the 1020 accepted
    // above, but they make 256 units.
    auto sub = software.OpenSubKey(name.c_str());
    EXPECT_FALSE(sub->IsOpen());
    EXPECT_EQ(sub->GetErrorCode(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(software.SetValue(Times("v", 16384).c_str(), 1));
  EXPECT_EQ(software.GetErrorCode(), ERROR_INVALID_PARAMETER);
}

TEST_F(CRegistryTest, DeleteKeyRefusesSubKeysDeleteTreeRemovesAll) {
  CRegistry key(HKEY_CURRENT_USER, "Software", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(TRUE));
  auto tree = key.OpenSubKey("Tree");
  tree->SetValue("v", 1);
  // OpenSubKey creates what is missing, so one chain builds the whole branch A\B.
  tree->OpenSubKey("A")->OpenSubKey("B")->SetValue("w", "x");
  tree->OpenSubKey("C");
  // The plain deletion takes only a key without sub-keys. Tree has A and C, so it is refused and
  // stays whole.
  EXPECT_FALSE(key.DeleteKey("Tree"));
  EXPECT_EQ(key.GetErrorCode(), ERROR_ACCESS_DENIED);
  // Lets go of the open object before the tree it stands for is deleted.
  tree.reset();

  g_capture.Take();
  EXPECT_TRUE(key.DeleteKeyAndSubKeys("Tree"));
  EXPECT_TRUE(Logged(g_capture.Take(), LOG_LEVEL_DEBUG, "CRegistry::DeleteKeyAndSubKeys(LPCTSTR)(Tree) ok!!!"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Tree"));

  SetLastError(0);
  EXPECT_FALSE(key.DeleteKeyAndSubKeys("Tree"));
  // The reason is left in the thread's last error; the 0 set before the call shows that it comes
  // from this deletion.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Through the free function; a path without a backslash touches nothing.
  key.OpenSubKey("Other")->OpenSubKey("Deep");
  EXPECT_TRUE(DeleteRegistryKey(HKEY_CURRENT_USER, "Software\\Other"));
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "Software"), std::vector<std::string>{});
  key.Close();
  EXPECT_FALSE(DeleteRegistryKey(HKEY_LOCAL_MACHINE, "Software"));
  // The store keeps one file for each root. None may appear here, so the refusal must come before
  // that root's file is made.
  EXPECT_FALSE(fs::exists(dir_ + "/HKEY_LOCAL_MACHINE.db"));
}

// The source wins where both sides have a value, and whatever only the destination has stays.
// "Same" therefore changes from "old" to "new", while OnlyDst and the sub-key Keep survive next to
// the copied S.
TEST_F(CRegistryTest, CopyKeyMergesIntoAnExistingDestination) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\Copy", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(TRUE));
  auto src = key.OpenSubKey("Src");
  src->SetValue("Same", "new");
  src->SetValue("OnlySrc", 2);
  src->OpenSubKey("S")->OpenSubKey("T")->SetValue("deep", "yes");
  auto dst = key.OpenSubKey("Dst");
  dst->SetValue("Same", "old");
  dst->SetValue("OnlyDst", "kept");
  dst->OpenSubKey("Keep");
  src.reset();
  dst.reset();

  g_capture.Take();
  EXPECT_TRUE(key.CopyKey("Dst", "Src"));
  const auto lines = g_capture.Take();
  EXPECT_TRUE(Logged(lines, LOG_LEVEL_DEBUG, "CRegistry::CopyKey this=Software\\Copy src=Src dst=Dst"));
  // Type 1 is REG_SZ, and "new" with its ending NUL makes 4 bytes.
  EXPECT_TRUE(Logged(lines, LOG_LEVEL_TRACE, "Value=Same dwType=1 dwSizeofDatas=4"));
  // 259 is ERROR_NO_MORE_ITEMS, the normal end of the walk over the values; the line after it
  // checks the same for the sub-keys.
  EXPECT_TRUE(Logged(lines, LOG_LEVEL_TRACE, "LastError=259"));
  EXPECT_TRUE(Logged(lines, LOG_LEVEL_TRACE, "EnumKey: 259"));

  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Copy\\Dst", "Same"), "new");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Copy\\Dst", "OnlyDst"), "kept");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Copy\\Dst\\S\\T", "deep"), "yes");
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "Software\\Copy\\Dst"), (std::vector<std::string>{"Keep", "S"}));
  CRegistry check(HKEY_CURRENT_USER, "Software\\Copy\\Dst", nullptr, KEY_READ);
  ASSERT_TRUE(check.Open(FALSE));
  int onlySrc = 0;
  EXPECT_TRUE(check.QueryValue("OnlySrc", onlySrc));
  EXPECT_EQ(onlySrc, 2);

  // Across roots, and CopySubKeys into an open key.
  EXPECT_TRUE(CopyRegistryKey(HKEY_LOCAL_MACHINE, "Software\\Machine", HKEY_CURRENT_USER, "Software\\Copy\\Src"));
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\Machine\\S\\T", "deep"), "yes");
  // With no source to read, the call fails and must not leave an empty destination key.
  EXPECT_FALSE(CopyRegistryKey(HKEY_LOCAL_MACHINE, "Software\\M2", HKEY_CURRENT_USER, "Software\\Nothing"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\M2"));
  auto third = key.OpenSubKey("Third");
  CRegistry srcObject(HKEY_CURRENT_USER, "Software\\Copy\\Src", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(srcObject.Open(FALSE));
  // Despite its name this takes the source's own values as well as its sub-keys, as the check on
  // "Same" shows.
  EXPECT_TRUE(third->CopySubKeys(srcObject));
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Copy\\Third\\S\\T", "deep"), "yes");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Copy\\Third", "Same"), "new");
}

// A rename is a tree copy followed by the deletion of the old tree, so a part the copy missed
// would be gone for good. The long names below test that both steps handle them.
TEST_F(CRegistryTest, RenameKeyDeletesTheOldKeyOnlyAfterAWholeCopy) {
  CRegistry key(HKEY_CURRENT_USER, "Software\\Rename", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(TRUE));
  key.OpenSubKey("Old")->OpenSubKey("Sub")->SetValue("v", "1");
  EXPECT_TRUE(key.RenameKey("Old", "New"));
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "Software\\Rename"), std::vector<std::string>{"New"});
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Rename\\New\\Sub", "v"), "1");

  // A value whose name takes 1,200 bytes, within the store's 16,383 units:
  // the copy takes it whole, then the old key goes.
  const std::string longName(1200, 'n');
  key.OpenSubKey("Keep")->SetValue("a", "1");
  key.OpenSubKey("Keep")->SetValue(longName.c_str(), "lost if copied in part");
  // Written after the long name, so finding "z" in the copy shows that the walk went on past it.
  key.OpenSubKey("Keep")->SetValue("z", "2");
  EXPECT_TRUE(key.RenameKey("Keep", "Moved"));
  // New was made before Moved but is listed after it: sub-keys come in name order, not in the
  // order they were created.
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "Software\\Rename"), (std::vector<std::string>{"Moved", "New"}));
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Rename\\Moved", longName.c_str()), "lost if copied in part");
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Rename\\Moved", "z"), "2");

  // A sub-key whose name takes 300 bytes (150 characters, within the
  // system's 255): the deletion names it like any other, the old key goes
  // whole.
  std::string longKey;
  for (int i = 0; i < 150; ++i) longKey += "\xC3\xA9";  // 150 characters, 300 bytes
  key.OpenSubKey("Stuck")->OpenSubKey(longKey.c_str())->SetValue("x", "y");
  key.OpenSubKey("Stuck")->OpenSubKey("Normal");
  EXPECT_TRUE(key.RenameKey("Stuck", "Moved2"));
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "Software\\Rename"), (std::vector<std::string>{"Moved", "Moved2", "New"}));
  // The long key was created first but follows "Normal", again because of the order by name.
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "Software\\Rename\\Moved2"), (std::vector<std::string>{"Normal", longKey}));
  EXPECT_EQ(Read(HKEY_CURRENT_USER, ("Software\\Rename\\Moved2\\" + longKey).c_str(), "x"), "y");
}

TEST_F(CRegistryTest, CopyFailsWhenTheDestinationCannotBeWritten) {
  CRegistry user(HKEY_CURRENT_USER, "Software\\Src", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(user.Open(TRUE));
  user.SetValue("v", 1);
  // Opened for reading only, so the copy has no right to create its destination below this key. It
  // fails with that code and leaves no empty key.
  CRegistry readOnly(HKEY_CURRENT_USER, "Software", nullptr, KEY_READ);
  ASSERT_TRUE(readOnly.Open(FALSE));
  EXPECT_FALSE(readOnly.CopyKey("Dst", "Src"));
  EXPECT_EQ(readOnly.GetErrorCode(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Dst"));
}

// Inside a transaction that an earlier step already rolled back (its caller
// went on), a tree copy or deletion commits nothing and says so, with the
// store's reason; nothing of it stays.
TEST_F(CRegistryTest, ATreeCopyInsideATransactionAlreadyRolledBackFails) {
  CRegistry software(HKEY_CURRENT_USER, "Software", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(software.Open(TRUE));
  software.OpenSubKey("Src")->OpenSubKey("Sub")->SetValue("v", 1);
  software.OpenSubKey("Old")->SetValue("w", "2");
  // Transactions nest. The second begin opens an inner level, and ending that one with FALSE rolls
  // back the outer one too, although the outer level stays open until its own end call.
  ASSERT_EQ(RegBeginWriteTransaction(HKEY_CURRENT_USER), ERROR_SUCCESS);
  ASSERT_EQ(RegBeginWriteTransaction(HKEY_CURRENT_USER), ERROR_SUCCESS);
  ASSERT_EQ(RegEndWriteTransaction(HKEY_CURRENT_USER, FALSE), ERROR_SUCCESS);

  // Cleared first, so the code checked next is known to come from the failed copy.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(CopyRegistryKey(HKEY_CURRENT_USER, "Software\\Dst", HKEY_CURRENT_USER, "Software\\Src"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TRANSACTION_ALREADY_ABORTED));
  EXPECT_FALSE(software.CopyKey("Dst2", "Src"));
  EXPECT_EQ(software.GetErrorCode(), static_cast<LONG>(ERROR_TRANSACTION_ALREADY_ABORTED));
  EXPECT_FALSE(software.DeleteKeyAndSubKeys("Old"));
  EXPECT_EQ(software.GetErrorCode(), static_cast<LONG>(ERROR_TRANSACTION_ALREADY_ABORTED));
  // The outer level still has to be ended, and asking it to commit gives the same code, because
  // there is nothing left to commit.
  EXPECT_EQ(RegEndWriteTransaction(HKEY_CURRENT_USER, TRUE), static_cast<LONG>(ERROR_TRANSACTION_ALREADY_ABORTED));

  // Neither Dst nor Dst2 was left behind, and Old is still there with its value, so the refused
  // deletion took nothing.
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, "Software"), (std::vector<std::string>{"Old", "Src"}));
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Old", "w"), "2");
}

// Adding and removing compare in different ways. An add looks for the item anywhere in the text,
// so "tw" counts as present in "one;two". A removal compares whole items, so taking "b" from
// "xb;b;bx" leaves "xb;bx". An add puts the separator in front whenever the value exists, even an
// empty one, which gives ";two". Removing from a missing value succeeds and creates nothing.
TEST_F(CRegistryTest, UpdateListValue) {
  struct Case {
    const char* before;  // nullptr: no value
    BOOL remove;
    const char* item;
    const char* after;  // nullptr: no value
  } cases[] = {
      {"one", FALSE, "two", "one;two"},
      {"", FALSE, "two", ";two"},
      {"one;two", FALSE, "tw", "one;two"},  // found as a substring: nothing written
      {nullptr, FALSE, "one", "one"},
      {"a;b;c", TRUE, "b", "a;c"},
      {"a;b", TRUE, "a", "b"},
      {"a", TRUE, "a", ""},
      {"a;b", TRUE, "c", "a;b"},
      {nullptr, TRUE, "a", nullptr},
      // Only a whole item goes, never a piece of a longer one.
      {"abc;b", TRUE, "b", "abc"},
      {"xb;b;bx", TRUE, "b", "xb;bx"},
      {"ab;abc", TRUE, "b", "ab;abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before ? c.before : "<none>") + (c.remove ? " - " : " + ") + c.item);
    CRegistry key(HKEY_CURRENT_USER, "Software\\List", nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(key.Open(TRUE));
    // Every case uses the same key, so the value of the case before is removed. Nothing is there
    // on the first pass, and the result is not checked.
    key.DeleteValue("Items");
    if (c.before) {
      ASSERT_TRUE(key.SetValue("Items", c.before));
    }
    EXPECT_TRUE(key.UpdateListValue(c.remove, "Items", c.item, ";"));
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\List", "Items"), c.after ? c.after : "<missing>");
  }
  EXPECT_TRUE(UpdateRegistryListValue(HKEY_CURRENT_USER, "Software\\List", FALSE, "Items", "z", ","));
  // The free function does not create a missing key: it fails, and the next check confirms that no
  // key appeared.
  EXPECT_FALSE(UpdateRegistryListValue(HKEY_CURRENT_USER, "Software\\Missing", FALSE, "Items", "z", ","));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Missing"));
}

// Names are matched in any case but must be written in full, so the short form gives a null key.
// The other direction always has a text to return here, even for a root it does not know.
TEST_F(CRegistryTest, RootKeyNames) {
  EXPECT_EQ(GetRootKeyFromName("hkey_local_machine"), HKEY_LOCAL_MACHINE);
  EXPECT_EQ(GetRootKeyFromName("HKEY_CURRENT_USER"), HKEY_CURRENT_USER);
  EXPECT_EQ(GetRootKeyFromName("HKLM"), nullptr);
  EXPECT_STREQ(GetRootKeyName(HKEY_USERS), "HKEY_USERS");
  EXPECT_STREQ(GetRootKeyName(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT");
  EXPECT_STREQ(GetRootKeyName(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000005u))), "Unknown HKEYRoot");
}

TEST_F(CRegistryTest, RemoteComputerFailsToConnect) {
  CRegistry key(HKEY_LOCAL_MACHINE, "Software", "faraway", KEY_READ);
  EXPECT_FALSE(key.Open(TRUE));
  EXPECT_EQ(key.GetErrorCode(), ERROR_SUCCESS);  // the connection keeps the reason
  // "localhost" counts as this computer, so the key opens and takes writes like one without a
  // computer name.
  CRegistry local(HKEY_LOCAL_MACHINE, "Software\\Local", "localhost", KEY_ALL_ACCESS);
  EXPECT_TRUE(local.Open(TRUE));
  EXPECT_TRUE(local.SetValue("v", 1));
  // A copy of the object takes over which key it stands for but not the open state, so it has to
  // be opened on its own.
  CRegistry copy(local);
  EXPECT_FALSE(copy.IsOpen());
  EXPECT_TRUE(copy.Open(FALSE));
}

TEST_F(CRegistryTest, UninstallEntries) {
  UninstallEntry entry;
  entry.DisplayVersion = "1.2";
  entry.Publisher = "Trevalo";
  // This is 2 to the power of 32, one more than a DWORD can hold, so the size must be stored and
  // read back in 64 bits.
  entry.EstimatedSize = 0x100000000ull;
  // The name passed as an argument is the one stored; this field of the entry has no effect, as
  // the read below shows.
  entry.DisplayName = "ignored";
  ASSERT_TRUE(WriteUninstallEntry(FALSE, "Harbix", "Harbix Console", "/usr/bin/harbix-uninstall", entry));

  UninstallEntry read;
  // The written entry leaves this field unset, so reading must keep the text already here.
  read.InstallLocation = "untouched";
  // When a display name is given it must match the stored one, otherwise the read is refused. The
  // deletion further down follows the same rule.
  EXPECT_FALSE(ReadUninstallEntry(FALSE, &read, "Harbix", "Other Name"));
  ASSERT_TRUE(ReadUninstallEntry(FALSE, &read, "Harbix", "Harbix Console"));
  EXPECT_EQ(read.DisplayName, "Harbix Console");
  EXPECT_EQ(read.UninstallString, "/usr/bin/harbix-uninstall");
  EXPECT_EQ(read.DisplayVersion, "1.2");
  EXPECT_EQ(read.Publisher, "Trevalo");
  EXPECT_EQ(read.InstallLocation, "untouched");
  EXPECT_EQ(read.EstimatedSize, 0x100000000ull);
  // TRUE selects the entries for all users, FALSE those of the current user. The entry was written
  // with FALSE, so it is not found here.
  EXPECT_FALSE(ReadUninstallEntry(TRUE, &read, "Harbix", nullptr));

  // Deleting a missing entry creates nothing.
  EXPECT_FALSE(DeleteUninstallEntry(FALSE, "NotThere", nullptr));
  EXPECT_FALSE(
      RegistryKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NotThere"));
  EXPECT_FALSE(DeleteUninstallEntry(FALSE, "Harbix", "Other Name"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Harbix"));
  EXPECT_TRUE(DeleteUninstallEntry(FALSE, "Harbix", "Harbix Console"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Harbix"));
}

// A key the user may read but not write exists for them: the existence
// check asks for reading only, as the listing after it does, and so does
// every other read (an uninstall entry, a window's place, a URL handler for
// all users).
TEST_F(CRegistryTest, KeyReadableButNotWritableExists) {
  // All the keys and values are written first, while the store can still be written.
  CRegistry key(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(key.Open(TRUE));
  ASSERT_TRUE(key.SetValue("NoLibSSH2", 1));
  key.Close();
  UninstallEntry written;
  written.DisplayVersion = "3.3";
  ASSERT_TRUE(WriteUninstallEntry(TRUE, "Harbix", "Harbix", "/opt/harbix/uninstall", written));
  const WindowRect place{10, 20, 410, 320};
  ASSERT_TRUE(StoreWindowRect(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix\\Place", place, TRUE));
  CRegistry handler(HKEY_LOCAL_MACHINE, "Software\\Classes\\harbixtest\\shell\\open\\command", nullptr, KEY_ALL_ACCESS);
  ASSERT_TRUE(handler.Open(TRUE));
  ASSERT_TRUE(handler.SetValue("", "/opt/harbix/Harbix \"%1\""));
  handler.Close();
  // File permissions do not hold root back, so as root the child has to become another user, and
  // the folder is opened for that user to read. Without root, the store file and folder are made
  // read-only, which stops even their owner from writing.
  const bool root = geteuid() == 0;
  if (root) {
    chmod(dir_.c_str(), 0755);
  } else {
    chmod((dir_ + "/HKEY_LOCAL_MACHINE.db").c_str(), 0444);
    chmod(dir_.c_str(), 0555);
  }
  // The child reports through its exit code: 1 to 7 name the step that failed, 0 means all passed,
  // and 90 and 91 mean that the test cannot be run here.
  const int rc = InChild([root, this, place] {
    if (root && !BecomeOtherUser()) return 90;
    if (access(dir_.c_str(), X_OK) != 0) return 91;
    if (!RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix")) return 1;
    CRegistry reader(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix", nullptr, KEY_READ);
    int v = 0;
    if (!reader.Open(FALSE) || !reader.QueryValue("NoLibSSH2", v) || v != 1) return 2;
    CRegistry writer(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix", nullptr, KEY_ALL_ACCESS);
    // Asking for full access to a key that can only be read still opens it. The refusal comes
    // later, at the first write.
    if (!writer.Open(TRUE)) return 3;  // opened for reading only
    if (writer.SetValue("NoLibSSH2", 0) || writer.GetErrorCode() != ERROR_ACCESS_DENIED) return 4;
    UninstallEntry read;
    if (!ReadUninstallEntry(TRUE, &read, "Harbix", "Harbix") || read.DisplayVersion != "3.3") return 5;
    WindowRect rect;
    if (!LoadWindowRect(HKEY_LOCAL_MACHINE, "Software\\Trevalo\\Harbix\\Place", rect) || !(rect == place)) return 6;
    if (!CURLProtocolRegistering().IsRegistered(TRUE, "harbixtest", "/opt/harbix/Harbix")) return 7;
    return 0;
  });
  // Done before the checks, since a skip leaves the function at once.
  chmod(dir_.c_str(), 0700);
  if (rc == 90) GTEST_SKIP() << "cannot switch to the user 65534 here";
  if (rc == 91) GTEST_SKIP() << "the user 65534 cannot enter " << dir_ << ": " << unreachable_;
  EXPECT_EQ(rc, 0) << "step of the reader that failed";
}

// A writer killed in the middle of a tree copy leaves every copy whole or absent.
TEST_F(CRegistryTest, KilledDuringTreeCopyLeavesWholeOrAbsentKeys) {
  {
    CRegistry src(HKEY_CURRENT_USER, "Software\\Source", nullptr, KEY_ALL_ACCESS);
    ASSERT_TRUE(src.Open(TRUE));
    // One transaction holds all 40 keys with 10 values each, 400 writes in all. Each number
    // encodes its place: Value9 of Key3 is 309.
    ASSERT_EQ(RegBeginWriteTransaction(src.GetKey()), ERROR_SUCCESS);
    for (int k = 0; k < 40; ++k) {
      auto sub = src.OpenSubKey(("Key" + std::to_string(k)).c_str());
      for (int v = 0; v < 10; ++v) sub->SetValue(("Value" + std::to_string(v)).c_str(), k * 100 + v);
    }
    ASSERT_EQ(RegEndWriteTransaction(src.GetKey(), TRUE), ERROR_SUCCESS);
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  // The child copies in an endless loop and ends only by the signal or a failed write, so it never
  // returns into the test program.
  if (pid == 0) {
    for (int n = 0;; ++n) {
      // Sent before each copy starts, so a byte also says that the copies before it are finished.
      if (write(ready[1], "c", 1) != 1) _exit(1);
      CopyRegistryKey(HKEY_CURRENT_USER, ("Software\\Copy" + std::to_string(n)).c_str(), HKEY_CURRENT_USER,
                      "Software\\Source");
    }
  }
  // With its own writing end closed, the parent's read reaches the end of the pipe if the child
  // dies early, instead of waiting forever.
  close(ready[1]);
  char c;
  // The third byte comes just before Copy2 starts. By then Copy0 and Copy1 are complete, and the
  // kill lands during Copy2 or later.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(read(ready[0], &c, 1), 1);
  // SIGKILL cannot be caught, so the child gets no chance to finish or undo its copy.
  kill(pid, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, so that nothing writes to the store while it is checked.
  waitpid(pid, &status, 0);
  close(ready[0]);

  CRegistry software(HKEY_CURRENT_USER, "Software", nullptr, KEY_READ);
  ASSERT_TRUE(software.Open(FALSE));
  char name[64];
  int copies = 0;
  for (DWORD i = 0; software.EnumKey(i, name, sizeof name); ++i) {
    if (std::strncmp(name, "Copy", 4) != 0) continue;
    ++copies;
    SCOPED_TRACE(name);
    CRegistry copy(HKEY_CURRENT_USER, (std::string("Software\\") + name).c_str(), nullptr, KEY_READ);
    ASSERT_TRUE(copy.Open(FALSE));
    // A copy that shows up at all must have all 40 keys, each with its 10 values. One that was cut
    // off must not be listed.
    ASSERT_EQ(copy.GetSubKeyCount(), 40u);
    for (int k = 0; k < 40; ++k) {
      CRegistry sub(copy.GetKey(), ("Key" + std::to_string(k)).c_str(), nullptr, KEY_READ);
      ASSERT_TRUE(sub.Open(FALSE));
      ASSERT_EQ(sub.GetValueCount(), 10u);
      int last = 0;
      EXPECT_TRUE(sub.QueryValue("Value9", last));
      // Value9 was the last one written to each source key, so its number is checked for every
      // copied key.
      EXPECT_EQ(last, k * 100 + 9);
    }
  }
  // Copy0 and Copy1 were finished before the kill. Without this check, a store with no copies at
  // all would pass the loop above.
  EXPECT_GE(copies, 2);
  // The store still takes writes.
  CRegistry after(HKEY_CURRENT_USER, "Software\\After", nullptr, KEY_ALL_ACCESS);
  // A lock or an open transaction left over from the killed writer would make this open or the
  // write after it fail.
  EXPECT_TRUE(after.Open(TRUE));
  EXPECT_TRUE(after.SetValue("ok", 1));
}

TEST_F(CRegistryTest, ResetRegistryLoggerTakesAFreshLogger) {
  CLogger* before = g_LogFactory.GetLogger(kLoggerName);
  ResetRegistryLogger();
  CLogger* after = g_LogFactory.FindLogger(kLoggerName);
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  // The fresh logger does not have the capture attached yet, so without this call the record below
  // would stay empty.
  AttachCapture();
  g_capture.Take();
  // The key need not be opened, since the constructor itself logs a line. Finding it shows that
  // the registry code now writes to the new logger.
  CRegistry key(HKEY_CURRENT_USER, "Software\\Fresh", nullptr, KEY_READ);
  EXPECT_TRUE(Logged(g_capture.Take(), LOG_LEVEL_DEBUG, "CRegistry::CRegistry (HKEY, TCHAR * Software\\Fresh)"));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
