/*
 * Turns the radio button chosen for a new menu item into a ready-filled CMenuItem. ICA and RDP
 * connections are built as application items too, told apart by their texts, icon and command
 * line, and only the ICA one is given connection file lines.
 */
#include "console/ui/rules/choicemenuitemdlgrules.h"

#include "console/ui/rules/menumodel.h"

std::vector<std::pair<int, UINT>> CChoiceMenuItemRules::Choices() {
  // Application, ICA connection..., RDP connection..., New folder, Menu separator.
  return {{IDC_CHOICE_APPLICATION, 812},
          {IDC_CHOICE_ICA, 263},
          {IDC_CHOICE_RDP, 264},
          {IDC_CHOICE_FOLDER, 11},
          {IDC_CHOICE_SEPARATOR, 12}};
}

const std::vector<std::string>& CChoiceMenuItemRules::DefaultIcaFile() {
  // The lines are static because Build passes their address to the item; a local vector would be
  // gone once this returned.
  static const std::vector<std::string> lines = IcaTemplateLines("MY_APP");
  return lines;
}

std::unique_ptr<CMenuItem> CChoiceMenuItemRules::Build(int radio) {
  // Fixes the id at 0 and the trailing arguments at empty or 0, so each case states only what
  // differs.
  auto make = [](int kind, const char* id, const char* title, const char* icon, const char* exec,
                 const std::vector<std::string>* lines) {
    return std::make_unique<CMenuItem>(kind, 0, id, title, icon, exec, lines, "", "", "", 0, 0, 0, 0, 0, 0, 0);
  };
  switch (radio) {
    case IDC_CHOICE_APPLICATION:
      return make(kMenuItemApplication, "<AliasApp>", "<TitreApp>", "<ImmageApp>", "</command/line>", nullptr);
    case IDC_CHOICE_ICA:
      return make(kMenuItemApplication, "Connexion-ICA", "Connexion-ICA", "ica", "wfica /config/_template_default.ica",
                  &DefaultIcaFile());
    case IDC_CHOICE_RDP:
      return make(kMenuItemApplication, "Connexion-RDP", "Connexion-RDP", "rdp",
                  "rdesktop -f -N -a16 -u <UserName> <HostName>", nullptr);
    case IDC_CHOICE_FOLDER: return make(kMenuItemFolder, "NouveauDossier", "NouveauDossier", "", "", nullptr);
    case IDC_CHOICE_SEPARATOR: return make(kMenuItemSeparator, "Séparateur", "", "", "", nullptr);
    default: return nullptr;
  }
}
