/*
 * Decides what the agent deployment dialog shows, accepts and browses from; the preset and the
 * address field go through the same IPv4 parser.
 */
#include "console/ui/rules/agentparametersrules.h"

#include "commonlib/base/paths.h"
#include "console/ui/rules/ipv4text.h"

std::string CAgentParametersRules::AddressToShow(const std::string& preset) {
  auto address = ParseIPv4Text(preset);
  return address ? IPv4TextFromHostOrder(*address) : std::string();
}

bool CAgentParametersRules::CanConfirm(const std::string& addressField, const std::string& user,
                                       const std::string& installFolder) {
  return ParseIPv4Text(addressField).has_value() && !user.empty() && !installFolder.empty();
}

std::string CAgentParametersRules::BrowseStartFolder(const std::string& agentFile, const std::string& programFolder) {
  std::string folder = GetPathPart(agentFile, PATHPART_FOLDER);
  if (folder.empty()) folder = MakePath(programFolder, "WinPackages");
  // The limit applies to either source of the folder: a path of 300 characters keeps its first
  // 260.
  if (folder.size() > 260) folder.resize(260);
  return folder;
}
