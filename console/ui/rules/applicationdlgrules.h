// The application dialog's rules: one application of a terminal's menus
// (alias, title, icon, program, options). Which controls each model and
// application shows, when OK is enabled, what OK refuses, the zoom levels.
// GUI-free.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/dialogmessage.h"
#include "platform/wintypes.h"

enum ApplicationDlgId {
  IDC_APP_STARTUP = 1060,
  IDC_APP_ALWAYS_UP = 1066,
  IDC_APP_ALIAS = 1173,
  IDC_APP_TITLE = 1176,
  IDC_APP_COMMENT = 1177,
  IDC_APP_ICON = 1179,
  IDC_APP_FILE = 1180,
  IDC_APP_PROGRAM = 1183,
  IDC_APP_OPTIONS_GROUP = 1353,
  IDC_APP_ALIAS_LABEL = 1355,
  IDC_APP_TITLE_LABEL = 1356,
  IDC_APP_ICON_LABEL = 1357,
  IDC_APP_PROGRAM_LABEL = 1358,
  IDC_APP_COMMENT_LABEL = 1359,
  IDC_APP_FILE_LABEL = 1360,
  IDC_APP_KIOSK = 1491,
  IDC_APP_FALLBACK = 1492,
  IDC_APP_POWER_OFF = 1583,
  IDC_APP_REBOOT = 1584,
  IDC_APP_ADMIN_LOGIN_LABEL = 1641,
  IDC_APP_ADMIN_LOGIN = 1642,
  IDC_APP_ZOOM_LABEL = 1712,
  IDC_APP_ZOOM = 1713,
};

// The list the edited application belongs to (the menus tab's application
// list), for the alias's uniqueness.
class IAppUniqueIdList {
 public:
  virtual ~IAppUniqueIdList() = default;
  // TRUE when a row other than `exceptRow` holds exactly this identifier.
  virtual BOOL IsAppUniqueIDUsed(const std::string& appUniqueId, int exceptRow) const = 0;
};

// The dialog's members. Texts start empty and flags 0; the caller sets the
// two "show" flags.
struct CApplicationValues {
  std::string m_strAlias;  // AppUniqueID
  std::string m_strTitle;
  std::string m_strIcon;
  std::string m_strProgram;
  int m_bStartup = 0;
  int m_bAlwaysUp = 0;
  int m_bKiosk = 0;
  int m_bKioskAvailable = 0;
  int m_bFileReadOnly = 0;
  int m_bShowAdminLogin = 0;
  int m_bShowZoom = 0;
  std::string m_strZoomLevel;
  std::string m_strComment;
  std::string m_strFile;
  int m_bPowerOff = 0;
  int m_bReboot = 0;
  int m_bFallback = 0;
  std::string m_strAdminLogin;
};

// What the menus tab puts into the administrator login field while the
// login is kept: a field that still holds it at OK means "unchanged". It is
// emptied when the field takes the focus.
inline constexpr const char kAdminLoginNotChanged[] = "[Not changed]";

class CApplicationRules {
 public:
  static std::vector<DialogItemLabel> CaptionRows();
  // The controls hidden for a model and an application.
  static std::vector<int> HiddenControls(const CApplicationValues& values, bool newMenu);
  // Whether the application file may be edited.
  static bool FileEditable(const CApplicationValues& values);

  // The zoom levels in percent, in the list's order.
  static const std::vector<unsigned>& ZoomLevels();
  // A row's text ("%u%%").
  static std::string ZoomText(unsigned level);
  // The row to select for a zoom level text: the row of its decimal value,
  // else the 100% row.
  static int ZoomRowFor(const std::string& zoomLevel);
  // The zoom level text after OK for a selected row (-1: none): "%u" of its
  // number, "100" when none is selected.
  static std::string ZoomValueFor(int row);

  // OK is enabled when title and program are set and, in the older menu
  // model, alias and icon as well.
  static bool OkEnabled(const CApplicationValues& values, bool newMenu);
  // OK's checks, in order: the alias's characters (label 212, caption 120,
  // error icon), then in the older model the alias's uniqueness in the list
  // without the edited row (label 213, caption 123, warning icon). nullopt
  // when OK may close.
  static std::optional<CDialogMessage> CheckOk(const CApplicationValues& values, bool newMenu,
                                               const IAppUniqueIdList* list, int index, WORD language);
};
