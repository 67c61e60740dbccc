/*
 * Reads XML text into a tree of nodes and attributes, lets callers search, copy, move and remove
 * parts of it, and writes it back as text. Parsing is a recursive descent over a zero-terminated
 * string: a step takes a position and returns the next unread one, and null means failure. Nodes
 * own their children and attributes; the pointers back to the parent and the document are plain
 * and are kept up by the append, copy and detach methods. They also steer the parser, which hangs
 * comments, CDATA sections and instructions on the parent or document of the node being read, so
 * they must be set before parsing starts. Entity tables decode values on reading and encode them
 * on writing, as the options ask.
 */
#include "commonlib/xdoc.h"

#include <cstring>

#include "commonlib/base/strformat.h"

namespace {

// The number is the length of the reference text and must match it: it bounds the comparison and
// tells how far decoding moves on, such as 5 for "&amp;".
const CXDocEntity kDefaultEntities[] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};

// The parser always passes this character as escape to its character
// searches, not the escape character of the parse options.
constexpr char kSearchEscape = 1;

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWith(const char* p, const char* prefix) { return std::strncmp(p, prefix, std::strlen(prefix)) == 0; }

// The comparison ends at the terminator of a text shorter than the prefix, so nothing behind the
// end is read.
bool StartsWithNoCase(const char* p, const char* prefix) {
  return XDocCompareNoCase(p, prefix, static_cast<int>(std::strlen(prefix)), 0) == 0;
}

std::string Indent(const CXDocWriteOptions& o, int level) {
  // One indentation step is cut to 127 characters; a level of 0 or below gives an empty string.
  const std::string unit = o.indentText.substr(0, 127);
  std::string s;
  for (int i = 0; i < level; ++i) s += unit;
  return s;
}

// Lookups shared by the attribute and the child lists.
template <typename T>
T* ItemAt(const std::vector<std::unique_ptr<T>>& items, int index) {
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
  return items[static_cast<size_t>(index)].get();
}

template <typename T>
T* FirstNamed(const std::vector<std::unique_ptr<T>>& items, const std::string& name) {
  // Exact, case-sensitive match. With duplicate names the first in list order wins; the parser
  // appends repeated attributes without merging them.
  for (const auto& item : items) {
    if (item && item->m_name == name) return item.get();
  }
  return nullptr;
}

template <typename T>
int PositionOf(const std::vector<std::unique_ptr<T>>& items, const T* item) {
  // Compares addresses, not contents, so an equal item held by another list is not found.
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].get() == item) return static_cast<int>(i);
  }
  return -1;
}

// Removes the item from the list and hands it over; null when absent.
template <typename T>
std::unique_ptr<T> TakeOut(std::vector<std::unique_ptr<T>>& items, const T* item) {
  // Null is refused here because PositionOf would match it with an empty slot of the list.
  const int pos = item != nullptr ? PositionOf(items, item) : -1;
  if (pos < 0) return nullptr;
  std::unique_ptr<T> out = std::move(items[static_cast<size_t>(pos)]);
  // The slot was emptied by the move and goes as well, so later items shift down by one position.
  items.erase(items.begin() + pos);
  return out;
}

}  // namespace

const char* XDocNodeTypeName(XDocNodeType type) {
  switch (type) {
    case XDocNodeType::Element: return "Element";
    case XDocNodeType::ProcessInstruction: return "ProcessInstruction";
    case XDocNodeType::Comment: return "Comment";
    case XDocNodeType::CDATA: return "CDATA";
    case XDocNodeType::InternalVirtualRoot: return "InternalVirtualRoot";
  }
  return "[UnknownNodeType]";
}

// ---------------------------------------------------------------------------
// Entities

CXDocEntities::CXDocEntities(const CXDocEntity* entries, int count) {
  for (int i = 0; i < count; ++i) m_entries.push_back(entries[i]);
}

// The first entry for a character wins, and the pointer stays valid only while the table is
// unchanged.
const CXDocEntity* CXDocEntities::FindByChar(char c) const {
  for (const auto& e : m_entries) {
    if (e.ch == c) return &e;
  }
  return nullptr;
}

const CXDocEntity* CXDocEntities::FindByReference(const char* pos) const {
  for (const auto& e : m_entries) {
    // The test of the first character spares most full comparisons. An entry with a length of 0
    // would match everywhere and is passed over.
    if (e.refLen > 0 && *pos == e.ref[0] && std::strncmp(pos, e.ref, static_cast<size_t>(e.refLen)) == 0) {
      return &e;
    }
  }
  return nullptr;
}

int CXDocEntities::CountEncodable(const std::string& text) const {
  int n = 0;
  for (char c : text) n += FindByChar(c) != nullptr;
  return n;
}

// Works in one pass over the source, so the '&' of an inserted reference is not encoded again and
// the table's order does not matter: "a<b&c" becomes "a&lt;b&amp;c". Text with nothing to encode
// is returned as it is.
std::string CXDocEntities::Encode(const std::string& text) const {
  std::string chars;
  for (const auto& e : m_entries) chars += e.ch;
  size_t next = chars.empty() ? std::string::npos : text.find_first_of(chars);
  if (next == std::string::npos) return text;
  std::string out;
  out.reserve(text.size() + 10 * static_cast<size_t>(CountEncodable(text)));
  size_t from = 0;
  while (next != std::string::npos) {
    out.append(text, from, next - from);
    const CXDocEntity* e = FindByChar(text[next]);
    out.append(e->ref, static_cast<size_t>(e->refLen));
    // Only the one source character was replaced; the plain stretch up to the next hit is copied
    // in the next round.
    from = next + 1;
    next = text.find_first_of(chars, from);
  }
  out.append(text, from, std::string::npos);
  return out;
}

// Decodes once from left to right and never looks at its own output, so "&amp;lt;" becomes "&lt;"
// and not "<". Something that only begins like a reference, such as "&foo;", is kept unchanged.
std::string CXDocEntities::Decode(const std::string& text) const {
  std::string firsts;
  for (const auto& e : m_entries) {
    if (e.refLen > 0) firsts += e.ref[0];
  }
  std::string out;
  out.reserve(text.size());
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    // Copy up to the next place where a reference may start.
    size_t next =
        firsts.empty() ? std::string::npos : text.find_first_of(firsts, static_cast<size_t>(p - text.c_str()));
    const char* q = next == std::string::npos ? end : text.c_str() + next;
    out.append(p, static_cast<size_t>(q - p));
    p = q;
    if (p >= end) break;
    const CXDocEntity* e = FindByReference(p);
    // The length check keeps p from moving beyond the end of the text.
    if (e != nullptr && p + e->refLen <= end) {
      out += e->ch;
      p += e->refLen;
    } else {
      // Not a known reference: take this single character, so the search goes on behind it and the
      // loop always advances.
      out += *p++;
    }
  }
  return out;
}

const CXDocEntities& XDocDefaultEntities() {
  // Built on first use and alive until the program ends, so option records may keep a pointer to
  // it. The count must match the entries of kDefaultEntities.
  static const CXDocEntities table(kDefaultEntities, 5);
  return table;
}

std::string XDocEncodeEntities(const std::string& text) { return XDocDefaultEntities().Encode(text); }
std::string XDocDecodeEntities(const std::string& text) { return XDocDefaultEntities().Decode(text); }

// ---------------------------------------------------------------------------
// Options

void CXDocParseInfo::ResetResult() {
  // Clears only the outcome of an earlier parse; the settings stay, so one record can serve
  // several parses.
  errorOccurred = false;
  errorPointer = nullptr;
  errorCode = XDocParseOk;
  errorText.clear();
}

CXDocParseInfo XDocDefaultParseInfo() {
  CXDocParseInfo info;
  info.trimValue = false;
  info.decodeEntities = true;
  info.entities = &XDocDefaultEntities();
  // 0 switches the escape handling off in the functions that take an escape character.
  info.escapeChar = 0;
  info.forceParse = false;
  return info;
}

CXDocParseInfo XDocBuilderParseInfo() {
  CXDocParseInfo info = XDocDefaultParseInfo();
  // The one difference from the default: white space around values is cut off.
  info.trimValue = true;
  return info;
}

CXDocWriteOptions XDocDefaultWriteOptions() {
  CXDocWriteOptions o;
  o.entities = &XDocDefaultEntities();
  return o;
}

// ---------------------------------------------------------------------------
// Text scanning

const char* XDocSkipSpaces(const char* p) {
  while (IsWhite(*p)) ++p;
  return p;
}

// Finds the next c that is not escaped. The result is never null: without a hit it points at the
// terminator, so callers test the character there.
const char* XDocFindChar(const char* p, char c, char escape) {
  while (*p != '\0') {
    if (escape != 0 && *p == escape) {
      ++p;
      // An escape character at the very end has nothing to protect; stopping here keeps the second
      // step from passing the terminator.
      if (*p == '\0') break;
      ++p;
      continue;
    }
    if (*p == c) return p;
    ++p;
  }
  return p;
}

const char* XDocFindAnyOf(const char* p, const char* set, char escape) {
  while (*p != '\0') {
    if (escape != 0 && *p == escape) {
      ++p;
      if (*p == '\0') break;
      ++p;
      continue;
    }
    // strchr would also find the terminator of the set, but the loop condition has already ruled
    // out a zero character.
    if (std::strchr(set, *p) != nullptr) return p;
    ++p;
  }
  return p;
}

const char* XDocFindFirstOf(const char* p, const char* set) { return XDocFindAnyOf(p, set, 0); }

// Returns 0 when the first `length` characters agree, with only A to Z folded: "<![cdata[" equals
// "<![CDATA[". The pattern must hold at least `length` characters, as its end is not checked; the
// text may be shorter and then gives -1.
int XDocCompareNoCase(const char* p, const char* pattern, int length, char escape) {
  for (int i = 0; i < length; ++i) {
    if (escape != 0 && *p == escape) ++p;  // passed over; the next one is compared as it is
    if (*p == '\0') return -1;
    const int d = static_cast<unsigned char>(Lower(*p)) - static_cast<unsigned char>(Lower(pattern[i]));
    if (d != 0) return d;
    ++p;
  }
  return 0;
}

// Tries the pattern at one position after another, without regard to case, and returns the
// terminator when it is not found. An escape character is stepped over once; the character behind
// it is compared even if it is the escape character itself.
const char* XDocFindText(const char* p, const char* pattern, int length, char escape) {
  bool passed = false;
  while (*p != '\0') {
    if (escape != 0 && *p == escape && !passed) {
      passed = true;
      ++p;
      continue;
    }
    if (XDocCompareNoCase(p, pattern, length, escape) == 0) return p;
    passed = false;
    ++p;
  }
  return p;
}

// Copies the range into the target, trimming first and then dropping escape characters. With a
// backslash as escape, a doubled backslash leaves one, because the second is taken as an ordinary
// character.
void XDocSetString(const char* start, const char* end, std::string& target, bool trim, char escape) {
  if (trim) {
    while (start < end && IsWhite(*start)) ++start;
    while (end > start && IsWhite(end[-1])) --end;
  }
  // An empty range, also one that trimming has emptied, leaves the target's former content in
  // place instead of clearing it.
  if (end - start <= 0) return;
  if (escape == 0) {
    target.assign(start, end);
    return;
  }
  std::string out;
  out.reserve(static_cast<size_t>(end - start));
  bool dropped = false;
  for (const char* p = start; p < end; ++p) {
    if (*p == escape && !dropped) {
      dropped = true;
      continue;
    }
    out += *p;
    dropped = false;
  }
  target = std::move(out);
}

// An empty text counts as blank, so an element without a value yet can still take a text run.
bool XDocIsBlank(const std::string& text) {
  for (char c : text) {
    if (!IsWhite(c)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Parser

class CXDocParser {
 public:
  // Keeps a reference: the record must outlive the parser and receives the error. Callers reset it
  // first, since RecordFirst ignores everything after a recorded error.
  explicit CXDocParser(CXDocParseInfo& info) : m_info(info) {}

  const char* ParseElement(CXDocNode& node, const char* text, int depth);
  const char* LoadMarkup(CXDocNode& node, bool& consumed, const char* p);

 private:
  void RecordFirst(int code, const char* pos, std::string text) {
    // The first error is nearest to the cause; outer levels that fail because of it must not
    // replace it.
    if (m_info.errorOccurred) return;
    m_info.errorOccurred = true;
    m_info.errorPointer = pos;
    m_info.errorCode = code;
    m_info.errorText = std::move(text);
  }
  void SetValue(const char* start, const char* end, std::string& target) {
    XDocSetString(start, end, target, m_info.trimValue, m_info.escapeChar);
    // Decoding comes after the escape characters are gone, and sees the finished value.
    if (m_info.decodeEntities && m_info.entities != nullptr) target = m_info.entities->Decode(target);
  }
  const char* ReadTextRun(CXDocNode& node, const char* p) {
    // Text runs up to the next '<' or the terminator and becomes the node's value, not a child of
    // its own.
    const char* end = XDocFindChar(p, '<', kSearchEscape);
    SetValue(p, end, node.m_value);
    return end;
  }
  const char* ParseAttributes(CXDocNode& node, const char* p, const char* piEnd);
  const char* LoadProcessInstruction(CXDocNode& node, const char* p);
  const char* LoadSection(CXDocNode& node, const char* p, const char* open, const char* close, XDocNodeType type,
                          const char* name);

  // Shared by all levels of the recursion, so an error deep inside reaches the caller of the
  // outermost parse.
  CXDocParseInfo& m_info;
};

// Reads attributes into the node and returns the position of the '>' or '/' that ends the tag, or
// for an instruction a position at or behind piEnd. Null means the text ended first. With a="1" b
// c='x' before the '>', a gets "1", b an empty value and c gets "x".
const char* CXDocParser::ParseAttributes(CXDocNode& node, const char* p, const char* piEnd) {
  while (*p != '\0') {
    p = XDocSkipSpaces(p);
    // Inside an instruction '>' and '/' do not end the list; only the position of the "?>" found
    // beforehand does.
    if (piEnd != nullptr) {
      if (p >= piEnd) return p;
    } else if (*p == '>' || *p == '/') {
      return p;
    }
    if (*p == '\0') break;
    const char* nameEnd = XDocFindAnyOf(p, " =", kSearchEscape);
    if (*nameEnd == '\0') {
      RecordFirst(XDocAttributeError, p, StrFormat("<%s> attribute has error ", node.m_name.c_str()));
      return nullptr;
    }
    auto attr = std::make_unique<CXDocAttr>(nullptr, nullptr);
    XDocSetString(p, nameEnd, attr->m_name, false, 0);
    // Appended before its value is read, so the node keeps the attribute if the text breaks off.
    // The pointer stays good because the list holds pointers, not the attributes themselves.
    CXDocAttr* a = node.AppendAttr(std::move(attr));
    p = XDocSkipSpaces(nameEnd);
    // A name without '=' is complete with an empty value; p already stands at the next name or the
    // end of the tag.
    if (*p != '=') continue;
    p = XDocSkipSpaces(p + 1);
    const char* end;
    if (*p == '"' || *p == '\'') {
      const char quote = *p++;
      end = XDocFindChar(p, quote, kSearchEscape);
      SetValue(p, end, a->m_value);
      // Steps over the closing quote. If it is missing, p is at the terminator, the loop ends and
      // the caller gets null.
      p = *end == quote ? end + 1 : end;
    } else {
      end = XDocFindAnyOf(p, " >", kSearchEscape);
      SetValue(p, end, a->m_value);
      p = end;
    }
  }
  return nullptr;
}

const char* CXDocParser::LoadProcessInstruction(CXDocNode& node, const char* p) {
  // The end is searched before the attributes are read, as it is their limit. Without "?>" the
  // instruction takes the rest of the text.
  const char* end = XDocFindText(p + 2, "?>", 2, m_info.escapeChar);
  const char* after = *end != '\0' ? end + 2 : end;
  // A node parsed on its own has no document to hold the instruction, so it is skipped but still
  // passed over.
  if (node.m_document == nullptr) return after;
  auto pi = std::make_unique<CXDocNode>();
  pi->m_type = XDocNodeType::ProcessInstruction;
  const char* nameEnd = XDocFindAnyOf(p + 2, " ?>", kSearchEscape);
  XDocSetString(p + 2, nameEnd, pi->m_name, false, 0);
  // An attribute error is recorded; the instruction keeps what was read.
  ParseAttributes(*pi, nameEnd, end);
  // Instructions always go to the document, even when they stand inside an element.
  node.m_document->AppendChild(std::move(pi));
  return after;
}

// Stores the raw text between the marks as a new node, neither trimmed nor decoded, and returns
// the position behind the closing mark, or the terminator when that mark is missing.
const char* CXDocParser::LoadSection(CXDocNode& node, const char* p, const char* open, const char* close,
                                     XDocNodeType type, const char* name) {
  const char* start = p + std::strlen(open);
  const int closeLen = static_cast<int>(std::strlen(close));
  const char* end = XDocFindText(start, close, closeLen, m_info.escapeChar);
  const char* after = *end != '\0' ? end + closeLen : end;
  // The section becomes a sibling of the node being read, not its child. That node is appended to
  // the parent only after it is parsed, so the source order is kept.
  CXDocNode* holder = node.m_parent != nullptr ? node.m_parent : node.m_document;
  if (holder == nullptr) return after;
  auto section = std::make_unique<CXDocNode>();
  section->m_type = type;
  section->m_name = name;
  XDocSetString(start, end, section->m_value, false, 0);
  CXDocNode* document = node.m_document;
  holder->AppendChild(std::move(section))->m_document = document;
  return after;
}

// Passes over the instructions, comments and CDATA sections in front of a tag. `consumed` tells
// the caller that a section inside an element took the whole step and that no tag was read for
// this node.
const char* CXDocParser::LoadMarkup(CXDocNode& node, bool& consumed, const char* p) {
  consumed = false;
  // The root element has the document as its parent and counts as outside, so a run of comments
  // around it is read in one call.
  const bool inElement = node.m_parent != nullptr && node.m_parent->m_type != XDocNodeType::InternalVirtualRoot;
  bool read = true;
  // Goes round until a pass reads nothing, since the kinds of markup may follow each other in any
  // order.
  while (read) {
    read = false;
    p = XDocSkipSpaces(p);
    if (StartsWithNoCase(p, "<?")) {
      const char* q = LoadProcessInstruction(node, p);
      read = q != p;
      p = q;
    }
    // Comments (name compared exactly) and CDATA sections (without regard to
    // case): inside an element the first one ends the step.
    struct Section {
      const char* open;
      const char* close;
      XDocNodeType type;
      const char* name;
      bool noCase;
    };
    static const Section kSections[] = {{"<!--", "-->", XDocNodeType::Comment, "#COMMENT", false},
                                        {"<![CDATA[", "]]>", XDocNodeType::CDATA, "#CDATA", true}};
    for (const Section& sec : kSections) {
      p = XDocSkipSpaces(p);
      if (!(sec.noCase ? StartsWithNoCase(p, sec.open) : StartsWith(p, sec.open))) continue;
      const char* q = LoadSection(node, p, sec.open, sec.close, sec.type, sec.name);
      if (inElement && q != p) {
        consumed = true;
        return q;
      }
      read = read || q != p;
      p = q;
    }
  }
  return p;
}

// Reads one element with everything inside it and returns the position behind it. It also returns
// normally without filling the node, when it meets a closing tag or a section; the node's name is
// then empty and the calling level drops it.
const char* CXDocParser::ParseElement(CXDocNode& node, const char* text, int depth) {
  node.m_children.clear();
  node.m_attrs.clear();

  const char* p = std::strchr(text, '<');
  auto noOpenTag = [this]() -> const char* {
    m_info.errorOccurred = true;
    m_info.errorPointer = nullptr;
    m_info.errorCode = XDocElementNotClosed;
    m_info.errorText = "XML open tag not found";
    return nullptr;
  };
  if (p == nullptr) return noOpenTag();
  // A closing tag belongs to the level above, which gets it back unread and compares the names.
  if (p[1] == '/') return p;

  bool consumed = false;
  p = LoadMarkup(node, consumed, p);
  if (consumed) return p;
  if (*p != '<') {
    // Only markup before the end or before plain text: look for the tag.
    p = std::strchr(p, '<');
    if (p == nullptr) return noOpenTag();
    if (p[1] == '/') return p;
  }
  // Each level of elements uses a level of the call stack, so the limit keeps deeply nested input
  // from exhausting it. The root is at depth 0.
  if (depth > XDocMaxNesting) {
    RecordFirst(XDocNestingTooDeep, p, StrFormat("XML elements nested deeper than %d levels", XDocMaxNesting));
    return nullptr;
  }

  const char* nameEnd = XDocFindAnyOf(p + 1, " />\t\r\n", 0);
  // At the end of the text the name stays unset, and ParseAttributes then returns null.
  if (*nameEnd != '\0') XDocSetString(p + 1, nameEnd, node.m_name, false, 0);

  p = ParseAttributes(node, nameEnd, nullptr);
  if (p == nullptr) {
    m_info.errorText = "No attributes found in xml stream";
    return nullptr;
  }
  if (*p == '/') {
    // An element of the form <a/> has neither value nor children, so reading is finished behind
    // the '>'.
    if (p[1] == '>') return p + 2;
    RecordFirst(XDocEmptyElementNotClosed, p + 1, "Element must be closed.");
    return nullptr;
  }
  ++p;  // '>'
  // The value holds a single text run. A blank one is replaced by the text after a child, while
  // later text behind a non-blank one is passed over: <a>x<b/>y</a> gives "x".
  if (XDocIsBlank(node.m_value)) p = ReadTextRun(node, p);

  while (*p != '\0') {
    // Parent and document are set before the recursion because LoadMarkup uses them to place
    // comments, sections and instructions.
    auto child = std::make_unique<CXDocNode>();
    child->m_parent = &node;
    child->m_document = node.m_document;
    child->m_type = node.m_type;
    const char* next = ParseElement(*child, p, depth + 1);
    // Done before the failure test, so a named child that broke off stays in the tree with what
    // was read of it. Nameless ones stand for a closing tag or a section already stored.
    if (!child->m_name.empty()) node.AppendChild(std::move(child));
    if (next == nullptr) return nullptr;
    p = next;

    if (p[0] == '<' && p[1] == '/') {
      const char* q = XDocSkipSpaces(p + 2);
      const char* end = XDocFindAnyOf(q, " >", kSearchEscape);
      if (*end == '\0') {
        RecordFirst(XDocElementNotClosed, q, StrFormat("it must be closed with </%s>", node.m_name.c_str()));
        return nullptr;
      }
      std::string closeName;
      XDocSetString(q, end, closeName, false, 0);
      p = end + 1;
      if (closeName == node.m_name) return p;
      // With forceParse a closing tag of another name is ignored and this element goes on: in
      // <b></c></b> the </c> is skipped and </b> closes it.
      if (m_info.forceParse) continue;
      RecordFirst(XDocCloseTagMismatch, p,
                  StrFormat("'<%s> ... </%s>' is not wel-formed.", node.m_name.c_str(), closeName.c_str()));
      return nullptr;
    }
    if (XDocIsBlank(node.m_value) && *p != '<') p = ReadTextRun(node, p);
  }
  return p;
}

// ---------------------------------------------------------------------------
// Nodes

CXDocAttr::CXDocAttr(const char* name, const char* value)
    : m_name(name != nullptr ? name : ""), m_value(value != nullptr ? value : "") {}

// Ends with a space that separates it from the next attribute, so a written tag looks like <a
// b="1" /> when the quote character is '"'.
std::string CXDocAttr::GetXmlText(const CXDocWriteOptions& o) const {
  std::string out = m_name;
  out += '=';
  out += o.quoteChar;
  out += (o.encodeEntities && o.entities != nullptr) ? o.entities->Encode(m_value) : m_value;
  out += o.quoteChar;
  out += ' ';
  return out;
}

void CXDocNode::Clear() {
  m_children.clear();
  m_attrs.clear();
}

CXDocNode* CXDocNode::AppendChild(const char* name, const char* value) {
  auto child = std::make_unique<CXDocNode>();
  child->m_name = name != nullptr ? name : "";
  child->m_value = value != nullptr ? value : "";
  return AppendChild(std::move(child));
}

// Walks the whole branch, since each node carries its own document pointer and a moved branch may
// come from another document.
void CXDocNode::SetDocumentOfBranch(CXDocNode* document) {
  m_document = document;
  for (auto& c : m_children) c->SetDocumentOfBranch(document);
}

// Takes ownership and links the child to this node and its document. The returned pointer stays
// valid while the list grows, because the nodes themselves do not move.
CXDocNode* CXDocNode::AppendChild(std::unique_ptr<CXDocNode> child) {
  if (!child) return nullptr;
  child->m_parent = this;
  child->SetDocumentOfBranch(m_document);
  m_children.push_back(std::move(child));
  return m_children.back().get();
}

CXDocNode* CXDocNode::AppendChildCopy(const CXDocNode& source) {
  // The copy is complete before it is appended, so the source may even be this node or one above
  // it. AppendChild then replaces the parent and document copied from the source.
  auto copy = std::make_unique<CXDocNode>();
  copy->CopyBranchFrom(source);
  return AppendChild(std::move(copy));
}

CXDocAttr* CXDocNode::AppendAttr(const char* name, const char* value) {
  return AppendAttr(std::make_unique<CXDocAttr>(name, value));
}

CXDocAttr* CXDocNode::AppendAttr(std::unique_ptr<CXDocAttr> attr) {
  if (!attr) return nullptr;
  attr->m_owner = this;
  m_attrs.push_back(std::move(attr));
  return m_attrs.back().get();
}

// Copies the node itself with its attributes, and also the source's parent and document pointers.
// Its own former children are deleted and those of the source are not copied.
void CXDocNode::CopyFrom(const CXDocNode& source) {
  if (&source == this) return;
  // Copy the attributes first: the source may be part of this node's branch.
  std::vector<std::unique_ptr<CXDocAttr>> attrs;
  for (const auto& a : source.m_attrs) {
    if (a) attrs.push_back(std::make_unique<CXDocAttr>(a->m_name.c_str(), a->m_value.c_str()));
  }
  CXDocNode* document = source.m_document;
  CXDocNode* parent = source.m_parent;
  std::string name = source.m_name, value = source.m_value;
  const XDocNodeType type = source.m_type;
  // May destroy the source when it lies below this node, so everything needed was taken from it
  // above.
  Clear();
  m_document = document;
  m_parent = parent;
  m_name = std::move(name);
  m_value = std::move(value);
  m_type = type;
  for (auto& a : attrs) AppendAttr(std::move(a));
}

// Adds deep copies behind the children already present.
void CXDocNode::CopyChildrenFrom(const CXDocNode& source) {
  for (const auto& sc : source.m_children) {
    if (!sc) continue;
    auto c = std::make_unique<CXDocNode>();
    c->CopyFrom(*sc);
    // CopyFrom has set the source's links, so they are corrected here, before the recursion hands
    // the document on to the next level.
    c->m_parent = this;
    c->m_document = m_document;
    c->CopyChildrenFrom(*sc);
    m_children.push_back(std::move(c));
  }
}

void CXDocNode::CopyBranchFrom(const CXDocNode& source) {
  if (&source == this) return;
  // Build the copy aside first, so that a source inside this branch stays
  // intact while it is read.
  CXDocNode copy;
  copy.CopyFrom(source);
  copy.CopyChildrenFrom(source);
  CopyFrom(copy);
  m_document = source.m_document;
  m_parent = source.m_parent;
  // The children are moved, not copied again. AppendChild turns their parent pointers from the
  // local copy to this node.
  for (auto& c : copy.m_children) AppendChild(std::move(c));
}

CXDocAttr* CXDocNode::GetAttrAt(int index) const { return ItemAt(m_attrs, index); }

CXDocAttr* CXDocNode::GetAttr(const std::string& name) const { return FirstNamed(m_attrs, name); }

// Null means the attribute is absent, while an empty value gives a pointer to an empty string. The
// pointer refers to the stored value and ends with the attribute.
const std::string* CXDocNode::GetAttrValue(const std::string& name) const {
  const CXDocAttr* a = GetAttr(name);
  return a != nullptr ? &a->m_value : nullptr;
}

int CXDocNode::FindAttrPos(const CXDocAttr* attr) const { return PositionOf(m_attrs, attr); }

CXDocNode* CXDocNode::GetChildAt(int index) const { return ItemAt(m_children, index); }

CXDocNode* CXDocNode::GetChild(const std::string& name) const { return FirstNamed(m_children, name); }

const std::string* CXDocNode::GetChildValue(const std::string& name) const {
  const CXDocNode* c = GetChild(name);
  return c != nullptr ? &c->m_value : nullptr;
}

CXDocAttr* CXDocNode::GetChildAttr(const std::string& childName, const std::string& attrName) const {
  const CXDocNode* c = GetChild(childName);
  return c != nullptr ? c->GetAttr(attrName) : nullptr;
}

const std::string* CXDocNode::GetChildAttrValue(const std::string& childName, const std::string& attrName) const {
  const CXDocAttr* a = GetChildAttr(childName, attrName);
  return a != nullptr ? &a->m_value : nullptr;
}

std::vector<CXDocNode*> CXDocNode::GetChilds(const std::string& name) const {
  std::vector<CXDocNode*> out;
  for (const auto& c : m_children) {
    if (c && c->m_name == name) out.push_back(c.get());
  }
  return out;
}

int CXDocNode::FindChildPos(const CXDocNode* node) const { return PositionOf(m_children, node); }

CXDocNode* CXDocNode::GetRootElement() const {
  // Skips the comments and instructions that may stand before the root element.
  for (const auto& c : m_children) {
    if (c && c->m_type == XDocNodeType::Element) return c.get();
  }
  return nullptr;
}

// Searches depth first and does not test the node itself: below a in <a><b><x/></b><x/></a> the x
// inside b is found first.
CXDocNode* CXDocNode::FindNode(const std::string& name) const {
  for (const auto& c : m_children) {
    if (!c) continue;
    if (c->m_name == name) return c.get();
    if (CXDocNode* found = c->FindNode(name)) return found;
  }
  return nullptr;
}

bool CXDocNode::RemoveAttr(const CXDocAttr* attr) { return DetachAttr(attr) != nullptr; }

// The detached node is destroyed at the end of the statement with its whole branch, so the pointer
// passed in must not be used after a true result.
bool CXDocNode::RemoveChild(const CXDocNode* node) { return DetachChild(node) != nullptr; }

std::unique_ptr<CXDocAttr> CXDocNode::DetachAttr(const CXDocAttr* attr) {
  std::unique_ptr<CXDocAttr> out = TakeOut(m_attrs, attr);
  if (out) out->m_owner = nullptr;
  return out;
}

std::unique_ptr<CXDocNode> CXDocNode::DetachChild(const CXDocNode* node) {
  std::unique_ptr<CXDocNode> out = TakeOut(m_children, node);
  // Only the parent link is cleared; the document pointer keeps its value until the branch is
  // appended elsewhere.
  if (out) out->m_parent = nullptr;
  return out;
}

// Appends the branch to `out`. The options are changeable because they carry the current depth,
// which is back at its former value when the call returns.
void CXDocNode::WriteXml(std::string& out, CXDocWriteOptions& o) const {
  // The line break goes in front of a node, not behind it. Instructions get none, so a declaration
  // at the start of a document begins the output directly.
  if (o.newLines && m_type != XDocNodeType::InternalVirtualRoot && m_type != XDocNodeType::ProcessInstruction) {
    out += "\r\n";
    out += Indent(o, o.indentLevel);
  }
  switch (m_type) {
    case XDocNodeType::InternalVirtualRoot:
      for (const auto& c : m_children) {
        if (c) c->WriteXml(out, o);
      }
      return;
    case XDocNodeType::ProcessInstruction:
      out += "<?" + m_name;
      if (!m_attrs.empty()) {
        out += ' ';
        for (const auto& a : m_attrs) {
          if (a) out += a->GetXmlText(o);
        }
      }
      out += "?>";
      return;
    // Written without encoding, matching LoadSection, which stores the text without decoding it.
    case XDocNodeType::Comment: out += "<!--" + m_value + "-->"; return;
    case XDocNodeType::CDATA: out += "<![CDATA[" + m_value + "]]>"; return;
    case XDocNodeType::Element: break;
  }
  out += "<" + m_name;
  if (!m_attrs.empty()) {
    out += ' ';
    for (const auto& a : m_attrs) {
      if (a) out += a->GetXmlText(o);
    }
  }
  // An empty element takes the short form; the depth has not been raised yet, so returning here
  // needs no undoing.
  if (m_children.empty() && m_value.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  // Only an element with children is spread over lines. One with just a value stays on one line,
  // as added breaks would otherwise become part of the value.
  const bool raised = o.newLines && !m_children.empty();
  if (raised) ++o.indentLevel;
  for (const auto& c : m_children) {
    if (c) c->WriteXml(out, o);
  }
  // The value follows the children wherever it stood in the source: <a>x<b/></a> is written as
  // <a><b/>x</a> without line breaks.
  if (!m_value.empty()) {
    if (raised) out += "\r\n" + Indent(o, o.indentLevel);
    out += (o.encodeEntities && o.entities != nullptr) ? o.entities->Encode(m_value) : m_value;
  }
  // The closing tag stands one step left of the children, level with its opening tag.
  if (raised) out += "\r\n" + Indent(o, o.indentLevel - 1);
  out += "</" + m_name + ">";
  if (raised) --o.indentLevel;
}

std::string CXDocNode::GetXmlText(const CXDocWriteOptions& options) const {
  CXDocWriteOptions o = options;  // the writer's depth is its own
  std::string out;
  WriteXml(out, o);
  return out;
}

std::string CXDocNode::GetText(const CXDocWriteOptions& o) const {
  switch (m_type) {
    case XDocNodeType::Element: {
      if (m_children.empty() && m_value.empty()) return "";
      std::string out;
      // The given options apply to this element's own value; its children are read with the
      // default ones.
      const CXDocWriteOptions defaults = XDocDefaultWriteOptions();
      for (const auto& c : m_children) {
        if (c) out += c->GetText(defaults);
      }
      out += (o.encodeEntities && o.entities != nullptr) ? o.entities->Encode(m_value) : m_value;
      return out;
    }
    case XDocNodeType::CDATA: return m_value;
    case XDocNodeType::InternalVirtualRoot: {
      std::string out;
      for (const auto& c : m_children) {
        if (c) out += c->GetText(o);
      }
      return out;
    }
    // Comments and instructions add nothing to the text.
    default: return "";
  }
}

std::string CXDocNode::GetChildText(const std::string& name, const CXDocWriteOptions& options) const {
  const CXDocNode* c = GetChild(name);
  return c != nullptr ? c->GetText(options) : "";
}

const char* CXDocNode::ParseElement(const char* text, CXDocParseInfo* info) {
  CXDocParseInfo local = XDocDefaultParseInfo();
  // Without a record from the caller the error details go to a local one and are lost; only the
  // null result then tells of the failure.
  CXDocParseInfo& record = info != nullptr ? *info : local;
  record.ResetResult();
  CXDocParser parser(record);
  return parser.ParseElement(*this, text != nullptr ? text : "", 0);
}

// ---------------------------------------------------------------------------
// Document

CXDocDocument::CXDocDocument() : m_parseInfo(XDocDefaultParseInfo()) {
  m_type = XDocNodeType::InternalVirtualRoot;
  // The document is its own document, so AppendChild passes the right pointer to everything added
  // below it.
  m_document = this;
}

const char* CXDocDocument::Load(const char* text, CXDocParseInfo* info) {
  // Without a record from the caller the document's own is used, so the settings come from there
  // and the error can be read there afterwards.
  CXDocParseInfo& record = info != nullptr ? *info : m_parseInfo;
  record.ResetResult();
  CXDocParser parser(record);
  auto root = std::make_unique<CXDocNode>();
  // Linked before it is parsed, so that markup in front of the root element lands in the document
  // and is treated as outside an element.
  root->m_parent = this;
  root->m_document = this;
  const char* p = parser.ParseElement(*root, text != nullptr ? text : "", 0);
  // The unfinished root is discarded, but comments and instructions already read before it stay in
  // the document.
  if (p == nullptr) return nullptr;
  CXDocNode* r = AppendChild(std::move(root));
  bool consumed = false;
  // Reads the markup behind the root element. This comes after the root is appended, so that
  // trailing comments follow it in the list.
  return parser.LoadMarkup(*r, consumed, p);
}
