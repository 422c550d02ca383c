// The statements of the table operations: the short form when every option has its usual value.
#include "MoxelGridTableScript.h"

#include "MoxelHelperScript.h"

namespace moxelgrid {

namespace {

CString quoted(const CString& text)
{
    return sScriptLiteralStr(text, true);
}

} // namespace

CString SortScript(int column, bool entireRow, bool entireColumn, bool reverse, bool caseSensitive,
                   bool blankLast)
{
    CString line;
    if (entireRow && entireColumn && caseSensitive && blankLast && !reverse)
        line.Format(L"Grid.Sort %d", column);
    else
        line.Format(L"Grid.Sort %d, %s, %s, %s", column, sScriptBool(reverse).GetString(),
                    sScriptBool(caseSensitive).GetString(), sScriptBool(blankLast).GetString());
    return line;
}

CString GroupScript(int column, bool caseSensitive, bool cutToClipboard)
{
    CString line;
    if (caseSensitive && !cutToClipboard)
        line.Format(L"Grid.Group %d", column);
    else
        line.Format(L"Grid.Group %d, %s, %s", column, sScriptBool(caseSensitive).GetString(),
                    sScriptBool(cutToClipboard).GetString());
    return line;
}

CString FilterScript(int column, const CString& text, bool caseSensitive, bool matchEntireCell, bool cutToClipboard)
{
    CString line;
    if (caseSensitive && matchEntireCell && !cutToClipboard)
        line.Format(L"Grid.Filter %d, %s", column, quoted(text).GetString());
    else
        line.Format(L"Grid.Filter %d, %s, %s, %s, %s", column, quoted(text).GetString(),
                    sScriptBool(caseSensitive).GetString(), sScriptBool(matchEntireCell).GetString(),
                    sScriptBool(cutToClipboard).GetString());
    return line;
}

CString CopyScript(const CString& name, const CStringArray& labels)
{
    // Labels are quoted as script literals: a quote inside one must not end the string.
    CString line = L"Grid.Copy " + quoted(name);
    for (INT_PTR i = 0; i < labels.GetSize(); ++i)
        line += L", " + quoted(labels[i]);
    return line;
}

CString JoinScript(const CString& other, bool unionRows, bool update, bool outer, bool addColumns, int keyColumn,
                   int matchColumn, bool caseSensitive, bool ignoreBlanks)
{
    if (caseSensitive && ignoreBlanks && unionRows && !addColumns)
        return L"Grid.Join " + quoted(other);
    const int key = keyColumn < 0 ? -1 : keyColumn + 1;
    const int match = keyColumn < 0 ? -1 : matchColumn + 1;
    CString line;
    line.Format(L"Grid.Join %s, %s, %s, %s, %s, %d, %d, %s, %s", quoted(other).GetString(),
                sScriptBool(unionRows).GetString(), sScriptBool(update).GetString(), sScriptBool(outer).GetString(),
                sScriptBool(addColumns).GetString(), key, match, sScriptBool(caseSensitive).GetString(),
                sScriptBool(ignoreBlanks).GetString());
    return line;
}

} // namespace moxelgrid
