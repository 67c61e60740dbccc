// The choice of a new menu item's kind and the item each choice builds.
// GUI-free.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/ui/rules/menuitem.h"
#include "platform/wintypes.h"

enum ChoiceMenuItemDlgId {
  IDC_CHOICE_KIND_GROUP = 1183,
  IDC_CHOICE_APPLICATION = 1184,
  IDC_CHOICE_FOLDER = 1186,
  IDC_CHOICE_SEPARATOR = 1190,
  IDC_CHOICE_ICA = 1193,
  IDC_CHOICE_RDP = 1197,
};

class CChoiceMenuItemRules {
 public:
  // The radio buttons in the dialog's order, with the label of each text.
  static std::vector<std::pair<int, UINT>> Choices();
  // The new item of a radio button (id 0); null for an unknown button.
  static std::unique_ptr<CMenuItem> Build(int radio);
  // The connection file a new ICA connection carries.
  static const std::vector<std::string>& DefaultIcaFile();
};
