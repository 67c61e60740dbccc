/*
 * Builds the network settings page of a terminal and carries values between its controls and a
 * CTabNetworkForm. CreateControls makes the controls in two columns, and small tables pair control
 * ids with form members, so that GetForm, FormToControls and the event binding walk the same rows.
 * A click or choice goes straight to EnableControls, while typed text first passes the filter in
 * OnEditText. EnableControls then has UpdateControlStates read the form back, ask CTabNetworkRules
 * what to enable and show, and call Relayout when the visible set changed, before it reports the
 * change. The Wi-Fi flag that BeforeEntry sets steers both rule queries.
 */
#include "console/ui/tabs/tabnetwork.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/ipv4field.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/tabs/tabedits.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

// Ties an address field to its place in the form through a pointer to member, so one loop can read
// or fill the fields; name is what EnableControls receives when the field changes.
struct AddressControl {
  int id;
  std::string CTabNetworkForm::*member;
  const char* name;
};
// Each id must belong to a CIPv4Field made in CreateControls, because FormToControls casts the
// control found and uses the result directly. A new address therefore needs both a row here and a
// field there.
const AddressControl kAddressControls[] = {
    {IDC_NETWORK_LAN_IP, &CTabNetworkForm::lanIp, "OnIpnFieldchangedIpLanaddress"},
    {IDC_NETWORK_LAN_MASK, &CTabNetworkForm::lanMask, "OnIpnFieldchangedIpLanmask"},
    {IDC_NETWORK_LAN_GATEWAY, &CTabNetworkForm::lanGateway, "OnIpnFieldchangedIpLangateway"},
    {IDC_NETWORK_WIFI_IP, &CTabNetworkForm::wifiIp, "OnIpnFieldchangedIpWifiaddress"},
    {IDC_NETWORK_WIFI_MASK, &CTabNetworkForm::wifiMask, "OnIpnFieldchangedIpWifimask"},
    {IDC_NETWORK_WIFI_GATEWAY, &CTabNetworkForm::wifiGateway, "OnIpnFieldchangedIpWifigateway"},
};
// The two DNS arrays run in parallel with form.dns: index 2 is IDC_NETWORK_DNS3, its change name
// and dns[2]. Keep the order and the length of four the same in each.
constexpr int kDnsIds[] = {IDC_NETWORK_DNS1, IDC_NETWORK_DNS2, IDC_NETWORK_DNS3, IDC_NETWORK_DNS4};
constexpr const char* kDnsNames[] = {"OnIpnFieldchangedIpdns1", "OnIpnFieldchangedIpdns2", "OnIpnFieldchangedIpdns3",
                                     "OnIpnFieldchangedIpdns4"};
// The index is shared with the form: kWepKeyIds[i] holds wepKeys[i], and a selected kWepTxIds[i]
// is stored as wepTxKey i. Selecting IDC_NETWORK_WEP_TX3 thus gives wepTxKey 2.
constexpr int kWepKeyIds[] = {IDC_NETWORK_WEP_KEY1, IDC_NETWORK_WEP_KEY2, IDC_NETWORK_WEP_KEY3, IDC_NETWORK_WEP_KEY4};
constexpr int kWepTxIds[] = {IDC_NETWORK_WEP_TX1, IDC_NETWORK_WEP_TX2, IDC_NETWORK_WEP_TX3, IDC_NETWORK_WEP_TX4};

struct NetworkTextControl {
  int id;
  std::string CTabNetworkForm::*member;
  const char* name;
};
// The controls of these rows, like the WEP key fields, also get an entry in m_editTexts, and that
// entry is what makes OnEditText filter their typing.
const NetworkTextControl kNetworkTextControls[] = {
    {IDC_NETWORK_DOH, &CTabNetworkForm::doh, "OnEnChangeEditDnsOverHttps"},
    {IDC_NETWORK_VLAN, &CTabNetworkForm::vlan, "OnEnChangeEditVlan"},
    {IDC_NETWORK_SSID_BLACKLIST, &CTabNetworkForm::ssidBlacklist, "OnEnChangeEditSsidBlacklist"},
    {IDC_NETWORK_ESSID, &CTabNetworkForm::essid, "OnEnChangeEditWifiEssid"},
    {IDC_NETWORK_AP_MAC, &CTabNetworkForm::apMacText, "OnEnChangeEditWifiApMacAddress"},
    {IDC_NETWORK_PSK, &CTabNetworkForm::psk, "OnEnChangeEditWifiWpaPassphrase"},
};

struct CheckControl {
  int id;
  bool CTabNetworkForm::*member;
  const char* name;
};
// Adding a row is enough to have a check box read, filled and bound, provided CreateControls also
// makes the control.
const CheckControl kCheckControls[] = {
    {IDC_NETWORK_DHCP_AUTOCONF, &CTabNetworkForm::dhcpAutoconf, "OnBnClickedCheckDhcpAutoconf"},
    {IDC_NETWORK_BRIDGE, &CTabNetworkForm::bridge, "OnBnClickedCheckActivateLanBridge"},
    {IDC_NETWORK_DISABLE_IPV6, &CTabNetworkForm::disableIpv6, "OnBnClickedCheckDeactivateIpv6Slaac"},
    {IDC_NETWORK_NO_WLAN_ON_LAN, &CTabNetworkForm::disableWlanOnLan, "OnBnClickedCheckDeactivateWifiWhenWired"},
};

// The change name of an edit.
const char* EditName(int id) {
  // The tables are searched in turn and the first match wins; an id found in none of them falls
  // through to the general name at the end.
  for (const AddressControl& a : kAddressControls)
    if (a.id == id) return a.name;
  for (int i = 0; i < 4; ++i) {
    if (kDnsIds[i] == id) return kDnsNames[i];
  }
  for (const NetworkTextControl& t : kNetworkTextControls)
    if (t.id == id) return t.name;
  static const char* const kWepNames[] = {"OnEnChangeEditWifiWEPKey1", "OnEnChangeEditWifiWEPKey2",
                                          "OnEnChangeEditWifiWEPKey3", "OnEnChangeEditWifiWEPKey4"};
  for (int i = 0; i < 4; ++i) {
    if (kWepKeyIds[i] == id) return kWepNames[i];
  }
  return "Edit";
}

// Label and control rows, the controls taking the width left.
wxFlexGridSizer* NetworkRows() {
  auto* rows = new wxFlexGridSizer(2, wxSize(8, 4));
  rows->AddGrowableCol(1, 1);
  return rows;
}

// Adds exactly two cells, which keeps the two-column grid in step. With an empty text the label
// stays blank until the caption loop in CreateControls reaches its id, so such a label needs a row
// in CaptionRows.
void AddNetworkRow(wxFlexGridSizer* rows, wxWindow* parent, int labelId, wxWindow* control, const char* text = "") {
  rows->Add(new wxStaticText(parent, labelId, wxString::FromUTF8(text)), 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(control, 1, wxEXPAND);
}

// The controls of a group are created as children of the sizer's static box, not of the group's
// parent; callers fetch it with GetStaticBox for this.
wxStaticBoxSizer* NetworkGroup(wxWindow* parent, int id, const char* text = "") {
  return new wxStaticBoxSizer(new wxStaticBox(parent, id, wxString::FromUTF8(text)), wxVERTICAL);
}

constexpr int kFieldWidth = 140;
constexpr int kColumnGap = 6;

}  // namespace

CTabNetwork::CTabNetwork() = default;
CTabNetwork::~CTabNetwork() = default;

// The order matters: controls first, then captions and choice entries, then handlers, and last the
// reset values with a first visibility pass. Sizers that Relayout needs later are kept in members
// along the way.
void CTabNetwork::CreateControls() {
  m_area = CreateScrolledArea();
  wxWindow* area = m_area;
  const int gap = kColumnGap;
  // Fixes the minimum width of the field and leaves its height, given as -1, to the control.
  auto address = [](wxWindow* parent, int id) {
    auto* field = new CIPv4Field(parent, id);
    field->SetMinSize(wxSize(kFieldWidth, -1));
    return field;
  };
  auto edit = [](wxWindow* parent, int id, long style = 0) {
    return new wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxSize(kFieldWidth, -1), style);
  };

  // ---- left column: LAN addressing, DNS, advanced switches ----
  auto* left = new wxBoxSizer(wxVERTICAL);
  wxStaticBoxSizer* lan = NetworkGroup(area, IDC_NETWORK_LAN_GROUP);
  wxWindow* box = lan->GetStaticBox();
  auto* lanModes = new wxBoxSizer(wxHORIZONTAL);
  // wxRB_GROUP opens a new radio group and the buttons made after it without the flag join it, so
  // the static button must directly follow this one.
  lanModes->Add(new wxRadioButton(box, IDC_NETWORK_LAN_DHCP, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP),
                0, wxRIGHT, 16);
  lanModes->Add(new wxRadioButton(box, IDC_NETWORK_LAN_STATIC, wxString()));
  lan->Add(lanModes, 0, wxALL, 4);
  wxFlexGridSizer* rows = NetworkRows();
  AddNetworkRow(rows, box, IDC_NETWORK_LAN_IP_LABEL, address(box, IDC_NETWORK_LAN_IP));
  AddNetworkRow(rows, box, IDC_NETWORK_LAN_MASK_LABEL, address(box, IDC_NETWORK_LAN_MASK));
  AddNetworkRow(rows, box, IDC_NETWORK_LAN_GATEWAY_LABEL, address(box, IDC_NETWORK_LAN_GATEWAY));
  lan->Add(rows, 0, wxEXPAND | wxALL, 4);
  left->Add(lan, 0, wxEXPAND | wxBOTTOM, gap);

  wxStaticBoxSizer* dns = NetworkGroup(area, IDC_NETWORK_DNS_GROUP, "DNS");
  box = dns->GetStaticBox();
  rows = NetworkRows();
  const int dnsLabels[] = {IDC_NETWORK_DNS1_LABEL, IDC_NETWORK_DNS2_LABEL, IDC_NETWORK_DNS3_LABEL,
                           IDC_NETWORK_DNS4_LABEL};
  for (int i = 0; i < 4; ++i) AddNetworkRow(rows, box, dnsLabels[i], address(box, kDnsIds[i]));
  AddNetworkRow(rows, box, IDC_NETWORK_DOH_LABEL, edit(box, IDC_NETWORK_DOH), "DNS over HTTPS");
  dns->Add(rows, 0, wxEXPAND | wxALL, 4);
  left->Add(dns, 0, wxEXPAND | wxBOTTOM, gap);

  wxStaticBoxSizer* advanced = NetworkGroup(area, IDC_NETWORK_ADVANCED_GROUP);
  box = advanced->GetStaticBox();
  advanced->Add(new wxCheckBox(box, IDC_NETWORK_DHCP_AUTOCONF, wxString()), 0, wxALL, 4);
  advanced->Add(new wxCheckBox(box, IDC_NETWORK_BRIDGE, wxString()), 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
  advanced->Add(new wxCheckBox(box, IDC_NETWORK_DISABLE_IPV6, wxString()), 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
  advanced->Add(
      new wxCheckBox(box, IDC_NETWORK_NO_WLAN_ON_LAN, wxString::FromUTF8("Désactiver wifi quand connecté LAN")), 0,
      wxLEFT | wxRIGHT | wxBOTTOM, 4);
  rows = NetworkRows();
  AddNetworkRow(rows, box, IDC_NETWORK_VLAN_LABEL, edit(box, IDC_NETWORK_VLAN), "Vlan ID");
  advanced->Add(rows, 0, wxEXPAND | wxALL, 4);
  left->Add(advanced, 0, wxEXPAND | wxBOTTOM, gap);
  // Both are kept because the advanced group changes columns at run time: Relayout detaches it
  // from one sizer and adds it to the other.
  m_left = left;
  m_advanced = advanced;

  // ---- right column: the Wi-Fi block ----
  auto* right = new wxBoxSizer(wxVERTICAL);
  m_right = right;
  wxStaticBoxSizer* wifi = NetworkGroup(area, IDC_NETWORK_WIFI_GROUP, "WIFI");
  wxWindow* wifiBox = wifi->GetStaticBox();

  // The address, access point and authentication groups are children of the Wi-Fi box, so hiding
  // that one box takes the whole block off the screen.
  wxStaticBoxSizer* wifiIp = NetworkGroup(wifiBox, IDC_NETWORK_WIFI_IP_GROUP);
  box = wifiIp->GetStaticBox();
  auto* wifiModes = new wxBoxSizer(wxHORIZONTAL);
  wifiModes->Add(
      new wxRadioButton(box, IDC_NETWORK_WIFI_DHCP, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
      wxRIGHT, 16);
  wifiModes->Add(new wxRadioButton(box, IDC_NETWORK_WIFI_STATIC, wxString()));
  wifiIp->Add(wifiModes, 0, wxALL, 4);
  rows = NetworkRows();
  AddNetworkRow(rows, box, IDC_NETWORK_WIFI_IP_LABEL, address(box, IDC_NETWORK_WIFI_IP));
  AddNetworkRow(rows, box, IDC_NETWORK_WIFI_MASK_LABEL, address(box, IDC_NETWORK_WIFI_MASK));
  AddNetworkRow(rows, box, IDC_NETWORK_WIFI_GATEWAY_LABEL, address(box, IDC_NETWORK_WIFI_GATEWAY));
  wifiIp->Add(rows, 0, wxEXPAND | wxALL, 4);
  wifi->Add(wifiIp, 0, wxEXPAND | wxALL, 4);

  wxStaticBoxSizer* ap = NetworkGroup(wifiBox, IDC_NETWORK_AP_GROUP);
  box = ap->GetStaticBox();
  rows = NetworkRows();
  AddNetworkRow(rows, box, IDC_NETWORK_ESSID_LABEL, edit(box, IDC_NETWORK_ESSID), "ESSID :");
  m_channel = new CComboBoxWifiChannel(box, IDC_NETWORK_CHANNEL);
  AddNetworkRow(rows, box, IDC_NETWORK_CHANNEL_LABEL, m_channel);
  m_mode = new CComboBoxWifiMode(box, IDC_NETWORK_MODE);
  AddNetworkRow(rows, box, IDC_NETWORK_MODE_LABEL, m_mode);
  auto* macRadios = new wxBoxSizer(wxHORIZONTAL);
  // The three buttons form one group. GetForm tests the first two and takes the third as the
  // remaining case, so a fourth choice would need a change there as well.
  macRadios->Add(
      new wxRadioButton(box, IDC_NETWORK_AP_MAC_OFF, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP), 0,
      wxRIGHT | wxALIGN_CENTER_VERTICAL, 8);
  macRadios->Add(new wxRadioButton(box, IDC_NETWORK_AP_MAC_AUTO, wxString()), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 8);
  macRadios->Add(new wxRadioButton(box, IDC_NETWORK_AP_MAC_FIXED, wxString()), 0, wxRIGHT | wxALIGN_CENTER_VERTICAL, 8);
  // The fixed address goes under the three choices: beside them the row
  // was wider than the column.
  auto* mac = new wxBoxSizer(wxVERTICAL);
  mac->Add(macRadios, 0);
  mac->Add(edit(box, IDC_NETWORK_AP_MAC), 0, wxEXPAND | wxTOP, 2);
  rows->Add(new wxStaticText(box, IDC_NETWORK_AP_MAC_LABEL, "MAC Address :"), 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(mac, 1, wxEXPAND);
  AddNetworkRow(rows, box, IDC_NETWORK_SSID_BLACKLIST_LABEL, edit(box, IDC_NETWORK_SSID_BLACKLIST));
  ap->Add(rows, 0, wxEXPAND | wxALL, 4);
  wifi->Add(ap, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);

  wxStaticBoxSizer* auth = NetworkGroup(wifiBox, IDC_NETWORK_AUTH_GROUP);
  wxWindow* authBox = auth->GetStaticBox();
  rows = NetworkRows();
  m_auth = new CComboBoxWifiAuthenticationMode(authBox, IDC_NETWORK_AUTH);
  AddNetworkRow(rows, authBox, IDC_NETWORK_AUTH_LABEL, m_auth);
  auth->Add(rows, 0, wxEXPAND | wxALL, 4);

  // The WEP keys and the passphrase take the same place: at most one of
  // the two groups is shown.
  wxStaticBoxSizer* wep = NetworkGroup(authBox, IDC_NETWORK_WEP_GROUP);
  box = wep->GetStaticBox();
  // The radio buttons of one group are made one after the other.
  new wxRadioButton(box, IDC_NETWORK_WEP_TX1, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  for (int i = 1; i < 4; ++i) new wxRadioButton(box, kWepTxIds[i], wxString());
  // A hidden fifth member of the transmit key group. Selecting it clears the four visible buttons,
  // which is how the page shows a form whose wepTxKey is -1; it must be made right after them to
  // belong to their group.
  m_noTxKey = new wxRadioButton(box, wxID_ANY, wxString());
  m_noTxKey->Hide();
  rows = NetworkRows();
  for (int i = 0; i < 4; ++i) {
    // The buttons already exist, made in one run above to keep their group together; here they are
    // looked up inside the box and placed beside their key fields.
    rows->Add(FindWindowById(kWepTxIds[i], box), 0, wxALIGN_CENTER_VERTICAL);
    rows->Add(edit(box, kWepKeyIds[i], wxTE_PASSWORD), 1, wxEXPAND);
  }
  // Fills the button column of the last row, so that the text added next stands under the key
  // fields.
  rows->AddSpacer(0);
  rows->Add(new wxStaticText(box, IDC_NETWORK_WEP_DEFAULT_LABEL, wxString()));
  wep->Add(rows, 0, wxEXPAND | wxALL, 4);
  auth->Add(wep, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);

  wxStaticBoxSizer* psk = NetworkGroup(authBox, IDC_NETWORK_PSK_GROUP);
  box = psk->GetStaticBox();
  auto* pskRow = new wxBoxSizer(wxHORIZONTAL);
  pskRow->Add(new wxStaticText(box, IDC_NETWORK_PSK_LABEL, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  pskRow->Add(edit(box, IDC_NETWORK_PSK, wxTE_PASSWORD), 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  pskRow->Add(new wxButton(box, IDC_NETWORK_SHOW_PSK, "Voir"), 0, wxALIGN_CENTER_VERTICAL);
  psk->Add(pskRow, 0, wxEXPAND | wxALL, 4);
  auth->Add(psk, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  wifi->Add(auth, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
  right->Add(wifi, 0, wxEXPAND);
  // Keeps the column's place when the Wi-Fi block is hidden.
  right->AddStretchSpacer(1);

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  // The right column takes the width left; without Wi-Fi the two share it
  // (Relayout), so no part of the page stays empty.
  columns->Add(left, 0, wxEXPAND | wxRIGHT, 2 * gap);
  columns->Add(right, 1, wxEXPAND);
  m_columns = columns;
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(columns, 0, wxEXPAND | wxALL, 2 * gap);
  m_area->SetSizer(page);

  const WORD language = GetInterfaceLanguage();
  // SetLabelText belongs to wxControl, hence the cast, and it shows an ampersand as a plain
  // character instead of a shortcut mark. A row whose control is not found is passed over.
  for (const DialogItemLabel& row : CTabNetworkRules::CaptionRows()) {
    if (auto* control = dynamic_cast<wxControl*>(FindControl(row.controlId)))
      control->SetLabelText(wxString::FromUTF8(GetLabelText(language, 0, row.labelId)));
  }
  if (wxWindow* autoconf = FindControl(IDC_NETWORK_DHCP_AUTOCONF))
    autoconf->SetToolTip(wxString::FromUTF8(GetLabelText(language, 0, 598)));
  // The choices need their entries before a form value can be selected in them, so they are filled
  // ahead of the reset below.
  m_channel->Fill();
  m_mode->Fill();
  m_auth->Fill();

  // ---- handlers ----
  for (const AddressControl& a : kAddressControls) Bind(wxEVT_TEXT, &CTabNetwork::OnEditText, this, a.id);
  // Text, check box, radio and choice events are command events and travel up to the parents, so
  // binding them on the page by id reaches controls nested several boxes deep.
  for (int id : kDnsIds) Bind(wxEVT_TEXT, &CTabNetwork::OnEditText, this, id);
  for (const NetworkTextControl& t : kNetworkTextControls) Bind(wxEVT_TEXT, &CTabNetwork::OnEditText, this, t.id);
  for (int id : kWepKeyIds) Bind(wxEVT_TEXT, &CTabNetwork::OnEditText, this, id);
  for (const CheckControl& c : kCheckControls) {
    const char* name = c.name;
    Bind(
        wxEVT_CHECKBOX, [this, name](wxCommandEvent&) { EnableControls(name); }, c.id);
  }
  struct Click {
    int id;
    const char* name;
  };
  for (const Click& c : {Click{IDC_NETWORK_LAN_DHCP, "OnBnClickedRadioIpLanDhcp"},
                         Click{IDC_NETWORK_LAN_STATIC, "OnBnClickedRadioIpLanStatic"},
                         Click{IDC_NETWORK_WIFI_DHCP, "OnBnClickedRadioIpWifiDhcp"},
                         Click{IDC_NETWORK_WIFI_STATIC, "OnBnClickedRadioIpWifiStatic"},
                         Click{IDC_NETWORK_AP_MAC_OFF, "OnBnClickedRadioWifiApOff"},
                         Click{IDC_NETWORK_AP_MAC_AUTO, "OnBnClickedRadioWifiApAuto"},
                         Click{IDC_NETWORK_AP_MAC_FIXED, "OnBnClickedRadioWifiApFixed"},
                         Click{IDC_NETWORK_WEP_TX1, "OnBnClickedRadioWifiWepKey1"},
                         Click{IDC_NETWORK_WEP_TX2, "OnBnClickedRadioWifiWepKey2"},
                         Click{IDC_NETWORK_WEP_TX3, "OnBnClickedRadioWifiWepKey3"},
                         Click{IDC_NETWORK_WEP_TX4, "OnBnClickedRadioWifiWepKey4"}}) {
    // The handler must capture this pointer and not the row: the Click objects live no longer than
    // the loop, while the string literal they point to lasts for the whole run.
    const char* name = c.name;
    Bind(
        wxEVT_RADIOBUTTON, [this, name](wxCommandEvent&) { EnableControls(name); }, c.id);
  }
  for (const Click& c : {Click{IDC_NETWORK_CHANNEL, "OnCbnSelchangeComboWifiChannel"},
                         Click{IDC_NETWORK_MODE, "OnCbnSelchangeComboWifiMode"},
                         Click{IDC_NETWORK_AUTH, "OnCbnSelchangeComboWifiAuthenticationMode"}}) {
    const char* name = c.name;
    Bind(
        wxEVT_CHOICE, [this, name](wxCommandEvent&) { EnableControls(name); }, c.id);
  }
  Bind(wxEVT_BUTTON, &CTabNetwork::OnShowPassphrase, this, IDC_NETWORK_SHOW_PSK);
  // Focus events do not travel up to the parent, so this handler is bound on the passphrase field
  // itself and not on the page by id.
  FindControl(IDC_NETWORK_PSK)->Bind(wxEVT_KILL_FOCUS, &CTabNetwork::OnPassphraseLeft, this);

  // The page starts in the layout for no Wi-Fi, not editable and no administrator. Show is called
  // here without comparing first, which gives each control listed by the rules a definite state
  // that UpdateControlStates can later compare against.
  ResetAllValues();
  for (const auto& [id, shown] : CTabNetworkRules::Visibility(GetForm(), false, false, false)) {
    if (wxWindow* control = FindControl(id)) control->Show(shown);
  }
  Relayout();
}

void CTabNetwork::Relayout() {
  // Without the Wi-Fi block the advanced switches take its column: no
  // column stays empty and the left one is not cut short.
  const wxWindow* wifi = FindControl(IDC_NETWORK_WIFI_GROUP);
  // IsShown gives the box's own flag even while the page itself is hidden, so the layout can be
  // settled before the page is on the screen.
  const bool advancedLeft = wifi != nullptr && wifi->IsShown();
  wxSizer* from = advancedLeft ? m_right : m_left;
  // The group is found in this sizer only if it stands in the wrong column, so repeated calls move
  // nothing. When the Wi-Fi box appears, for example, the right column still holds the group; it
  // is detached there and added to the left one below the DNS group.
  if (from != nullptr && from->GetItem(m_advanced) != nullptr) {
    // Detach takes the group out of the sizer without destroying it, so its controls keep their
    // contents through the move.
    from->Detach(m_advanced);
    if (advancedLeft)
      m_left->Add(m_advanced, 0, wxEXPAND | wxBOTTOM, kColumnGap);
    else
      m_right->Insert(0, m_advanced, 0, wxEXPAND | wxBOTTOM, kColumnGap);
  }
  // Beside the Wi-Fi block the left column keeps its own width; sharing
  // the width evenly would make the page wider than the container.
  if (m_columns != nullptr && m_columns->GetItem(m_left) != nullptr)
    m_columns->GetItem(m_left)->SetProportion(advancedLeft ? 0 : 1);
  RelayoutArea(m_area);
}

bool CTabNetwork::IsAdministrator() const {
  // Without a terminal tree the user counts as no administrator, which keeps the passphrase from
  // being shown.
  return GetTreeGroupTerm() != nullptr && GetTreeGroupTerm()->IsAdministrator();
}

// ---- form <-> controls ----

CTabNetworkForm CTabNetwork::GetForm() const {
  CTabNetworkForm f;
  // m_auth doubles as the sign that the controls exist; before that the caller gets a default
  // form.
  if (m_auth == nullptr) return f;
  auto radio = [this](int id) {
    const wxRadioButton* r = AsRadio(FindControl(id));
    return r != nullptr && r->GetValue();
  };
  f.lanDhcp = radio(IDC_NETWORK_LAN_DHCP);
  // Reads the static button and negates it, so Wi-Fi counts as DHCP unless static is really
  // selected; the LAN line above requires its DHCP button to be on.
  f.wifiDhcp = !radio(IDC_NETWORK_WIFI_STATIC);
  for (const AddressControl& a : kAddressControls) f.*a.member = GetControlText(a.id);
  for (int i = 0; i < 4; ++i) f.dns[i] = GetControlText(kDnsIds[i]);
  for (const NetworkTextControl& t : kNetworkTextControls) f.*t.member = GetControlText(t.id);
  for (const CheckControl& c : kCheckControls) f.*c.member = GetCheckState(c.id) > 0;
  f.apMac = radio(IDC_NETWORK_AP_MAC_OFF) ? kApMacOff : radio(IDC_NETWORK_AP_MAC_AUTO) ? kApMacAuto : kApMacFixed;
  f.channel = m_channel->GetValue();
  f.mode = m_mode->GetValue();
  f.auth = m_auth->GetValue();
  for (int i = 0; i < 4; ++i) f.wepKeys[i] = GetControlText(kWepKeyIds[i]);
  // Stays -1 when none of the four visible buttons is on, that is when m_noTxKey holds the
  // selection.
  f.wepTxKey = -1;
  for (int i = 0; i < 4; ++i) {
    if (radio(kWepTxIds[i])) f.wepTxKey = i;
  }
  return f;
}

void CTabNetwork::FormToControls(const CTabNetworkForm& f) {
  AsRadio(FindControl(f.lanDhcp ? IDC_NETWORK_LAN_DHCP : IDC_NETWORK_LAN_STATIC))->SetValue(true);
  AsRadio(FindControl(f.wifiDhcp ? IDC_NETWORK_WIFI_DHCP : IDC_NETWORK_WIFI_STATIC))->SetValue(true);
  // ChangeValue everywhere: filling the controls is not an edit.
  for (const AddressControl& a : kAddressControls)
    dynamic_cast<CIPv4Field*>(FindControl(a.id))->SetAddressText(f.*a.member);
  for (int i = 0; i < 4; ++i) dynamic_cast<CIPv4Field*>(FindControl(kDnsIds[i]))->SetAddressText(f.dns[i]);
  for (const NetworkTextControl& t : kNetworkTextControls) SetControlText(t.id, f.*t.member);
  for (const CheckControl& c : kCheckControls) SetCheckState(c.id, f.*c.member);
  // The array is indexed by f.apMac, so its order must follow the values of kApMacOff, kApMacAuto
  // and kApMacFixed, and the form must not carry a value outside them.
  const int macIds[] = {IDC_NETWORK_AP_MAC_OFF, IDC_NETWORK_AP_MAC_AUTO, IDC_NETWORK_AP_MAC_FIXED};
  AsRadio(FindControl(macIds[f.apMac]))->SetValue(true);
  // A channel the list does not offer leaves the choice empty, so that the selection of an earlier
  // form does not stay visible; the authentication mode below is treated alike.
  if (!m_channel->SelectValue(f.channel)) m_channel->SetCurSel(-1);
  m_mode->SelectValue(f.mode);
  if (!m_auth->SelectValue(f.auth)) m_auth->SetCurSel(-1);
  for (int i = 0; i < 4; ++i) SetControlText(kWepKeyIds[i], f.wepKeys[i]);
  // A key number of 0 to 3 selects its button; -1 or another value selects the hidden one, which
  // clears a choice left by the previous form.
  if (f.wepTxKey >= 0 && f.wepTxKey < 4)
    AsRadio(FindControl(kWepTxIds[f.wepTxKey]))->SetValue(true);
  else
    m_noTxKey->SetValue(true);
  // Notes the texts just filled in as the starting point against which OnEditText judges the next
  // typing. The address fields get no entry on purpose, as a missing entry means no filtering
  // there.
  m_editTexts.clear();
  for (int i = 0; i < 4; ++i) m_editTexts[kWepKeyIds[i]] = wxString::FromUTF8(f.wepKeys[i]).ToStdWstring();
  for (const NetworkTextControl& t : kNetworkTextControls)
    m_editTexts[t.id] = wxString::FromUTF8(f.*t.member).ToStdWstring();
}

// ---- load and store ----

void CTabNetwork::BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int direction) {
  // The condition as a whole decides between 1 and 0: a Linux entry with any nonzero m_wifiSupport
  // gives 1, and every other entry gives 0 whatever the terminal reports.
  m_wifiSupported = entry == TabEntry::Linux && terminal.m_wifiSupport != 0 ? 1 : 0;
  LogIf(Logger(), LOG_LEVEL_TRACE, "TermCanDisplayConfig=%s", TabYesNo(IsTabEditable(direction, terminal.GetStatus())));
}

void CTabNetwork::AfterFormShown(const CTabNetworkForm& form, const CConfigurationTerminal&) {
  LogIf(Logger(), LOG_LEVEL_DEBUG, "Wifi Auth Mode:%s", form.auth.c_str());
}

// ---- enabling and handlers ----

void CTabNetwork::EnableControls(const char* controlName) {
  CLogger* log = Logger();
  LogIf(log, LOG_LEVEL_TRACE,
        "CTabNetwork::EnableControls(%s) IsChangeNotityEnable=%d, WifiSupported=%d, CanDisplayConfig=%d",
        controlName ? controlName : "", IsChangeNotifyEnable(), m_wifiSupported, IsEditable());
  // The states are worked out afresh from the whole form, so the control name serves the trace
  // alone. They are brought up to date before the change is reported.
  UpdateControlStates();
  NotifyConfigChanged(nullptr);
}

void CTabNetwork::UpdateControlStates() {
  if (m_auth == nullptr) return;
  // The area stays enabled, so that a greyed page still scrolls.
  m_area->Enable(true);
  // The form is read from the controls, not from the stored configuration, so a radio button just
  // clicked already counts in the rules below.
  const CTabNetworkForm form = GetForm();
  const bool editable = IsEditable() != 0;
  for (const auto& [id, enabled] : CTabNetworkRules::Enabling(form, m_wifiSupported != 0, editable)) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
  // Remembers whether any control was really shown or hidden, so that ordinary typing, which
  // leaves the visible set alone, does not lay the page out again.
  bool changedLayout = false;
  for (const auto& [id, shown] :
       CTabNetworkRules::Visibility(form, m_wifiSupported != 0, editable, IsAdministrator())) {
    wxWindow* control = FindControl(id);
    if (control != nullptr && control->IsShown() != shown) {
      control->Show(shown);
      changedLayout = true;
    }
  }
  if (changedLayout) Relayout();
}

void CTabNetwork::OnEditText(wxCommandEvent& event) {
  // The id is copied because the event no longer exists when the delayed call runs.
  const int id = event.GetId();
  // The caret has its place once the edit has taken the typed text in.
  CallAfter([this, id] {
    auto* edit = dynamic_cast<wxTextCtrl*>(FindControl(id));
    if (edit == nullptr) return;
    // The address fields filter themselves and take every change.
    auto known = m_editTexts.find(id);
    // When the filter returns false the handler ends here, so the page neither updates its states
    // nor reports a change. A control without an entry skips the filter and goes on.
    if (known != m_editTexts.end() &&
        !FilterTypedEdit(
            *edit, known->second,
            [id](const std::wstring& before, const std::wstring& after, long caret, EditFilterResult* result) {
              return CTabNetworkRules::FilterTyped(id, before, after, caret, result);
            }))
      return;
    EnableControls(EditName(id));
  });
}

void CTabNetwork::Message(const std::string& text) {
  const std::string caption = wxTheApp != nullptr ? wxTheApp->GetAppDisplayName().utf8_string() : std::string();
  // A function set in m_message takes the place of the modal box and gets the same text and
  // caption; the caption is empty when there is no application object.
  if (m_message) {
    m_message(text, caption);
  } else {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK, this);
  }
}

void CTabNetwork::OnShowPassphrase(wxCommandEvent& /*event*/) {
  // For administrators, on a page that edits a terminal; nothing is logged.
  const CTabNetworkForm form = GetForm();
  // The conditions are checked again at the click and do not rely on the button being hidden or
  // greyed. What is shown is the passphrase now in the field, which may not be stored yet.
  if (!IsAdministrator() || IsEditable() == 0 || m_wifiSupported == 0 || !CTabNetworkRules::IsPskMode(form.auth))
    return;
  Message(form.psk);
}

void CTabNetwork::OnPassphraseLeft(wxFocusEvent& event) {
  // Lets the text control do its own work on losing the focus, which it needs to stay in a proper
  // state.
  event.Skip();
  const std::string psk = GetControlText(IDC_NETWORK_PSK);
  if (IsEditable() == 0 || CTabNetworkRules::IsStorablePsk(psk)) return;
  const WORD language = GetInterfaceLanguage();
  // The field's own caption serves as its name in the message, without the trailing blanks and
  // colons: a caption such as "Key : " becomes "Key".
  std::string name = GetLabelText(language, 0, 704);
  while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.pop_back();
  // The box opens after the focus change is finished, since a modal window would interfere with
  // it. Name and length are captured by value because the handler has returned by then; the length
  // counts the bytes of the string.
  CallAfter([this, name, length = static_cast<int>(psk.size()), language] {
    Message(FormatLabelText(language, 0, 14, name.c_str(), kPskMinLength, kPskMaxLength, length));
  });
}
