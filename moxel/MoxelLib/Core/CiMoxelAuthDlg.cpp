// The sign-in dialog behind the modal seam.
#include "CiMoxelAuthDlg.h"
#include "RepoUrl.h"
#include "kvmodal.h"

namespace {

CiMoxelAuthDlg::Presenter g_presenter = nullptr;

} // namespace

CiMoxelAuthDlg::CiMoxelAuthDlg(CWnd* parent) : m_bRemember(FALSE), m_bUserFixed(FALSE), m_pParent(parent) {}

void CiMoxelAuthDlg::SetPresenter(Presenter presenter)
{
    g_presenter = presenter;
}

int CiMoxelAuthDlg::DoModal()
{
    if (g_presenter)
        return g_presenter(*this) == IDOK ? IDOK : IDCANCEL;
    // The password never enters the record of what was shown.
    int answer = IDCANCEL;
    if (KvModal::Intercept(KvModal::kindDialog, L"Cloud Workshare: " + kvurl::withoutUser(m_sUrl), L"Cloud Workshare", 0, IDCANCEL,
                           &answer))
        return answer == IDOK ? IDOK : IDCANCEL;
    return IDCANCEL;
}
