/*
 * Turns host and port pairs into "name!host:port" strings and lays such strings out as one text, a
 * line for each.
 */
#include "console/ui/rules/infoproxydlgrules.h"

std::string CInfoProxyRules::ListText(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) {
    size_t bang = entry.find('!');
    // Without a "!" the position is npos, so substr takes the whole entry and the line ends in " :
    // ".
    text += entry.substr(0, bang);
    text += " : ";
    if (bang != std::string::npos) text += entry.substr(bang + 1);
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> CInfoProxyRules::Entries(const std::string& sshHost, const std::string& sshPort,
                                                  const std::string& vncHost, const std::string& vncPort,
                                                  const std::string& gatewayHost, const std::string& gatewayPort) {
  std::vector<std::string> entries;
  // A port whose host is empty is dropped with it.
  if (!sshHost.empty()) entries.push_back("Proxy SSH!" + sshHost + ":" + sshPort);
  if (!vncHost.empty()) entries.push_back("Proxy VNC!" + vncHost + ":" + vncPort);
  if (!gatewayHost.empty()) entries.push_back("Harbix Gateway!" + gatewayHost + ":" + gatewayPort);
  return entries;
}
