// The fleet server's records in their XML form (groups, templates, template
// objects, terminals, SSH keys): the document is read as the console reads
// a stored reply, then every element down to the records' depth goes
// through each record reader; a record read whole is written back and must
// read again. The first byte picks the parse options.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commonlib/xdoc.h"
#include "fuzz_support.h"
#include "net/serverentities.h"
#include "net/serverentitiesxml.h"
#include "registry_memory.h"

namespace {

void ReadRecords(const CXDocNode& element, int depth) {
  std::string error;
  CGroupEntity group;
  if (ReadGroupXml(element, group, &error)) {
    CXDocNode parent;
    if (CXDocNode* written = WriteGroupXml(parent, group)) {
      CGroupEntity again;
      if (!ReadGroupXml(*written, again, &error) || again.name != group.name || again.groupId != group.groupId)
        std::abort();  // what the writer makes reads back
    }
  }
  CTemplateEntity entity;
  if (ReadTemplateXml(element, entity, &error)) {
    CXDocNode parent;
    if (CXDocNode* written = WriteTemplateXml(parent, entity)) {
      CTemplateEntity again;
      if (!ReadTemplateXml(*written, again, &error) || again.content != entity.content) std::abort();
    }
  }
  CTemplateObjectEntity object;
  if (ReadTemplateObjectXml(element, object, &error)) {
    CXDocNode parent;
    if (CXDocNode* written = WriteTemplateObjectXml(parent, object)) {
      CTemplateObjectEntity again;
      if (!ReadTemplateObjectXml(*written, again, &error) || again.content != object.content) std::abort();
    }
  }
  CTerminalEntity terminal;
  (void)ReadTerminalXml(element, terminal, &error);
  (void)ReadSSHKeyXml(element, fuzz::ScratchFile("ssh_key"), &error);
  if (depth >= 3) return;
  for (int i = 0; i < element.GetChildCount() && i < 64; ++i)
    if (const CXDocNode* child = element.GetChildAt(i)) ReadRecords(*child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("fleetxml");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0 || size > 32768) return 0;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  CXDocParseInfo info = XDocDefaultParseInfo();
  info.trimValue = flags & 1;
  info.decodeEntities = flags & 2;
  CXDocDocument doc;
  doc.Load(text.c_str(), &info);
  ReadRecords(doc, 0);
  return 0;
}
