/*
 * Pins down the XML parser, writer and tree operations of CXDocNode and CXDocDocument with small
 * inputs and exact expected results. Many parser tests hand text to ParseInto, which runs
 * ParseElement on a caller's node and turns the parse info into plain values, while the tests for
 * whole documents use Load. Success is judged by the returned pointer, because the error fields
 * can be set on a load that succeeds and the error code can be 0 on a parse that fails. Round-trip
 * tests tie the writer's encoding to the parser's decoding.
 */
#include "commonlib/xdoc.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "backslashvalues.h"

namespace HARBIX_TEST_FILE {

namespace {

// A flat copy of one parse outcome that holds no pointer into the parsed text, so it can be
// checked after the input string is gone.
struct ParseResult {
  bool ok;
  int code;
  std::string text;
  long offset;  // error position from the start of the text, -1 for none
};

// The parse info is taken by value, so an error never reaches the caller's options or the next
// call. The offset has to be computed here, while the text is still alive.
ParseResult ParseInto(CXDocNode& node, const std::string& text, CXDocParseInfo info = XDocDefaultParseInfo()) {
  const char* end = node.ParseElement(text.c_str(), &info);
  return {end != nullptr, info.errorCode, info.errorText,
          info.errorPointer != nullptr ? static_cast<long>(info.errorPointer - text.c_str()) : -1};
}

// Offsets count from 0 and depend on the error: in "<a / >" 4 is the blank after the slash, in
// "<a></b>" 7 is the end of the text, and in "<a></a" 5 is the name in the closing tag. The last
// two cases fail with code 0, so only the null result and the message show the failure.
TEST(XDoc, ParserRefusesWithCodesAndTexts) {
  struct Case {
    const char* text;
    int code;
    const char* message;
    long offset;
  } cases[] = {
      {"no markup at all", 2, "XML open tag not found", -1},
      {"<a>x<b/>y", 2, "XML open tag not found", -1},
      {"<a / >", 1, "Element must be closed.", 4},
      {"<a></b>", 3, "'<a> ... </b>' is not wel-formed.", 7},
      {"<a><b></b></c >", 3, "'<a> ... </c>' is not wel-formed.", 14},
      {"<a></a", 2, "it must be closed with </a>", 5},
      {"<a b", 4, "No attributes found in xml stream", 3},
      {"<a b=\"unterminated>", 0, "No attributes found in xml stream", -1},
      {"<a", 0, "No attributes found in xml stream", -1},
  };
  for (const auto& c : cases) {
    CXDocNode node;
    const ParseResult r = ParseInto(node, c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.text, c.message) << c.text;
    EXPECT_EQ(r.offset, c.offset) << c.text;
  }
}

TEST(XDoc, ParserAcceptsLenientForms) {
  {
    CXDocNode a;
    // Input that ends right after an open tag counts as a complete, empty element.
    ASSERT_TRUE(ParseInto(a, "<a>").ok);
    EXPECT_EQ(a.m_name, "a");
    EXPECT_EQ(a.GetChildCount(), 0);
    EXPECT_EQ(a.m_value, "");
  }
  {
    CXDocNode a;
    ASSERT_TRUE(ParseInto(a, "<a>x<b/>y</a>").ok);
    // The value stays at the text before the child; the "y" after <b/> is neither appended nor put
    // in its place.
    EXPECT_EQ(a.m_value, "x");
    ASSERT_EQ(a.GetChildCount(), 1);
    EXPECT_EQ(a.GetChildAt(0)->m_name, "b");
  }
  {
    const std::string text = "<a>\r\n  <b/>\r\n</a>";
    CXDocNode untrimmed;
    ASSERT_TRUE(ParseInto(untrimmed, text).ok);
    // The line break survives a default parse, but the two blanks in front of <b/> do not.
    EXPECT_EQ(untrimmed.m_value, "\r\n");
    CXDocParseInfo trim = XDocDefaultParseInfo();
    trim.trimValue = true;
    CXDocNode trimmed;
    ASSERT_TRUE(ParseInto(trimmed, text, trim).ok);
    EXPECT_EQ(trimmed.m_value, "");
  }
  {
    CXDocParseInfo force = XDocDefaultParseInfo();
    force.forceParse = true;
    CXDocNode a;
    // The same text without forceParse is refused with code 3.
    ASSERT_TRUE(ParseInto(a, "<a></b>", force).ok);
    EXPECT_EQ(a.GetChildCount(), 0);
  }
  {
    CXDocNode a;
    // Covers an attribute without a value, blanks around the equals sign, single quotes and no
    // quotes at all. A bare name reads as an empty value, not as a missing attribute.
    ASSERT_TRUE(ParseInto(a, "<a flag other = 'v 1' x=y>").ok);
    ASSERT_EQ(a.GetAttrCount(), 3);
    EXPECT_EQ(*a.GetAttrValue("flag"), "");
    EXPECT_EQ(*a.GetAttrValue("other"), "v 1");
    EXPECT_EQ(*a.GetAttrValue("x"), "y");
  }
}

TEST(XDoc, EscapesAndEntities) {
  // The raw string literal puts two backslashes before "dir" and one before "x" into the text. An
  // entity without its semicolon, such as the last "&lt" or "&am", stays as it is.
  const std::string text = R"(<a v="c:\\dir\x" w="&lt;&amp;&quot;&lt">&gt;&am</a>)";
  // By default a backslash is a character like any other.
  CXDocNode a;
  ASSERT_TRUE(ParseInto(a, text).ok);
  EXPECT_EQ(*a.GetAttrValue("v"), "c:\\\\dir\\x");
  EXPECT_EQ(*a.GetAttrValue("w"), "<&\"&lt");
  EXPECT_EQ(a.m_value, ">&am");

  CXDocParseInfo escape = XDocDefaultParseInfo();
  escape.escapeChar = '\\';
  CXDocNode b;
  ASSERT_TRUE(ParseInto(b, text, escape).ok);
  // With the escape character set, each backslash is dropped and the character after it is kept:
  // the pair becomes one backslash, and the one before "x" vanishes.
  EXPECT_EQ(*b.GetAttrValue("v"), "c:\\dirx");

  EXPECT_EQ(XDocEncodeEntities("&\"'<>x"), "&amp;&quot;&apos;&lt;&gt;x");
  EXPECT_EQ(XDocDecodeEntities("&amp;&quot;&apos;&lt;&gt;&amp"), "&\"'<>&amp");
}

// Sends each value through both an attribute and an element text, since the writer and the parser
// must agree on backslashes in both places and under both sets of parse options.
TEST(XDoc, BackslashesReadBackAsWritten) {
  for (const std::string& value : BackslashValues()) {
    SCOPED_TRACE(value);
    CXDocDocument written;
    CXDocNode* record = written.AppendChild("Record", value.c_str());
    record->AppendAttr("v", value.c_str());
    const std::string text = written.GetXmlText(XDocDefaultWriteOptions());
    // Each pass works on its own writable copy, because Load reports its errors through the
    // pointer it is given.
    for (CXDocParseInfo info : {XDocDefaultParseInfo(), XDocBuilderParseInfo()}) {
      CXDocDocument read;
      ASSERT_NE(read.Load(text.c_str(), &info), nullptr) << info.errorText;
      const CXDocNode* back = read.GetChild("Record");
      ASSERT_NE(back, nullptr) << text;
      EXPECT_EQ(*back->GetAttrValue("v"), value) << text;
      EXPECT_EQ(back->m_value, value) << text;
    }
  }
}

TEST(XDoc, LoadPlacesMarkup) {
  const std::string text =
      "<?xml version=\"1.0\"?><!-- before --><root a=\"1\"><?inner x='y'?><!--inside--><c>v</c>"
      "<![CDATA[raw <data>]]></root><!--after-->";
  CXDocDocument doc;
  ASSERT_NE(doc.Load(text.c_str()), nullptr) << doc.m_parseInfo.errorText;
  // The five are the xml instruction, the first comment, the inner instruction, the root and the
  // last comment.
  ASSERT_EQ(doc.GetChildCount(), 5);
  EXPECT_EQ(doc.GetChildAt(0)->m_type, XDocNodeType::ProcessInstruction);
  EXPECT_EQ(doc.GetChildAt(0)->m_name, "xml");
  EXPECT_EQ(*doc.GetChildAt(0)->GetAttrValue("version"), "1.0");
  EXPECT_EQ(doc.GetChildAt(1)->m_name, "#COMMENT");
  EXPECT_EQ(doc.GetChildAt(1)->m_value, " before ");
  EXPECT_EQ(doc.GetChildAt(2)->m_name, "inner");  // an instruction inside the root goes ahead of it
  EXPECT_EQ(doc.GetChildAt(2)->m_parent, &doc);
  CXDocNode* root = doc.GetChildAt(3);
  EXPECT_EQ(root, doc.GetRootElement());
  EXPECT_EQ(root->m_name, "root");
  EXPECT_EQ(doc.GetChildAt(4)->m_value, "after");
  ASSERT_EQ(root->GetChildCount(), 3);
  EXPECT_EQ(root->GetChildAt(0)->m_type, XDocNodeType::Comment);
  EXPECT_EQ(root->GetChildAt(0)->m_value, "inside");
  EXPECT_EQ(root->GetChildAt(0)->m_parent, root);
  EXPECT_EQ(*root->GetChildValue("c"), "v");
  EXPECT_EQ(root->GetChildAt(2)->m_type, XDocNodeType::CDATA);
  EXPECT_EQ(root->GetChildAt(2)->m_value, "raw <data>");
  EXPECT_EQ(root->GetChild("c")->m_document, &doc);
  // The search goes below the direct children, as "c" is a child of the root and not of the
  // document.
  EXPECT_EQ(doc.FindNode("c"), root->GetChild("c"));

  // A plain node has no place for siblings of the root, so the instruction and the comment ahead
  // of it are skipped and the node itself becomes the root.
  CXDocNode free;
  ASSERT_TRUE(ParseInto(free, "<?xml version=\"1.0\"?><!-- c --><root/>").ok);
  EXPECT_EQ(free.m_name, "root");
  EXPECT_EQ(free.GetChildCount(), 0);
}

TEST(XDoc, WriterIsByteExact) {
  CXDocDocument doc;
  CXDocNode* pi = doc.AppendChild("xml", nullptr);
  // The type has to be set by hand so that the node is written with question marks instead of as
  // an element.
  pi->m_type = XDocNodeType::ProcessInstruction;
  pi->AppendAttr("version", "1.0");
  CXDocNode* root = doc.AppendChild("config", nullptr);
  root->AppendAttr("name", "a&b");
  CXDocNode* item = root->AppendChild("item", "<&\"'>");
  item->AppendAttr("id", "1");
  CXDocNode* group = root->AppendChild("group", "tail");
  group->AppendChild("empty", nullptr)->AppendAttr("k", "v");
  // A tag with attributes ends in a blank before its bracket, while one without has none. An
  // element with children puts its own value on a line after them, as "tail" shows, and nothing
  // follows the last closing tag.
  const std::string expected =
      "<?xml version=\"1.0\" ?>\r\n"
      "<config name=\"a&amp;b\" >\r\n"
      "\t<item id=\"1\" >&lt;&amp;&quot;&apos;&gt;</item>\r\n"
      "\t<group>\r\n"
      "\t\t<empty k=\"v\" />\r\n"
      "\t\ttail\r\n"
      "\t</group>\r\n"
      "</config>";
  const CXDocWriteOptions options = XDocDefaultWriteOptions();
  EXPECT_EQ(doc.GetXmlText(options), expected);
  // Writing indented two levels deep, yet the caller's options still read 0 and can be used again
  // below.
  EXPECT_EQ(options.indentLevel, 0);

  CXDocWriteOptions flat = XDocDefaultWriteOptions();
  flat.newLines = false;
  flat.encodeEntities = false;
  flat.quoteChar = '\'';
  EXPECT_EQ(root->GetXmlText(flat),
            "<config name='a&b' ><item id='1' ><&\"'></item><group><empty k='v' />tail</group></config>");

  // What the writer wrote reads back to the same tree.
  CXDocDocument again;
  ASSERT_NE(again.Load(expected.c_str()), nullptr);
  CXDocParseInfo trim = XDocDefaultParseInfo();
  // Without trimming, the line breaks and tabs between the tags would be read as values and
  // written out again. With it, the text before <empty> trims to nothing, and "tail" after it
  // becomes the value of the group.
  trim.trimValue = true;
  CXDocDocument trimmed;
  ASSERT_NE(trimmed.Load(expected.c_str(), &trim), nullptr);
  EXPECT_EQ(trimmed.GetXmlText(options), expected);
  EXPECT_EQ(trimmed.GetText(options), "&lt;&amp;&quot;&apos;&gt;tail");
  // Child texts always come with the default options; the node's own value
  // follows the given ones.
  EXPECT_EQ(root->GetText(flat), "&lt;&amp;&quot;&apos;&gt;tail");
  EXPECT_EQ(item->GetText(flat), "<&\"'>");
  EXPECT_EQ(item->GetText(options), "&lt;&amp;&quot;&apos;&gt;");
}

TEST(XDoc, TreeOperations) {
  CXDocNode top;
  CXDocNode* a = top.AppendChild("a", "1");
  CXDocNode* b = top.AppendChild("b", nullptr);
  top.AppendChild("a", "2");
  b->AppendChild("deep", "x")->AppendAttr("k", "v");
  EXPECT_EQ(top.GetChildAt(-1), nullptr);
  EXPECT_EQ(top.GetChildAt(3), nullptr);
  EXPECT_EQ(top.GetAttrAt(top.GetAttrCount()), nullptr);
  EXPECT_EQ(top.GetChilds("a").size(), 2u);
  // Only the named child's own attributes count; "k" belongs to "deep", one level further down.
  EXPECT_EQ(top.GetChildAttrValue("b", "k"), nullptr);
  ASSERT_NE(b->GetChildAttrValue("deep", "k"), nullptr);
  EXPECT_EQ(*b->GetChildAttrValue("deep", "k"), "v");
  EXPECT_EQ(top.FindChildPos(b), 1);
  CXDocNode stranger;
  // A node that is not a child is refused, and the list of children stays as it was.
  EXPECT_FALSE(top.RemoveChild(&stranger));
  EXPECT_EQ(top.GetChildCount(), 3);

  CXDocNode* copy = top.AppendChildCopy(*b);
  EXPECT_EQ(copy->m_parent, &top);
  ASSERT_EQ(copy->GetChildCount(), 1);
  EXPECT_EQ(copy->GetChildAt(0)->m_parent, copy);
  EXPECT_EQ(*copy->GetChildAt(0)->GetAttrValue("k"), "v");

  // Copying a branch onto one of its own descendants keeps the source intact.
  CXDocNode* deep = b->GetChild("deep");
  // The target lies inside its source, so the branch must be read in full before the target is
  // overwritten. Afterwards this node is named "b" and holds one new child named "deep".
  deep->CopyBranchFrom(*b);
  EXPECT_EQ(deep->m_name, "b");
  ASSERT_EQ(deep->GetChildCount(), 1);
  EXPECT_EQ(deep->GetChildAt(0)->m_name, "deep");

  // Ownership passes to the caller, which keeps the node alive, so its address can still be looked
  // up below.
  std::unique_ptr<CXDocNode> detached = top.DetachChild(a);
  ASSERT_TRUE(detached);
  EXPECT_EQ(detached->m_parent, nullptr);
  EXPECT_EQ(top.FindChildPos(a), -1);
  EXPECT_TRUE(top.RemoveChild(b));
  // Of the four children, the second "a" and the copy of "b" are left.
  EXPECT_EQ(top.GetChildCount(), 2);
  EXPECT_EQ(XDocNodeTypeName(static_cast<XDocNodeType>(9)), std::string("[UnknownNodeType]"));
}

// One parse info serves three parses in a row, so each parse must clear the error fields itself
// before it starts.
TEST(XDoc, EveryParseStartsWithAFreshResult) {
  CXDocParseInfo info = XDocDefaultParseInfo();
  CXDocNode bad, good;
  ASSERT_EQ(bad.ParseElement("<a></b>", &info), nullptr);
  EXPECT_EQ(info.errorCode, 3);
  ASSERT_NE(good.ParseElement("<a></a>", &info), nullptr);
  EXPECT_FALSE(info.errorOccurred);
  EXPECT_EQ(info.errorText, "");
  ASSERT_EQ(bad.ParseElement("<x / >", &info), nullptr);
  EXPECT_EQ(info.errorCode, 1);  // not the mismatch of the first parse

  // A processing instruction's attribute error is recorded but the load goes on.
  CXDocDocument doc;
  ASSERT_NE(doc.Load("<?pi broken?><r/>"), nullptr);
  EXPECT_TRUE(doc.m_parseInfo.errorOccurred);
  EXPECT_EQ(doc.m_parseInfo.errorText, "<pi> attribute has error ");
  CXDocDocument doc2;
  ASSERT_NE(doc2.Load("<r/>"), nullptr);
  EXPECT_FALSE(doc2.m_parseInfo.errorOccurred);
}

// Four threads write one shared tree and parse into nodes of their own. Adding the thread number
// to the round mixes failing and good parses across threads, so shared error state would show up
// as a wrong result.
TEST(XDoc, ConcurrentWritersAndParsersShareNothing) {
  CXDocNode tree;
  ASSERT_NE(tree.ParseElement("<a><b><c>1</c></b><d/></a>", nullptr), nullptr);
  const std::string expected = tree.GetXmlText(XDocDefaultWriteOptions());
  std::vector<std::thread> threads;
  // Sized before the threads start, with one slot for each, so no lock is needed; the counts are
  // read only after the joins.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (tree.GetXmlText(XDocDefaultWriteOptions()) != expected) ++failures[t];
        CXDocNode n;
        CXDocParseInfo info = XDocDefaultParseInfo();
        const bool bad = (i + t) % 2 == 0;
        const char* r = n.ParseElement(bad ? "<a></b>" : "<a></a>", &info);
        if ((r == nullptr) != bad || info.errorOccurred != bad) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

// The elements are left unclosed, which the parser accepts at the end of the text, so only the
// depth decides. The expected message spells out 256 and must change together with XDocMaxNesting.
TEST(XDoc, DeepNestingIsRefused) {
  std::string ok, deep;
  for (int i = 0; i < XDocMaxNesting; ++i) ok += "<e>";
  for (int i = 0; i < 100000; ++i) deep += "<e>";
  CXDocNode a;
  EXPECT_TRUE(ParseInto(a, ok).ok);
  CXDocNode b;
  const ParseResult r = ParseInto(b, deep);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.code, XDocNestingTooDeep);
  EXPECT_EQ(r.text, "XML elements nested deeper than 256 levels");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
