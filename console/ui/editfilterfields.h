// The input filters on the window: called from an edit field's change
// handler with the dialog and the field's id. Only what was typed or pasted
// is filtered (FilterTypedText), so a stored value keeps its characters; the
// field is rewritten only when the filter changed its text, without a
// further change event.
#pragma once

#include <string>

#include "console/ui/rules/editfilters.h"

class wxTextCtrl;
class wxWindow;

// Tells the filters the field's text after a load that raised no change
// event (ChangeValue): the next change is compared with it.
void NoteFieldText(wxTextCtrl* field);

// Applies a filter to the text field `controlId` of `dialog`, once the
// field has taken in the change that called it; false when there is no such
// text field.
bool ApplyEditFilterToField(wxWindow* dialog, int controlId, const EditFilter& filter);

void FilterEditNameChars(wxWindow* dialog, int controlId);
void FilterEditDigits(wxWindow* dialog, int controlId);
void FilterEditNumberRange(wxWindow* dialog, int controlId, int minimum, int maximum, int defaultValue);
void FilterEditDigitsRange(wxWindow* dialog, int controlId, int minimum, int maximum, const char* replacement);
void FilterEditNumberRangeExcept(wxWindow* dialog, int controlId, int minimum, int maximum, int defaultValue,
                                 int except1, int except2);
void FilterEditURLChars(wxWindow* dialog, int controlId, int urlFlag, int commaFlag);
void FilterEditHexDigits(wxWindow* dialog, int controlId, int maximumLength);
void FilterEditHexList(wxWindow* dialog, int controlId);
void FilterEditAddressRanges(wxWindow* dialog, int controlId);
void FilterEditTimeRanges(wxWindow* dialog, int controlId);
void FilterEditMaxLength(wxWindow* dialog, int controlId, int maximumLength);
void FilterEditNoSpaces(wxWindow* dialog, int controlId);

// The filter on what was typed only (FilterTypedText): `before` is the
// field's text before the change being handled and becomes its text after
// the filter. The field is rewritten only when the filter changed it; null
// filter: nothing is filtered. True when the text differs from `before`.
bool ApplyTypedFilterToField(wxWindow* dialog, int controlId, const EditFilter* filter, std::wstring& before);
