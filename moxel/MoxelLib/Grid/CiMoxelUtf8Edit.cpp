// An edit control with Unicode clipboard traffic.
#include "CiMoxelUtf8Edit.h"

#include "MoxelEditClipboard.h"

// Routes cut, copy and paste to the shared moxeledit functions, and leaves clearing and setting
// text to the control.
IMPLEMENT_DYNAMIC(CiMoxelUtf8Edit, CEdit)

BEGIN_MESSAGE_MAP(CiMoxelUtf8Edit, CEdit)
    ON_MESSAGE(WM_CUT, &CiMoxelUtf8Edit::OnCut)
    ON_MESSAGE(WM_COPY, &CiMoxelUtf8Edit::OnCopy)
    ON_MESSAGE(WM_PASTE, &CiMoxelUtf8Edit::OnPaste)
    ON_MESSAGE(WM_CLEAR, &CiMoxelUtf8Edit::OnClear)
    ON_MESSAGE(WM_SETTEXT, &CiMoxelUtf8Edit::OnSetText)
END_MESSAGE_MAP()

CiMoxelUtf8Edit::CiMoxelUtf8Edit() = default;
CiMoxelUtf8Edit::~CiMoxelUtf8Edit() = default;

LRESULT CiMoxelUtf8Edit::OnCut(WPARAM, LPARAM) { return moxeledit::cutSelection(this); }
LRESULT CiMoxelUtf8Edit::OnCopy(WPARAM, LPARAM) { return moxeledit::copySelection(this); }
// Default() is not called here, or the control would paste the text a second time.
LRESULT CiMoxelUtf8Edit::OnPaste(WPARAM, LPARAM) { return moxeledit::pasteText(this); }
// Default() forwards the message being handled with its original parameters, so they stay unnamed.
LRESULT CiMoxelUtf8Edit::OnClear(WPARAM, LPARAM) { return Default(); }
LRESULT CiMoxelUtf8Edit::OnSetText(WPARAM, LPARAM) { return Default(); }
