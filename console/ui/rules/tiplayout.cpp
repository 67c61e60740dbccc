/*
 * Turns a tip's text into lines, stacks the measured lines into a box and places that box on a
 * three by three grid of screen positions. The lines need their width and textHeight filled in
 * between splitting and layout.
 */
#include "console/ui/rules/tiplayout.h"

#include <algorithm>

// Empty text gives one empty line and a trailing line feed adds one, so the result always has a
// line.
std::vector<TipLine> SplitTipLines(const std::string& text) {
  std::vector<TipLine> lines;
  size_t start = 0;
  while (true) {
    size_t lf = text.find('\n', start);
    TipLine line;
    line.text = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    lines.push_back(line);
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return lines;
}

TipSize LayoutTipLines(std::vector<TipLine>& lines, int alignment, int lineSpacing, int marginX, int marginY) {
  int widest = 0;
  int total = 0;
  for (TipLine& line : lines) {
    line.x = 0;
    line.height = line.textHeight + lineSpacing;
    widest = std::max(widest, line.width);
    total += line.height;
  }
  // A second pass, because the widest line must be known first.
  for (TipLine& line : lines) {
    if (alignment == 1) line.x = (widest - line.width) / 2;
    if (alignment == 2) line.x = widest - line.width;
  }
  return {widest + 2 * marginX + 5, total + 2 * marginY + 3};
}

bool TipPosition(int mode, int sw, int sh, int w, int h, int x, int y, int* left, int* top) {
  if (mode < 1 || mode > 9) return false;
  // Mode 6 gives column 2 and row 1: x in from the right edge, centred vertically with y unused.
  int column = (mode - 1) % 3;
  int row = (mode - 1) / 3;
  *left = column == 0 ? x : column == 1 ? sw / 2 - w / 2 : sw - w - x;
  *top = row == 0 ? y : row == 1 ? sh / 2 - h / 2 : sh - h - y;
  return true;
}
