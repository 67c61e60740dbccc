// A small XML document model: nodes with attributes, a lenient in-place
// parser and a writer with indentation and line ends.
//
// The parser accepts elements left open at the end of the text, keeps only
// the first non-blank text run of an element as its value, and reports
// errors in a CXDocParseInfo instead of throwing. Every parse starts with
// the result fields of its record cleared; the default records and write
// options are handed out by value, so no two users share mutable state.
#pragma once

#include <memory>
#include <string>
#include <vector>

enum class XDocNodeType { Element = 0, ProcessInstruction = 1, Comment = 2, CDATA = 3, InternalVirtualRoot = 4 };

// "Element", "ProcessInstruction", ... or "[UnknownNodeType]".
const char* XDocNodeTypeName(XDocNodeType type);

enum XDocParseError {
  XDocParseOk = 0,
  XDocEmptyElementNotClosed = 1,
  XDocElementNotClosed = 2,
  XDocCloseTagMismatch = 3,
  XDocAttributeError = 4,
  XDocNestingTooDeep = 5,  // elements nested deeper than XDocMaxNesting
};

// Deepest element nesting the parser accepts (the parser descends
// recursively; deeper input is refused instead of exhausting the stack).
constexpr int XDocMaxNesting = 256;

struct CXDocEntity {
  char ch;
  char ref[10];
  int refLen;
};

class CXDocEntities {
 public:
  CXDocEntities(const CXDocEntity* entries, int count);

  const CXDocEntity* FindByChar(char c) const;
  // The first entry whose whole reference text stands at pos (pos is a
  // NUL-terminated text).
  const CXDocEntity* FindByReference(const char* pos) const;
  int CountEncodable(const std::string& text) const;
  std::string Encode(const std::string& text) const;
  std::string Decode(const std::string& text) const;

 private:
  std::vector<CXDocEntity> m_entries;
};

// The default table: & " ' < > with their five references.
const CXDocEntities& XDocDefaultEntities();
std::string XDocEncodeEntities(const std::string& text);
std::string XDocDecodeEntities(const std::string& text);

// Parse options and result of one parse.
struct CXDocParseInfo {
  bool trimValue = false;
  bool decodeEntities = true;
  const CXDocEntities* entities = nullptr;
  // 0: none. The writer writes a backslash as it stands, so the records
  // the programs read (stored files, the logging configuration, server
  // records) are parsed without one; an escape character is for callers
  // that ask for it.
  char escapeChar = 0;
  bool forceParse = false;
  // Result: the first error met by the parse.
  bool errorOccurred = false;
  const char* errorPointer = nullptr;
  int errorCode = XDocParseOk;
  std::string errorText;

  void ResetResult();
};

// Trim off, decode on, the default table, no escape character, no force:
// what the writer writes reads back as it was.
CXDocParseInfo XDocDefaultParseInfo();
// The options of stored files and of documents built in code: the default
// ones with trim on.
CXDocParseInfo XDocBuilderParseInfo();

struct CXDocWriteOptions {
  bool newLines = true;
  bool encodeEntities = true;
  char quoteChar = '"';
  const CXDocEntities* entities = nullptr;
  std::string indentText = "\t";  // at most 127 characters are used
  int indentLevel = 0;
};

// New lines on, encoding on, double quotes, the default table, one tab, level 0.
CXDocWriteOptions XDocDefaultWriteOptions();

class CXDocNode;

class CXDocAttr {
 public:
  CXDocAttr(const char* name, const char* value);

  std::string GetXmlText(const CXDocWriteOptions& options) const;

  std::string m_name;
  std::string m_value;
  CXDocNode* m_owner = nullptr;
};

class CXDocNode {
 public:
  CXDocNode() = default;
  virtual ~CXDocNode() = default;
  CXDocNode(const CXDocNode&) = delete;
  CXDocNode& operator=(const CXDocNode&) = delete;

  void Clear();

  // Building.
  CXDocNode* AppendChild(const char* name, const char* value);
  CXDocNode* AppendChild(std::unique_ptr<CXDocNode> child);
  CXDocNode* AppendChildCopy(const CXDocNode& source);
  CXDocAttr* AppendAttr(const char* name, const char* value);
  CXDocAttr* AppendAttr(std::unique_ptr<CXDocAttr> attr);
  void CopyFrom(const CXDocNode& source);
  void CopyBranchFrom(const CXDocNode& source);

  // Lookups (names compare case-sensitively); positions are -1 when absent.
  CXDocAttr* GetAttrAt(int index) const;
  CXDocAttr* GetAttr(const std::string& name) const;
  const std::string* GetAttrValue(const std::string& name) const;
  int FindAttrPos(const CXDocAttr* attr) const;
  CXDocNode* GetChildAt(int index) const;
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  int GetAttrCount() const { return static_cast<int>(m_attrs.size()); }
  CXDocNode* GetChild(const std::string& name) const;
  const std::string* GetChildValue(const std::string& name) const;
  CXDocAttr* GetChildAttr(const std::string& childName, const std::string& attrName) const;
  const std::string* GetChildAttrValue(const std::string& childName, const std::string& attrName) const;
  std::vector<CXDocNode*> GetChilds(const std::string& name) const;
  int FindChildPos(const CXDocNode* node) const;
  CXDocNode* GetRootElement() const;
  CXDocNode* FindNode(const std::string& name) const;

  // Removing.
  bool RemoveAttr(const CXDocAttr* attr);
  bool RemoveChild(const CXDocNode* node);
  std::unique_ptr<CXDocAttr> DetachAttr(const CXDocAttr* attr);
  std::unique_ptr<CXDocNode> DetachChild(const CXDocNode* node);

  // Text.
  std::string GetXmlText(const CXDocWriteOptions& options) const;
  std::string GetText(const CXDocWriteOptions& options) const;
  std::string GetChildText(const std::string& name, const CXDocWriteOptions& options) const;

  // Parses the first element of the NUL-terminated text into this node.
  // Returns the position after it, or null with the error in info (null
  // info: the default options).
  const char* ParseElement(const char* text, CXDocParseInfo* info);

  std::string m_name;
  std::string m_value;
  CXDocNode* m_parent = nullptr;
  std::vector<std::unique_ptr<CXDocNode>> m_children;
  std::vector<std::unique_ptr<CXDocAttr>> m_attrs;
  XDocNodeType m_type = XDocNodeType::Element;
  CXDocNode* m_document = nullptr;

 protected:
  friend class CXDocParser;
  void WriteXml(std::string& out, CXDocWriteOptions& options) const;
  void CopyChildrenFrom(const CXDocNode& source);
  void SetDocumentOfBranch(CXDocNode* document);
};

// A document: the virtual root of a tree, with parse options of its own.
class CXDocDocument : public CXDocNode {
 public:
  CXDocDocument();
  CXDocDocument(const CXDocDocument&) = delete;
  CXDocDocument& operator=(const CXDocDocument&) = delete;

  // Parses a root element and the markup around it into this document.
  // Returns the position after it, or null (info null: the document's own
  // options). Earlier children stay: a caller that reloads clears first.
  const char* Load(const char* text, CXDocParseInfo* info = nullptr);

  CXDocParseInfo m_parseInfo;
};

// Text scanning (positions into NUL-terminated texts; never past the NUL).
const char* XDocSkipSpaces(const char* p);
const char* XDocFindChar(const char* p, char c, char escape);
const char* XDocFindAnyOf(const char* p, const char* set, char escape);
const char* XDocFindFirstOf(const char* p, const char* set);
int XDocCompareNoCase(const char* p, const char* pattern, int length, char escape);
const char* XDocFindText(const char* p, const char* pattern, int length, char escape);
void XDocSetString(const char* start, const char* end, std::string& target, bool trim, char escape);
bool XDocIsBlank(const std::string& text);
