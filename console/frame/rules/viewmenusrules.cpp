/*
 * Fills the caller's menu rules from a terminal and logs any error the tree then holds as a single
 * warning.
 */
#include "console/frame/rules/viewmenusrules.h"

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "logging/logfactory.h"

bool LoadViewMenus(CTabMenusRules& rules, CConfigurationTerminal& terminal, WORD language, CLogger* log) {
  CTabMenusForm form;
  rules.Load(form, terminal, language, false);
  const CMenuTree& tree = rules.Tree();
  if (!tree.ErrorTitle().empty() && log != nullptr && log->IsEnabledFor(LOG_LEVEL_WARN)) {
    // The details are lines of their own; the log keeps one line.
    std::string details = tree.ErrorDetails();
    // Both separators are two characters, so at + 2 resumes just past the replacement; "a\r\nb"
    // becomes "a; b", and a final line end leaves "; ".
    for (size_t at = details.find("\r\n"); at != std::string::npos; at = details.find("\r\n", at + 2))
      details.replace(at, 2, "; ");
    log->WarnFormat("ViewMenus: '%s': %s: %s", terminal.GetName().c_str(), tree.ErrorTitle().c_str(), details.c_str());
  }
  return rules.NewMenu();
}
