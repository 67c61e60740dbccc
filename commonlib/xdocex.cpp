/*
 * Reads, writes and creates nodes of an XML tree through slash-separated paths, loads a document
 * from a file and logs a tree. Lookup and creation both peel one segment off the path and recurse
 * into the matching child; without a start node, the first segment must name the root element.
 * Setting a value tries the lookup first and creates nodes only when that fails. The logger is
 * shared by the whole process and set by the constructor.
 */
#include "commonlib/xdocex.h"

#include <atomic>
#include <cstring>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/errortext.h"
#include "logging/logfactory.h"
#include "platform/winfile.h"

namespace {

// Null until a CXDocEx has been constructed, so users test the pointer before logging.
std::atomic<CLogger*> s_xdocExLogger{nullptr};

CLogger* Log() { return s_xdocExLogger.load(std::memory_order_acquire); }

// The arguments are evaluated only when info logging is enabled, so they must have no side effects
// the code relies on. The do/while makes the macro one statement, usable after an if without
// braces.
#define XLOG_INFO(...)                                                       \
  do {                                                                       \
    CLogger* l_ = Log();                                                     \
    if (l_ && l_->IsEnabledFor(LOG_LEVEL_INFO)) l_->InfoFormat(__VA_ARGS__); \
  } while (0)

// Splits at the first "/": head and rest; `hasRest` tells whether there was one.
void SplitHead(const std::string& path, std::string& head, std::string& rest, bool& hasRest) {
  const size_t slash = path.find('/');
  hasRest = slash != std::string::npos;
  head = hasRest ? path.substr(0, slash) : path;
  // Assigned last because a caller may pass the same string as path and rest; head must be taken
  // before it is overwritten.
  rest = hasRest ? path.substr(slash + 1) : std::string();
}

// Names compare case-sensitively and the first match wins, so a path cannot reach later siblings
// of the same name.
CXDocNode* FirstChildNamed(const CXDocNode* node, const std::string& name) {
  for (const auto& child : node->m_children) {
    if (child && child->m_name == name) return child.get();
  }
  return nullptr;
}

// A fixed run of 124 spaces serves depths 0 to 62; deeper levels keep the
// deepest indentation.
std::string Indentation(int depth) {
  constexpr int kMaxSpaces = 124;
  int spaces = depth * 2;
  // A negative count cast to size_t would become a huge length.
  if (spaces < 0) spaces = 0;
  if (spaces > kMaxSpaces) spaces = kMaxSpaces;
  return std::string(static_cast<size_t>(spaces), ' ');
}

}  // namespace

CXDocEx::CXDocEx() {
  if (!s_xdocExLogger.load(std::memory_order_acquire))
    s_xdocExLogger.store(g_LogFactory.GetLogger("net.trevalo.common.xdocex"), std::memory_order_release);
}

// With a start node the path is relative to it and its first segment names a child. With null,
// "a/b/c" needs a root named "a", then looks for "b" below it and "c" below that.
CXDocNode* CXDocEx::XDocFindNodeByPath(const std::string& path, CXDocNode* start) const {
  std::string head, rest;
  bool hasRest = false;
  SplitHead(path, head, rest, hasRest);
  const CXDocNode* current = start;
  if (!current) {
    CXDocNode* root = GetRootElement();
    if (!root || root->m_name != head) return nullptr;
    if (!hasRest) return root;
    current = root;
    // The root has used up the first segment, so the next one is split off before the child
    // search.
    SplitHead(rest, head, rest, hasRest);
  }
  CXDocNode* child = FirstChildNamed(current, head);
  if (!child) return nullptr;
  return hasRest ? XDocFindNodeByPath(rest, child) : child;
}

// Walks the path like the lookup, but appends an empty-valued child wherever a segment is absent.
// Segments that exist are reused.
CXDocNode* CXDocEx::CreateNodeFromPath(const std::string& path, CXDocNode* parent) {
  XLOG_INFO("-CreateNodeFromPath:'%s', parentNode:'%s'", path.c_str(), parent ? parent->m_name.c_str() : "");
  // Also ends the recursion: once the last segment matched an existing child, the rest is empty
  // and that child comes back as parent.
  if (path.empty()) return parent;
  if (parent) XLOG_INFO("node name:'%s'", parent->m_name.c_str());
  std::string head, rest;
  bool hasRest = false;
  SplitHead(path, head, rest, hasRest);
  if (hasRest) {
    XLOG_INFO("  SubPath:%s", rest.c_str());
  } else {
    XLOG_INFO("  No sub path");
  }
  if (parent) {
    XLOG_INFO("  subPath avant loop: %s", rest.c_str());
    CXDocNode* child = FirstChildNamed(parent, head);
    if (!child) {
      XLOG_INFO("Node '%s' not found. (path:%s)", head.c_str(), rest.c_str());
      child = parent->AppendChild(head.c_str(), "");
      if (rest.empty()) return child;
    }
    return CreateNodeFromPath(rest, child);
  }
  XLOG_INFO("  Checking root name '%s'", head.c_str());
  CXDocNode* root = GetRootElement();
  // The root itself is not created here; a null parent needs a document that already has one.
  if (!root) return nullptr;
  if (root->m_name != head) {
    m_lastError = "Root name doesn't match: " + head + " != " + root->m_name;
    return nullptr;
  }
  if (!hasRest) return root;
  XLOG_INFO(" NodeNameRoot:%s", root->m_name.c_str());
  return CreateNodeFromPath(rest, root);
}

// An absent node and a node with an empty value both give an empty string.
std::string CXDocEx::XDocGetPathValue(const std::string& path, CXDocNode* start) const {
  const CXDocNode* node = XDocFindNodeByPath(path, start);
  return node ? node->m_value : std::string();
}

bool CXDocEx::XDocSetPathValue(const std::string& path, const std::string& value, CXDocNode* start) {
  CXDocNode* node = XDocFindNodeByPath(path, start);
  if (!node) node = CreateNodeFromPath(path, start);
  if (!node) return false;
  node->m_value = value;
  return true;
}

CXDocAttr* CXDocEx::XDocGetPathAttr(const std::string& path, const std::string& name) const {
  const CXDocNode* node = XDocFindNodeByPath(path, nullptr);
  if (!node) return nullptr;
  for (const auto& attr : node->m_attrs) {
    // Attribute names match without regard to case, unlike the path segments.
    if (attr && cstr::EqualsNoCase(attr->m_name, name)) return attr.get();
  }
  return nullptr;
}

std::string CXDocEx::XDocGetPathAttrValue(const std::string& path, const std::string& name) const {
  const CXDocAttr* attr = XDocGetPathAttr(path, name);
  return attr ? attr->m_value : std::string();
}

bool CXDocEx::XDocLoadFromFile(const std::string& filePath, CXDocParseInfo& info) {
  WinFile file;
  if (!file.Open(filePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) {
    info.errorText = "Unable to open '" + filePath + "' (" + GetLastErrorText() + ")";
    return false;
  }
  std::string text;
  char block[512];
  DWORD got = 0;
  while (file.Read(block, sizeof(block), &got) && got > 0) {
    const void* nul = std::memchr(block, 0, got);
    text.append(block, nul ? static_cast<const char*>(nul) - block : got);
  }
  file.Close();
  if (Load(text.c_str(), &info)) return true;
  CLogger* l = Log();
  if (l) l->ErrorFormat("Unable to load XML stream (%s)", info.errorText.c_str());
  return false;
}

void CXDocEx::XDocDump(const CXDocNode* node, int depth) const {
  // Null selects the root element; the recursion below passes only non-null children.
  if (!node) node = GetRootElement();
  if (!node) return;  // nothing to show without a root element
  const std::string prefix = Indentation(depth);
  XLOG_INFO("%sXMLRoot name: '%s', value: '%s'", prefix.c_str(), node->m_name.c_str(), node->m_value.c_str());
  XLOG_INFO("%sAttrs count:%u", prefix.c_str(), static_cast<unsigned>(node->m_attrs.size()));
  for (const auto& attr : node->m_attrs) {
    if (attr) XLOG_INFO("%s  Attr: '%s', '%s'", prefix.c_str(), attr->m_name.c_str(), attr->m_value.c_str());
  }
  XLOG_INFO("%sChilds count:%u", prefix.c_str(), static_cast<unsigned>(node->m_children.size()));
  for (const auto& child : node->m_children) {
    if (!child) continue;
    XLOG_INFO("%s  [%-20s] name: '%s', value: '%s'", prefix.c_str(), XDocNodeTypeName(child->m_type),
              child->m_name.c_str(), child->m_value.c_str());
    XDocDump(child.get(), depth + 1);
  }
}
