// The statements of the table operations. The short form is written when every option has the value
// the automation member takes for a missing argument, so that a statement replays what was done.
#include "MoxelGridTableScript.h"

#include "CiMoxelAgent.h"
#include "CiMoxelAgentManager.h"
#include "MoxelHelperScript.h"

namespace moxelgrid {

namespace {

CString quoted(const CString& text)
{
    return sScriptLiteralStr(text, true);
}

// "Grid.Member args" in VBScript, "Grid.Member(args);" in JScript, whose calls need brackets.
CString call(const wchar_t* member, const CString& args)
{
    const bool js = CiMoxelAgent::GetManager()->Command(nullptr);
    const CString name = CString(L"Grid.") + member;
    return js ? name + L"(" + args + L");" : name + L" " + args;
}

CString flags(std::initializer_list<bool> values)
{
    CString text;
    for (const bool value : values)
        text += L", " + sScriptBool(value);
    return text;
}

CString number(int value)
{
    CString text;
    text.Format(L"%d", value);
    return text;
}

} // namespace

CString SortScript(int column, bool entireRow, bool entireColumn, bool reverse, bool caseSensitive,
                   bool blankLast)
{
    if (entireRow && entireColumn && !caseSensitive && blankLast && !reverse)
        return call(L"Sort", number(column));
    return call(L"Sort", number(column) + flags({reverse, caseSensitive, blankLast}));
}

CString GroupScript(int column, bool caseSensitive, bool cutToClipboard)
{
    if (!caseSensitive && !cutToClipboard)
        return call(L"Group", number(column));
    return call(L"Group", number(column) + flags({caseSensitive, cutToClipboard}));
}

CString FilterScript(int column, const CString& text, bool caseSensitive, bool matchEntireCell, bool cutToClipboard)
{
    const CString args = number(column) + L", " + quoted(text);
    if (!caseSensitive && matchEntireCell && !cutToClipboard)
        return call(L"Filter", args);
    return call(L"Filter", args + flags({caseSensitive, matchEntireCell, cutToClipboard}));
}

CString CopyScript(const CString& name, const CStringArray& labels)
{
    // Labels are quoted as script literals: a quote inside one must not end the string.
    CString args = quoted(name);
    for (INT_PTR i = 0; i < labels.GetSize(); ++i)
        args += L", " + quoted(labels[i]);
    return call(L"Copy", args);
}

CString JoinScript(const CString& other, bool unionRows, bool update, bool outer, bool addColumns, int keyColumn,
                   int matchColumn, bool caseSensitive, bool ignoreBlanks)
{
    if (caseSensitive && ignoreBlanks && unionRows && !addColumns)
        return call(L"Join", quoted(other));
    const int key = keyColumn < 0 ? -1 : keyColumn + 1;
    const int match = keyColumn < 0 ? -1 : matchColumn + 1;
    return call(L"Join", quoted(other) + flags({unionRows, update, outer, addColumns}) + L", " + number(key) + L", " +
                             number(match) + flags({caseSensitive, ignoreBlanks}));
}

} // namespace moxelgrid
