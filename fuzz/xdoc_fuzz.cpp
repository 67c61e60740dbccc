// Feeds arbitrary bytes to the XML parser in every option set, and writes
// back what it built.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonlib/xdoc.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  // The first byte picks the options; the rest is the text.
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  CXDocParseInfo info = XDocDefaultParseInfo();
  info.trimValue = flags & 1;
  info.decodeEntities = flags & 2;
  info.forceParse = flags & 4;
  info.escapeChar = (flags & 8) ? '\\' : (flags & 16) ? static_cast<char>(255) : 0;
  if (flags & 32) info.entities = nullptr;

  CXDocWriteOptions write = XDocDefaultWriteOptions();
  write.newLines = flags & 64;
  write.encodeEntities = flags & 128;

  CXDocNode node;
  if (node.ParseElement(text.c_str(), &info) != nullptr) {
    (void)node.GetXmlText(write);
  }
  (void)node.GetText(write);

  CXDocDocument doc;
  doc.Load(text.c_str(), &info);
  const std::string out = doc.GetXmlText(write);
  CXDocDocument again;
  again.Load(out.c_str(), &info);
  (void)XDocDecodeEntities(text);
  return 0;
}
