/*
 * Runs the registry, XML file and INI file stores through the interface they share. The usual path
 * is to write the sample into one store object, save it, and let a second object load and compare
 * it, so the values must really have gone through the storage. Nodes are reached by handles: each
 * OpenNode that succeeds needs a CloseNode, and a store reports the two counts when it ends. Other
 * tests cover backup, reset, copying and renaming, and the log lines and error texts that go with
 * them. Where the stores differ, the tests pin down the difference.
 */
#include "commonlib/persistentconfig.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/registryfolder.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/registry.h"
#include "backslashvalues.h"
#include "loglines.h"
#include "platform/winerror.h"
#include "platform/winfile.h"

namespace HARBIX_TEST_FILE {

namespace {

// Writes one value of every type into "Config/Sub" and reads them back.
void WriteSample(CPersistentConfig& store, HCONFIGNODE parentOfTop = nullptr) {
  // A failed ASSERT in this helper ends the helper but not the test that called it. The node
  // "Config" is made right below the given parent, or below the top of the store when the parent
  // is null.
  HCONFIGNODE config = nullptr;
  ASSERT_TRUE(store.OpenNode(config, parentOfTop, "Config", TRUE));
  ASSERT_TRUE(store.SetValue(config, "Text", std::string("hello world")));
  // Above 2147483647, so it survives only where the number is handled as unsigned all the way. The
  // byte 200 below does the same job for a signed char, which would turn it into -56.
  ASSERT_TRUE(store.SetValue(config, "Dword", DWORD{4000000000u}));
  ASSERT_TRUE(store.SetValue(config, "Long", -70000L));
  ASSERT_TRUE(store.SetValue(config, "Int", -12));
  ASSERT_TRUE(store.SetValue(config, "Byte", BYTE{200}));
  ASSERT_TRUE(store.CloseNode(config));
  // CloseNode takes the handle by reference and marks it invalid, so a closed handle can be told
  // from an open one.
  EXPECT_EQ(config, INVALID_CONFIG_NODE);
}

// The counterpart of WriteSample; it opens the node without the right to create it, so a missing
// node is a failure. With wholeDword false the large number must still be found, but its value is
// not compared.
void ExpectSample(CPersistentConfig& store, bool wholeDword = true) {
  HCONFIGNODE config = nullptr;
  ASSERT_TRUE(store.OpenNode(config, nullptr, "Config", FALSE));
  std::string text;
  DWORD dword = 0;
  long number = 0;
  int integer = 0;
  BYTE byte = 0;
  char buffer[32] = {};
  EXPECT_TRUE(store.QueryValue(config, "Text", text));
  EXPECT_EQ(text, "hello world");
  // The same value through the overload that fills a caller's buffer of limited size.
  EXPECT_TRUE(store.QueryValue(config, "Text", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "hello world");
  EXPECT_TRUE(store.QueryValue(config, "Dword", dword));
  if (wholeDword) {
    EXPECT_EQ(dword, 4000000000u);
  }
  EXPECT_TRUE(store.QueryValue(config, "Long", number));
  EXPECT_EQ(number, -70000L);
  EXPECT_TRUE(store.QueryValue(config, "Int", integer));
  EXPECT_EQ(integer, -12);
  EXPECT_TRUE(store.QueryValue(config, "Byte", byte));
  EXPECT_EQ(byte, 200);
  EXPECT_FALSE(store.QueryValue(config, "Missing", text));
  EXPECT_TRUE(store.CloseNode(config));
}

class PersistentConfigTest : public RegistryFolderTest {
 protected:
  PersistentConfigTest() : RegistryFolderTest("persistentconfig") {}
  // The base class must be set up first. The loggers of the shared base and of the three stores
  // are then watched, and Take() drops what has been collected so far, so a later Has() sees lines
  // of the test itself.
  void SetUp() override {
    RegistryFolderTest::SetUp();
    TestLogLines().Watch("net.trevalo.common.Config.PersistentConfig");
    TestLogLines().Watch("net.trevalo.common.Config.PersistentConfigRegistry");
    TestLogLines().Watch("net.trevalo.common.Config.PersistentConfigXMLFile");
    TestLogLines().Watch("net.trevalo.common.Config.PersistentConfigIniFile");
    TestLogLines().Take();
  }
};

// ---------------------------------------------------------------------------
// Registry store

TEST_F(PersistentConfigTest, RegistryRoundTripAndLastSave) {
  std::string error;
  {
    // This store lives in its own block and is gone before the second one opens the key.
    CPersistentConfigRegistry store;
    store.SetKeyName("StoreTest", TRUE);
    EXPECT_EQ(store.GetLocation(), "HKEY_CURRENT_USER\\Software\\Trevalo\\StoreTest");
    EXPECT_FALSE(store.Exists());
    // Loading succeeds although the key does not exist yet; the XML store fails in the same
    // situation.
    ASSERT_TRUE(store.LoadConfig(error));

    // Nothing changed: nothing is written.
    ASSERT_TRUE(store.SaveConfig(error));
    EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_INFO, "No need to save (hasChanged:0)."));
    // Neither naming the key, loading nor saving without a change may create it.
    EXPECT_FALSE(store.Exists());

    WriteSample(store);
    EXPECT_TRUE(store.HasChanged());
    ASSERT_TRUE(store.SaveConfig(error)) << error;
    EXPECT_FALSE(store.HasChanged());
    // The earlier save that had nothing to do is not counted.
    EXPECT_EQ(store.GetSaveCount(), 1);
  }
  CPersistentConfigRegistry again;
  again.SetKeyName("StoreTest", TRUE);
  EXPECT_TRUE(again.Exists());
  ASSERT_TRUE(again.LoadConfig(error));
  ExpectSample(again);

  CDateTimeEx saved;
  ASSERT_TRUE(again.GetLastSave(saved));
  EXPECT_FALSE(saved.IsMaxValue());
  // The argument -1 gives the current time. Two minutes of tolerance leave room for a slow run.
  CDateTimeEx now(-1);
  EXPECT_LE(std::abs(now.DiffSeconds(saved)), 120);
  std::string stamp;
  CRegistry key(HKEY_CURRENT_USER, "Software\\Trevalo\\StoreTest");
  ASSERT_TRUE(key.Open(FALSE));
  ASSERT_TRUE(key.QueryValue("LastSave", stamp));
  // The stamp is kept as text in format mode 0, next to the "Config" node in the top key.
  EXPECT_EQ(stamp, saved.Format(0));

  HCONFIGNODE top = nullptr;
  ASSERT_TRUE(again.OpenNode(top, nullptr, "", FALSE));
  // Each name in the description is followed by a comma, the last one included.
  EXPECT_EQ(again.GetNodeDescription(top), "Software\\Trevalo\\StoreTest - SubNodes:Config, - Values:LastSave,");
  // Node and value names are found whatever their letter case.
  EXPECT_TRUE(again.SubNodeExists(top, "CONFIG"));
  EXPECT_TRUE(again.ValueExists(top, "lastsave"));
  again.CloseNode(top);
}

TEST_F(PersistentConfigTest, RegistryNodeOperations) {
  CPersistentConfigRegistry store;
  store.SetKeyName("Nodes", TRUE);
  HCONFIGNODE top = nullptr;
  // Opening without the right to create fails while the key is missing. The next line makes it.
  EXPECT_FALSE(store.OpenNode(top, nullptr, "", FALSE));
  ASSERT_TRUE(store.OpenNode(top, nullptr, "", TRUE));
  HCONFIGNODE a = nullptr;
  ASSERT_TRUE(store.OpenNode(a, top, "A", TRUE));
  ASSERT_TRUE(store.SetValue(a, "v", std::string("1")));
  HCONFIGNODE deep = nullptr;
  ASSERT_TRUE(store.OpenNode(deep, a, "Deep", TRUE));
  ASSERT_TRUE(store.SetValue(deep, "d", 7));
  store.CloseNode(deep);

  HCONFIGNODE copy = nullptr;
  ASSERT_TRUE(store.OpenNode(copy, top, "Copy", TRUE));
  // The destination comes first, then the source. The copy takes values and nested nodes along:
  // both "v" and "Deep" arrive.
  ASSERT_TRUE(store.CopyNode(copy, a, FALSE));
  EXPECT_TRUE(store.SubNodeExists(copy, "Deep"));
  EXPECT_TRUE(store.ValueExists(copy, "v"));
  // A null source is refused.
  EXPECT_FALSE(store.CopyNode(copy, nullptr, FALSE));
  store.CloseNode(copy);
  store.CloseNode(a);

  ASSERT_TRUE(store.RenameSubNode(top, "Copy", "Renamed"));
  EXPECT_TRUE(store.SubNodeExists(top, "Renamed"));
  EXPECT_FALSE(store.SubNodeExists(top, "Copy"));
  // A deletion that fails says so.
  EXPECT_FALSE(store.DeleteSubNode(top, "NoSuchNode"));
  EXPECT_TRUE(store.DeleteSubNode(top, "Renamed"));
  EXPECT_FALSE(store.SubNodeExists(top, "Renamed"));
  EXPECT_TRUE(store.DeleteAllSubNodes(top));
  EXPECT_FALSE(store.SubNodeExists(top, "A"));
  store.CloseNode(top);
  // Four opens succeeded and four handles were closed. The failed attempt at the beginning must
  // not disturb the balance.
  EXPECT_EQ(store.GetOpenCount(), store.GetCloseCount());
}

TEST_F(PersistentConfigTest, RegistryBackupKeepsTheFirstUnlessForced) {
  std::string error;
  CPersistentConfigRegistry store;
  store.SetKeyName("Backed", TRUE);
  WriteSample(store);
  // No SaveConfig came before this: the registry store writes values straight to the key, so the
  // backup finds them. The copy is a key of its own beside the first, "Backed.bak".
  ASSERT_TRUE(store.BackupConfig("bak", FALSE));
  CRegistry backup(HKEY_CURRENT_USER, "Software\\Trevalo\\Backed.bak\\Config");
  ASSERT_TRUE(backup.Open(FALSE));
  std::string text;
  ASSERT_TRUE(backup.QueryValue("Text", text));
  EXPECT_EQ(text, "hello world");

  HCONFIGNODE config = nullptr;
  ASSERT_TRUE(store.OpenNode(config, nullptr, "Config", TRUE));
  ASSERT_TRUE(store.SetValue(config, "Text", std::string("changed")));
  store.CloseNode(config);
  TestLogLines().Take();
  // The second unforced call reports success although it copies nothing, so its log line and the
  // old text are what tell it apart from a real backup.
  ASSERT_TRUE(store.BackupConfig("bak", FALSE));
  EXPECT_TRUE(
      TestLogLines().Has(LOG_LEVEL_INFO, "Backup already exists and force mode is not set. No configuration backup."));
  ASSERT_TRUE(backup.QueryValue("Text", text));
  EXPECT_EQ(text, "hello world");
  // Closed before the forced backup replaces the content and opened again after it, so the reading
  // below does not depend on a handle from before.
  backup.Close();

  ASSERT_TRUE(store.BackupConfig("bak", TRUE));
  ASSERT_TRUE(backup.Open(FALSE));
  ASSERT_TRUE(backup.QueryValue("Text", text));
  EXPECT_EQ(text, "changed");

  // Reset empties the key and stamps it.
  ASSERT_TRUE(store.Reset(error)) << error;
  HCONFIGNODE top = nullptr;
  ASSERT_TRUE(store.OpenNode(top, nullptr, "", FALSE));
  EXPECT_FALSE(store.SubNodeExists(top, "Config"));
  EXPECT_TRUE(store.ValueExists(top, "LastSave"));
  store.CloseNode(top);
}

// ---------------------------------------------------------------------------
// XML file store

TEST_F(PersistentConfigTest, XmlRoundTripWritesTheRootWithCrLfAndTabs) {
  std::string error;
  const std::string path = At("settings.xml");
  {
    CPersistentConfigXMLFile store;
    // A path is already set before the test chooses one.
    EXPECT_EQ(GetPathPart(store.GetFilePath(), PATHPART_EXTENSION), "xml");
    store.SetFilePath(path);
    EXPECT_FALSE(store.Exists());
    // A missing file makes the load fail, with the path and the system's reason in the message.
    EXPECT_FALSE(store.LoadConfig(error));
    EXPECT_EQ(error, "Unable to open file '" + path + "' (" + FormatErrorText(ERROR_FILE_NOT_FOUND) + ")");
    // Gives the store its root element and writes the file. Without a root no node can be opened
    // or created, so this has to come before WriteSample.
    ASSERT_TRUE(store.Reset(error)) << error;
    WriteSample(store);
    HCONFIGNODE config = nullptr;
    ASSERT_TRUE(store.OpenNode(config, nullptr, "Config", FALSE));
    HCONFIGNODE child = nullptr;
    ASSERT_TRUE(store.OpenNode(child, config, "Child", TRUE));
    ASSERT_TRUE(store.SetValue(child, "quote", std::string("a \"b\" <c>")));
    store.CloseNode(child);
    store.CloseNode(config);
    ASSERT_TRUE(store.SaveConfig(error)) << error;
  }
  // The whole file is compared byte for byte: values are attributes in the order they were set,
  // lines end in CR LF, each level is indented by one more tab, and nothing follows the last tag.
  // Quotes and angle brackets inside a value are written as entities.
  EXPECT_EQ(Read(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<TREVALO>\r\n\t<Config Text=\"hello world\" "
            "Dword=\"4000000000\" Long=\"-70000\" Int=\"-12\" Byte=\"200\" >\r\n\t\t<Child quote=\"a &quot;b&quot; "
            "&lt;c&gt;\" />\r\n\t</Config>\r\n</TREVALO>");
  CPersistentConfigXMLFile again;
  again.SetFilePath(path);
  ASSERT_TRUE(again.LoadConfig(error)) << error;
  ExpectSample(again);
  HCONFIGNODE config = nullptr, child = nullptr;
  ASSERT_TRUE(again.OpenNode(config, nullptr, "Config", FALSE));
  ASSERT_TRUE(again.OpenNode(child, config, "Child", FALSE));
  std::string quote;
  ASSERT_TRUE(again.QueryValue(child, "quote", quote));
  // The entities have become plain characters again, so the value equals what was set.
  EXPECT_EQ(quote, "a \"b\" <c>");
  again.CloseNode(child);
  again.CloseNode(config);

  // The last save is the file's time; the store's own is the load time plus 10 s.
  CDateTimeEx saved;
  ASSERT_TRUE(again.GetLastSave(saved));
  EXPECT_FALSE(saved.IsMaxValue());
  EXPECT_TRUE(again.GetOwnLastSave().IsGreater(saved));
}

TEST_F(PersistentConfigTest, XmlBackslashesReadBackAsWritten) {
  std::string error;
  const std::string path = At("backslashes.xml");
  // A file of an earlier version, written the same way, reads the same.
  Write("backslashes.xml", "<TREVALO><Display Device=\"\\\\.\\DISPLAY1\" Folder=\"C:\\dir\" /></TREVALO>");
  {
    CPersistentConfigXMLFile store;
    store.SetFilePath(path);
    ASSERT_TRUE(store.LoadConfig(error)) << error;
    HCONFIGNODE display = nullptr;
    ASSERT_TRUE(store.OpenNode(display, nullptr, "Display", FALSE));
    std::string text;
    ASSERT_TRUE(store.QueryValue(display, "Device", text));
    // Without the C++ escapes this is \\.\DISPLAY1, the same characters as in the file: the parser
    // must not treat a backslash as an escape sign.
    EXPECT_EQ(text, "\\\\.\\DISPLAY1");
    ASSERT_TRUE(store.QueryValue(display, "Folder", text));
    EXPECT_EQ(text, "C:\\dir");
    HCONFIGNODE values = nullptr;
    ASSERT_TRUE(store.OpenNode(values, display, "Values", TRUE));
    // Each value is stored under its index, v0, v1 and so on, so that the second store can match
    // it with the same list.
    for (size_t i = 0; i < BackslashValues().size(); ++i)
      ASSERT_TRUE(store.SetValue(values, ("v" + std::to_string(i)).c_str(), BackslashValues()[i]));
    store.CloseNode(values);
    store.CloseNode(display);
    ASSERT_TRUE(store.SaveConfig(error)) << error;
  }
  CPersistentConfigXMLFile again;
  again.SetFilePath(path);
  ASSERT_TRUE(again.LoadConfig(error)) << error;
  HCONFIGNODE display = nullptr, values = nullptr;
  ASSERT_TRUE(again.OpenNode(display, nullptr, "Display", FALSE));
  ASSERT_TRUE(again.OpenNode(values, display, "Values", FALSE));
  for (size_t i = 0; i < BackslashValues().size(); ++i) {
    std::string text;
    ASSERT_TRUE(again.QueryValue(values, ("v" + std::to_string(i)).c_str(), text));
    // On failure the whole file is printed, which shows whether writing or reading changed the
    // value.
    EXPECT_EQ(text, BackslashValues()[i]) << Read(path);
  }
  again.CloseNode(values);
  again.CloseNode(display);
}

TEST_F(PersistentConfigTest, XmlValuesAndNodes) {
  std::string error;
  CPersistentConfigXMLFile store;
  store.SetFilePath(At("v.xml"));
  // Two sibling nodes share the name "N". Opening by name must give the first, the one that has
  // "a" and "b".
  Write("v.xml", "<TREVALO><N a=\"42abc\" b=\"x\"/><N other=\"1\"/></TREVALO>");
  ASSERT_TRUE(store.LoadConfig(error)) << error;
  EXPECT_FALSE(store.HasChanged());
  HCONFIGNODE n = nullptr;
  ASSERT_TRUE(store.OpenNode(n, nullptr, "N", FALSE));
  DWORD dword = 0;
  ASSERT_TRUE(store.QueryValue(n, "a", dword));
  // The number is read from the leading digits, and the letters after them are ignored: "42abc"
  // gives 42.
  EXPECT_EQ(dword, 42u);
  EXPECT_FALSE(store.QueryValue(n, "missing", dword));
  // The cast keeps the low eight bits, 300 - 256 = 44, and the value is stored as decimal text.
  ASSERT_TRUE(store.SetValue(n, "byte", static_cast<BYTE>(300)));
  std::string text;
  ASSERT_TRUE(store.QueryValue(n, "byte", text));
  EXPECT_EQ(text, "44");
  // A rewritten value moves to the end.
  ASSERT_TRUE(store.SetValue(n, "a", 5));
  char name[16];
  // The attributes started as a, b; adding "byte" made a, b, byte, and rewriting "a" gave b, byte,
  // a. So index 0 is "b", index 2 is "a", and index 3 is past the end. Code that rewrites values
  // while it enumerates has to allow for this shift.
  ASSERT_TRUE(store.EnumValues(n, 0, name, sizeof name));
  EXPECT_STREQ(name, "b");
  ASSERT_TRUE(store.EnumValues(n, 2, name, sizeof name));
  EXPECT_STREQ(name, "a");
  EXPECT_FALSE(store.EnumValues(n, 3, name, sizeof name));
  char small[3];
  // Three bytes hold two characters and the terminator, so "byte" is cut to "by", and the call
  // still succeeds.
  ASSERT_TRUE(store.EnumValues(n, 1, small, sizeof small));
  EXPECT_STREQ(small, "by");
  EXPECT_FALSE(store.DeleteValue(n, "missing"));
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_WARN, "Value:attr 'missing' not found."));
  EXPECT_TRUE(store.DeleteValue(n, "b"));
  EXPECT_TRUE(store.DeleteAllValues(n));
  EXPECT_FALSE(store.EnumValues(n, 0, name, sizeof name));
  store.CloseNode(n);

  // The changes above were never saved, so this second store reads the file as it was first
  // written, with both "N" nodes.
  CPersistentConfigXMLFile fresh;
  fresh.SetFilePath(At("v.xml"));
  ASSERT_TRUE(fresh.LoadConfig(error));
  HCONFIGNODE top = nullptr, missing = nullptr;
  ASSERT_TRUE(fresh.OpenNode(top, nullptr, "", FALSE));
  // A failed lookup does not count as a change; creating the node does, and the log names the node
  // that caused it.
  EXPECT_FALSE(fresh.OpenNode(missing, top, "Absent", FALSE));
  EXPECT_FALSE(fresh.HasChanged());
  ASSERT_TRUE(fresh.OpenNode(missing, top, "Absent", TRUE));
  EXPECT_TRUE(fresh.HasChanged());
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_DEBUG, "[OpenNode 'Absent'] set hasChanged flag."));
  fresh.CloseNode(missing);
  EXPECT_FALSE(fresh.RenameSubNode(top, "Nope", "X"));
  ASSERT_TRUE(fresh.RenameSubNode(top, "Absent", "Present"));
  EXPECT_TRUE(fresh.SubNodeExists(top, "Present"));
  EXPECT_FALSE(fresh.DeleteSubNode(top, "Nope"));
  ASSERT_TRUE(fresh.DeleteSubNode(top, "Present"));
  HCONFIGNODE first = nullptr, copy = nullptr;
  ASSERT_TRUE(fresh.OpenNode(first, top, "N", FALSE));
  ASSERT_TRUE(fresh.OpenNode(copy, top, "Copy", TRUE));
  // "Copy" exists already from the line above. With TRUE the copy is refused; with FALSE the same
  // call goes through.
  EXPECT_FALSE(fresh.CopyNode(copy, first, TRUE));
  ASSERT_TRUE(fresh.CopyNode(copy, first, FALSE));
  ASSERT_TRUE(fresh.QueryValue(copy, "b", text));
  EXPECT_EQ(text, "x");
  fresh.CloseNode(copy);
  fresh.CloseNode(first);
  // Both nodes named "N" are listed, and the renamed node is gone. New nodes come at the end.
  EXPECT_EQ(fresh.GetNodeDescription(top), "TREVALO - SubNodes:N,N,Copy, - Values:");
  ASSERT_TRUE(fresh.DeleteAllSubNodes(top));
  EXPECT_EQ(fresh.GetNodeDescription(top), "TREVALO - SubNodes: - Values:");
  // A null handle gives a readable text, so logging code can pass one.
  EXPECT_EQ(fresh.GetNodeInfos(nullptr), "[NodeIsNotSet(NULL)]");
  fresh.CloseNode(top);

  // No root element: nothing opens, nothing is created.
  CPersistentConfigXMLFile empty;
  HCONFIGNODE none = nullptr;
  // This store was neither loaded nor reset, and even the right to create does not help.
  EXPECT_FALSE(empty.OpenNode(none, nullptr, "A", TRUE));
  EXPECT_FALSE(empty.HasChanged());
}

TEST_F(PersistentConfigTest, XmlBackupKeepsTheFirstUnlessForced) {
  std::string error;
  CPersistentConfigXMLFile store;
  store.SetFilePath(At("conf.xml"));
  ASSERT_TRUE(store.Reset(error));
  // The suffix goes in front of the extension, joined with a hyphen: conf.xml becomes
  // conf-old.xml.
  ASSERT_TRUE(store.BackupConfig("old", FALSE));
  const std::string first = Read(At("conf-old.xml"));
  EXPECT_EQ(first, Read(At("conf.xml")));
  WriteSample(store);
  // The save is what makes the two files differ; the backup is compared with the file on disk.
  ASSERT_TRUE(store.SaveConfig(error));
  ASSERT_TRUE(store.BackupConfig("old", FALSE));
  EXPECT_EQ(Read(At("conf-old.xml")), first);
  ASSERT_TRUE(store.BackupConfig("old", TRUE));
  EXPECT_EQ(Read(At("conf-old.xml")), Read(At("conf.xml")));
  EXPECT_NE(Read(At("conf-old.xml")), first);

  CPersistentConfigXMLFile lost;
  lost.SetFilePath(At("none.xml"));
  TestLogLines().Take();
  // There is no file to copy, so even the forced backup fails and must not leave an empty file
  // under the backup name.
  EXPECT_FALSE(lost.BackupConfig("old", TRUE));
  EXPECT_FALSE(FileExists(At("none-old.xml")));
}

TEST_F(PersistentConfigTest, XmlSaveRefusedWhileAnotherOpenHoldsTheFile) {
  std::string error;
  CPersistentConfigXMLFile store;
  store.SetFilePath(At("held.xml"));
  ASSERT_TRUE(store.Reset(error));
  const std::string before = Read(At("held.xml"));
  WriteSample(store);
  {
    WinFile holder;
    // Share mode 0 lets nobody else open the file, neither to write nor to read, so both the save
    // and the load below are refused.
    ASSERT_TRUE(holder.Open(At("held.xml"), GENERIC_READ, 0, OPEN_EXISTING));
    EXPECT_FALSE(store.SaveConfig(error));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(error,
              "Unable to write XML file '" + At("held.xml") + "' (" + FormatErrorText(ERROR_SHARING_VIOLATION) + ").");
    // The change flag survives the failed save. If it were cleared, the retry further down would
    // find nothing to do and the sample would be lost.
    EXPECT_TRUE(store.HasChanged());
    EXPECT_FALSE(store.LoadConfig(error));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  // The holder was closed at the end of its block, so the file can be read again. The refused save
  // has not shortened or altered it.
  EXPECT_EQ(Read(At("held.xml")), before);
  ASSERT_TRUE(store.SaveConfig(error)) << error;
  EXPECT_NE(Read(At("held.xml")), before);
}

TEST_F(PersistentConfigTest, XmlPathHoldsEnvironmentReferences) {
  std::string error;
  Env().SetEnv("HARBIX_TEST_CONFIG_DIR", Env().Root());
  CPersistentConfigXMLFile store;
  store.SetFilePath("%HARBIX_TEST_CONFIG_DIR%/env.xml");
  ASSERT_TRUE(store.Reset(error)) << error;
  EXPECT_TRUE(FileExists(At("env.xml")));
  // The location keeps the reference as it was given; it is resolved when the file is used, as
  // env.xml in the scratch folder shows.
  EXPECT_EQ(store.GetLocation(), "%HARBIX_TEST_CONFIG_DIR%/env.xml");
  ASSERT_TRUE(store.LoadConfig(error)) << error;
  HCONFIGNODE top = nullptr;
  ASSERT_TRUE(store.OpenNode(top, nullptr, "", FALSE));
  // The top node is the root element itself.
  EXPECT_EQ(store.GetNodeInfos(top), "TREVALO");
  store.CloseNode(top);
}

// ---------------------------------------------------------------------------
// INI file store

TEST_F(PersistentConfigTest, IniRoundTripAndWhatItLacks) {
  std::string error;
  {
    CPersistentConfigIniFile store;
    store.SetFilePath(At("conf.ini"));
    // Loading succeeds without a file, as in the registry store, so no reset is needed before
    // writing.
    ASSERT_TRUE(store.LoadConfig(error));
    WriteSample(store);
    ASSERT_TRUE(store.SaveConfig(error));
  }
  const std::string text = Read(At("conf.ini"));
  // The node becomes a section and its values become key lines. Single pieces are looked for, as
  // the order and spacing of the rest do not matter here.
  EXPECT_NE(text.find("[Config]"), std::string::npos);
  EXPECT_NE(text.find("Byte=200"), std::string::npos);
  CPersistentConfigIniFile again;
  again.SetFilePath(At("conf.ini"));
  EXPECT_TRUE(again.Exists());
  ExpectSample(again, false);  // a DWORD above 2^31 does not pass through atoi

  HCONFIGNODE config = nullptr;
  ASSERT_TRUE(again.OpenNode(config, nullptr, "Config", FALSE));
  TestLogLines().Take();
  // Copying, renaming, backup and reset do not exist for this store. Each must return failure and
  // say so, in the log or in the error text, rather than pass as done.
  EXPECT_FALSE(again.CopyNode(config, config, FALSE));
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_ERROR, "Function 'CopyNode' not implemented."));
  EXPECT_FALSE(again.RenameSubNode(config, "a", "b"));
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_ERROR, "Function 'RenameSubNode' not implemented."));
  EXPECT_FALSE(again.BackupConfig("bak", TRUE));
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_ERROR, "BackupConfig not implemented."));
  EXPECT_FALSE(again.Reset(error));
  EXPECT_EQ(error, "Reset not implemented.");
  CDateTimeEx last;
  // The call succeeds but yields the maximum date, which stands for "not known"; a caller has to
  // test IsMaxValue before using it.
  ASSERT_TRUE(again.GetLastSave(last));
  EXPECT_TRUE(last.IsMaxValue());
  EXPECT_EQ(again.GetNodeInfos(config), "GetNodeInfos not implemented for PersistentConfigIniFile.");
  // Deleting all values does work here, and the next read confirms it.
  ASSERT_TRUE(again.DeleteAllValues(config));
  std::string value;
  EXPECT_FALSE(again.QueryValue(config, "Text", value));
  again.CloseNode(config);
}

TEST_F(PersistentConfigTest, UnbalancedHandlesAreReportedAtTheEnd) {
  std::string error;
  {
    // The XML store's handles own nothing, so one left open loses no memory.
    CPersistentConfigXMLFile store;
    store.SetFilePath(At("x.xml"));
    ASSERT_TRUE(store.Reset(error));
    HCONFIGNODE node = nullptr;
    ASSERT_TRUE(store.OpenNode(node, nullptr, "", FALSE));
    // Drops the lines written so far, so the message looked for after the block can only come from
    // the end of the store's life.
    TestLogLines().Take();
  }
  // One open without a close is logged as an error when the store is destroyed; that is why the
  // check stands after the block. Balanced counts, as in the second block, give a debug line
  // instead.
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_ERROR, "OpenNode count:1 != CloseNode count:0"));
  {
    CPersistentConfigXMLFile store;
    TestLogLines().Take();
  }
  EXPECT_TRUE(TestLogLines().Has(LOG_LEVEL_DEBUG, "OpenNode count:0 == CloseNode count:0"));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
