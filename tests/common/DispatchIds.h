// The members of a dispatch interface of the program's type library (carried by the test program as
// resource 1) that an object answers with another id than the library's, as "Name: id, library id"
// lines; empty when every member answers as the library says.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace kvtest {

inline std::wstring dispatchIdsDifferingFromTypeLib(IDispatch* object, const wchar_t* interfaceName)
{
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    ITypeLib* lib = nullptr;
    if (FAILED(LoadTypeLibEx(std::wstring(module, n).c_str(), REGKIND_NONE, &lib)))
        return L"no type library in the test program";
    std::wstring differing = L"no interface " + std::wstring(interfaceName);
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        BSTR name = nullptr;
        if (FAILED(lib->GetDocumentation(static_cast<INT>(i), &name, nullptr, nullptr, nullptr)))
            continue;
        const bool match = name && std::wstring(name) == interfaceName;
        SysFreeString(name);
        ITypeInfo* info = nullptr;
        if (!match || FAILED(lib->GetTypeInfo(i, &info)))
            continue;
        differing.clear();
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        auto check = [&](MEMBERID id) {
            BSTR member = nullptr;
            if (FAILED(info->GetDocumentation(id, &member, nullptr, nullptr, nullptr)) || !member)
                return;
            DISPID answered = DISPID_UNKNOWN;
            LPOLESTR names[] = {member};
            object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &answered);
            if (answered != id)
                differing += std::wstring(member) + L": " + std::to_wstring(answered) + L", " + std::to_wstring(id) + L"\n";
            SysFreeString(member);
        };
        for (WORD f = 0; f < attr->cFuncs; ++f) {
            FUNCDESC* desc = nullptr;
            if (SUCCEEDED(info->GetFuncDesc(f, &desc))) {
                check(desc->memid);
                info->ReleaseFuncDesc(desc);
            }
        }
        for (WORD v = 0; v < attr->cVars; ++v) {
            VARDESC* desc = nullptr;
            if (SUCCEEDED(info->GetVarDesc(v, &desc))) {
                check(desc->memid);
                info->ReleaseVarDesc(desc);
            }
        }
        info->ReleaseTypeAttr(attr);
        info->Release();
        break;
    }
    lib->Release();
    return differing;
}

} // namespace kvtest
