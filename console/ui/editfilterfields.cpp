#include "console/ui/editfilterfields.h"

#include <wx/textctrl.h>
#include <wx/window.h>

#include "console/ui/rules/tabgeneralrules.h"

namespace {

EditFilter Make(EditFilterKind kind) {
  EditFilter f;
  f.kind = kind;
  return f;
}

}  // namespace

namespace {

// The field's text as the filter last saw it or a load set it: what the
// next change is compared with to find what was typed.
class CTypedTextMemo : public wxClientData {
 public:
  explicit CTypedTextMemo(std::wstring text) : m_text(std::move(text)) {}
  std::wstring m_text;
};

CTypedTextMemo* Memo(wxTextCtrl* field) {
  if (auto* memo = dynamic_cast<CTypedTextMemo*>(field->GetClientObject())) return memo;
  // First seen here: the whole text counts as typed.
  auto* memo = new CTypedTextMemo(std::wstring());
  field->SetClientObject(memo);  // owned by the field
  // A text set without a change event while the field was elsewhere is the
  // field's text once the user comes to it.
  field->Bind(wxEVT_SET_FOCUS, [field](wxFocusEvent& event) {
    NoteFieldText(field);
    event.Skip();
  });
  return memo;
}

bool ApplyNow(wxTextCtrl* field, const EditFilter& filter) {
  long from = 0;
  long to = 0;
  field->GetSelection(&from, &to);
  CTypedTextMemo* memo = Memo(field);
  EditFilterResult result = FilterTypedText(filter, memo->m_text, field->GetValue().ToStdWstring(), to);
  memo->m_text = result.text;
  if (!result.changed) return false;
  // ChangeValue raises no change event: the handler that called us is not
  // run again for our own rewrite.
  field->ChangeValue(wxString(result.text));
  field->SetSelection(result.caret, result.caret);
  return true;
}

}  // namespace

void NoteFieldText(wxTextCtrl* field) {
  if (field == nullptr) return;
  Memo(field)->m_text = field->GetValue().ToStdWstring();
}

bool ApplyEditFilterToField(wxWindow* dialog, int controlId, const EditFilter& filter) {
  if (!dialog) return false;
  auto* field = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(controlId));
  if (!field) return false;
  // The change is reported while the field is still taking the typed text
  // in; the caret has its place only once that is done, so the filter runs
  // right after (a field that goes first takes the call with it).
  field->CallAfter([field, filter] { ApplyNow(field, filter); });
  return true;
}

void FilterEditNameChars(wxWindow* d, int id) { ApplyEditFilterToField(d, id, Make(EditFilterKind::NameChars)); }
void FilterEditDigits(wxWindow* d, int id) { ApplyEditFilterToField(d, id, Make(EditFilterKind::Digits)); }

void FilterEditNumberRange(wxWindow* d, int id, int minimum, int maximum, int defaultValue) {
  EditFilter f = Make(EditFilterKind::NumberRange);
  f.minimum = minimum;
  f.maximum = maximum;
  f.defaultValue = defaultValue;
  ApplyEditFilterToField(d, id, f);
}

void FilterEditDigitsRange(wxWindow* d, int id, int minimum, int maximum, const char* replacement) {
  EditFilter f = Make(EditFilterKind::DigitsRange);
  f.minimum = minimum;
  f.maximum = maximum;
  f.replacement = wxString::FromUTF8(replacement ? replacement : "").ToStdWstring();
  ApplyEditFilterToField(d, id, f);
}

void FilterEditNumberRangeExcept(wxWindow* d, int id, int minimum, int maximum, int defaultValue, int except1,
                                 int except2) {
  EditFilter f = Make(EditFilterKind::NumberRangeExcept);
  f.minimum = minimum;
  f.maximum = maximum;
  f.defaultValue = defaultValue;
  f.except1 = except1;
  f.except2 = except2;
  ApplyEditFilterToField(d, id, f);
}

void FilterEditURLChars(wxWindow* d, int id, int urlFlag, int commaFlag) {
  EditFilter f = Make(EditFilterKind::URLChars);
  f.urlFlag = urlFlag != 0;
  f.commaFlag = commaFlag != 0;
  ApplyEditFilterToField(d, id, f);
}

void FilterEditHexDigits(wxWindow* d, int id, int maximumLength) {
  EditFilter f = Make(EditFilterKind::HexDigits);
  f.maximum = maximumLength;
  ApplyEditFilterToField(d, id, f);
}

void FilterEditHexList(wxWindow* d, int id) { ApplyEditFilterToField(d, id, Make(EditFilterKind::HexList)); }
void FilterEditAddressRanges(wxWindow* d, int id) {
  ApplyEditFilterToField(d, id, Make(EditFilterKind::AddressRanges));
}
void FilterEditTimeRanges(wxWindow* d, int id) { ApplyEditFilterToField(d, id, Make(EditFilterKind::TimeRanges)); }

void FilterEditMaxLength(wxWindow* d, int id, int maximumLength) {
  EditFilter f = Make(EditFilterKind::MaxLength);
  f.maximum = maximumLength;
  ApplyEditFilterToField(d, id, f);
}

void FilterEditNoSpaces(wxWindow* d, int id) { ApplyEditFilterToField(d, id, Make(EditFilterKind::NoSpaces)); }

bool ApplyTypedFilterToField(wxWindow* dialog, int controlId, const EditFilter* filter, std::wstring& before) {
  auto* edit = dialog != nullptr ? dynamic_cast<wxTextCtrl*>(dialog->FindWindow(controlId)) : nullptr;
  if (edit == nullptr) return false;
  std::wstring text = edit->GetValue().ToStdWstring();
  if (filter != nullptr) {
    long from = 0;
    long to = 0;
    edit->GetSelection(&from, &to);
    const EditFilterResult result = FilterTypedText(controlId, *filter, before, text, to);
    if (result.changed) {
      text = result.text;
      edit->ChangeValue(wxString(text));
      edit->SetSelection(result.caret, result.caret);
    }
  }
  const bool changed = text != before;
  before = text;
  return changed;
}
