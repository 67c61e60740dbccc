// The application looks of the frame's "Style" menu without a display.
#include "console/frame/rules/applicationlook.h"

#include <gtest/gtest.h>

#include <set>

namespace HARBIX_TEST_FILE {

namespace {

// The table holds nine ids, leaving out 809 and 810. Those two are covered only by the colour
// check at the end, which walks the whole range.
TEST(ApplicationLook, EachIdHasItsArtAndDocking) {
  struct Case {
    int id;
    RibbonArtKind art;
    bool smartDocking;
  };
  const Case cases[] = {
      {802, RibbonArtKind::Aui, false}, {803, RibbonArtKind::Aui, false}, {804, RibbonArtKind::Aui, false},
      {805, RibbonArtKind::Msw, true},  {806, RibbonArtKind::Aui, true},  {807, RibbonArtKind::Aui, true},
      {808, RibbonArtKind::Msw, true},  {811, RibbonArtKind::Msw, true},  {812, RibbonArtKind::Msw, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ApplicationLookOf(c.id).art, c.art);
    EXPECT_EQ(ApplicationLookOf(c.id).smartDocking, c.smartDocking);
  }
  // Every look draws in colours of its own.
  std::set<std::uint32_t> primaries;
  // Folds each look's two colours into one number. Different numbers prove different pairs, but
  // the reverse does not hold: the pairs (1, 0) and (0, 7) would both give 7.
  for (int id = 802; id <= 812; ++id)
    primaries.insert(ApplicationLookOf(id).primary * 7 + ApplicationLookOf(id).secondary);
  // The ids 802 to 812 make 11 looks, and a set drops repeats, so one shared number would leave
  // 10.
  EXPECT_EQ(primaries.size(), 11u);
}

TEST(ApplicationLook, AnUnknownIdIsOffice2007Blue) {
  // 801 and 813 lie directly outside the known range, so they catch a bound that is off by one.
  for (int id : {0, 801, 813, 65535}) {
    const CApplicationLook look = ApplicationLookOf(id);
    const CApplicationLook blue = ApplicationLookOf(808);
    EXPECT_EQ(look.art, blue.art) << id;
    EXPECT_EQ(look.primary, blue.primary) << id;
    EXPECT_EQ(look.secondary, blue.secondary) << id;
    EXPECT_TRUE(look.smartDocking) << id;
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
