// CTime/CTimeSpan (seconds since 1970, local time) and COleDateTime (automation
// DATE: days since 30 December 1899).
#pragma once

#include "kvstring.h"
#include <time.h>

class KVMFC_API CTimeSpan {
public:
    CTimeSpan() noexcept : m_timeSpan(0) {}
    CTimeSpan(__time64_t time) noexcept : m_timeSpan(time) {}
    CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept
        : m_timeSpan(nSecs + 60 * (nMins + 60 * (nHours + (__time64_t)24 * lDays))) {}

    LONGLONG GetDays() const noexcept { return m_timeSpan / (24 * 3600); }
    LONGLONG GetTotalHours() const noexcept { return m_timeSpan / 3600; }
    LONG GetHours() const noexcept { return (LONG)(GetTotalHours() - GetDays() * 24); }
    LONGLONG GetTotalMinutes() const noexcept { return m_timeSpan / 60; }
    LONG GetMinutes() const noexcept { return (LONG)(GetTotalMinutes() - GetTotalHours() * 60); }
    LONGLONG GetTotalSeconds() const noexcept { return m_timeSpan; }
    LONG GetSeconds() const noexcept { return (LONG)(GetTotalSeconds() - GetTotalMinutes() * 60); }
    __time64_t GetTimeSpan() const noexcept { return m_timeSpan; }
    // %D days, %H hours, %M minutes, %S seconds, %% percent.
    CString Format(LPCWSTR pFormat) const;

    CTimeSpan operator+(CTimeSpan s) const noexcept { return CTimeSpan(m_timeSpan + s.m_timeSpan); }
    CTimeSpan operator-(CTimeSpan s) const noexcept { return CTimeSpan(m_timeSpan - s.m_timeSpan); }
    CTimeSpan& operator+=(CTimeSpan s) noexcept { m_timeSpan += s.m_timeSpan; return *this; }
    CTimeSpan& operator-=(CTimeSpan s) noexcept { m_timeSpan -= s.m_timeSpan; return *this; }
    auto operator<=>(const CTimeSpan&) const = default;

private:
    __time64_t m_timeSpan;
};

class KVMFC_API CTime {
public:
    static CTime WINAPI GetCurrentTime() noexcept;

    CTime() noexcept : m_time(0) {}
    CTime(__time64_t time) noexcept : m_time(time) {}
    // A local date and time; an invalid one throws CInvalidArgException.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(const SYSTEMTIME& st, int nDST = -1);

    __time64_t GetTime() const noexcept { return m_time; }
    struct tm* GetLocalTm(struct tm* ptm) const;
    bool GetAsSystemTime(SYSTEMTIME& st) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetDayOfWeek() const; // 1 = Sunday
    // strftime formats of the local or UTC time.
    CString Format(LPCWSTR pszFormat) const;

    CTime operator+(CTimeSpan s) const noexcept { return CTime(m_time + s.GetTimeSpan()); }
    CTime operator-(CTimeSpan s) const noexcept { return CTime(m_time - s.GetTimeSpan()); }
    CTimeSpan operator-(CTime t) const noexcept { return CTimeSpan(m_time - t.m_time); }
    CTime& operator+=(CTimeSpan s) noexcept { m_time += s.GetTimeSpan(); return *this; }
    CTime& operator-=(CTimeSpan s) noexcept { m_time -= s.GetTimeSpan(); return *this; }
    auto operator<=>(const CTime&) const = default;

private:
    __time64_t m_time;
};

class KVMFC_API COleDateTime {
public:
    enum DateTimeStatus { error = -1, valid = 0, invalid = 1, null = 2 };

    COleDateTime() noexcept : m_dt(0), m_status(valid) {}
    COleDateTime(DATE dtSrc) noexcept : m_dt(dtSrc), m_status(valid) {}
    COleDateTime(__time64_t) = delete; // a time_t is not a DATE: say which is meant
    COleDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);

    DateTimeStatus GetStatus() const noexcept { return m_status; }
    void SetStatus(DateTimeStatus status) noexcept { m_status = status; }
    // 0 on success; an invalid date sets the status invalid and answers 1.
    int SetDateTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec);
    int SetDate(int nYear, int nMonth, int nDay) { return SetDateTime(nYear, nMonth, nDay, 0, 0, 0); }
    int SetTime(int nHour, int nMin, int nSec) { return SetDateTime(1899, 12, 30, nHour, nMin, nSec); }
    bool GetAsSystemTime(SYSTEMTIME& st) const;
    bool GetAsUDATE(UDATE& ud) const;

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday
    int GetDayOfYear() const; // 1 = 1 January

    // strftime format of the date; empty for an invalid date.
    CString Format(LPCWSTR lpszFormat) const;
    // The automation text of the date (VarBstrFromDate with the flags and locale).
    CString Format(DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT) const;
    // Parses a date text (VarDateFromStr); false with the status invalid when it is no date.
    bool ParseDateTime(LPCWSTR lpszDate, DWORD dwFlags = 0, LCID lcid = LANG_USER_DEFAULT);

    operator DATE() const noexcept { return m_dt; }
    bool operator==(const COleDateTime& d) const noexcept { return m_status == d.m_status && m_dt == d.m_dt; }
    bool operator!=(const COleDateTime& d) const noexcept { return !(*this == d); }
    bool operator<(const COleDateTime& d) const noexcept { return linear() < d.linear(); }
    bool operator>(const COleDateTime& d) const noexcept { return linear() > d.linear(); }
    bool operator<=(const COleDateTime& d) const noexcept { return linear() <= d.linear(); }
    bool operator>=(const COleDateTime& d) const noexcept { return linear() >= d.linear(); }

    DATE m_dt;
    DateTimeStatus m_status;

private:
    // DATE counts days before 1899-12-30 downwards but the fraction upwards; this is monotonic.
    double linear() const noexcept
    {
        if (m_dt >= 0) return m_dt;
        double whole = (double)(LONGLONG)m_dt;
        return whole - (m_dt - whole);
    }
    static DATE fromLinear(double v) noexcept;
};
