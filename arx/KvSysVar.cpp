// System variables.
#include "KvSysVar.h"
#include <string.h>
#include <wchar.h>
#include "acutil.h"
#include "rb.h"

namespace {

// A variable's record; a text in it is AutoCAD's copy, released by the holder.
struct SysVar {
    // Starts zeroed, so the fields are defined even when the read fails.
    resbuf rb = {};
    bool ok = false;
    explicit SysVar(const wchar_t* name) { ok = acedGetVar(name, &rb) == RTNORM; }
    ~SysVar()
    {
        // Other types keep their value inside the record itself; there the union holds no pointer
        // to release.
        if (ok && rb.type == RTSTR)
            acutDelString(rb.value.text);
    }
    SysVar(const SysVar&) = delete;
    SysVar& operator=(const SysVar&) = delete;
    // One null covers a failed read, a value of another type and a missing text. The pointer lasts
    // only as long as this object.
    const wchar_t* text() const { return ok && rb.type == RTSTR && rb.value.text ? rb.value.text : nullptr; }
};

int setVar(const wchar_t* name, resbuf* rb)
{
    // The record is passed as a list of one.
    rb->next = nullptr;
    return acedSetVar(name, rb);
}

} // namespace

unsigned short GetSysVarShort(const wchar_t* name)
{
    SysVar v(name);
    // A stored -1 comes out as 65535; SetSysVarShort casts it back to -1 before comparing.
    return v.ok && v.rb.type == RTSHORT ? static_cast<unsigned short>(v.rb.value.i16) : 0;
}

bool GetSysVarPoint(const wchar_t* name, double point[3])
{
    SysVar v(name);
    if (!v.ok || (v.rb.type != RT3DPOINT && v.rb.type != RTPOINT))
        return false;
    // Three doubles are written, so point needs room for all of them even if a plane point was
    // read.
    memcpy(point, v.rb.value.point, sizeof v.rb.value.point);
    return true;
}

wchar_t* GetSysVarString(const wchar_t* name)
{
    SysVar v(name);
    // The copy is made before v goes out of scope and releases AutoCAD's text.
    return v.text() ? iads_strdup(v.text()) : nullptr;
}

wchar_t* GetSysVarStringBuf(const wchar_t* name, wchar_t* buffer, size_t size)
{
    if (!buffer || !size)
        return nullptr;
    buffer[0] = 0;
    SysVar v(name);
    const wchar_t* text = v.text();
    if (!text)
        return buffer;
    size_t length = wcslen(text);
    // A text of exactly size characters is refused, since its terminator would not fit.
    if (length >= size)
        return nullptr;
    wmemcpy(buffer, text, length + 1);
    return buffer;
}

int SetSysVarReal(const wchar_t* name, double value)
{
    resbuf rb = {};
    rb.type = RTREAL;
    rb.value.real = value;
    return setVar(name, &rb);
}

int SetSysVarPoint(const wchar_t* name, const double point[3])
{
    resbuf rb = {};
    rb.type = RT3DPOINT;
    memcpy(rb.value.point, point, sizeof rb.value.point);
    return setVar(name, &rb);
}

int SetSysVarString(const wchar_t* name, const wchar_t* value)
{
    resbuf rb = {};
    rb.type = RTSTR;
    // The cast is needed because the record's text field is not const. A plain resbuf is used
    // rather than SysVar, whose destructor would release the caller's text.
    rb.value.text = const_cast<wchar_t*>(value ? value : L"");
    return setVar(name, &rb);
}

short SetSysVarShort(const wchar_t* name, short value)
{
    // This is also the answer, whatever becomes of the write, so a caller can restore it later.
    short previous = static_cast<short>(GetSysVarShort(name));
    if (previous != value) {
        resbuf rb = {};
        rb.type = RTSHORT;
        rb.value.i16 = value;
        setVar(name, &rb);
    }
    return previous;
}
