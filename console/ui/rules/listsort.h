// The sort of the sortable list: how two rows' texts compare by the
// column's sort type, and the direction that a header click gives.
#pragma once

#include <optional>
#include <string>

enum ListSortType {
  kSortTextNoCase = 0,
  kSortTextCase = 1,
  kSortInteger = 2,
  kSortDate = 3,
  kSortNone = 4,
  kSortReal = 5,
  kSortDateRelative = 6,
};

// A date and time as seconds since 1970 (local calendar, no zone), read
// from "YYYY-MM-DD[ HH:MM[:SS]]" or "DD/MM/YYYY[ HH:MM[:SS]]"; none when
// the text is not such a date.
std::optional<long long> ParseListDate(const std::string& text);

// The sign orders a before b when negative; descending reverses it. A date
// of type 6 earlier than the reference counts one day later.
int ListSortCompare(int type, const std::string& a, const std::string& b, bool ascending,
                    std::optional<long long> reference = std::nullopt);

// The direction after a click on `column`: flipped on the sorted column,
// ascending on another.
bool ListSortAscendingAfterClick(int sortedColumn, bool ascending, int column);
