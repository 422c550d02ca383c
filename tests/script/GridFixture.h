// The documents of the Grid, Columns and Rows tests: grid "plan.kvg" (columns A, B, C; three rows
// a1 b1 c1 ... a3 b3 c3), grid "other.kvg" (column X; two rows), a text document "notes.txt" and a
// script document "plan.qvb" whose peer is plan.kvg; a Grid object bound to plan.kvg.
#pragma once

#include "CiXGrid.h"
#include "GridTestDoc.h"
#include "ScriptRun.h"

struct GridFixture {
    GridFixture()
        : plan({L"A", L"B", L"C"}, {IRb(1, L"a1", 1, L"b1", 1, L"c1", 0), IRb(1, L"a2", 1, L"b2", 1, L"c2", 0),
                                    IRb(1, L"a3", 1, L"b3", 1, L"c3", 0)}),
          other({L"X"}, {IRb(1, L"x1", 0), IRb(1, L"x2", 0)})
    {
        host.add(&plan, L"plan.kvg");
        host.add(&other, L"other.kvg");
        host.add(&notes, L"notes.txt");
        host.add(&script, L"plan.qvb");
        host.m_peers[&script] = &plan;
        host.m_pActive = &other;
    }
    ~GridFixture() { grid->ExternalRelease(); }

    // Runs a script with the Grid object as its named item "Grid".
    std::wstring run(const wchar_t* language, const std::wstring& statements, const std::wstring& expression)
    {
        ScriptRun script(language);
        if (!script.ok())
            return L"<no engine>";
        script.add(L"Grid", grid->GetIDispatch(FALSE));
        return script(statements, expression);
    }
    std::wstring vb(const std::wstring& statements, const std::wstring& expression)
    {
        return run(L"VBScript", statements, expression);
    }

    CGridTestHost host;
    CGridTestDoc plan;
    CGridTestDoc other;
    CPlainTestDoc notes;
    CPlainTestDoc script;
    CiXGrid* grid = new CiXGrid(&plan);
};
