// Test-only stand-ins for the code edit control's find, settings and printing sources while this
// branch does not hold them yet (tests/edit/CMakeLists.txt compiles each part only while its source
// is missing from app/edit). None of them pretends to work: finds find nothing, the options dialog
// and the profile report failure, page setup does nothing; the defaults leave the control's
// settings as constructed (the tests set font and tab size themselves).
#include "QSEditCtrl.h"

#ifdef KV_PENDING_FIND
void CQSEditCtrl::Find() { OnNotFound(L""); }
void CQSEditCtrl::Replace() { OnNotFound(L""); }
BOOL CQSEditCtrl::RepeatFind() { return FALSE; }
LRESULT CQSEditCtrl::OnFindMessage(WPARAM, LPARAM) { return FALSE; }
void CQSEditCtrl::OnUpdateEditRepeat(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }
#endif

#ifdef KV_PENDING_SETTINGS
BOOL CQSEditCtrl::EditOptions() { return FALSE; }
BOOL CQSEditCtrl::ReadSettings(LPCWSTR) { return FALSE; }
void CQSEditCtrl::WriteSettings(LPCWSTR) {}
void CQSEditCtrl::SetDefaults() {}
void CQSEditCtrl::OnOptions() {}
#endif

#ifdef KV_PENDING_PRINT
void CQSEditCtrl::PageSetup() {}
#endif
