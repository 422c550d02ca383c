// UGXPThemes: the kit's visual-style drawing. With visual styles in use, the parts are drawn by the
// platform's theme; DrawBackground answers false when there is no theme (or styles are off), and
// the caller draws the classic look itself.
#pragma once

#include "kvgriddef.h"

enum KvgThemePart : int { KVG_THEME_BUTTON = 0, KVG_THEME_DROPDOWN = 1, KVG_THEME_HEADER = 2, KVG_THEME_CHECKBOX = 3 };
enum KvgThemeState : int { KVG_STATE_NORMAL = 0, KVG_STATE_HOT = 1, KVG_STATE_PRESSED = 2, KVG_STATE_DISABLED = 3,
                           KVG_STATE_CHECKED = 4 };

class KVGRID_API UGXPThemes {
public:
    // Process-wide switch; on by default.
    static void UseThemes(bool use);
    static bool UseThemes();
    // The state of a part drawn for a cell.
    static KvgThemeState GetState(BOOL selected, BOOL current, BOOL pressed = FALSE);
    // Draws the part in the rectangle; false when it was not drawn (no theme).
    static bool DrawBackground(HWND wnd, HDC dc, KvgThemePart part, KvgThemeState state, const RECT* rect,
                               const RECT* clip = nullptr);
    // Closes the theme handles (the module's end does it too).
    static void CleanUp();
};
