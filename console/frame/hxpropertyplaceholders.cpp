/*
 * Provides small builders for property items and uses them to fill the display and network grids
 * with fixed content. Each builder allocates an item, sets its value and help text and returns it
 * unattached; the grid takes ownership when the item is appended. The InitPropList methods create
 * a category before its items, because AppendIn needs the parent. All values here are literals, so
 * nothing is read from a terminal.
 */
#include "console/frame/hxpropertyplaceholders.h"

#include <wx/propgrid/advprops.h>
#include <wx/propgrid/props.h>

namespace {

const wxArrayString& Resolutions() {
  // Built on the first call and then reused, so both resolution items draw on the same list.
  static const wxArrayString options = [] {
    wxArrayString a;
    a.Add("800 x 600 pixels");
    a.Add("1600 x 900 pixels");
    a.Add("1920 x 1080 pixels");
    return a;
  }();
  return options;
}

const wxArrayString& Frequencies() {
  static const wxArrayString options = [] {
    wxArrayString a;
    a.Add("60 Hz");
    a.Add("70 Hz");
    return a;
  }();
  return options;
}

}  // namespace

wxPGProperty* MakeChoiceItem(const wxString& name, const wxString& value, const wxString& description,
                             const wxArrayString& options) {
  // A choice only: the value is one of the options, no free text.
  auto* item = new wxEnumProperty(name, wxPG_LABEL, options);
  // The value is matched by its text, so it must be spelled exactly like an option: "1600 x 900
  // pixels" selects index 1 of Resolutions.
  item->SetValueFromString(value);
  item->SetHelpString(description);
  return item;
}

wxPGProperty* MakeBoolItem(const wxString& name, bool value, const wxString& description) {
  auto* item = new wxBoolProperty(name, wxPG_LABEL, value);
  item->SetHelpString(description);
  return item;
}

wxPGProperty* MakeColourItem(const wxString& name, const wxColour& colour, const wxString& description) {
  auto* item = new wxColourProperty(name, wxPG_LABEL, colour);
  item->SetHelpString(description);
  return item;
}

wxPGProperty* MakeIconFileItem(const wxString& name, const wxString& value, const wxString& description) {
  auto* item = new wxFileProperty(name, wxPG_LABEL, value);
  item->SetAttribute(wxPG_FILE_SHOW_FULL_PATH, true);
  // The wildcard alternates description and pattern, separated by bars; here it makes two filters,
  // with the icon files first.
  item->SetAttribute(wxPG_FILE_WILDCARD, "Icon Files(*.ico)|*.ico|All Files(*.*)|*.*");
  item->SetHelpString(description);
  return item;
}

void CHxPropertyDisplay::InitPropList() {
  SetCommonLook(true);
  wxPGProperty* screens = Append(new wxPropertyCategory("Screens configuration"));
  AppendIn(screens, MakeChoiceItem("Graphic resolution", "1600 x 900 pixels", "Screen resolution", Resolutions()));
  AppendIn(screens, MakeChoiceItem("Refresh (Hz)", "60 Hz", "Frequency", Frequencies()));
  wxArrayString primary;
  primary.Add("Virtual 1");
  primary.Add("Virtual 2");
  AppendIn(screens, MakeChoiceItem("Primary screen", "Virtual 1", "Primary screen", primary));
  wxPGProperty* second = AppendIn(screens, new wxPropertyCategory("2sd screen"));
  AppendIn(second, MakeBoolItem("Dual screen", false, "Dual screen"));
  // The label doubles as the item's name, so the "2" keeps this item apart from the first screen's
  // resolution.
  AppendIn(second, MakeChoiceItem("Graphic resolution 2", "1600 x 900 pixels", "Screen resolution 2", Resolutions()));
  AppendIn(second, MakeChoiceItem("Refresh 2 (Hz)", "60 Hz", "Frequency", Frequencies()));

  wxPGProperty* desktop = Append(new wxPropertyCategory("Desktop configuration"));
  // Named explicitly because the item below takes "Virtual desktops" as its own name.
  wxPGProperty* virtuals = AppendIn(desktop, new wxPropertyCategory("Virtual desktops", "VirtualDesktopsGroup"));
  AppendIn(virtuals, MakeBoolItem("Virtual desktops", false, "Virtual desktops"));
  // Adds six items, each starting with its own number as value: n = 1 gives "Desktop name 1" with
  // "1", and n = 6 ends with "6".
  for (unsigned n = 1; n <= 6; ++n) {
    wxPGProperty* name = AppendIn(
        virtuals, new wxStringProperty(wxString::Format("Desktop name %u", n), wxPG_LABEL, wxString::Format("%u", n)));
    name->SetHelpString("Virtual desktop name");
  }
  wxPGProperty* bar = AppendIn(desktop, new wxPropertyCategory("Menu bar"));
  AppendIn(bar, MakeBoolItem("Keep below", false, ""));
  AppendIn(bar, MakeBoolItem("Bar up", true, ""));
  AppendIn(bar, MakeBoolItem("Auto hide", false, ""));
  wxPGProperty* background = AppendIn(desktop, new wxPropertyCategory("Background"));
  AppendIn(background, MakeIconFileItem("Image path", "/config/bg7.png", "Specifies the image path"));
  AppendIn(background,
           MakeColourItem("Background Color", wxColour(10, 80, 250), "Specifies the default background color"));
  AppendIn(background, MakeBoolItem("Resize image", false, ""));
  AppendIn(background, MakeBoolItem("Center image", true, ""));
}

void CHxPropertyNetwork::InitPropList() {
  SetCommonLook(true);
  wxPGProperty* lan = Append(new wxPropertyCategory("LAN IP configuration"));
  wxArrayString modes;
  modes.Add("Dynamic (DHCP)");
  modes.Add("Static");
  // The text equals the first option, so the item starts at index 0.
  AppendIn(lan, MakeChoiceItem("Mode", "Dynamic (DHCP)", "Dynamic or DHCP", modes));
  wxPGProperty* address = AppendIn(lan, new wxStringProperty("IP Address", wxPG_LABEL, "192.168.0.1"));
  address->SetHelpString("IP address");
}
