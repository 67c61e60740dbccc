/*
 * Cuts a text into items at a character or string separator and stores them in the object itself,
 * which is the list. Both Split forms empty the list, copy the text and run the same scan, which
 * hands each piece to AddItem for the optional separator and trimming. Separator, quote and flags
 * stay in the object between calls.
 */
#include "commonlib/stringlist.h"

#include <cstring>

#include "commonlib/base/cstringex.h"

CStringArraySplit::CStringArraySplit(const char* text, char sep, BOOL keepSeparator, BOOL trim, char quote)
    : m_sepChar(sep), m_quote(quote), m_keepSeparator(keepSeparator), m_trim(trim) {
  // The 0 arguments keep the members just initialised; the casts are needed because a bare 0 would
  // also match the overload taking a pointer.
  Split(text, static_cast<char>(0), static_cast<char>(0));
}

CStringArraySplit::CStringArraySplit(const char* text, const char* sep, BOOL keepSeparator, BOOL trim, char quote)
    : m_quote(quote), m_keepSeparator(keepSeparator), m_trim(trim) {
  Split(text, sep, static_cast<char>(0));
}

int CStringArraySplit::Split(const char* text, char sep, char quote) {
  if (sep != 0) m_sepChar = sep;
  if (quote != 0) m_quote = quote;
  // Clearing comes before the null test, so a null text leaves an empty list. It also destroys the
  // old items, so the text must not point into one of them.
  clear();
  if (text == nullptr) return 0;
  m_text = text;
  SplitOn(m_text, std::string_view(&m_sepChar, 1));
  return GetSize();
}

int CStringArraySplit::Split(const char* text, const char* sep, char quote) {
  m_sepString = sep ? sep : "";
  if (quote != 0) m_quote = quote;
  clear();
  if (text == nullptr) return 0;
  m_text = text;
  SplitOn(m_text, m_sepString);
  return GetSize();
}

void CStringArraySplit::AddItem(std::string item, std::string_view endedBy) {
  // The separator is added before trimming, so Trim sees both together and a blank ahead of a kept
  // separator stays.
  if (m_keepSeparator) item.append(endedBy);
  if (m_trim) item = cstr::Trim(item);
  push_back(std::move(item));
}

// Separators are ASCII and UTF-8 continuation bytes are >= 0x80, so a byte
// search never cuts inside a multi-byte character.
void CStringArraySplit::SplitOn(std::string_view text, std::string_view sep) {
  // Searching for an empty separator would match at the same position forever.
  if (sep.empty()) {  // no real separator: the whole text is one item
    AddItem(std::string(text), {});
    return;
  }
  size_t itemStart = 0;
  if (m_quote == 0) {
    for (;;) {
      size_t found = text.find(sep, itemStart);
      if (found == std::string_view::npos) break;
      AddItem(std::string(text.substr(itemStart, found - itemStart)), sep);
      itemStart = found + sep.size();
    }
  } else {
    bool inQuotes = false;
    size_t pos = 0;
    while (pos < text.size()) {
      // Quotes stay in the items: with ';' and '"', a;"b;c";d gives a, "b;c" and d. An unclosed
      // quote makes the rest one item.
      if (text[pos] == m_quote) {
        inQuotes = !inQuotes;
        ++pos;
      } else if (!inQuotes && text.compare(pos, sep.size(), sep) == 0) {
        AddItem(std::string(text.substr(itemStart, pos - itemStart)), sep);
        pos += sep.size();
        itemStart = pos;
      } else {
        ++pos;
      }
    }
  }
  // The rest is added even when empty, so "a,b," gives three items and an empty text gives one.
  AddItem(std::string(text.substr(itemStart)), {});
}

std::string CStringArraySplit::GetAt(int index) const {
  if (index < 0 || index >= GetSize()) return {};
  return (*this)[static_cast<size_t>(index)];
}

void CStringArraySplit::GetAt(int index, char* buffer, int size) const {
  if (buffer == nullptr || size < 1) return;
  std::string item = GetAt(index);
  // With size 4, "alpha" is stored as "alp" and a 0 byte; a bad index stores an empty text.
  size_t n = std::min(item.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, item.data(), n);
  buffer[n] = '\0';
}

int CStringArraySplit::Find(std::string_view text, BOOL ignoreCase, int length) const {
  for (int i = 0; i < GetSize(); ++i) {
    std::string_view item = (*this)[static_cast<size_t>(i)];
    std::string_view wanted = text;
    // A length other than -1 compares only that many leading bytes of both texts; with 0 the first
    // item matches.
    if (length != -1) {
      size_t n = length < 0 ? 0 : static_cast<size_t>(length);
      item = item.substr(0, std::min(n, item.size()));
      wanted = wanted.substr(0, std::min(n, wanted.size()));
    }
    if (ignoreCase ? cstr::EqualsNoCase(item, wanted) : item == wanted) return i;
  }
  return -1;
}

int CStringArraySplit::CopyTo(CStringArray& dest) const {
  dest.insert(dest.end(), begin(), end());
  return GetSize();
}

BOOL CStringArraySplit::RemoveAt(int index, int count) {
  // Subtracting avoids the overflow index + count could have. Index equal to the size passes with
  // count 0.
  if (index < 0 || count < 0 || index > GetSize() || count > GetSize() - index) return FALSE;
  erase(begin() + index, begin() + index + count);
  return TRUE;
}

char CStringArraySplit::SetSeparatorChar(char sep) {
  char old = m_sepChar;
  m_sepChar = sep;
  return old;
}

char CStringArraySplit::SetQuoteChar(char quote) {
  char old = m_quote;
  m_quote = quote;
  return old;
}
