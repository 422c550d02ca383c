#include "QSScriptViewBase.h"

#include "QSScriptViewBaseIds.h"

// The operations that need the editor follow with it.
IMPLEMENT_DYNCREATE(CQSScriptViewBase, CView)

CQSScriptViewBase::CQSScriptViewBase() = default;

BOOL CQSScriptViewBase::CheckSyntax(LPCWSTR, LPCWSTR)
{
    return TRUE;
}

BOOL CQSScriptViewBase::CheckCurrentSyntax()
{
    return TRUE;
}

BOOL CQSScriptViewBase::IsCaseSensitive()
{
    return FALSE;
}

BOOL CQSScriptViewBase::GetTextAttributes(LPCWSTR, int, WORD*)
{
    return FALSE;
}

void CQSScriptViewBase::OnBreakpointChanged(LPCWSTR object, LPCWSTR event, int line, int pos, int procStart, BOOL set)
{
    if (m_pfnBreakpoint) m_pfnBreakpoint(m_pBreakpointContext, object, event, line, pos, procStart, set);
}

void CQSScriptViewBase::GetDeclaredEvents(const QSOBJECTINFO& object, CStringArray& names)
{
    if (const CStringArray* events = object.GetEvents()) names.Append(*events);
}

void CQSScriptViewBase::GetDefaultBody(CString& out, LPCWSTR, LPCWSTR)
{
    out = L"\t";
}

void CQSScriptViewBase::GetQuickInfo(CString& out, const CString&, const CString&)
{
    out.Empty();
}

BOOL CQSScriptViewBase::ShowContextHelp(LPCWSTR)
{
    return FALSE;
}

BOOL CQSScriptViewBase::IsListedObject(const QSOBJECTINFO& object)
{
    if (object.dwFlags & QSOF_NOEVENTS) return FALSE;
    return object.nKind == QSOK_EVENTS;
}

void CQSScriptViewBase::SetActivationCallback(QSVIEWACTIVATEPROC fn, INT_PTR context)
{
    m_pfnActivate = fn;
    m_pActivateContext = context;
}

void CQSScriptViewBase::SetNotifyCallback(QSVIEWBREAKPOINTPROC fn, INT_PTR context)
{
    m_pfnBreakpoint = fn;
    m_pBreakpointContext = context;
}
