// Checks the TCL form's promise: whatever tree the writer accepts reads
// back as the same tree (in the form's layout order). The first byte picks
// the mode: even, the rest is a configuration text fed to both readers and
// what they built is written back; odd, the rest is a recipe that builds a
// tree with arbitrary names and values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/model/configfile.h"
#include "registry_memory.h"

namespace {

void CheckTclRoundTrip(const CConfigTreeItem& tree) {
  for (const char* lineEnd : {"\n", "\r\n"}) {
    std::string err;
    const std::string text = WriteTCLConfiguration(&err, tree, lineEnd, "2024/01/01 00:00:00");
    if (text.empty()) {
      if (err.empty()) std::abort();  // a refusal always says why
      continue;
    }
    CConfigTreeItem back;
    if (!SetConfigTreeFromTCL(&err, back, text)) std::abort();
    if (!(back == TCLLayoutOrder(tree))) std::abort();
  }
}

// Recipe: 'n' name 0xFF opens a namespace, 'c' closes one, 'v' name 0xFF
// value 0xFF adds a variable; other bytes are skipped.
CConfigTreeItem BuildTree(const std::string& recipe) {
  CConfigTreeItem root;
  std::vector<CConfigTreeItem*> stack{&root};
  size_t i = 0;
  auto field = [&]() {
    const size_t end = recipe.find('\xFF', i);
    std::string s = recipe.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? recipe.size() : end + 1;
    return s;
  };
  while (i < recipe.size()) {
    const char op = recipe[i++];
    if (op == 'n' && stack.size() < 64) {
      std::string name = field();
      stack.push_back(stack.back()->AddChild(CConfigTreeItem(CConfigTreeItem::Namespace, name)));
    } else if (op == 'c' && stack.size() > 1) {
      stack.pop_back();
    } else if (op == 'v') {
      std::string name = field();
      std::string value = field();
      stack.back()->AddChild(CConfigTreeItem(CConfigTreeItem::Variable, name, value));
    }
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    CheckTclRoundTrip(BuildTree(text));
    return 0;
  }
  std::string err;
  CConfigTreeItem tree;
  SetConfigTreeFromTCL(&err, tree, text);
  CheckTclRoundTrip(tree);
  CConfigTreeItem json;
  if (SetConfigTreeFromJSON(&err, json, text)) {
    CConfigTreeItem back;
    if (!SetConfigTreeFromJSON(&err, back, WriteJSONConfiguration(&err, json, "\n"))) std::abort();
    if (!(back == json)) std::abort();
  }
  return 0;
}
