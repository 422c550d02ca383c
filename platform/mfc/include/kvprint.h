// CPrintInfo: the state of one print job shared by a view's printing calls: the page range, the
// current page, whether to go on, the drawing rectangle of the page and the printer chosen.
#pragma once

#include "kvstring.h"

class KVMFC_API CPrintInfo {
public:
    CPrintInfo();
    ~CPrintInfo();

    void SetMinPage(UINT nMinPage) { m_nMinPage = nMinPage; }
    void SetMaxPage(UINT nMaxPage) { m_nMaxPage = nMaxPage; }
    UINT GetMinPage() const { return m_nMinPage; }
    UINT GetMaxPage() const { return m_nMaxPage; }
    // The pages the user chose (the whole range when none was chosen).
    UINT GetFromPage() const { return m_nFromPage ? m_nFromPage : m_nMinPage; }
    UINT GetToPage() const { return m_nToPage ? m_nToPage : m_nMaxPage; }

    BOOL m_bDirect;            // print without the print dialog
    BOOL m_bPreview;           // print preview (not a printer)
    BOOL m_bContinuePrinting;  // cleared by OnPrepareDC to end the job
    UINT m_nCurPage;           // the page being printed (1-based)
    UINT m_nNumPreviewPages;
    CString m_strPageDesc;
    RECT m_rectDraw;           // the printable area of the page, in logical units
    LPVOID m_lpUserData;
    UINT m_nJobNumber;         // the spooler's job id, or 0

    // The printer: a DC given by the caller (not deleted), or one made from the device name.
    HDC m_hPrinterDC;
    CString m_strDeviceName;   // empty: the default printer
    CString m_strOutputFile;   // print to this file in place of the port (file printers)
    CString m_strDocName;      // the job's name; empty: the document's title

    UINT m_nMinPage;
    UINT m_nMaxPage;
    UINT m_nFromPage;          // 0: from the first page
    UINT m_nToPage;            // 0: to the last page
};
