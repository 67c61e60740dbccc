// The toolkit's own texts in the interface language: the stock buttons of
// the console's boxes and dialogs (Yes, No, OK, Cancel, ...) and the
// toolkit's own dialogs. They come from the toolkit's catalogue, which
// Debian's wx3.2-i18n installs ("wxstd-3.2"); without it they stay English.
#pragma once

#include <wx/string.h>

#include "platform/wintypes.h"

class wxWindow;

// Loads the toolkit's catalogue of the language (kLanguageFrench or
// kLanguageEnglish), for every text the toolkit gives from then on; English
// needs none. True when the texts are those of the language.
bool UseToolkitLanguage(WORD language);

// Every button of `window` and of the windows inside it that carries a
// stock identity (wxID_OK, wxID_YES, ...) with its stock text is shown
// with that text from the toolkit's catalogue. Left to itself, the toolkit
// draws such a button as the system's stock button, whose text follows the
// system's locale, not the interface language, whatever the button's label
// reads. The identities, and so the answers, stay the same.
void LabelStockButtons(wxWindow& window);

// wxMessageBox with its buttons in the interface language (the toolkit's
// catalogue, not the system's locale): the same answers (wxYES, wxNO,
// wxOK, wxCANCEL).
int ShowToolkitMessageBox(const wxString& text, const wxString& caption, long style, wxWindow* parent);
