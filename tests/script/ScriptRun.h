// Runs object-model scripts through the system's VBScript or JScript engine: named items, then
// statements, then one expression whose value comes back as text ("<error N>" when the script
// failed: N the low 16 bits of the error the engine reported).
#pragma once

#include "ScriptHost.h"

#include <string>

class ScriptRun {
public:
    explicit ScriptRun(const wchar_t* language) : m_host(language), m_bVB(std::wstring(language) == L"VBScript") {}

    bool ok() const { return m_host.ok(); }
    bool vb() const { return m_bVB; }
    void add(const wchar_t* name, IDispatch* object) { m_host.addItem(name, object, false); }

    std::wstring operator()(const std::wstring& statements, const std::wstring& expression)
    {
        if (!statements.empty() && FAILED(m_host.run(statements)))
            return failure();
        VARIANT v;
        VariantInit(&v);
        if (FAILED(m_host.eval(expression, &v)))
            return failure();
        VARIANT s;
        VariantInit(&s);
        std::wstring text = SUCCEEDED(VariantChangeType(&s, &v, VARIANT_ALPHABOOL, VT_BSTR)) && V_BSTR(&s)
                                ? std::wstring(V_BSTR(&s), SysStringLen(V_BSTR(&s)))
                                : L"<type>";
        VariantClear(&s);
        VariantClear(&v);
        return text;
    }

private:
    std::wstring failure()
    {
        const ScriptError& e = m_host.lastError();
        long code = e.wCode ? e.wCode : (e.scode & 0xFFFF);
        return L"<error " + std::to_wstring(code) + L">";
    }

    ScriptHost m_host;
    bool m_bVB;
};
