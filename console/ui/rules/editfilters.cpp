/*
 * Cleans the text of an edit field so that it holds what the field's filter allows. FilterEditText
 * makes one pass of the rule, and ApplyEditFilter repeats that pass until the text stands still
 * and then places the caret. FilterTypedText is the entry for a change in a field: it sends
 * whole-value filters to ApplyEditFilter and for the others filters just the inserted stretch.
 * Nothing is kept between calls, so a caller must supply the text from before the change.
 */
#include "console/ui/rules/editfilters.h"

#include <cctype>

#include <algorithm>
#include <climits>
#include <cwchar>

#include "console/model/configtree.h"

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsHex(wchar_t c) { return IsDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }
bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Keeps the accepted characters in their order, so what is left closes up: "1a2" filtered for
// digits is "12".
template <class Keep>
std::wstring KeepOnly(const std::wstring& text, Keep keep) {
  std::wstring kept;
  for (wchar_t c : text) {
    if (keep(c)) kept += c;
  }
  return kept;
}

// The standard text-to-int reading of a digit string: empty is 0, too long
// for an int is out of every range (returned as false).
bool DigitsValue(const std::wstring& digits, long long* value) {
  // Takes digits only, since c - L'0' is added unchecked. Leaving as soon as v passes INT_MAX also
  // keeps v * 10 far from the end of long long, however long the pasted text is.
  long long v = 0;
  for (wchar_t c : digits) {
    v = v * 10 + (c - L'0');
    if (v > INT_MAX) return false;
  }
  *value = v;
  return true;
}

bool InRange(const std::wstring& digits, int minimum, int maximum, long long* value) {
  // The value is read only after DigitsValue succeeded, because a failed reading leaves it unset.
  return DigitsValue(digits, value) && *value >= minimum && *value <= maximum;
}

}  // namespace

std::wstring FilterEditText(const EditFilter& f, const std::wstring& text) {
  switch (f.kind) {
    case EditFilterKind::NameChars:
      // Characters above 127 pass before the cast to char, which would cut them down to another
      // character: 0x0123 would be tested as 0x23, a '#'.
      return KeepOnly(text,
                      [](wchar_t c) { return c > 127 || CConfigTreeItem::IsAllowedNameChar(static_cast<char>(c)); });
    case EditFilterKind::Digits: return KeepOnly(text, IsDigit);
    case EditFilterKind::NumberRange:
    case EditFilterKind::NumberRangeExcept: {
      // With the range 1 to 10, "1x2" becomes "12", is out of range and gives the default's text.
      // An empty field counts as 0, so it stays empty when the minimum is 0 and otherwise turns
      // into the default. Digits in range are returned as typed, leading zeros included.
      std::wstring digits = KeepOnly(text, IsDigit);
      long long value = 0;
      bool ok = InRange(digits, f.minimum, f.maximum, &value);
      if (ok && f.kind == EditFilterKind::NumberRangeExcept && (value == f.except1 || value == f.except2)) ok = false;
      return ok ? digits : std::to_wstring(f.defaultValue);
    }
    case EditFilterKind::DigitsRange: {
      std::wstring digits = KeepOnly(text, IsDigit);
      long long value = 0;
      return InRange(digits, f.minimum, f.maximum, &value) ? digits : f.replacement;
    }
    case EditFilterKind::URLChars:
      return KeepOnly(text, [&f](wchar_t c) {
        if (IsAsciiLetter(c) || IsDigit(c) || c == L'-' || c == L'.' || c == L':' || c == L'_') return true;
        // wcschr also finds the terminating null of its string, so without the test for 0 a null
        // character would pass as allowed.
        if (f.urlFlag && c != 0 && std::wcschr(L"#%&+/=?", c)) return true;
        return f.commaFlag && c == L',';
      });
    case EditFilterKind::HexDigits:
      // One pass cuts one character and filters nothing; ApplyEditFilter's next passes do the
      // rest. With maximum 3, "12g45" goes to "12g4", "12g" and then "12".
      if (static_cast<long>(text.size()) > f.maximum) return text.substr(0, text.size() - 1);
      return KeepOnly(text, IsHex);
    case EditFilterKind::HexList:
      return KeepOnly(text, [](wchar_t c) { return IsHex(c) || c == L',' || c == L'.' || c == L':'; });
    case EditFilterKind::AddressRanges:
      return KeepOnly(text, [](wchar_t c) { return IsDigit(c) || c == L'.' || c == L';' || c == L'/'; });
    case EditFilterKind::TimeRanges:
      return KeepOnly(text, [](wchar_t c) { return IsDigit(c) || c == L'-' || c == L':' || c == L';'; });
    // A negative maximum becomes 0 here, as the cast to size_t would turn it into a huge length.
    case EditFilterKind::MaxLength: return text.substr(0, static_cast<size_t>(std::max(f.maximum, 0)));
    case EditFilterKind::NoSpaces: return KeepOnly(text, [](wchar_t c) { return c != L' '; });
    case EditFilterKind::DeviceChars:
      return KeepOnly(text, [](wchar_t c) {
        // The limit of 128 keeps larger characters away from isalnum, which is defined only for
        // unsigned char values and EOF.
        return (c < 128 && std::isalnum(static_cast<int>(c))) || c == L'/' || c == L'_' || c == L'-' || c == L'.' ||
               c == L',' || c == L':';
      });
  }
  return text;
}

EditFilterResult ApplyEditFilter(const EditFilter& filter, const std::wstring& text, long selectionEnd) {
  EditFilterResult result;
  result.text = text;
  // Each pass either settles or (a cut field) shortens the text, so the
  // passes end; the bound only guards a rule that would not settle.
  for (size_t pass = 0; pass <= text.size() + 4; ++pass) {
    std::wstring next = FilterEditText(filter, result.text);
    if (next == result.text) break;
    result.text = std::move(next);
    result.changed = true;
  }
  if (result.changed) {
    long caret = std::max(selectionEnd - 1, 0L);
    result.caret = std::min(caret, static_cast<long>(result.text.size()));
  } else {
    result.caret = selectionEnd;
  }
  return result;
}

// A new kind that judges the whole value must be listed here, or FilterTypedText would judge the
// inserted characters alone by it.
bool EditFilterWorksOnWholeText(const EditFilter& filter) {
  switch (filter.kind) {
    case EditFilterKind::NumberRange:
    case EditFilterKind::DigitsRange:
    case EditFilterKind::NumberRangeExcept:
    case EditFilterKind::HexDigits:
    case EditFilterKind::MaxLength: return true;
    default: return false;
  }
}

EditFilterResult FilterTypedText(const EditFilter& filter, const std::wstring& before, const std::wstring& after,
                                 long selectionEnd) {
  if (EditFilterWorksOnWholeText(filter)) return ApplyEditFilter(filter, after, selectionEnd);
  EditFilterResult r;
  r.text = after;
  r.caret = selectionEnd;
  // The part of `after` that `before` does not hold: after a common start
  // and before a common end that do not overlap.
  const size_t limit = std::min(before.size(), after.size());
  // Typing x into "1;2" to give "1x;2" yields prefix 1 and suffix 2, so the inserted part is "x".
  // Bounding the suffix by limit - prefix stops repeated characters from being counted twice: "11"
  // grown to "111" has prefix 2, suffix 0 and one inserted "1".
  size_t prefix = 0;
  while (prefix < limit && before[prefix] == after[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < limit - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  const size_t insertedEnd = after.size() - suffix;
  const std::wstring inserted = after.substr(prefix, insertedEnd - prefix);
  const std::wstring kept = FilterEditText(filter, inserted);
  if (kept != inserted) {
    r.changed = true;
    r.text = after.substr(0, prefix) + kept + after.substr(insertedEnd);
    const long end = std::clamp<long>(selectionEnd, 0, static_cast<long>(after.size()));
    // Before the inserted part the caret stays; behind it, it moves back by the number of
    // characters dropped; inside it, it goes behind what survives of the part to its left. In
    // "1x;2" with the caret at 2, it ends at 1.
    if (end <= static_cast<long>(prefix)) {
      r.caret = end;
    } else if (end >= static_cast<long>(insertedEnd)) {
      r.caret = end - static_cast<long>(inserted.size() - kept.size());
    } else {
      r.caret = static_cast<long>(prefix + FilterEditText(filter, inserted.substr(0, end - prefix)).size());
    }
  }
  return r;
}

int IsPlainNameText(const std::string& text) {
  for (unsigned char c : text) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
    if (!ok) return 0;
  }
  return 1;
}
