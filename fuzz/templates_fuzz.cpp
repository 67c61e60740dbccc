// Configuration templates as they come from outside: a template archive
// (zip) extracted into a fresh folder, the fleet server's template (the
// "data" object of its reply: the configuration text and the files as
// Base64 objects with their sums) written into a fresh folder, the upload
// reply, and the lines of a terminal's file list. The first byte picks the
// reader; the rest is its input. Every folder is emptied after each run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commonlib/jsonitem.h"
#include "console/operations/templatefiles.h"
#include "fuzz_support.h"
#include "registry_memory.h"

namespace {

std::string FreshFolder() {
  const std::string folder = fuzz::ScratchFile("template");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  return folder;
}

// Every file of the folder must be a plain one with a template file name.
void CheckFolder(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file() || entry.is_symlink()) std::abort();
    if (!IsTemplateFileName(entry.path().filename().string())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("templates");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0 || size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;
  switch (data[0] % 3) {
    case 0: {  // a template archive
      const std::string zip = fuzz::ScratchFile("template.zip");
      fuzz::WriteFile(zip, text);
      const std::string folder = FreshFolder();
      if (UnzipTemplateArchive(zip, folder, &error)) CheckFolder(folder);
      (void)TemplateHoldsPassword(folder);
      break;
    }
    case 1: {  // the fleet server's template and upload reply
      CJSonItem reply;
      if (!reply.Parse(text.c_str())) break;
      const std::string folder = FreshFolder();
      std::string name, content;
      if (WriteServerTemplate(reply, folder, name, content, nullptr, &error)) CheckFolder(folder);
      (void)ReadTemplateUploadReply(reply);
      break;
    }
    default: {  // a terminal's file list and the names made from its paths
      CStringArray lines;
      for (const std::string& line : fuzz::Lines(text)) lines.push_back(line);
      for (const std::string& line : lines) {
        CTerminalFileEntry entry;
        if (!ParseTerminalFileEntry(line, entry)) continue;
        std::string value;
        (void)MakePermissionValue(entry, value, &error);
        (void)PermissionFoldersOf(entry.path);
        const std::string object = TemplateObjectNameOf(entry.path);
        (void)IsTemplateFileName(object);
        CTerminalFileEntry found;
        (void)FindTerminalFileEntry(lines, entry.path, found);
      }
      (void)CutGroupListText(text);
      break;
    }
  }
  return 0;
}
