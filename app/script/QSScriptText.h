// CQSScriptText: a script module as a list of objects, each with its procedures (event handlers, or
// for "(General)" the plain procedures and "(Declarations)", the code outside any procedure). Objects
// are kept sorted by name and procedures by name inside each object; joined in that order they give
// the module's text, in which breakpoints are character offsets.
#pragma once

#include "QSEditCtrlEx.h"
#include "QSTextParser.h"

// The object of procedures that handle no object's event, and its procedure for the code outside
// any procedure. Both sort first: "(" comes before letters and digits.
#define QS_GENERAL_OBJECT L"(General)"
#define QS_DECLARATIONS_PROCEDURE L"(Declarations)"

// One procedure. The lengths are kept in step with the texts by whoever changes them.
struct QSEVENTCODEINFO {
    CString sName;   // event name, or the procedure name under "(General)"
    CString sHeader; // first line with its CR LF (empty for "(Declarations)")
    CString sBody;   // the lines between header and end line, each with CR LF
    CString sFooter; // end line with its CR LF (empty for "(Declarations)")
    int nHeaderLen = 0;
    int nBodyLen = 0;
    int nFooterLen = 0;
    // The script view's own state; 0 when made, copied with the record.
    int nUserValue = 0;
    BOOL bChanged = FALSE;
    BOOL bShown = FALSE;
    BOOL bUndeclared = FALSE;
    // Made by the view from its templates and not edited since: the one kind of procedure the view
    // drops again and leaves out of what it stores.
    BOOL bCreated = FALSE;
    // Indicators; nPos counts from the start of sHeader.
    CQSLINEFLAGSArray aLineFlags;

    QSEVENTCODEINFO() = default;
    QSEVENTCODEINFO(const QSEVENTCODEINFO& other) { *this = other; }
    QSEVENTCODEINFO& operator=(const QSEVENTCODEINFO& other);

    void UpdateLengths();
    int GetLength() const { return nHeaderLen + nBodyLen + nFooterLen; }
};

class CQSEVENTCODEINFOArray : public CArray<QSEVENTCODEINFO, const QSEVENTCODEINFO&> {
};

// One object with its procedures.
struct QSOBJECTCODEINFO {
    CString sName;
    int nBodyTotal = 0;         // sum of the procedures' nBodyLen
    int nHeaderFooterTotal = 0; // sum of their nHeaderLen + nFooterLen
    // The script view's own state; 0 when made, copied with the record.
    BOOL bChanged = FALSE;
    BOOL bShown = FALSE;
    BOOL bCodeOnly = FALSE;
    CQSEVENTCODEINFOArray aProcedures;

    QSOBJECTCODEINFO() = default;
    QSOBJECTCODEINFO(const QSOBJECTCODEINFO& other) { *this = other; }
    QSOBJECTCODEINFO& operator=(const QSOBJECTCODEINFO& other);

    void Clear();
    int GetLength() const { return nBodyTotal + nHeaderFooterTotal; }
};

// The archive form of the records: a procedure is its name, header, body and footer; an object its
// name, a 32-bit procedure count and the procedures. Loading recomputes lengths and totals and leaves
// no line flags or view state.
CArchive& operator<<(CArchive& ar, const QSEVENTCODEINFO& procedure);
CArchive& operator>>(CArchive& ar, QSEVENTCODEINFO& procedure);
CArchive& operator<<(CArchive& ar, const QSOBJECTCODEINFO& object);
CArchive& operator>>(CArchive& ar, QSOBJECTCODEINFO& object);

class CQSScriptText : public CArray<QSOBJECTCODEINFO, const QSOBJECTCODEINFO&> {
public:
    CQSScriptText() = default;
    CQSScriptText(const CQSScriptText& other) : CArray() { Copy(other); }
    CQSScriptText& operator=(const CQSScriptText& other)
    {
        Copy(other);
        return *this;
    }

    // Appends the procedures of a text (null adds nothing); the caller empties the list for a fresh
    // one. Code outside procedures goes to "(General)" / "(Declarations)", after what that procedure
    // already holds. A procedure whose object and name are already taken is kept as code outside
    // procedures rather than lost, so that the module's text still holds it and the engine can
    // report the second definition.
    BOOL Parse(LPCWSTR text, CQSTextParser* pParser);
    // Creates the object when missing and the procedure in sorted position with the three texts (a
    // CR LF is added to a non-empty footer). FALSE, and nothing changes, when the object already
    // has a procedure of that name (compared ignoring case).
    BOOL AddProcedure(LPCWSTR object, LPCWSTR procedure, LPCWSTR header, LPCWSTR body, LPCWSTR footer);
    // Finds a procedure; with bCreate makes a missing object or procedure (empty) in sorted position.
    // TRUE only when the procedure existed before. *ppObject and *ppProcedure are set whenever they
    // exist after the call (null otherwise; they point into the arrays, valid until the next change).
    // *pnObjectOffset is the object's start in GetText, *pnProcedureOffset the procedure's start
    // inside its object.
    BOOL FindProcedure(LPCWSTR object, LPCWSTR procedure, BOOL bCreate, BOOL bCaseSensitive,
                       QSOBJECTCODEINFO** ppObject = nullptr, QSEVENTCODEINFO** ppProcedure = nullptr,
                       int* pnObjectOffset = nullptr, int* pnProcedureOffset = nullptr);

    // The module: every object's procedures in order, header + body + footer.
    CString GetText() const;
    static CString GetObjectText(const QSOBJECTCODEINFO& object);
    // Character offsets of the breakpoint lines in GetText (the array is emptied first).
    void GetBreakpointOffsets(CDWordArray& offsets) const;
    // The same counted from the start of the object's text.
    static void GetObjectBreakpointOffsets(const QSOBJECTCODEINFO& object, CDWordArray& offsets);

    // The archive form: a 32-bit object count, then the objects. Loading keeps the stored order.
    void Serialize(CArchive& ar) override;
};
