// CiMoxelMemoEditDlg: "Memo Edit" (dialog 395), one long text value in a multi-line box, loaded from
// and saved to a file, in text mode or in binary mode (the core library's escaped binary text: bytes
// outside the printable range written "[%02X]"). The caller sets m_strText, m_bBinary and optionally
// m_strCaption, runs DoModal and reads m_strText after IDOK.
#pragma once

#include "kvafx.h"

class CiMoxelMemoEditDlg : public CDialogEx {
    DECLARE_DYNAMIC(CiMoxelMemoEditDlg)
public:
    explicit CiMoxelMemoEditDlg(CWnd* pParent = nullptr);
    ~CiMoxelMemoEditDlg() override;

    bool m_bBinary = false; // binary mode: the text is escaped binary text
    CString m_strText;      // the memo
    CString m_strCaption;   // replaces the template's caption when not empty

    // Process-wide: the file last loaded from or saved to, and the mode of the last memo dialog
    // (stored when one closes); a load or save in the other mode starts from the default name.
    static CString s_strMemoFile;
    static bool s_bMemoBinary;

    // Files from this size on are refused rather than read.
    static constexpr ULONGLONG kMaxFileSize = 0x80000000ull;

    // The memo text of a file's bytes. Binary: the escaped binary text. Text: by the byte-order mark
    // (UTF-8, UTF-16 little endian), else the bytes as UTF-8 when they are valid UTF-8 (what Save
    // writes), else as text of the ANSI code page.
    static CString TextOfBytes(const CStringA& bytes, bool binary);
    // The bytes a memo text is saved as: the escaped text's bytes (binary) or UTF-8 without a mark;
    // false for malformed escaped text.
    static bool BytesOfText(const CString& text, bool binary, CStringA& bytes);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnLoad();
    afx_msg void OnSave();
    afx_msg void OnPasteBinary();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The name the file dialogs offer (the remembered one, unless the mode changed).
    CString OfferedFile() const;
    const wchar_t* Filter() const;
    // The whole file; false (reported) when it cannot be opened, is too large or reads short.
    bool ReadMemoFile(const CString& path, CStringA& bytes);
    // false (reported) when the file cannot be created or written.
    bool WriteMemoFile(const CString& path, const CStringA& bytes);

    CWnd* m_pOwnerWnd;
};
