// Private helpers of the grid document's sources: the one road of its messages to the program's
// output (status bar, Results page, error marking), so that tests see what a grid reports, the
// property reads and the result type of a column's OLE DB type.
#pragma once

#include "QSAppServices.h"
#include "iOleDbTypes.h"
#include "irb.h"
#include "irbl.h"

namespace moxelgrid {

// Shows the text on the status bar and the Results page; marked as an error when error is set.
inline void report(const wchar_t* text, bool error)
{
    int flags = CQSAppServices::outStatus | CQSAppServices::outPane;
    if (error)
        flags |= CQSAppServices::outError;
    CQSAppServices::Get()->Output(text, flags);
}

// A property's number, or absent when the chain lacks the code.
inline int propInt(const IRb& chain, short code, int absent)
{
    return chain.bfind(code) ? static_cast<int>(chain.find(code)) : absent;
}

// Every row of a list (or definition of a column list), its chain given to fn by address (fn may
// replace the chain).
template <class Fn>
void forEachRow(IRbl& rows, Fn fn)
{
    rblist* node = rows.m_rbl;
    if (!node)
        return;
    do {
        fn(&node->rb);
        node = node->next;
    } while (node != rows.m_rbl);
}

// A property's text (empty when absent).
inline CString propText(const IRb& chain, short code)
{
    return rbstring(rbfind(chain.m_rb, code));
}

// The resbuf type in which a row carries a value of the OLE DB type; 0 for no type (0).
inline short oleDbResultType(DWORD oleType)
{
    return oleType ? iOleDbTypeGetInfo(static_cast<DBTYPEENUM>(oleType), false)->rbType : 0;
}

// The agent holds the document's lists: no cell is read until it gives them back.
struct AgentHoldsLists {
    explicit AgentHoldsLists(bool& calls) : m_calls(calls) { m_calls = false; }
    ~AgentHoldsLists() { m_calls = true; }
    AgentHoldsLists(const AgentHoldsLists&) = delete;
    AgentHoldsLists& operator=(const AgentHoldsLists&) = delete;
    bool& m_calls;
};

// Formula cells hold their computed values while an agent reads or writes the lists, and get their
// formulas back afterwards.
template <class Doc>
struct FormulasFrozen {
    explicit FormulasFrozen(Doc& doc) : m_doc(doc) { doc.FreezeFormulaCells(m_values); }
    ~FormulasFrozen() { m_doc.RestoreCellValues(m_values); }
    FormulasFrozen(const FormulasFrozen&) = delete;
    FormulasFrozen& operator=(const FormulasFrozen&) = delete;
    Doc& m_doc;
    IRbl m_values;
};

inline void output(const wchar_t* text, int flags)
{
    CQSAppServices::Get()->Output(text, flags);
}

// A title without its extension.
inline CString titleStem(const CString& title)
{
    const int dot = title.ReverseFind(L'.');
    return dot > 0 ? title.Left(dot) : title;
}

// A flags or kind argument of an automation member: missing or empty is 0.
unsigned variantWord(const VARIANT& value);

} // namespace moxelgrid
