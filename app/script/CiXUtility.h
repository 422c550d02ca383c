// CiXUtility: the Utility automation object (App.Utility): escaped-binary text, the clipboard and
// empty property lists. Holds an application lock while it lives; deleted on its last release.
#pragma once

#include "QSCmdTarget.h"

class CiXUtility : public CQSCmdTarget {
public:
    CiXUtility();
    ~CiXUtility() override;

    // Text as escaped-binary text: printable ASCII as itself, other characters below 0x80 as
    // "[hh]", every character from 0x80 on as its UTF-16 code unit "[hhhh]".
    static CString EscapeText(const CString& text);
    // The reverse. Runs of plain characters and one- or two-digit escapes are bytes of the thread's
    // ANSI code page (the form the core library writes for bytes); three- or four-digit escapes are
    // UTF-16 code units, five to eight digits a code point. False on a malformed escape.
    static bool UnescapeText(const CString& escaped, CString* text);

    HRESULT GetClassID(LPCLSID pClassID) override;
    void OnFinalRelease() override;

protected:
    LPDISPATCH Properties();
    BSTR Sbin(LPCTSTR sUnescaped);
    BSTR SbinConv(LPCTSTR sEscaped);
    BSTR GetClipboard();
    void SetClipboard(LPCTSTR text);

    DECLARE_DISPATCH_MAP()
    DECLARE_INTERFACE_MAP()
    DECLARE_OLETYPELIB(CiXUtility)
};
