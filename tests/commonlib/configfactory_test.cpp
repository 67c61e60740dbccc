#include "commonlib/configfactory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "../support/registryfolder.h"
#include "commonlib/base/paths.h"
#include "commonlib/registry.h"
#include "loglines.h"
#include "platform/winfile.h"

namespace HARBIX_TEST_FILE {

namespace {

constexpr const char* kFactoryLogger = "net.trevalo.common.Config.Factory";

// Another process that holds a file open without sharing it until it is
// let go.
class FileHolder {
 public:
  explicit FileHolder(const std::string& path) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      WinFile file;
      const char opened = file.Open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING) ? '1' : '0';
      if (write(ready[1], &opened, 1) != 1) _exit(2);
      char c;
      while (read(release[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = '0';
    held_ = read(ready[0], &c, 1) == 1 && c == '1';
    close(ready[0]);
  }
  ~FileHolder() { Release(); }
  bool Held() const { return held_; }
  void Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Lets a held file go when the factory starts its n-th load attempt. One
// for the program, attached to the factory's logger for good and armed by
// the test that needs it.
class ReleaseOnAttempt : public CAppenderSkeleton {
 public:
  ReleaseOnAttempt() : CAppenderSkeleton("ReleaseOnAttempt", LOG_LEVEL_ALL, APPENDER_KIND_SKELETON) {}
  static ReleaseOnAttempt& Get() {
    static ReleaseOnAttempt* hook = [] {
      auto* made = new ReleaseOnAttempt();
      g_LogFactory.GetLogger(kFactoryLogger)->AddAppender(made);
      return made;
    }();
    return *hook;
  }
  void Arm(WinFile* file, int attempt) {
    file_ = file;
    at_ = attempt;
    seen_ = 0;
  }
  BOOL DoAppend(CLoggingEvent* event) override {
    if (file_ && std::string(event->message) == "Loading configuration from active config..." && ++seen_ == at_) {
      file_->Close();
      file_ = nullptr;
    }
    return TRUE;
  }
  int Seen() const { return seen_; }

 private:
  WinFile* file_ = nullptr;
  int at_ = 0;
  int seen_ = 0;
};

class ConfigFactoryTest : public RegistryFolderTest {
 protected:
  ConfigFactoryTest() : RegistryFolderTest("configfactory") {}
  void SetUp() override {
    RegistryFolderTest::SetUp();
    TestLogLines().Watch(kFactoryLogger);
    TestLogLines().Take();
  }

  // A factory on the XML store at `name`, with one value written and committed.
  void Commit(CConfigFactory& factory, const std::string& name, const std::string& value) {
    factory.SelectFormat(CONFIG_FORMAT_XML);
    factory.Xml().SetFilePath(At(name));
    std::string error;
    if (!factory.Xml().Exists()) {
      ASSERT_TRUE(factory.Xml().Reset(error)) << error;
    }
    ASSERT_TRUE(factory.LoadConfiguration(TRUE, "test"));
    HCONFIGNODE node = nullptr;
    ASSERT_TRUE(factory.Active().OpenNode(node, nullptr, "Settings", TRUE));
    ASSERT_TRUE(factory.Active().SetValue(node, "Value", value));
    factory.Active().CloseNode(node);
    ASSERT_TRUE(factory.CloseConfiguration("test"));
  }
};

TEST_F(ConfigFactoryTest, FormatsNamesAndUrl) {
  CConfigFactory factory("FactoryTest", "ROOT");
  EXPECT_EQ(factory.GetFormat(), CONFIG_FORMAT_REGISTRY);
  EXPECT_EQ(factory.GetConfigUrl(), "Registry://HKEY_CURRENT_USER\\Software\\Trevalo\\FactoryTest");
  EXPECT_EQ(factory.Xml().GetRootName(), "ROOT");
  factory.SelectFormat(CONFIG_FORMAT_XML);
  EXPECT_EQ(factory.GetFormatName(), "Xml");
  factory.SelectFormat(7);
  EXPECT_EQ(factory.GetFormat(), CONFIG_FORMAT_REGISTRY);
  EXPECT_EQ(CConfigFactory::ConfigFormatName(7), "[Unkwnon Config Format:7]");
  EXPECT_EQ(CConfigFactory::ConfigFormatName(0), "[UnknownConfigFormat]");
  ConfigFormatEntry entry{};
  ASSERT_TRUE(CConfigFactory::GetFormatEntry(-1, entry));
  EXPECT_EQ(entry.code, CONFIG_FORMAT_UNKNOWN);
  ASSERT_TRUE(CConfigFactory::GetFormatEntry(0, entry));
  EXPECT_STREQ(entry.name, "Xml");
  ASSERT_TRUE(CConfigFactory::GetFormatEntry(1, entry));
  EXPECT_STREQ(entry.name, "Registry");
  EXPECT_FALSE(CConfigFactory::GetFormatEntry(2, entry));

  HKEY root = nullptr;
  std::string sub;
  ASSERT_TRUE(CConfigFactory::SplitRegistryPath("HKEY_LOCAL_MACHINE\\Software\\X", root, sub));
  EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(sub, "Software\\X");
  EXPECT_FALSE(CConfigFactory::SplitRegistryPath("HKEY_NOWHERE\\Software", root, sub));
  EXPECT_FALSE(CConfigFactory::SplitRegistryPath("HKEY_CURRENT_USER", root, sub));
  std::string text = "a\nb\tc\x1a^";
  CConfigFactory::CaretEscape(text);
  EXPECT_EQ(text, "a^Jb^Ic^Z^");
}

TEST_F(ConfigFactoryTest, CloseWithoutLoadAndWithoutWrite) {
  CConfigFactory factory("FactoryClose", "TREVALO");
  EXPECT_FALSE(factory.CloseConfiguration(nullptr));
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_ERROR, "Unable to close configuration. Configuration has not been loaded."));
  ASSERT_TRUE(factory.LoadConfiguration(FALSE, nullptr));
  EXPECT_TRUE(factory.CloseConfiguration(nullptr));
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_INFO, "Nothing to save."));
  EXPECT_FALSE(factory.IsLoaded());
}

// Each of the three forms keeps a configuration, its last save and its backup.
TEST_F(ConfigFactoryTest, RegistryAndXmlRoundTripThroughTheFactory) {
  for (UINT format : {CONFIG_FORMAT_REGISTRY, CONFIG_FORMAT_XML}) {
    SCOPED_TRACE(format);
    CConfigFactory factory("RoundTrip", "TREVALO");
    factory.SelectFormat(format);
    factory.Xml().SetFilePath(At("round.xml"));
    std::string error;
    ASSERT_TRUE(factory.Active().Reset(error)) << error;
    ASSERT_TRUE(factory.LoadConfiguration(FALSE, "writer"));
    factory.EnableWrite();
    HCONFIGNODE node = nullptr;
    ASSERT_TRUE(factory.Active().OpenNode(node, nullptr, "Settings", TRUE));
    ASSERT_TRUE(factory.Active().SetValue(node, "Name", std::string("kiosk")));
    ASSERT_TRUE(factory.Active().SetValue(node, "Count", 3));
    factory.Active().CloseNode(node);
    ASSERT_TRUE(factory.CloseConfiguration("writer"));
    EXPECT_TRUE(factory.Active().BackupConfig("backup", FALSE));

    CConfigFactory reader("RoundTrip", "TREVALO");
    reader.SelectFormat(format);
    reader.Xml().SetFilePath(At("round.xml"));
    ASSERT_TRUE(reader.LoadConfiguration(FALSE, "reader"));
    ASSERT_TRUE(reader.Active().OpenNode(node, nullptr, "Settings", FALSE));
    std::string name;
    int count = 0;
    EXPECT_TRUE(reader.Active().QueryValue(node, "Name", name));
    EXPECT_TRUE(reader.Active().QueryValue(node, "Count", count));
    EXPECT_EQ(name, "kiosk");
    EXPECT_EQ(count, 3);
    reader.Active().CloseNode(node);
    CDateTimeEx lastSave;
    ASSERT_TRUE(reader.Active().GetLastSave(lastSave));
    EXPECT_FALSE(lastSave.IsMaxValue());
    ASSERT_TRUE(reader.CloseConfiguration("reader"));
  }
  EXPECT_TRUE(FileExists(At("round-backup.xml")));
  EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Trevalo\\RoundTrip.backup\\Settings"));
}

TEST_F(ConfigFactoryTest, LoadRetriesWhileTheFileIsHeld) {
  CConfigFactory factory("Retry", "TREVALO");
  Commit(factory, "held.xml", "one");
  WinFile holder;
  ASSERT_TRUE(holder.Open(At("held.xml"), GENERIC_READ, 0, OPEN_EXISTING));
  ReleaseOnAttempt& release = ReleaseOnAttempt::Get();
  release.Arm(&holder, kConfigAccessAttempts);
  const BOOL loaded = factory.LoadConfiguration(FALSE, "retry");
  release.Arm(nullptr, 0);
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(holder.IsOpen());

  // Held through every attempt.
  ASSERT_TRUE(factory.CloseConfiguration("retry"));
  FileHolder other(At("held.xml"));
  ASSERT_TRUE(other.Held());
  TestLogLines().Take();
  EXPECT_FALSE(factory.LoadConfiguration(FALSE, "held"));
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_ERROR,
                                 "Unable to load configuration (Max retries reached while accessing config.)."));
  EXPECT_FALSE(factory.IsLoaded());
}

TEST_F(ConfigFactoryTest, CommitWhileAnotherProcessHoldsTheFileFailsAndKeepsTheFile) {
  CConfigFactory factory("Commit", "TREVALO");
  Commit(factory, "commit.xml", "before");
  const std::string before = Read(At("commit.xml"));
  ASSERT_TRUE(factory.LoadConfiguration(TRUE, "commit"));
  HCONFIGNODE node = nullptr;
  ASSERT_TRUE(factory.Active().OpenNode(node, nullptr, "Settings", FALSE));
  ASSERT_TRUE(factory.Active().SetValue(node, "Value", std::string("after")));
  factory.Active().CloseNode(node);
  {
    FileHolder other(At("commit.xml"));
    ASSERT_TRUE(other.Held());
    TestLogLines().Take();
    EXPECT_FALSE(factory.CloseConfiguration("commit"));
    EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_ERROR,
                                   "Unable to save configuration (Max retries reached while trying to save config.)."));
  }
  EXPECT_FALSE(factory.IsLoaded());
  EXPECT_FALSE(factory.IsWriteEnabled());
  EXPECT_EQ(Read(At("commit.xml")), before);
  // Once the file is free the same change commits.
  ASSERT_TRUE(factory.LoadConfiguration(FALSE, "again"));
  factory.EnableWrite();
  ASSERT_TRUE(factory.Active().OpenNode(node, nullptr, "Settings", FALSE));
  ASSERT_TRUE(factory.Active().SetValue(node, "Value", std::string("after")));
  factory.Active().CloseNode(node);
  ASSERT_TRUE(factory.CloseConfiguration("again"));
  EXPECT_NE(Read(At("commit.xml")).find("Value=\"after\""), std::string::npos);
}

TEST_F(ConfigFactoryTest, ModifiedSinceLoadComparesTheFileTimeWithTheLoad) {
  CConfigFactory factory("Modified", "TREVALO");
  EXPECT_FALSE(factory.IsModifiedSinceLoad());  // nothing saved in the registry
  Commit(factory, "mod.xml", "one");
  ASSERT_TRUE(factory.LoadConfiguration(FALSE, "mod"));
  EXPECT_FALSE(factory.IsModifiedSinceLoad());
  // Somebody saves a minute later.
  SYSTEMTIME later;
  CDateTimeEx when(-1);
  when.AddSeconds(60);
  when.GetSystemTime(later);
  std::string error;
  ASSERT_TRUE(TouchFile(At("mod.xml"), &error, &later)) << error;
  EXPECT_TRUE(factory.IsModifiedSinceLoad());
  factory.CloseConfiguration("mod");
}

TEST_F(ConfigFactoryTest, RegistryComparisonGoesOneWay) {
  CRegistry source(HKEY_CURRENT_USER, "Software\\Cmp\\Source");
  CRegistry destination(HKEY_LOCAL_MACHINE, "Software\\Cmp\\Dest");
  ASSERT_TRUE(source.Open(TRUE));
  ASSERT_TRUE(destination.Open(TRUE));
  source.SetValue("same", "x");
  destination.SetValue("same", "x");
  source.SetValue("number", DWORD{1});
  destination.SetValue("number", DWORD{2});
  destination.SetValue("onlyDest", "y");
  std::unique_ptr<CRegistry> sub = source.OpenSubKey("Sub");
  sub->SetValue("v", "1");
  std::unique_ptr<CRegistry> destSub = destination.OpenSubKey("Sub");
  destSub->SetValue("v", "1");
  sub.reset();
  destSub.reset();
  CConfigFactory factory("Cmp", "TREVALO");
  std::string report;
  EXPECT_TRUE(factory.CompareRegistryTrees(HKEY_CURRENT_USER, "Software\\Cmp\\Source", HKEY_LOCAL_MACHINE,
                                           "Software\\Cmp\\Dest", report))
      << report;
  EXPECT_EQ(report, "");

  source.SetValue("same", "changed");
  source.SetValue("missing", "m");
  source.OpenSubKey("OnlySource");
  source.SetValue("binary", static_cast<const void*>("ab"), DWORD{2});
  EXPECT_FALSE(factory.CompareRegistryTrees(HKEY_CURRENT_USER, "Software\\Cmp\\Source", HKEY_LOCAL_MACHINE,
                                            "Software\\Cmp\\Dest", report));
  EXPECT_EQ(report,
            "Value for 'same' differs from source 'Software\\Cmp\\Source' and dest 'Software\\Cmp\\Dest'.\r\n"
            "Unable to find destination value 'missing' in 'Software\\Cmp\\Dest'.\r\n"
            "Unable to convert 'binary' in 'Software\\Cmp\\Source', unknown type:3\r\n"
            "Key 'OnlySource' doesn't exist in destination 'Software\\Cmp\\Dest' \r\n");

  report.clear();
  EXPECT_FALSE(factory.CompareRegistryTrees(HKEY_CURRENT_USER, "Software\\Cmp\\None", HKEY_LOCAL_MACHINE,
                                            "Software\\Cmp\\Dest", report));
  EXPECT_EQ(report.rfind("Unable to open registry key 'Software\\Cmp\\None' (", 0), 0u) << report;
}

TEST_F(ConfigFactoryTest, XmlComparisonReportsValuesAndNodes) {
  Write("a.xml", "<TREVALO v=\"1\" w=\"2\" only=\"a\"><N/><M/><!-- note --></TREVALO>");
  Write("b.xml", "<TREVALO v=\"1\" w=\"3\"><N/></TREVALO>");
  CConfigFactory factory("Xml", "TREVALO");
  std::string report;
  EXPECT_TRUE(factory.CompareXmlFiles(At("b.xml"), At("b.xml"), report));
  EXPECT_EQ(report, "");
  EXPECT_FALSE(factory.CompareXmlFiles(At("a.xml"), At("b.xml"), report));
  EXPECT_EQ(report,
            "Value 'w' is not equal: '2' != '3'\n"
            "Unable to query value 'only' in second config (maybe doesn't exist)\n"
            "Unable to open node 'M' in second config");
  report.clear();
  EXPECT_FALSE(factory.CompareXmlFiles(At("a.xml"), At("none.xml"), report));
  EXPECT_EQ(report.rfind("Unable to open file '" + At("none.xml") + "'", 0), 0u) << report;
}

TEST_F(ConfigFactoryTest, ProtocolBackupListsInStoreOrder) {
  for (UINT format : {CONFIG_FORMAT_REGISTRY, CONFIG_FORMAT_XML}) {
    SCOPED_TRACE(format);
    CConfigFactory factory("Backups", "TREVALO");
    factory.SelectFormat(format);
    factory.Xml().SetFilePath(At("backups.xml"));
    std::string error;
    ASSERT_TRUE(factory.Active().Reset(error));
    ConfigNameValueList list;
    ASSERT_TRUE(factory.ReadProtocolBackups(list));
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(factory.WriteProtocolBackups({{"p_URLProtocolName", "n"}, {"p_ShellOpenCommand", "c"}}));
    ASSERT_TRUE(factory.WriteProtocolBackups({{"q_ShellOpenCommand", "d"}, {"q_DefaultIcon", "i"}}));
    ASSERT_TRUE(factory.ReadProtocolBackups(list));
    EXPECT_EQ(list, (ConfigNameValueList{{"q_ShellOpenCommand", "d"}, {"q_DefaultIcon", "i"}}));
    URLProtocolEntry entry;
    ASSERT_TRUE(factory.ReadProtocolBackup("q", entry));
    EXPECT_EQ(entry.GetText(), "'':'':'i':'d'");
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
