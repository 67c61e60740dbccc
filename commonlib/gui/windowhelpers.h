// Window helpers of the foundation: a window's place kept in the registry,
// the topmost band, bringing back a window by its title, the clipboard and
// tool tips from the label table. Called on the GUI thread.
//
// What is stored and how a kept place is fitted to the screens is in
// commonlib/windowplacement.h.
#pragma once

#include <string>
#include <vector>

#include "commonlib/windowplacement.h"
#include "platform/registry.h"
#include "platform/wintypes.h"

class wxTopLevelWindow;
class wxWindow;

// The window's normal rectangle. The toolkit does not keep the normal place
// of a maximised window apart: its current rectangle is taken then.
WindowRect GetWindowNormalRect(const wxTopLevelWindow* window);

// Write "Left" and "Top" (SaveWindowRect: all four) under root and sub-key.
// When the key cannot be opened or created, a message box owned by the
// window says "Enregistrement de la configuration impossible." (caption
// "Erreur") and the result is FALSE.
BOOL SaveWindowPosition(wxTopLevelWindow* window, HKEY root, const char* subKey);
BOOL SaveWindowRect(wxTopLevelWindow* window, HKEY root, const char* subKey);
// Move the window to the kept position (its size stays), or give it the
// kept rectangle; TRUE when the values were read and applied. The key needs
// full access. A place on no screen any more is brought back onto the
// nearest one.
BOOL RestoreWindowPosition(wxTopLevelWindow* window, const char* subKey, HKEY root);
BOOL RestoreWindowRect(wxTopLevelWindow* window, const char* subKey, HKEY root);

// Puts the window into the topmost band (flag set) or out of it, without
// moving, sizing or activating it.
void SetWindowTopMost(wxTopLevelWindow* window, BOOL topMost);
// Finds the program's top-level window whose title is exactly `title`;
// shows it again when it is minimised; with `keepForeground` the window that
// was in front stays in front. FALSE when there is no such window.
BOOL RestoreWindowByTitle(const char* title, BOOL keepForeground);

// Puts the text (UTF-8) on the clipboard; FALSE when the clipboard cannot be
// opened.
BOOL SetClipboardText(const std::string& text);

// The areas of the screens that windows may use.
std::vector<WindowRect> GetVisibleScreenAreas();

// Gives `control` the label text of `labelId` (current interface language;
// `language` is not read) as its tool tip, line breaks shown as several
// lines. FALSE when there is no control.
BOOL CreateLabelToolTip(wxWindow* dialog, wxWindow* control, WORD language, UINT labelId);
