// The frame's application looks (the "Style" menu, 802 to 812): which
// ribbon art and colours each one gives, and whether panes dock with the
// smart (transparent) hint. The toolkit has no visual managers of its own;
// these are the nearest it draws. GUI-free.
#pragma once

#include <cstdint>

enum class RibbonArtKind { Aui, Msw };

struct CApplicationLook {
  RibbonArtKind art = RibbonArtKind::Msw;
  // Colour scheme of the ribbon as 0xRRGGBB.
  std::uint32_t primary = 0;
  std::uint32_t secondary = 0;
  std::uint32_t tertiary = 0;
  bool smartDocking = true;
};

// The look of an application-look id: 802 Windows 2000, 803 Office XP,
// 804 Windows XP, 805 Office 2003, 806 and 807 Visual Studio 2005 and
// 2008, 808 to 811 Office 2007 blue, black, silver and aqua, 812 Windows 7;
// any other id gives Office 2007 blue. Smart docking for 805 and above.
CApplicationLook ApplicationLookOf(int id);
