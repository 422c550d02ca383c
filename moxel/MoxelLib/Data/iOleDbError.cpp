// Readable texts of data-access failures.
#include "iOleDbError.h"
#include "imsg.h"
#include <oledb.h>
#include <stdlib.h>

namespace {

struct HresultName {
    unsigned code;
    const char* name;
};

const HresultName kNames[] = {
#include "hresultnames.inc"
};

LCID systemLocale()
{
    static LCID lcid = GetSystemDefaultLCID(); // taken once per process
    return lcid;
}

CString infoText(IErrorInfo* info)
{
    wchar_t* text = nullptr;
    iGetErrorInfoText(&text, info);
    CString result(text ? text : L"");
    free(text);
    return result;
}

} // namespace

const char* GetErrorName(long hr)
{
    for (const HresultName& entry : kNames)
        if (entry.code == static_cast<unsigned>(hr))
            return entry.name;
    return nullptr;
}

CString iOleDbError(long hr)
{
    CString text;
    try {
        IErrorInfo* info = nullptr;
        if (GetErrorInfo(0, &info) != S_OK)
            info = nullptr;
        IErrorRecords* records = nullptr;
        if (info && SUCCEEDED(info->QueryInterface(IID_IErrorRecords, reinterpret_cast<void**>(&records)))) {
            ULONG count = 0;
            records->GetRecordCount(&count);
            if (count > 1)
                text.Format(L"%d errors: ", static_cast<int>(count));
            for (ULONG i = 0; i < count; ++i) {
                IErrorInfo* record = nullptr;
                if (SUCCEEDED(records->GetErrorInfo(i, systemLocale(), &record)) && record) {
                    CString part = infoText(record);
                    record->Release();
                    if (!part.IsEmpty()) {
                        if (i && !text.IsEmpty() && text.Right(1) != L" ")
                            text += L" ";
                        text += part;
                    }
                }
            }
            records->Release();
        } else if (info || hr) {
            // No records: the system text with the (already taken) error object's text.
            wchar_t* system = iSysErrorText(static_cast<DWORD>(hr));
            text = system ? system : L"";
            free(system);
            if (info) {
                CString extra = infoText(info);
                if (!extra.IsEmpty())
                    text += (text.IsEmpty() ? L"" : L": ") + extra;
            }
        }
        if (info)
            info->Release();
        if (text.IsEmpty() && hr) {
            wchar_t* system = iSysErrorText(static_cast<DWORD>(hr));
            text = system ? system : L"";
            free(system);
        }
        if (text.IsEmpty()) {
            const char* name = GetErrorName(hr);
            if (name)
                text = name;
        }
        text.Remove(L'\n');
        text.Remove(L'\r');
        text.Remove(L'\t');
        text.TrimRight();
        if (!text.IsEmpty() && text.Right(1) != L".")
            text += L".";
    } catch (CException* e) {
        e->Delete();
        text.Empty();
    } catch (...) {
        text.Empty();
    }
    return text;
}
