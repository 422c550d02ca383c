// LISP functions that modules define (acedDefun) and their calls from the host's LISP evaluator
// through the module's entry point (kInvkSubrMsg).
#include <memory>
#include "AdsValue.h"
#include "Documents.h"
#include "Runtime.h"

namespace {

// A LISP function lives in the drawing it was defined in.
struct Defun {
    std::wstring name;
    int code = 0;
    // The record whose entry receives the call. Unloading runs dropModuleDefuns before the record
    // is freed, so this pointer does not outlive it.
    kvrt::ModuleRecord* module = nullptr;
    int document = 0;
};

// Help is kept by function name alone, whatever drawing or module set it.
struct Help {
    std::wstring name;
    std::wstring file;
    std::wstring topic;
};

// The LISP functions of the current drawing, oldest first.
std::vector<Defun>& defuns()
{
    // The list holds the functions of all drawings together; each lookup filters by document id.
    static std::vector<Defun> list;
    return list;
}

std::vector<Help>& helps()
{
    static std::vector<Help> list;
    return list;
}

// The call in progress, while its module handles kInvkSubrMsg.
struct Call {
    int code = 0;
    resbuf* args = nullptr;
    // Set by acedRetStr, so that a returned empty string can be told from no value at all.
    bool returned = false;
    std::wstring text;
};
// Null except while invokeLispFunction runs; the acedGetFunCode, acedGetArgs and acedRetStr
// functions act on it.
Call* g_call = nullptr;
std::wstring g_lastResult; // the text of the last result, until the next call

// The pointer leads into the vector, so it holds only until a function is next defined or removed.
Defun* findDefun(const std::wstring& name)
{
    int document = kvrt::currentDocumentId();
    for (auto it = defuns().rbegin(); it != defuns().rend(); ++it)
        if (it->document == document && kvrt::sameName(it->name, name)) return &*it;
    return nullptr;
}

// The arguments as a chain the module reads; the records live in the vector.
std::vector<resbuf> chain(const kvstandin::LispArg* args, int count)
{
    // The vector gets its full size at once and is not grown later, because each record links to
    // the address of the next. A negative count gives an empty chain.
    std::vector<resbuf> records((size_t)(count > 0 ? count : 0));
    for (size_t i = 0; i < records.size(); ++i) {
        const kvstandin::LispArg& a = args[i];
        resbuf& rb = records[i];
        rb = resbuf{};
        rb.restype = (short)a.type;
        // A type not listed here keeps its number but has a zeroed value. Strings are not copied:
        // the record points at the caller's text, which must last through the call.
        if (a.type == kvrt::kRtShort) rb.resval.rint = (short)a.integer;
        else if (a.type == kvrt::kRtLong) rb.resval.rlong = (int)a.integer;
        else if (a.type == kvrt::kRtReal) rb.resval.rreal = a.real;
        else if (a.type == kvrt::kRtStr) rb.resval.rstring = const_cast<wchar_t*>(a.text);
        rb.rbnext = i + 1 < records.size() ? &records[i + 1] : nullptr;
    }
    return records;
}

} // namespace

void kvrt::dropModuleDefuns(ModuleRecord* module)
{
    std::erase_if(defuns(), [module](const Defun& d) { return d.module == module; });
}

void kvrt::dropDocumentDefuns(int documentId)
{
    std::erase_if(defuns(), [documentId](const Defun& d) { return d.document == documentId; });
}

int acedDefun(const wchar_t* name, int functionCode)
{
    kvrt::ModuleRecord* module = kvrt::currentModule();
    // A current module is required, and sendToModule sets one only while a module's entry handles
    // a message.
    if (!name || !*name || wcschr(name, L' ') || !module) return RTERROR;
    int document = kvrt::currentDocumentId();
    // Defining a name again in the same drawing replaces the earlier function, even one from
    // another module; other drawings keep theirs.
    std::erase_if(defuns(), [&](const Defun& d) { return d.document == document && kvrt::sameName(d.name, name); });
    defuns().push_back(Defun{name, functionCode, module, document});
    return RTNORM;
}

int acedUndef(const wchar_t* name, int functionCode)
{
    kvrt::ModuleRecord* module = kvrt::currentModule();
    if (!name) return RTERROR;
    int document = kvrt::currentDocumentId();
    size_t removed = std::erase_if(defuns(), [&](const Defun& d) {
        // Name, code, module and drawing must all match, so a module cannot remove a function that
        // another has since redefined.
        return d.document == document && kvrt::sameName(d.name, name) && d.code == functionCode && d.module == module;
    });
    return removed ? RTNORM : RTERROR;
}

int acedGetFunCode()
{
    return g_call ? g_call->code : RTERROR;
}

resbuf* acedGetArgs()
{
    // The chain belongs to invokeLispFunction and ends with the call, so the module must not
    // release or keep it. It is null for a call without arguments.
    return g_call ? g_call->args : nullptr;
}

int acedRetStr(const wchar_t* text)
{
    if (!g_call || !text) return RTERROR;
    g_call->returned = true;
    // The text is copied, so the module may free its own afterwards; a second return in the same
    // call replaces the first.
    g_call->text = text;
    return RTNORM;
}

int acedSetFunHelp(const wchar_t* functionName, const wchar_t* helpFile, const wchar_t* topic, int)
{
    if (!functionName || !*functionName) return RTERROR;
    std::erase_if(helps(), [functionName](const Help& h) { return kvrt::sameName(h.name, functionName); });
    helps().push_back(Help{functionName, helpFile ? helpFile : L"", topic ? topic : L""});
    return RTNORM;
}

bool kvstandin::lispFunctionDefined(const wchar_t* name)
{
    return name && findDefun(name);
}

bool kvstandin::invokeLispFunction(const wchar_t* name, const LispArg* args, int count, LispArg* result)
{
    Defun* defun = name ? findDefun(name) : nullptr;
    if (!defun || !result) return false;
    std::vector<resbuf> records = chain(args, count);
    Call call;
    call.code = defun->code;
    call.args = records.empty() ? nullptr : records.data();
    // A function may call another LISP function while it runs. Keeping the outer call and putting
    // it back lets the outer one still read its arguments and return its value.
    Call* outer = g_call;
    g_call = &call;
    // The entry answers kRetOK whatever the function did: a function that returned no value is nil.
    kvrt::sendToModule(defun->module, AcRx::kInvkSubrMsg);
    // From here on defun is not used: the module may have changed the list during the call and
    // left the pointer stale.
    g_call = outer;
    *result = LispArg{};
    result->type = call.returned ? kvrt::kRtStr : RTNONE;
    // The result carries only a pointer, so the text is kept here beyond the local call. It holds
    // until the next call, and a caller that needs it longer must copy it. For nil the text is
    // empty, not null.
    g_lastResult = call.text;
    result->text = g_lastResult.c_str();
    return true;
}

bool kvstandin::functionHelp(const wchar_t* name, const wchar_t** file, const wchar_t** topic)
{
    for (const Help& h : helps()) {
        if (name && kvrt::sameName(h.name, name)) {
            // The pointers lead into the stored entry and hold until acedSetFunHelp changes the
            // list.
            if (file) *file = h.file.c_str();
            if (topic) *topic = h.topic.c_str();
            return true;
        }
    }
    return false;
}
