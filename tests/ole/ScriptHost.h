// A small Active Scripting host for the automation tests: one VBScript or JScript engine of the
// system, objects added as named items (their events reach the script's handlers: VBScript
// "Sub item_Event", JScript "function item::Event"), script texts run at once, errors kept.
#pragma once

#include <windows.h>
#include <activscp.h>

#include <string>

// The error the engine reported last (through the site's OnScriptError).
struct ScriptError {
    HRESULT hr = S_OK;        // what run/eval returned
    SCODE scode = S_OK;       // EXCEPINFO's code (0 when wCode is set)
    WORD wCode = 0;           // EXCEPINFO's 16-bit code
    std::wstring source;      // EXCEPINFO's source
    std::wstring description; // EXCEPINFO's description
    ULONG line = 0;           // 0-based line of the script text
    LONG column = 0;
    bool reported = false;    // OnScriptError was called
};

class ScriptHost {
public:
    // language: "VBScript" or "JScript". ok() tells whether the engine came up.
    explicit ScriptHost(const wchar_t* language);
    ~ScriptHost(); // closes the engine, which drops its references to the named items
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    bool ok() const { return m_script != nullptr; }

    // Adds object as the named item name (visible to the script; with events, its source
    // interface is connected to the script's handlers when the engine runs).
    HRESULT addItem(const wchar_t* name, IDispatch* object, bool events = true);
    // Parses and runs the statements; S_OK, or the failure with lastError() filled.
    HRESULT run(const std::wstring& text);
    // Evaluates an expression into result (which the caller clears).
    HRESULT eval(const std::wstring& expression, VARIANT* result);
    // The script's global object (its procedures and variables), with a reference.
    IDispatch* scriptDispatch();
    // Closes the engine now (the destructor's work).
    void close();

    const ScriptError& lastError() const { return m_error; }

private:
    class Site;
    Site* m_site = nullptr;
    IActiveScript* m_script = nullptr;
    IActiveScriptParse* m_parse = nullptr;
    ScriptError m_error;
    friend class Site;
};
