/*
 * Carries the OpenVPN and gateway settings of a terminal between its configuration and a
 * CTabOpenVPNForm. A page starts with Reset, then Load fills the form; later Store compares that
 * loaded form with the current one and writes the fields that differ, collecting what it wrote and
 * what it refused. CheckPorts, Enabling and FilterTyped judge a form or typed text without
 * touching the terminal. The remaining functions return fixed tables, each built at its first call
 * and kept for the whole run.
 */
#include "console/ui/rules/tabopenvpnrules.h"

#include <string_view>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/paths.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/model/shellquote.h"
#include "console/ui/rules/combolist.h"
#include "console/ui/rules/tabgeneralrules.h"
#include "console/ui/rules/tabnetworkrules.h"
#include "console/ui/rules/valuecombos.h"

namespace {

constexpr char kOpenVPN[] = "openvpn";
constexpr char kGateway[] = "hbgateway";

// The value a list shows for a stored value: its row's value, the first
// row for an empty value, and `shown` (what the reset left) otherwise.
template <typename Rules>
std::string ListValue(const std::string& stored, const std::string& shown) {
  CComboListMemory list;
  Rules rules(list);
  rules.Fill();
  // Selected first so that this row remains when the next call finds no row for the stored value.
  rules.SelectValue(shown);
  rules.SelectValue(stored);
  return rules.GetValue();
}

}  // namespace

void CTabOpenVPNRules::Reset(CTabOpenVPNForm& form) { form = CTabOpenVPNForm(); }

// Reset has to run before this: the three list fields pass their present content to ListValue as
// the fallback. With a stored cipher that the list lacks, a freshly reset form keeps "BF-CBC",
// while a form left from another terminal would keep that terminal's cipher.
void CTabOpenVPNRules::Load(CTabOpenVPNForm& form, const CConfigurationTerminal& terminal) {
  form.enabled = IsTrue(ReadUnquoted(terminal, kOpenVPN, "enabled"));
  form.server = ReadUnquoted(terminal, kOpenVPN, "server");
  form.port = ReadUnquoted(terminal, kOpenVPN, "port");
  form.ca = ReadUnquoted(terminal, kOpenVPN, "ca");
  form.cert = ReadUnquoted(terminal, kOpenVPN, "cert");
  form.key = ReadUnquoted(terminal, kOpenVPN, "key");
  form.gatewayHost = ReadUnquoted(terminal, kGateway, "host");
  form.gatewayPort = ReadUnquoted(terminal, kGateway, "port");
  form.gatewayKey = ReadUnquoted(terminal, kGateway, "key");
  form.lzo = IsTrue(ReadUnquoted(terminal, kOpenVPN, "LZO"));
  form.nsCertType = IsTrue(ReadUnquoted(terminal, kOpenVPN, "nsCertType"));
  form.cipher = ListValue<CComboBoxOpenVPNCipherRules>(GetConfigValue(terminal, kOpenVPN, "cipher", 0), form.cipher);
  form.device = ListValue<CComboBoxOpenVPNDeviceRules>(GetConfigValue(terminal, kOpenVPN, "device", 0), form.device);
  form.protocol =
      ListValue<CComboBoxOpenVPNProtocolRules>(GetConfigValue(terminal, kOpenVPN, "protocol", 0), form.protocol);
}

// Works field by field, and a refusal does not stop the fields after it. If the server and the
// port both changed and the port is now "70000", the server is written, "openvpn/port" goes to
// `refused` and the old port stays stored.
CTabOpenVPNRules::StoreResult CTabOpenVPNRules::Store(CConfigurationTerminal& terminal, const CTabOpenVPNForm& loaded,
                                                      const CTabOpenVPNForm& current) {
  StoreResult result;
  auto write = [&](const char* ns, const char* variable, const std::string& value) {
    SetConfigValue(terminal, ns, variable, ToConfigValue(value));
    result.written.push_back(std::string(ns) + "/" + variable);
  };
  // The member pointer picks the same field from both forms, so the comparison and the written
  // value cannot come from different fields.
  auto text = [&](std::string CTabOpenVPNForm::*member, const char* ns, const char* variable) {
    if (loaded.*member != current.*member) write(ns, variable, current.*member);
  };
  auto check = [&](bool CTabOpenVPNForm::*member, const char* variable) {
    if (loaded.*member != current.*member) write(kOpenVPN, variable, current.*member ? "true" : "false");
  };
  // An empty name skips the bare-name test, which lets the user clear a certificate or key entry.
  auto fileName = [&](std::string CTabOpenVPNForm::*member, const char* variable) {
    if (loaded.*member == current.*member) return;
    if (!(current.*member).empty() && !IsBareFileName(current.*member))
      result.refused.push_back(std::string(kOpenVPN) + "/" + variable);
    else
      write(kOpenVPN, variable, current.*member);
  };

  // An unchanged port returns before it is checked, so a bad value that was already stored is not
  // reported here. CheckPorts looks at both ports whether they changed or not.
  auto port = [&](std::string CTabOpenVPNForm::*member, const char* ns, bool required) {
    if (loaded.*member == current.*member) return;
    if (!PortFieldRefusal("port", current.*member, required).empty())
      result.refused.push_back(std::string(ns) + "/port");
    else
      write(ns, "port", current.*member);
  };

  check(&CTabOpenVPNForm::enabled, "enabled");
  text(&CTabOpenVPNForm::server, kOpenVPN, "server");
  // Uses the new state of the box, so clearing the port while switching OpenVPN off in the same
  // store is not refused as a missing port.
  port(&CTabOpenVPNForm::port, kOpenVPN, current.enabled);
  fileName(&CTabOpenVPNForm::ca, "ca");
  fileName(&CTabOpenVPNForm::cert, "cert");
  fileName(&CTabOpenVPNForm::key, "key");
  text(&CTabOpenVPNForm::gatewayHost, kGateway, "host");
  port(&CTabOpenVPNForm::gatewayPort, kGateway, false);
  // The key as typed.
  if (loaded.gatewayKey != current.gatewayKey) {
    // Set directly because `write` would pass the key through ToConfigValue; the entry in
    // `written` therefore has to be added by hand.
    SetConfigValue(terminal, kGateway, "key", current.gatewayKey);
    result.written.push_back(std::string(kGateway) + "/key");
  }
  check(&CTabOpenVPNForm::lzo, "LZO");
  check(&CTabOpenVPNForm::nsCertType, "nsCertType");
  text(&CTabOpenVPNForm::cipher, kOpenVPN, "cipher");
  text(&CTabOpenVPNForm::device, kOpenVPN, "device");
  text(&CTabOpenVPNForm::protocol, kOpenVPN, "protocol");
  return result;
}

// The VPN port is judged first and hides a bad gateway port until it is corrected. An empty VPN
// port passes while OpenVPN is off, and the gateway port may be empty at any time.
std::string CTabOpenVPNRules::CheckPorts(const CTabOpenVPNForm& form, int* controlId) {
  std::string refusal = PortFieldRefusal("VPN port", form.port, form.enabled);
  int control = IDC_OPENVPN_PORT;
  if (refusal.empty()) {
    refusal = PortFieldRefusal("Harbix Gateway port", form.gatewayPort, false);
    control = IDC_OPENVPN_GATEWAY_PORT;
  }
  // With both ports accepted, *controlId keeps whatever the caller had in it.
  if (!refusal.empty() && controlId) *controlId = control;
  return refusal;
}

const std::vector<OpenVPNFileRow>& CTabOpenVPNRules::FileRows() {
  // Each filter string alternates a description and its patterns, separated by '|' and closed by
  // "||", as the Windows file dialog classes of MFC expect.
  static const std::vector<OpenVPNFileRow> rows = {
      {IDC_OPENVPN_CA_BROWSE, IDC_OPENVPN_CA, "ca", "Certificate files (*.crt;*.cer)|*.crt;*.cer|All files|*.*||",
       "BrowsePublicServerCertificate", &CTabOpenVPNForm::ca},
      {IDC_OPENVPN_CERT_BROWSE, IDC_OPENVPN_CERT, "cert", "Certificate files (*.crt;*.cer)|*.crt;*.cer|All files|*.*||",
       "BrowsePublicClientCertificate", &CTabOpenVPNForm::cert},
      {IDC_OPENVPN_KEY_BROWSE, IDC_OPENVPN_KEY, "key", "Key files (*.key)|*.key|All files|*.*||",
       "BrowsePrivateClientKey", &CTabOpenVPNForm::key},
  };
  return rows;
}

// The pointer leads into the static table of FileRows, so it stays valid and must not be deleted.
const OpenVPNFileRow* CTabOpenVPNRules::FileRowOfButton(int button) {
  for (const OpenVPNFileRow& row : FileRows()) {
    if (row.button == button) return &row;
  }
  return nullptr;
}

// *name is set even when the result is false, so callers must test the result before using it.
// Store applies the same bare-name test, so a name accepted here is not refused there.
bool CTabOpenVPNRules::FileNameOfChoice(const std::string& path, std::string* name) {
  *name = GetPathPart(path, PATHPART_FILENAME);
  return IsBareFileName(*name);
}

const std::vector<int>& CTabOpenVPNRules::VpnControls() {
  static const std::vector<int> ids = {
      IDC_OPENVPN_HOST_LABEL,   IDC_OPENVPN_HOST,
      IDC_OPENVPN_PORT_LABEL,   IDC_OPENVPN_PORT,
      IDC_OPENVPN_CIPHER_LABEL, IDC_OPENVPN_CIPHER,
      IDC_OPENVPN_LZO_LABEL,    IDC_OPENVPN_LZO_ON,
      IDC_OPENVPN_LZO_OFF,      IDC_OPENVPN_PROTOCOL_LABEL,
      IDC_OPENVPN_PROTOCOL,     IDC_OPENVPN_DEVICE_LABEL,
      IDC_OPENVPN_DEVICE,       IDC_OPENVPN_NSCERTTYPE,
      IDC_OPENVPN_CA_LABEL,     IDC_OPENVPN_CA,
      IDC_OPENVPN_CA_BROWSE,    IDC_OPENVPN_CERT_LABEL,
      IDC_OPENVPN_CERT,         IDC_OPENVPN_CERT_BROWSE,
      IDC_OPENVPN_KEY_LABEL,    IDC_OPENVPN_KEY,
      IDC_OPENVPN_KEY_BROWSE,
  };
  return ids;
}

const std::vector<int>& CTabOpenVPNRules::GatewayControls() {
  static const std::vector<int> ids = {IDC_OPENVPN_GATEWAY_GROUP, IDC_OPENVPN_GATEWAY_HOST_LABEL,
                                       IDC_OPENVPN_GATEWAY_HOST,  IDC_OPENVPN_GATEWAY_PORT_LABEL,
                                       IDC_OPENVPN_GATEWAY_PORT,  IDC_OPENVPN_GATEWAY_KEY_LABEL,
                                       IDC_OPENVPN_GATEWAY_KEY};
  return ids;
}

// The list has 31 entries: 23 VPN controls, the box and 7 gateway controls. On an editable page
// with the box unchecked, the 23 are off and the other 8 on.
std::vector<std::pair<int, bool>> CTabOpenVPNRules::Enabling(const CTabOpenVPNForm& form, bool editable) {
  std::vector<std::pair<int, bool>> out;
  for (int id : VpnControls()) out.emplace_back(id, editable && form.enabled);
  // The box must not depend on its own state, or once unchecked it could not be checked again.
  out.emplace_back(IDC_OPENVPN_ENABLED, editable);
  for (int id : GatewayControls()) out.emplace_back(id, editable);
  return out;
}

bool CTabOpenVPNRules::FilterTyped(int controlId, const std::wstring& before, const std::wstring& after,
                                   long selectionEnd, EditFilterResult* result) {
  EditFilter filter;
  size_t maxLength = 0;
  switch (controlId) {
    case IDC_OPENVPN_HOST:
    case IDC_OPENVPN_GATEWAY_HOST: filter.kind = EditFilterKind::URLChars; break;
    case IDC_OPENVPN_PORT:
    case IDC_OPENVPN_GATEWAY_PORT: filter.kind = EditFilterKind::Digits; break;
    case IDC_OPENVPN_GATEWAY_KEY:
      filter.kind = EditFilterKind::MaxLength;
      // The filter's own maximum is set far above any key length; the limit of 44 travels
      // separately in maxLength.
      filter.maximum = 1 << 30;
      maxLength = kGatewayKeyLength;
      break;
    // *result is left untouched here. The certificate and key file names end up here too: they are
    // not filtered while typed, but tested in Store.
    default: return false;
  }
  *result = FilterTypedWithLimits(filter, before, after, selectionEnd, maxLength);
  return true;
}

// The VPN and gateway host labels share text 432 and their port labels share 433, so rewording
// either text changes both groups.
const std::vector<DialogItemLabel>& CTabOpenVPNRules::CaptionRows() {
  static const std::vector<DialogItemLabel> rows = {
      {IDC_OPENVPN_ENABLED, 647, 0},
      {IDC_OPENVPN_HOST_LABEL, 432, 0},
      {IDC_OPENVPN_PORT_LABEL, 433, 0},
      {IDC_OPENVPN_CIPHER_LABEL, 648, 0},
      {IDC_OPENVPN_LZO_LABEL, 649, 0},
      {IDC_OPENVPN_LZO_ON, 16, 0},
      {IDC_OPENVPN_LZO_OFF, 17, 0},
      {IDC_OPENVPN_PROTOCOL_LABEL, 650, 0},
      {IDC_OPENVPN_DEVICE_LABEL, 651, 0},
      {IDC_OPENVPN_NSCERTTYPE, 652, 0},
      {IDC_OPENVPN_CA_LABEL, 653, 0},
      {IDC_OPENVPN_CERT_LABEL, 654, 0},
      {IDC_OPENVPN_KEY_LABEL, 655, 0},
      {IDC_OPENVPN_GATEWAY_GROUP, 657, 0},
      {IDC_OPENVPN_GATEWAY_HOST_LABEL, 432, 0},
      {IDC_OPENVPN_GATEWAY_PORT_LABEL, 433, 0},
      {IDC_OPENVPN_GATEWAY_KEY_LABEL, 658, 0},
  };
  return rows;
}
