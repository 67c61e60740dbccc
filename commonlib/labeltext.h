// The interface texts by label number. The label table (UI texts) registers
// its reader at start; the dialog code sets its control captions through
// SetDialogItemLabels with a setter of its own, so this stays GUI-free.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/wintypes.h"

// language: 12 French, any other English; decoration: the level prefix.
using LabelTextReader = std::function<std::string(WORD language, int decoration, UINT labelId)>;
void SetLabelTextReader(LabelTextReader reader);
// The label's text; the empty text while no table is registered.
std::string GetLabelText(WORD language, int decoration, UINT labelId);

// The language of the interface texts (9 English, 12 French).
WORD GetInterfaceLanguage();
void SetInterfaceLanguage(WORD language);

struct DialogItemLabel {
  int controlId;
  int labelId;
  int addColon;  // non-zero: " :" after the text
};
// For each entry in order, the label text (with " :" when asked) handed to
// `setControlText` with the control id; a count of 0 or less does nothing.
void SetDialogItemLabels(const std::function<void(int controlId, const std::string& text)>& setControlText,
                         const DialogItemLabel* entries, int count);

// Every "%s" of the text replaced by the value (nothing else is read as a
// format, so a name holding '%' stays as it is).
std::string ReplaceNamePlaceholder(const std::string& text, const std::string& value);

// The short forms the windows use; a file takes them with a using
// declaration (`using label_text::Label;`).
namespace label_text {
// The label's text in the interface language, without decoration.
std::string Label(UINT labelId);
// Label(labelId) with its name placeholder replaced by `value`.
std::string LabelWith(UINT labelId, const std::string& value);
// Label(labelId) with its "%s", in order, replaced by the values; a value
// holding "%s" stays as it is.
std::string LabelWithValues(UINT labelId, std::initializer_list<std::string> values);
}  // namespace label_text
