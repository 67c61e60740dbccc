// The remote applications of a terminal's menus without their editors: the
// VMware View, RDP (rdesktop, xfreerdp, Remmina) and ICA command lines read
// into fields and built back from them, the Remmina profile and the ICA
// connection file read from and written to the terminal's local mirror.
//
// Command lines are split by SplitAppCommandLine: a quote character
// toggles quoting and is not kept, a blank outside quotes ends a word. The
// builders put a value holding a blank between quotes; a value holding the
// quote character or a control character cannot be written so that it reads
// back as one word, so the editors refuse it (CheckCommandLineValue).
//
// GUI-free; the editors are console/ui/thinapp*dlg.h.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commonlib/labeltext.h"
#include "commonlib/stringlist.h"
#include "console/ui/rules/dialogmessage.h"
#include "platform/wintypes.h"

class CConfigurationTerminal;

// The words of a command line; empty words are left out.
CStringArray SplitAppCommandLine(const std::string& text, char quote);
// The text between `quote`s when it holds a blank.
std::string QuoteIfBlank(const std::string& text, char quote);
// Empty when the value can stand in a command line; else the error text
// naming the field ("invalid character in %s").
std::string CheckCommandLineValue(const std::string& field, const std::string& value, char quote);

// One INI file in memory: its sections and their keys, in file order.
struct CIniText {
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  std::vector<Section> sections;
  static CIniText Parse(const std::string& text);
};

// ---- VMware View ----

struct CThinAppVMWareViewValues {
  std::string m_strTitle;
  std::string m_strCommandLine;
  int m_bAutostart = 0;
  int m_bAlwaysUp = 0;
  std::string m_strResolutionValue;  // "-f", "-workarea", "-g1024x768", CUSTOM_RESOLUTION
  std::string m_strColourValue;      // "16"
  std::string m_strUserName;
  std::string m_strPassword;  // clear
  std::string m_strServerURL;
  std::string m_strDomain;
  int m_nWidth = 1024;
  int m_nHeight = 768;
  CStringArray m_astrExtraOptions;
  CStringArray m_astrExtraDisplayOptions;
  std::string m_strDesktopName;
};

class CThinAppVMWareViewRules {
 public:
  // False with the error text when the command line is refused. A
  // password that cannot be deciphered is no refusal: the warning goes to
  // *passwordWarning ("Unable to decrypt password.") and the password stays.
  static bool ParseCommandLine(CThinAppVMWareViewValues& v, std::string& error, std::string* passwordWarning = nullptr);
  static bool ParseRdesktopOptions(CThinAppVMWareViewValues& v, const std::string& text, std::string& error);
  // The command line from the fields; false with the error text when a
  // field holds what a command line cannot carry.
  static bool BuildCommandLine(CThinAppVMWareViewValues& v, std::string& error);
  static bool OkEnabled(const std::string& title, const std::string& serverURL) {
    return !title.empty() && !serverURL.empty();
  }
};

// ---- RDP: rdesktop, xfreerdp, Remmina ----

struct CThinAppRDPValues {
  std::string m_strCommandLine;
  std::string m_strConnectionFile;       // the item's desktop file name
  std::string m_strClient;               // rdesktop, xfreerdp, remmina
  std::string m_strProfileTerminalPath;  // Remmina profile on the terminal, as read
  CStringArray m_astrKeptOptions;
  std::string m_strLinkName, m_strGroup, m_strHost, m_strUser, m_strDomain, m_strApplication, m_strWorkDir;
  int m_bConsole = 0, m_bLegacy = 0;
  std::string m_strDisplayScreen;
  std::string m_strResolution;  // "-f", "-workarea", "-g1024x768", "-g" or CUSTOM_RESOLUTION
  int m_nWidth = 1024, m_nHeight = 768;
  std::string m_strColourDepth;
  int m_bSound = 0, m_bUSB = 0;
  int m_bAutostart = 0, m_bAlwaysUp = 0, m_bPowerOff = 0, m_bReboot = 0;
  int m_bKeyboardGrab = 0, m_bDisableClipboard = 0, m_bIgnoreCertificates = 0, m_bClearTypeFonts = 0;
  int m_bSmartcard = 0, m_bNoConnectionBar = 0;
  int m_bSecNla = 0;  // "-sec-nla" was on the xfreerdp line
  int m_nH264 = 0;
  std::string m_strVNCRepeater;
  int m_bNewMenu = 0;
};

// What a build gives: the command line and, for Remmina, the profile.
struct CThinAppRDPBuild {
  std::string commandLine;
  std::string profileTerminalPath;  // "/config/<base>.remmina", Remmina only
  std::string profileText;
};

class CThinAppRDPRules {
 public:
  // The Remmina profile is read from the terminal's mirror (no terminal:
  // no profile). False with the error text when refused.
  static bool ParseCommandLine(CThinAppRDPValues& v, const CConfigurationTerminal* terminal, std::string& error);
  // Reads a Remmina profile's text into the fields.
  static void ReadRemminaProfile(CThinAppRDPValues& v, const std::string& text);
  // The command line (and profile) from the fields; `newConfFileName`
  // gives the base of a profile when the item has no file yet.
  static bool BuildCommandLine(const CThinAppRDPValues& v, CThinAppRDPBuild& out, std::string& error,
                               const std::string& newConfFileName = "confile1");
  // Writes the built profile whole into the mirror (0600), then removes
  // the profile that was read when its name differs. False with the error
  // text; nothing is removed then.
  static bool WriteProfile(CConfigurationTerminal& terminal, const CThinAppRDPValues& v, const CThinAppRDPBuild& build,
                           std::string& error);
  static bool OkEnabled(const std::string& linkName, const std::string& host) {
    return !linkName.empty() && !host.empty();
  }
};

// ---- ICA ----

struct CThinAppICAValues {
  int m_bNewMenu = 0;
  std::string m_strTitle;
  std::string m_strCommandLine;
  std::string m_strFileName;  // the item's desktop file
  int m_nWidth = 1024, m_nHeight = 768;
  int m_nScreenPercent = 90;
  std::string m_strDomain, m_strApplication, m_strWorkDir;
  std::string m_strHttpBrowser1, m_strHttpBrowser2, m_strHttpBrowser3;
  std::string m_strResolutionValue;  // FULL_SCREEN, SCREEN_PERCENT, CUSTOM_RESOLUTION, 1024x768
  std::string m_strColourValue;      // 1, 2, 4, 8, 16
  std::string m_strUserName, m_strHost;
  std::string m_strEncryptionLevel, m_strDriver16, m_strDriver32;
  std::string m_strMirrorPath;  // the file that was read
  // The terminal path of the connection file that was read, when the
  // mirror held it, and the title the editor opened with: an edit keeps
  // that file (and the command line naming it) unless the user renamed a
  // connection whose file is named after its title.
  std::string m_strReadPath, m_strReadTitle;
  CStringArray m_astrExtraLines;
  int m_bAutostart = 0, m_bAlwaysUp = 0, m_bSeamless = 0, m_bSerial = 0, m_bPowerOff = 0, m_bReboot = 0;
  std::string m_strPassword;
  int m_nType = 1;  // 0 published, 1 application on a server, 2 direct connection
};

class CThinAppICARules {
 public:
  // Reads the connection file named on the command line from the mirror.
  static bool ReadIcaFile(CThinAppICAValues& v, const CConfigurationTerminal& terminal, std::string& error);
  static void ReadIcaText(CThinAppICAValues& v, const std::string& text);
  // The type from the application name (and the host).
  static void SetTypeFromApplication(CThinAppICAValues& v);
  static bool OkEnabled(const CThinAppICAValues& v);
  // The terminal path of the connection file: the file that was read, or
  // for a new connection (or a renamed one whose file followed its title)
  // "/config/<base>.ica" of the item's desktop file or else the title.
  static bool TargetPath(const CThinAppICAValues& v, std::string& terminalPath, std::string& error);
  // The connection file's lines (the screen percent is raised to 20).
  static std::vector<std::string> BuildIcaLines(CThinAppICAValues& v);
  // Writes the new file whole into the mirror (0600) and sets the command
  // line (unchanged when the file kept its path). When the file that was
  // read had another name, its mirror is removed and the terminal's copy
  // noted for removal at the next send.
  static bool WriteIcaFile(CThinAppICAValues& v, CConfigurationTerminal& terminal, std::string& error);
};

// "~" for every "/".
std::string ToMirrorFileName(const std::string& terminalPath);

// ---- What the three editors share ----

class IAppUniqueIdList;

// The captions of each editor (control id, label, " :").
std::vector<DialogItemLabel> VMwareViewCaptionRows();
std::vector<DialogItemLabel> IcaCaptionRows();
std::vector<DialogItemLabel> RdpCaptionRows();
// OK's checks of the link name: a plain name (label 212, caption 120), not
// the identifier of another row of the list (label 213, caption 123).
std::optional<CDialogMessage> CheckThinAppTitle(const std::string& title, const IAppUniqueIdList* list, int row,
                                                WORD language);
// A custom width or height: a whole number from 20 to 3000.
std::optional<CDialogMessage> CheckThinAppSize(const std::string& width, const std::string& height, int& w, int& h);
// An error text of a build or a write, as the editor shows it.
CDialogMessage ThinAppError(const std::string& text, WORD language);
