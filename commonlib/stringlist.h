// String arrays that fill themselves by splitting a text.
//
// CStringArraySplit keeps empty items (n separators give n + 1 items) and
// can honour a quote character that stays in the items; CStringArrayExT is
// a tokenizer: runs of separators count as one and no item is ever empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

using CStringArray = std::vector<std::string>;

class CStringArraySplit : public CStringArray {
 public:
  CStringArraySplit() = default;
  // Character form: splits `text` on `sep`. A null text gives an empty list.
  CStringArraySplit(const char* text, char sep, BOOL keepSeparator = FALSE, BOOL trim = FALSE, char quote = 0);
  CStringArraySplit(const std::string& text, char sep, BOOL keepSeparator = FALSE, BOOL trim = FALSE, char quote = 0)
      : CStringArraySplit(text.c_str(), sep, keepSeparator, trim, quote) {}
  // String form: splits `text` on the whole separator string `sep`.
  CStringArraySplit(const char* text, const char* sep, BOOL keepSeparator = FALSE, BOOL trim = FALSE, char quote = 0);
  CStringArraySplit(const std::string& text, const std::string& sep, BOOL keepSeparator = FALSE, BOOL trim = FALSE,
                    char quote = 0)
      : CStringArraySplit(text.c_str(), sep.c_str(), keepSeparator, trim, quote) {}

  // Empties the list and splits again; a non-zero separator or quote
  // replaces the stored one first. Returns the item count.
  int Split(const char* text, char sep = 0, char quote = 0);
  int Split(const std::string& text, char sep = 0, char quote = 0) { return Split(text.c_str(), sep, quote); }
  int Split(const char* text, const char* sep, char quote = 0);
  int Split(const std::string& text, const std::string& sep, char quote = 0) {
    return Split(text.c_str(), sep.c_str(), quote);
  }

  int GetSize() const { return static_cast<int>(size()); }
  int GetCount() const { return GetSize(); }
  // The item, or the empty text for an index outside the list.
  std::string GetAt(int index) const;
  // Copies at most size - 1 characters of the item and a terminator into
  // `buffer` of `size` characters; nothing is written past it.
  void GetAt(int index, char* buffer, int size) const;
  // Index of the first item equal to `text` (only the first `length`
  // characters compared unless -1), else -1.
  int Find(std::string_view text, BOOL ignoreCase = FALSE, int length = -1) const;
  // Appends every item to `dest`; returns the number of items of this list.
  int CopyTo(CStringArray& dest) const;
  // Removes `count` items from `index` on; FALSE (nothing removed) when the
  // range is outside the list.
  BOOL RemoveAt(int index, int count = 1);

  const std::string& GetText() const { return m_text; }
  const std::string& GetSeparator() const { return m_sepString; }
  char GetSeparatorChar() const { return m_sepChar; }
  char SetSeparatorChar(char sep);
  char SetSeparator(char sep) { return SetSeparatorChar(sep); }
  char GetQuoteChar() const { return m_quote; }
  char SetQuoteChar(char quote);

 private:
  void SplitOn(std::string_view text, std::string_view sep);
  void AddItem(std::string item, std::string_view endedBy);

  std::string m_text;
  std::string m_sepString;
  char m_sepChar = '|';
  char m_quote = 0;
  BOOL m_keepSeparator = FALSE;
  BOOL m_trim = FALSE;
};

// Tokenizing array: the text is cut at every character of the separator
// set, runs of separators count as one, empty tokens are dropped. The
// string type is a parameter so that 16-bit texts split the same way.
template <class StringT = std::string>
class CStringArrayExT : public std::vector<StringT> {
 public:
  using CharT = typename StringT::value_type;

  CStringArrayExT() = default;
  CStringArrayExT(const StringT& text, CharT sep) { Split(text, StringT(1, sep)); }

  // Appends the tokens of `text` without emptying the array first.
  void Split(const StringT& text, const StringT& separators) {
    size_t pos = 0;
    for (;;) {
      pos = text.find_first_not_of(separators, pos);
      if (pos == StringT::npos) return;
      size_t end = text.find_first_of(separators, pos);
      if (end == StringT::npos) end = text.size();
      this->push_back(text.substr(pos, end - pos));
      pos = end;
    }
  }
};
