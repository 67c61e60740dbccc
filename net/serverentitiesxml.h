// The XML form of the fleet server's records: one element per group,
// template, template object, terminal and SSH key, the record's fields as
// attributes and file or configuration contents as CDATA. Writers append the
// element as the last child of a node of the foundation's XML model; readers
// fill a record from such an element and stop at the first missing required
// attribute with an error text naming it.
//
// A content holding "]]>" is written as several adjacent CDATA sections
// (a section cannot hold that text), which the readers join again.
#pragma once

#include <string>

#include "commonlib/xdoc.h"
#include "net/serverentities.h"
#include "platform/wintypes.h"

CXDocNode* WriteGroupXml(CXDocNode& parent, const CGroupEntity& group);
CXDocNode* WriteTemplateXml(CXDocNode& parent, const CTemplateEntity& entity);
CXDocNode* WriteTemplateObjectXml(CXDocNode& parent, const CTemplateObjectEntity& object);
// The root password is written in its stored-value form when password
// authentication is on, else empty.
CXDocNode* WriteTerminalXml(CXDocNode& parent, const CTerminalEntity& terminal);
// Null (and nothing added) when the key file cannot be read.
CXDocNode* WriteSSHKeyXml(CXDocNode& parent, const std::string& keyPath);

BOOL ReadGroupXml(const CXDocNode& element, CGroupEntity& group, std::string* error);
BOOL ReadTemplateXml(const CXDocNode& element, CTemplateEntity& entity, std::string* error);
BOOL ReadTemplateObjectXml(const CXDocNode& element, CTemplateObjectEntity& object, std::string* error);
BOOL ReadTerminalXml(const CXDocNode& element, CTerminalEntity& terminal, std::string* error);
// Writes the CDATA text to `keyPath`, a private file (0600) replaced only
// once written whole.
BOOL ReadSSHKeyXml(const CXDocNode& element, const std::string& keyPath, std::string* error);
