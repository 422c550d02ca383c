// CiXUtility: the Utility automation object.
#include "CiXUtility.h"

#include "CiXArgs.h"
#include "CiXShellSite.h"

#include "Brevanta_ids.h"
#include "PrintMessage.h"
#include "strmfc.h"
#include "uni.h"

#include <string>

namespace {

// Gives the value of a hex digit in either case: 'b' and 'B' are both 11. The -1 for anything else
// makes UnescapeText fail.
int hexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Characters kept as themselves: printable ASCII (up to the core library's limit), not brackets.
bool plain(wchar_t c)
{
    // The cap of 0x7E keeps DEL (0x7F) escaped even if the library's limit is higher. Brackets are
    // escaped because they delimit escapes: '[' becomes "[5B]".
    int high = isbin_asciihigh < 0x7F ? isbin_asciihigh : 0x7E;
    return c >= 32 && c <= high && c != L'[' && c != L']';
}

// Appends the ANSI bytes gathered so far as text and empties them.
void flushBytes(std::string& bytes, std::wstring& out)
{
    if (bytes.empty()) return;
    // The first call only measures, the second converts. The run is converted as a whole because
    // one character can take several bytes: in code page 932, "[82][A0]" is a single character.
    int n = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    out += wide;
    bytes.clear();
}

} // namespace

IMPLEMENT_OLETYPELIB(CiXUtility, LIBID_Brevanta, 3, 2)

BEGIN_DISPATCH_MAP(CiXUtility, CQSCmdTarget)
    DISP_FUNCTION_ID(CiXUtility, "Properties", 1, Properties, VT_DISPATCH, VTS_NONE)
    DISP_FUNCTION_ID(CiXUtility, "Sbin", 2, Sbin, VT_BSTR, VTS_BSTR)
    DISP_FUNCTION_ID(CiXUtility, "SbinConv", 3, SbinConv, VT_BSTR, VTS_BSTR)
    DISP_PROPERTY_EX_ID(CiXUtility, "Clipboard", 4, GetClipboard, SetClipboard, VT_BSTR)
END_DISPATCH_MAP()

BEGIN_INTERFACE_MAP(CiXUtility, CQSCmdTarget)
    INTERFACE_PART(CiXUtility, DIID_IBrevantaUtilities, Dispatch)
END_INTERFACE_MAP()

CiXUtility::CiXUtility()
{
    SetInterfaces(&DIID_IBrevantaUtilities, &GUID_NULL);
    // Counts this object among those that keep the application running; the destructor must undo
    // it exactly once.
    AfxOleLockApp();
}

CiXUtility::~CiXUtility()
{
    AfxOleUnlockApp();
}

HRESULT CiXUtility::GetClassID(LPCLSID pClassID)
{
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_Utility;
    return S_OK;
}

void CiXUtility::OnFinalRelease()
{
    delete this;
}

CString CiXUtility::EscapeText(const CString& text)
{
    CString out;
    for (int i = 0; i < text.GetLength(); i++) {
        wchar_t c = text[i];
        if (plain(c)) {
            out += c;
            continue;
        }
        CString escape;
        // The number of digits matters to UnescapeText: a tab becomes "[09]", a byte, but U+00E9
        // becomes "[00E9]", because "[E9]" would be read back as an ANSI byte. A character outside
        // the basic plane gives two escapes, one per surrogate.
        escape.Format(c < 0x80 ? L"[%02X]" : L"[%04X]", static_cast<unsigned>(c));
        out += escape;
    }
    return out;
}

// Goes through the string once with two buffers: bytes waits for conversion, out is finished text.
// bytes must be flushed before anything is added to out directly, or the text would change order.
// *text is written only on success.
bool CiXUtility::UnescapeText(const CString& escaped, CString* text)
{
    std::wstring out;
    std::string bytes; // ANSI bytes not yet converted
    const int length = escaped.GetLength();
    for (int i = 0; i < length; i++) {
        wchar_t c = escaped[i];
        if (c != L'[') {
            if (c < 0x80) {
                bytes += static_cast<char>(c);
            } else { // a character the caller did not escape stays as it is
                flushBytes(bytes, out);
                out += c;
            }
            continue;
        }
        DWORD value = 0;
        int digits = 0;
        int j = i + 1;
        for (; j < length && escaped[j] != L']'; j++) {
            int v = hexDigit(escaped[j]);
            // Eight hex digits fill a DWORD, so a ninth is refused before the shift could push out
            // the top digit.
            if (v < 0 || ++digits > 8) return false;
            value = (value << 4) | static_cast<DWORD>(v);
        }
        // A missing "]" and an empty "[]" both count as malformed.
        if (j >= length || digits == 0) return false;
        // Leaves i on the "]", and the loop's own increment steps past it.
        i = j;
        if (digits <= 2) {
            bytes += static_cast<char>(value);
            continue;
        }
        flushBytes(bytes, out);
        if (value < 0x10000) {
            out += static_cast<wchar_t>(value);
        } else if (value <= 0x10FFFF) {
            // Splits the code point into a surrogate pair: 1F600 less 10000 is F600, whose upper
            // bits give D83D and lower ten bits DE00.
            value -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (value >> 10));
            out += static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
        } else {
            return false;
        }
    }
    // Text that ends in plain characters or byte escapes is still waiting in bytes here.
    flushBytes(bytes, out);
    *text = CString(out.c_str(), static_cast<int>(out.size()));
    return true;
}

LPDISPATCH CiXUtility::Properties()
{
    // Require raises an exception when no site is installed, so its result needs no null check.
    return CiXShellSite::Require(L"The Properties object")->NewProperties();
}

BSTR CiXUtility::Sbin(LPCTSTR sUnescaped)
{
    return EscapeText(sUnescaped).AllocSysString();
}

BSTR CiXUtility::SbinConv(LPCTSTR sEscaped)
{
    CString text;
    if (!UnescapeText(sEscaped, &text)) CiXArgs::ThrowError(CiXArgs::eBadEscape);
    return text.AllocSysString();
}

BSTR CiXUtility::GetClipboard()
{
    CString text;
    // A script then gets an empty string, not an error.
    if (!sclippaste(&text)) text.Empty(); // no text on the clipboard
    return text.AllocSysString();
}

void CiXUtility::SetClipboard(LPCTSTR text)
{
    if (!sclipcopy(text)) PrintError(HRESULT_FROM_WIN32(GetLastError()), L"The text could not be put on the clipboard.");
}
