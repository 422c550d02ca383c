// The grid window's find operations for a build without find and replace: each one reports that
// it is missing and finds nothing.
#include "CiMoxelCug.h"

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"

namespace {

void reportNoFind()
{
    CiMoxelAgent::GetManager()->Results(L"Find and replace is not part of this build.", true, false, true, true,
                                        false);
}

} // namespace

int CiMoxelCug::FindDialog(bool, bool)
{
    reportNoFind();
    return 1;
}

LRESULT CiMoxelCug::ProcessFindDialog(WPARAM, LPARAM)
{
    reportNoFind();
    return 1;
}

int CiMoxelCug::FindFirst(CString*, int*, long*, long)
{
    reportNoFind();
    return 1;
}

int CiMoxelCug::FindNext(CString*, int*, long*, int, short)
{
    reportNoFind();
    return 1;
}

bool CiMoxelCug::FindNextAll(CiMoxelCug*, LPCWSTR, LPCWSTR, int, bool, bool, short)
{
    reportNoFind();
    return false;
}

void CiMoxelCug::ReplaceText(LPCWSTR, LPCWSTR, int, long, int)
{
    reportNoFind();
}

void CiMoxelCug::SelectText(LPCWSTR, int, long, int, bool)
{
    reportNoFind();
}
