// Fleet server tree documents for tests: terminals, templates and groups
// in the server's tree form, and the document around Home's groups.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace server_tree_test {

// Default heartbeat of a TerminalDoc. It is a fixed moment, so a test that judges a terminal by
// its age has to fix the current time as well.
inline const char kFreshBeat[] = "2024/05/04 09:58:00";

inline std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash goes in ahead of the character, which the end of the loop appends; a newline
    // is replaced whole and skips that append. Other control characters pass unchanged, so callers
    // keep tabs and the like out of the text.
    if (c == '"' || c == '\\') out.push_back('\\');
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(c);
  }
  return out + "\"";
}

inline std::string Join(const std::vector<std::string>& items) {
  std::string out;
  // The comma depends on the text so far, not on the index, so an empty first item leaves no comma
  // behind it. Items are finished JSON and are not quoted here.
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

struct TerminalDoc {
  TerminalDoc(int id, int groupId, std::string name, std::string heartbeat = kFreshBeat, std::string signs = "",
              std::string ip = "", std::string port = "22")
      : id(id),
        groupId(groupId),
        name(std::move(name)),
        heartbeat(std::move(heartbeat)),
        signs(std::move(signs)),
        ip(std::move(ip)),
        port(std::move(port)) {}
  int id;
  int groupId;
  std::string name;
  std::string heartbeat;
  std::string signs;
  std::string ip;
  std::string port;
  // Not a constructor argument: it stays empty unless a test assigns it before calling
  // TerminalJson.
  std::string message;
};

inline std::string TerminalJson(const TerminalDoc& t) {
  // Id 12 gives 10.0.0.12. Above 255 the result is no longer an address, so a test with larger ids
  // passes its own ip.
  const std::string ip = t.ip.empty() ? "10.0.0." + std::to_string(t.id) : t.ip;
  char mac[32];
  // The low 16 bits of the id fill the last two bytes: id 300 is 0x012c and ends in 01:2c. Ids
  // 65536 apart share an address.
  std::snprintf(mac, sizeof mac, "00:11:22:33:%02x:%02x", (t.id >> 8) & 0xFF, t.id & 0xFF);
  return "{\"terminalid\":" + std::to_string(t.id) + ",\"groupid\":" + std::to_string(t.groupId) +
         ",\"templateid\":3,\"aliasname\":" + Quoted(t.name) + ",\"networkname\":" + Quoted("net-" + t.name) +
         ",\"macaddress1\":" + Quoted(mac) + ",\"ipaddress1\":" + Quoted(ip) +
         ",\"ipnetmask1\":\"255.255.255.0\",\"commport\":" + Quoted(t.port) +
         ",\"type\":4,\"termfw\":\"fw-v2.1\",\"useauthentpwd\":false,\"sshrootpwd\":\"rootsecret" +
         std::to_string(t.id) +
         "\",\"configtosend\":\"\",\"lastconfigupdate\":\"\",\"lastconfigmessage\":" + Quoted(t.message) +
         ",\"rebootaftercs\":false,\"lastheartbeat\":" + Quoted(t.heartbeat) +
         ",\"creationdate\":\"2024/01/01 00:00:00\",\"lastupdate\":\"2024/04/01 00:00:00\",\"templatename\":\"\"," +
         "\"sshkeyssign\":" + Quoted(t.signs) + "}";
}

inline std::string TemplateJson(int id, int groupId, const std::string& name) {
  return "{\"templateid\":" + std::to_string(id) + ",\"groupid\":" + std::to_string(groupId) +
         ",\"name\":" + Quoted(name) + ",\"content\":\"ns kiosk {\\n}\\n\"}";
}

inline std::string GroupJson(int id, const std::string& name, const std::vector<std::string>& terminals,
                             const std::vector<std::string>& groups = {},
                             const std::vector<std::string>& templates = {}) {
  // Nesting shows only in Groups, as parentgroupid is the same number for every group. The count
  // covers the direct terminals, not those of nested groups.
  return "{\"groupid\":" + std::to_string(id) + ",\"parentgroupid\":999999,\"name\":" + Quoted(name) +
         ",\"terminalCount\":" + std::to_string(terminals.size()) + ",\"Groups\":[" + Join(groups) +
         "],\"Terminals\":[" + Join(terminals) + "],\"Templates\":[" + Join(templates) + "]}";
}

struct Document {
  std::string version = "3.3.0001";
  std::vector<std::string> groups;
  std::vector<std::string> keys;
  std::string extra;  // more members of "data", each followed by ','
  // Without Home its groups are gone too. With Home but withGroups false, groupCount still gives
  // their number while the list is left out.
  bool withHome = true;
  bool withGroups = true;
  int recurseTerminals = 0;

  std::string Text() const {
    std::string data = "\"ProductVersion\":" + Quoted(version) + "," + extra + "\"SSHKeys\":[" + Join(keys) + "]";
    if (withHome) {
      data += ",\"Home\":{\"groupCount\":" + std::to_string(groups.size()) +
              ",\"recurseTerminalCount\":" + std::to_string(recurseTerminals);
      if (withGroups) data += ",\"Groups\":[" + Join(groups) + "]";
      data += "}";
    }
    return "{\"data\":{" + data + "}}";
  }
};

}  // namespace server_tree_test
