// The Display page without its window: the screens (resolution, refresh
// rate and rotation of the primary and the secondary screen, colour depth,
// dual screen, the primary output and the second screen's position), the
// Intel acceleration method, the sleep times and the IceWM desktop (virtual
// desktops and their names, the task bar, the background colour and
// image). GUI-free, tested without a display; the page
// (console/ui/tabs/tabicewm.h) puts a CTabIceWMForm on its controls and
// reads it back, and hands its drop-down lists to CTabIceWMRules as
// CTabIceWMLists.
//
// Screen rows. Row 1 (1069, 1065, 1066) holds the primary screen, row 2
// (1079, 1161, 1067) the other one. Which output is primary is radio 1503
// (the terminal's first output) or 1504 (its second); the configuration
// keeps the first output's mode in "videomode"/"screenrotation" and the
// second's in "videomode2"/"screenrotation2". So with 1504 checked row 1
// binds to the second pair and row 2 to the first: switching the primary
// output hands the values the rows show to the other output.
//
// A store writes a key only when the value the controls give for it
// differs from what they gave after the load: a stored value that no
// control can show (a sleep time that is not a row, a video mode without
// a resolution, an unknown depth) stays as it is stored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/stringlist.h"
#include "console/model/dynamicdisplays.h"
#include "console/ui/rules/tabstoreresult.h"
#include "console/ui/rules/valuecombos.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;

// Dialog 140 and its controls.
enum TabIceWMId {
  IDD_TAB_ICEWM = 140,
  IDC_ICEWM_KEEP_BELOW = 1050,
  IDC_ICEWM_BAR_UP = 1059,
  IDC_ICEWM_REFRESH = 1065,
  IDC_ICEWM_ROTATION = 1066,
  IDC_ICEWM_ROTATION2 = 1067,
  IDC_ICEWM_RESOLUTION = 1069,
  IDC_ICEWM_AUTO_HIDE = 1073,
  IDC_ICEWM_DUPLICATE = 1074,
  IDC_ICEWM_COLOR_DEPTH = 1076,
  IDC_ICEWM_SHOW_BAR = 1077,
  IDC_ICEWM_VIRTUAL_DESKTOPS = 1078,
  IDC_ICEWM_RESOLUTION2 = 1079,
  IDC_ICEWM_DESKTOP_NAME1 = 1080,
  IDC_ICEWM_DESKTOP_NAME2 = 1140,
  IDC_ICEWM_DESKTOP_NAME3 = 1141,
  IDC_ICEWM_DESKTOP_NAME4 = 1142,
  IDC_ICEWM_DESKTOP_NAME5 = 1143,
  IDC_ICEWM_DESKTOP_NAME6 = 1144,
  IDC_ICEWM_IMAGE_VALUE = 1145,
  IDC_ICEWM_RESIZE_IMAGE = 1146,
  IDC_ICEWM_DESKTOPS1 = 1147,
  IDC_ICEWM_DESKTOPS2 = 1148,
  IDC_ICEWM_DESKTOPS3 = 1150,
  IDC_ICEWM_DESKTOPS4 = 1152,
  IDC_ICEWM_DESKTOPS5 = 1155,
  IDC_ICEWM_DESKTOPS6 = 1158,
  IDC_ICEWM_REFRESH2 = 1161,
  IDC_ICEWM_POSITION = 1164,
  IDC_ICEWM_SCREENS_GROUP = 1267,
  IDC_ICEWM_RESOLUTION_LABEL = 1268,
  IDC_ICEWM_REFRESH_LABEL = 1269,
  IDC_ICEWM_COLOR_DEPTH_LABEL = 1270,
  IDC_ICEWM_RESOLUTION2_LABEL = 1271,
  IDC_ICEWM_REFRESH2_LABEL = 1272,
  IDC_ICEWM_PRIMARY_LABEL = 1273,
  IDC_ICEWM_ROTATION_LABEL = 1274,
  IDC_ICEWM_ROTATION2_LABEL = 1275,
  IDC_ICEWM_SLEEP_GROUP = 1281,
  IDC_ICEWM_SCREEN_IDLE_LABEL = 1282,
  IDC_ICEWM_SYSTEM_IDLE_LABEL = 1283,
  IDC_ICEWM_DESKTOP_GROUP = 1284,
  IDC_ICEWM_DESKTOP_NAME1_LABEL = 1285,
  IDC_ICEWM_DESKTOP_NAME6_LABEL = 1290,
  IDC_ICEWM_MENU_BAR_GROUP = 1291,
  IDC_ICEWM_WALLPAPER_GROUP = 1293,
  IDC_ICEWM_IMAGE_LABEL = 1294,
  IDC_ICEWM_COLOR_LABEL = 1295,
  IDC_ICEWM_BACKGROUND_COLOR = 1386,
  IDC_ICEWM_BROWSE_IMAGE = 1477,
  IDC_ICEWM_REMOVE_IMAGE = 1478,
  IDC_ICEWM_DUAL_SCREEN = 1481,
  IDC_ICEWM_SCREEN_IDLE = 1482,
  IDC_ICEWM_SYSTEM_IDLE = 1483,
  IDC_ICEWM_CENTER_IMAGE = 1484,
  IDC_ICEWM_PRIMARY_FIRST = 1503,
  IDC_ICEWM_PRIMARY_SECOND = 1504,
  IDC_ICEWM_DESKTOP_LINE = 1562,
  IDC_ICEWM_IMAGE_SHOWN = 1642,
  IDC_ICEWM_INTEL_GROUP = 1703,
  IDC_ICEWM_INTEL_SNA = 1704,
  IDC_ICEWM_INTEL_BLT = 1705,
  IDC_ICEWM_INTEL_UXA = 1706,
  IDC_ICEWM_INTEL_OFF = 1707,
};

// The six desktop-name edits and their count radios ("1" to "6").
inline constexpr std::array<int, 6> kIceWMDesktopNameIds = {IDC_ICEWM_DESKTOP_NAME1, IDC_ICEWM_DESKTOP_NAME2,
                                                            IDC_ICEWM_DESKTOP_NAME3, IDC_ICEWM_DESKTOP_NAME4,
                                                            IDC_ICEWM_DESKTOP_NAME5, IDC_ICEWM_DESKTOP_NAME6};
inline constexpr std::array<int, 6> kIceWMDesktopCountIds = {IDC_ICEWM_DESKTOPS1, IDC_ICEWM_DESKTOPS2,
                                                             IDC_ICEWM_DESKTOPS3, IDC_ICEWM_DESKTOPS4,
                                                             IDC_ICEWM_DESKTOPS5, IDC_ICEWM_DESKTOPS6};
inline constexpr std::array<int, 4> kIceWMIntelIds = {IDC_ICEWM_INTEL_SNA, IDC_ICEWM_INTEL_BLT, IDC_ICEWM_INTEL_UXA,
                                                      IDC_ICEWM_INTEL_OFF};

// What the page knows of the terminal besides its configuration.
struct CTabIceWMFacts {
  bool isLinux = true;
  DWORD modelId = 0;
  bool intel = false;  // an Intel graphics card: the acceleration method is offered
  bool newer = false;  // the newer-system flag: "auto" is a resolution
  CStringArray displayNames;
  CDynamicDisplays displays;
  CStringArray resolutions;
  std::string localImage;  // the chosen background image, when one was chosen
};
CTabIceWMFacts GetTabIceWMFacts(const CConfigurationTerminal& terminal);

// The two outputs of a terminal: the configuration name ("primaryscreen")
// and the radio button's caption of each.
struct CScreenOutputs {
  std::string name[2];
  std::string caption[2];
  bool operator==(const CScreenOutputs&) const = default;
};
CScreenOutputs GetScreenOutputs(DWORD modelId, const CStringArray& displayNames);
// One output (0 first, 1 second); form 0 the configuration name, 1 the caption.
std::string GetScreenOutputName(DWORD modelId, const CStringArray& displayNames, int output, int form);

// A stored video mode: the text before the first "-" is the resolution, the
// text after it the rate.
struct CVideoMode {
  std::string resolution;
  std::string rate;
  bool operator==(const CVideoMode&) const = default;
};
CVideoMode ParseVideoMode(const std::string& unquoted);
// "auto" for the auto resolution, else "%s-%s" (either part may be empty).
std::string FormatVideoMode(const std::string& resolution, const std::string& rate);

// The page's drop-down lists, [0] row 1 and [1] row 2.
struct CTabIceWMLists {
  CComboBoxScreenResolutionRules* resolution[2] = {};
  CComboBoxRefreshRules* rate[2] = {};
  CComboBoxScreenRotationRules* rotation[2] = {};
  CComboBoxScreenPositionRules* position = nullptr;
  CComboBoxColorDepthMonitorRules* colorDepth = nullptr;
  CComboBoxIdleTimeRules* screenIdle = nullptr;
  CComboBoxIdleTimeRules* systemIdle = nullptr;
};

// What the page's controls show.
struct CTabIceWMForm {
  struct Screen {
    std::string resolution;  // "", "auto" or "<w>x<h>"
    std::string rate;        // "" when no row is selected
    std::string rotation = "0";
    bool operator==(const Screen&) const = default;
  };
  Screen screen[2];            // row 1, row 2
  bool secondPrimary = false;  // 1504 checked (else 1503)
  CScreenOutputs outputs;      // the radios' captions and names
  std::string position;        // 1164
  std::string colorDepth;      // 1076
  std::string intel = "sna";   // 1704-1707: "sna", "blt", "uxa", "off"
  int screenIdle = 5;          // 1482
  int systemIdle = 15;         // 1483
  bool colorSet = false;       // 1386 holds a colour
  unsigned red = 0, green = 0, blue = 0;
  std::string imageValue;        // 1145
  std::string imageShown;        // 1642
  bool showBar = false;          // 1077
  bool barUp = false;            // 1059
  bool keepBelow = false;        // 1050
  bool autoHide = false;         // 1073
  bool virtualDesktops = false;  // 1078
  bool resizeImage = false;      // 1146
  bool centerImage = false;      // 1484
  bool dualScreen = false;       // 1481
  bool duplicate = false;        // 1074
  std::array<std::string, 6> desktopNames;
  int desktopCount = 1;  // the checked count radio, 0 when none is

  bool operator==(const CTabIceWMForm&) const = default;
};

// The nine check boxes: control, form member, variable, namespace of a
// Linux terminal (a Windows terminal keeps them all in "basic") and
// whether a store writes them for each kind.
struct IceWMCheckRow {
  int id;
  bool CTabIceWMForm::*member;
  const char* variable;
  const char* linuxNamespace;
  bool storedLinux;
  bool storedWindows;
};
// The Display page's rules over the page's drop-down lists: what a load
// read of the terminal besides its configuration (its displays, the newer
// system flag, an Intel card) stays with them until the next load, for the
// store and for a picked resolution.
class CTabIceWMRules {
 public:
  CTabIceWMRules() = default;
  explicit CTabIceWMRules(const CTabIceWMLists& lists) : m_lists(lists) {}

  void SetLists(const CTabIceWMLists& lists) { m_lists = lists; }
  const CTabIceWMLists& Lists() const { return m_lists; }

  // The reset of the page: nothing selected in the resolution and rate
  // lists, rotation "0", "RightOf", depth "8", the sleep lists filled with 5
  // and 15 selected, the outputs of a plain VGA/DVI terminal with 1503
  // checked, every check box unchecked, no desktop name and one desktop, no
  // colour and no image.
  void Reset(CTabIceWMForm& form) const;
  // Shows the terminal's configuration: fills the lists (resolutions and
  // rates from the reported displays, else the reported resolution list,
  // else the built-in ones) and selects the stored values; the form is the
  // whole page with the lists' selections read back. LoadLog() then says
  // which rows the terminal's reports filled.
  void Load(CTabIceWMForm& form, const CConfigurationTerminal& terminal);
  // Writes the values whose controls give another value than after the
  // load (`loaded`), in the page's order; the primary output is removed
  // when dual screen is off.
  CTabStoreResult Store(CConfigurationTerminal& terminal, const CTabIceWMForm& loaded,
                        const CTabIceWMForm& current) const;

  // What the last load read of the terminal, and its lines for the log.
  const CTabIceWMFacts& Facts() const { return m_facts; }
  const std::vector<CTabLogLine>& LoadLog() const { return m_loadLog; }

  // Reads the lists' selections into the form's screens, position, depth
  // and sleep times.
  void ReadLists(CTabIceWMForm& form) const;
  // Row 1 picked another resolution: its rate list takes that resolution's
  // rates on the first reported display (row 2: the second); nothing when
  // the terminal reported too few displays.
  void OnResolutionChanged(int row) const;

  // The enabling of EnableControls: {control, enabled}. Every rule is
  // ANDed with the page's editable flag.
  static std::vector<std::pair<int, bool>> Enabling(const CTabIceWMForm& form, bool editable, bool administrator);
  // Caption rows {control, label, colon}.
  static const std::vector<DialogItemLabel>& CaptionRows();
  // The controls shown for Linux terminals only.
  static const std::vector<int>& LinuxOnlyControls();
  static const std::vector<IceWMCheckRow>& CheckRows();

 private:
  CTabIceWMLists m_lists;
  CTabIceWMFacts m_facts;
  std::vector<CTabLogLine> m_loadLog;
};

// A background image chosen by the user: where its copy goes and what the
// configuration then names.
struct CBackgroundImagePlan {
  bool ok = false;
  std::string message;    // the text shown when refused
  std::string localCopy;  // the copy in the terminal's configuration folder
  std::string value;      // 1145's new text
};
// The chosen file must be a bare name with an extension of 1 to 5 letters
// or digits (it becomes part of the terminal's file name); a user without
// the administrator right may not exceed the model's size limit (`size` is
// the file's size in bytes, negative when it cannot be read).
CBackgroundImagePlan PlanBackgroundImage(const CConfigurationTerminal& terminal, bool isLinux,
                                         const std::string& chosenPath, bool administrator, std::int64_t size);
