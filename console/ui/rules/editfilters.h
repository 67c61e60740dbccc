// The input filters of the edit fields: each keeps only what a field may
// hold. The rule is a pure function of the field's text and caret; the
// window side (console/ui/editfilters.h) reads the field, applies it and
// writes the field back only when the text changed, without raising a
// further change notification.
#pragma once

#include <string>

enum class EditFilterKind {
  NameChars,          // every character but " # ' ( ) * / : ; < = > ? [ \ ] ` { | }
  Digits,             // 0-9
  NumberRange,        // digits; out of [min, max]: the default's decimal text
  DigitsRange,        // digits; out of [min, max]: the replacement text
  NumberRangeExcept,  // as NumberRange, and the default also for two excluded values
  URLChars,           // A-Z a-z 0-9 - . : _ (+ # % & + / = ? with the URL flag, + , with the comma flag)
  HexDigits,          // longer than max: loses its last character; else the hexadecimal digits
  HexList,            // digits, A-F, a-f , . :
  AddressRanges,      // digits . ; /
  TimeRanges,         // digits - : ;
  MaxLength,          // the first max characters
  NoSpaces,           // every character but the blank
  DeviceChars,        // A-Z a-z 0-9 / _ - . , : (a device name, one argument)
};

struct EditFilter {
  EditFilterKind kind = EditFilterKind::Digits;
  int minimum = 0;
  int maximum = 0;  // also the length of HexDigits and MaxLength
  int defaultValue = 0;
  std::wstring replacement;  // DigitsRange
  int except1 = 0;
  int except2 = 0;
  bool urlFlag = false;
  bool commaFlag = false;
};

struct EditFilterResult {
  bool changed = false;
  std::wstring text;
  long caret = 0;  // where the caret goes after the rewrite
};

// One pass of the filter's rule over a text.
std::wstring FilterEditText(const EditFilter& filter, const std::wstring& text);

// The field after the filter: the rule is applied until the text no longer
// changes (a cut hexadecimal field is then also filtered). When the text
// changed, the caret goes one place before the former selection's end,
// where the refused character was typed, within the new text.
EditFilterResult ApplyEditFilter(const EditFilter& filter, const std::wstring& text, long selectionEnd);

// True for the filters whose rule judges the whole value (a number range, a
// length); the others judge characters one by one.
bool EditFilterWorksOnWholeText(const EditFilter& filter);

// Filters only what was typed or pasted, the one input filter of every page
// and dialog: `before` is the field's text before the change, `after` its
// text now and `selectionEnd` the caret. The characters that `after` shares
// with `before` at its start and end stay as they are (a stored value such
// as "http://user@[fd00::1]:3128/" keeps its characters when one is typed
// elsewhere); the inserted part loses what the filter does not allow. A
// filter that judges the whole value applies to the whole text.
EditFilterResult FilterTypedText(const EditFilter& filter, const std::wstring& before, const std::wstring& after,
                                 long selectionEnd);

// 1 when the text holds only letters A-Z a-z, digits, blanks, '-' and '_'
// (the empty text too).
int IsPlainNameText(const std::string& text);
