// System variables: the session's settings and the current drawing's variables.
#include <cstdlib>
#include <filesystem>
#include <map>
#include "AdsValue.h"
#include "Documents.h"
#include "Runtime.h"

namespace {

struct SysVar {
    short type;        // kRtShort or kRtStr
    bool readOnly;
    bool inDrawing;    // saved with the drawing: setting it marks DBMOD 4
    // Inclusive limits that acedSetVar checks for shorts. Strings and read-only variables leave
    // them at zero, where they are not consulted.
    short low = 0, high = 0;
};

// The variables the stand-in knows, by upper-case name.
const std::map<std::wstring, SysVar>& known()
{
    // Keys must be in upper case, because upperName converts a requested name before the lookup. A
    // new session variable also needs a start value in sessionShorts, or it reads as 0.
    static const std::map<std::wstring, SysVar> vars = {
        {L"DBMOD", {kvrt::kRtShort, true, false}},
        {L"DWGPREFIX", {kvrt::kRtStr, true, false}},
        {L"DWGNAME", {kvrt::kRtStr, true, false}},
        {L"DWGTITLED", {kvrt::kRtShort, true, false}},
        {L"WRITESTAT", {kvrt::kRtShort, true, false}},
        {L"ACADPREFIX", {kvrt::kRtStr, true, false}},
        {L"ONLINEUSERID", {kvrt::kRtStr, true, false}},
        {L"CMDDIA", {kvrt::kRtShort, false, false, 0, 1}},
        {L"ISAVEBAK", {kvrt::kRtShort, false, false, 0, 1}},
        {L"SDI", {kvrt::kRtShort, false, false, 0, 3}},
        {L"CMDECHO", {kvrt::kRtShort, false, false, 0, 1}},
        {L"USERI1", {kvrt::kRtShort, false, true, -32768, 32767}},
        {L"USERI2", {kvrt::kRtShort, false, true, -32768, 32767}},
        {L"USERS1", {kvrt::kRtStr, false, true}},
        {L"USERS2", {kvrt::kRtStr, false, true}},
    };
    return vars;
}

// Values of the settable variables: the session's, and per drawing those saved with it.
std::map<std::wstring, short>& sessionShorts()
{
    static std::map<std::wstring, short> values = {{L"CMDDIA", 1}, {L"ISAVEBAK", 1}, {L"SDI", 0}, {L"CMDECHO", 1}};
    return values;
}

// Values set in one drawing, by upper-case name. A variable not yet set there reads as 0 or as
// empty text.
struct DrawingValues {
    std::map<std::wstring, short> shorts;
    std::map<std::wstring, std::wstring> texts;
};
std::map<int, DrawingValues>& drawingValues()
{
    static std::map<int, DrawingValues> values;
    return values;
}

std::wstring upperName(const wchar_t* name)
{
    // The name must not be null; acedGetVar and acedSetVar check that before they call.
    std::wstring out = name;
    for (wchar_t& c : out) c = (wchar_t)towupper(c);
    return out;
}

std::wstring programFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir = std::filesystem::path(path).parent_path().wstring();
    // Unlike kvrt::programFolder, this one ends in a backslash: C:\App\host.exe gives C:\App\.
    return dir + L"\\";
}

// The user's online id: the stand-in has no sign-in; a test names one in the environment.
std::wstring onlineUserId()
{
    // Read at each request and not cached; an unset variable gives an empty id.
    const wchar_t* id = _wgetenv(L"KV_STANDIN_ONLINEUSERID");
    return id ? id : L"";
}

bool writable(const kvrt::Document& doc)
{
    if (doc.readOnly) return false;
    // A drawing that has no file yet has nothing to block writing.
    if (doc.path.empty()) return true;
    DWORD attributes = GetFileAttributesW(doc.path.c_str());
    // A path with no file counts as writable too. Only the read-only attribute is tested, not the
    // access rights of the folder or file.
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
}

// The value of a read-only variable; false when it needs a drawing and none is open.
bool readOnlyValue(const std::wstring& name, short& number, std::wstring& text)
{
    // The comma stores the text and then returns true. These two variables are answered before the
    // drawing is looked up, so they work with none open.
    if (name == L"ACADPREFIX") return text = programFolder(), true;
    if (name == L"ONLINEUSERID") return text = onlineUserId(), true;
    const kvrt::Document* doc = kvrt::currentDocument();
    if (!doc) return false;
    // Only the output that fits the variable's type is set; the other keeps the caller's start
    // value.
    if (name == L"DBMOD") number = (short)doc->dbmod;
    else if (name == L"DWGPREFIX") text = doc->folder();
    else if (name == L"DWGNAME") text = doc->fileName();
    else if (name == L"DWGTITLED") number = doc->path.empty() ? 0 : 1;
    else if (name == L"WRITESTAT") number = writable(*doc) ? 1 : 0;
    return true;
}

wchar_t* copyText(const std::wstring& text)
{
    // Allocated with malloc because receivers release the text with free. The extra character
    // holds the terminator.
    auto* copy = static_cast<wchar_t*>(malloc((text.size() + 1) * sizeof(wchar_t)));
    if (copy) wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

int acedGetVar(const wchar_t* name, resbuf* result)
{
    if (!name || !result) return RTERROR;
    std::wstring key = upperName(name);
    auto found = known().find(key);
    // RTREJ means the name is unknown; RTERROR below means a known variable that could not be
    // read.
    if (found == known().end()) return RTREJ;
    const SysVar& var = found->second;
    short number = 0;
    std::wstring text;
    if (var.readOnly) {
        if (!readOnlyValue(key, number, text)) return RTERROR;
    } else if (var.inDrawing) {
        // Indexing creates missing entries, so the first read of USERI1 in a drawing gives 0 and
        // of USERS1 an empty text, without touching DBMOD.
        DrawingValues& values = drawingValues()[kvrt::currentDocumentId()];
        number = values.shorts[key];
        text = values.texts[key];
    } else {
        // The session variables are all shorts, so there is no text to fetch here.
        number = sessionShorts()[key];
    }
    result->rbnext = nullptr;
    result->restype = var.type;
    if (var.type == kvrt::kRtStr) {
        // The caller owns this copy and must free it, as shortVar and varText do.
        result->resval.rstring = copyText(text);
        if (!result->resval.rstring) return RTERROR;
    } else {
        result->resval.rint = number;
    }
    return RTNORM;
}

int acedSetVar(const wchar_t* name, const resbuf* value)
{
    if (!name || !value) return RTERROR;
    std::wstring key = upperName(name);
    auto found = known().find(key);
    if (found == known().end() || found->second.readOnly) return RTREJ;
    const SysVar& var = found->second;
    if (value->restype != var.type) return RTREJ;
    // An out-of-range value is refused, not clamped: setting CMDDIA to 2 leaves the old value in
    // place.
    if (var.type == kvrt::kRtShort && (value->resval.rint < var.low || value->resval.rint > var.high)) return RTREJ;
    if (!var.inDrawing) {
        // Session settings need no open drawing and do not mark one as changed.
        sessionShorts()[key] = value->resval.rint;
        return RTNORM;
    }
    // Checked before the map is indexed, so that no values are stored when there is no drawing to
    // own them.
    if (!kvrt::currentDocument()) return RTERROR;
    DrawingValues& values = drawingValues()[kvrt::currentDocumentId()];
    if (var.type == kvrt::kRtStr)
        values.texts[key] = value->resval.rstring ? value->resval.rstring : L"";
    else
        values.shorts[key] = value->resval.rint;
    // Marks the drawing as changed in its variables, which is the DBMOD value 4; it is done even
    // if the new value equals the old.
    kvstandin::noteChange(4);
    return RTNORM;
}

int kvstandin::shortVar(const wchar_t* name)
{
    resbuf rb{};
    // A variable that cannot be read gives 0, as does a string one, so callers cannot tell these
    // from a real 0.
    if (acedGetVar(name, &rb) != RTNORM) return 0;
    if (rb.restype == kvrt::kRtStr) {
        free(rb.resval.rstring);
        return 0;
    }
    return rb.resval.rint;
}

bool kvstandin::varText(const wchar_t* name, std::wstring& value, bool& isNumber)
{
    resbuf rb{};
    if (acedGetVar(name, &rb) != RTNORM) return false;
    isNumber = rb.restype != kvrt::kRtStr;
    if (isNumber) {
        value = std::to_wstring(rb.resval.rint);
    } else {
        // The text is copied before its buffer is freed. It cannot be null here, since acedGetVar
        // reports an error when the copy fails.
        value = rb.resval.rstring;
        free(rb.resval.rstring);
    }
    return true;
}

int kvstandin::setShortVar(const wchar_t* name, int value)
{
    // Tested before the cast to short, which could turn a bad value into a valid one: 65536 would
    // become 0 and pass the range check of acedSetVar.
    if (value < -32768 || value > 32767) return RTREJ;
    resbuf rb{};
    rb.restype = kvrt::kRtShort;
    rb.resval.rint = (short)value;
    return acedSetVar(name, &rb);
}

int kvstandin::setTextVar(const wchar_t* name, const wchar_t* value)
{
    resbuf rb{};
    rb.restype = kvrt::kRtStr;
    // The cast only fits the field's type; acedSetVar copies the text and does not write to it.
    // Null is stored as empty text.
    rb.resval.rstring = const_cast<wchar_t*>(value ? value : L"");
    return acedSetVar(name, &rb);
}
