// The rows of the label table (labelrows.cpp holds them, one row per text,
// with the ids that share it).
#pragma once

#include "platform/wintypes.h"

struct LabelRow {
  // The first id always counts; the following ones while they are not 0.
  UINT ids[4];
  const char* english;
  const char* french;
};

// The row of an id, or nullptr when the id has none (constant time).
const LabelRow* FindLabelRow(UINT labelId);
