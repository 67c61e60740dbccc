/*
 * Turns the command line of a menu entry for VMware View, an RDP client or the Citrix client into
 * editor values, and those values back into a command line. For vmware-view, rdesktop and xfreerdp
 * the settings are in the line itself; a remmina or wfica line names a file, which is read and
 * written through the terminal's local mirror. Parsers put options the editors do not show into
 * lists that the builders write back. Text fields are checked before writing, since a stray quote
 * or line break would change how the result is read.
 */
#include "console/ui/rules/thinapprules.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/jsonfile.h"
#include "commonlib/textforms.h"
#include "console/model/configobjects.h"
#include "console/model/shellquote.h"
#include "console/ui/rules/applicationdlgrules.h"
#include "crypto/storedvalue.h"

namespace {

// Marks a resolution given by the width and height fields; the builders then read those two
// numbers instead of this text.
constexpr const char* kCustomResolution = "CUSTOM_RESOLUTION";

// Searching backwards from position 0 can match only at the start, so a long text is not scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && cstr::EqualsNoCase(text.substr(0, n), prefix);
}

// "WxH" into width and height when it gives exactly two parts.
void ReadSize(const std::string& text, int& width, int& height) {
  // "1024x768" gives 1024 and 768. "80%" and "1x2x3" leave both numbers as they were, so the
  // caller's earlier size stays. A part that is no number becomes 0 through atoi.
  const size_t x = text.find('x');
  if (x == std::string::npos || text.find('x', x + 1) != std::string::npos) return;
  width = std::atoi(text.substr(0, x).c_str());
  height = std::atoi(text.substr(x + 1).c_str());
}

// Removes a mirror file that was replaced; unlink never follows a link.
void RemoveReplacedFile(const std::string& oldPath, const std::string& newPath) {
  // Equal paths mean the file was rewritten in place, and removing it would delete the new text.
  // The result of unlink is ignored: an old file that is already gone is no failure.
  if (!oldPath.empty() && oldPath != newPath) ::unlink(oldPath.c_str());
}

std::string SystemError(int error) { return std::strerror(error); }

// Writes the text whole, private to the user (it may hold a password).
bool WriteMirror(CConfigurationTerminal& terminal, const std::string& terminalPath, const std::string& text,
                 std::string& localPath, std::string& error) {
  // `localPath` is set before the write, so after a failure it may name a file that was not
  // written; callers use it only on success.
  localPath = terminal.GetMirrorFilePath(terminalPath);
  if (localPath.empty()) {
    error = StrFormat("invalid terminal path '%s'", terminalPath.c_str());
    return false;
  }
  // The folders are made before the file is opened. A failure here is not tested and would show up
  // as a failed write below.
  terminal.CreateTerminalDirs();
  if (!WritePrivateTextFile(localPath.c_str(), text)) {
    error = StrFormat("Unable to create file '%s' (%s)", localPath.c_str(), SystemError(errno).c_str());
    return false;
  }
  return true;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its line end too, so the file does not stop in the middle of a line.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

// Splits at blanks outside quotes and drops the quote characters themselves. A quote may open
// inside a word: --rdesktopOptions="-f -a16" is one word holding "-f -a16" after the "=". A quote
// left open runs to the end of the text. Tabs do not split.
CStringArray SplitAppCommandLine(const std::string& text, char quote) {
  CStringArray words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : text) {
    if (c == quote) {
      quoted = !quoted;
      inWord = true;  // "" is an empty word
    } else if (c == ' ' && !quoted) {
      // Only words with content are stored, here and at the end. The parsers rely on this when
      // they read the first character of a token without testing its length.
      if (inWord && !word.empty()) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The quote character is not escaped inside the text, so a typed value must pass
// CheckCommandLineValue with the same quote first. Words that came out of SplitAppCommandLine with
// that quote no longer hold one. An empty text stays empty and makes no word.
std::string QuoteIfBlank(const std::string& text, char quote) {
  if (text.find(' ') == std::string::npos) return text;
  return std::string(1, quote) + text + quote;
}

std::string CheckCommandLineValue(const std::string& field, const std::string& value, char quote) {
  // The bytes are read as unsigned so that UTF-8 letters, whose bytes are 0x80 and above, are not
  // taken for control characters. An empty result means the value is fine; the message names the
  // field, not its content.
  for (unsigned char c : value)
    if (c == static_cast<unsigned char>(quote) || c < 0x20 || c == 0x7f)
      return StrFormat("invalid character in %s", field.c_str());
  return {};
}

// Keeps sections and keys in file order, with duplicates as separate entries, so the reader
// decides which one counts. Names keep their case, and blanks around "=" stay part of the key or
// value.
CIniText CIniText::Parse(const std::string& text) {
  CIniText ini;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A file with Windows line ends would otherwise leave a carriage return at the end of each
    // value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    if (line[first] == '[') {
      const size_t close = line.find(']', first);
      // A header without "]" takes the rest of the line as its name; text after the "]" is
      // ignored.
      ini.sections.push_back(
          {line.substr(first + 1, close == std::string::npos ? std::string::npos : close - first - 1), {}});
      continue;
    }
    const size_t eq = line.find('=');
    // The first "=" divides the line, so "a=b=c" gives key "a" and value "b=c". Lines without one,
    // and keys before the first section, are dropped.
    if (eq == std::string::npos || ini.sections.empty()) continue;
    ini.sections.back().keys.emplace_back(line.substr(first, eq - first), line.substr(eq + 1));
  }
  return ini;
}

// Flattens a terminal path into one file name: "/config/a.ica" becomes "~config~a.ica".
std::string ToMirrorFileName(const std::string& terminalPath) {
  std::string out = terminalPath;
  for (char& c : out)
    if (c == '/') c = '~';
  return out;
}

// ---- VMware View ----

bool CThinAppVMWareViewRules::ParseCommandLine(CThinAppVMWareViewValues& v, std::string& error,
                                               std::string* passwordWarning) {
  // Values are added to `v` as the words are read: a refused line leaves the earlier ones set, and
  // the two extra-option lists are not cleared here, so `v` should come in with both empty.
  const CStringArray tokens = SplitAppCommandLine(v.m_strCommandLine, '"');
  if (tokens.empty() || tokens[0] != "vmware-view") {
    error = "not a vmware-view application";
    return false;
  }
  auto bad = [&](const std::string& token) {
    error = StrFormat("bad command line argument '%s'", token.c_str());
    return false;
  };
  for (size_t i = 1; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t[0] != '-') return bad(t);
    // This test comes before the switch because the option carries its value after "=". The quotes
    // around that value are already gone, so the rest can be split again as a command line of its
    // own.
    if (StartsWithNoCase(t, "--rdesktopOptions=")) {
      if (!ParseRdesktopOptions(v, t.substr(std::strlen("--rdesktopOptions=")), error)) return false;
      continue;
    }
    const bool last = i + 1 >= tokens.size();
    // Only the second character is looked at. A long option such as "--name" has "-" there and
    // lands in the default branch, as does a lone "-".
    switch (t.size() > 1 ? t[1] : '\0') {
      case 'b':
        // A "-b" without a value is kept alone.
        v.m_astrExtraOptions.push_back(t);
        if (!last) v.m_astrExtraOptions.push_back(tokens[++i]);
        break;
      case 'q': v.m_astrExtraOptions.push_back(t); break;
      case 'd':
      case 'n':
      case 's':
      case 'u': {
        // These four options need a value. As the last word one is refused, which also keeps the
        // read of the next token inside the list.
        if (last) return bad(t);
        std::string& field = t[1] == 'd'   ? v.m_strDomain
                             : t[1] == 'n' ? v.m_strDesktopName
                             : t[1] == 's' ? v.m_strServerURL
                                           : v.m_strUserName;
        field = tokens[++i];
        break;
      }
      case 'p': {
        if (last) return bad(t);
        // The password is decrypted into a local first, so a failure leaves the stored field
        // alone. Parsing goes on: the entry can still be edited, with a warning if the caller
        // asked for one.
        std::string clear;
        if (DecryptString(tokens[++i], clear))
          v.m_strPassword = clear;
        else if (passwordWarning)
          *passwordWarning = "Unable to decrypt password.";
        break;
      }
      default:
        v.m_astrExtraOptions.push_back(t);
        // An unknown option takes the next word as its value when that word does not begin with
        // "-". The two are stored as neighbours, so the builder writes them back together.
        if (!last && tokens[i + 1][0] != '-') v.m_astrExtraOptions.push_back(tokens[++i]);
        break;
    }
  }
  return true;
}

bool CThinAppVMWareViewRules::ParseRdesktopOptions(CThinAppVMWareViewValues& v, const std::string& text,
                                                   std::string& error) {
  // Reads the inner options of --rdesktopOptions. For "-g800x600 -a16" the resolution text is
  // "-g800x600", the size 800 by 600 and the colour value "16".
  const CStringArray tokens = SplitAppCommandLine(text, '"');
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (t[0] != '-') {
      error = StrFormat("bad rdesktopoptions command line argument '%s'", t.c_str());
      return false;
    }
    if (StartsWith(t, "-a")) {
      v.m_strColourValue = t.substr(2);
    } else if (StartsWith(t, "-g")) {
      // The whole option is kept as the resolution text, "-g" included, because the builder writes
      // that text back unchanged. The two numbers serve the custom size.
      v.m_strResolutionValue = t;
      ReadSize(t.substr(2), v.m_nWidth, v.m_nHeight);
    } else if (t == "-f" || t == "-workarea") {
      v.m_strResolutionValue = t;
    } else {
      v.m_astrExtraDisplayOptions.push_back(t);
      // A word that does not start with "-" belongs to the unknown option before it. Left in
      // place, it would be refused as a bad argument in the next round.
      if (i + 1 < tokens.size() && tokens[i + 1][0] != '-') v.m_astrExtraDisplayOptions.push_back(tokens[++i]);
    }
  }
  return true;
}

bool CThinAppVMWareViewRules::BuildCommandLine(CThinAppVMWareViewValues& v, std::string& error) {
  const std::pair<const char*, const std::string*> fields[] = {{"the server URL", &v.m_strServerURL},
                                                               {"the user name", &v.m_strUserName},
                                                               {"the domain", &v.m_strDomain},
                                                               {"the desktop name", &v.m_strDesktopName}};
  // The check runs before the line is built, so on a refusal m_strCommandLine keeps its old text.
  // The password is not in the list: it enters the line only through EncryptString.
  for (const auto& [name, value] : fields) {
    error = CheckCommandLineValue(name, *value, '"');
    if (!error.empty()) return false;
  }
  std::string line = "vmware-view -s " + QuoteIfBlank(v.m_strServerURL, '"');
  if (!v.m_strUserName.empty()) line += " -u " + QuoteIfBlank(v.m_strUserName, '"');
  if (!v.m_strPassword.empty()) line += " -p " + QuoteIfBlank(EncryptString(v.m_strPassword), '"');
  if (!v.m_strDomain.empty()) line += " -d " + QuoteIfBlank(v.m_strDomain, '"');
  if (!v.m_strDesktopName.empty()) line += " -n " + QuoteIfBlank(v.m_strDesktopName, '"');
  // A custom or empty resolution takes its size from the number fields, so 800 and 600 give
  // "-g800x600". Another text, such as "-f" or "-workarea", is written as it stands.
  std::string display = v.m_strResolutionValue == kCustomResolution || v.m_strResolutionValue.empty()
                            ? StrFormat("-g%dx%d", v.m_nWidth, v.m_nHeight)
                            : v.m_strResolutionValue;
  display += " -a" + v.m_strColourValue;
  // The display options the editor does not show go back as they came.
  for (const std::string& option : v.m_astrExtraDisplayOptions) display += " " + option;
  // The display options sit in one pair of quotes, so that the splitter returns them as a single
  // word for ParseRdesktopOptions.
  line += " --rdesktopOptions=\"" + display + "\"";
  // These options are quoted word by word. An option and its value were stored as two entries, and
  // quoting them together would merge them into one argument.
  for (const std::string& option : v.m_astrExtraOptions) line += " " + QuoteIfBlank(option, '"');
  v.m_strCommandLine = line;
  return true;
}

// ---- RDP ----

bool CThinAppRDPRules::ParseCommandLine(CThinAppRDPValues& v, const CConfigurationTerminal* terminal,
                                        std::string& error) {
  // The list is emptied first, so that reading the same values twice does not double the kept
  // options.
  v.m_astrKeptOptions.clear();
  const CStringArray tokens = SplitAppCommandLine(v.m_strCommandLine, '\'');
  if (tokens.empty() || (tokens[0] != "rdesktop" && tokens[0] != "xfreerdp" && tokens[0] != "remmina")) {
    error = "not a rdesktop application";
    return false;
  }
  v.m_strClient = tokens[0];
  auto bad = [&](const std::string& token) {
    error = StrFormat("bad command line argument '%s'", token.c_str());
    return false;
  };
  const size_t n = tokens.size();
  if (v.m_strClient == "rdesktop") {
    // The host is the last word of an rdesktop line, so at least two words are needed.
    if (n < 2) {
      error = "no host on the rdesktop command line";
      return false;
    }
    size_t i = 1;
    // An option's value: the next token, which must not be the host.
    auto value = [&](std::string& out) {
      // In "rdesktop -u host" the word after "-u" is the last one, so it is the host and the
      // option is refused for lack of a value. The index moves only on success, which leaves `t`
      // as the word to name in the error.
      if (i + 1 >= n - 1) return false;
      out = tokens[++i];
      return true;
    };
    // The loop stops one word short of the end and leaves the host for the line after it.
    for (; i + 1 < n; ++i) {
      const std::string& t = tokens[i];
      if (t[0] != '-') return bad(t);
      std::string next;
      switch (t.size() > 1 ? t[1] : '\0') {
        case '0': v.m_bConsole = 1; break;
        // Kept by itself: unlike an unknown option, it does not take a following word as its
        // value.
        case 'N': v.m_astrKeptOptions.push_back(t); break;
        case 'a': v.m_strColourDepth = t.substr(2); break;
        case 'c':
          if (!value(next)) return bad(t);
          // The builder passes the working directory and the application through the same function
          // with TRUE. The two calls belong together and must be changed together.
          v.m_strWorkDir = DoubleBackslashes(next, FALSE);
          break;
        case 'd':
          if (!value(v.m_strDomain)) return bad(t);
          break;
        case 'f': v.m_strResolution = "-f"; break;
        case 'w':
          // The work area is a resolution the builder writes itself.
          if (t == "-workarea") {
            v.m_strResolution = t;
          } else {
            v.m_astrKeptOptions.push_back(t);
            if (i + 2 < n && tokens[i + 1][0] != '-') v.m_astrKeptOptions.push_back(tokens[++i]);
          }
          break;
        case 'g':
          v.m_strResolution = t;
          ReadSize(t.substr(2), v.m_nWidth, v.m_nHeight);
          break;
        case 'r':
          if (!value(next)) return bad(t);
          // Two redirections have a check box and become flags; the builder writes exactly these
          // texts again. Another redirection is kept as two entries, "-r" and its value, so that
          // each is quoted by itself.
          if (next == "sound:local") {
            v.m_bSound = 1;
          } else if (next == "disk:B=/flash") {
            v.m_bUSB = 1;
          } else {
            v.m_astrKeptOptions.push_back("-r");
            v.m_astrKeptOptions.push_back(next);
          }
          break;
        case 's':
          if (!value(next)) return bad(t);
          v.m_strApplication = DoubleBackslashes(next, FALSE);
          break;
        case 'u':
          if (!value(v.m_strUser)) return bad(t);
          break;
        default:
          v.m_astrKeptOptions.push_back(t);
          // The test `i + 2 < n` leaves the last word alone, so an unknown option just before the
          // host does not swallow it. Such an option is kept without a value instead of being
          // refused.
          if (i + 2 < n && tokens[i + 1][0] != '-') v.m_astrKeptOptions.push_back(tokens[++i]);
          break;
      }
    }
    v.m_strHost = tokens[n - 1];
    return true;
  }
  if (v.m_strClient == "xfreerdp") {
    // An xfreerdp line says what is on, so these two start from what a line without the options
    // means: no H.264 mode, and the clipboard disabled.
    v.m_nH264 = 0;
    v.m_bDisableClipboard = 1;
    for (size_t i = 1; i < n; ++i) {
      const std::string& t = tokens[i];
      if (t[0] != '-' && t[0] != '/' && t[0] != '+') return bad(t);
      const std::string rest = t.substr(1);
      // The first colon ends the name, so "/v:host:3390" gives name "v" and value "host:3390".
      // Without a colon the value is empty.
      const size_t colon = rest.find(':');
      const std::string name = rest.substr(0, colon);
      const std::string val = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
      if (name == "admin") {
        v.m_bConsole = 1;
      } else if (name == "u") {
        v.m_strUser = val;
      } else if (name == "p") {
        // The password is neither kept nor shown.
      } else if (name == "d" || name == "v" || name == "bpp" || name == "app") {
        // An option with an empty value leaves the field as it was instead of clearing it.
        if (!val.empty())
          (name == "d"     ? v.m_strDomain
           : name == "v"   ? v.m_strHost
           : name == "bpp" ? v.m_strColourDepth
                           : v.m_strApplication) = val;
      } else if (name == "f") {
        v.m_strResolution = "-f";
      } else if (name == "size") {
        if (!val.empty()) {
          // "/size:1024x768" is stored in the "-g" form that the rdesktop branch uses too; the
          // builder cuts those two characters off again. A size such as "80%" survives as text,
          // while the two numbers stay unchanged.
          v.m_strResolution = "-g" + val;
          ReadSize(val, v.m_nWidth, v.m_nHeight);
        }
      } else if (name == "drive") {
        // The USB share has its own flag and is written back from it. Other shares are kept as
        // whole words; keeping this one as well would write it twice.
        if (val == "USB,/media/usb0")
          v.m_bUSB = 1;
        else if (!val.empty())
          v.m_astrKeptOptions.push_back(t);
      } else if (name == "gfx-h264") {
        if (val == "AVC420") v.m_nH264 = 420;
        if (val == "AVC444") v.m_nH264 = 444;
      } else if (name == "workarea") {
        v.m_strResolution = "-workarea";
      } else if (name == "monitors") {
        v.m_strDisplayScreen = val;
      } else if (name == "multimon") {
        v.m_strDisplayScreen = "multi";
      } else if (name == "smartcard") {
        v.m_bSmartcard = 1;
      } else if (name == "floatbar") {
        v.m_bNoConnectionBar = 1;
      } else if (name == "fonts") {
        v.m_bClearTypeFonts = 1;
      } else if (name == "clipboard") {
        v.m_bDisableClipboard = 0;
      } else if (name == "sec-nla") {
        v.m_bSecNla = 1;
      } else if (name == "cert-ignore") {
        v.m_bIgnoreCertificates = 1;
      } else {
        v.m_astrKeptOptions.push_back(t);
      }
    }
    return true;
  }
  // remmina -c <profile>
  if (n != 3 || tokens[1] != "-c") {
    error = StrFormat("Bad command line format for 'remmina' (%s)", v.m_strCommandLine.c_str());
    return false;
  }
  const std::string& profile = tokens[2];
  const std::string name =
      profile.substr(profile.find_last_of('/') == std::string::npos ? 0 : profile.find_last_of('/') + 1);
  // Only the file name of the profile counts, since the terminal's copy is held under "/config/".
  // ".../remmina/work.remmina" is read from "/config/work.remmina". The checks run before the name
  // is used to reach a file.
  const std::string terminalPath = "/config/" + name;
  if (!IsBareFileName(name) || !IsSafeTerminalPath(terminalPath)) {
    error = StrFormat("invalid Remmina profile '%s'", profile.c_str());
    return false;
  }
  v.m_strProfileTerminalPath = terminalPath;
  // Without a terminal the profile is read as empty text, so the fields keep their values and only
  // the size and resolution rules at the end of the reader apply.
  ReadRemminaProfile(v, terminal ? terminal->ReadLocalTerminalFile(terminalPath) : std::string());
  return true;
}

// The view mode is gathered in two local flags and settled after the loop, because its keys may
// stand in either order. For a key given twice the later value wins, except "sharefolder", which
// can only switch the flag on.
void CThinAppRDPRules::ReadRemminaProfile(CThinAppRDPValues& v, const std::string& text) {
  bool fullScreen = false, maximised = false;
  for (const CIniText::Section& section : CIniText::Parse(text).sections) {
    // Other sections are skipped. Keys from several "remmina" sections add up in file order.
    if (!cstr::EqualsNoCase(section.name, "remmina")) continue;
    for (const auto& [key, value] : section.keys) {
      const std::string& keyName = key;
      auto is = [&keyName](const char* k) { return cstr::EqualsNoCase(keyName, k); };
      if (is("name"))
        v.m_strLinkName = value;
      else if (is("group"))
        v.m_strGroup = value;
      else if (is("server"))
        v.m_strHost = value;
      else if (is("username"))
        v.m_strUser = value;
      else if (is("domain"))
        v.m_strDomain = value;
      else if (is("exec"))
        v.m_strApplication = value;
      else if (is("execpath"))
        v.m_strWorkDir = value;
      else if (is("colordepth"))
        v.m_strColourDepth = value;
      else if (is("proxy"))
        v.m_strVNCRepeater = value;
      else if (is("window_width"))
        v.m_nWidth = std::atoi(value.c_str());
      else if (is("window_height"))
        v.m_nHeight = std::atoi(value.c_str());
      else if (is("viewmode"))
        fullScreen = value == "4";
      else if (is("window_maximize"))
        maximised = value == "1";
      else if (is("console"))
        v.m_bConsole = value == "1";
      else if (is("keyboard_grab"))
        v.m_bKeyboardGrab = value == "1";
      else if (is("disableclipboard"))
        v.m_bDisableClipboard = value == "1";
      else if (is("cert_ignore"))
        v.m_bIgnoreCertificates = value == "1";
      else if (is("sharefolder") && value == "/media")
        v.m_bUSB = 1;
    }
  }
  // A width from 0 to 99 becomes 640, which covers a missing or unreadable number since atoi gives
  // 0 for it. The height has the same limit, with 480 in its place.
  if (static_cast<unsigned>(v.m_nWidth) < 100) v.m_nWidth = 640;
  if (static_cast<unsigned>(v.m_nHeight) < 100) v.m_nHeight = 480;
  // Full screen wins over a maximised window. The bare "-g" means a custom size to
  // BuildCommandLine, which then uses the width and height read here.
  v.m_strResolution = fullScreen ? "-f" : maximised ? "-workarea" : "-g";
}

bool CThinAppRDPRules::BuildCommandLine(const CThinAppRDPValues& v, CThinAppRDPBuild& out, std::string& error,
                                        const std::string& newConfFileName) {
  const std::pair<const char*, const std::string*> fields[] = {{"the connection name", &v.m_strLinkName},
                                                               {"the folder name", &v.m_strGroup},
                                                               {"the host", &v.m_strHost},
                                                               {"the user name", &v.m_strUser},
                                                               {"the domain", &v.m_strDomain},
                                                               {"the application", &v.m_strApplication},
                                                               {"the working directory", &v.m_strWorkDir},
                                                               {"the VNC repeater", &v.m_strVNCRepeater}};
  // The single quote is refused because the line is split with it; control characters would break
  // both the line and the key lines of a Remmina profile. A refusal comes before `out` is reset,
  // so the caller's earlier result stays.
  for (const auto& [name, value] : fields) {
    error = CheckCommandLineValue(name, *value, '\'');
    if (!error.empty()) return false;
  }
  out = CThinAppRDPBuild();
  const bool custom = v.m_strResolution == kCustomResolution || v.m_strResolution == "-g";
  std::string& line = out.commandLine;
  if (v.m_strClient == "rdesktop") {
    line = "rdesktop";
    // Kept options go first. An rdesktop line must end with the host, because the parser takes the
    // last word for it.
    for (const std::string& option : v.m_astrKeptOptions) line += " " + QuoteIfBlank(option, '\'');
    // The console option needs both flags, so a console setting without the legacy one leaves no
    // trace in an rdesktop line.
    if (v.m_bLegacy && v.m_bConsole) line += " -0";
    if (v.m_bSound) line += " -r sound:local";
    if (v.m_bUSB) line += " -r disk:B=/flash";
    if (custom)
      line += StrFormat(" -g%dx%d", v.m_nWidth, v.m_nHeight);
    else if (!v.m_strResolution.empty())
      line += " " + v.m_strResolution;
    line += " -a" + v.m_strColourDepth;
    if (!v.m_strUser.empty()) line += " -u " + QuoteIfBlank(v.m_strUser, '\'');
    if (!v.m_strDomain.empty()) line += " -d " + QuoteIfBlank(v.m_strDomain, '\'');
    if (!v.m_strApplication.empty()) line += " -s " + DoubleBackslashes(QuoteIfBlank(v.m_strApplication, '\''), TRUE);
    if (!v.m_strWorkDir.empty()) line += " -c " + DoubleBackslashes(QuoteIfBlank(v.m_strWorkDir, '\''), TRUE);
    // The host must stay the last word; an option added after it would be read back as the host.
    line += " " + QuoteIfBlank(v.m_strHost, '\'');
    return true;
  }
  if (v.m_strClient == "xfreerdp") {
    // The blank between words is added outside the quotes, and the option goes into them with its
    // value: "/app:my tool" becomes '/app:my tool'. The splitter then gives it back as one word.
    auto add = [&](const std::string& word) { line += " " + QuoteIfBlank(word, '\''); };
    line = "xfreerdp";
    for (const std::string& option : v.m_astrKeptOptions) add(option);
    // Network level authentication stays where it was; the server's
    // certificate is checked unless the administrator chose otherwise.
    if (v.m_bSecNla) add("-sec-nla");
    if (v.m_bIgnoreCertificates) add("/cert-ignore");
    if (v.m_bConsole) add("/admin");
    if (!v.m_strHost.empty()) add("/v:" + v.m_strHost);
    add("/u:" + v.m_strUser);
    if (!v.m_strDomain.empty()) add("/d:" + v.m_strDomain);
    if (!v.m_strDisplayScreen.empty())
      add(v.m_strDisplayScreen == "multi" ? "/multimon" : "/monitors:" + v.m_strDisplayScreen);
    // The work area is tested first. A custom size uses the number fields, and a listed one such
    // as "-g1024x768" is cut to "/size:1024x768". An empty resolution writes no size option.
    if (v.m_strResolution == "-workarea")
      add("/workarea");
    else if (custom)
      add(StrFormat("/size:%ux%u", static_cast<unsigned>(v.m_nWidth), static_cast<unsigned>(v.m_nHeight)));
    else if (v.m_strResolution == "-f")
      add("/f");
    else if (v.m_strResolution.size() > 2)
      add("/size:" + v.m_strResolution.substr(2));
    add("/bpp:" + v.m_strColourDepth);
    if (v.m_bUSB) add("/drive:USB,/media/usb0");
    if (!v.m_strApplication.empty()) add("/app:" + v.m_strApplication);
    // The stored flag is the reverse of the option: the clipboard is written when it is not
    // disabled, which matches the parser's starting value.
    if (!v.m_bDisableClipboard) add("+clipboard");
    if (v.m_bClearTypeFonts) add("+fonts");
    if (v.m_bSmartcard) add("/smartcard");
    if (v.m_bNoConnectionBar) add("-floatbar");
    if (v.m_nH264 == 420) add("/gfx-h264:AVC420");
    if (v.m_nH264 == 444) add("/gfx-h264:AVC444");
    return true;
  }
  if (v.m_strClient != "remmina") {
    error = "not a rdesktop application";
    return false;
  }
  const std::string& file = v.m_strConnectionFile;
  // The name ends at the first dot, so "office.desktop" gives "office" and "a.b.desktop" gives
  // "a". An entry without a file yet uses the name the caller supplies.
  const std::string base = file.empty() ? newConfFileName : file.substr(0, file.find('.'));
  out.profileTerminalPath = StrFormat("/config/%s.remmina", base.c_str());
  if (!IsBareFileName(base) || !IsSafeTerminalPath(out.profileTerminalPath)) {
    error = StrFormat("invalid Remmina profile name '%s'", base.c_str());
    return false;
  }
  // The client is given the path in the user's Remmina folder, while the text is stored under
  // "/config/". Both use the same base name, and the parser depends on that to get from one to the
  // other.
  line = StrFormat("remmina -c /home/user/.local/share/remmina/%s.remmina", base.c_str());
  std::vector<std::string> lines = {"[remmina]"};
  auto key = [&](const char* k, const std::string& value) { lines.push_back(std::string(k) + "=" + value); };
  key("name", v.m_strLinkName);
  key("group", v.m_strGroup);
  key("server", v.m_strHost);
  key("username", v.m_strUser);
  key("domain", v.m_strDomain);
  key("exec", v.m_strApplication);
  key("execpath", v.m_strWorkDir);
  key("colordepth", v.m_strColourDepth);
  // A listed size ("-g1024x768") gives the window's size.
  int width = v.m_nWidth, height = v.m_nHeight;
  // A listed size carries its numbers in the text. With "-g1024x768" the window becomes 1024 by
  // 768, whatever the width and height fields say; a bare "-g" is custom and uses the fields.
  const bool listed =
      !custom && StartsWith(v.m_strResolution, "-g") && v.m_strResolution.find('x') != std::string::npos;
  if (listed) ReadSize(v.m_strResolution.substr(2), width, height);
  key("window_width", listed ? StrFormat("%d", width) : StrFormat("%u", static_cast<unsigned>(width)));
  key("window_height", listed ? StrFormat("%d", height) : StrFormat("%u", static_cast<unsigned>(height)));
  // Full screen and maximised are written as opposite pairs, so the reader finds one of them at
  // most. A listed size writes neither key, which the reader takes as a plain window of the given
  // size.
  if (v.m_strResolution == "-f") {
    key("viewmode", "4");
    key("window_maximize", "0");
  } else if (v.m_strResolution == "-workarea") {
    key("viewmode", "1");
    key("window_maximize", "1");
  } else if (!listed) {
    key("viewmode", "1");
    key("window_maximize", "0");
  }
  key("console", StrFormat("%d", v.m_bConsole ? 1 : 0));
  key("keyboard_grab", StrFormat("%d", v.m_bKeyboardGrab ? 1 : 0));
  key("disableclipboard", StrFormat("%d", v.m_bDisableClipboard ? 1 : 0));
  key("cert_ignore", StrFormat("%d", v.m_bIgnoreCertificates ? 1 : 0));
  // The key is left out when the share is off; the reader sets the flag only for this exact
  // folder.
  if (v.m_bUSB) key("sharefolder", "/media");
  key("proxy", v.m_strVNCRepeater);
  out.profileText = JoinLines(lines);
  return true;
}

bool CThinAppRDPRules::WriteProfile(CConfigurationTerminal& terminal, const CThinAppRDPValues& v,
                                    const CThinAppRDPBuild& build, std::string& error) {
  // Only the remmina branch of the builder fills the profile path. For the other clients there is
  // no file to write, and that counts as success.
  if (build.profileTerminalPath.empty()) return true;
  std::string localPath;
  // The new profile is written first, so a failed write leaves the old one in place. The old
  // mirror file goes afterwards, and only when its path differs.
  if (!WriteMirror(terminal, build.profileTerminalPath, build.profileText, localPath, error)) return false;
  if (!v.m_strProfileTerminalPath.empty())
    RemoveReplacedFile(terminal.GetMirrorFilePath(v.m_strProfileTerminalPath), localPath);
  return true;
}

// ---- ICA ----

bool CThinAppICARules::ReadIcaFile(CThinAppICAValues& v, const CConfigurationTerminal& terminal, std::string& error) {
  // A NUL as the quote switches quoting off for ordinary text: quote characters stay in the words,
  // and the line splits at blanks alone.
  const CStringArray words = SplitAppCommandLine(v.m_strCommandLine, '\0');
  // The client's name may be anywhere in the first word, so a full path such as
  // "/opt/Citrix/ICAClient/wfica" is accepted.
  if (words.empty() || words[0].find("wfica") == std::string::npos) {
    error = "not a wfica application";
    return false;
  }
  v.m_strMirrorPath.clear();
  v.m_strReadPath.clear();
  // The title at reading time is remembered so that TargetPath can later tell whether the
  // connection was renamed.
  v.m_strReadTitle = v.m_strTitle;
  if (words.size() < 2) return true;
  v.m_strMirrorPath = terminal.GetMirrorFilePath(words[1]);
  if (v.m_strMirrorPath.empty()) {
    // A new connection ("wfica {0}") has no file yet; anything else that
    // cannot be a mirror file is refused.
    if (words[1] == "{0}") return true;
    error = StrFormat("invalid connection file '%s'", words[1].c_str());
    return false;
  }
  // Only a file the terminal holds is kept; one a template just wrote into
  // the mirror is not the terminal's yet.
  if (terminal.m_terminalCopies.HoldsFile(words[1])) v.m_strReadPath = words[1];
  // The text is read even when the terminal does not hold the file: a file from a template fills
  // the editor too, but m_strReadPath stays empty for it, and WriteIcaFile treats the connection
  // as new.
  ReadIcaText(v, terminal.ReadLocalTerminalFile(words[1]));
  return true;
}

// The section with the connection's settings has a name that is itself data: the first key under
// [ApplicationServers]. That name is looked up in a first pass, so the sections may come in either
// order. Lines are added to m_astrExtraLines without clearing it.
void CThinAppICARules::ReadIcaText(CThinAppICAValues& v, const std::string& text) {
  const CIniText ini = CIniText::Parse(text);
  std::string appSection, hres, vres;
  for (const CIniText::Section& s : ini.sections) {
    if (cstr::EqualsNoCase(s.name, "ApplicationServers") && !s.keys.empty() && appSection.empty())
      appSection = s.keys.front().first;
  }
  for (const CIniText::Section& s : ini.sections) {
    if (cstr::EqualsNoCase(s.name, "WFClient")) {
      for (const auto& [key, value] : s.keys) {
        // Empty values are skipped, so they neither clear a field nor reach the extra lines.
        if (value.empty()) continue;
        if (cstr::EqualsNoCase(key, "HttpBrowserAddress"))
          v.m_strHttpBrowser1 = value;
        else if (cstr::EqualsNoCase(key, "HttpBrowserAddress2"))
          v.m_strHttpBrowser2 = value;
        else if (cstr::EqualsNoCase(key, "HttpBrowserAddress3"))
          v.m_strHttpBrowser3 = value;
        else
          v.m_astrExtraLines.push_back(StrFormat("%s/%s=%s", s.name.c_str(), key.c_str(), value.c_str()));
      }
    } else if (!appSection.empty() && cstr::EqualsNoCase(s.name, appSection) &&
               !cstr::EqualsNoCase(s.name, "ApplicationServers")) {
      // Keys without a field are stored as "@APP@/Key=value". The mark stands for the section's
      // name, which may change with the title or application, so that BuildIcaLines can put the
      // lines under the new name.
      for (const auto& [key, value] : s.keys) {
        if (value.empty()) continue;
        const std::string& keyName = key;
        auto is = [&keyName](const char* k) { return cstr::EqualsNoCase(keyName, k); };
        if (is("Address"))
          v.m_strHost = value;
        else if (is("TWIMode")) {
          // A seamless connection shows as full screen. "Off" changes nothing here, because other
          // keys of the section then give the size.
          if (cstr::EqualsNoCase(value, "on")) {
            v.m_bSeamless = 1;
            v.m_strResolutionValue = "FULL_SCREEN";
          }
        } else if (is("DesiredHRes"))
          hres = value;
        else if (is("DesiredVRes"))
          vres = value;
        else if (is("ScreenPercent")) {
          v.m_nScreenPercent = std::atoi(value.c_str());
          // A percentage of 0 stands for full screen, which is also how BuildIcaLines writes it.
          v.m_strResolutionValue = v.m_nScreenPercent ? "SCREEN_PERCENT" : "FULL_SCREEN";
        } else if (is("DesiredColor"))
          v.m_strColourValue = value;
        else if (is("UserName"))
          v.m_strUserName = value;
        else if (is("Clearpassword"))
          v.m_strPassword = value;
        else if (is("Domain"))
          v.m_strDomain = value;
        else if (is("InitialProgram"))
          v.m_strApplication = value;
        else if (is("WorkDirectory"))
          v.m_strWorkDir = value;
        else if (is("COMAllowed"))
          v.m_bSerial = 1;
        else if (is("EncryptionLevelSession"))
          v.m_strEncryptionLevel = value;
        else
          v.m_astrExtraLines.push_back(StrFormat("@APP@/%s=%s", key.c_str(), value.c_str()));
      }
    }
  }
  // The size is applied after the loop because it needs both numbers, and so that it wins over a
  // percentage wherever the keys stand. "1024" and "768" give "1024x768"; one number alone is
  // ignored.
  if (!hres.empty() && !vres.empty()) {
    v.m_strResolutionValue = hres + "x" + vres;
    v.m_nWidth = std::atoi(hres.c_str());
    v.m_nHeight = std::atoi(vres.c_str());
  }
}

// Works out the connection type from the values read: 0 a published application, 1 a program on a
// host, 2 a host without a program. It changes the application and host fields for type 0, so it
// belongs after ReadIcaText and before the fields are shown.
void CThinAppICARules::SetTypeFromApplication(CThinAppICAValues& v) {
  if (StartsWith(v.m_strApplication, "#")) {
    const std::string name = v.m_strApplication.substr(1);
    // BuildIcaLines writes a published "Word" with address "Word" and program "#Word". When the
    // two agree, the mark is cut off and the host emptied, which undoes that. "#Word" on host
    // "srv1" stays type 1 and keeps its mark.
    if (v.m_strHost == name) {
      v.m_strApplication = name;
      v.m_strHost.clear();
      v.m_nType = 0;
    } else {
      v.m_nType = 1;
    }
  } else {
    v.m_nType = v.m_strApplication.empty() ? 2 : 1;
  }
}

bool CThinAppICARules::OkEnabled(const CThinAppICAValues& v) {
  if (v.m_strTitle.empty()) return false;
  switch (v.m_nType) {
    case 0:
      // A published application is found through a browser address, so one of the three must be
      // given; the host is not asked for.
      return (!v.m_strHttpBrowser1.empty() || !v.m_strHttpBrowser2.empty() || !v.m_strHttpBrowser3.empty()) &&
             !v.m_strApplication.empty();
    case 1: return !v.m_strHost.empty() && !v.m_strApplication.empty();
    default: return !v.m_strHost.empty();
  }
}

namespace {

// "/config/<base>.ica" with the base of the desktop file, or the title.
bool IcaPathFor(const std::string& file, const std::string& title, std::string& terminalPath, std::string& error) {
  // "office.desktop" gives the base "office"; without a desktop file the title serves.
  const std::string base = file.empty() ? title : file.substr(0, file.find('.'));
  terminalPath = StrFormat("/config/%s.ica", SanitizeFileName(base, FALSE).c_str());
  // An empty base is refused on its own, as from a file called ".desktop", where nothing stands
  // before the first dot.
  if (base.empty() || !IsSafeTerminalPath(terminalPath)) {
    error = StrFormat("invalid connection file name '%s'", base.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool CThinAppICARules::TargetPath(const CThinAppICAValues& v, std::string& terminalPath, std::string& error) {
  // A file read from the terminal keeps its path unless the title changed and the path is the one
  // the old title leads to. With no desktop file, "/config/Mail.ica" follows a rename from "Mail"
  // to "Post"; "/config/abc.ica" stays, because its name did not come from the title.
  if (!v.m_strReadPath.empty()) {
    std::string before, unused;
    const bool followsTitle = v.m_strTitle != v.m_strReadTitle &&
                              IcaPathFor(v.m_strFileName, v.m_strReadTitle, before, unused) &&
                              before == v.m_strReadPath;
    if (!followsTitle) {
      terminalPath = v.m_strReadPath;
      return true;
    }
  }
  return IcaPathFor(v.m_strFileName, v.m_strTitle, terminalPath, error);
}

// Builds the file from the values. The result must read back through ReadIcaText, which finds the
// connection's section by the one key under [ApplicationServers]; that key and the section header
// therefore use the same name.
std::vector<std::string> CThinAppICARules::BuildIcaLines(CThinAppICAValues& v) {
  std::vector<std::string> lines;
  auto key = [&](const char* k, const std::string& value) { lines.push_back(std::string(k) + "=" + value); };
  // Picks the extra lines whose part before the first "/" names this section and writes the
  // remainder: "@APP@/Key=1" becomes "Key=1". The case is ignored because the reader keeps the
  // section name as the file spelled it.
  auto extra = [&](const char* section) {
    for (const std::string& line : v.m_astrExtraLines) {
      const size_t slash = line.find('/');
      if (slash != std::string::npos && cstr::EqualsNoCase(line.substr(0, slash), section))
        lines.push_back(line.substr(slash + 1));
    }
  };
  const bool published = v.m_nType == 0;
  // A published application gives its own name to the section and the address. The other types use
  // the title for the section and the host for the address.
  const std::string s = published ? v.m_strApplication : v.m_strTitle;
  const std::string a = published ? v.m_strApplication : v.m_strHost;
  lines.push_back("[WFClient]");
  extra("WFClient");
  if (published) {
    if (!v.m_strHttpBrowser1.empty()) key("HttpBrowserAddress", v.m_strHttpBrowser1);
    if (!v.m_strHttpBrowser2.empty()) key("HttpBrowserAddress2", v.m_strHttpBrowser2);
    if (!v.m_strHttpBrowser3.empty()) key("HttpBrowserAddress3", v.m_strHttpBrowser3);
  }
  lines.push_back("");
  lines.push_back("[ApplicationServers]");
  lines.push_back(s + "=");
  lines.push_back("");
  lines.push_back("[" + s + "]");
  extra("@APP@");
  key("Address", a);
  if (!v.m_strUserName.empty()) key("UserName", v.m_strUserName);
  if (!v.m_strPassword.empty()) key("Clearpassword", v.m_strPassword);
  if (!v.m_strDomain.empty()) key("Domain", v.m_strDomain);
  // The "#" marks a published application, and SetTypeFromApplication looks for it when the file
  // is read again. A type 1 program is written as typed; type 2 writes no program.
  if (!v.m_strApplication.empty() && v.m_nType == 0) key("InitialProgram", "#" + v.m_strApplication);
  if (!v.m_strApplication.empty() && v.m_nType == 1) key("InitialProgram", v.m_strApplication);
  if (!v.m_strWorkDir.empty()) key("WorkDirectory", v.m_strWorkDir);
  // A seamless connection gets no size keys. In the other case the resolution text decides which
  // keys are written, and a text that matches no branch writes none.
  if (v.m_bSeamless) {
    key("TWIMode", "On");
  } else {
    key("TWIMode", "Off");
    const std::string& r = v.m_strResolutionValue;
    if (r == "FULL_SCREEN") {
      key("ScreenPercent", "0");
    } else if (r == "SCREEN_PERCENT") {
      // A percentage from 1 to 19 is raised to 20, so 5 is written as 20. The change is made in
      // `v` itself, so the caller's values match the file. 0 stays 0, which means full screen.
      if (v.m_nScreenPercent >= 1 && v.m_nScreenPercent < 20) v.m_nScreenPercent = 20;
      key("ScreenPercent", StrFormat("%u", static_cast<unsigned>(v.m_nScreenPercent)));
    } else if (r == kCustomResolution) {
      key("DesiredHRes", StrFormat("%u", static_cast<unsigned>(v.m_nWidth)));
      key("DesiredVRes", StrFormat("%u", static_cast<unsigned>(v.m_nHeight)));
    } else if (r.find('x') != std::string::npos) {
      // A listed size is divided at its "x": "1024x768" gives 1024 and 768, written as text
      // without a conversion.
      key("DesiredHRes", r.substr(0, r.find('x')));
      key("DesiredVRes", r.substr(r.find('x') + 1));
    }
  }
  key("DesiredColor", v.m_strColourValue);
  if (v.m_bSerial) key("COMAllowed", "On");
  // The encryption level is also the name of a section that holds its two driver names, so the key
  // and the header must carry the same text.
  if (!v.m_strEncryptionLevel.empty()) {
    key("EncryptionLevelSession", v.m_strEncryptionLevel);
    lines.push_back("");
    lines.push_back("[" + v.m_strEncryptionLevel + "]");
    key("DriverNameWin16", v.m_strDriver16);
    key("DriverNameWin32", v.m_strDriver32);
  }
  return lines;
}

bool CThinAppICARules::WriteIcaFile(CThinAppICAValues& v, CConfigurationTerminal& terminal, std::string& error) {
  // A line break or a bracket in a value would make keys or sections of
  // its own.
  const std::pair<const char*, const std::string*> fields[] = {{"the connection name", &v.m_strTitle},
                                                               {"the host", &v.m_strHost},
                                                               {"the user name", &v.m_strUserName},
                                                               {"the password", &v.m_strPassword},
                                                               {"the domain", &v.m_strDomain},
                                                               {"the application", &v.m_strApplication},
                                                               {"the working directory", &v.m_strWorkDir},
                                                               {"the HTTP browser", &v.m_strHttpBrowser1},
                                                               {"the HTTP browser", &v.m_strHttpBrowser2},
                                                               {"the HTTP browser", &v.m_strHttpBrowser3}};
  for (const auto& [name, value] : fields) {
    // A line end serves as the quote here because it is refused as a control character anyway; no
    // printable character is excluded at this step.
    error = CheckCommandLineValue(name, *value, '\n');
    // Comparing addresses tells which field this round is about. For type 0 the application's name
    // becomes a section header, so brackets in it would cut that header short.
    if (error.empty() && value == &v.m_strApplication && v.m_nType == 0 &&
        v.m_strApplication.find_first_of("[]") != std::string::npos)
      error = StrFormat("invalid character in %s", name);
    // For the other types the title is the section header and also a key under
    // [ApplicationServers], so "=" is refused as well as the brackets.
    if (error.empty() && value == &v.m_strTitle && v.m_nType != 0 &&
        v.m_strTitle.find_first_of("[]=") != std::string::npos)
      error = StrFormat("invalid character in %s", name);
    if (!error.empty()) return false;
  }
  std::string terminalPath;
  // The path is settled before anything is written, and from the old m_strReadPath, which is
  // updated only at the end. A refusal up to here leaves files and values unchanged.
  if (!TargetPath(v, terminalPath, error)) return false;
  std::string localPath;
  if (!WriteMirror(terminal, terminalPath, JoinLines(BuildIcaLines(v)), localPath, error)) return false;
  RemoveReplacedFile(v.m_strMirrorPath, localPath);
  // The path now names the file just written, so a second store compares with that one and not
  // with the file already removed.
  v.m_strMirrorPath = localPath;
  // The entry's client stays, on the file written, with its other words.
  const CStringArray words = SplitAppCommandLine(v.m_strCommandLine, '\0');
  // Replaces the second word only: "wfica /config/Mail.ica -x" becomes "wfica /config/Post.ica
  // -x". It needs a first word in the old line; the test for two words ensures that in one branch,
  // and in the other m_strReadPath, which ReadIcaFile sets only for a line with two.
  auto sameClient = [&words, &terminalPath] {
    std::string line = words[0] + " " + terminalPath;
    for (size_t i = 2; i < words.size(); ++i) line += " " + words[i];
    return line;
  };
  if (v.m_strReadPath.empty()) {
    // A connection whose file was not read from the terminal: an entry
    // that already starts a client on a connection file keeps its client;
    // a new one gets the layout's.
    const bool namesIcaFile =
        words.size() >= 2 && words[1].size() > 4 && cstr::EqualsNoCase(words[1].substr(words[1].size() - 4), ".ica");
    v.m_strCommandLine =
        namesIcaFile ? sameClient() : (v.m_bNewMenu ? "/opt/Citrix/ICAClient/wfica " : "wfica ") + terminalPath;
  } else if (terminalPath != v.m_strReadPath) {
    // Renamed: the same client on the new file, the terminal's old file
    // removed once the new one is there.
    v.m_strCommandLine = sameClient();
    // The old path must be reported before the next line overwrites it. When the path did not
    // change, neither branch runs and the command line stays as it was.
    terminal.m_terminalCopies.NoteReplaced(v.m_strReadPath);
    v.m_strReadPath = terminalPath;
  }
  return true;
}

// ---- What the three editors share ----

std::vector<DialogItemLabel> VMwareViewCaptionRows() {
  // A row holds the control, the label and a last field of 1 for a caption without a colon. The
  // editors share control numbers but not all labels: control 1308 takes label 603 here and 787 in
  // the ICA editor.
  return {{1, 238, 0},    {2, 239, 0},    {1338, 774, 0}, {1340, 780, 0}, {1344, 784, 0}, {1345, 785, 0},
          {1263, 446, 0}, {1308, 603, 1}, {1384, 802, 0}, {1385, 803, 0}, {1346, 788, 0}, {1347, 789, 0},
          {1348, 791, 0}, {1353, 797, 0}, {1070, 798, 0}, {1074, 813, 0}};
}

std::vector<DialogItemLabel> IcaCaptionRows() {
  return {{1, 238, 0},    {2, 239, 0},    {1338, 774, 0}, {1339, 776, 0}, {1379, 777, 0}, {1381, 778, 0},
          {1380, 779, 0}, {1340, 780, 0}, {1341, 781, 0}, {1342, 782, 0}, {1343, 783, 0}, {1344, 784, 0},
          {1345, 785, 0}, {1263, 786, 0}, {1308, 787, 0}, {1346, 788, 0}, {1347, 789, 0}, {1348, 791, 0},
          {1398, 792, 0}, {1349, 793, 0}, {1350, 794, 0}, {1351, 795, 0}, {1352, 796, 0}, {1353, 797, 0},
          {1060, 798, 0}, {1066, 813, 0}, {1072, 801, 0}, {1508, 805, 0}, {1583, 815, 0}, {1584, 816, 0}};
}

std::vector<DialogItemLabel> RdpCaptionRows() {
  // Some controls take another label than in the ICA editor, so the tables cannot be merged:
  // control 1348 has label 791 in both, while 1308 differs.
  return {{1, 238, 0},    {2, 239, 0},    {1338, 774, 0}, {1180, 886, 0}, {1340, 780, 0}, {1344, 784, 0},
          {1345, 785, 0}, {1308, 603, 1}, {1309, 911, 0}, {1346, 788, 0}, {1354, 790, 0}, {1348, 791, 0},
          {1347, 789, 0}, {1350, 794, 0}, {1351, 795, 0}, {1352, 796, 0}, {1061, 897, 0}, {1054, 896, 0},
          {1635, 907, 0}, {1636, 908, 0}, {1637, 909, 0}, {1632, 689, 0}, {1691, 291, 0}, {1353, 797, 0},
          {1070, 798, 0}, {1074, 813, 0}, {1583, 815, 0}, {1584, 816, 0}, {1377, 900, 0}, {1422, 901, 0},
          {1423, 902, 0}, {1424, 910, 0}, {1552, 903, 0}};
}

std::optional<CDialogMessage> CheckThinAppTitle(const std::string& title, const IAppUniqueIdList* list, int row,
                                                WORD language) {
  // Only the alias is filled in, so the title is judged by the rule for application names,
  // including the comparison with the entries of `list`; `row` is passed on with it.
  CApplicationValues values;
  values.m_strAlias = title;
  return CApplicationRules::CheckOk(values, false, list, row, language);
}

std::optional<CDialogMessage> CheckThinAppSize(const std::string& width, const std::string& height, int& w, int& h) {
  auto number = [](const std::string& text, int& out) {
    // Digits alone are accepted, so signs and blanks are refused, and six of them at most keep
    // atoi well inside the range of an int. Both limits are included: 20 and 3000 pass.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::atoi(text.c_str());
    return out >= 20 && out <= 3000;
  };
  // The height is looked at only when the width passes. The outputs may be set even on a refusal:
  // "1024" and "10" leave 1024 and 10 behind, so callers should use them only when no message
  // comes back.
  if (number(width, w) && number(height, h)) return std::nullopt;
  return CDialogMessage{"Please enter an integer between 20 and 3000.", "Harbix", CDialogMessage::Warning};
}

// The text is shown as given, while the dialog's title comes from label 120 in the user's
// language.
CDialogMessage ThinAppError(const std::string& text, WORD language) {
  return CDialogMessage{text, GetLabelText(language, 0, 120), CDialogMessage::Error};
}
