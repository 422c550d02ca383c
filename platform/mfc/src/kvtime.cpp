// CTime, CTimeSpan, COleDateTime.
#include "kvafx.h"
#include <math.h>

// ---------------------------------------------------------------------------------------------
// CTimeSpan / CTime

CString CTimeSpan::Format(LPCWSTR pFormat) const
{
    CString out;
    if (!pFormat) return out;
    for (const wchar_t* p = pFormat; *p; p++) {
        // A percent sign that ends the format is copied as it stands. Testing p[1] here also keeps
        // the switch from stepping onto the terminator, which would let the loop run past the end.
        if (*p != L'%' || !p[1]) {
            out.AppendChar(*p);
            continue;
        }
        switch (*++p) {
        case L'D': out.AppendFormat(L"%I64d", GetDays()); break;
        case L'H': out.AppendFormat(L"%02ld", GetHours()); break;
        case L'M': out.AppendFormat(L"%02ld", GetMinutes()); break;
        case L'S': out.AppendFormat(L"%02ld", GetSeconds()); break;
        // "%%" comes out as "%", and an unknown letter loses its percent sign: "%x" gives "x".
        default: out.AppendChar(*p); break;
        }
    }
    return out;
}

CTime WINAPI CTime::GetCurrentTime() noexcept { return CTime(_time64(nullptr)); }

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    // Fields out of range are refused here, but not a day too high for its month: _mktime64
    // carries that over, so 31 April becomes 1 May.
    if (nYear < 1900 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 || nHour > 23 || nMin < 0 ||
        nMin > 59 || nSec < 0 || nSec > 59)
        AfxThrowInvalidArgException();
    struct tm t = {};
    t.tm_sec = nSec;
    t.tm_min = nMin;
    t.tm_hour = nHour;
    t.tm_mday = nDay;
    t.tm_mon = nMonth - 1;
    t.tm_year = nYear - 1900;
    t.tm_isdst = nDST;
    m_time = _mktime64(&t);
    // _mktime64 gives -1 for a time it cannot represent, such as a date in 1950, which passes the
    // range check above.
    if (m_time == -1) AfxThrowInvalidArgException();
}

// A year under 1900, such as the 0 of a zeroed SYSTEMTIME, gives time 0 instead of an exception.
// From 1900 on, bad fields throw in the constructor this one delegates to.
CTime::CTime(const SYSTEMTIME& st, int nDST)
    : CTime(st.wYear < 1900 ? 0 : CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST))
{
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const
{
    if (!ptm) return nullptr;
    if (_localtime64_s(ptm, &m_time) != 0) return nullptr;
    return ptm;
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const
{
    struct tm t;
    if (!GetLocalTm(&t)) return false;
    st.wYear = (WORD)(1900 + t.tm_year);
    st.wMonth = (WORD)(1 + t.tm_mon);
    st.wDayOfWeek = (WORD)t.tm_wday;
    st.wDay = (WORD)t.tm_mday;
    st.wHour = (WORD)t.tm_hour;
    st.wMinute = (WORD)t.tm_min;
    st.wSecond = (WORD)t.tm_sec;
    st.wMilliseconds = 0;
    return true;
}

namespace {

// Converts to local time for the getters and Format, which have no way to report failure and so
// throw. Each getter converts anew; nothing is cached.
struct tm localOf(__time64_t t)
{
    struct tm r = {};
    if (_localtime64_s(&r, &t) != 0) AfxThrowInvalidArgException();
    return r;
}

CString formatTm(const struct tm& t, LPCWSTR format)
{
    if (!format || !*format) return CString();
    wchar_t buffer[512];
    // wcsftime returns 0 when the text and its terminator do not fit the buffer, so an overlong
    // result comes back as an empty string.
    size_t n = wcsftime(buffer, _countof(buffer), format, &t);
    return CString(buffer, (int)n);
}

} // namespace

int CTime::GetYear() const { return localOf(m_time).tm_year + 1900; }
int CTime::GetMonth() const { return localOf(m_time).tm_mon + 1; }
int CTime::GetDay() const { return localOf(m_time).tm_mday; }
int CTime::GetHour() const { return localOf(m_time).tm_hour; }
// tm_wday counts from 0 at Sunday, so the result runs from 1 for Sunday to 7 for Saturday.
int CTime::GetDayOfWeek() const { return localOf(m_time).tm_wday + 1; }

CString CTime::Format(LPCWSTR pszFormat) const { return formatTm(localOf(m_time), pszFormat); }

// ---------------------------------------------------------------------------------------------
// COleDateTime

COleDateTime::COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec) : m_dt(0), m_status(valid)
{
    SetDateTime(nYear, nMonth, nDay, nHour, nMin, nSec);
}

int COleDateTime::SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
    // The month range must be tested before days[nMonth - 1] is read; && stops there for month 0
    // or 13. 29 February 1900 fails, as 1900 divides by 100 but not by 400.
    bool ok = nYear >= 100 && nYear <= 9999 && nMonth >= 1 && nMonth <= 12 && nDay >= 1 &&
              nDay <= days[nMonth - 1] + ((nMonth == 2 && leap) ? 1 : 0) && nHour >= 0 && nHour <= 23 && nMin >= 0 &&
              nMin <= 59 && nSec >= 0 && nSec <= 59;
    UDATE ud = {};
    ud.st.wYear = (WORD)nYear;
    ud.st.wMonth = (WORD)nMonth;
    ud.st.wDay = (WORD)nDay;
    ud.st.wHour = (WORD)nHour;
    ud.st.wMinute = (WORD)nMin;
    ud.st.wSecond = (WORD)nSec;
    // A refused date also resets the value to 0, so no earlier date survives behind the invalid
    // status. The return value is 1 for failure and 0 for success.
    if (!ok || FAILED(VarDateFromUdate(&ud, 0, &m_dt))) {
        m_dt = 0;
        m_status = invalid;
        return 1;
    }
    m_status = valid;
    return 0;
}

bool COleDateTime::GetAsUDATE(UDATE& ud) const
{
    if (m_status != valid) return false;
    // Round to the second first, as the clock fields are whole seconds.
    double secs = floor(linear() * 86400.0 + 0.5);
    // The rounding needs a continuous day count; VarUdateFromDate needs the DATE form back, which
    // differs for negative values.
    DATE dt = fromLinear(secs / 86400.0);
    return SUCCEEDED(VarUdateFromDate(dt, 0, &ud));
}

bool COleDateTime::GetAsSystemTime(SYSTEMTIME& st) const
{
    UDATE ud;
    if (!GetAsUDATE(ud)) return false;
    st = ud.st;
    st.wMilliseconds = 0;
    return true;
}

namespace {

UDATE udateOf(const COleDateTime& d)
{
    UDATE ud = {};
    if (!d.GetAsUDATE(ud)) AfxThrowInvalidArgException();
    return ud;
}

} // namespace

int COleDateTime::GetYear() const { return udateOf(*this).st.wYear; }
int COleDateTime::GetMonth() const { return udateOf(*this).st.wMonth; }
int COleDateTime::GetDay() const { return udateOf(*this).st.wDay; }
int COleDateTime::GetHour() const { return udateOf(*this).st.wHour; }
int COleDateTime::GetSecond() const { return udateOf(*this).st.wSecond; }
int COleDateTime::GetDayOfWeek() const { return udateOf(*this).st.wDayOfWeek + 1; }
int COleDateTime::GetDayOfYear() const { return udateOf(*this).wDayOfYear; }

CString COleDateTime::Format(LPCWSTR lpszFormat) const
{
    UDATE ud;
    if (!GetAsUDATE(ud)) return CString();
    struct tm t = {};
    t.tm_year = ud.st.wYear - 1900;
    t.tm_mon = ud.st.wMonth - 1;
    t.tm_mday = ud.st.wDay;
    t.tm_hour = ud.st.wHour;
    t.tm_min = ud.st.wMinute;
    t.tm_sec = ud.st.wSecond;
    t.tm_wday = ud.st.wDayOfWeek;
    // wDayOfYear starts at 1 and tm_yday at 0, so 1 January goes from 1 to 0.
    t.tm_yday = ud.wDayOfYear - 1;
    t.tm_isdst = -1;
    return formatTm(t, lpszFormat);
}

CString COleDateTime::Format(DWORD dwFlags, LCID lcid) const
{
    if (m_status != valid) return CString();
    BSTR b = nullptr;
    // This formats m_dt as stored, without the rounding to whole seconds that GetAsUDATE does.
    if (FAILED(VarBstrFromDate(m_dt, lcid, dwFlags, &b))) return CString();
    CString s(b, (int)SysStringLen(b));
    SysFreeString(b);
    return s;
}

bool COleDateTime::ParseDateTime(LPCWSTR lpszDate, DWORD dwFlags, LCID lcid)
{
    DATE d;
    // Parsing goes into a local, so m_dt changes only once the outcome is known.
    if (!lpszDate || FAILED(VarDateFromStr(const_cast<LPOLESTR>(lpszDate), lcid, dwFlags, &d))) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    m_dt = d;
    m_status = valid;
    return true;
}

// A negative DATE has a signed day part, but its fraction still counts forward from midnight. For
// -1.25, floor gives -2 and the remainder is 0.75, so the result is -2.75: day -2 at 18:00.
DATE COleDateTime::fromLinear(double v) noexcept
{
    if (v >= 0) return v;
    double whole = floor(v);
    return whole - (v - whole);
}
