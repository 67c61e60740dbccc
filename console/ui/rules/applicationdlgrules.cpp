/*
 * Answers the application dialog's questions from the values and the menu model passed in. The
 * older model works with an alias and needs an icon; the newer one hides the alias and shows the
 * comment, file, power-off and reboot controls instead. OK passes two stages: OkEnabled looks only
 * for empty texts, then CheckOk tests the alias and returns the message to show. A zoom level
 * travels as text and is mapped to a list row and back.
 */
#include "console/ui/rules/applicationdlgrules.h"

#include <cctype>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/ui/rules/editfilters.h"

std::vector<DialogItemLabel> CApplicationRules::CaptionRows() {
  return {{1, 238, 0},
          {2, 239, 0},
          {IDC_APP_ALIAS_LABEL, 914, 0},
          {IDC_APP_TITLE_LABEL, 915, 0},
          {IDC_APP_ICON_LABEL, 916, 0},
          {IDC_APP_PROGRAM_LABEL, 917, 0},
          {IDC_APP_KIOSK, 918, 0},
          {IDC_APP_FALLBACK, 919, 0},
          {IDC_APP_OPTIONS_GROUP, 797, 0},
          {IDC_APP_STARTUP, 798, 0},
          {IDC_APP_ALWAYS_UP, 813, 0},
          {IDC_APP_COMMENT_LABEL, 333, 0},
          {IDC_APP_FILE_LABEL, 811, 0},
          {IDC_APP_POWER_OFF, 815, 0},
          {IDC_APP_REBOOT, 816, 0},
          {IDC_APP_ADMIN_LOGIN_LABEL, 820, 0},
          {IDC_APP_ZOOM_LABEL, 821, 0}};
}

std::vector<int> CApplicationRules::HiddenControls(const CApplicationValues& values, bool newMenu) {
  std::vector<int> hidden;
  if (!newMenu) {
    hidden.insert(hidden.end(), {IDC_APP_COMMENT_LABEL, IDC_APP_COMMENT, IDC_APP_FILE_LABEL, IDC_APP_FILE,
                                 IDC_APP_POWER_OFF, IDC_APP_REBOOT});
  } else {
    hidden.insert(hidden.end(), {IDC_APP_ALIAS_LABEL, IDC_APP_ALIAS});
  }
  // Without kiosk mode both boxes go; with it, the fallback box remains only in the newer model.
  if (!values.m_bKioskAvailable) {
    hidden.insert(hidden.end(), {IDC_APP_KIOSK, IDC_APP_FALLBACK});
  } else if (!newMenu) {
    hidden.push_back(IDC_APP_FALLBACK);
  }
  if (!values.m_bShowAdminLogin) hidden.insert(hidden.end(), {IDC_APP_ADMIN_LOGIN_LABEL, IDC_APP_ADMIN_LOGIN});
  if (!values.m_bShowZoom) hidden.insert(hidden.end(), {IDC_APP_ZOOM_LABEL, IDC_APP_ZOOM});
  return hidden;
}

bool CApplicationRules::FileEditable(const CApplicationValues& values) {
  return !values.m_bFileReadOnly && !values.m_bKioskAvailable;
}

const std::vector<unsigned>& CApplicationRules::ZoomLevels() {
  static const std::vector<unsigned> levels = {25,  33,  50,  67,  75,  90,  100, 110,
                                               125, 150, 175, 200, 250, 300, 400, 500};
  return levels;
}

std::string CApplicationRules::ZoomText(unsigned level) { return StrFormat("%u%%", level); }

// Only the exact value of a listed level finds its row: "75" and "075" give row 4, while "80",
// "75%" and an empty text give row 6, the 100% one.
int CApplicationRules::ZoomRowFor(const std::string& zoomLevel) {
  const auto& levels = ZoomLevels();
  // Nine digits at most keep the value within 999999999, which fits an unsigned, so stoul never
  // meets a number out of range.
  bool digits = !zoomLevel.empty() && zoomLevel.size() <= 9;
  for (char c : zoomLevel) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) {
    unsigned value = static_cast<unsigned>(std::stoul(zoomLevel));
    for (size_t i = 0; i < levels.size(); ++i) {
      if (levels[i] == value) return static_cast<int>(i);
    }
  }
  for (size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] == 100) return static_cast<int>(i);
  }
  return -1;
}

std::string CApplicationRules::ZoomValueFor(int row) {
  const auto& levels = ZoomLevels();
  if (row < 0 || row >= static_cast<int>(levels.size())) return "100";
  return StrFormat("%u", levels[row]);
}

bool CApplicationRules::OkEnabled(const CApplicationValues& values, bool newMenu) {
  if (values.m_strTitle.empty() || values.m_strProgram.empty()) return false;
  if (!newMenu && (values.m_strAlias.empty() || values.m_strIcon.empty())) return false;
  return true;
}

std::optional<CDialogMessage> CApplicationRules::CheckOk(const CApplicationValues& values, bool newMenu,
                                                         const IAppUniqueIdList* list, int index, WORD language) {
  // The character check runs in both models and comes first, so an alias that fails it is not
  // looked up in the list.
  if (!IsPlainNameText(values.m_strAlias))
    return CDialogMessage{GetLabelText(language, 0, 212), GetLabelText(language, 0, 120), CDialogMessage::Error};
  // A null list skips the uniqueness check. The edited row's own index is passed as the exception,
  // so an unchanged alias does not collide with itself.
  if (!newMenu && list != nullptr && list->IsAppUniqueIDUsed(values.m_strAlias, index))
    return CDialogMessage{GetLabelText(language, 0, 213), GetLabelText(language, 0, 123), CDialogMessage::Warning};
  return std::nullopt;
}
