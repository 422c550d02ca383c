// Central addresses: the user part that an address may carry ("https://user:password@host/...") must
// never reach a message or a log, and an invitation's address must match a central exactly. Private
// to the repository sources.
#pragma once

#include "kvafx.h"

namespace kvurl {

// Position of the "@" that ends the user part of an address ("scheme://user[:password]@host..."), or
// -1. The last "@" before the path counts, so that a password holding "@" is removed whole.
inline int userPartEnd(const CString& url, int schemeEnd)
{
    int path = url.Find(L'/', schemeEnd);
    int end = path < 0 ? url.GetLength() : path;
    int at = -1;
    for (int i = schemeEnd; i < end; i++)
        if (url[i] == L'@')
            at = i;
    return at;
}

// The address without its user part; addresses without "://" (folder centrals) come back unchanged.
inline CString withoutUser(const CString& url)
{
    int scheme = url.Find(L"://");
    if (scheme < 0)
        return url;
    int at = userPartEnd(url, scheme + 3);
    return at < 0 ? url : url.Left(scheme + 3) + url.Mid(at + 1);
}

// Every address in a text with its user part removed (for engine messages that quote an address).
inline CString redact(const CString& text)
{
    CString out = text;
    int from = 0;
    for (int scheme; (scheme = out.Find(L"://", from)) >= 0; from = scheme + 3) {
        int end = scheme + 3;
        while (end < out.GetLength() && !iswspace(out[end]) && out[end] != L'\'' && out[end] != L'"')
            end++;
        CString address = out.Mid(scheme + 3, end - scheme - 3);
        int at = userPartEnd(address, 0);
        if (at >= 0)
            out = out.Left(scheme + 3) + address.Mid(at + 1) + out.Mid(end);
    }
    return out;
}

// The address in a form that compares exactly: scheme and host in lower case, the user part
// dropped, the port always written (443 for https, 80 for http), the path without a final "/".
// Folder centrals are only freed of a final backslash.
inline CString normalised(const CString& url)
{
    CString u = withoutUser(url);
    int scheme = u.Find(L"://");
    if (scheme < 0) {
        u.TrimRight(L'\\');
        return u;
    }
    CString name = u.Left(scheme);
    name.MakeLower();
    CString rest = u.Mid(scheme + 3);
    int slash = rest.Find(L'/');
    CString authority = slash < 0 ? rest : rest.Left(slash);
    CString path = slash < 0 ? CString() : rest.Mid(slash);
    path.TrimRight(L'/');
    authority.MakeLower();
    int colon = authority.ReverseFind(L':');
    if (colon < 0 || authority.Find(L']', colon) >= 0)
        authority += name == L"https" ? L":443" : name == L"http" ? L":80" : L"";
    return name + L"://" + authority + path;
}

} // namespace kvurl
