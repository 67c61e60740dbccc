/*
 * Tests two JSON layers: the CJSonItem handle over a tree of values, and free functions that read,
 * convert, parse and save text for jsoncpp values. The plain tests work in memory, while the
 * fixture tests write files into a scratch folder and read them back byte for byte. A handle can
 * own its tree, borrow part of another one, or hold nothing, and many checks turn on which of the
 * three it is. The object counters are shared by all handles, so tests that look at them record a
 * starting value and compare differences.
 */
#include "commonlib/jsonitem.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commonlib/jsonfile.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

class JSonFiles : public ScratchFolderTest {
 protected:
  JSonFiles() : ScratchFolderTest("jsonitem") {}
  // The base SetUp has to run first, because dir_ is taken from root_ and every path in these
  // tests is built on it.
  void SetUp() override {
    ScratchFolderTest::SetUp();
    dir_ = root_;
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of the
  // statement, so a call on the next line already sees the whole file.
  void WriteBytes(const std::string& path, const std::string& bytes) const {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The empty braces stand for the end-of-stream iterator. A file that cannot be opened reads as
  // an empty string.
  std::string ReadBytes(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST(JSonItem, MembersByNameIgnoreCaseAndKeepDuplicates) {
  CJSonItem item;
  item.AddString("Name", "first");
  item.AddString("name", "second");
  item.AddInt("Count", 42);
  item.AddDouble("Ratio", 2.5);
  // 7 checks that a non-zero value other than 1 also ends up as plain true.
  item.AddBool("Flag", 7);
  item.AddBool("Off", false);
  item.AddNull("Nothing");
  // Seven adds give seven members: "Name" and "name" match in a lookup but are stored side by
  // side, and a lookup returns the one added first.
  EXPECT_EQ(item.GetCount(), 7);
  EXPECT_EQ(item.GetString("NAME"), "first");
  EXPECT_EQ(item.GetString("missing"), "");
  EXPECT_EQ(item.GetString("Count"), "");  // a number has no text
  EXPECT_EQ(item.GetInt("count"), 42);
  EXPECT_EQ(item.GetInt("missing"), 0);
  EXPECT_DOUBLE_EQ(item.GetDouble("ratio"), 2.5);
  EXPECT_TRUE(item.GetBool("flag"));
  EXPECT_TRUE(item.IsTrue("flag"));
  EXPECT_TRUE(item.IsBool("off"));
  EXPECT_TRUE(item.IsFalse("off"));
  EXPECT_FALSE(item.GetBool("off"));
  EXPECT_TRUE(item.IsNull("nothing"));
  // An absent member is not IsNull, although GetType reports JSonNull for it two lines down.
  // IsNull by name is therefore the call that tells an explicit null from a missing member.
  EXPECT_FALSE(item.IsNull("missing"));
  EXPECT_EQ(item.GetType("missing"), CJSonItem::JSonNull);
  EXPECT_STREQ(item.GetTypeName("missing"), "JSonNull");
  EXPECT_STREQ(item.GetTypeName("Count"), "JSonNumber");
  EXPECT_TRUE(item.IsObject());
}

// 7 and -1 lie just outside the known types 0 to 6. They must give the bracketed text and not a
// null pointer, since callers print the result directly.
TEST(JSonItem, TypeNames) {
  const struct {
    int type;
    const char* name;
  } cases[] = {{0, "JSonFalse"}, {1, "JSonTrue"},   {2, "JSonNull"},      {3, "JSonNumber"},    {4, "JSonString"},
               {5, "JSonArray"}, {6, "JSonObject"}, {7, "[JSonUnknown]"}, {-1, "[JSonUnknown]"}};
  for (const auto& c : cases) EXPECT_STREQ(CJSonItem::TypeName(c.type), c.name) << c.type;
}

TEST(JSonItem, ParsedValues) {
  CJSonItem item("{\"a\":true,\"n\":3.9,\"s\":\"x\",\"arr\":[\"p\",1,\"q\"],\"o\":{\"k\":1}}");
  ASSERT_FALSE(item.IsNull());
  EXPECT_EQ(item.GetInt("a"), 1);  // a parsed true holds 1
  // 3.9 is cut to 3, not rounded to 4.
  EXPECT_EQ(item.GetInt("n"), 3);
  EXPECT_TRUE(item.IsArray("arr"));
  EXPECT_TRUE(item.IsObject("o"));
  // The vector starts with "old" to show that the call replaces its content. The number in the
  // middle of the array keeps its place as an empty string, so positions in the vector match
  // positions in the array.
  std::vector<std::string> strings{"old"};
  EXPECT_EQ(item.GetStringArray("arr", strings), 3);
  EXPECT_EQ(strings, (std::vector<std::string>{"p", "", "q"}));
  EXPECT_EQ(item.GetStringArray("missing", strings), 0);
  EXPECT_TRUE(strings.empty());

  // Text that ends too early leaves the handle without an item. Queries on it still work and
  // answer as for a null value, with a count of 0.
  CJSonItem bad("{\"a\":");
  EXPECT_TRUE(bad.IsNull());
  EXPECT_EQ(bad.GetCount(), 0);
  EXPECT_EQ(bad.GetType(), CJSonItem::JSonNull);
  EXPECT_FALSE(bad.IsObject());
}

TEST(JSonItem, ArraysByIndex) {
  CJSonItem array;
  // A new handle starts out as an object, so it has to be turned into an array before anything is
  // appended.
  ASSERT_TRUE(array.CreateArray());
  array.AppendString("one");
  array.AppendInt(2);
  array.AppendDouble(3.5);
  array.AppendBool(true);
  array.AppendFalse();
  CJSonItem inner;
  inner.AddInt("x", 1);
  array.AppendItem(inner);
  EXPECT_EQ(array.GetCount(), 6);
  EXPECT_EQ(array.GetStringAt(0), "one");
  EXPECT_EQ(array.GetIntAt(1), 2);
  EXPECT_DOUBLE_EQ(array.GetDoubleAt(2), 3.5);
  EXPECT_EQ(array.GetTypeAt(3), CJSonItem::JSonTrue);
  EXPECT_STREQ(array.GetTypeNameAt(5), "JSonObject");
  // Past the end.
  EXPECT_EQ(array.GetStringAt(6), "");
  EXPECT_EQ(array.GetIntAt(6), 0);
  EXPECT_EQ(array.GetTypeAt(-1), CJSonItem::JSonNull);
  EXPECT_STREQ(array.GetTypeNameAt(99), "JSonNull");
  // No element here has an empty text, so two quotes in a row could only come from an element
  // printed with an empty name.
  EXPECT_EQ(array.Print().find("\"\""), std::string::npos);  // elements carry no names

  CJSonItem list;
  ASSERT_TRUE(list.SetStringArray({"a", "b", "c"}));
  std::vector<std::string> out;
  EXPECT_EQ(list.GetStringArray(out), 3);
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "c"}));
  CJSonItem holder;
  holder.AddStringArray("list", {"x", "y"});
  // The vector still holds three strings from the call above. A result of 2 shows again that old
  // content does not survive.
  EXPECT_EQ(holder.GetStringArray("LIST", out), 2);
  EXPECT_EQ(out[1], "y");
}

TEST(JSonItem, ReplaceOnlyExistingMembers) {
  CJSonItem item;
  item.AddInt("Value", 1);
  item.AddInt("value", 2);
  item.ReplaceInt("missing", 5);
  EXPECT_EQ(item.GetCount(), 2);
  EXPECT_EQ(item.GetType("missing"), CJSonItem::JSonNull);
  item.ReplaceString("VALUE", "text");  // the first of that name
  EXPECT_EQ(item.GetCount(), 2);
  EXPECT_EQ(item.GetString("value"), "text");
  // The second member can be reached by position alone, since a lookup by name stops at the first
  // match. It still holds 2, so the replacement touched one member.
  EXPECT_EQ(item.GetIntAt(1), 2);
  item.ReplaceTrue("value");
  EXPECT_TRUE(item.IsTrue("value"));
  item.ReplaceNull("value");
  EXPECT_TRUE(item.IsNull("value"));
  CJSonItem sub("[1,2]");
  item.ReplaceItem("value", sub);
  EXPECT_TRUE(item.IsArray("value"));
  EXPECT_EQ(item.GetCount(), 2);
}

TEST(JSonItem, BinaryValuesRoundTrip) {
  const unsigned char three[] = {0x01, 0x02, 0x03};
  CJSonItem item;
  item.AddBinary("data", three, 3);
  EXPECT_EQ(item.GetString("data"), "{BINARY}AQID");
  unsigned char buffer[300] = {};
  EXPECT_EQ(item.GetBinary("data", buffer, 2), 0);  // does not fit
  EXPECT_EQ(item.GetBinary("data", buffer, 3), 3);
  EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 3), std::vector<unsigned char>(three, three + 3));
  EXPECT_EQ(item.GetString("data"), "{BINARY}AQID");  // decoding leaves the member as it was

  // Every length from 0 to 256 with every byte value, through a save and a
  // parse of the text.
  std::vector<unsigned char> bytes;
  // At the start of round n the vector holds exactly n bytes, because one is added at the end of
  // each round. The bytes run 255, 254 and so on down to 0, so round 256 covers all values. In
  // round 0 the data pointer may be null, which AddBinary has to accept with a length of 0.
  for (int n = 0; n <= 256; ++n) {
    CJSonItem holder;
    holder.AddBinary("b", bytes.data(), n);
    CJSonItem reparsed(holder.Print().c_str());
    EXPECT_EQ(reparsed.GetBinary("b", buffer, sizeof buffer), n);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + n), bytes) << n;
    bytes.push_back(static_cast<unsigned char>(255 - n));
  }

  item.ReplaceBinary("data", three + 1, 2);
  EXPECT_EQ(item.GetBinary("data", buffer, 3), 2);
  EXPECT_EQ(buffer[0], 0x02);

  // In order: a Base64 group one letter short, a marker in the wrong case, a marker without its
  // closing brace, and no marker at all. Each yields 0 bytes, as does the number member below.
  const struct { const char* text; } bad[] = {{"{BINARY}AQI"}, {"{binary}AQID"}, {"{BINARY"}, {"AQID"}};
  for (const auto& c : bad) {
    CJSonItem b;
    b.AddString("v", c.text);
    EXPECT_EQ(b.GetBinary("v", buffer, 3), 0) << c.text;
  }
  CJSonItem number;
  number.AddInt("v", 3);
  EXPECT_EQ(number.GetBinary("v", buffer, 3), 0);
}

// ObjectCount goes up for every item a handle obtains, owned or borrowed, and down when it lets
// go. ObjectAllocated rises for owned items alone and does not fall again, so after the block it
// stays 6 higher: four handles created or parsed, one member copy and one assignment.
TEST(JSonItem, CountersBalance) {
  const std::int32_t count0 = CJSonItem::ObjectCount();
  const std::uint32_t alloc0 = CJSonItem::ObjectAllocated();
  {
    CJSonItem owner("{\"list\":[1,2,3],\"o\":{\"k\":\"v\"}}");  // parsed: +1 +1
    CJSonItem empty;                                            // created: +1 +1
    EXPECT_EQ(CJSonItem::ObjectCount(), count0 + 2);
    EXPECT_EQ(CJSonItem::ObjectAllocated(), alloc0 + 2);

    CJSonItem ref;                 // +1 +1
    ref.RefMember(owner, "list");  // lets the object go (-1), borrows (+1)
    EXPECT_FALSE(ref.Owns());
    EXPECT_EQ(ref.GetCount(), 3);
    // Source and target are the same handle, so the element has to be found before the old borrow
    // is dropped. One borrow ends and another begins, which leaves both counters where they were.
    ref.RefArrayItem(ref, 1);  // a part of a borrowed tree
    EXPECT_EQ(ref.GetType(), CJSonItem::JSonNumber);
    EXPECT_EQ(CJSonItem::ObjectCount(), count0 + 3);
    EXPECT_EQ(CJSonItem::ObjectAllocated(), alloc0 + 3);

    CJSonItem copy(owner, "o");  // owned copy: +1 +1
    EXPECT_TRUE(copy.Owns());
    EXPECT_EQ(copy.GetString("k"), "v");
    CJSonItem missing(owner, "nope");  // nothing: no counter moves
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(CJSonItem::ObjectCount(), count0 + 4);
    EXPECT_EQ(CJSonItem::ObjectAllocated(), alloc0 + 4);

    missing.Attach(owner.GetItem());  // borrowed: +1 count only
    EXPECT_EQ(CJSonItem::ObjectCount(), count0 + 5);
    EXPECT_EQ(CJSonItem::ObjectAllocated(), alloc0 + 4);
    missing.CopyMember(empty, "none");  // lets go, obtains nothing
    EXPECT_EQ(CJSonItem::ObjectCount(), count0 + 4);

    CJSonItem assigned;  // +1 +1
    assigned = owner;    // -1, then a copy: +1 +1
    EXPECT_EQ(assigned.GetCount(), 2);
    EXPECT_EQ(CJSonItem::ObjectCount(), count0 + 5);
    EXPECT_EQ(CJSonItem::ObjectAllocated(), alloc0 + 6);
    assigned.Parse("not json");  // lets go, no item
    EXPECT_EQ(CJSonItem::ObjectCount(), count0 + 4);
  }
  // Four handles still held an item at the end of the block, and their destructors bring the count
  // back to its start.
  EXPECT_EQ(CJSonItem::ObjectCount(), count0);
  EXPECT_EQ(CJSonItem::ObjectAllocated(), alloc0 + 6);
}

TEST(JSonItem, CopiesAndReferencesOfItsOwnTreeStayValid) {
  // Copying or borrowing a part of the tree a handle owns must not read or
  // keep freed memory (the sanitizers of the test build check this).
  const std::int32_t count0 = CJSonItem::ObjectCount();
  {
    CJSonItem a("{\"o\":{\"k\":\"v\"},\"n\":[1,2]}");
    // The handle is both source and target. The copy of "o" has to be finished before the old tree
    // is freed, or it would read freed memory.
    a.CopyMember(a, "o");
    EXPECT_EQ(a.GetString("k"), "v");
    EXPECT_TRUE(a.Owns());

    CJSonItem b("{\"o\":{\"k\":\"w\"}}");
    CJSonItem view;
    view.RefItem(b);
    // The two handles are different objects on the same tree, so comparing handle addresses would
    // not be enough to notice that the source is about to be freed.
    b.Copy(view);  // view borrows b's own item
    EXPECT_EQ(b.GetString("o"), "");
    EXPECT_TRUE(b.IsObject("o"));

    CJSonItem c("{\"list\":[\"x\",\"y\"]}");
    c.RefMember(c, "list");  // keeps the part alive, now owned
    // Taking a member from another handle's tree leaves Owns false, as the counter test shows.
    // Here the rest of the tree goes away, so the handle has to own the part it keeps.
    EXPECT_TRUE(c.Owns());
    EXPECT_EQ(c.GetStringAt(1), "y");

    CJSonItem d("{\"k\":1}");
    d = d;
    EXPECT_EQ(d.GetInt("k"), 1);
    // The member has to be a copy of the tree as it was before the call. A tree that contained
    // itself could be neither printed nor freed.
    d.AddItem("self", d);
    EXPECT_EQ(d.GetInt("self"), 0);
    EXPECT_TRUE(d.IsObject("self"));
  }
  EXPECT_EQ(CJSonItem::ObjectCount(), count0);
}

TEST(JSonItem, NoItemMeansNoEffect) {
  CJSonItem none("");
  none.AddString("a", "b");
  none.AppendInt(1);
  none.ReplaceInt("a", 2);
  CJSonItem other;
  other.AddItem("x", none);  // nothing added
  EXPECT_EQ(other.GetCount(), 0);
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_FALSE(none.IsArray());
  CJSonItem copy(none);
  EXPECT_TRUE(copy.IsNull());
}

TEST(JSonItem, DumpCountersPrintsThreeLines) {
  testing::internal::CaptureStdout();
  CJSonItem::DumpCounters("T");
  std::string out = testing::internal::GetCapturedStdout();
  // rfind with position 0 is a test for a prefix: the output must start with the label line,
  // directly followed by the first counter.
  EXPECT_EQ(out.rfind("--T--\n  ObjectAllocated: ", 0), 0u);
  EXPECT_NE(out.find("\n  ObjectCount    : "), std::string::npos);
}

TEST_F(JSonFiles, LoadAndSaveItems) {
  std::string path = Path("item.json");
  CJSonItem item;
  item.AddString("host", "h1");
  item.AddInt("port", 22);
  ASSERT_TRUE(item.SaveFile(path.c_str()));
  std::string text = ReadBytes(path);
  EXPECT_EQ(text, item.Print());
  // The text is saved without its terminating NUL, which a reader would otherwise meet as a stray
  // byte.
  EXPECT_NE(text.back(), '\0');

  CJSonItem loaded;
  ASSERT_TRUE(loaded.LoadFile(path.c_str()));
  EXPECT_EQ(loaded.GetString("host"), "h1");
  EXPECT_EQ(loaded.GetInt("port"), 22);

  WriteBytes(path, "{ not json");
  // The result says whether the file could be read, not whether it held JSON. A caller has to
  // check IsNull as well, since the earlier content of the handle is gone by then.
  EXPECT_TRUE(loaded.LoadFile(path.c_str()));
  EXPECT_TRUE(loaded.IsNull());
  EXPECT_FALSE(loaded.LoadFile(Path("absent.json").c_str()));
  EXPECT_FALSE(loaded.SaveFile(Path("x.json").c_str()));  // no item
  // Saving does not create missing parent folders.
  EXPECT_FALSE(item.SaveFile(Path("no/such/folder/x.json").c_str()));
}

TEST_F(JSonFiles, FailedSaveKeepsThePreviousFile) {
  std::string path = Path("keep.json");
  WriteBytes(path, "{\"old\":1}");
  Json::Value value;
  value["new"] = 2;
  // A folder in the way of the rename: the write fails and the old file is
  // left as it was, with no temporary file left behind.
  fs::create_directory(Path("folder.json"));
  std::string error;
  EXPECT_FALSE(SaveJsonFile(Path("folder.json").c_str(), value, &error));
  EXPECT_EQ(error, "Unable to save file '" + Path("folder.json") + "'");
  EXPECT_TRUE(SaveJsonFile(path.c_str(), value, &error));
  Json::Value back;
  ASSERT_TRUE(LoadJsonFile(path.c_str(), back, &error));
  EXPECT_EQ(back["new"].asInt(), 2);
  int entries = 0;
  // A temporary file left behind by either save would show up here as a third entry.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 2);  // keep.json and the folder
}

TEST_F(JSonFiles, ReadJsonTextFileConvertsUtf8) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\xC3\xA9", "\xE9"},
      {"plain", "plain"},
      {std::string("ab\0cd", 5), "ab"},                          // 8-bit text ends at its first NUL
      {"\xEF\xBB\xBF{\"a\":\"\xC3\xA0\"}", "{\"a\":\"\xE0\"}"},  // the byte-order mark is dropped
      {"x\xE2\x82\xAC"
       "y",
       "x\x80y"},        // outside Latin-1: one byte from the lead
      {"\xC3", "\xC3"},  // no UTF-8 pair: kept as it is
      {"", ""},
  };
  // In a two-byte pair the last two bits of the lead become the top of the result and the second
  // byte gives the low six: C3 A9 becomes C0 | 29 = E9. A longer sequence leaves just the lead's
  // part, so E2 82 AC becomes 80.
  for (const auto& c : cases) {
    std::string path = Path("t.json");
    WriteBytes(path, c.bytes);
    EXPECT_EQ(ReadJsonTextFile(path.c_str()), c.text) << c.bytes;
  }
  // A missing file gives this marker text, while an empty file gives an empty string, so a caller
  // can tell the two apart.
  EXPECT_EQ(ReadJsonTextFile(Path("absent").c_str()), "[FILE_NOT_FOUND]");
}

TEST(JSonText, Utf8ToAnsiRules) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"A\xC3\xA9", "A\xE9"},
      {"\xF0\x9F\x98\x80!", std::string(1, '\0') + "!"},  // 4-byte sequence: (0xF0 << 6) & 0xFF
      {"\xE2\x82", ""},                                   // runs past the end
      {"\x80\xBF", ""},                                   // continuation bytes alone
      {"\xFC\x80\x80\x80\x80\x80", std::string(1, '\0')},
      {"\xFD\x80\x80\x80\x80\x80", "\x40"},
  };
  // Sequences of four and six bytes also shrink to the lead shifted left by six: F0 and FC end in
  // the bits 00 and give a NUL, FD ends in 01 and gives 40. The expected strings carry their
  // length, so that NUL takes part in the comparison.
  for (const auto& c : cases) {
    std::string out;
    Utf8ToAnsiString(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size(), out);
    EXPECT_EQ(out, c.out) << c.in;
  }
  EXPECT_TRUE(IsUtf8Text(reinterpret_cast<const unsigned char*>("\xC3\xA9"), 2));
  EXPECT_FALSE(IsUtf8Text(reinterpret_cast<const unsigned char*>("\xC3\x80"), 2));
  // With a length of 1 the second byte must not be looked at, so no pair is found.
  EXPECT_FALSE(IsUtf8Text(reinterpret_cast<const unsigned char*>("\xC3\xA9"), 1));
}

TEST(JSonText, ParseAndWriteWithJsoncpp) {
  Json::Value value;
  EXPECT_FALSE(JsonParseString("{}", value));
  EXPECT_TRUE(JsonParseString("{ } ", value));
  EXPECT_TRUE(JsonParseString("// comment\n[1, 2]", value));
  EXPECT_EQ(value.size(), 2u);
  EXPECT_TRUE(JsonParseString("123", value));  // any value as root
  EXPECT_FALSE(JsonParseString("{\"a\":", value));
  Json::Value obj;
  obj["k"] = "v";
  // The exact text is compared, so a change to the writer's indent, the spaces around the colon or
  // the closing line end fails here.
  EXPECT_EQ(JsonToString(obj), "{\n   \"k\" : \"v\"\n}\n");
}

TEST_F(JSonFiles, LoadJsonFileErrors) {
  Json::Value value;
  std::string error;
  EXPECT_FALSE(LoadJsonFile(Path("absent").c_str(), value, &error));
  EXPECT_EQ(error, "File not found");
  WriteBytes(Path("empty"), "");
  EXPECT_FALSE(LoadJsonFile(Path("empty").c_str(), value, &error));
  EXPECT_EQ(error, "empty Json stream");
  WriteBytes(Path("bad"), "{\"a\": }");
  EXPECT_FALSE(LoadJsonFile(Path("bad").c_str(), value, &error));
  EXPECT_NE(error.find("Line 1"), std::string::npos) << error;
  // The error text is optional; a null pointer must not be written through.
  EXPECT_FALSE(LoadJsonFile(Path("bad").c_str(), value, nullptr));
  // Nesting deeper than the reader allows fails like any bad file.
  WriteBytes(Path("deep"), std::string(100000, '[') + std::string(100000, ']'));
  // The value is filled beforehand so that the last check proves something: after a failed load
  // the caller finds null, not the previous content.
  value = Json::Value("previous");
  EXPECT_FALSE(LoadJsonFile(Path("deep").c_str(), value, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(value.isNull());
}

TEST_F(JSonFiles, WriteTextFileKeepsTheFileMode) {
  std::string path = Path("mode.txt");
  WriteBytes(path, "old");
  // 0600 is narrower than the mode new files usually get, so a save that replaces the file without
  // carrying the mode over would show.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // The length of 8 includes the NUL in the middle, which must reach the file like any other byte.
  ASSERT_TRUE(WriteTextFile(path.c_str(), std::string("new\0text", 8)));
  EXPECT_EQ(ReadBytes(path), std::string("new\0text", 8));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
