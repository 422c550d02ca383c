// CRchTextBlock: a text block with its selection (anchor and caret), the position arithmetic of
// keys and mouse, hit testing, drawing with the selection, and forward search.
#pragma once

#include "RchTextBlockBase.h"

class CRchTextBlock : public CRchTextBlockBase {
public:
    enum { frWholeWord = 2, frMatchCase = 4 };

    void Reset() override;
    ~CRchTextBlock() override = default;

    void SetSel(int anchor, int caret);
    BOOL GetSel(int& first, int& second, bool normalise = true) const;
    BOOL HasSelection() const { return m_anchor != m_caret; }
    int GetAnchor() const { return m_anchor; }
    int GetCaret() const { return m_caret; }
    POINT GetCaretPoint() const { return m_caretPoint; }
    BOOL DeleteSelection();
    void SelectWord(int pos, bool extend);
    void SelectParagraph(int pos, bool extend);

    BOOL SetSelCharFormat(const CHARFORMATW& cf);
    BOOL SetSelParaFormat(const PARAFORMAT& pf);
    DWORD GetSelCharFormat(CHARFORMATW& cf) const;
    DWORD GetSelParaFormat(PARAFORMAT& pf) const;

    int NextChar(int pos) const;
    int PrevChar(int pos) const;
    int NextWord(int pos) const;
    int PrevWord(int pos) const;
    static bool IsWordChar(wchar_t c);

    // -1 means the line of the selection start (LineFromChar) or of the caret (LineIndex, LineLength).
    int LineFromChar(int pos) const;
    int LineIndex(int line) const;
    int LineLength(int pos) const;

    // The first match at or after chrg.cpMin that ends by chrg.cpMax (-1: the text end), or -1.
    int FindText(DWORD flags, FINDTEXTEXW& find) const;

    int CharFromX(int x, int line) const;
    int CharFromPoint(POINT point) const;
    void Draw(HDC dc, const RECT& rect, double angle = 0) const;

private:
    int m_anchor = 0;
    int m_caret = 0;
    POINT m_caretPoint{0, 0};
};
