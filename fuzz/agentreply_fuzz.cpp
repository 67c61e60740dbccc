// Replies of the Windows agent as the console reads them: the end of the
// header block, the Content-Length, the JSON object of the body and its
// members, and a download's content (Base64, then a zlib stream of an
// announced size). The first byte picks the announced size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "commonlib/base/base64.h"
#include "console/operations/agentclient.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const size_t announced = static_cast<size_t>(data[0]) * 97;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const size_t headerEnd = FindAgentReplyHeaderEnd(text);
  if (headerEnd != std::string_view::npos) {
    if (headerEnd > text.size()) std::abort();
    const long long length = AgentReplyContentLength(text.substr(0, headerEnd));
    if (length < -2) std::abort();
  }

  Json::Value reply;
  std::string error;
  if (ParseAgentReply(text, reply, error)) {
    if (!reply.isObject()) std::abort();
    for (const char* name : {"status", "statusmsg", "filecontent", "md5", "disks", "date", "uptime", "filesize"}) {
      (void)AgentReplyText(reply, name);
      (void)AgentReplyNumber(reply, name);
      (void)AgentReplyInteger(reply, name);
      (void)AgentReplyUnsigned(reply, name);
    }
    (void)FormatAgentUptime(AgentReplyUnsigned(reply, "uptime"), "d ");
    const std::vector<BYTE> decoded = Base64DecodeToBytes(AgentReplyText(reply, "filecontent"));
    std::vector<unsigned char> plain;
    if (UncompressAgentBuffer(error, decoded.data(), decoded.size(), plain, announced) && plain.size() > announced)
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }

  std::vector<unsigned char> plain;
  if (UncompressAgentBuffer(error, text.data(), text.size(), plain, announced) && plain.size() > announced)
    std::abort();
  const std::string name = AgentBareFileName(text);
  if (name.find_first_of("/\\:") != std::string::npos || name == ".." || name == ".") std::abort();
  std::string body;
  if (AppendAgentField(body, "command", text, error) && body.find_first_of("\r\n&", 8) != std::string::npos)
    std::abort();
  return 0;
}
