/*
 * Finds a style's ribbon art, colours and docking hint by a linear search of a constant table.
 */
#include "console/frame/rules/applicationlook.h"

namespace {

struct LookRow {
  int id;
  CApplicationLook look;
};

constexpr RibbonArtKind kAui = RibbonArtKind::Aui;
constexpr RibbonArtKind kMsw = RibbonArtKind::Msw;

// The position of the rows matters as well as their ids, because the fallback below picks one by
// index.
const LookRow kLooks[] = {
    {802, {kAui, 0xD4D0C8, 0x0A246A, 0xFFFFFF, false}},  // Windows 2000
    {803, {kAui, 0xDBD8D1, 0x316AC5, 0xFFFFFF, false}},  // Office XP
    {804, {kAui, 0xECE9D8, 0x316AC5, 0xFFFFFF, false}},  // Windows XP
    {805, {kMsw, 0xC3DAF9, 0x002D96, 0xFFFFFF, true}},   // Office 2003
    {806, {kAui, 0xECE9D8, 0xC1D2EE, 0xFFFFFF, true}},   // Visual Studio 2005
    {807, {kAui, 0xD4DBED, 0x4D6082, 0xFFFFFF, true}},   // Visual Studio 2008
    {808, {kMsw, 0xC2D8F2, 0x15428B, 0xFFFFFF, true}},   // Office 2007, blue
    {809, {kMsw, 0x808080, 0xE0E0E0, 0xBBBBBB, true}},   // Office 2007, black
    {810, {kMsw, 0xD0D4DD, 0x4C535C, 0xFFFFFF, true}},   // Office 2007, silver
    {811, {kMsw, 0xC9D7E5, 0x5B7F9E, 0xFFFFFF, true}},   // Office 2007, aqua
    {812, {kMsw, 0xDDE8F5, 0x1E395B, 0xFFFFFF, true}},   // Windows 7
};

}  // namespace

CApplicationLook ApplicationLookOf(int id) {
  for (const LookRow& row : kLooks)
    if (row.id == id) return row.look;
  // Index 6 is the row of 808 (802 is index 0), so an id such as 801 gets that look.
  return kLooks[6].look;
}
