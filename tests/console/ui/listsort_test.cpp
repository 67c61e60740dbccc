// The sortable list's comparisons by sort type.
#include "console/ui/rules/listsort.h"

#include <gtest/gtest.h>

namespace HARBIX_TEST_FILE {

namespace {

// Descending order is the ascending result negated, and 0 stays 0. "02/01/2026" reads day first,
// as 2 January, and so comes before 3 January. A text that is no date compares as equal, while one
// that is no number sorts before 3.
TEST(ListSort, ComparisonsBySortType) {
  struct Case {
    int type;
    const char* a;
    const char* b;
    int ascending;
  };
  const Case cases[] = {
      {kSortTextNoCase, "abc", "ABC", 0},
      {kSortTextNoCase, "abc", "abd", -1},
      {kSortTextCase, "abc", "ABC", 1},
      {kSortInteger, "10", "9", 1},
      {kSortInteger, "x", "3", -1},
      {kSortDate, "2026-01-02", "2025-12-31", 1},
      {kSortDate, "02/01/2026", "2026-01-03", -1},
      {kSortDate, "not a date", "2026-01-03", 0},
      {kSortNone, "b", "a", 0},
      {kSortReal, "2.5", "10", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(ListSortCompare(c.type, c.a, c.b, true), c.ascending);
    EXPECT_EQ(ListSortCompare(c.type, c.a, c.b, false), -c.ascending);
  }
}

TEST(ListSort, DatesBeforeTheReferenceCountAsTheNextDay) {
  auto reference = ParseListDate("2026-03-10 08:00");
  ASSERT_TRUE(reference);
  // 07:00 counts as tomorrow 07:00, after 23:00 today.
  EXPECT_EQ(ListSortCompare(kSortDateRelative, "2026-03-10 07:00", "2026-03-10 23:00", true, reference), 1);
  // Plain kSortDate takes the same reference and ignores it.
  EXPECT_EQ(ListSortCompare(kSortDate, "2026-03-10 07:00", "2026-03-10 23:00", true, reference), -1);
}

// The arguments are the sorted column, its direction and the clicked column, with -1 for none
// sorted yet. The same column turns the direction round; another one starts ascending.
TEST(ListSort, HeaderClicks) {
  EXPECT_TRUE(ListSortAscendingAfterClick(-1, true, 2));
  EXPECT_FALSE(ListSortAscendingAfterClick(2, true, 2));
  EXPECT_TRUE(ListSortAscendingAfterClick(2, false, 2));
  EXPECT_TRUE(ListSortAscendingAfterClick(2, false, 1));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
