// The first window of a class among a frame's descendants (the panes sit in its docking layout,
// not necessarily as its direct children).
#pragma once

#include "kvafx.h"

template <class T> T* KvFindDescendant(CWnd* pFrame)
{
    if (!pFrame || !pFrame->GetSafeHwnd()) return nullptr;
    struct Search {
        T* found = nullptr;
        static BOOL CALLBACK visit(HWND hWnd, LPARAM lParam)
        {
            auto* search = reinterpret_cast<Search*>(lParam);
            if (CWnd* wnd = CWnd::FromHandlePermanent(hWnd)) search->found = dynamic_cast<T*>(wnd);
            return search->found == nullptr;
        }
    } search;
    ::EnumChildWindows(pFrame->GetSafeHwnd(), &Search::visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
