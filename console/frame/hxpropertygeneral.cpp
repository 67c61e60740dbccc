/*
 * Shows a Linux terminal's information and settings in a grid and moves the settings both ways
 * between the two. InitPropList creates the items once under fixed names, and the other methods
 * find them by those names. LoadConfigTerminalLinux drives the rest: it refreshes the information,
 * lets ChoosePropertyGeneralWork pick between loading, storing and doing nothing, and then sets
 * which items can be edited. m_state supplies the choice lists and does the actual loading and
 * storing.
 */
#include "console/frame/hxpropertygeneral.h"

#include <wx/valtext.h>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/tabs/tabedits.h"
#include "logging/logfactory.h"

namespace {

// Item names (the grid's lookup keys; the labels are the shown texts).
constexpr const char* kInfoNames[] = {"TerminalType", "IPAddress",  "CommPort",    "UpTime",
                                      "SSHInfo",      "MACAddress", "SerialNumber"};
// Matched to kInfoNames by index, as is the value array in ShowInfo: index 1 joins "IPAddress",
// label 370 and info.ipAddress. A new entry must go to the same place in all three.
constexpr int kInfoLabels[] = {367, 370, 369, 366, 375, 373, 376};

using label_text::Label;

wxPGChoices ChoicesOf(const std::vector<std::string>& texts) {
  wxPGChoices choices;
  for (const std::string& text : texts) choices.Add(wxString::FromUTF8(text));
  return choices;
}

// The item's value as text. A text item gives its value itself: the shown
// text of the password item is its mask, never the secret.
std::string TextOf(const wxPGProperty* item) {
  if (!item) return {};
  const wxVariant value = item->GetValue();
  if (value.GetType() == "string") return value.GetString().utf8_string();
  // An enum item holds a number, so its text has to come from the item: with choices "a" and "b",
  // the value 1 reads as "b".
  return item->GetValueAsString().utf8_string();
}

}  // namespace

CHxPropertyGeneral::CHxPropertyGeneral(wxWindow* parent, int id)
    : CHxPropertyCommon(parent, id), m_state(GetInterfaceLanguage()) {}

// Makes the text the item's unedited state. Setting the value this way raises no change event, so
// m_notifyWindow hears nothing, and clearing the modified mark keeps bold for the user's own
// edits.
void CHxPropertyGeneral::SetReference(wxPGProperty* item, const std::string& text) {
  if (!item) return;
  item->SetValueFromString(wxString::FromUTF8(text));
  item->SetModifiedStatus(false);
  RefreshProperty(item);
}

void CHxPropertyGeneral::InitPropList() {
  SetCommonLook(false);
  auto group = [this](int label) {
    // The "G" name, such as "G365", stays the same whatever language the label is in.
    wxPGProperty* g = Append(new wxPropertyCategory(wxString::FromUTF8(Label(label)), wxString::Format("G%d", label)));
    m_groups.push_back(g);
    return g;
  };
  auto item = [this](wxPGProperty* g, wxPGProperty* p, int label, intptr_t data) {
    // The item must be in the grid before EnableProperty can act on it. The client data set below
    // is what EnableGroupItems reads later, so information items stay disabled when the editable
    // ones are switched on.
    AppendIn(g, p);
    p->SetHelpString(wxString::FromUTF8(Label(label)));
    p->SetClientData(reinterpret_cast<void*>(data));
    if (data == kInformationItem) {
      p->ChangeFlag(wxPG_PROP_READONLY, true);
      EnableProperty(p, false);
    }
    return p;
  };

  wxPGProperty* info = group(365);
  for (size_t i = 0; i < std::size(kInfoNames); ++i)
    item(info, new wxStringProperty(wxString::FromUTF8(Label(kInfoLabels[i])), kInfoNames[i]), kInfoLabels[i],
         kInformationItem);

  wxPGProperty* fqdn = group(601);
  item(fqdn, new wxStringProperty(wxString::FromUTF8(Label(602)), "Hostname"), 602, 0);
  item(fqdn, new wxStringProperty(wxString::FromUTF8(Label(603)), "Domain"), 603, 0);

  wxPGProperty* remote = group(604);
  wxPGProperty* password = item(remote, new wxStringProperty(wxString::FromUTF8(Label(605)), "VNCPassword"), 605, 0);
  // Drawn and edited masked; the value never shows in clear.
  password->SetAttribute(wxPG_STRING_PASSWORD, true);

  wxPGProperty* scan = group(606);
  wxPGProperty* port = item(scan, new wxStringProperty(wxString::FromUTF8(Label(408)), "ListenPort"), 408, 0);
  wxTextValidator digits(wxFILTER_INCLUDE_CHAR_LIST);
  // This filters characters, not the size of the number: 70000 can still be typed.
  digits.SetCharIncludes("0123456789");
  port->SetValidator(digits);

  std::vector<std::string> kiosk;
  for (const CGridIntOption& o : m_state.KioskOptions()) kiosk.push_back(o.text);
  wxPGProperty* kioskGroup = group(618);
  wxPGChoices kioskChoices = ChoicesOf(kiosk);
  item(kioskGroup, new wxEnumProperty(wxString::FromUTF8(Label(619)), "Kiosk", kioskChoices), 619, 0);

  // The keyboard and language choices are filled at each load.
  wxPGProperty* keyboard = group(577);
  item(keyboard, new wxEnumProperty(wxString::FromUTF8(Label(578)), "Keyboard"), 578, 0);
  wxPGProperty* language = group(579);
  item(language, new wxEnumProperty(wxString::FromUTF8(Label(579)), "Language"), 579, 0);

  // Nothing can be edited until LoadConfigTerminalLinux has run for a terminal and allowed it.
  for (wxPGProperty* g : m_groups) EnableGroupItems(this, g, false);
}

wxPGProperty* CHxPropertyGeneral::GetItem(const char* name) const { return GetPropertyByName(name); }

void CHxPropertyGeneral::ShowInfo(const CPropertyGeneralInfo& info) {
  const std::string* values[] = {&info.terminalType, &info.ipAddress,  &info.commPort,    &info.upTime,
                                 &info.sshInfo,      &info.macAddress, &info.serialNumber};
  for (size_t i = 0; i < std::size(kInfoNames); ++i) SetReference(GetItem(kInfoNames[i]), *values[i]);
}

void CHxPropertyGeneral::ShowValues(const CPropertyGeneralValues& v) {
  auto fill = [this](const char* name, const CGridStrOptions& options) {
    std::vector<std::string> texts;
    for (const CGridStrOption& o : options) texts.push_back(o.text);
    if (wxPGProperty* p = GetItem(name)) p->SetChoices(ChoicesOf(texts));
  };
  // The choices must be replaced before SetReference runs on these items, because an enum item
  // resolves its text against its current choices.
  fill("Keyboard", m_state.KeyboardOptions());
  fill("Language", m_state.LanguageOptions());
  SetReference(GetItem("Hostname"), v.hostName);
  SetReference(GetItem("Domain"), v.domain);
  SetReference(GetItem("VNCPassword"), v.vncPassword);
  SetReference(GetItem("ListenPort"), v.sshPort);
  SetReference(GetItem("Kiosk"), v.kiosk);
  SetReference(GetItem("Keyboard"), v.keyboard);
  SetReference(GetItem("Language"), v.language);
}

CPropertyGeneralValues CHxPropertyGeneral::GetValues() const {
  CPropertyGeneralValues v;
  v.hostName = TextOf(GetItem("Hostname"));
  v.domain = TextOf(GetItem("Domain"));
  v.vncPassword = TextOf(GetItem("VNCPassword"));
  v.sshPort = TextOf(GetItem("ListenPort"));
  v.kiosk = TextOf(GetItem("Kiosk"));
  v.keyboard = TextOf(GetItem("Keyboard"));
  v.language = TextOf(GetItem("Language"));
  return v;
}

int CHxPropertyGeneral::LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int flag) {
  if (!terminal) return 0;
  ShowInfo(GetPropertyGeneralInfo(*terminal));
  // Read once, so the choice of work and the enabling below rest on the same status.
  const DWORD status = terminal->GetStatus();
  switch (ChoosePropertyGeneralWork(status, flag, m_state.IsLoadedFrom(*terminal))) {
    // Load is the argument of ShowValues, so it has finished before ShowValues takes the choice
    // lists from m_state.
    case PropertyGeneralWork::kLoad: ShowValues(m_state.Load(*terminal)); break;
    case PropertyGeneralWork::kStore: {
      CPropertyGeneralValues values = GetValues();
      LogTabLines(m_state.Store(*terminal, values).logLines);
      // The grid shows what now stands as stored; a refused port comes back.
      SetReference(GetItem("ListenPort"), values.sshPort);
      // After a store the edits count as the saved state, so the bold marks go.
      for (wxPGProperty* g : m_groups) g->SetModifiedStatus(false);
      ClearModifiedStatus();
      break;
    }
    case PropertyGeneralWork::kNone: break;
  }
  const bool enabled = PropertyGeneralItemsEnabled(status);
  // Done after each kind of work, including none, so the items follow the terminal's status even
  // when no value moved.
  for (wxPGProperty* g : m_groups) EnableGroupItems(this, g, enabled);
  return 0;
}
