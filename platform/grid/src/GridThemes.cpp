// UGXPThemes over the platform's theme functions; where no theme is active the caller draws the
// classic look.
#include "kvgrid.h"

#include <uxtheme.h>
#include <vsstyle.h>

namespace {

// One switch for the whole module, not one per grid.
bool g_useThemes = true;

// One handle per window class, null until its first use and shared by the grids that draw through
// here.
struct ThemeHandles {
    HTHEME button = nullptr, combo = nullptr, header = nullptr;
};

ThemeHandles& handles()
{
    static ThemeHandles h;
    return h;
}

HTHEME themeFor(ThemeHandles& a, HWND wnd, KvgThemePart part)
{
    // Parts other than the dropdown and header use the BUTTON class, so check boxes and push
    // buttons share a handle.
    HTHEME* slot = part == KVG_THEME_DROPDOWN ? &a.combo : part == KVG_THEME_HEADER ? &a.header : &a.button;
    const wchar_t* cls = part == KVG_THEME_DROPDOWN ? L"COMBOBOX" : part == KVG_THEME_HEADER ? L"HEADER" : L"BUTTON";
    // A failed open leaves the slot null, so the next draw tries again.
    if (!*slot)
        *slot = OpenThemeData(wnd, cls);
    return *slot;
}

} // namespace

void UGXPThemes::UseThemes(bool use) { g_useThemes = use; }
bool UGXPThemes::UseThemes() { return g_useThemes; }

// Pressed outranks the rest; selected and current cells both get the hot look.
KvgThemeState UGXPThemes::GetState(BOOL selected, BOOL current, BOOL pressed)
{
    if (pressed) return KVG_STATE_PRESSED;
    if (selected || current) return KVG_STATE_HOT;
    return KVG_STATE_NORMAL;
}

// False means that nothing usable was drawn and the caller has to paint the cell itself. A null
// clip is allowed and means no extra clipping.
bool UGXPThemes::DrawBackground(HWND wnd, HDC dc, KvgThemePart part, KvgThemeState state, const RECT* rect,
                                const RECT* clip)
{
    if (!g_useThemes || !rect)
        return false;
    ThemeHandles& a = handles();
    HTHEME theme = themeFor(a, wnd, part);
    if (!theme)
        return false;
    int themePart = BP_PUSHBUTTON, themeState = PBS_NORMAL;
    switch (part) {
    case KVG_THEME_BUTTON:
        themeState = state == KVG_STATE_PRESSED ? PBS_PRESSED : state == KVG_STATE_HOT ? PBS_HOT
                   : state == KVG_STATE_DISABLED ? PBS_DISABLED : PBS_NORMAL;
        break;
    case KVG_THEME_DROPDOWN:
        themePart = CP_DROPDOWNBUTTON;
        themeState = state == KVG_STATE_PRESSED ? CBXS_PRESSED : state == KVG_STATE_HOT ? CBXS_HOT
                   : state == KVG_STATE_DISABLED ? CBXS_DISABLED : CBXS_NORMAL;
        break;
    case KVG_THEME_HEADER:
        themePart = HP_HEADERITEM;
        // A header has no disabled look here and falls back to the normal one.
        themeState = state == KVG_STATE_PRESSED ? HIS_PRESSED : state == KVG_STATE_HOT ? HIS_HOT : HIS_NORMAL;
        break;
    case KVG_THEME_CHECKBOX:
        themePart = BP_CHECKBOX;
        // Of the states, only checked changes a check box.
        themeState = state == KVG_STATE_CHECKED ? CBS_CHECKEDNORMAL : CBS_UNCHECKEDNORMAL;
        break;
    }
    return SUCCEEDED(DrawThemeBackground(theme, dc, themePart, themeState, rect, clip));
}

void UGXPThemes::CleanUp()
{
    ThemeHandles& a = handles();
    // Setting each slot to null lets the next DrawBackground open the theme afresh, and makes a
    // second call harmless.
    for (HTHEME* t : {&a.button, &a.combo, &a.header})
        if (*t) CloseThemeData(*t), *t = nullptr;
}
