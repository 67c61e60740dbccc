// The tip window's layout: its lines, their offsets, its size and where each
// position mode puts it on the screen. The window measures the lines' text
// with its font and hands the sizes in.
#pragma once

#include <string>
#include <vector>

struct TipLine {
  std::string text;
  int x = 0;       // offset within the tip
  int height = 0;  // text height plus the line spacing
  int width = 0;   // measured text width
  int textHeight = 0;
};

struct TipSize {
  int width = 0;
  int height = 0;
};

// The text split at line feeds.
std::vector<TipLine> SplitTipLines(const std::string& text);

// Fills the offsets and heights of measured lines (width, textHeight set)
// and returns the tip's size; alignment 0 left, 1 centred, 2 right.
TipSize LayoutTipLines(std::vector<TipLine>& lines, int alignment, int lineSpacing, int marginX, int marginY);

// The tip's top-left corner for a position mode (1 to 9) on a screen of
// sw by sh, with offsets x and y; false for any other mode (stays put).
bool TipPosition(int mode, int sw, int sh, int w, int h, int x, int y, int* left, int* top);
