// The fleet server's REST replies as the console reads them: the body parsed
// as the request executor does, the fields the plain calls and the login
// read, the fleet tree ("/tree?alldata=1&orderby=name", keys written into
// the scratch folder), and the entity records of the tree and of the single
// calls (groups, templates, terminals with their addresses, authorisations,
// terminal groups, roles, SSH keys). The first byte picks the reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "commonlib/jsonitem.h"
#include "commonlib/secretmembers.h"
#include "fuzz_support.h"
#include "net/fleettree.h"
#include "net/restsession.h"
#include "net/serverentities.h"
#include "registry_memory.h"

namespace {

void ReadRecords(const CJSonItem& json) {
  std::string error;
  CGroupEntity group;
  (void)ReadGroupJson(json, group, &error);
  group.FromJson(json);
  CTemplateEntity templ;
  (void)ReadTemplateJson(json, templ, &error);
  templ.FromJson(json);
  CTemplateObjectEntity templObject;
  templObject.FromJson(json);
  CTerminalEntity terminal;
  (void)ReadTerminalJson(json, terminal, &error);
  terminal.ReadAddressesJson(json);
  CAuthorizationEntity authorization;
  authorization.FromJson(json);
  CGroupTermEntity groupTerm;
  groupTerm.FromJson(json);
  CRoleEntity role;
  role.FromJson(json);
  (void)ReadSSHKeyJson(json, fuzz::ScratchFile("key.ppk"), &error);
  // What was read writes back.
  CJSonItem out;
  out.CreateObject();
  group.ToJson(out, false);
  templ.ToJson(out, false);
  terminal.ToJson(out);
  authorization.ToJson(out, false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("restreply");
  std::filesystem::create_directories(fuzz::ScratchFile("keys"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

  (void)HideSecretsInJsonText(body);
  CJSonItem reply;
  if (!reply.Parse(body.c_str())) return 0;

  // The plain calls' error text and the login's reading.
  (void)reply.GetString("message");
  (void)reply.GetString("errorMessage");
  (void)reply.IsString("errorMessage");
  CJSonItem login;
  login.RefMember(reply, "data");
  (void)(login.IsBool("qeltermAdmin") && login.GetBool("qeltermAdmin"));

  if (mode & 1) {
    CFleetTree tree;
    std::string error;
    (void)ReadFleetTree(reply, fuzz::ScratchFile("keys"), tree, &error);
    return 0;
  }
  ReadRecords(reply);
  CJSonItem inner;
  if (inner.RefMember(reply, "data")) {
    ReadRecords(inner);
    for (int i = 0; i < inner.GetCount() && i < 16; ++i) {
      CJSonItem element;
      if (element.RefArrayItem(inner, i)) ReadRecords(element);
    }
  }
  return 0;
}
