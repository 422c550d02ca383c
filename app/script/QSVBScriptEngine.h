// CQSVBScriptEngine: the script host bound to VBScript, with the language's formatter and text parser,
// which it owns. No engine instance exists until Create.
#pragma once

#include "QSEngine.h"

class CQSVBScriptEngine : public CQSEngine {
    DECLARE_SERIAL(CQSVBScriptEngine)
public:
    CQSVBScriptEngine();
    ~CQSVBScriptEngine() override;

    HRESULT Create(CQSDebugApplication* pDebugApp, LPCWSTR pszShortName, LPCWSTR pszLongName, BOOL bDebug) override;
    // Make the language's formatter and text parser, kept (and later deleted) by the engine.
    virtual CQSFormater* CreateFormatter();
    virtual CQSTextParser* CreateTextParser();

protected:
    CQSFormater* m_pOwnFormatter = nullptr;
    CQSTextParser* m_pOwnTextParser = nullptr;
};
