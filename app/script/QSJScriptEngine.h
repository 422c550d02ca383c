// CQSJScriptEngine: the script host bound to JScript, with the language's formatter and text parser,
// which it owns. No engine instance exists until Create.
#pragma once

#include "QSEngine.h"

class CQSJScriptEngine : public CQSEngine {
    DECLARE_SERIAL(CQSJScriptEngine)
public:
    CQSJScriptEngine();
    ~CQSJScriptEngine() override;

    HRESULT Create(CQSDebugApplication* pDebugApp, LPCWSTR pszShortName, LPCWSTR pszLongName, BOOL bDebug) override;
    // Make the language's formatter and text parser, kept (and later deleted) by the engine.
    virtual CQSFormater* CreateFormatter();
    virtual CQSTextParser* CreateTextParser();

protected:
    CQSFormater* m_pOwnFormatter = nullptr;
    CQSTextParser* m_pOwnTextParser = nullptr;
};
