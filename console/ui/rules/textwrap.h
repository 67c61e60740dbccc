// Breaking a text into lines no wider than a width, for the boxes whose
// toolkit lays each line out whole: measured by the caller (in a window's
// font), so the rule itself needs no display.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// `text` with each of its lines broken at blanks so that none is wider than
// `width` as `measure` counts it. A word wider than `width` alone is broken
// between two of its characters (never inside a UTF-8 sequence) so that
// every piece fits; a piece is at least one character, however narrow the
// width. Nothing is dropped but the blanks where a line was broken; the
// text's own line ends stay.
std::string WrapTextLines(const std::string& text, int width, const std::function<int(std::string_view)>& measure);
