/*
 * Keeps a script module as a sorted list of objects, each with a sorted list of procedures, and
 * stores text lengths so that positions in the joined text can be computed without building it.
 * Parse cuts the source into pieces and files them through AddProcedure, and both rely on
 * FindProcedure to search, create and insert. GetText joins everything in list order, which is the
 * order the offsets assume. Code that changes a text must also correct the procedure's lengths and
 * its object's totals, or offsets no longer match the text.
 */
#include "QSScriptText.h"

#include "stringu.h"

namespace {

int compareNames(LPCWSTR a, LPCWSTR b, BOOL bCaseSensitive)
{
    return bCaseSensitive ? wcscmp(a, b) : wcsicmpfast(a, b);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Records

QSEVENTCODEINFO& QSEVENTCODEINFO::operator=(const QSEVENTCODEINFO& other)
{
    if (this != &other) {
        sName = other.sName;
        sHeader = other.sHeader;
        sBody = other.sBody;
        sFooter = other.sFooter;
        nHeaderLen = other.nHeaderLen;
        nBodyLen = other.nBodyLen;
        nFooterLen = other.nFooterLen;
        nUserValue = other.nUserValue;
        bChanged = other.bChanged;
        bShown = other.bShown;
        bUndeclared = other.bUndeclared;
        bCreated = other.bCreated;
        // A field added to the record must be copied in this operator too, because loading from an
        // archive hands its result over by assignment.
        aLineFlags.Copy(other.aLineFlags);
    }
    return *this;
}

void QSEVENTCODEINFO::UpdateLengths()
{
    // Covers only this procedure; the totals in the owning object are left to the caller, as
    // AddProcedure shows.
    nHeaderLen = sHeader.GetLength();
    nBodyLen = sBody.GetLength();
    nFooterLen = sFooter.GetLength();
}

QSOBJECTCODEINFO& QSOBJECTCODEINFO::operator=(const QSOBJECTCODEINFO& other)
{
    if (this != &other) {
        sName = other.sName;
        nBodyTotal = other.nBodyTotal;
        nHeaderFooterTotal = other.nHeaderFooterTotal;
        bChanged = other.bChanged;
        bShown = other.bShown;
        bCodeOnly = other.bCodeOnly;
        // Copies element by element through the procedure's own operator=, so the two objects
        // share no procedures afterwards.
        aProcedures.Copy(other.aProcedures);
    }
    return *this;
}

void QSOBJECTCODEINFO::Clear()
{
    sName.Empty();
    aProcedures.RemoveAll();
    nBodyTotal = 0;
    nHeaderFooterTotal = 0;
    bChanged = FALSE;
    bShown = FALSE;
    bCodeOnly = FALSE;
}

// ---------------------------------------------------------------------------------------------
// The module

BOOL CQSScriptText::Parse(LPCWSTR text, CQSTextParser* pParser)
{
    // Null text or a null parser changes nothing and counts as success. Existing procedures are
    // not cleared: parsed ones are added to them.
    if (!text || !pParser)
        return TRUE;
    CString declarations;
    LPCWSTR pos = text;
    while (pos) {
        CString object, procedure, header, body, footer;
        // A null return marks the last piece, which is still filed below before the loop ends.
        pos = pParser->ParseNext(pos, object, procedure, header, body, footer);
        // Text outside any procedure is collected and ends up in the declarations.
        if (procedure.IsEmpty() && object.IsEmpty()) {
            declarations += body;
            continue;
        }
        if (object.IsEmpty())
            object = QS_GENERAL_OBJECT;
        // A second procedure of the same name is refused. Its whole text goes to the declarations,
        // so no source is lost.
        if (!AddProcedure(object, procedure, header, body, footer))
            declarations += header + body + footer;
    }
    if (declarations.IsEmpty())
        return TRUE;
    QSOBJECTCODEINFO* pObject = nullptr;
    QSEVENTCODEINFO* pProcedure = nullptr;
    // The result is not tested, since FALSE here only means that the entry was just created; with
    // bCreate both pointers are set.
    FindProcedure(QS_GENERAL_OBJECT, QS_DECLARATIONS_PROCEDURE, TRUE, FALSE, &pObject, &pProcedure);
    pProcedure->sBody += declarations;
    // Only the body grew, so just the body length and the object's body total need correcting.
    pProcedure->nBodyLen = pProcedure->sBody.GetLength();
    pObject->nBodyTotal += declarations.GetLength();
    return TRUE;
}

BOOL CQSScriptText::AddProcedure(LPCWSTR object, LPCWSTR procedure, LPCWSTR header, LPCWSTR body,
                                 LPCWSTR footer)
{
    QSOBJECTCODEINFO* pObject = nullptr;
    QSEVENTCODEINFO* pProcedure = nullptr;
    // Look first so that a refused procedure leaves no new empty object behind.
    if (FindProcedure(object, procedure, FALSE, FALSE, &pObject, &pProcedure))
        return FALSE;
    FindProcedure(object, procedure, TRUE, FALSE, &pObject, &pProcedure);
    pProcedure->sHeader = wcseifn(header);
    pProcedure->sBody = wcseifn(body);
    pProcedure->sFooter = wcseifn(footer);
    // The line break makes the next procedure start on its own line. It is added before
    // UpdateLengths so that it is counted: "End Sub" gives a footer length of 9, not 7.
    if (!pProcedure->sFooter.IsEmpty())
        pProcedure->sFooter += L"\r\n";
    pProcedure->UpdateLengths();
    pObject->nBodyTotal += pProcedure->nBodyLen;
    pObject->nHeaderFooterTotal += pProcedure->nHeaderLen + pProcedure->nFooterLen;
    return TRUE;
}

BOOL CQSScriptText::FindProcedure(LPCWSTR object, LPCWSTR procedure, BOOL bCreate, BOOL bCaseSensitive,
                                  QSOBJECTCODEINFO** ppObject, QSEVENTCODEINFO** ppProcedure,
                                  int* pnObjectOffset, int* pnProcedureOffset)
{
    object = wcseifn(object);
    procedure = wcseifn(procedure);
    if (ppObject)
        *ppObject = nullptr;
    if (ppProcedure)
        *ppProcedure = nullptr;
    int objectOffset = 0;
    int procedureOffset = 0;
    INT_PTR i = 0;
    int order = 1;
    for (; i < GetSize(); ++i) {
        order = compareNames(GetAt(i).sName, object, bCaseSensitive);
        // Stops at the first name that is not smaller: either the match, when order is 0, or the
        // place where an insertion keeps the list sorted.
        if (order >= 0)
            break;
        objectOffset += GetAt(i).GetLength();
    }
    // Set even when the object is not found; it is then the offset at which the object would be
    // inserted.
    if (pnObjectOffset)
        *pnObjectOffset = objectOffset;
    if (pnProcedureOffset)
        *pnProcedureOffset = 0;
    // After a full pass order still holds the last comparison, so the index has to be tested as
    // well.
    if (i == GetSize() || order != 0) {
        if (!bCreate)
            return FALSE;
        QSOBJECTCODEINFO made;
        made.sName = object;
        InsertAt(i, made);
    }
    QSOBJECTCODEINFO& found = ElementAt(i);
    if (ppObject)
        *ppObject = &found;

    INT_PTR j = 0;
    order = 1;
    for (; j < found.aProcedures.GetSize(); ++j) {
        const QSEVENTCODEINFO& each = found.aProcedures.GetAt(j);
        order = compareNames(each.sName, procedure, bCaseSensitive);
        if (order >= 0)
            break;
        procedureOffset += each.GetLength();
    }
    // Counted from the object's start. With 200 characters in earlier objects and 50 in earlier
    // procedures, the procedure begins at 250 in GetText.
    if (pnProcedureOffset)
        *pnProcedureOffset = procedureOffset;
    BOOL existed = j < found.aProcedures.GetSize() && order == 0;
    if (!existed) {
        if (!bCreate)
            return FALSE;
        QSEVENTCODEINFO made;
        made.sName = procedure;
        found.aProcedures.InsertAt(j, made);
    }
    // Both pointers lead into the arrays' own storage, so they hold only until the next insertion
    // or removal.
    if (ppProcedure)
        *ppProcedure = &found.aProcedures.ElementAt(j);
    // Tells whether the procedure was there before the call, so a newly created one returns FALSE
    // with its pointers set.
    return existed;
}

CString CQSScriptText::GetObjectText(const QSOBJECTCODEINFO& object)
{
    CString text;
    text.Preallocate(object.GetLength());
    for (const QSEVENTCODEINFO& procedure : object.aProcedures) {
        text += procedure.sHeader;
        text += procedure.sBody;
        text += procedure.sFooter;
    }
    return text;
}

CString CQSScriptText::GetText() const
{
    CString text;
    int length = 0;
    for (const QSOBJECTCODEINFO& object : *this)
        length += object.GetLength();
    text.Preallocate(length);
    for (const QSOBJECTCODEINFO& object : *this)
        text += GetObjectText(object);
    return text;
}

void CQSScriptText::GetObjectBreakpointOffsets(const QSOBJECTCODEINFO& object, CDWordArray& offsets)
{
    offsets.RemoveAll();
    int start = 0;
    for (const QSEVENTCODEINFO& procedure : object.aProcedures) {
        // nPos counts from the procedure's start: position 12 in a procedure that follows one of
        // 40 characters gives 52.
        for (const QSLINEFLAGS& flags : procedure.aLineFlags)
            if (flags.nFlags & QSLF_BREAKPOINT)
                offsets.Add(static_cast<DWORD>(start + flags.nPos));
        start += procedure.GetLength();
    }
}

void CQSScriptText::GetBreakpointOffsets(CDWordArray& offsets) const
{
    offsets.RemoveAll();
    int start = 0;
    for (const QSOBJECTCODEINFO& object : *this) {
        CDWordArray inObject;
        GetObjectBreakpointOffsets(object, inObject);
        // Moves the object's offsets by the length of the objects before it, so they index into
        // GetText.
        for (DWORD offset : inObject)
            offsets.Add(start + offset);
        start += object.GetLength();
    }
}

CArchive& operator<<(CArchive& ar, const QSEVENTCODEINFO& procedure)
{
    // The order of these four strings is the file format, and operator>> must read the same order.
    // Lengths, state flags and line flags are not stored.
    return ar << procedure.sName << procedure.sHeader << procedure.sBody << procedure.sFooter;
}

CArchive& operator>>(CArchive& ar, QSEVENTCODEINFO& procedure)
{
    // Reads into a local record, so an archive exception leaves the caller's procedure as it was.
    QSEVENTCODEINFO loaded;
    ar >> loaded.sName >> loaded.sHeader >> loaded.sBody >> loaded.sFooter;
    loaded.UpdateLengths();
    procedure = loaded;
    return ar;
}

CArchive& operator<<(CArchive& ar, const QSOBJECTCODEINFO& object)
{
    ar << object.sName << static_cast<DWORD>(object.aProcedures.GetSize());
    for (const QSEVENTCODEINFO& procedure : object.aProcedures)
        ar << procedure;
    return ar;
}

CArchive& operator>>(CArchive& ar, QSOBJECTCODEINFO& object)
{
    QSOBJECTCODEINFO loaded;
    DWORD count = 0;
    ar >> loaded.sName >> count;
    // Counts come from the file: records are added as they are read, so a bad count ends in the
    // archive's end-of-file error rather than in a huge allocation.
    for (DWORD i = 0; i < count; ++i) {
        QSEVENTCODEINFO procedure;
        ar >> procedure;
        // The totals are not in the file, so they are summed again from the lengths just computed.
        loaded.nBodyTotal += procedure.nBodyLen;
        loaded.nHeaderFooterTotal += procedure.nHeaderLen + procedure.nFooterLen;
        loaded.aProcedures.Add(procedure);
    }
    object = loaded;
    return ar;
}

void CQSScriptText::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(GetSize());
        for (const QSOBJECTCODEINFO& object : *this)
            ar << object;
        return;
    }
    // The old module goes first; if an archive exception ends the loop, the objects read so far
    // remain.
    RemoveAll();
    DWORD count = 0;
    ar >> count;
    for (DWORD i = 0; i < count; ++i) {
        QSOBJECTCODEINFO object;
        ar >> object;
        // Appended in file order without sorting. FindProcedure depends on that being the sorted
        // order in which the module was stored.
        Add(object);
    }
}
