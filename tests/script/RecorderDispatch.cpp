/*
 * Exposes CRecorder's methods and its counter to scripts by name.
 */
#include "ScriptTestSupport.h"

namespace scripttest {

// Ids follow entry order (Note 1, Count 3), so reordering renumbers them.
BEGIN_DISPATCH_MAP(CRecorder, CCmdTarget)
    DISP_FUNCTION(CRecorder, "Note", Note, VT_EMPTY, VTS_BSTR)
    DISP_FUNCTION(CRecorder, "Fail", Fail, VT_EMPTY, VTS_NONE)
    DISP_PROPERTY(CRecorder, "Count", m_nCount, VT_I4)
END_DISPATCH_MAP()

} // namespace scripttest
