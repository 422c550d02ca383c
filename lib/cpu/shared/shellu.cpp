// Shell and document helpers.
#include "shellu.h"
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <string.h>
#include <string>

namespace {

// Writes and reads shell links through COM and builds a C number-format record from the user's
// Windows locale. Both link functions make one ShellLink object, reach its file side through
// IPersistFile, and release everything before COM is closed. The locale part fetches texts and
// numbers through two small readers, keeps the texts in static strings and points the record at
// them, so it is filled on the first call and handed out unchanged afterwards.
void copyOut(wchar_t* out, int size, const wchar_t* text)
{
    if (!out || size <= 0)
        return;
    wcsncpy(out, text ? text : L"", size - 1);
    // wcsncpy writes no terminator when the text fills the space: size 4 and "abcdef" give "abc"
    // plus this zero.
    out[size - 1] = 0;
}

} // namespace

int ExAfxCreateShortcut(const wchar_t* path, const wchar_t* target, const wchar_t* description,
                        const wchar_t* arguments)
{
    // Each successful CoInitialize, including S_FALSE for a thread already initialized, needs one
    // CoUninitialize. A failure such as a different threading mode must not be balanced, so the
    // result is kept for the end.
    HRESULT init = CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int ok = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(target ? target : L"");
        link->SetDescription(description ? description : L"");
        link->SetArguments(arguments ? arguments : L"");
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            ok = SUCCEEDED(file->Save(path, TRUE)) ? 1 : 0;
            file->Release();
        }
        link->Release();
    }
    // This comes after the releases, because no interface may be used once COM is closed for the
    // thread.
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}

int ExAfxResolveShortcut(HWND owner, const wchar_t* path, wchar_t* target, int targetSize, wchar_t* description,
                         int descriptionSize, wchar_t* arguments, int argumentsSize)
{
    // Only the target is emptied up front; description and arguments keep their old contents on
    // the early returns.
    copyOut(target, targetSize, L"");
    if (!path)
        return 0;
    SHFILEINFOW info = {};
    if (!SHGetFileInfoW(path, 0, &info, sizeof info, SHGFI_ATTRIBUTES) || !(info.dwAttributes & SFGAO_LINK))
        return 0;
    HRESULT init = CoInitialize(nullptr);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    int ok = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        // The order matters: the link must be loaded before it can be resolved. SLR_NO_UI makes an
        // unresolvable link fail without a dialog.
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
            SUCCEEDED(file->Load(path, STGM_READ)) && SUCCEEDED(link->Resolve(owner, SLR_ANY_MATCH | SLR_NO_UI))) {
            std::wstring buffer(MAX_PATH * 4, L'\0');
            // SLGP_RAWPATH gives the path as stored, possibly with unexpanded environment
            // variables. Only this call decides the result; description and arguments are extras.
            if (SUCCEEDED(link->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, SLGP_RAWPATH))) {
                copyOut(target, targetSize, buffer.c_str());
                ok = 1;
            }
            buffer.assign(INFOTIPSIZE, L'\0');
            if (SUCCEEDED(link->GetDescription(buffer.data(), static_cast<int>(buffer.size()))))
                copyOut(description, descriptionSize, buffer.c_str());
            if (SUCCEEDED(link->GetArguments(buffer.data(), static_cast<int>(buffer.size()))))
                copyOut(arguments, argumentsSize, buffer.c_str());
        }
        if (file)
            file->Release();
        link->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return ok;
}

int ExAfxWinver()
{
    return 0x0A00;
}

namespace {

// The texts of the kept record, in the ANSI code page.
struct LocaleTexts {
    // Owns the characters that the lconv record points to, so it must live as long as the record
    // and stay unchanged.
    std::string decimal, thousands, grouping, intCurrency, currency, monDecimal, monThousands, monGrouping,
        positive, negative;
};

std::string localeText(LCTYPE type)
{
    wchar_t wide[64] = {};
    if (!GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, wide, 64))
        return {};
    char narrow[128] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

int localeNumber(LCTYPE type, int byDefault)
{
    DWORD value = 0;
    // With LOCALE_RETURN_NUMBER the value is written as a DWORD, but the size is still counted in
    // wide characters: 4 / 2 = 2.
    if (!GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type | LOCALE_RETURN_NUMBER, reinterpret_cast<wchar_t*>(&value),
                         sizeof value / sizeof(wchar_t)))
        return byDefault;
    return static_cast<int>(value);
}

// "3;2;0" in the locale's form becomes the run time's grouping bytes "\3\2".
std::string grouping(const std::string& text)
{
    std::string out;
    // Separators and '0' are dropped; the string's own zero terminator already tells the C library
    // to repeat the last group.
    for (char c : text)
        if (c >= '1' && c <= '9')
            out += static_cast<char>(c - '0');
    return out;
}

} // namespace

const struct lconv* MoxelHelperLocale()
{
    static LocaleTexts texts;
    static struct lconv record;
    static bool kept = false;
    if (kept)
        return &record;
    texts.decimal = localeText(LOCALE_SDECIMAL);
    texts.thousands = localeText(LOCALE_STHOUSAND);
    texts.grouping = grouping(localeText(LOCALE_SGROUPING));
    texts.intCurrency = localeText(LOCALE_SINTLSYMBOL);
    // C expects the three-letter code followed by its separator character, as in "USD ".
    texts.intCurrency.push_back(' ');
    texts.currency = localeText(LOCALE_SCURRENCY);
    texts.monDecimal = localeText(LOCALE_SMONDECIMALSEP);
    texts.monThousands = localeText(LOCALE_SMONTHOUSANDSEP);
    texts.monGrouping = grouping(localeText(LOCALE_SMONGROUPING));
    texts.positive = localeText(LOCALE_SPOSITIVESIGN);
    texts.negative = localeText(LOCALE_SNEGATIVESIGN);
    if (texts.decimal.empty())
        texts.decimal.assign(1, '.');
    // The pointers are taken only now that every text is final, since changing a string could move
    // its buffer.
    record.decimal_point = texts.decimal.data();
    record.thousands_sep = texts.thousands.data();
    record.grouping = texts.grouping.data();
    record.int_curr_symbol = texts.intCurrency.data();
    record.currency_symbol = texts.currency.data();
    record.mon_decimal_point = texts.monDecimal.data();
    record.mon_thousands_sep = texts.monThousands.data();
    record.mon_grouping = texts.monGrouping.data();
    record.positive_sign = texts.positive.data();
    record.negative_sign = texts.negative.data();
    record.int_frac_digits = static_cast<char>(localeNumber(LOCALE_IINTLCURRDIGITS, 2));
    record.frac_digits = static_cast<char>(localeNumber(LOCALE_ICURRDIGITS, 2));
    int positive = localeNumber(LOCALE_ICURRENCY, 0); // 0 $1, 1 1$, 2 $ 1, 3 1 $
    record.p_cs_precedes = static_cast<char>(positive == 0 || positive == 2);
    // Value 3 ("1 $") gives precedes 0 and space 1; value 0 ("$1") gives 1 and 0.
    record.p_sep_by_space = static_cast<char>(positive >= 2);
    record.n_cs_precedes = static_cast<char>(localeNumber(LOCALE_INEGSYMPRECEDES, 1));
    record.n_sep_by_space = static_cast<char>(localeNumber(LOCALE_INEGSEPBYSPACE, 0));
    record.p_sign_posn = static_cast<char>(localeNumber(LOCALE_IPOSSIGNPOSN, 3));
    record.n_sign_posn = static_cast<char>(localeNumber(LOCALE_INEGSIGNPOSN, 0));
    kept = true;
    return &record;
}
