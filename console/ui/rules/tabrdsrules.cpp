/*
 * Turns the remote desktop settings of a terminal into a form and back: a FreeRDP argument line in
 * one namespace and the AppliDis connection values in another. The argument line is cut at blanks,
 * known options become fields, and the remainder is kept as extra text. Load fills both the raw
 * line and the parsed options. Store compares the form as loaded with the current one, so the
 * caller must keep the loaded copy, and changes the line in place through ApplyFreerdpOptions,
 * leaving the user's other arguments and their order alone.
 */
#include "console/ui/rules/tabrdsrules.h"

#include <algorithm>
#include <cstdlib>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/rules/tabgeneralrules.h"

namespace {

constexpr char kFreerdp[] = "freerdp";
constexpr char kApplidis[] = "systancia/applidis";

// Options are compared with whole pieces cut at blanks, so a constant with a blank inside would
// not be recognised.
constexpr char kSmartcard[] = "/smartcard";
constexpr char kClipboard[] = "+clipboard";
constexpr char kDrives[] = "/drive:USB,/media";
constexpr char kFonts[] = "+fonts";
constexpr char kSound[] = "/sound";
constexpr char kNoBar[] = "-floatbar";
constexpr char kH264420[] = "/gfx-h264:AVC420";
constexpr char kH264444[] = "/gfx-h264:AVC444";
// Matched as a prefix of 8 characters. That length is written out in ParseFreerdpParam and
// ApplyFreerdpOptions and has to change with this text.
constexpr char kSerial[] = "/serial:";

// The pieces of an argument text between single blanks, every byte kept:
// an empty text is one empty piece, two blanks in a row give an empty one.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t blank = text.find(' ', start);
    // Joining the pieces with single blanks gives the text back exactly, which ApplyFreerdpOptions
    // relies on. "a  b" gives "a", "" and "b"; "a " gives "a" and "".
    pieces.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) return pieces;
    start = blank + 1;
  }
}

void Append(std::string& text, const std::string& piece) {
  if (!text.empty()) text += ' ';
  text += piece;
}

// Filled while the program starts, so CaptionRows must not be called from the initialiser of a
// global in another source file.
const std::vector<DialogItemLabel> kCaptions = {
    {IDC_RDS_GROUP, 677, 0},         {IDC_RDS_REDIRECTION, 678, 0},   {IDC_RDS_CLIPBOARD, 683, 0},
    {IDC_RDS_DRIVES, 679, 0},        {IDC_RDS_FONTS, 684, 0},         {IDC_RDS_SOUND, 682, 0},
    {IDC_RDS_NO_BAR, 689, 0},        {IDC_RDS_H264_OFF, 291, 0},      {IDC_RDS_SERIAL_LABEL, 680, 0},
    {IDC_RDS_ARGS_LABEL, 688, 0},    {IDC_SYST_SERVER_LABEL, 441, 0}, {IDC_SYST_PORT_LABEL, 433, 0},
    {IDC_SYST_PATH_LABEL, 690, 0},   {IDC_SYST_USER_LABEL, 785, 0},   {IDC_SYST_PASSWORD_LABEL, 446, 0},
    {IDC_SYST_DOMAIN_LABEL, 603, 0}, {IDC_SYST_TYPE_GROUP, 691, 0},   {IDC_SYST_TYPE_LAST, 692, 0},
    {IDC_SYST_TYPE_TS, 693, 0},      {IDC_SYST_TYPE_VIRTUAL, 694, 0}, {IDC_SYST_TYPE_PROGRAM, 695, 0},
    {IDC_SYST_INSECURE, 696, 0},
};

}  // namespace

// Builds the line in a fixed order with the extra arguments last. Smartcard, h264 444 and extra
// "/f" give "/smartcard /gfx-h264:AVC444 /f". An h264 value other than 420 or 444 adds nothing.
// Parsing a line and building it again can therefore reorder it; ApplyFreerdpOptions does not.
std::string BuildFreerdpParam(const CFreerdpOptions& o) {
  std::string text;
  if (o.smartcard) Append(text, kSmartcard);
  if (o.clipboard) Append(text, kClipboard);
  if (o.drives) Append(text, kDrives);
  if (o.fonts) Append(text, kFonts);
  if (o.sound) Append(text, kSound);
  if (o.noConnectionBar) Append(text, kNoBar);
  if (o.h264 == 420) Append(text, kH264420);
  if (o.h264 == 444) Append(text, kH264444);
  if (!o.serial.empty()) Append(text, kSerial + o.serial);
  if (!o.extra.empty()) Append(text, o.extra);
  return text;
}

// Switches need an exact match: "/sound:x" is not the sound option and goes into extra. When the
// H.264 or serial option is repeated, the last one wins, because each overwrites the one before.
CFreerdpOptions ParseFreerdpParam(const std::string& text) {
  CFreerdpOptions o;
  for (const std::string& token : SplitAtBlanks(text)) {
    if (token == kSmartcard) {
      o.smartcard = true;
    } else if (token == kClipboard) {
      o.clipboard = true;
    } else if (token == kDrives) {
      o.drives = true;
    } else if (token == kFonts) {
      o.fonts = true;
    } else if (token == kSound) {
      o.sound = true;
    } else if (token == kNoBar) {
      o.noConnectionBar = true;
    } else if (token == kH264420) {
      o.h264 = 420;
    } else if (token == kH264444) {
      o.h264 = 444;
    } else if (token.compare(0, 8, kSerial) == 0) {
      o.serial = token.substr(8);
    } else if (!token.empty() || !o.extra.empty()) {
      // An empty token (two blanks in a row) keeps its blank once other
      // arguments came before it.
      o.extra += o.extra.empty() ? token : " " + token;
    }
  }
  return o;
}

// Rewrites just the options that differ from what the text already says. Where text and options
// disagree, the options win: clipboard set and no "+clipboard" in the text appends it.
// options.extra is not looked at, since the other arguments come from the text itself.
std::string ApplyFreerdpOptions(const std::string& text, const CFreerdpOptions& options) {
  const CFreerdpOptions now = ParseFreerdpParam(text);
  std::vector<std::string> tokens = SplitAtBlanks(text);
  // Takes out every match. With "+fonts +fonts", one copy left behind would still switch the
  // option on.
  auto remove = [&](auto&& match) { tokens.erase(std::remove_if(tokens.begin(), tokens.end(), match), tokens.end()); };
  auto append = [&](const std::string& token) {
    // An empty text has one empty token: the option takes its place.
    if (tokens.size() == 1 && tokens[0].empty()) tokens.clear();
    // Had the empty piece stayed, joining would put a blank in front of the first option.
    tokens.push_back(token);
  };
  // The last token that matches, which is the one in force.
  auto last = [&](auto&& match) {
    // The index is unsigned, so it is tested before it is lowered; "i >= 0" would hold for ever.
    for (size_t i = tokens.size(); i-- > 0;)
      if (match(tokens[i])) return static_cast<long>(i);
    return -1L;
  };
  const struct {
    bool CFreerdpOptions::*flag;
    const char* token;
  } kSwitches[] = {{&CFreerdpOptions::smartcard, kSmartcard}, {&CFreerdpOptions::clipboard, kClipboard},
                   {&CFreerdpOptions::drives, kDrives},       {&CFreerdpOptions::fonts, kFonts},
                   {&CFreerdpOptions::sound, kSound},         {&CFreerdpOptions::noConnectionBar, kNoBar}};
  for (const auto& sw : kSwitches) {
    // An option that already agrees is skipped, so its place and any repeats stay as typed.
    if (now.*sw.flag == options.*sw.flag) continue;
    const std::string token = sw.token;
    if (options.*sw.flag)
      append(token);
    else
      remove([&](const std::string& t) { return t == token; });
  }
  if (now.h264 != options.h264) {
    auto isH264 = [](const std::string& t) { return t == kH264420 || t == kH264444; };
    const std::string token = options.h264 == 444 ? kH264444 : kH264420;
    // Searched after the switches are done, since removing tokens moves the positions. Replacing
    // the last match is enough: in "/gfx-h264:AVC420 /x /gfx-h264:AVC444", changing to 420 alters
    // the third token and the first no longer matters.
    const long at = last(isH264);
    if (options.h264 == 0)
      remove(isH264);
    else if (at >= 0)
      tokens[static_cast<size_t>(at)] = token;
    else
      append(token);
  }
  // Works like H.264: a new port replaces the last serial token or is appended. An empty port
  // removes them all, or an earlier one would come back into force.
  if (now.serial != options.serial) {
    auto isSerial = [](const std::string& t) { return t.compare(0, 8, kSerial) == 0; };
    const long at = last(isSerial);
    if (options.serial.empty())
      remove(isSerial);
    else if (at >= 0)
      tokens[static_cast<size_t>(at)] = kSerial + options.serial;
    else
      append(kSerial + options.serial);
  }
  // With no option changed this gives the input back byte for byte, double blanks included.
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i) out += ' ';
    out += tokens[i];
  }
  return out;
}

void CTabRDSRules::Reset(CTabRDSForm& form) { form = CTabRDSForm(); }

void CTabRDSRules::Load(CTabRDSForm& form, const CConfigurationTerminal& terminal) {
  // Read without unquoting, matching Store, which writes this text without ToConfigValue.
  form.args = GetConfigValue(terminal, kFreerdp, "param", 0);
  form.freerdp = ParseFreerdpParam(form.args);
  form.server = ReadUnquoted(terminal, kApplidis, "urlSRV");
  form.port = ReadUnquoted(terminal, kApplidis, "portSRV");
  form.path = ReadUnquoted(terminal, kApplidis, "pathSRV");
  // The default is put in the form alone. Store compares with the loaded form, so it is not
  // written unless the user changes the path.
  if (form.path.empty()) form.path = kDefaultPath;
  form.user = ReadUnquoted(terminal, kApplidis, "username");
  form.password = ReadUnquoted(terminal, kApplidis, "password");
  form.domain = ReadUnquoted(terminal, kApplidis, "Domain");
  const std::string type = ReadUnquoted(terminal, kApplidis, "cnectType");
  // A missing type selects 1. "2" gives 2, while "7" and "abc" give -1, which Store does not
  // write.
  if (type.empty()) {
    form.connection = 1;
  } else {
    char* end = nullptr;
    const long n = std::strtol(type.c_str(), &end, 10);
    form.connection = (end != type.c_str() && n >= 0 && n <= 3) ? static_cast<int>(n) : -1;
  }
  form.ssl = cstr::EqualsNoCase(ReadUnquoted(terminal, kApplidis, "SSL"), "1");
  form.forceInsecure = cstr::EqualsNoCase(ReadUnquoted(terminal, kApplidis, "forceInsecure"), "1");
}

CTabStoreResult CTabRDSRules::Store(CConfigurationTerminal& terminal, const CTabRDSForm& loaded,
                                    const CTabRDSForm& current) {
  CTabStoreResult result;
  // Stores the value as given, so callers quote where needed. The name is recorded with its
  // namespace, as in "freerdp/param".
  auto write = [&](const char* ns, const char* variable, const std::string& value) {
    SetConfigValue(terminal, ns, variable, value);
    result.written.push_back(std::string(ns) + "/" + variable);
  };
  // Compares the two forms, not the configuration, so a field the user left alone is not written
  // even if its stored text is unusual.
  auto text = [&](const char* variable, const std::string CTabRDSForm::*field) {
    if (loaded.*field != current.*field) write(kApplidis, variable, ToConfigValue(current.*field));
  };
  // The argument text is written as it stands (it is a command line),
  // changed only where an option was switched.
  if (loaded.freerdp != current.freerdp || loaded.args != current.args)
    write(kFreerdp, "param", ApplyFreerdpOptions(current.args, current.freerdp));
  text("urlSRV", &CTabRDSForm::server);
  // Just a changed port is judged, so a bad one already stored does not count as refused. After a
  // refusal the old port stays and the remaining fields are still stored.
  if (loaded.port != current.port && !CheckPorts(current).empty())
    result.refused.emplace_back(std::string(kApplidis) + "/portSRV");
  else
    text("portSRV", &CTabRDSForm::port);
  text("pathSRV", &CTabRDSForm::path);
  text("username", &CTabRDSForm::user);
  text("password", &CTabRDSForm::password);
  text("Domain", &CTabRDSForm::domain);
  // A stored type no radio button shows stays until the user picks one.
  if (loaded.connection != current.connection && current.connection >= 0)
    write(kApplidis, "cnectType", StrFormat("%d", current.connection));
  if (loaded.ssl != current.ssl) write(kApplidis, "SSL", current.ssl ? "1" : "0");
  if (loaded.forceInsecure != current.forceInsecure)
    write(kApplidis, "forceInsecure", current.forceInsecure ? "1" : "0");
  return result;
}

// An empty result means the port is accepted; controlId is then left as it was and may be null.
std::string CTabRDSRules::CheckPorts(const CTabRDSForm& form, int* controlId) {
  std::string refusal = PortFieldRefusal("AppliDis server port", form.port, false);
  if (!refusal.empty() && controlId) *controlId = IDC_SYST_PORT;
  return refusal;
}

std::vector<std::pair<int, bool>> CTabRDSRules::Enabling(bool editable, bool administrator) {
  std::vector<std::pair<int, bool>> out;
  for (int id : {IDC_RDS_SMARTCARD, IDC_RDS_CLIPBOARD,  IDC_RDS_DRIVES,   IDC_RDS_FONTS,         IDC_RDS_SOUND,
                 IDC_RDS_NO_BAR,    IDC_RDS_H264_OFF,   IDC_RDS_H264_420, IDC_RDS_H264_444,      IDC_RDS_SERIAL,
                 IDC_SYST_SERVER,   IDC_SYST_PORT,      IDC_SYST_PATH,    IDC_SYST_USER,         IDC_SYST_PASSWORD,
                 IDC_SYST_DOMAIN,   IDC_SYST_TYPE_LAST, IDC_SYST_TYPE_TS, IDC_SYST_TYPE_VIRTUAL, IDC_SYST_TYPE_PROGRAM,
                 IDC_SYST_SSL})
    out.emplace_back(id, editable);
  // The raw argument line and the insecure switch also need an administrator. The option boxes
  // above do not, though they change the same line.
  out.emplace_back(IDC_RDS_ARGS, editable && administrator);
  out.emplace_back(IDC_SYST_INSECURE, editable && administrator);
  return out;
}

bool CTabRDSRules::FilterTyped(int controlId, const std::wstring& before, const std::wstring& after, long selectionEnd,
                               EditFilterResult* result) {
  // Other controls are not filtered: false tells the caller so, and *result is not touched. For
  // the serial field result must point to an object.
  if (controlId != IDC_RDS_SERIAL) return false;
  EditFilter filter;
  filter.kind = EditFilterKind::DeviceChars;
  *result = FilterTypedText(filter, before, after, selectionEnd);
  return true;
}

const std::vector<DialogItemLabel>& CTabRDSRules::CaptionRows() { return kCaptions; }
