// Editing a row's ordinals list (its group codes in DXF order, comma-separated, one field per value)
// when a merge adds or removes a group.
#include "CiMoxelDwgEngine.h"
#include "stringu.h"

const wchar_t* CiMoxelDwgEngine::sdxfnspn(const wchar_t* list, short code, int n, int* length, int* index, bool)
{
    if (length)
        *length = 0;
    if (index)
        *index = -1;
    if (!list)
        return nullptr;
    int matches = 0;
    for (int position = 0;; position++) {
        const wchar_t* comma = wcschr(list, L',');
        if ((short)_wtoi(list) == code) {
            if (matches == n) {
                if (length)
                    *length = comma ? (int)(comma - list) : (int)wcslen(list);
                if (index)
                    *index = position;
                return list;
            }
            matches++;
        }
        if (!comma)
            return nullptr;
        list = comma + 1;
    }
}

bool CiMoxelDwgEngine::sdxfadd(CString* list, short code, int position)
{
    CString number;
    number.Format(L"%d", code);
    // An empty list gets the code alone, not a leading empty field that would read as group 0.
    if (list->IsEmpty()) {
        *list = number;
        return true;
    }
    const int count = wcsfldcount(*list, L",");
    if (position < 0 || position >= count) {
        *list += L',';
        *list += number;
        return true;
    }
    const wchar_t* field = wcsfld(*list, L",", position);
    const int offset = field ? (int)(field - (LPCWSTR)*list) : 0;
    *list = list->Left(offset) + number + L"," + list->Mid(offset);
    return true;
}

bool CiMoxelDwgEngine::sdxfremove(CString* list, short code, int n)
{
    if (!list)
        return true;
    int length = 0;
    const wchar_t* field = sdxfnspn(*list, code, n - 1, &length);
    if (!field)
        return true;
    const int offset = (int)(field - (LPCWSTR)*list);
    if (offset < 0 || offset > list->GetLength())
        return false;
    if (offset == 0) {
        int comma = list->Find(L',');
        *list = comma < 0 ? CString() : list->Mid(comma + 1);
    } else {
        *list = list->Left(offset - 1) + list->Mid(offset + length);
    }
    return true;
}
