// The line form of a project's conflicts file (".git\project.conflicts"): "code<TAB>target<TAB>source
// <TAB>text". Paths may hold any character a file name can, so TAB, CR, LF and '%' in the two paths
// are written as "%09", "%0D", "%0A" and "%25"; the description has those characters removed. Only
// these four escapes are read back, so a line of an older writer with another '%' in a path reads
// unchanged. Private to the repository sources.
#pragma once

#include "kvafx.h"

namespace kvconflict {

inline CString escapePath(const CString& path)
{
    CString out;
    for (int i = 0; i < path.GetLength(); i++) {
        wchar_t c = path[i];
        if (c == L'%')
            out += L"%25";
        else if (c == L'\t')
            out += L"%09";
        else if (c == L'\r')
            out += L"%0D";
        else if (c == L'\n')
            out += L"%0A";
        else
            out += c;
    }
    return out;
}

inline CString unescapePath(const CString& field)
{
    CString out;
    for (int i = 0; i < field.GetLength(); i++) {
        CString code = field.Mid(i, 3);
        code.MakeUpper();
        wchar_t c = code == L"%25" ? L'%' : code == L"%09" ? L'\t' : code == L"%0D" ? L'\r' : code == L"%0A" ? L'\n' : 0;
        if (c) {
            out += c;
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

inline CString cleanText(CString text)
{
    text.Remove(L'\r');
    text.Remove(L'\n');
    text.Remove(L'\t');
    return text;
}

// One line of the file, without its line end.
inline CString formatLine(wchar_t code, const CString& target, const CString& source, const CString& text)
{
    CString line;
    line.Format(L"%c\t%s\t%s\t%s", code, (LPCWSTR)escapePath(target), (LPCWSTR)escapePath(source),
                (LPCWSTR)cleanText(text));
    return line;
}

} // namespace kvconflict
