/*
 * Binds the generic script engine to VBScript: construction makes a formatter and a text parser
 * and hands them to the base, Create passes the language name on to CreateEngine, and destruction
 * withdraws both helpers and deletes them.
 */
#include "QSVBScriptEngine.h"

#include "QSVBScriptFormater.h"
#include "QSVBScriptTextParser.h"

#include <new>

IMPLEMENT_SERIAL(CQSVBScriptEngine, CQSEngine, 1)

CQSVBScriptEngine::CQSVBScriptEngine()
{
    // This class's own makers: a derived class's are not reachable during construction.
    SetFormatter(CQSVBScriptEngine::CreateFormatter());
    SetTextParser(CQSVBScriptEngine::CreateTextParser());
}

CQSVBScriptEngine::~CQSVBScriptEngine()
{
    // The base is given null before the deletes, so it is not left with pointers to freed objects.
    SetFormatter(nullptr);
    SetTextParser(nullptr);
    delete m_pOwnFormatter;
    delete m_pOwnTextParser;
    RemoveAllNamedItems();
}

HRESULT CQSVBScriptEngine::Create(CQSDebugApplication* pDebugApp, LPCWSTR pszShortName, LPCWSTR pszLongName, BOOL bDebug)
{
    return CreateEngine(L"VBScript", pDebugApp, pszShortName, pszLongName, bDebug);
}

CQSFormater* CQSVBScriptEngine::CreateFormatter()
{
    m_pOwnFormatter = new (std::nothrow) CQSVBScriptFormater;
    return m_pOwnFormatter;
}

CQSTextParser* CQSVBScriptEngine::CreateTextParser()
{
    m_pOwnTextParser = new (std::nothrow) CQSVBScriptTextParser;
    return m_pOwnTextParser;
}
