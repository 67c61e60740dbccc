// CXDocEx: an XML document whose nodes are addressed by a path of element
// names separated by "/": look a node up, create the missing nodes of a
// path, read and set values and attributes by path, load the document from
// a file, and dump a tree to the log ("net.trevalo.common.xdocex").
//
// Without a start node the first name of a path is the root element's name;
// with one, the first name is looked up among the start node's children.
// Names compare case-sensitively and only the first child of a name is
// followed at each level.
#pragma once

#include <string>

#include "commonlib/xdoc.h"

class CXDocEx : public CXDocDocument {
 public:
  CXDocEx();
  ~CXDocEx() override = default;

  // The node at the path, or null; creates nothing.
  CXDocNode* XDocFindNodeByPath(const std::string& path, CXDocNode* start = nullptr) const;
  // The node at the path, creating the missing elements below the root
  // element (never the root element itself). An empty path gives `parent`.
  // A root name that does not match sets the last error and gives null.
  CXDocNode* CreateNodeFromPath(const std::string& path, CXDocNode* parent = nullptr);
  // The value of the node at the path, or "".
  std::string XDocGetPathValue(const std::string& path, CXDocNode* start = nullptr) const;
  // Sets the value of the node at the path, creating it when missing; false
  // when no node can be found or made.
  bool XDocSetPathValue(const std::string& path, const std::string& value, CXDocNode* start = nullptr);
  // The first attribute of the node at the path (from the root element)
  // whose name equals `name` without regard to case, or null.
  CXDocAttr* XDocGetPathAttr(const std::string& path, const std::string& name) const;
  std::string XDocGetPathAttrValue(const std::string& path, const std::string& name) const;
  // Reads the file (bytes of a 512-byte block after a NUL byte are dropped)
  // and loads it into the document, which is not cleared first. On failure
  // the reason is in info.errorText.
  bool XDocLoadFromFile(const std::string& filePath, CXDocParseInfo& info);
  // Logs the node (null: the root element), its attributes and its children
  // at INFO, two spaces of indentation per depth level.
  void XDocDump(const CXDocNode* node = nullptr, int depth = 0) const;

  const std::string& GetLastError() const { return m_lastError; }

 private:
  std::string m_lastError;
};
