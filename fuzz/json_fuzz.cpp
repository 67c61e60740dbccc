// JSON as the programs read it: CJSonItem::Parse (server replies, stored
// documents) with every accessor walked and the printed form read back, the
// secret-member masking of logged replies, and the JSON files (read through
// a file in the scratch folder: CJSonItem::LoadFile, LoadJsonFile and
// ReadJsonTextFile with its 8-bit conversion).
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commonlib/jsonfile.h"
#include "commonlib/jsonitem.h"
#include "commonlib/secretmembers.h"
#include "fuzz_support.h"
#include "registry_memory.h"

namespace {

void Walk(const CJSonItem& item, int depth) {
  if (depth > 32) return;
  (void)item.GetTypeName();
  const int count = item.GetCount();
  for (int i = -1; i <= count && i < 64; ++i) {
    (void)item.GetStringAt(i);
    (void)item.GetIntAt(i);
    (void)item.GetDoubleAt(i);
    (void)item.GetTypeNameAt(i);
    CJSonItem child;
    if (child.RefArrayItem(item, i)) Walk(child, depth + 1);
  }
  for (const char* name : {"data", "message", "errorMessage", "id", "name", "groups", "sshRootPwd", ""}) {
    (void)item.GetString(name);
    (void)item.GetInt(name);
    (void)item.GetDouble(name);
    (void)item.GetBool(name);
    (void)item.GetTypeName(name);
    CStringArray values;
    (void)item.GetStringArray(name, values);
    unsigned char bytes[64];
    (void)item.GetBinary(name, bytes, sizeof bytes);
  }
  CStringArray all;
  (void)item.GetStringArray(all);
  std::string joined;
  item.JoinArray(joined, ',');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("json");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  const std::string text(reinterpret_cast<const char*>(data), size);

  CJSonItem item;
  if (item.Parse(text.c_str())) {
    Walk(item, 0);
    const std::string printed = item.Print();
    CJSonItem again;
    if (!again.Parse(printed.c_str())) std::abort();  // what we print reads back
    if (again.Print() != printed) std::abort();
    CJSonItem copy(item);
    HideSecretMembers(copy);
  }
  (void)HideSecretsInJsonText(text);

  Json::Value value;
  if (JsonParseString(text, value)) (void)JsonToString(value);

  const std::string path = fuzz::ScratchFile("input.json");
  fuzz::WriteFile(path, text);
  CJSonItem fromFile;
  if (!fromFile.LoadFile(path.c_str())) std::abort();
  std::string error;
  Json::Value fileValue;
  (void)LoadJsonFile(path.c_str(), fileValue, &error);
  (void)ReadJsonTextFile(path.c_str());
  (void)IsUtf8Text(data, size);
  std::string ansi;
  Utf8ToAnsiString(data, size, ansi);
  return 0;
}
