#include "console/ui/toolkitlanguage.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/stockitem.h>
#include <wx/translation.h>

#include <memory>

#include "console/ui/labels/labeltable.h"

bool UseToolkitLanguage(WORD language) {
  // A catalogue of its own for the toolkit, whatever the process's locale:
  // the interface language may come from the stored setting, not from the
  // environment, and the numbers the console writes keep their C form.
  auto translations = std::make_unique<wxTranslations>();
  const bool french = language == kLanguageFrench;
  translations->SetLanguage(french ? wxLANGUAGE_FRENCH : wxLANGUAGE_ENGLISH_US);
  const bool loaded = !french || translations->AddStdCatalog();
  wxTranslations::Set(translations.release());
  return loaded;
}

void LabelStockButtons(wxWindow& window) {
  for (wxWindow* child : window.GetChildren()) {
    if (child->IsTopLevel()) continue;
    LabelStockButtons(*child);
    auto* button = dynamic_cast<wxButton*>(child);
    if (button == nullptr) continue;
    const wxWindowID id = button->GetId();
    if (!wxIsStockID(id) || !wxIsStockLabel(id, button->GetLabel())) continue;
    // The toolkit takes a stock text under a stock identity for the
    // system's stock button: the text is set under no identity, then the
    // button gets its own back.
    button->SetId(wxID_NONE);
    button->SetLabel(wxGetStockLabel(id));
    button->SetId(id);
  }
}

int ShowToolkitMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
  wxMessageDialog box(parent, text, caption, style);
  // The buttons' texts from the toolkit's catalogue: the native box would
  // take them from the system's locale, which the interface language need
  // not follow.
  const wxString yes = wxGetStockLabel(wxID_YES), no = wxGetStockLabel(wxID_NO);
  const wxString ok = wxGetStockLabel(wxID_OK), cancel = wxGetStockLabel(wxID_CANCEL);
  if ((style & wxYES_NO) != 0 && (style & wxCANCEL) != 0)
    box.SetYesNoCancelLabels(yes, no, cancel);
  else if ((style & wxYES_NO) != 0)
    box.SetYesNoLabels(yes, no);
  else if ((style & wxCANCEL) != 0)
    box.SetOKCancelLabels(ok, cancel);
  else
    box.SetOKLabel(ok);
  // wxMessageBox's answers.
  switch (box.ShowModal()) {
    case wxID_YES: return wxYES;
    case wxID_NO: return wxNO;
    case wxID_CANCEL: return wxCANCEL;
    default: return wxOK;
  }
}
