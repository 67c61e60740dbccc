// The standalone fleet map and what hangs off it: a terminal key and a
// template key written into the private registry store from the input, read
// back by the fleet map readers (home title, key listing, terminal and
// template loaders; the template's configuration file in its folder comes
// from the input too), and the template namespaces merged into a terminal's
// tree with their "{ENC}" values decoded.
//
// Input: lines up to the first "---" line set values of the terminal key,
// "S name=text", "D name=number", "B name=hex" (string, DWORD, binary), or
// "T text" for the template's title and "H text" for the home title; the
// lines up to the next "---" are the template's configuration file; the
// lines after it are "namespace/name=value" variables of a template tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "commonlib/registry.h"
#include "console/model/configmap.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/templatemerge.h"
#include "fuzz_support.h"
#include "platform/registry.h"
#include "registry_memory.h"

namespace {

constexpr const char kGroup[] = "G";
constexpr const char kTerminalKey[] = "00:11:22:33:44:55";
constexpr const char kTemplateKey[] = "TID:000042";

std::string TemplateFile() {
  static const std::string path = CConfigurationTemplate(42, "probe").GetConfigurationFile();
  return path;
}

BYTE HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<BYTE>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<BYTE>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<BYTE>(c - 'A' + 10);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("configmap");
  std::filesystem::create_directories(std::filesystem::path(TemplateFile()).parent_path());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = fuzz::Lines(text);

  std::filesystem::remove(TemplateFile());
  {
    CRegistry terminalKey(HKEY_CURRENT_USER,
                          (std::string(kConfigMapKey) + "\\" + kGroup + "\\" + kTerminalKey).c_str());
    CRegistry templateKey(HKEY_CURRENT_USER,
                          (std::string(kConfigMapKey) + "\\" + kGroup + "\\" + kTemplateKey).c_str());
    CRegistry mapKey(HKEY_CURRENT_USER, kConfigMapKey);
    if (!terminalKey.Open(TRUE) || !templateKey.Open(TRUE) || !mapKey.Open(TRUE)) std::abort();
    size_t i = 0;
    for (; i < lines.size() && lines[i] != "---"; ++i) {
      const std::string& line = lines[i];
      if (line.size() < 2 || line[1] != ' ') continue;
      const std::string rest = line.substr(2);
      const size_t eq = rest.find('=');
      const std::string name = rest.substr(0, eq);
      const std::string value = eq == std::string::npos ? std::string() : rest.substr(eq + 1);
      switch (line[0]) {
        case 'S': terminalKey.SetValue(name.c_str(), value); break;
        case 'D':
          terminalKey.SetValue(name.c_str(), static_cast<DWORD>(std::strtoul(value.c_str(), nullptr, 0)));
          break;
        case 'B': {
          std::string bytes;
          for (size_t k = 0; k + 1 < value.size(); k += 2)
            bytes.push_back(static_cast<char>(HexValue(value[k]) << 4 | HexValue(value[k + 1])));
          terminalKey.SetValue(name.c_str(), REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
          break;
        }
        case 'T': templateKey.SetValue("TemplateTitle", rest); break;
        case 'H': mapKey.SetValue("HomeTitle", rest); break;
        default: break;
      }
    }
    std::string file;
    for (++i; i < lines.size() && lines[i] != "---"; ++i) file += lines[i] + "\n";
    if (!file.empty()) fuzz::WriteFile(TemplateFile(), file);
    CConfigTreeItem variables;
    for (++i; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const size_t slash = line.find('/');
      const size_t eq = line.find('=', slash == std::string::npos ? 0 : slash);
      if (slash == std::string::npos || eq == std::string::npos || slash == 0) continue;
      variables.SetVariable(line.substr(0, slash), line.substr(slash + 1, eq - slash - 1), line.substr(eq + 1));
    }

    // The readers.
    std::string title, error;
    CStringArray roots, groups, terminals, templates;
    ReadConfigMapHomeTitle(title, roots);
    EnumConfigMapKey(groups, terminals, templates, "", kGroup);
    std::unique_ptr<CConfigurationTerminalLinux> linuxTerminal;
    std::unique_ptr<CConfigurationTerminalWindows> windowsTerminal;
    (void)LoadTerminalFromConfigMap(linuxTerminal, windowsTerminal, kGroup, kTerminalKey, &error);
    std::unique_ptr<CConfigurationTemplate> templ;
    (void)LoadTemplateFromConfigMap(templ, kGroup, kTemplateKey, &error);

    // The template's namespaces merged into a terminal's tree.
    CConfigTreeItem templateTree = templ ? templ->GetConfigTree() : CConfigTreeItem();
    for (const CConfigTreeItem& child : variables.Children()) templateTree.AddChild(child);
    for (int n = 0; n < templateTree.GetChildCount(); ++n) {
      CConfigTreeItem copy = *templateTree.GetChild(n);
      if (copy.IsNamespace()) (void)DecodeEncValues(copy, &error);
    }
    CConfigTreeItem terminalTree;
    terminalTree.SetVariable("network", "ip", "10.0.0.5");
    terminalTree.SetVariable("vnc", "password", "old");
    (void)ApplyTemplateNamespaces(terminalTree, templateTree, &error);
  }
  return 0;
}
