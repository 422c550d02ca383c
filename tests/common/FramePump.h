// The desktop tests' message loop over framework windows: dispatches what is queued, through the
// frames' PreTranslateMessage as the application's loop does (none without a main window), until the
// queue stays empty.
#pragma once

#include "kvafx.h"

namespace kvtest {

inline void pumpThroughFrames(HWND main)
{
    MSG msg;
    for (int idle = 0; idle < 3; idle++) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            idle = 0;
            if (main && CWnd::WalkPreTranslateTree(main, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
}

} // namespace kvtest
