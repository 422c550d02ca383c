// Unicode text on the system clipboard, put there and read back as another program would.
#pragma once

#include "kvafx.h"
#include <cstring>
#include <string>

namespace kvtest {

// Puts text alone on the clipboard (owner may be null); false when the clipboard could not be
// opened or would not take it.
inline bool putClipboardText(const std::wstring& text, HWND owner = nullptr)
{
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    const bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    return ok;
}

// The clipboard's Unicode text; empty when there is none.
inline std::wstring clipboardText(HWND owner = nullptr)
{
    std::wstring out;
    if (!OpenClipboard(owner)) return out;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        out = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return out;
}

} // namespace kvtest
