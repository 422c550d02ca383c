// String-class forms of the string library.
#include "strmfc.h"
#include <algorithm>
#include <list>
#include <string>
#include <time.h>
#include <vector>

// Offers the string library on MFC's string classes, along with array, clipboard, serialization
// and COM helpers. Field and token functions locate their start with the pointer functions of the
// C-string library and copy the piece out, while the parse functions split a whole text into an
// array in one go. Most work is stateless; the exception is strfldx_ufq, which keeps splits in a
// global list between calls. Functions that can miss return false or an empty string, and the
// searches return -1.
CString strformat(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    CString text;
    text.FormatV(format, args);
    va_end(args);
    return text;
}

namespace {

// Narrower than KV_WDELIMS: vertical tab, form feed and 0x1A are not in it.
const wchar_t kTagDelims[] = L" \t\r\n";

// wcschr also finds the terminator of the set, so without the first test a zero character would
// count as a delimiter.
bool inSet(wchar_t c, const wchar_t* set)
{
    return c && wcschr(set, c);
}

bool inSetA(char c, const char* set)
{
    return c && strchr(set, c);
}

// The fields of a wide text split at every delimiter character.
std::vector<std::wstring> wideFields(const wchar_t* text, const wchar_t* delims)
{
    // Starting with one field makes an empty text one empty field, and n delimiters always n + 1
    // fields: "a,,b" gives "a", "" and "b".
    std::vector<std::wstring> fields(1);
    for (const wchar_t* p = text; *p; ++p) {
        if (inSet(*p, delims))
            fields.emplace_back();
        else
            fields.back() += *p;
    }
    return fields;
}

// The split cache of strfldx_ufq: the text's pointer, a copy of its contents and the delimiter.
struct FieldCache {
    const wchar_t* pointer;
    std::wstring text;
    wchar_t delim;
    std::vector<std::wstring> fields;
};
// Holds one entry per text pointer until a call with a null out clears it. The stored pointer is
// only compared, never read through, so the text itself may be gone by then.
std::list<FieldCache> g_fieldCache;

} // namespace

bool streqbin(const CStringA& a, const CStringA& b)
{
    // Equal lengths are checked first, which keeps memcmp inside both buffers. Embedded zeros take
    // part in the comparison.
    return a.GetLength() == b.GetLength() && !memcmp(a.GetString(), b.GetString(), a.GetLength());
}

bool streqbin(const CString& a, const CString& b)
{
    return a.GetLength() == b.GetLength() && !memcmp(a.GetString(), b.GetString(), a.GetLength() * sizeof(wchar_t));
}

void strappend(CStringA* target, const CStringA& source)
{
    // Passing the length keeps embedded zeros, which an append of a plain C string would cut off.
    if (target)
        target->Append(source.GetString(), source.GetLength());
}

CStringA strdcpy(const char* source, const char* delims)
{
    if (!source)
        return CStringA();
    if (!delims)
        delims = KV_DELIMS;
    int n = 0;
    while (source[n] && !inSetA(source[n], delims))
        ++n;
    return CStringA(source, n);
}

// The default set here is the tag set, not KV_WDELIMS as in wcsdcpy, so callers wanting the full
// set must pass it.
CString strdcpy(const wchar_t* source, const wchar_t* delims)
{
    if (!source)
        return CString();
    if (!delims)
        delims = kTagDelims;
    int n = 0;
    while (source[n] && !inSet(source[n], delims))
        ++n;
    return CString(source, n);
}

bool strfld(CStringA* out, const char* text, const char* delims, int n, bool)
{
    const char* start = strfldptr(text, delims, n);
    if (!start)
        return false;
    // The rest of the text is the longest the field can be, plus one for the terminator.
    std::string buffer(strlen(start) + 1, '\0');
    strdcpyesc(buffer.data(), start, delims, nullptr);
    if (out)
        *out = buffer.c_str();
    return true;
}

bool strfld(CString* out, const wchar_t* text, const wchar_t* delims, int n)
{
    const wchar_t* start = wcsfld(text, delims, n);
    if (!start)
        return false;
    int length = 0;
    while (start[length] && !inSet(start[length], delims))
        ++length;
    if (out)
        *out = CString(start, length);
    return true;
}

// Replaces field n, or extends the text until it has one. With "," and "a,b", setting field 4 to
// "x" finds 2 fields, appends three delimiters and gives "a,b,,,x". A null value stores an empty
// field.
bool strfldset(CString* text, int n, const wchar_t* delims, const wchar_t* value)
{
    if (!text || !delims || n < 0)
        return false;
    const wchar_t* base = text->GetString();
    const wchar_t* start = wcsfld(base, delims, n);
    if (start) {
        int at = static_cast<int>(start - base);
        int length = 0;
        while (start[length] && !inSet(start[length], delims))
            ++length;
        // The result is built completely before the assignment, because base and start point into
        // the text's own buffer.
        CString result = text->Left(at) + (value ? value : L"") + text->Mid(at + length);
        *text = result;
        return true;
    }
    int have = static_cast<int>(wideFields(base, delims).size());
    for (int i = have; i <= n; ++i)
        *text += delims;
    *text += value ? value : L"";
    return true;
}

// Repeated reads of different fields from one text split it once. Each call still compares the
// whole text with the stored copy, so changed contents behind the same pointer are noticed and
// split again.
bool strfldx_ufq(CString* out, const wchar_t* text, wchar_t delim, int n)
{
    if (!out) {
        g_fieldCache.clear();
        return false;
    }
    if (!text || n < 0)
        return false;
    FieldCache* record = nullptr;
    for (auto& r : g_fieldCache)
        if (r.pointer == text) {
            record = &r;
            break;
        }
    // A reused buffer or another delimiter must not answer from the old split.
    if (record && (record->delim != delim || record->text != text))
        record->fields.clear(), record->text = text, record->delim = delim,
            record->fields = wideFields(text, std::wstring(1, delim).c_str());
    if (!record) {
        g_fieldCache.push_back({text, text, delim, wideFields(text, std::wstring(1, delim).c_str())});
        record = &g_fieldCache.back();
    }
    // A field beyond the last leaves out unchanged; existing empty fields return true with an
    // empty string.
    if (n >= static_cast<int>(record->fields.size()))
        return false;
    *out = record->fields[n].c_str();
    return true;
}

bool strspnx(CStringA* out, const char* text, const char* delims, int n)
{
    const char* start = strspnx(text, delims, n);
    if (!start)
        return false;
    if (out)
        *out = strdcpy(start, delims ? delims : KV_DELIMS);
    return true;
}

bool strspnx(CString* out, const wchar_t* text, const wchar_t* delims, int n)
{
    const wchar_t* start = wcsspnx(text, delims, n);
    if (!start)
        return false;
    // The set is passed on explicitly, since the wide strdcpy would otherwise fall back to the
    // shorter tag set and run past a form feed that ended the token in wcsspnx.
    if (out)
        *out = strdcpy(start, delims ? delims : KV_WDELIMS);
    return true;
}

// Finds the first case-blind occurrence of key plus separator and returns what follows, up to a
// delimiter. For the text name="John", the key name and the separator = the result is John. A
// missing tag and an empty value both give an empty string.
CString strtagvalue(const wchar_t* text, const wchar_t* key, const wchar_t* separator, const wchar_t* delims)
{
    if (!text || !key)
        return CString();
    CString tag = CString(key) + (separator ? separator : L"");
    const wchar_t* at = wcsistr(text, tag);
    if (!at)
        return CString();
    const wchar_t* start = at + tag.GetLength();
    CString value = strdcpy(start, delims ? delims : kTagDelims);
    // Quotes are removed only from a value that reaches the end of the text; one followed by a
    // delimiter keeps them.
    bool toEnd = start[value.GetLength()] == 0;
    if (toEnd && value.GetLength() && value[value.GetLength() - 1] == L'"') {
        value.Truncate(value.GetLength() - 1);
        // The length is tested again because a value of a single quote mark is already empty here.
        if (value.GetLength() && value[0] == L'"')
            value.Delete(0);
    }
    return value;
}

// A delimiter after a backslash does not split, and the backslash stays in the field. This differs
// from the wide form, which splits at every delimiter.
bool strparsefld(CStringAArray* fields, const char* text, const char* delims)
{
    if (!fields)
        return false;
    fields->RemoveAll();
    if (!text || !*text || !delims)
        return false;
    const char* p = text;
    for (;;) {
        std::string buffer(strlen(p) + 1, '\0');
        strdcpyesc(buffer.data(), p, delims, nullptr);
        size_t n = strlen(buffer.c_str());
        fields->Add(CStringA(buffer.c_str()));
        p += n;
        if (!*p)
            break;
        char delim = *p++;
        // A trailing delimiter opens a last empty field only when it is the first of the set. With
        // ",\n" the text "a,b," gives three fields, but "a,b\n" gives two.
        if (!*p) {
            if (delim == delims[0])
                fields->Add(CStringA());
            break;
        }
    }
    return fields->GetSize() > 0;
}

bool strparsefld(CStringArray* fields, const wchar_t* text, const wchar_t* delims, bool)
{
    if (!fields)
        return false;
    fields->RemoveAll();
    // An empty text counts as success with no fields here, while the narrow form returns false.
    if (!text || !*text || !delims)
        return true;
    std::vector<std::wstring> parts = wideFields(text, delims);
    wchar_t last = text[wcslen(text) - 1];
    // wideFields always adds a field behind a closing delimiter; it is taken off again when that
    // delimiter ends the record instead of separating fields.
    if (inSet(last, delims) && last != delims[0])
        parts.pop_back();
    for (const auto& part : parts)
        fields->Add(CString(part.c_str()));
    return fields->GetSize() > 0;
}

bool strparseline(CStringArray* lines, const wchar_t* text)
{
    if (!lines)
        return false;
    lines->RemoveAll();
    if (!text)
        return false;
    const wchar_t* p = text;
    // Line ends before the first text are skipped and produce no empty lines.
    while (*p == L'\r' || *p == L'\n')
        ++p;
    while (*p) {
        const wchar_t* start = p;
        while (*p && *p != L'\r' && *p != L'\n')
            ++p;
        if (!*p)
            break; // a last text without a line end is not a line
        lines->Add(CString(start, static_cast<int>(p - start)));
        int feeds = 0;
        while (*p == L'\r' || *p == L'\n')
            feeds += *p++ == L'\n';
        // The first line feed of a run ends the line, and each further one stands for an empty
        // line. "a\r\n\r\nb\n" has two feeds after "a" and gives "a", "" and "b". Carriage returns
        // end a line but add no empty ones.
        for (int i = 1; i < feeds; ++i)
            lines->Add(CString());
    }
    return lines->GetSize() > 0;
}

namespace {
// Every token in one pass, each scan going on where the last token ended: a record's text may hold
// many thousand tokens, and counting each from the start would take quadratic time.
template <typename String, typename C, typename Array>
bool splitTokens(Array* tokens, const C* text, const C* delims, bool (*inDelims)(C, const C*))
{
    if (!tokens)
        return false;
    tokens->RemoveAll();
    for (const C* p = text; p && *p;) {
        while (*p && inDelims(*p, delims))
            ++p;
        const C* start = p;
        while (*p && !inDelims(*p, delims))
            ++p;
        // Trailing delimiters leave start at the terminator, which must not become an empty token.
        if (p > start)
            tokens->Add(String(start, static_cast<int>(p - start)));
    }
    return tokens->GetSize() > 0;
}
} // namespace

bool strparsespn(CStringAArray* tokens, const char* text, const char* delims)
{
    return splitTokens<CStringA>(tokens, text, delims ? delims : KV_DELIMS, inSetA);
}

bool strparsespn(CStringArray* tokens, const wchar_t* text, const wchar_t* delims)
{
    return splitTokens<CString>(tokens, text, delims ? delims : KV_WDELIMS, inSet);
}

// An exact match wins even when a case-blind one comes earlier: searching "ab" in "ABab" gives 2,
// not 0.
int FindNoCase(const CString& text, const CString& search)
{
    int at = text.Find(search);
    if (at >= 0)
        return at;
    CString t(text), s(search);
    t.MakeUpper();
    s.MakeUpper();
    return t.Find(s);
}

namespace {
// Accepts only matches at multiples of step, for texts made of fixed-width pieces. In "1020" with
// step 2, "02" occurs at 1, across two pieces, and the result is -1.
template <typename S>
int stepFind(const S& text, const S& search, int step)
{
    if (step <= 0 || search.IsEmpty())
        return -1;
    // Goes on one character after a rejected match, since an aligned match may overlap it.
    for (int at = text.Find(search); at >= 0; at = text.Find(search, at + 1))
        if (at % step == 0)
            return at;
    return -1;
}
} // namespace

int strfind(const CStringA& text, const CStringA& search, int step)
{
    return stepFind(text, search, step);
}

int strfind(const CString& text, const CString& search, int step)
{
    return stepFind(text, search, step);
}

int strfindc(const CStringA& text, const CStringA& search)
{
    // The search text's length is the step; an empty search gives step 0 and therefore -1.
    return stepFind(text, search, search.GetLength());
}

// The result is a piece index, not a character position, and the order of the set decides, not the
// order in the text. With width 2, text "BBAA" and set "AABB", "AA" is tried first, found at 2,
// and 1 is returned.
int strfindoneof(const CStringA& text, const CStringA& set, int width)
{
    if (width <= 0)
        return -1;
    for (int i = 0; i < set.GetLength(); i += width) {
        CStringA piece = set.Mid(i, width);
        int at = stepFind(text, piece, piece.GetLength());
        if (at >= 0)
            return at / width;
    }
    return -1;
}

int strfind(const wchar_t* text, const CStringArray& array)
{
    if (!text)
        return -1;
    // Whole entries are compared, not parts of them, and the first equal one wins.
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        if (array[i] == text)
            return static_cast<int>(i);
    return -1;
}

int strifind(const char* text, const CStringAArray& array)
{
    if (!text)
        return -1;
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        if (!array[i].CompareNoCase(text))
            return static_cast<int>(i);
    return -1;
}

int strifind(const wchar_t* text, const CStringArray& array)
{
    if (!text)
        return -1;
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        if (!array[i].CompareNoCase(text))
            return static_cast<int>(i);
    return -1;
}

namespace {
template <typename C, typename S>
S translated(const S& text, const C* replacement, const C* search, bool noCase)
{
    if (!search || !*search)
        return text;
    // The text is taken with its length, so embedded zeros survive the replacement.
    std::basic_string<C> in(text.GetString(), text.GetLength()), out;
    std::basic_string<C> s(search), r(replacement ? replacement : std::basic_string<C>().c_str());
    auto same = [&](size_t at) {
        if (at + s.size() > in.size())
            return false;
        if (!noCase)
            return in.compare(at, s.size(), s) == 0;
        // Ordinal comparison folds case without regard to the user's locale. The casts let the
        // narrow instance compile; its caller passes noCase as false and so never gets here.
        return CompareStringOrdinal(reinterpret_cast<const wchar_t*>(in.data() + at), static_cast<int>(s.size()),
                                    reinterpret_cast<const wchar_t*>(s.data()), static_cast<int>(s.size()),
                                    TRUE) == CSTR_EQUAL;
    };
    for (size_t i = 0; i < in.size();) {
        if (same(i)) {
            out += r;
            i += s.size();
        } else
            out += in[i++];
    }
    return S(out.data(), static_cast<int>(out.size()));
}
} // namespace

CStringA strtrans(const CStringA& text, const char* replacement, const char* search)
{
    return translated<char, CStringA>(text, replacement, search, false);
}

CString strtrans(const CString& text, const wchar_t* replacement, const wchar_t* search)
{
    return translated<wchar_t, CString>(text, replacement, search, false);
}

CString stritrans(const CString& text, const wchar_t* replacement, const wchar_t* search)
{
    return translated<wchar_t, CString>(text, replacement, search, true);
}

// Removes the suffix once, not repeatedly: "1,2,," without "," is "1,2,".
void strtrimright(CStringA* text, const char* suffix)
{
    int n = suffix ? static_cast<int>(strlen(suffix)) : 0;
    if (text && n && text->GetLength() >= n && text->Right(n) == suffix)
        text->Truncate(text->GetLength() - n);
}

void strtrimright(CString* text, const wchar_t* suffix)
{
    int n = suffix ? static_cast<int>(wcslen(suffix)) : 0;
    if (text && n && text->GetLength() >= n && text->Right(n) == suffix)
        text->Truncate(text->GetLength() - n);
}

// Adding does nothing when the terminator is already last, so repeated calls do not pile it up.
// Removing takes off at most one.
void strdterm(CString* text, wchar_t terminator, bool add)
{
    if (!text)
        return;
    int n = text->GetLength();
    wchar_t last = n ? (*text)[n - 1] : 0;
    if (add && last != terminator)
        *text += terminator;
    else if (!add && n && last == terminator)
        text->Truncate(n - 1);
}

// Whole copies of pad are appended until the length is reached, so the text can end up longer than
// count pads: "x" with "ab" and 2 grows through "xab" to "xabab". A text already long enough is
// not cut.
void strpadc(CString* text, const wchar_t* pad, int count)
{
    if (!text || !pad || !*pad)
        return;
    int want = count * static_cast<int>(wcslen(pad));
    while (text->GetLength() < want)
        *text += pad;
}

bool sort(CStringArray* array, bool unique, bool ignoreCase, bool dropEmpty)
{
    if (!array)
        return false;
    auto compare = [ignoreCase](const CString& a, const CString& b) {
        return ignoreCase ? a.CompareNoCase(b) : a.Compare(b);
    };
    // Neighbours are swapped only when strictly out of order, so equal entries keep their order
    // and the passes end once one makes no swap.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (INT_PTR i = 0; i + 1 < array->GetSize(); ++i)
            if (compare((*array)[i], (*array)[i + 1]) > 0) {
                CString t = (*array)[i];
                (*array)[i] = (*array)[i + 1];
                (*array)[i + 1] = t;
                swapped = true;
            }
    }
    if (dropEmpty) {
        // Runs backwards so that removing an entry does not shift those still to be checked.
        for (INT_PTR i = array->GetSize() - 1; i >= 0; --i)
            if ((*array)[i].IsEmpty())
                array->RemoveAt(i);
    }
    if (unique) {
        // Relies on the sorting above, which puts equal entries side by side. The first of each
        // group stays; with ignoreCase, "A" and "a" count as equal.
        for (INT_PTR i = 1; i < array->GetSize();) {
            if (!compare((*array)[i], (*array)[i - 1]))
                array->RemoveAt(i);
            else
                ++i;
        }
    }
    return true;
}

bool strsort(CStringAArray* array, bool unique)
{
    if (!array)
        return false;
    std::vector<CStringA> items;
    for (INT_PTR i = 0; i < array->GetSize(); ++i)
        items.push_back((*array)[i]);
    std::stable_sort(items.begin(), items.end(), [](const CStringA& a, const CStringA& b) { return a.Compare(b) < 0; });
    array->RemoveAll();
    // Sorted order means a duplicate can only equal the entry added last.
    for (const auto& item : items)
        if (!unique || !array->GetSize() || (*array)[array->GetSize() - 1] != item)
            array->Add(item);
    return true;
}

bool asadd_ufq(CStringArray* array, const CString& text)
{
    if (!array)
        return false;
    INT_PTR n = array->GetSize();
    if (n && (*array)[n - 1] == text)
        array->Add(CString((*array)[n - 1])); // shares the last entry's buffer
    else
        array->Add(text);
    return true;
}

bool sclipcopy(const CString& text)
{
    // The clipboard's owner is the thread's main window, when there is one.
    CWnd* main = AfxGetMainWnd();
    if (!OpenClipboard(main ? main->GetSafeHwnd() : nullptr))
        return false;
    // Emptying frees the previous contents and must come before the new data is set.
    EmptyClipboard();
    size_t bytes = (text.GetLength() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool ok = false;
    if (memory) {
        memcpy(GlobalLock(memory), text.GetString(), bytes);
        GlobalUnlock(memory);
        ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        // After a successful SetClipboardData the system owns the block, so it is freed only on
        // failure.
        if (!ok)
            GlobalFree(memory);
    }
    CloseClipboard();
    return ok;
}

bool sclippaste(CString* text)
{
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr))
        return false;
    bool ok = false;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data) {
        const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(data));
        if (p) {
            // The text is copied while the block is locked and the clipboard open. The handle
            // belongs to the clipboard and is not freed here; a null text merely tests whether
            // there is something to read.
            if (text)
                *text = p;
            ok = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return ok;
}

// An exception during storing gives an empty string, so a caller can tell failure only by the
// missing bytes.
CStringA sserialize(const CObject& object)
{
    CStringA bytes;
    try {
        CMemFile file(1024);
        {
            // The archive buffers its output; closing it flushes the rest into the file before the
            // length is read.
            CArchive archive(&file, CArchive::store, 4096);
            const_cast<CObject&>(object).Serialize(archive);
            archive.Close();
        }
        int length = static_cast<int>(file.GetLength());
        // Detach hands over the memory block and resets the file, so the length is taken first and
        // the block freed here after copying.
        BYTE* data = file.Detach();
        bytes = CStringA(reinterpret_cast<const char*>(data), length);
        free(data);
    } catch (CException* e) {
        e->Delete();
        bytes.Empty();
    }
    return bytes;
}

// When this returns false because of an exception, the object may already be partly loaded.
bool sserialize(CObject* object, const CStringA& bytes)
{
    if (!object)
        return false;
    try {
        // The file is attached to the string's own buffer without a copy, so bytes must stay alive
        // during loading; the archive only reads from it.
        CMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.GetString())),
                      static_cast<UINT>(bytes.GetLength()));
        CArchive archive(&file, CArchive::load, 4096);
        object->Serialize(archive);
        archive.Close();
    } catch (CException* e) {
        e->Delete();
        return false;
    }
    return true;
}

CString stime()
{
    time_t now = time(nullptr);
    const char* text = ctime(&now);
    CString result(text ? text : "");
    // ctime ends its text with a line feed, which is removed here.
    result.TrimRight(L"\n");
    return result;
}

CString strfromclsid(REFCLSID clsid)
{
    // The braced GUID form takes 38 characters and a terminator, so 64 is enough.
    wchar_t text[64] = {};
    StringFromGUID2(clsid, text, 64);
    return CString(text);
}

CString progidfromclsid(REFCLSID clsid)
{
    LPOLESTR progid = nullptr;
    CString result;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &progid)) && progid) {
        result = progid;
        // ProgIDFromCLSID allocates the text with the COM task allocator, so it must be freed with
        // the matching call. A class without a ProgID gives an empty string.
        CoTaskMemFree(progid);
    }
    return result;
}

// The block is zeroed, and null is returned when allocation fails. It belongs to the COM task
// allocator and must go back through itaskmemfree or CoTaskMemFree, not free.
void* itaskmemalloc(size_t size)
{
    void* block = CoTaskMemAlloc(size);
    if (block)
        memset(block, 0, size);
    return block;
}

void itaskmemfree(void* block)
{
    CoTaskMemFree(block);
}
