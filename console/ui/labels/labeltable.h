// The console's label table: every text shown to the user, by label id, in
// English and French, and the routines that serve it.
//
// Language: 12 selects the French texts, every other value (9 among them)
// the English ones. Level: the prefix put in front of a text (0 none,
// 1 "[Info]", 2 "[Warning]", 3 "[Error]", 4 "[Debug]").
#pragma once

#include <string>

#include "platform/wintypes.h"

constexpr WORD kLanguageFrench = 12;
constexpr WORD kLanguageEnglish = 9;
constexpr WORD kLanguageDefault = 0xFFFF;
// The highest label id.
constexpr UINT kLastLabelId = 1148;

// The text of a label in a language, headed by the level prefix; an id
// without a row gives "[Msg ID (<id>) not defined]" (language 9) or
// "[ID Msg (<id>) non défini]" (any other language) without prefix. The text
// is not used as a format.
std::string LabelTableText(WORD language, int level, UINT labelId);

// The prefix of a level in a language.
const char* GetLabelLevelPrefix(WORD language, int level);

// The label's text used as a printf format for the arguments (only %s, %d
// and %u occur in the table). The whole result is returned, however long
// the arguments.
std::string FormatLabelText(WORD language, int level, UINT labelId, ...);

// Display name of a language number, for the start-up's log lines:
// "Default language" for 0xFFFF, "Français" for 12, "English" for 9,
// "[Lang not defined (<n>)]" otherwise.
std::string GetLanguageName(WORD language);

// Whether a label id has a row.
bool LabelIdDefined(UINT labelId);

// The raw texts of a label's row (no prefix); false for an id without row.
bool LabelRowTexts(UINT labelId, const char** english, const char** french);

// The language table: {code, display name, language number, index}, in the
// order the language choice shows them.
struct LanguageTableRow {
  const char* code;
  const char* displayName;
  WORD language;
  int index;
};
constexpr int kLanguageTableRows = 3;
const LanguageTableRow* GetLanguageTable();

// Makes this table the reader behind GetLabelText (commonlib/labeltext.h).
// The application calls it once at start, before any text is shown.
void InstallLabelTable();
