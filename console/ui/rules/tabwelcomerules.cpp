/*
 * Supplies the Welcome page's captions and its information text, and turns a double-click in the
 * search history into one action for the page to carry out.
 */
#include "console/ui/rules/tabwelcomerules.h"

const std::vector<DialogItemLabel>& CTabWelcomeRules::CaptionRows() {
  static const std::vector<DialogItemLabel> rows = {
      {IDC_TABWELCOME_TITLE, 245, 0},
      {IDC_TABWELCOME_HISTORY_LABEL, 248, 0},
      {IDC_TABWELCOME_SEARCH, 249, 0},
      {IDC_TABWELCOME_STOP_SEARCH, 250, 0},
  };
  return rows;
}

std::string CTabWelcomeRules::InformationText(WORD language, bool clientServer) {
  std::string text = GetLabelText(language, 0, 246);
  if (!clientServer) text += "\n" + GetLabelText(language, 0, 247);
  return text;
}

CTabWelcomeRules::DoubleClick CTabWelcomeRules::OnDoubleClick(bool isRoot, bool searchAvailable,
                                                              const std::string& itemMac) {
  // The root is decided first, so its `itemMac` is not looked at.
  if (isRoot) return searchAvailable ? DoubleClick::StartSearch : DoubleClick::Nothing;
  return itemMac.empty() ? DoubleClick::Nothing : DoubleClick::SelectTerminal;
}
