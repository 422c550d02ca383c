/*
 * Binds the script host to JScript: construction makes the formatter and text parser and hands
 * them to the base class, while the engine instance itself waits for Create.
 */
#include "QSJScriptEngine.h"

#include "QSJScriptFormater.h"
#include "QSJScriptTextParser.h"

#include <new>

IMPLEMENT_SERIAL(CQSJScriptEngine, CQSEngine, 1)

CQSJScriptEngine::CQSJScriptEngine()
{
    // This class's own makers: a derived class's are not reachable during construction.
    SetFormatter(CQSJScriptEngine::CreateFormatter());
    SetTextParser(CQSJScriptEngine::CreateTextParser());
}

CQSJScriptEngine::~CQSJScriptEngine()
{
    // Both are detached before deletion because the base destructor still runs after this body.
    SetFormatter(nullptr);
    SetTextParser(nullptr);
    delete m_pOwnFormatter;
    delete m_pOwnTextParser;
    RemoveAllNamedItems();
}

HRESULT CQSJScriptEngine::Create(CQSDebugApplication* pDebugApp, LPCWSTR pszShortName, LPCWSTR pszLongName, BOOL bDebug)
{
    return CreateEngine(L"JScript", pDebugApp, pszShortName, pszLongName, bDebug);
}

CQSFormater* CQSJScriptEngine::CreateFormatter()
{
    // A failed allocation yields null here instead of throwing.
    m_pOwnFormatter = new (std::nothrow) CQSJScriptFormater;
    return m_pOwnFormatter;
}

CQSTextParser* CQSJScriptEngine::CreateTextParser()
{
    m_pOwnTextParser = new (std::nothrow) CQSJScriptTextParser;
    return m_pOwnTextParser;
}
