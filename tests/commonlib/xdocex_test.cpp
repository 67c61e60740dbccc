/*
 * Exercises CXDocEx: reading, setting and creating nodes by a slash-separated path, dumping the
 * tree to the log, and loading from a file. The path tests first fill a document through LoadText
 * and then check both the value returned and the number of children, so an unwanted node is
 * noticed. The file tests write their input into a scratch folder and pass one parse info from
 * load to load.
 */
#include "commonlib/xdocex.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/scratchfolder.h"
#include "loglines.h"

namespace HARBIX_TEST_FILE {

namespace {

// The assertion macro needs a function returning void, and when it fails it leaves only this
// helper, not the calling test.
void LoadText(CXDocEx& doc, const std::string& text) {
  CXDocParseInfo info = XDocDefaultParseInfo();
  ASSERT_NE(doc.Load(text.c_str(), &info), nullptr) << info.errorText;
}

// Without a start node the first name must be the root's. Element names are compared with case,
// attribute names without: "NAME" finds "Name", but "A/c/D" finds nothing. A missing value reads
// as an empty string, a missing attribute as null.
TEST(XDocEx, PathLookupsFollowTheFirstChildAndMatchNamesExactly) {
  CXDocEx doc;
  LoadText(doc, "<A><B k=\"1\">first</B><B>second</B><b>lower</b><C><D Name=\"v\">deep</D></C></A>");
  EXPECT_EQ(doc.XDocGetPathValue("A/B"), "first");
  EXPECT_EQ(doc.XDocGetPathValue("A/b"), "lower");
  EXPECT_EQ(doc.XDocGetPathValue("A/C/D"), "deep");
  EXPECT_EQ(doc.XDocGetPathValue("X/B"), "");
  EXPECT_EQ(doc.XDocGetPathValue("A/C/E"), "");
  EXPECT_EQ(doc.XDocFindNodeByPath("A"), doc.GetRootElement());
  CXDocNode* c = doc.XDocFindNodeByPath("A/C");
  ASSERT_NE(c, nullptr);
  // With a start node the path begins at its children, so the start node's own name is left out.
  EXPECT_EQ(doc.XDocGetPathValue("D", c), "deep");
  EXPECT_EQ(doc.XDocGetPathAttrValue("A/C/D", "NAME"), "v");
  EXPECT_EQ(doc.XDocGetPathAttrValue("A/c/D", "name"), "");
  EXPECT_EQ(doc.XDocGetPathAttr("A/B", "missing"), nullptr);
}

TEST(XDocEx, SetPathValueCreatesTheMissingNodesOnce) {
  CXDocEx doc;
  LoadText(doc, "<A/>");
  ASSERT_TRUE(doc.XDocSetPathValue("A/B/C", "one"));
  ASSERT_EQ(doc.GetRootElement()->GetChildCount(), 1);
  EXPECT_EQ(doc.XDocGetPathValue("A/B/C"), "one");
  ASSERT_TRUE(doc.XDocSetPathValue("A/B/C", "two"));
  // The second call finds the nodes made by the first and changes only the value.
  EXPECT_EQ(doc.GetRootElement()->GetChildCount(), 1);
  EXPECT_EQ(doc.XDocFindNodeByPath("A/B")->GetChildCount(), 1);
  EXPECT_EQ(doc.XDocGetPathValue("A/B/C"), "two");
  // Below a start node the first name is a child's.
  CXDocNode* b = doc.XDocFindNodeByPath("A/B");
  ASSERT_TRUE(doc.XDocSetPathValue("E", "e", b));
  EXPECT_EQ(doc.XDocGetPathValue("A/B/E"), "e");
}

TEST(XDocEx, NoRootElementAndRootMismatchCreateNothing) {
  CXDocEx empty;
  EXPECT_FALSE(empty.XDocSetPathValue("A/B", "x"));
  EXPECT_EQ(empty.GetChildCount(), 0);
  EXPECT_EQ(empty.CreateNodeFromPath("", nullptr), nullptr);
  empty.XDocDump();  // nothing to show, and no failure

  CXDocEx doc;
  LoadText(doc, "<A/>");
  EXPECT_EQ(doc.CreateNodeFromPath("Z/B"), nullptr);
  EXPECT_EQ(doc.GetLastError(), "Root name doesn't match: Z != A");
  EXPECT_EQ(doc.GetRootElement()->GetChildCount(), 0);
  CXDocNode* root = doc.GetRootElement();
  // An empty path leads to the start node itself, whereas without one, as above, the result is
  // null.
  EXPECT_EQ(doc.CreateNodeFromPath("", root), root);
}

TEST(XDocEx, DumpLogsTheTreeWithIndentation) {
  TestLogLines().Watch("net.trevalo.common.xdocex");
  // Empties the log buffer, so that only lines from the dump are compared.
  TestLogLines().Take();
  CXDocEx doc;
  LoadText(doc, "<A x=\"1\"><B>v</B></A>");
  doc.XDocDump();
  std::vector<std::string> lines;
  for (auto& line : TestLogLines().Take()) {
    EXPECT_EQ(line.first, LOG_LEVEL_INFO);
    lines.push_back(line.second);
  }
  // The child appears twice: first as an entry in its parent's list, then as the head of its own
  // dump, two blanks further in.
  const std::vector<std::string> expected = {
      "XMLRoot name: 'A', value: ''",
      "Attrs count:1",
      "  Attr: 'x', '1'",
      "Childs count:1",
      "  [Element             ] name: 'B', value: 'v'",
      "  XMLRoot name: 'B', value: 'v'",
      "  Attrs count:0",
      "  Childs count:0",
  };
  EXPECT_EQ(lines, expected);
}

class XDocExFileTest : public ScratchFolderTest {
 protected:
  XDocExFileTest() : ScratchFolderTest("xdocex") {}
};

TEST_F(XDocExFileTest, LoadsFromFileAndDropsTheBlockRestAfterANul) {
  CXDocEx doc;
  CXDocParseInfo info = XDocDefaultParseInfo();
  Write("plain.xml", "<?xml version=\"1.0\"?>\r\n<Root><Item>v</Item></Root>\r\n");
  ASSERT_TRUE(doc.XDocLoadFromFile(At("plain.xml"), info)) << info.errorText;
  EXPECT_EQ(doc.XDocGetPathValue("Root/Item"), "v");

  // The NUL sits in the first block: the rest of that block is lost, the
  // second block (from byte 512 on) is kept.
  std::string text = "<Root><Item>v</Item>";
  // The NUL is added as a counted string, because a plain literal would end at it. It lands at
  // byte 20, right after </Item>.
  text += std::string(1, '\0') + "garbage";
  // Blanks fill the first block up to 512 bytes, so that <Next> starts exactly at the second one.
  text.resize(512, ' ');
  text += "<Next>n</Next></Root>";
  Write("nul.xml", text);
  CXDocEx second;
  ASSERT_TRUE(second.XDocLoadFromFile(At("nul.xml"), info)) << info.errorText;
  EXPECT_EQ(second.XDocGetPathValue("Root/Item"), "v");
  EXPECT_EQ(second.XDocGetPathValue("Root/Next"), "n");

  CXDocEx missing;
  EXPECT_FALSE(missing.XDocLoadFromFile(At("none.xml"), info));
  // Only the start of the message is compared; the text inside the parentheses is left open.
  EXPECT_EQ(info.errorText.rfind("Unable to open '" + At("none.xml") + "' (", 0), 0u) << info.errorText;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
